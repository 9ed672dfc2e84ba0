/*
 * A spreadsheet window built around one workbook, m_book, which the grid's model, the sheet tabs,
 * saving and printing all share. Typing, pasting, cutting and clearing go through
 * SheetModel::setData, so one set of rules turns text into formulas, numbers or empty cells and
 * the grid is told of the change. Switching sheets goes through showSheet, which keeps the
 * workbook's active sheet, the model and the cursor in step. The selected area is worked out from
 * the grid on demand and shown above it. Tab positions are used as sheet indexes, so both must
 * stay in the same order.
 */
#include "documents/windows/spreadsheeteditorform.h"

#include "platform/office/sheetpdf.h"
#include "platform/report/output.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/ribbon.h"
#include "shell/core/translation/translation.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace arvena::documents {

namespace {
// Rows and columns shown past the used range.
constexpr int kSpareRows = 100;
constexpr int kSpareColumns = 10;

// Returns an empty string when the dialog is cancelled. The form calls it through m_chooseFile.
QString chooseSaveFile(QWidget *parent, const QString &title, const QString &filter)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Completes a name typed without an extension: "plan" comes back as "plan.xlsx".
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    if (DialogService::instance().execModal(&dialog, [&] { return dialog.exec(); }) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// The formats the window writes, by extension; anything else is written as .xlsx.
QString savedPath(const QString &path, QString &extension)
{
    // The extension in the name decides the format, not the filter picked in the dialog.
    // "raport.XLS" keeps its path and is written as xls, while "raport.v2" becomes
    // "raport.v2.xlsx".
    extension = QFileInfo(path).suffix().toLower();
    static const QStringList written{QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv"),
                                     QStringLiteral("html")};
    if (written.contains(extension))
        return path;
    extension = QStringLiteral("xlsx");
    return path + QStringLiteral(".xlsx");
}
} // namespace

// The model works on the caller's workbook, which must outlive it. A new file is moved into that
// same object, so the model never has to be pointed at another.
SheetModel::SheetModel(office::Workbook &book, QObject *parent) : QAbstractTableModel(parent), m_book(book)
{
    measure();
}

void SheetModel::measure()
{
    // Bounds are zero-based and -1 stands for an empty sheet, which therefore gets 100 rows and 10
    // columns. With data down to row index 19 and column index 4 the grid has 120 rows and 15
    // columns. The size is taken when a sheet is set, not after each edit.
    const QRect used = m_sheet < m_book.sheetCount() ? m_book.usedRange(m_sheet) : QRect();
    const int lastRow = used.isNull() ? -1 : used.bottom();
    const int lastColumn = used.isNull() ? -1 : used.right();
    m_rows = std::min(lastRow + 1 + kSpareRows, office::MaxRows);
    m_columns = std::min(lastColumn + 1 + kSpareColumns, office::MaxColumns);
}

void SheetModel::setSheet(int sheet)
{
    // The sheet and the size change together between the two reset calls, so the view never
    // combines the old size with the new sheet.
    beginResetModel();
    m_sheet = sheet;
    measure();
    endResetModel();
}

int SheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SheetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant SheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_book.displayText(m_sheet, index.row(), index.column());
    // The workbook keeps a formula without its equals sign; putting it back lets the user edit the
    // formula instead of its result. Copying reads this role too, so formulas survive a copy and
    // paste.
    if (role == Qt::EditRole) {
        const QString formula = m_book.formula(m_sheet, index.row(), index.column());
        return formula.isEmpty() ? m_book.displayText(m_sheet, index.row(), index.column())
                                 : QLatin1Char('=') + formula;
    }
    if (role == Qt::TextAlignmentRole) {
        const office::CellValue &v = m_book.value(m_sheet, index.row(), index.column());
        return QVariant::fromValue(Qt::AlignVCenter | (v.isNumber() ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

// "=…" is a formula; a number in the Polish or the plain form a number; an
// empty text empties the cell; anything else is text.
bool SheetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    // The equals sign is cut off again, the reverse of what data() does. A lone "=" is not a
    // formula and is stored as text.
    if (text.startsWith(QLatin1Char('=')) && text.size() > 1) {
        m_book.setFormula(m_sheet, index.row(), index.column(), text.mid(1));
    } else if (text.trimmed().isEmpty()) {
        m_book.setCell(m_sheet, index.row(), index.column(), QVariant());
    } else {
        bool ok = false;
        // "1,5" is accepted at once in the Polish form; "1.5" fails there and is read by the plain
        // one. Both store the number 1.5. Text that is no number is stored as typed, with its
        // outer spaces.
        double number = QLocale(QLocale::Polish).toDouble(text.trimmed(), &ok);
        if (!ok)
            number = QLocale::c().toDouble(text.trimmed(), &ok);
        m_book.setCell(m_sheet, index.row(), index.column(), ok ? QVariant(number) : QVariant(text));
    }
    // Cells that depend on this one may stand anywhere on the sheet; the
    // view repaints only what it shows.
    emit dataChanged(this->index(0, 0), this->index(m_rows - 1, m_columns - 1));
    return true;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Sections are zero-based, so the first row is headed 1.
    return orientation == Qt::Horizontal ? office::columnName(section) : QString::number(section + 1);
}

TSpreadsheetEditorForm::TSpreadsheetEditorForm(QWidget *parent) : QDialog(parent), m_chooseFile(chooseSaveFile)
{
    setObjectName(QStringLiteral("TSpreadsheetEditorForm"));
    setWindowTitle(TranslateText(QStringLiteral("Arkusz danych")));
    auto *layout = new QVBoxLayout(this);
    buildRibbon();
    m_area = new QLabel(this);
    m_area->setObjectName(QStringLiteral("AreaLabel"));
    layout->addWidget(m_ribbon);
    layout->addWidget(m_area);

    m_model = new SheetModel(m_book, this);
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    // Fixed row heights: the view never measures rows it does not show.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setDefaultSectionSize(90);
    layout->addWidget(m_grid, 1);
    m_tabs = new QTabBar(this);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    layout->addWidget(m_tabs);

    connect(m_tabs, &QTabBar::currentChanged, this, &TSpreadsheetEditorForm::showSheet);
    // setModel gives the view a new selection model, so this connection has to come after it;
    // calling setModel again later would leave the connection on the old one.
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSpreadsheetEditorForm::selectionChanged);

    const QScreen *screen = QGuiApplication::primaryScreen();
    // Four fifths of the free screen height, for example 864 of 1080 pixels. The width is 1100
    // unless the screen is narrower; the fixed numbers serve when there is no screen.
    const int height = screen ? qRound(screen->availableGeometry().height() * 0.8) : 600;
    const int width = screen ? std::min(1100, screen->availableGeometry().width()) : 1100;
    resize(width, height);
    showSheet(0);
}

void TSpreadsheetEditorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // An area selected before the grid had its size is brought into view
    // again, in the middle, so that the rows above it show too.
    if (m_grid->currentIndex().isValid())
        m_grid->scrollTo(m_grid->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void TSpreadsheetEditorForm::buildRibbon()
{
    m_ribbon = new TRibbon(this);
    m_ribbon->setObjectName(QStringLiteral("Ribbon"));
    struct Command {
        const char *tab;
        const char *tabCaption;
        const char *group;
        const char *groupCaption;
        const char *name;
        const char *caption;
        const char *icon;
    };
    // The order of the rows is the order of tabs, groups and buttons. A tab or group is created by
    // the first row that names it, so the captions in later rows with the same name have no
    // effect.
    static const Command commands[] = {
        {"SelectionTab", "Wybór komórek", "SelectionBar", "Wybór komórek", "CancelBtn", "Zamknij okno",
         "window-close"},
        {"SelectionTab", "Wybór komórek", "SelectionBar", "Wybór komórek", "OkBtn", "Wybierz komórki", "dialog-ok"},
        {"SelectionTab", "Wybór komórek", "SelectionBar", "Wybór komórek", "PrintBtn", "Drukuj", "document-print"},
        {"FileTab", "Plik", "FileBar", "Plik", "SaveAsBtn", "Zapisz jako...", "document-save-as"},
        {"HomeTab", "Narzędzia główne", "ClipboardBar", "Schowek", "CutBtn", "Wytnij", "edit-cut"},
        {"HomeTab", "Narzędzia główne", "ClipboardBar", "Schowek", "CopyBtn", "Kopiuj", "edit-copy"},
        {"HomeTab", "Narzędzia główne", "ClipboardBar", "Schowek", "PasteBtn", "Wklej", "edit-paste"},
        {"HomeTab", "Narzędzia główne", "EditingBar", "Edycja", "ClearBtn", "Wyczyść", "edit-clear"},
        {"InsertTab", "Wstaw", "SheetsBar", "Arkusze", "AddSheetBtn", "Nowy arkusz", "list-add"},
    };
    for (const Command &c : commands) {
        const QString tab = QLatin1String(c.tab);
        const QString group = QLatin1String(c.group);
        if (!m_ribbon->ribbonTab(tab))
            m_ribbon->addRibbonTab(tab, TranslateText(QString::fromUtf8(c.tabCaption)));
        if (!m_ribbon->group(group))
            m_ribbon->addGroup(tab, group, TranslateText(QString::fromUtf8(c.groupCaption)));
        m_ribbon->addButton(group, QLatin1String(c.name), TranslateText(QString::fromUtf8(c.caption)),
                            QLatin1String(c.icon));
    }
    m_ok = m_ribbon->button(QStringLiteral("OkBtn"));
    m_cancel = m_ribbon->button(QStringLiteral("CancelBtn"));
    m_print = m_ribbon->button(QStringLiteral("PrintBtn"));
    // The names must match the table above, because each button found is connected without a test.
    // A new command needs a row in both tables. QDialog's accept and reject fit in because a
    // pointer to a base member converts to one of this class.
    const std::pair<const char *, void (TSpreadsheetEditorForm::*)()> handlers[] = {
        {"OkBtn", &QDialog::accept},
        {"CancelBtn", &QDialog::reject},
        {"PrintBtn", &TSpreadsheetEditorForm::PrintBtnClick},
        {"SaveAsBtn", &TSpreadsheetEditorForm::SaveAsBtnClick},
        {"CutBtn", &TSpreadsheetEditorForm::cutCells},
        {"CopyBtn", &TSpreadsheetEditorForm::copyCells},
        {"PasteBtn", &TSpreadsheetEditorForm::pasteCells},
        {"ClearBtn", &TSpreadsheetEditorForm::clearCells},
        {"AddSheetBtn", &TSpreadsheetEditorForm::addSheet},
    };
    for (const auto &[name, handler] : handlers)
        connect(m_ribbon->button(QLatin1String(name)), &QToolButton::clicked, this, handler);
    m_ribbon->setActiveTab(QStringLiteral("SelectionTab"));
}

void TSpreadsheetEditorForm::loadWorkbook(const QByteArray &bytes, const QString &extension)
{
    // Opened into a local first: if reading throws, the current workbook and its tabs stay as they
    // were.
    office::Workbook book = office::Workbook::open(bytes, extension);
    const int active = book.activeSheet();
    m_book = std::move(book);
    // Removing and adding tabs would emit currentChanged and run showSheet on a half-built tab
    // bar. With the signals blocked, the call at the end has to show the active sheet itself.
    const QSignalBlocker blocker(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    // A tab shows a sheet's name (data) and carries the sheet's index.
    for (const QString &name : m_book.sheetNames())
        m_tabs->setTabData(m_tabs->addTab(name), m_tabs->count() - 1);
    m_tabs->setCurrentIndex(active);
    showSheet(active);
}

void TSpreadsheetEditorForm::showSheet(int sheet)
{
    // A tab bar that has lost its last tab reports -1, which must not reach the workbook.
    if (sheet < 0 || sheet >= m_book.sheetCount())
        return;
    m_book.setActiveSheet(sheet);
    m_model->setSheet(sheet);
    // Resetting the model drops the current cell, so the cursor is put in the top left corner,
    // where pasting would then start.
    m_grid->setCurrentIndex(m_model->index(0, 0));
    // The reset clears the selection without a signal, so the label is also refreshed directly.
    selectionChanged();
}

QString TSpreadsheetEditorForm::activeSheetName() const
{
    return m_book.sheetNames().value(m_book.activeSheet());
}

bool TSpreadsheetEditorForm::setActiveSheet(const QString &caption)
{
    const int sheet = int(m_book.sheetNames().indexOf(caption));
    if (sheet < 0)
        return false;
    // The tab bar emits nothing when this tab is already current, hence the direct call after it.
    // Either way the cursor returns to the first cell.
    m_tabs->setCurrentIndex(sheet);
    showSheet(sheet);
    return true;
}

std::optional<office::CellRange> TSpreadsheetEditorForm::selectedRange() const
{
    const QModelIndexList selected = selectedCells();
    if (selected.isEmpty())
        return std::nullopt;
    office::CellRange range{-1, selected.first().row(), selected.first().column(), selected.first().row(),
                            selected.first().column()};
    // Grows the range to the smallest rectangle around all selected cells. With only B2 and D5
    // selected the result is B2:D5, including the cells between them that were not chosen.
    for (const QModelIndex &i : selected) {
        range.row1 = std::min(range.row1, i.row());
        range.col1 = std::min(range.col1, i.column());
        range.row2 = std::max(range.row2, i.row());
        range.col2 = std::max(range.col2, i.column());
    }
    return range;
}

QString TSpreadsheetEditorForm::selectedArea() const
{
    const auto range = selectedRange();
    return range ? office::areaName(*range) : QString();
}

bool TSpreadsheetEditorForm::selectArea(const QString &area)
{
    office::CellRange range;
    // A single cell such as "B3" is doubled to "B3:B3", so that it is parsed as an area too.
    if (!office::parseArea(area.contains(QLatin1Char(':')) ? area : area + QLatin1Char(':') + area, range))
        return false;
    const QModelIndex first = m_model->index(range.row1, range.col1);
    const QModelIndex last = m_model->index(range.row2, range.col2);
    // Cells beyond the rows and columns the grid shows have no valid index; the area is then
    // refused and the selection left alone.
    if (!first.isValid() || !last.isValid())
        return false;
    // The current cell goes first, since setting it replaces the selection with that one cell; in
    // the reverse order the area would be lost.
    m_grid->setCurrentIndex(first);
    m_grid->selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
    m_grid->scrollTo(first);
    return true;
}

void TSpreadsheetEditorForm::selectionChanged()
{
    const QString area = selectedArea();
    m_area->setText(area.isEmpty() ? QString()
                                   : TranslateText(QStringLiteral("Zaznaczone komórki: %1")).arg(area));
}

// Returns false for a sheet without pages, before any dialog opens, and when the dialog is
// cancelled. Exceptions from laying out the pages are left to the caller.
bool printSheet(const office::Workbook &book, int sheet, QWidget *parent, int fromPage, int toPage)
{
    const report::PreparedReport pages = office::paginateSheet(book, sheet);
    if (pages.pages.isEmpty())
        return false;
    QPrinter printer;
    // Only a proper range limits the printing, and both ends are cut to the last page. Of 5 pages,
    // a request for 2 to 9 gives 2 to 5, and one starting at 0 gives all of them.
    const bool limited = fromPage > 0 && toPage >= fromPage;
    printer.setFromTo(limited ? std::min(fromPage, pages.pageCount()) : 1,
                      limited ? std::min(toPage, pages.pageCount()) : pages.pageCount());
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(TranslateText(QStringLiteral("Drukuj")));
    dialog.setMinMax(1, pages.pageCount());
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    report::printReport(pages, printer);
    return true;
}

void TSpreadsheetEditorForm::SaveAsBtnClick()
{
    const QString filter = TranslateText(QStringLiteral("Skoroszyt programu Excel")) + QStringLiteral(" (*.xlsx);;")
                           + TranslateText(QStringLiteral("Skoroszyt programu Excel 97-2003"))
                           + QStringLiteral(" (*.xls);;") + TranslateText(QStringLiteral("Plik CSV"))
                           + QStringLiteral(" (*.csv);;") + TranslateText(QStringLiteral("Strona HTML"))
                           + QStringLiteral(" (*.html)");
    const QString chosen = m_chooseFile(this, TranslateText(QStringLiteral("Zapisz jako...")), filter);
    if (chosen.isEmpty())
        return;
    QString extension;
    const QString path = savedPath(chosen, extension);
    try {
        const QByteArray bytes = m_book.save(extension);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // or partial write leaves an existing file intact.
        QSaveFile file(path);
        // This return is the only way out on success. A failed open, a short write, a failed
        // commit or an exception from save all fall through to the message box.
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return;
    } catch (const std::exception &) {
    }
    DialogService::instance().messageBox(TranslateText(QStringLiteral("Błąd przy zapisie pliku.")), windowTitle(),
                                         DialogService::Error, DialogService::Ok);
}

QModelIndexList TSpreadsheetEditorForm::selectedCells() const
{
    // With nothing selected the current cell stands in, so copying and clearing still have a cell
    // to work on.
    QModelIndexList cells = m_grid->selectionModel()->selectedIndexes();
    if (cells.isEmpty() && m_grid->currentIndex().isValid())
        cells.append(m_grid->currentIndex());
    return cells;
}

void TSpreadsheetEditorForm::copyCells()
{
    const auto range = selectedRange();
    if (!range)
        return;
    // Cells are joined by tabs and rows by line breaks, the layout pasteCells reads. Formulas are
    // copied as text, their references unchanged.
    QStringList lines;
    for (int row = range->row1; row <= range->row2; ++row) {
        QStringList values;
        for (int col = range->col1; col <= range->col2; ++col)
            values << m_model->index(row, col).data(Qt::EditRole).toString();
        lines << values.join(QLatin1Char('\t'));
    }
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void TSpreadsheetEditorForm::cutCells()
{
    // Copying must come first, since clearing empties the cells it reads.
    copyCells();
    clearCells();
}

void TSpreadsheetEditorForm::pasteCells()
{
    const QModelIndex start = m_grid->currentIndex();
    const QString text = QGuiApplication::clipboard()->text();
    if (!start.isValid() || text.isEmpty())
        return;
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a line break leaves an empty last part, which would clear a cell below the
    // pasted rows. "1", tab, "2", break, "3", break thus fills two rows, not three.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList values = lines[r].split(QLatin1Char('\t'));
        for (int c = 0; c < values.size(); ++c) {
            // Positions past the grid's edge give an invalid index, and their values are skipped.
            // The carriage return of Windows line ends is removed, or it would stay in the last
            // cell of a row.
            const QModelIndex cell = m_model->index(start.row() + r, start.column() + c);
            if (cell.isValid())
                m_model->setData(cell, QString(values[c]).remove(QLatin1Char('\r')), Qt::EditRole);
        }
    }
}

void TSpreadsheetEditorForm::clearCells()
{
    // An empty text makes setData empty the cell, whether it held a formula or a value. setData
    // does not reset the model, so the indexes in the list stay valid throughout.
    for (const QModelIndex &cell : selectedCells())
        m_model->setData(cell, QString(), Qt::EditRole);
}

void TSpreadsheetEditorForm::addSheet()
{
    QString name;
    // Counts up from one past the number of sheets until the name is free: with two sheets it
    // tries 3 first, then 4 if that is taken. The isEmpty test makes the first round run.
    for (int n = m_book.sheetCount() + 1; name.isEmpty() || m_book.sheetIndex(name) >= 0; ++n)
        name = TranslateText(QStringLiteral("Arkusz")) + QString::number(n);
    const int sheet = m_book.addSheet(name);
    m_tabs->setTabData(m_tabs->addTab(name), sheet);
    // Changing the current tab emits currentChanged, and that runs showSheet for the new sheet.
    m_tabs->setCurrentIndex(sheet);
}

void TSpreadsheetEditorForm::PrintBtnClick()
{
    try {
        // The result is ignored, so cancelling and a sheet with nothing to print both end without
        // a message; only an exception brings up the box.
        printSheet(m_book, m_book.activeSheet(), this);
    } catch (const std::exception &) {
        QMessageBox::critical(this, windowTitle(),
                              TranslateText(QStringLiteral("Błąd podczas generowania podglądu wydruku.")));
    }
}

} // namespace arvena::documents
