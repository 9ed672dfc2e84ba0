/*
 * Edits one workbook record: its names and flags, the workbook file and two lists of named cell
 * ranges. The workbook is read at the first show into MStream as plain bytes; loading from disk,
 * saving to disk and the spreadsheet window all work on that copy, and SaveFields codes it back
 * into the record. The ranges do not wait for that: adding, editing or deleting one goes straight
 * to the database, then the list is read again, the restriction rule is applied and the buttons
 * are refreshed, in that order.
 */
#include "documents/windows/datasheetseditform.h"

#include "documents/windows/kontrahenciform.h"
#include "documents/windows/spreadsheeteditorform.h"
#include "framework/core/workbookservice.h"
#include "framework/widgets/formbuilder.h"
#include "framework/widgets/formrows.h"
#include "platform/db/connection.h"
#include "platform/system/deployment.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/inputtextform.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/storedcontent.h"
#include "shell/core/translation/translation.h"
#include "storage/memorystream.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace arvena::documents {

namespace {
// One pattern for the workbook's identifier and for those of its ranges: one or more ASCII
// letters, digits or underscores. "Ceny_2" fits it as a whole, "ceny-2" does not.
const QString kIdentifierMask = QStringLiteral("[a-zA-Z0-9_]+");
const QColor kNameColour(0xCC, 0x66, 0x00);

// The file chooser used until setFileChooser puts another in its place. Both the load and the save
// button go through it, told apart by the save flag.
QString chooseWithDialog(QWidget *parent, const QString &title, const QString &filter, const QString &fileName,
                         const QString &extension, bool save)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without a suffix gets this one. Loading passes an empty extension, which adds
    // nothing.
    dialog.setDefaultSuffix(extension);
    dialog.selectFile(fileName);
    if (DialogService::instance().execModal(&dialog, [&] { return dialog.exec(); }) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// "Pliki Microsoft Excel|*.xlsx;*.xls" as Qt writes a filter.
QString qtFilter(const QString &delphiFilter)
{
    // The parts come in pairs of description and masks, so "A|*.x;*.y|B|*.z" becomes "A (*.x
    // *.y);;B (*.z)". A last part without a partner is dropped.
    const QStringList parts = delphiFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                       + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

// selectedItems holds an item once however many columns it has, so this counts rows and not cells.
int selectedRowCount(const QTreeWidget *view)
{
    return int(view->selectedItems().size());
}
} // namespace

// EditCellsToReadButtonClick takes this text apart again at its last '!', so the two must keep to
// the same form.
QString datasheetRangeText(const QString &sheet, const QString &area)
{
    return sheet + QLatin1Char('!') + area;
}

// The workbook is not read here but at the first show, so TemplatePath and the file chooser can
// still be changed after construction.
TDatasheetsEditForm::TDatasheetsEditForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormClassForm(ctx, owner),
      TemplatePath(QCoreApplication::applicationDirPath() + QStringLiteral("/templates/template.xlsx")),
      m_chooseFile(chooseWithDialog)
{
    setObjectName(QStringLiteral("DatasheetsEditForm"));
    setWindowTitle(QStringLiteral("Skoroszyt"));
    buildDataPage();
    resize(900, 640);
    translateForm(QStringLiteral("DatasheetsEdit"));
}

TDatasheetsEditForm::~TDatasheetsEditForm()
{
    // The next use of the workbook reads the saved version.
    if (context().workbooks) {
        // The service is null when nobody is logged in. The identifier can still be read from its
        // field here, since child widgets are destroyed only later, by the QWidget destructor.
        if (fw::WorkbookService *service = context().workbooks())
            service->UnloadDatasheet(DBinternal_name->text());
    }
}

void TDatasheetsEditForm::buildDataPage()
{
    QWidget *page = firstPage();
    PC->setTabText(0, QStringLiteral("Dane skoroszytu"));
    auto *layout = new QVBoxLayout(page);
    auto *form = new QWidget(page);
    layout->addWidget(form);
    fw::FormBuilder f = fields(form);
    DBname = f.text(QStringLiteral("DBname"), QStringLiteral("Nazwa"), fw::Unique | fw::RecordTitle);
    DBname->setMaxLength(100);
    DBinternal_name = f.masked(QStringLiteral("DBinternal_name"), QStringLiteral("Identyfikator"), kIdentifierMask,
                               fw::Unique);
    DBinternal_name->setMaxLength(100);
    DBinternal_name->setProperty("tag", 10); // kept out of the change log
    DBfile_name = f.text(QStringLiteral("DBfile_name"), QStringLiteral("Nazwa pliku"));
    DBfile_name->setMaxLength(100);
    DBactive = fw::checkRow(f, form, QStringLiteral("DBactive"), QStringLiteral("Skoroszyt aktywny"));
    DBpreload_sheet = fw::checkRow(f, form, QStringLiteral("DBpreload_sheet"),
                                   QStringLiteral("Załaduj skoroszyt natychmiast po uruchomieniu programu"));
    DBread_from_specified_cells_only =
        fw::checkRow(f, form, QStringLiteral("DBread_from_specified_cells_only"),
                     QStringLiteral("Blokuj możliwość odczytu poza wymienionymi komórkami"));
    DBwrite_to_specified_cells_only =
        fw::checkRow(f, form, QStringLiteral("DBwrite_to_specified_cells_only"),
                     QStringLiteral("Blokuj możliwość zapisu poza wymienionymi komórkami"));
    // textEdited is raised by typing and not by setText, so filling the field from code leaves the
    // identifier alone. Typing in the name replaces the identifier, even one entered by hand.
    connect(DBname, &QLineEdit::textEdited, this,
            [this](const QString &name) { DBinternal_name->setText(MakeSystemName(name)); });

    auto *fileButtons = new QHBoxLayout;
    LoadFileButton = new QPushButton(QStringLiteral("Wczytaj plik z dysku"), page);
    LoadFileButton->setObjectName(QStringLiteral("LoadFileButton"));
    SaveFileButton = new QPushButton(QStringLiteral("Zapisz plik na dysku"), page);
    SaveFileButton->setObjectName(QStringLiteral("SaveFileButton"));
    EditSheetButton = new QPushButton(QStringLiteral("Edytuj skoroszyt"), page);
    EditSheetButton->setObjectName(QStringLiteral("EditSheetButton"));
    for (QPushButton *b : {LoadFileButton, SaveFileButton, EditSheetButton})
        fileButtons->addWidget(b);
    fileButtons->addStretch();
    layout->addLayout(fileButtons);
    connect(LoadFileButton, &QPushButton::clicked, this, &TDatasheetsEditForm::LoadFileButtonClick);
    connect(SaveFileButton, &QPushButton::clicked, this, &TDatasheetsEditForm::SaveFileButtonClick);
    connect(EditSheetButton, &QPushButton::clicked, this, &TDatasheetsEditForm::EditSheetButtonClick);

    auto *lists = new QHBoxLayout;
    // Both lists are described before buildCellsList runs, because it names the widgets by
    // operation type. The tick boxes must exist by now, as the lists keep pointers to them. From
    // here on the same code serves reading and writing, and only these values differ.
    CellsToRead.operationType = QLatin1Char('R');
    CellsToRead.caption = QStringLiteral("Komórki do odczytu");
    CellsToRead.restriction = DBread_from_specified_cells_only;
    CellsToRead.restrictionColumn = QStringLiteral("read_from_specified_cells_only");
    CellsToWrite.operationType = QLatin1Char('W');
    CellsToWrite.caption = QStringLiteral("Komórki do zapisu");
    CellsToWrite.restriction = DBwrite_to_specified_cells_only;
    CellsToWrite.restrictionColumn = QStringLiteral("write_to_specified_cells_only");
    auto *readBox = new QGroupBox(QStringLiteral("Komórki do odczytu"), page);
    readBox->setObjectName(QStringLiteral("ReadCellsBox"));
    auto *writeBox = new QGroupBox(QStringLiteral("Komórki do zapisu"), page);
    writeBox->setObjectName(QStringLiteral("WriteCellsBox"));
    buildCellsList(CellsToRead, readBox, QStringLiteral("Zakres komórek do odczytu"));
    buildCellsList(CellsToWrite, writeBox, QStringLiteral("Zakres komórek do zapisu"));
    lists->addWidget(readBox);
    lists->addWidget(writeBox);
    layout->addLayout(lists, 1);
}

void TDatasheetsEditForm::buildCellsList(CellsList &list, QWidget *parent, const QString &rangeCaption)
{
    const QString prefix = list.operationType == QLatin1Char('R') ? QStringLiteral("Read") : QStringLiteral("Write");
    auto *layout = new QVBoxLayout(parent);
    list.view = new QTreeWidget(parent);
    list.view->setObjectName(prefix + QStringLiteral("CellsView"));
    list.view->setHeaderLabels({TranslateText(QStringLiteral("Identyfikator")), TranslateText(rangeCaption)});
    list.view->setRootIsDecorated(false);
    list.view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.view->setStyleSheet(QStringLiteral("QTreeView::item { min-height: 24px; }"));
    list.view->header()->resizeSection(0, 160);
    layout->addWidget(list.view, 1);
    auto *buttons = new QHBoxLayout;
    list.addButton = new QPushButton(QStringLiteral("Dodaj"), parent);
    list.editButton = new QPushButton(QStringLiteral("Edytuj"), parent);
    list.deleteButton = new QPushButton(QStringLiteral("Usuń"), parent);
    list.addButton->setObjectName(prefix + QStringLiteral("AddButton"));
    list.editButton->setObjectName(prefix + QStringLiteral("EditButton"));
    list.deleteButton->setObjectName(prefix + QStringLiteral("DeleteButton"));
    for (QPushButton *b : {list.addButton, list.editButton, list.deleteButton})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The lambdas keep a pointer to the list, which is a member of the form and so lives as long
    // as the form that receives the signals.
    CellsList *l = &list;
    connect(list.addButton, &QPushButton::clicked, this, [this, l] { AddCellsToReadButtonClick(*l); });
    connect(list.editButton, &QPushButton::clicked, this, [this, l] { EditCellsToReadButtonClick(*l); });
    connect(list.deleteButton, &QPushButton::clicked, this, [this, l] { DeleteCellsButtonClick(*l); });
    // Both signals are needed: the delete button depends on the selected rows and the edit button
    // on the current one, and either can change without the other.
    connect(list.view, &QTreeWidget::itemSelectionChanged, this, &TDatasheetsEditForm::RefreshForm);
    connect(list.view, &QTreeWidget::currentItemChanged, this, &TDatasheetsEditForm::RefreshForm);
    // The state of the edit button stands for all the conditions set in RefreshForm, so a double
    // click does nothing where the button would not work.
    connect(list.view, &QTreeWidget::itemDoubleClicked, this, [this, l] {
        if (l->editButton->isEnabled())
            EditCellsToReadButtonClick(*l);
    });
}

void TDatasheetsEditForm::OpenFormQuery()
{
    // The lists are filled before the rule is applied, because the rule goes by their row counts.
    refreshList(CellsToRead, -1);
    refreshList(CellsToWrite, -1);
    ApplyCellsRestrictionRule();
}

// Rebuilds the list from the database. A selectId of -1 selects the first row and a positive one
// the row with that id; if the id is not found, no row is selected here.
void TDatasheetsEditForm::refreshList(CellsList &list, int selectId)
{
    // Keeps clear and the new selection from calling RefreshForm on a half-filled list. The button
    // handlers therefore call RefreshForm themselves afterwards.
    const QSignalBlocker blocker(list.view);
    list.view->clear();
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select id, dbo.UnQuotText(cells_range_name) as name, "
                                             "dbo.UnQuotText(cells_range) as cells_range from datasheets_cells "
                                             "where operation_type = ? and datasheet_id = ? order by name, id"),
                              {QString(list.operationType), id()}, db::Access::Read);
    QTreeWidgetItem *selected = nullptr;
    while (q.next()) {
        auto *item = new QTreeWidgetItem(list.view, {q.value(1).toString(), q.value(2).toString()});
        // The row's database id travels with the item; the edit and delete handlers read it back
        // from here.
        item->setData(0, Qt::UserRole, q.value(0).toInt());
        item->setForeground(0, kNameColour);
        if (selectId > 0 && q.value(0).toInt() == selectId)
            selected = item;
    }
    if (selectId == -1) // the first row
        selected = list.view->topLevelItem(0);
    // topLevelItem(0) is null for an empty list, which leaves nothing selected.
    if (selected) {
        list.view->setCurrentItem(selected);
        selected->setSelected(true);
    }
}

