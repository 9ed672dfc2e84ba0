/*
 * Drives the four report settings windows through their widgets and checks the filter, the message
 * boxes and the windows that follow. One database, filled in initTestCase(), serves all tests,
 * while init() gives each run a fresh DialogAnswerer and an empty error list. Forms are built from
 * context(), whose showError callback collects exceptions in m_errors. A click on the print button
 * can therefore be judged by three records: boxes, windows and errors.
 */
#include "platform/db/connection.h"
#include "shell/reports/reportsettingsform.h"
#include "shell/core/services/localsettings.h"
#include "tests/support/dbfixture.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/programfolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace arvena;
using arvena::test::TestDatabase;

class TestReportSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void monthSetsThePeriod_data();
    void monthSetsThePeriod();
    void endBeforeStartMovesToTheMonthsEnd();
    void missingDaysStopThePrint_data();
    void missingDaysStopThePrint();
    void tickedFilterWithoutChoiceTakesAll();
    void everyWindowShowsItsReport_data();
    void everyWindowShowsItsReport();
    void missingTemplateIsReported();
    void selectedDocumentRule();

private:
    // The report templates where the built client finds them.
    ReportSettingsContext context(const QString &folder = LocalSettings(test::programFolder()).reportsFolder());

    TestDatabase *m_database = nullptr;
    // Records the message boxes and windows that appear during one test; the tests read it after
    // clicking the print button.
    std::unique_ptr<test::DialogAnswerer> m_answerer;
    QStringList m_errors;
    // Id of the document type 'Umowy', used to pick that type in the form.
    int m_type = 0;
};

// Fills in what the windows need to print. selectedDocument stays unset, which
// selectedDocumentRule() relies on. The callback captures this, so a form must not outlive the
// test object.
ReportSettingsContext TestReportSettings::context(const QString &folder)
{
    ReportSettingsContext c;
    c.db = m_database->database();
    c.reportsFolder = folder;
    c.languageCode = QStringLiteral("pl");
    c.showError = [this](const std::exception &e) { m_errors.append(QString::fromUtf8(e.what())); };
    return c;
}

void TestReportSettings::initTestCase()
{
    m_database = new TestDatabase;
    QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
    QSqlQuery q =
        db::execute(m_database->database(), "insert into typy_dokumentow (nazwa) values ('Umowy') returning id");
    QVERIFY(q.next());
    m_type = q.value(0).toInt();
    // A finished document added and ended now lies inside the current month, the period the forms
    // start with, so it fits the period that everyWindowShowsItsReport() ticks without changing
    // the dates.
    db::execute(m_database->database(), "insert into dokumenty (nazwa, postepowanie_status, data_dodania, data_etapu) "
                                        "values ('Dok', 'fin', localtimestamp, localtimestamp)");
}

void TestReportSettings::cleanupTestCase()
{
    delete m_database;
}

void TestReportSettings::init()
{
    // Assigning the new object directly would construct it while the old one still existed, and
    // destroy the old one afterwards.
    m_answerer.reset(); // before the next one installs itself
    m_answerer = std::make_unique<test::DialogAnswerer>();
    m_errors.clear();
}

void TestReportSettings::monthSetsThePeriod_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QDate>("to");
    // The three rows cover months of 28, 29 and 30 days.
    QTest::newRow("February 2023") << 2023 << 2 << QDate(2023, 2, 28);
    QTest::newRow("February 2024") << 2024 << 2 << QDate(2024, 2, 29);
    QTest::newRow("April") << 2024 << 4 << QDate(2024, 4, 30);
}

// A new form must show the current month from first to last day; choosing a year and month then
// moves both dates.
void TestReportSettings::monthSetsThePeriod()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QDate, to);
    TReportSettings1Form form(context());
    const QDate today = QDate::currentDate();
    QCOMPARE(form.DateFrom->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(form.DateTo->date(), LastDayOfMonth(today));
    QCOMPARE(form.SelectMonth->count(), 12);
    // The list counts from zero, so index 8 is September. For the same reason month - 1 is
    // selected below: April, 4, is index 3.
    QCOMPARE(form.SelectMonth->itemText(8), QStringLiteral("Wrzesień"));
    form.SelectYear->setValue(year);
    form.SelectMonth->setCurrentIndex(month - 1);
    QCOMPARE(form.DateFrom->date(), QDate(year, month, 1));
    QCOMPARE(form.DateTo->date(), to);
}

// An end later than the start is kept, even in another month. An end before the start is replaced:
// with the start on 10 February 2024, setting 1 February gives 29 February.
void TestReportSettings::endBeforeStartMovesToTheMonthsEnd()
{
    TReportSettings2Form form(context());
    form.DateFrom->setDate(QDate(2024, 2, 10));
    form.DateTo->setDate(QDate(2024, 3, 5));
    QCOMPARE(form.DateTo->date(), QDate(2024, 3, 5));
    form.DateTo->setDate(QDate(2024, 2, 1));
    QCOMPARE(form.DateTo->date(), QDate(2024, 2, 29));
}

void TestReportSettings::missingDaysStopThePrint_data()
{
    QTest::addColumn<bool>("fromEmpty");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // With both days empty only the message about the start appears, so the start is checked first
    // and the check stops there.
    QTest::newRow("both empty") << true << "Data początkowa"
                                << "Podaj datę początkową.";
    QTest::newRow("end empty") << false << "Data końcowa"
                               << "Podaj datę końcową.";
}

