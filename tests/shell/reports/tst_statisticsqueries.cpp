/*
 * Runs the SQL made by BuildStatisticsQueries() on a test database and compares the rows it
 * returns. initTestCase() inserts a small set of documents, stages and changes once, with dates
 * chosen so that lengths and averages can be worked out by hand. The tests only read this data, so
 * their order does not matter. They fill a StatisticsFilter, build the detail and summary queries
 * for one report, and turn both into text with rows().
 */
#include "platform/db/connection.h"
#include "shell/reports/statisticsqueries.h"
#include "tests/support/dbfixture.h"

#include <QSqlRecord>
#include <QtTest>

using namespace arvena;
using arvena::test::TestDatabase;

namespace {

// The usual period of the tests, 1 to 29 February 2024, with both days included. The other fields
// keep their defaults, which set no restriction.
StatisticsFilter february2024()
{
    StatisticsFilter f;
    f.from = QDate(2024, 2, 1);
    f.to = LastDayOfMonth(QDate(2024, 2, 1));
    return f;
}

} // namespace

class TestStatisticsQueries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lastDayOfMonth_data();
    void lastDayOfMonth();
    void proceedingsLength_data();
    void proceedingsLength();
    void stagesLength();
    void openedProceedings();
    void dataChanges_data();
    void dataChanges();

private:
    int insert(const QString &sql);
    int document(const QString &status, const QString &added, int type, const QString &stageEnd);
    void stage(int document, int user, const QString &date, int ordering);
    // Rows of a query as "a|b|c" of the named columns (numbers rounded to 2 places).
    QStringList rows(const StatisticsQuery &query, const QStringList &columns);

    TestDatabase *m_database = nullptr;
    int m_ewa = 0;
    int m_jan = 0;
    int m_contracts = 0;
    int m_invoices = 0;
    // Ids of documents A and B from initTestCase(), needed for the data changes and the document
    // filter.
    int m_a = 0;
    int m_b = 0;
};

// Takes an insert without a returning clause, as it adds its own, and gives the new id, or 0 if no
// row comes back.
int TestStatisticsQueries::insert(const QString &sql)
{
    QSqlQuery q = db::execute(m_database->database(), sql + QStringLiteral(" returning id"));
    return q.next() ? q.value(0).toInt() : 0;
}

// status and added are quoted here, but stageEnd goes in as it is, so the caller passes a complete
// SQL literal with its quotes. Ewa becomes both the sys_user and the current stage's user, Jan the
// last editor; the reports are therefore expected to show "ewa".
int TestStatisticsQueries::document(const QString &status, const QString &added, int type, const QString &stageEnd)
{
    return insert(
        QStringLiteral(
            "insert into dokumenty (nazwa, postepowanie_status, data_dodania, typ_dokumentu_id, "
            "data_etapu, sys_user, sys_edit, etap_uzytkownik_id) values ('Dok', '%1', '%2', %3, %4, %5, %6, %5)")
            .arg(status, added)
            .arg(type)
            .arg(stageEnd)
            .arg(m_ewa)
            .arg(m_jan));
}

// date is a complete SQL literal with quotes, as for document(). No end is stored: a stage lasts
// until the next one begins.
void TestStatisticsQueries::stage(int document, int user, const QString &date, int ordering)
{
    insert(
        QStringLiteral(
            "insert into postepowania_etapy (dokument_id, uzytkownik_id, sys_date, ordering) values (%1, %2, %3, %4)")
            .arg(document)
            .arg(user)
            .arg(date)
            .arg(ordering));
}