void TDatasheetsEditForm::ApplyCellsRestrictionRule()
{
    applyRule(CellsToRead);
    applyRule(CellsToWrite);
}

// With at least one range the tick box keeps its value and follows the form's editable state. With
// none, the restriction is taken off in the tick box, in the field value and in the stored row.
// Deleting the last 'R' range, for example, sets read_from_specified_cells_only to 'no' in the
// database at once, just as the deletion itself was made at once.
void TDatasheetsEditForm::applyRule(CellsList &list)
{
    if (list.view->topLevelItemCount() > 0) {
        list.restriction->setEnabled(FormEditable());
        return;
    }
    list.restriction->setEnabled(false);
    list.restriction->setChecked(false);
    // The row read before may still say 'yes'; the editors are filled from it.
    if (fieldValue(list.restrictionColumn).toString() == QLatin1String("yes"))
        setFieldValue(list.restrictionColumn, QStringLiteral("no"));
    // A record without an id has no stored row to correct. The column name is one of the two set
    // in buildDataPage; it goes into the text because a column cannot be bound.
    if (id() > 0)
        db::execute(context().db, QStringLiteral("update datasheets set %1 = 'no' where id = ?").arg(list.restrictionColumn),
                    {id()});
}

void TDatasheetsEditForm::showEvent(QShowEvent *event)
{
    if (!m_workbookRead) {
        // Set before reading, so that a show event arriving while readWorkbook has its message box
        // open does not read again. A later show must not read either, as that would throw away
        // changes held in MStream.
        m_workbookRead = true;
        readWorkbook();
    }
    fw::TFormClassForm::showEvent(event);
}

