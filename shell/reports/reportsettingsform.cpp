/*
 * Shows the settings window of a statistical report and prints the report from it. Tick boxes
 * switch the criteria on and off, and the controls feed each other through signals: month and year
 * set the start date, the start date sets the end date, and the hidden category id sets the
 * visible category path. filter() turns the state of the controls into a StatisticsFilter. The
 * print button checks the period, builds and runs the detail and summary queries, loads the
 * template, and opens the preview. Errors on the print path and in the category look-up go to the
 * context's showError.
 */
#include "shell/reports/reportsettingsform.h"

#include "framework/listoutput/showpreview.h"
#include "platform/db/connection.h"
#include "platform/report/datasets.h"
#include "platform/report/reporttemplate.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/reports/reportdata.h"
#include "shell/core/translation/translation.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace arvena {
namespace {

// The position is the month number less one, and SelectMonthPropertiesChange() relies on it: index
// 0 is January. The texts are also the keys given to TranslateText().
const char *const MonthNames[] = {"Styczeń", "Luty",     "Marzec",   "Kwiecień",    "Maj",      "Czerwiec",
                                  "Lipiec",  "Sierpień", "Wrzesień", "Październik", "Listopad", "Grudzień"};

// DataChanges leaves the switch and shares the final return, so the function has a result on every
// path. With no default branch, a compiler can warn when a new report kind is not handled.
QString heading(StatisticsReport report)
{
    switch (report) {
    case StatisticsReport::ProceedingsLength:
        return QStringLiteral("Czasy trwania postępowań zakończonych");
    case StatisticsReport::StagesLength:
        return QStringLiteral("Czasy przetwarzania etapów postępowań przez pracowników");
    case StatisticsReport::OpenedProceedings:
        return QStringLiteral("Postępowania otwarte");
    case StatisticsReport::DataChanges:
        break;
    }
    return QStringLiteral("Historia zmian w dokumentach");
}

QCheckBox *checkBox(QWidget *parent, const QString &name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QComboBox *lookup(QWidget *parent, const QString &name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setMinimumWidth(300);
    return combo;
}

} // namespace

// Builds the controls, connects them, and only then fills in the starting values, because some of
// those values are meant to travel through the connected handlers. The look-ups are read from the
// database here, and an error in them leaves the constructor.
TReportSettingsForm::TReportSettingsForm(StatisticsReport report, ReportSettingsContext context, QWidget *parent)
    : QDialog(parent), m_report(report), m_context(std::move(context))
{
    setWindowTitle(QStringLiteral("Raport"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    CaptionLabel = new QLabel(heading(report), this);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    QFont bold = CaptionLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    CaptionLabel->setFont(bold);

    PrzedzialCzasuCB = checkBox(this, QStringLiteral("PrzedzialCzasuCB"), QStringLiteral("Przedział czasu"));
    DateFrom = dateEdit(QStringLiteral("DateFrom"));
    DateTo = dateEdit(QStringLiteral("DateTo"));
    SelectMonth = new QComboBox(this);
    SelectMonth->setObjectName(QStringLiteral("SelectMonth"));
    SelectYear = new QSpinBox(this);
    SelectYear->setObjectName(QStringLiteral("SelectYear"));
    SelectYear->setRange(2000, 2100);
    TypDokumentowCB = checkBox(this, QStringLiteral("TypDokumentowCB"), QStringLiteral("Typ dokumentów"));
    DocType = lookup(this, QStringLiteral("DocType"));
    KategoriaDokumentowCB =
        checkBox(this, QStringLiteral("KategoriaDokumentowCB"), QStringLiteral("Kategoria dokumentów"));
    DocCategory = new QLabel(this);
    DocCategory->setObjectName(QStringLiteral("DocCategory"));
    DocCategory->setFrameShape(QFrame::StyledPanel);
    // This field is never shown. It holds the picked category's id as text, and its textChanged
    // signal keeps the visible label in step, so code that changes the category should write here
    // and not to the label.
    DocCategoryID = new QLineEdit(this);
    DocCategoryID->setObjectName(QStringLiteral("DocCategoryID"));
    DocCategoryID->setReadOnly(true);
    DocCategoryID->hide();
    WybierzKategorieBtn = new QPushButton(this);
    WybierzKategorieBtn->setObjectName(QStringLiteral("WybierzKategorieBtn"));
    WybierzKategorieBtn->setIcon(themeIcon(QStringLiteral("folder-open")));
    WybierzKategorieBtn->setToolTip(QStringLiteral("Wybierz kategorię"));
    WybierzKategorieBtn->setFixedSize(30, 26);
    PrintReportBtn = new QPushButton(QStringLiteral("Drukuj raport"), this);
    PrintReportBtn->setObjectName(QStringLiteral("PrintReportBtn"));
    PrintReportBtn->setIcon(themeIcon(QStringLiteral("document-print")));

    auto *grid = new QGridLayout;
    // The counter is advanced only by the last widget of a grid row, so DateFrom and DateTo share
    // a row, as do SelectMonth and SelectYear.
    int row = 0;
    grid->addWidget(PrzedzialCzasuCB, row++, 0, 1, 4);
    grid->addWidget(label(this, QStringLiteral("DataOdLabel"), QStringLiteral("Data od")), row, 0);
    grid->addWidget(DateFrom, row, 1);
    grid->addWidget(label(this, QStringLiteral("DataDoLabel"), QStringLiteral("Data do")), row, 2);
    grid->addWidget(DateTo, row++, 3);
    grid->addWidget(SelectMonth, row, 1);
    grid->addWidget(SelectYear, row++, 3);
    // These three controls exist for the changes report only. For the other reports their pointers
    // stay null, so each use elsewhere has to test them first.
    if (report == StatisticsReport::DataChanges) {
        ZaznaczonyDokumentCB = checkBox(this, QStringLiteral("ZaznaczonyDokumentCB"),
                                        QStringLiteral("Pokaż zmiany tylko w zaznaczonym dokumencie"));
        UzytkownikCB = checkBox(this, QStringLiteral("UzytkownikCB"), QStringLiteral("Użytkownik"));
        Uzytkownicy = lookup(this, QStringLiteral("Uzytkownicy"));
        Uzytkownicy->view()->setMinimumWidth(550);
        grid->addWidget(ZaznaczonyDokumentCB, row++, 0, 1, 4);
        grid->addWidget(UzytkownikCB, row++, 0, 1, 4);
        grid->addWidget(Uzytkownicy, row++, 0, 1, 4);
    }
    grid->addWidget(TypDokumentowCB, row++, 0, 1, 4);
    grid->addWidget(DocType, row++, 0, 1, 4);
    grid->addWidget(KategoriaDokumentowCB, row++, 0, 1, 4);
    auto *category = new QHBoxLayout;
    category->addWidget(DocCategory);
    category->addWidget(WybierzKategorieBtn);
    category->addStretch();
    grid->addLayout(category, row++, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PrintReportBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CaptionLabel);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(PrzedzialCzasuCB, &QCheckBox::toggled, this,
            &TReportSettingsForm::PrzedzialCzasuCBPropertiesEditValueChanged);
    connect(DateFrom, &QDateEdit::dateChanged, this, &TReportSettingsForm::DateFromPropertiesChange);
    connect(DateTo, &QDateEdit::dateChanged, this, &TReportSettingsForm::DateToPropertiesChange);
    connect(SelectYear, &QSpinBox::valueChanged, this, &TReportSettingsForm::SelectMonthPropertiesChange);
    connect(TypDokumentowCB, &QCheckBox::toggled, this,
            &TReportSettingsForm::TypDokumentowCBPropertiesEditValueChanged);
    connect(KategoriaDokumentowCB, &QCheckBox::toggled, this,
            &TReportSettingsForm::KategoriaDokumentowCBPropertiesEditValueChanged);
    connect(DocCategoryID, &QLineEdit::textChanged, this,
            &TReportSettingsForm::DocCategoryIDPropertiesEditValueChanged);
    connect(WybierzKategorieBtn, &QPushButton::clicked, this, &TReportSettingsForm::WybierzKategorieBtnClick);
    connect(PrintReportBtn, &QPushButton::clicked, this, &TReportSettingsForm::PrintReportBtnClick);
    if (UzytkownikCB)
        connect(UzytkownikCB, &QCheckBox::toggled, this, &TReportSettingsForm::UzytkownikCBPropertiesEditValueChanged);

    // Start: translated texts, the month names, the look-ups, the current month.
    for (const char *month : MonthNames)
        SelectMonth->addItem(TranslateText(QString::fromUtf8(month)));
    // Connected only after the months are added: the first item put into an empty combo box moves
    // its index from -1 to 0, which would already run the handler and change the dates.
    connect(SelectMonth, &QComboBox::currentIndexChanged, this, &TReportSettingsForm::SelectMonthPropertiesChange);
    fillLookups();
    const QDate today = QDate::currentDate();
    // The signal of this change runs DateFromPropertiesChange(), which fills DateTo, so the end
    // date needs no line of its own.
    DateFrom->setDate(QDate(today.year(), today.month(), 1));
    {
        // Month and year are set one after the other, and each signal would write DateFrom from a
        // half-set pair. In May, the first would combine month 5 with the spin box's starting year
        // 2000. The dates are already right, so both signals are held back.
        const QSignalBlocker month(SelectMonth);
        const QSignalBlocker year(SelectYear);
        SelectMonth->setCurrentIndex(today.month() - 1);
        SelectYear->setValue(today.year());
    }
    if (ZaznaczonyDokumentCB) {
        // The register is asked once, here. A selection made there later does not change this
        // window, and with no qualifying document the box stays disabled.
        m_selectedDocument = m_context.selectedDocument ? m_context.selectedDocument() : std::nullopt;
        ZaznaczonyDokumentCB->setEnabled(m_selectedDocument.has_value());
    }
    // The name carries the report's number, which tells the four windows apart for translation, so
    // it has to be set before TranslateForm() runs.
    setObjectName(QStringLiteral("ReportSettings%1Form").arg(int(report)));
    TranslateForm(this, QString());
    // An unticked box sends no toggled signal at the start, so the dependent controls are put into
    // their matching state by hand. This also makes filter() usable on a window that was never
    // shown.
    FormShow();
}

// Qt shows the special value text when the date equals the minimum, so a date of emptyDate() looks
// blank. The text is one space because an empty string would turn this feature off. minimumDate
// and emptyDate() must therefore stay the same day.
QDateEdit *TReportSettingsForm::dateEdit(const QString &name)
{
    auto *edit = new QDateEdit(this);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setMinimumDate(emptyDate());
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setDisplayFormat(CurrentFormatSettings().shortDateFormat);
    edit->setMinimumWidth(130);
    return edit;
}

void TReportSettingsForm::fillLookups()
{
    QSqlQuery types = db::execute(m_context.db,
                                  QStringLiteral("select id, dbo.UnQuotText(nazwa) as nazwa from typy_dokumentow "
                                                 "where sys_deleted = 'no' order by ordering, id"),
                                  QVariantList(), db::Access::Read);
    while (types.next())
        DocType->addItem(types.value(1).toString(), types.value(0));
    // Filling a combo box selects its first item. Index -1 means that no type is chosen, which
    // filter() reads as no restriction by type.
    DocType->setCurrentIndex(-1);
    if (!Uzytkownicy)
        return;
    QSqlQuery users = db::execute(
        m_context.db,
        QStringLiteral(
            "select U.id, dbo.UnQuotText(U.login), dbo.UnQuotText(U.imie_nazwisko), dbo.UnQuotText(DF.nazwa) "
            "from uzytkownicy U left join dzialy_firmy DF on DF.id = U.dzial_id "
            "where U.sys_deleted = 'no' and U.aktywny = 'yes' order by U.imie_nazwisko"),
        QVariantList(), db::Access::Read);
    // The entry reads "Name (login, Department)", or "Name (login)" when the user has no
    // department, as the left join then gives null and an empty text. The three texts go into one
    // arg() call, so a percent sign within a name is not taken for a placeholder. The user's id is
    // kept as item data for findData() and filter().
    while (users.next()) {
        const QString department = users.value(3).toString();
        Uzytkownicy->addItem(QStringLiteral("%1 (%2%3)")
                                 .arg(users.value(2).toString(), users.value(1).toString(),
                                      department.isEmpty() ? QString() : QStringLiteral(", ") + department),
                             users.value(0));
    }
    Uzytkownicy->setCurrentIndex(-1);
}

// Brings the dependent controls into line on every show event. If the user box is ticked, this
// also selects the signed-in user again.
void TReportSettingsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TReportSettingsForm::FormShow()
{
    PrzedzialCzasuCBPropertiesEditValueChanged();
    TypDokumentowCBPropertiesEditValueChanged();
    KategoriaDokumentowCBPropertiesEditValueChanged();
    if (UzytkownikCB)
        UzytkownikCBPropertiesEditValueChanged();
}

void TReportSettingsForm::PrzedzialCzasuCBPropertiesEditValueChanged()
{
    const bool on = PrzedzialCzasuCB->isChecked();
    // The casts give the list one element type, which a braced list in a range-for needs.
    for (QWidget *w : {static_cast<QWidget *>(DateFrom), static_cast<QWidget *>(DateTo),
                       static_cast<QWidget *>(SelectMonth), static_cast<QWidget *>(SelectYear)})
        w->setEnabled(on);
}

// A new start date always replaces the end date, even one typed by hand: 10 February 2024 gives 29
// February 2024. An empty start date leaves the end as it is.
void TReportSettingsForm::DateFromPropertiesChange()
{
    if (DateFrom->date() != emptyDate())
        DateTo->setDate(LastDayOfMonth(DateFrom->date()));
}

// An end before the start is moved to the end of the start's month: with a start of 15 March, an
// end of 3 March becomes 31 March. The setDate() call runs this handler once more, but the end is
// then no longer before the start, so it stops there. Empty dates are left to periodIsComplete().
void TReportSettingsForm::DateToPropertiesChange()
{
    const QDate from = DateFrom->date();
    if (from != emptyDate() && DateTo->date() != emptyDate() && DateTo->date() < from)
        DateTo->setDate(LastDayOfMonth(from));
}

// Serves both the month list and the year box. Index 1 with 2025 sets the start to 1 February
// 2025, and DateFrom's handler then sets the end to 28 February. If the start already is that day,
// no signal is sent and the end date stays.
void TReportSettingsForm::SelectMonthPropertiesChange()
{
    if (SelectMonth->currentIndex() >= 0)
        DateFrom->setDate(QDate(SelectYear->value(), SelectMonth->currentIndex() + 1, 1));
}

void TReportSettingsForm::TypDokumentowCBPropertiesEditValueChanged()
{
    DocType->setEnabled(TypDokumentowCB->isChecked());
    // Unticking drops the choice, so ticking the box again starts with no type selected.
    if (!DocType->isEnabled())
        DocType->setCurrentIndex(-1);
}

// Without the button the label is 34 pixels wider, so the row keeps about the same width. Clearing
// the id field also empties the label, through DocCategoryIDPropertiesEditValueChanged().
void TReportSettingsForm::KategoriaDokumentowCBPropertiesEditValueChanged()
{
    const bool on = KategoriaDokumentowCB->isChecked();
    DocCategory->setEnabled(on);
    DocCategory->setFixedWidth(on ? 428 : 462);
    WybierzKategorieBtn->setVisible(on);
    if (!on)
        DocCategoryID->clear();
}

// Turns the id into the category's path by a database call. toInt() lets only a number into the
// SQL text. The exception is caught here because it must not pass out of a slot into Qt's event
// handling.
void TReportSettingsForm::DocCategoryIDPropertiesEditValueChanged()
{
    const QString id = DocCategoryID->text();
    if (id.isEmpty()) {
        DocCategory->clear();
        return;
    }
    try {
        DocCategory->setText(u' '
                             + GetSQLValue(QStringLiteral("select dbo.GetDocumentCategoryPath(%1);").arg(id.toInt()),
                                           varString, false, m_context.db)
                                   .toString());
    } catch (const std::exception &e) {
        if (m_context.showError)
            m_context.showError(e);
    }
}

void TReportSettingsForm::WybierzKategorieBtnClick()
{
    if (!m_context.pickCategory)
        return;
    // A cancelled picker gives no value and leaves the current category alone. Otherwise writing
    // the id is enough, as the label follows by signal.
    if (const std::optional<int> id = m_context.pickCategory(this))
        DocCategoryID->setText(QString::number(*id));
}

void TReportSettingsForm::UzytkownikCBPropertiesEditValueChanged()
{
    const bool on = UzytkownikCB->isChecked();
    Uzytkownicy->setEnabled(on);
    // Ticking proposes the signed-in user. findData() gives -1 when he is not in the list, which
    // holds active users only, and filter() then sets no user.
    Uzytkownicy->setCurrentIndex(on ? Uzytkownicy->findData(m_context.userId) : -1);
}

// A criterion counts only when its box is ticked and, for type, category and user, a value is
// chosen as well; otherwise the field keeps its default. The dates are copied as they stand, even
// an empty one, so the print path calls periodIsComplete() first.
StatisticsFilter TReportSettingsForm::filter() const
{
    StatisticsFilter f;
    f.allLabel = TranslateText(QStringLiteral("Wszystkie"));
    f.additionalFieldLabel = TranslateText(QStringLiteral("Pole dodatkowe"));
    if (PrzedzialCzasuCB->isChecked()) {
        f.from = DateFrom->date();
        f.to = DateTo->date();
    }
    if (TypDokumentowCB->isChecked() && DocType->currentIndex() >= 0) {
        f.typeId = DocType->currentData().toInt();
        f.typeName = DocType->currentText();
    }
    if (KategoriaDokumentowCB->isChecked() && !DocCategoryID->text().isEmpty()) {
        f.categoryId = DocCategoryID->text().toInt();
        f.categoryPath = DocCategory->text();
    }
    if (UzytkownikCB && UzytkownikCB->isChecked() && Uzytkownicy->currentIndex() >= 0)
        f.userId = Uzytkownicy->currentData().toInt();
    if (ZaznaczonyDokumentCB && ZaznaczonyDokumentCB->isChecked())
        f.documentId = m_selectedDocument.value_or(0);
    return f;
}

// A switched-off period is complete by definition. Otherwise the start is checked before the end,
// and only the first gap is reported. The helper shows the message, moves the focus to the empty
// editor and returns false, so its result can be returned directly.
bool TReportSettingsForm::periodIsComplete()
{
    if (!PrzedzialCzasuCB->isChecked())
        return true;
    const auto missing = [](QDateEdit *edit, const QString &title, const QString &text) {
        DialogService::instance().messageBox(TranslatePChar(text), TranslatePChar(title), DialogService::Warning,
                                             DialogService::Ok);
        edit->setFocus();
        return false;
    };
    if (DateFrom->date() == emptyDate())
        return missing(DateFrom, QStringLiteral("Data początkowa"), QStringLiteral("Podaj datę początkową."));
    if (DateTo->date() == emptyDate())
        return missing(DateTo, QStringLiteral("Data końcowa"), QStringLiteral("Podaj datę końcową."));
    return true;
}

// Last stop for exceptions from print(), such as database errors, since this runs as a slot. An
// incomplete period ends here before any query is run.
void TReportSettingsForm::PrintReportBtnClick()
{
    if (!periodIsComplete())
        return;
    try {
        print();
    } catch (const std::exception &e) {
        if (m_context.showError)
            m_context.showError(e);
    }
}

// Both queries run before the template is looked for, so a database error is reported ahead of a
// missing template. The queries, data sets and report are locals that refer to each other, so all
// the work with them has to finish within this function.
void TReportSettingsForm::print()
{
    const StatisticsQueries queries = BuildStatisticsQueries(m_report, filter());
    QSqlQuery detail = db::execute(m_context.db, queries.detail.sql, queries.detail.values, db::Access::Read);
    QSqlQuery summary = db::execute(m_context.db, queries.summary.sql, queries.summary.values, db::Access::Read);
    // A fresh query stands before its first row. The summary data set is created with CurrentRow
    // and reads the row the query stands on, so it has to be moved there first. The detail query
    // is left at its start.
    summary.first();
    report::Report report;
    const QString path = report::templatePath(m_context.reportsFolder, queries.templateName, m_context.languageCode);
    // A template missing from the installation is said, not skipped in silence.
    if (!QFileInfo(path).isReadable() || !report::loadTemplate(report, path)) {
        DialogService::instance().messageBox(
            TranslateText(QStringLiteral("Nie znaleziono szablonu raportu lub nie można go odczytać:"))
                + QLatin1Char('\n') + QDir::toNativeSeparators(path),
            windowTitle(), DialogService::Warning, DialogService::Ok);
        return;
    }
    // The callback takes the place of RegisterReportFunctions() and is not an addition to it, so
    // it has to register whatever the templates call, UnQuotText included.
    if (m_context.prepareReport)
        m_context.prepareReport(report);
    else
        RegisterReportFunctions(report);
    report::QueryDataSet detailSet(queries.detailName, &detail);
    report::QueryDataSet summarySet(queries.summaryName, &summary, report::QueryDataSet::CurrentRow);
    report.addDataSet(&detailSet);
    report.addDataSet(&summarySet);
    // Functions and both data sets must be in the report by now, because the preview receives only
    // the prepared result.
    const report::PreparedReport prepared = report::prepareReport(report);
    ShowReportPreview(prepared, m_context.showError);
}

} // namespace arvena