void TestStatisticsQueries::initTestCase()
{
    m_database = new TestDatabase;
    QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
    const int department = insert("insert into dzialy_firmy (nazwa) values ('Prawny')");
    m_ewa = insert(
        QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, dzial_id) values ('ewa', 'Ewa Nowak', %1)")
            .arg(department));
    m_jan = insert("insert into uzytkownicy (login, imie_nazwisko) values ('jan', 'Jan Kowalski')");
    m_contracts = insert("insert into typy_dokumentow (nazwa) values ('Umowy')");
    m_invoices = insert("insert into typy_dokumentow (nazwa) values ('Faktury')");
    // A: 60 hours, stages of 24 (Ewa) and 36 hours (Jan).
    m_a = document("fin", "2024-02-10", m_contracts, "'2024-02-12 20:00'");
    // Ewa's stage lasts from 08:00 on the 10th to 08:00 on the 11th, 24 hours. Jan's then lasts
    // until the document's data_etapu, 20:00 on the 12th, 36 hours.
    stage(m_a, m_ewa, "'2024-02-10 08:00'", 1);
    stage(m_a, m_jan, "'2024-02-11 08:00'", 2);
    // B: 18 hours over the leap day, one stage (Jan), category 5.
    m_b = document("fin", "2024-02-29", m_invoices, "'2024-03-01 04:00'");
    // From 10:00 on 29 February to 04:00 on 1 March is 14 + 4 = 18 hours.
    stage(m_b, m_jan, "'2024-02-29 10:00'", 1);
    insert(QStringLiteral("insert into dokumenty_kategorie (dokument_id, kategoria_id) values (%1, 5)").arg(m_b));
    // C: added in March, 12 hours.
    const int c = document("fin", "2024-03-01", m_contracts, "'2024-03-01 12:00'");
    // Both the adding date and the stage fall in March, so C appears only when no period is set.
    stage(c, m_ewa, "'2024-03-01 00:00'", 1);
    // D: finished without stages: counted, not averaged.
    document("fin", "2024-02-15", m_contracts, "'2024-02-16 00:00'");
    // E: running; its last stage began 5.5 hours ago, the proceeding 10 hours before that.
    const QDateTime stageStart = QDateTime::currentDateTime().addSecs(-(5 * 3600 + 1800));
    // In a Qt date format two single quotes give one, so the result is already a quoted SQL
    // literal, as document() and stage() expect.
    const auto literal = [](const QDateTime &t) { return t.toString("''yyyy-MM-dd HH:mm:ss''"); };
    // For a running document data_etapu is the start of the current stage. The extra half hour
    // keeps the result at 5 whole hours even if the tests take some minutes.
    const int e = document("run", "2024-02-20", m_contracts, literal(stageStart));
    stage(e, m_ewa, literal(stageStart.addSecs(-10 * 3600)), 1);
    // One data_changes row: %1 is the user, %2 the time, %3 the table, %4 the record and %5 the
    // changed column.
    const QString change = QStringLiteral(
        "insert into data_changes (user_id, change_date, change_type, table_name, record_id, "
        "record_description, column_description) values (%1, '%2', 'U', '%3', %4, 'Dok &#34;A&#34;', '%5')");
    // The "###:" prefix is expected in the report as "Pole dodatkowe:".
    insert(change.arg(m_ewa).arg("2024-02-10 09:00", "dokumenty").arg(m_a).arg("###:Kolor"));
    // The last minute of the period, which must still count; the next row, at midnight on 1 March,
    // must not.
    insert(change.arg(m_jan).arg("2024-02-29 23:59", "dokumenty").arg(m_b).arg("Nazwa"));
    insert(change.arg(m_jan).arg("2024-03-01 00:00", "dokumenty").arg(m_a).arg("Opis"));
    // Has the same record id as document A but belongs to another table, so it must stay out of
    // the results whatever the filter.
    insert(change.arg(m_jan).arg("2024-02-11 00:00", "kontrahenci").arg(m_a).arg("Nazwa"));
}

void TestStatisticsQueries::cleanupTestCase()
{
    delete m_database;
}