// An empty MStream stands for having no workbook, and every way out of this method that fails to
// get one leaves it empty.
void TDatasheetsEditForm::readWorkbook()
{
    MStream.clear();
    if (_append) {
        // If the template cannot be opened or read whole, the file name is filled in all the same
        // but MStream is empty, so hasWorkbook stays false and OK asks for a file.
        QFile file(TemplatePath);
        if (file.open(QIODevice::ReadOnly)) {
            MStream = file.readAll();
            if (file.error() != QFileDevice::NoError)
                MStream.clear();
        }
        DBfile_name->setText(TranslateText(QStringLiteral("skoroszyt.xlsx")));
        return;
    }
    const QByteArray stored = fieldValue(QStringLiteral("file_blob")).toByteArray();
    if (stored.isEmpty())
        return;
    try {
        TMemoryStream plain;
        decodeStoredContent(stored, DatasheetEncryptionKey(), plain);
        MStream = plain.bytes();
        // Kept for SaveFields, which compares it with MStream to see whether the workbook has
        // changed. QByteArray shares its data between copies until one is modified, so this costs
        // little memory.
        m_storedWorkbook = MStream;
    } catch (const std::exception &) {
        MStream.clear();
        // A read-only form makes LoadFileButtonClick return at once, so a workbook that could not
        // be decoded is not replaced from this window.
        SetFormEditable(false);
        DialogService::instance().messageBox(TranslateText(QStringLiteral("Błąd przy deszyfracji pliku.")),
                                             windowTitle(), DialogService::Error, DialogService::Ok);
    }
}