void TestReportSettings::missingDaysStopThePrint()
{
    QFETCH(bool, fromEmpty);
    QFETCH(QString, title);
    QFETCH(QString, text);
    TReportSettings3Form form(context());
    // The period has to be ticked, since the dates matter to the filter only then.
    form.PrzedzialCzasuCB->setChecked(true);
    if (fromEmpty)
        form.DateFrom->setDate(TReportSettingsForm::emptyDate());
    form.DateTo->setDate(TReportSettingsForm::emptyDate());
    form.PrintReportBtn->click();
    // One box and no window: the click ended with the message and no preview opened.
    QCOMPARE(m_answerer->boxes().size(), 1);
    QCOMPARE(m_answerer->boxes().first().caption, title);
    QCOMPARE(m_answerer->boxes().first().text, text);
    QVERIFY(m_answerer->windows().isEmpty());
}

// Ticking a filter without choosing a value leaves its id at 0, which stands for all. With the
// period unticked, from stays unset.
void TestReportSettings::tickedFilterWithoutChoiceTakesAll()
{
    TReportSettings1Form form(context());
    form.TypDokumentowCB->setChecked(true);
    form.KategoriaDokumentowCB->setChecked(true);
    QVERIFY(form.DocType->isEnabled());
    // The form is never shown, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the button would appear along with the form.
    QVERIFY(form.WybierzKategorieBtn->isVisibleTo(&form));
    StatisticsFilter f = form.filter();
    QCOMPARE(f.typeId, 0);
    QCOMPARE(f.categoryId, 0);
    QVERIFY(!f.from);
    // Looks the type up by its id, kept as item data, so the test does not depend on its position
    // in the list.
    form.DocType->setCurrentIndex(form.DocType->findData(m_type));
    form.PrzedzialCzasuCB->setChecked(true);
    // filter() gives a snapshot, so it is called again after the widgets have changed.
    f = form.filter();
    QCOMPARE(f.typeId, m_type);
    QCOMPARE(f.typeName, QStringLiteral("Umowy"));
    QCOMPARE(*f.to, form.DateTo->date());
    // Unticking also clears the choice, leaving index -1, so an old type cannot return when the
    // box is ticked again.
    form.TypDokumentowCB->setChecked(false);
    QCOMPARE(form.DocType->currentIndex(), -1);
    form.KategoriaDokumentowCB->setChecked(false);
    QVERIFY(!form.WybierzKategorieBtn->isVisibleTo(&form));
}

void TestReportSettings::everyWindowShowsItsReport_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Polish") << "pl";
    QTest::newRow("English") << "en";
}

void TestReportSettings::everyWindowShowsItsReport()
{
    QFETCH(QString, language);
    ReportSettingsContext c = context();
    // The language decides the template's file name, as in ProceedingsLengthPL.xml for "pl", so
    // both sets of templates get loaded.
    c.languageCode = language;
    TReportSettings1Form first(c);
    TReportSettings2Form second(c);
    TReportSettings3Form third(c);
    TReportSettings4Form fourth(c);
    // The list type is spelled out because the four addresses have different types and need
    // converting to the common base pointer.
    for (TReportSettingsForm *form : std::initializer_list<TReportSettingsForm *>{&first, &second, &third, &fourth}) {
        form->PrzedzialCzasuCB->setChecked(true);
        form->PrintReportBtn->click();
    }
    // Checked before the windows so that a failure prints the collected error texts.
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join("\n")));
    QCOMPARE(m_answerer->windows(), QStringList({"PreviewForm", "PreviewForm", "PreviewForm", "PreviewForm"}));
}

// An unreadable template is expected as a message box naming the full path. It must not reach
// showError, and no preview may open.
void TestReportSettings::missingTemplateIsReported()
{
    TReportSettings1Form form(context(QStringLiteral("/nonexistent")));
    form.PrintReportBtn->click();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_answerer->boxes().size(), 1);
    QCOMPARE(m_answerer->boxes().first().text,
             QString("Nie znaleziono szablonu raportu lub nie można go odczytać:\n/nonexistent/ProceedingsLengthPL.xml"));
    QVERIFY(m_answerer->windows().isEmpty());
}

// The document box is disabled without a selectedDocument callback. With one answering 42, ticking
// the box puts 42 in the filter, and unticking leaves documentId unset, which differs from an id
// of 0.
void TestReportSettings::selectedDocumentRule()
{
    TReportSettings4Form none(context());
    QVERIFY(!none.ZaznaczonyDokumentCB->isEnabled());
    ReportSettingsContext c = context();
    c.selectedDocument = [] { return std::optional<int>(42); };
    c.userId = 0;
    TReportSettings4Form some(c);
    QVERIFY(some.ZaznaczonyDokumentCB->isEnabled());
    some.ZaznaczonyDokumentCB->setChecked(true);
    QCOMPARE(some.filter().documentId, std::optional<int>(42));
    some.ZaznaczonyDokumentCB->setChecked(false);
    QVERIFY(!some.filter().documentId);
}

QTEST_MAIN(TestReportSettings)
#include "tst_reportsettings.moc"