// Keeps the order the query returns, so comparing the lists also checks the sorting.
QStringList TestStatisticsQueries::rows(const StatisticsQuery &query, const QStringList &columns)
{
    QSqlQuery q = db::execute(m_database->database(), query.sql, query.values, db::Access::Read);
    QStringList result;
    while (q.next()) {
        QStringList values;
        for (const QString &column : columns) {
            const QVariant v = q.value(column);
            bool number = false;
            // Whatever reads as a number is formatted, so a count of 3 becomes "3.00". A date such
            // as 01.02.2024 does not parse and stays text, and an empty string stays empty.
            const double d = v.toString().toDouble(&number);
            values.append(v.isNull() ? QStringLiteral("null") : number ? QString::number(d, 'f', 2) : v.toString());
        }
        result.append(values.join(u'|'));
    }
    return result;
}

void TestStatisticsQueries::lastDayOfMonth_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("last");
    QTest::newRow("February 2023") << QDate(2023, 2, 1) << QDate(2023, 2, 28);
    QTest::newRow("February 2024") << QDate(2024, 2, 10) << QDate(2024, 2, 29);
    // 2100 divides by 4 and by 100 but not by 400, so it is no leap year.
    QTest::newRow("February 2100") << QDate(2100, 2, 1) << QDate(2100, 2, 28);
    QTest::newRow("December") << QDate(2024, 12, 31) << QDate(2024, 12, 31);
}

void TestStatisticsQueries::lastDayOfMonth()
{
    QFETCH(QDate, day);
    QFETCH(QDate, last);
    QCOMPARE(LastDayOfMonth(day), last);
}

void TestStatisticsQueries::proceedingsLength_data()
{
    QTest::addColumn<int>("filter"); // 0 February, 1 February of contracts, 2 category 5, 3 no period
    QTest::addColumn<QStringList>("detail");
    QTest::addColumn<QString>("summary");
    // A, B and D count, but D has no length, so the average is (60 + 18) / 2 = 39. Longest come
    // first and the null length last; the running E is not included.
    QTest::newRow("February") << 0 << QStringList({"60.00|ewa", "18.00|ewa", "null|ewa"})
                              << "3.00|39.00|Wszystkie|Wszystkie|01.02.2024|29.02.2024";
    // Contracts added in February are A and D: two proceedings, average 60. The quotes in the type
    // name are expected as entities in the summary.
    QTest::newRow("type") << 1 << QStringList({"60.00|ewa", "null|ewa"})
                          << "2.00|60.00|Wszystkie|Umowy &#34;ramowe&#34; &#39;x&#39;|01.02.2024|29.02.2024";
    // Only B is linked to category 5. The spaces around the category path are expected to be
    // trimmed.
    QTest::newRow("category") << 2 << QStringList({"18.00|ewa"})
                              << "1.00|18.00|Sprawy / Pilne|Wszystkie|01.02.2024|29.02.2024";
    // Without a period C joins in: (60 + 18 + 12) / 3 = 30 over four proceedings, and both dates
    // come out empty.
    QTest::newRow("no period") << 3 << QStringList({"60.00|ewa", "18.00|ewa", "12.00|ewa", "null|ewa"})
                               << "4.00|30.00|Wszystkie|Wszystkie||";
}

void TestStatisticsQueries::proceedingsLength()
{
    QFETCH(int, filter);
    QFETCH(QStringList, detail);
    QFETCH(QString, summary);
    StatisticsFilter f = february2024();
    if (filter == 1) {
        f.typeId = m_contracts;
        f.typeName = QStringLiteral("Umowy \"ramowe\" 'x'");
    } else if (filter == 2) {
        f.categoryId = 5;
        f.categoryPath = QStringLiteral(" Sprawy / Pilne ");
    } else if (filter == 3) {
        f.from.reset();
        f.to.reset();
    }
    const StatisticsQueries q = BuildStatisticsQueries(StatisticsReport::ProceedingsLength, f);
    QCOMPARE(q.templateName, QStringLiteral("ProceedingsLength"));
    QCOMPARE(rows(q.detail, {"dlugosc_postepowania", "inicjator"}), detail);
    QCOMPARE(rows(q.summary, {"liczba_postepowan", "sredni_czas", "kategoria_dok", "typ_dok", "data_od", "data_do"}),
             QStringList({summary}));
}