// Both the bytes and a file name are needed, because the spreadsheet window and the save dialog
// are given the suffix of that name. A name of spaces alone counts as none.
bool TDatasheetsEditForm::hasWorkbook() const
{
    return !MStream.isEmpty() && !DBfile_name->text().trimmed().isEmpty();
}

// Gives the part after the last dot in lower case, so "Raport.v2.XLSX" gives "xlsx". A name
// without a dot gives an empty string.
QString TDatasheetsEditForm::extension() const
{
    return QFileInfo(DBfile_name->text().trimmed()).suffix().toLower();
}

// A read-only form can still save the file to disk and open the workbook for viewing. Changing
// ranges needs an editable form and a workbook. The lists' selection signals also lead here, so
// this method must not change the selection, or it would call itself again.
void TDatasheetsEditForm::RefreshForm()
{
    const bool editable = FormEditable();
    const bool workbook = hasWorkbook();
    LoadFileButton->setEnabled(editable);
    SaveFileButton->setEnabled(workbook);
    EditSheetButton->setEnabled(workbook);
    EditSheetButton->setText(TranslateText(editable ? QStringLiteral("Edytuj skoroszyt")
                                                    : QStringLiteral("Otwórz skoroszyt")));
    for (CellsList *list : {&CellsToRead, &CellsToWrite}) {
        const bool add = editable && workbook;
        const bool rows = list->view->topLevelItemCount() > 0;
        list->addButton->setEnabled(add);
        list->deleteButton->setEnabled(add && rows && selectedRowCount(list->view) > 0);
        list->editButton->setEnabled(add && rows && list->view->currentItem());
    }
}

