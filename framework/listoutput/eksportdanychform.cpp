/*
 * Moves column labels between two lists, writes the chosen columns as CSV and logs the exported
 * rows. SetQuery() has to come before an export, and the query has to outlive its use here, as
 * only a pointer is kept. On OK, buildFile() gathers the file and the log rows in memory in one
 * pass; saveAndLog() then asks for a path, saves, and logs only after the save succeeded. Choosing
 * the file, showing errors and logging are replaceable functions, and FormShow() derives the state
 * of the buttons from the lists.
 */
#include "framework/listoutput/eksportdanychform.h"

#include "platform/report/csvwriter.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/translation/translation.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace arvena {
namespace {

// "Pliki CSV (*.csv)|*.csv" in the form Qt's file dialog takes.
QString qtFilter(const QString &filter)
{
    // Qt reads the pattern from the parentheses, so the part before the first bar is enough:
    // "Pliki CSV (*.csv)".
    return filter.section(u'|', 0, 0);
}

QString defaultChooser(QWidget *parent, const QString &filter)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    // A name typed without an extension gets this one: "dane" is saved as "dane.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // An empty path tells saveAndLog() that the user backed out.
    if (DialogService::instance().execModal(&dialog, [&] { return dialog.exec(); }) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

TEksportDanychForm::TEksportDanychForm(QWidget *parent) : TBaseLayoutForm(parent), m_chooseFile(defaultChooser)
{
    setObjectName(QStringLiteral("EksportDanychForm"));
    setWindowTitle(QStringLiteral("Eksport danych"));
    PC->setTabText(0, QStringLiteral("Wybierz zakres danych do eksportu"));
    OkButton->setText(QStringLiteral("Eksportuj"));
    CancelButton->setText(QStringLiteral("Zamknij"));

    Lista1 = new QListWidget(firstPage());
    Lista1->setObjectName(QStringLiteral("Lista1"));
    Lista2 = new QListWidget(firstPage());
    Lista2->setObjectName(QStringLiteral("Lista2"));
    for (QListWidget *list : {Lista1, Lista2}) {
        list->setMinimumSize(240, 300);
        list->setStyleSheet(QStringLiteral("QListWidget { background: white; color: black; }"
                                           "QListWidget::item { padding: 5px 4px; }"
                                           "QListWidget::item:selected { background: #DEDEDE; color: black; }"));
        // FormShow() uses the move buttons, which are created further down, so nothing may change
        // the selection of these lists before that.
        connect(list, &QListWidget::itemSelectionChanged, this, &TEksportDanychForm::FormShow);
    }
    connect(Lista1, &QListWidget::itemDoubleClicked, this, &TEksportDanychForm::MoveRight);
    connect(Lista2, &QListWidget::itemDoubleClicked, this, &TEksportDanychForm::MoveLeft);

    MoveRightButton = moveButton(QStringLiteral("MoveRightButton"), QStringLiteral("go-next"), QStringLiteral("Dodaj"));
    MoveLeftButton =
        moveButton(QStringLiteral("MoveLeftButton"), QStringLiteral("go-previous"), QStringLiteral("Usuń"));
    MoveRightAllButton =
        moveButton(QStringLiteral("MoveRightAllButton"), QStringLiteral("go-last"), QStringLiteral("Dodaj wszystkie"));
    MoveLeftAllButton =
        moveButton(QStringLiteral("MoveLeftAllButton"), QStringLiteral("go-first"), QStringLiteral("Usuń wszystkie"));
    connect(MoveRightButton, &QPushButton::clicked, this, &TEksportDanychForm::MoveRight);
    connect(MoveLeftButton, &QPushButton::clicked, this, &TEksportDanychForm::MoveLeft);
    connect(MoveRightAllButton, &QPushButton::clicked, this, &TEksportDanychForm::MoveRightAll);
    connect(MoveLeftAllButton, &QPushButton::clicked, this, &TEksportDanychForm::MoveLeftAll);

    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {MoveRightButton, MoveRightAllButton, MoveLeftButton, MoveLeftAllButton})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QGridLayout(firstPage());
    auto *availableLabel = new QLabel(QStringLiteral("Dostępne kolumny"), firstPage());
    availableLabel->setObjectName(QStringLiteral("DostepneLabel"));
    auto *chosenLabel = new QLabel(QStringLiteral("Kolumny do eksportu"), firstPage());
    chosenLabel->setObjectName(QStringLiteral("WybraneLabel"));
    layout->addWidget(availableLabel, 0, 0);
    layout->addWidget(chosenLabel, 0, 2);
    layout->addWidget(Lista1, 1, 0);
    layout->addLayout(buttons, 1, 1);
    layout->addWidget(Lista2, 1, 2);

    connect(OkButton, &QPushButton::clicked, this, &TEksportDanychForm::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The whole text with its bar is the key for the translation, so it is cut only after
    // translating.
    m_filter = qtFilter(TranslateText(QStringLiteral("Pliki CSV (*.csv)|*.csv")));
    m_showError = [](const std::exception &e) {
        // An AppError brings its own message for the user; for other exceptions the text is taken
        // through messageOf().
        const auto *app = dynamic_cast<const AppError *>(&e);
        DialogService::instance().messageBox(app ? app->InfoMessage() : AppError::messageOf(e), QString(),
                                             DialogService::Error, DialogService::Ok);
    };
    translateForm(QString());
    FormShow();
}

QPushButton *TEksportDanychForm::moveButton(const QString &name, const QString &icon, const QString &hint)
{
    auto *button = new QPushButton(firstPage());
    button->setObjectName(name);
    button->setIcon(themeIcon(icon));
    button->setToolTip(hint);
    button->setFixedSize(36, 30);
    return button;
}

// The query must not be null, as its fields are read at once. A second call drops the columns
// chosen so far.
void TEksportDanychForm::SetQuery(const ExportQuery *query)
{
    m_query = query;
    Lista1->clear();
    Lista2->clear();
    for (const ExportField &field : query->fields()) {
        // GetFieldRealName() repeats this test, and the two have to stay alike or a listed label
        // would find no field. A visible field with tag 2 is listed, one with tag 1 is not.
        if (field.visible && field.tag > 1)
            Lista1->addItem(field.label);
    }
    if (Lista1->count() > 0)
        Lista1->setCurrentRow(0);
    FormShow();
}

void TEksportDanychForm::SetTrackChanges(const QString &moduleName, const QString &recordTitleField)
{
    m_moduleName = moduleName;
    m_recordTitleField = recordTitleField;
}

void TEksportDanychForm::setLogWriter(const SysLogWriter *writer)
{
    // A null writer empties both functions, which makes isLogged() false.
    if (!writer) {
        setLogFunctions({}, {});
        return;
    }
    // The functions keep the bare pointer, so the writer has to live as long as this form may
    // export.
    setLogFunctions([writer](const QString &module, const QString &operation, int id,
                             const QString &title) { return writer->AddSysLog(module, operation, id, title); },
                    [writer](int logId, const QString &field, const QString &label, int ordering, const QString &text) {
                        return writer->AddSysLogField(logId, field, label, text, text, QString(), QString(), ordering);
                    });
}

void TEksportDanychForm::setLogFunctions(LogFunction addLog, LogFieldFunction addLogField)
{
    m_addLog = std::move(addLog);
    m_addLogField = std::move(addLogField);
}

// The list items hold nothing but the label, so the label is the key back to the field. The first
// listed field that bears it is taken; no query or an unknown label gives an empty name.
QString TEksportDanychForm::GetFieldRealName(const QString &textLabel) const
{
    if (!m_query)
        return {};
    for (const ExportField &field : m_query->fields()) {
        if (field.visible && field.tag > 1 && field.label == textLabel)
            return field.name;
    }
    return {};
}

void TEksportDanychForm::moveSelected(QListWidget *from, QListWidget *to)
{
    const int row = from->currentRow();
    // In Qt a row can be current without being selected, so both are checked before moving.
    if (row < 0 || !from->currentItem()->isSelected())
        return;
    setUpdatesEnabled(false);
    // takeItem() hands the item over to the caller and addItem() gives it to the other list, so it
    // always has one owner and is not copied.
    to->addItem(from->takeItem(row));
    // The selection stays at the same position, so repeated clicks work down the list. After the
    // last of three rows is taken, row 2 becomes min(2, 1) = 1.
    if (from->count() > 0)
        from->setCurrentRow(std::min(row, from->count() - 1));
    // Selecting the moved item readies the opposite button to move it straight back.
    to->setCurrentRow(to->count() - 1);
    setUpdatesEnabled(true);
    FormShow();
}

void TEksportDanychForm::moveAll(QListWidget *from, QListWidget *to)
{
    setUpdatesEnabled(false);
    // Taking the first row each time keeps the order, and the items land behind those already in
    // the other list.
    while (from->count() > 0)
        to->addItem(from->takeItem(0));
    // With both lists empty this is row -1, which means no current row.
    to->setCurrentRow(to->count() - 1);
    setUpdatesEnabled(true);
    FormShow();
}

void TEksportDanychForm::MoveRight()
{
    moveSelected(Lista1, Lista2);
}

void TEksportDanychForm::MoveLeft()
{
    moveSelected(Lista2, Lista1);
}

void TEksportDanychForm::MoveRightAll()
{
    moveAll(Lista1, Lista2);
}

void TEksportDanychForm::MoveLeftAll()
{
    moveAll(Lista2, Lista1);
}

// Works from the content and selection of the lists alone, so it can run at any time and any
// number of times. Code that changes a list has to call it afterwards, because adding or taking
// items need not change the selection.
void TEksportDanychForm::FormShow()
{
    MoveLeftAllButton->setEnabled(Lista2->count() > 0);
    MoveLeftButton->setEnabled(!Lista2->selectedItems().isEmpty());
    MoveRightButton->setEnabled(!Lista1->selectedItems().isEmpty());
    MoveRightAllButton->setEnabled(Lista1->count() > 0);
    Lista1->setEnabled(Lista1->count() > 0);
    Lista2->setEnabled(Lista2->count() > 0);
    // An export needs at least one column, so the button follows the second list.
    OkButton->setEnabled(Lista2->isEnabled());
}

void TEksportDanychForm::showEvent(QShowEvent *event)
{
    TBaseLayoutForm::showEvent(event);
    FormShow();
}

bool TEksportDanychForm::isLogged() const
{
    // Both a log function and a module whose changes are logged are needed.
    return m_addLog && SysLogWriter::IsLoggedModule(m_moduleName);
}

// The first line holds the labels, and each query row follows as one line in the order of the
// second list. Nothing is written to disk here, so an exception while reading values leaves no
// partial file.
report::CsvWriter TEksportDanychForm::buildFile(QList<LoggedRow> &log) const
{
    QStringList labels;
    QStringList names;
    for (int i = 0; i < Lista2->count(); ++i) {
        labels.append(Lista2->item(i)->text());
        names.append(GetFieldRealName(labels.last()));
    }
    report::CsvWriter file;
    file.addLine(QVariantList(labels.begin(), labels.end()));
    const bool logged = isLogged();
    for (int row = 0; row < m_query->rowCount(); ++row) {
        // The title field comes from a virtual method, so a derived form can choose another.
        LoggedRow entry{m_query->id(row), VariantText(m_query->value(row, GetRecordTitleField())), {}};
        QVariantList values;
        for (int i = 0; i < names.size(); ++i) {
            const QVariant value = m_query->value(row, names.at(i));
            // A null still takes its place in the line, or later values would slip into the wrong
            // column. It gets no log value, yet the ordering counts it: with the second of three
            // columns null, orderings 0 and 2 are logged.
            if (value.isNull()) {
                values.append(QVariant());
                continue;
            }
            const QString text = UnQuotText(VariantText(value));
            values.append(text);
            entry.values.append({names.at(i), labels.at(i), i, text});
        }
        file.addLine(values);
        // Without logging the list stays empty, and so saveAndLog() never calls an unset log
        // function.
        if (logged)
            log.append(entry);
    }
    return file;
}

void TEksportDanychForm::saveAndLog(const report::CsvWriter &file, const QList<LoggedRow> &log)
{
    const QString path = m_chooseFile(this, m_filter);
    if (path.isEmpty())
        return;
    try {
        file.save(path);
    } catch (const std::exception &e) {
        // The cause is wrapped in a message about saving, and the return keeps rows from being
        // logged as exported when there is no file.
        m_showError(AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas zapisywania pliku."))));
        return;
    }
    try {
        for (const LoggedRow &row : log) {
            // The returned id ties the field values that follow to this row's log entry.
            const int logId = m_addLog(m_moduleName, QStringLiteral("export"), row.id, row.title);
            for (const LoggedValue &value : row.values)
                m_addLogField(logId, value.field, value.label, value.ordering, value.text);
        }
    } catch (const std::exception &e) {
        // The file is already on disk at this point and stays there; only the opening of the
        // folder is skipped.
        m_showError(e);
        return;
    }
    // Opens the folder that holds the file, not the file itself.
    DialogService::instance().openFile(QFileInfo(path).absolutePath());
}

void TEksportDanychForm::OkButtonClick()
{
    // The button is disabled while the list is empty, but this method is public and can be called
    // without it.
    if (Lista2->count() == 0) {
        DialogService::instance().messageBox(TranslatePChar(QStringLiteral("Wybierz kolumny do eksportu.")),
                                             windowTitle(), DialogService::Warning, DialogService::Ok);
        return;
    }
    OkButton->setEnabled(false);
    CancelButton->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QList<LoggedRow> log;
    report::CsvWriter file;
    try {
        file = buildFile(log);
    } catch (const std::exception &e) {
        // Override cursors form a stack in QApplication, so each path restores exactly once, and
        // does so before a message box or the file dialog appears.
        QApplication::restoreOverrideCursor();
        CancelButton->setEnabled(true);
        m_showError(e);
        return;
    }
    QApplication::restoreOverrideCursor();
    CancelButton->setEnabled(true);
    saveAndLog(file, log);
    // saveAndLog() shows its own errors and returns normally, so the form closes after it whatever
    // the outcome.
    accept();
}

} // namespace arvena