// Jan's stages of 36 and 18 hours average 27, Ewa's single one is 24, and all three together give
// 78 / 3 = 26. The longest average comes first.
void TestStatisticsQueries::stagesLength()
{
    const StatisticsQueries q = BuildStatisticsQueries(StatisticsReport::StagesLength, february2024());
    // The running proceeding's open stage has no end yet and is left out.
    QCOMPARE(rows(q.detail, {"imie_nazwisko", "dzial", "liczba", "_srednia"}),
             QStringList({"Jan Kowalski|null|2.00|27.00", "Ewa Nowak|Prawny|1.00|24.00"}));
    QCOMPARE(rows(q.summary, {"liczba_etapow", "sredni_czas", "data_od"}), QStringList({"3.00|26.00|01.02.2024"}));
}

void TestStatisticsQueries::openedProceedings()
{
    // Only E is running. Its last stage began 5.5 hours ago and is shown as 5.00; the proceeding
    // is shown as 10.00, the time from its first stage to data_etapu.
    const StatisticsQueries q = BuildStatisticsQueries(StatisticsReport::OpenedProceedings, february2024());
    QCOMPARE(rows(q.detail, {"dlugosc_ostatniego_etapu", "dlugosc_postepowania", "inicjator", "zadanie_dla"}),
             QStringList({"5.00|10.00|ewa|ewa"}));
    QCOMPARE(rows(q.summary, {"kategoria_dok", "typ_dok", "data_od", "data_do"}),
             QStringList({"Wszystkie|Wszystkie|01.02.2024|29.02.2024"}));
}

void TestStatisticsQueries::dataChanges_data()
{
    QTest::addColumn<int>("filter"); // 0 February, 1 Jan in February, 2 document A, 3 no document qualifies
    QTest::addColumn<QStringList>("detail");
    QTest::addColumn<QString>("count");
    // Two changes on two documents, A and B, so the count is 2, with the earlier change first.
    QTest::newRow("February") << 0 << QStringList({"ewa|Pole dodatkowe:Kolor|Dok \"A\"", "jan|Nazwa|Dok \"A\""})
                              << "2.00";
    QTest::newRow("user") << 1 << QStringList({"jan|Nazwa|Dok \"A\""}) << "1.00";
    // Without a period A's March change is listed too. Two changes but one document, so the
    // summary counts 1.
    QTest::newRow("document") << 2 << QStringList({"ewa|Pole dodatkowe:Kolor|Dok \"A\"", "jan|Opis|Dok \"A\""})
                              << "1.00";
    QTest::newRow("no document") << 3 << QStringList() << "0.00";
}

void TestStatisticsQueries::dataChanges()
{
    QFETCH(int, filter);
    QFETCH(QStringList, detail);
    QFETCH(QString, count);
    StatisticsFilter f = february2024();
    if (filter == 1) {
        f.userId = m_jan;
    } else if (filter == 2) {
        f.documentId = m_a;
        f.from.reset();
        f.to.reset();
    } else if (filter == 3) {
        // An id of 0 is a set value that matches no document, unlike an unset documentId, which
        // leaves all of them in.
        f.documentId = 0;
    }
    const StatisticsQueries q = BuildStatisticsQueries(StatisticsReport::DataChanges, f);
    QCOMPARE(rows(q.detail, {"login", "column_description", "record_description"}), detail);
    // The summary still returns one row when the detail is empty, with a count of 0.
    QCOMPARE(rows(q.summary, {"liczba_dokumentow"}), QStringList({count}));
}

QTEST_MAIN(TestStatisticsQueries)
#include "tst_statisticsqueries.moc"