// The name goes together with the bytes, so a failed load or save cannot leave a file name that
// belongs to no content. OK then refuses until a workbook is loaded.
void TDatasheetsEditForm::clearWorkbook()
{
    MStream.clear();
    DBfile_name->clear();
}

void TDatasheetsEditForm::LoadFileButtonClick()
{
    if (!FormEditable())
        return;
    const QString path = m_chooseFile(
        this, TranslateText(QStringLiteral("Wczytaj plik")),
        qtFilter(TranslateText(QStringLiteral("Pliki Microsoft Excel|*.xlsx;*.xls|Pliki OpenOffice Calc|*.ods"))),
        QString(), QString(), false);
    if (path.isEmpty())
        return;
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // An empty file is treated like a read error, as is an error that comes after some bytes were
    // read. The workbook held before is dropped too, whereas cancelling the dialog keeps it.
    if (bytes.isEmpty() || file.error() != QFileDevice::NoError) {
        clearWorkbook();
        warning(TranslateText(QStringLiteral(
            "Wystąpił błąd przy odczycie pliku. Upewnij się czy nie jest używany przez inną aplikację.")));
        RefreshForm();
        return;
    }
    MStream = bytes;
    const QFileInfo info(path);
    DBfile_name->setText(info.fileName());
    // A name already entered is kept. Otherwise "cennik_2_maj.xlsx" gives the name "cennik 2 maj",
    // and the identifier has to be made here because setText does not raise textEdited.
    if (DBname->text().trimmed().isEmpty()) {
        DBname->setText(info.completeBaseName().replace(QLatin1Char('_'), QLatin1Char(' ')));
        DBinternal_name->setText(MakeSystemName(DBname->text()));
    }
    RefreshForm();
}

void TDatasheetsEditForm::SaveFileButtonClick()
{
    if (!hasWorkbook())
        return;
    const QFileInfo info(DBfile_name->text().trimmed());
    const QString ext = info.suffix().toLower();
    // Already in Qt's form, so it does not pass through qtFilter: for "plan.xlsx" it ends in "XLSX
    // (*.xlsx)". The name suggested below has no suffix, and the dialog gets the suffix
    // separately.
    const QString filter = TranslateText(QStringLiteral("Plik ")) + ext.toUpper() + QStringLiteral(" (*.") + ext
                           + QLatin1Char(')');
    const QString path = m_chooseFile(this, TranslateText(QStringLiteral("Zapisz plik")), filter,
                                      info.completeBaseName(), ext, true);
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit. After a failed
    // or short write the condition stops before commit, so a file that was there before stays
    // whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(MStream) != MStream.size() || !file.commit())
        DialogService::instance().messageBox(TranslateText(QStringLiteral("Błąd przy zapisie pliku.")), windowTitle(),
                                             DialogService::Error, DialogService::Ok);
}

// The caller owns the window through the pointer even when a parent is given; destroying it takes
// it off the parent's list, so it is not deleted twice. A workbook that fails to load gives null,
// which each caller tests before going on.
std::unique_ptr<TSpreadsheetEditorForm> TDatasheetsEditForm::editorWithWorkbook(QWidget *owner,
                                                                                 const QString &okCaption)
{
    auto editor = std::make_unique<TSpreadsheetEditorForm>(owner);
    editor->setWindowTitle(DBfile_name->text().trimmed());
    editor->OkBtn()->setText(TranslateText(okCaption));
    editor->CancelBtn()->setText(TranslateText(QStringLiteral("Zamknij okno")));
    try {
        editor->loadWorkbook(MStream, extension());
    } catch (const std::exception &) {
        warning(TranslateText(QStringLiteral("Błąd przy wczytywaniu skoroszytu.")));
        return nullptr;
    }
    return editor;
}

bool TDatasheetsEditForm::runModal(TSpreadsheetEditorForm &editor)
{
    return DialogService::instance().execModal(&editor, [&] { return editor.exec(); }) == QDialog::Accepted;
}

void TDatasheetsEditForm::EditSheetButtonClick()
{
    if (!hasWorkbook())
        return;
    auto editor = editorWithWorkbook(this, QStringLiteral("Zapisz zmiany"));
    if (!editor)
        return;
    // In a read-only form the window serves for viewing only. The second test after it closes
    // keeps MStream unchanged even if the result was accepted.
    editor->OkBtn()->setEnabled(FormEditable());
    if (!runModal(*editor) || !FormEditable())
        return;
    try {
        // The result is XLSX whatever was loaded, so the name must follow: "plan.ods" becomes
        // "plan.xlsx". With the old suffix, extension() would report the wrong format for the new
        // bytes the next time the workbook is opened.
        MStream = editor->saveAsXlsx();
        DBfile_name->setText(QFileInfo(DBfile_name->text().trimmed()).completeBaseName() + QStringLiteral(".xlsx"));
    } catch (const std::exception &) {
        clearWorkbook();
        warning(TranslateText(QStringLiteral("Błąd przy zapisywaniu skoroszytu.")));
    }
    RefreshForm();
}

// Asks first for the cells and then for the identifier; cancelling either step returns false with
// range untouched, and the callers then write nothing. The window is closed by the time the range
// is built, but the object still exists, so its active sheet and selection can be read.
bool TDatasheetsEditForm::pickRange(CellsList &list, TSpreadsheetEditorForm &editor, const QString &name,
                                    QString &newName, QString &range)
{
    if (!runModal(editor))
        return false;
    newName = InputText(TranslateText(list.caption),
                        TranslateText(QStringLiteral("Wprowadź identyfikator dla wybranego zakresu komórek")), name,
                        kIdentifierMask);
    if (newName.isEmpty())
        return false;
    range = datasheetRangeText(editor.activeSheetName(), editor.selectedArea());
    return true;
}

void TDatasheetsEditForm::AddCellsToReadButtonClick(CellsList &list)
{
    if (!FormEditable() || !hasWorkbook())
        return;
    auto editor = editorWithWorkbook(nullptr, QStringLiteral("Wybierz komórki"));
    QString name;
    QString range;
    if (!editor || !pickRange(list, *editor, QString(), name, range))
        return;
    // Name and range are stored through QuotText and read back through dbo.UnQuotText in
    // refreshList, so the two must stay paired. The id returned by the insert lets refreshList
    // select the new row.
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("insert into datasheets_cells (datasheet_id, cells_range_name, cells_range, "
                                             "operation_type) values (?, ?, ?, ?) returning id"),
                              {id(), QuotText(name), QuotText(range), QString(list.operationType)});
    const int newId = q.next() ? q.value(0).toInt() : 0;
    if (newId < 1)
        return;
    refreshList(list, newId);
    ApplyCellsRestrictionRule();
    RefreshForm();
}

void TDatasheetsEditForm::EditCellsToReadButtonClick(CellsList &list)
{
    QTreeWidgetItem *item = list.view->currentItem();
    if (!FormEditable() || !hasWorkbook() || !item)
        return;
    const int rangeId = item->data(0, Qt::UserRole).toInt();
    const QString current = item->text(1);
    // The last '!' is the divider because a sheet name may contain one and an area does not:
    // "A!B!C2" is the area C2 on the sheet "A!B". Without any '!' the result is -1.
    const qsizetype bang = current.lastIndexOf(QLatin1Char('!'));
    auto editor = editorWithWorkbook(nullptr, QStringLiteral("Wybierz komórki"));
    if (!editor)
        return;
    // The stored range may no longer match the workbook, for instance after another file was
    // loaded. Editing then ends with a warning before the window is shown, and the stored range
    // keeps its value. The area is checked after the sheet, since it is selected on the active
    // one.
    if (bang < 0 || !editor->setActiveSheet(current.left(bang))) {
        warning(TranslateText(QStringLiteral("Błędna nazwa arkusza.")));
        return;
    }
    if (!editor->selectArea(current.mid(bang + 1))) {
        warning(TranslateText(QStringLiteral("Błąd przy zaznaczaniu komórek arkusza.")));
        return;
    }
    QString name;
    QString range;
    if (!pickRange(list, *editor, item->text(0), name, range))
        return;
    db::execute(context().db,
                QStringLiteral("update datasheets_cells set cells_range_name = ?, cells_range = ? where id = ?"),
                {QuotText(name), QuotText(range), rangeId});
    // Clears the view and so destroys item, which must not be used after this call. The id was
    // read from it earlier.
    refreshList(list, rangeId);
    ApplyCellsRestrictionRule();
    RefreshForm();
}

void TDatasheetsEditForm::DeleteCellsButtonClick(CellsList &list)
{
    if (!FormEditable())
        return;
    QVariantList ids;
    QStringList marks;
    // Builds one placeholder for each id, so three selected rows give "in (?,?,?)" with three
    // bound values.
    for (const QTreeWidgetItem *item : list.view->selectedItems()) {
        ids << item->data(0, Qt::UserRole).toInt();
        marks << QStringLiteral("?");
    }
    // An empty "in ()" is not valid SQL, and there would be nothing to confirm.
    if (ids.isEmpty())
        return;
    if (!confirmRemovingSelected())
        return;
    db::execute(context().db,
                QStringLiteral("delete from datasheets_cells where id in (%1)").arg(marks.join(QLatin1Char(','))), ids);
    refreshList(list, -1);
    ApplyCellsRestrictionRule();
    RefreshForm();
}

void TDatasheetsEditForm::OkButtonClick()
{
    // Tested before the base class takes over, so that the user is told what is lacking;
    // SaveFields makes the same test but returns false without a message.
    if (!hasWorkbook()) {
        warning(TranslateText(QStringLiteral("Wczytaj plik skoroszytu.")));
        return;
    }
    fw::TFormClassForm::OkButtonClick();
}

bool TDatasheetsEditForm::SaveFields()
{
    if (!hasWorkbook())
        return false;
    // The comparison is by content, so loading an identical file counts as no change. A new record
    // is coded in any case, as it has no stored container yet.
    if (!_append && MStream == m_storedWorkbook)
        return true; // the stored container stays as it is
    try {
        setFieldValue(QStringLiteral("file_blob"), codeStoredContent(MStream, DatasheetEncryptionKey()));
    } catch (const std::exception &e) {
        // A failure in coding leaves as an AppError carrying the original exception and a message
        // for the user, instead of a plain false.
        throw AppError(e, TranslateText(QStringLiteral("Błąd podczas zapisu danych.")));
    }
    return true;
}

} // namespace arvena::documents
