/*
 * Checks the data sets behind the printed document summary against a test database. QtTest calls
 * init() before each test function and data row, so every run starts from its own TestDatabase
 * with two users, a role and one document with four stages. The tests build
 * DocumentSummaryDataSets for that document, add them to a report::Report and read them back by
 * name, or lay out the whole template. The ids that init() keeps in members tie the rows together,
 * so a test adding rows of its own relies on them.
 */
#include "platform/db/connection.h"
#include "platform/report/prepared.h"
#include "platform/report/reporttemplate.h"
#include "shell/reports/reportdata.h"
#include "shell/core/services/localsettings.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dbfixture.h"
#include "tests/support/programfolder.h"

#include <QtTest>

using namespace arvena;
using arvena::test::TestDatabase;

class TestReportData : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stagesEndWhenTheNextStarts_data();
    void stagesEndWhenTheNextStarts();
    void customersAndTasks();
    void summaryTemplatePrintsTheDocument();
    void userInfoAndUnQuotText();

private:
    int insert(const QString &sql);
    QStringList column(QSqlQuery &query, const QString &name);

    TestDatabase *m_database = nullptr;
    int m_ewa = 0;
    int m_jan = 0;
    int m_document = 0;
};

// Appends " returning id" to the statement, so the caller must pass a plain insert without a
// returning clause or a closing semicolon. The result is the new row's id, or 0 when the statement
// gives no row back.
int TestReportData::insert(const QString &sql)
{
    QSqlQuery q = db::execute(m_database->database(), sql + QStringLiteral(" returning id"));
    if (!q.next())
        return 0;
    return q.value(0).toInt();
}

void TestReportData::init()
{
    m_database = new TestDatabase;
    QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
    // Names are stored with quotes written as &#34; and &#39;. The tests expect plain quotes back,
    // so this row also checks the decoding.
    const int department = insert("insert into dzialy_firmy (nazwa) values ('Księgowość &#34;A&#34;')");
    m_ewa = insert(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, stanowisko, dzial_id) "
                                  "values ('ewa', 'Ewa Nowak', 'Księgowa', %1)")
                       .arg(department));
    // Jan gets no department. The stages test expects an empty dzial_firmy for him, and
    // userInfoAndUnQuotText() a null dzial.
    m_jan = insert("insert into uzytkownicy (login, imie_nazwisko) values ('jan', 'Jan Kowalski')");
    const int role = insert("insert into roles (name) values ('Kierownik')");
    // For a finished document data_etapu is the moment its last stage ended: 08:00 on 1 March
    // closes 'Akceptacja' below.
    m_document = insert("insert into dokumenty (nazwa, postepowanie_status, data_etapu) "
                        "values ('Umowa &#39;A&#39;', 'fin', '2024-03-01 08:00')");
    // Filled in two steps: the first arg() replaces %1 with the document id, the second replaces
    // %2 with the remaining seven values. That second text has its own %1, which must be resolved
    // before it is put in here.
    const QString stage =
        QStringLiteral("insert into postepowania_etapy (dokument_id, uzytkownik_id, osoba_zastepowana_id, "
                       "role_id, nazwa_etapu, sys_date, ordering, sys_deleted) values (%1, %2)");
    insert(stage.arg(m_document)
               .arg(QStringLiteral("%1, null, null, 'Rejestracja', '2024-02-28 10:00', 1, 'no'").arg(m_ewa)));
    // A deleted stage placed between two live ones. It must not be listed, but its 11:00 start is
    // the end of 'Rejestracja'.
    insert(stage.arg(m_document)
               .arg(QStringLiteral("%1, null, null, 'Usunięty', '2024-02-28 11:00', 2, 'yes'").arg(m_jan)));
    // Jan acts in place of Ewa, which the report prints as "Jan Kowalski (Ewa Nowak)".
    insert(stage.arg(m_document)
               .arg(QStringLiteral("%1, %2, null, 'Opinia &#34;prawna&#34;', '2024-02-29 12:00', 3, 'no'")
                        .arg(m_jan)
                        .arg(m_ewa)));
    // A stage given to a role and to no user; the report shows the role name in brackets,
    // "[Kierownik]".
    insert(stage.arg(m_document)
               .arg(QStringLiteral("null, null, %1, 'Akceptacja', '2024-02-29 18:30', 4, 'no'").arg(role)));
}

void TestReportData::cleanup()
{
    delete m_database;
}

QStringList TestReportData::column(QSqlQuery &query, const QString &name)
{
    QStringList values;
    report::QueryDataSet data(QStringLiteral("X"), &query);
    for (data.First(); !data.Eof(); data.Next())
        values.append(data.Value(name).isNull() ? QStringLiteral("<null>") : data.Value(name).toString());
    return values;
}

void TestReportData::stagesEndWhenTheNextStarts_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("lastEnd");
    // The last stage has no successor to end it, so its end depends on the status: data_etapu when
    // finished, null while running.
    QTest::newRow("finished") << "fin"
                              << "2024-03-01T08:00:00.000";
    QTest::newRow("running") << "run"
                             << "<null>";
}

// Compares whole stages as joined text, so names, start, end, department and order are checked at
// once. 'Rejestracja' runs from 10:00 to 11:00 on 28 February, 'Opinia' from 12:00 to 18:30 on the
// 29th, and 'Akceptacja' from 18:30 to the end given by the data row.
void TestReportData::stagesEndWhenTheNextStarts()
{
    QFETCH(QString, status);
    QFETCH(QString, lastEnd);
    // init() stored the document as 'fin'; the status is changed before the data sets are created
    // so that they see the new one.
    db::execute(m_database->database(), "update dokumenty set postepowanie_status = ? where id = ?",
                {status, m_document});
    report::Report report;
    DocumentSummaryDataSets data(m_database->database(), m_document);
    data.addTo(report);
    report::ReportDataSet *stages = report.dataSet("DocumentStages");
    // Leaves the test here if the report has no such set, since the loop below dereferences the
    // pointer.
    QVERIFY(stages);
    QStringList rows;
    for (stages->First(); !stages->Eof(); stages->Next()) {
        // Null is written out as "<null>", because an invalid date would otherwise turn into an
        // empty string and look like an empty text field.
        const QVariant end = stages->Value("koniec_etapu");
        rows.append(QStringList{stages->Value("nazwa_etapu").toString(), stages->Value("imie_nazwisko").toString(),
                                stages->Value("poczatek_etapu").toDateTime().toString(Qt::ISODateWithMs),
                                end.isNull() ? QStringLiteral("<null>") : end.toDateTime().toString(Qt::ISODateWithMs),
                                stages->Value("dzial_firmy").toString()}
                        .join(" | "));
    }
    // The deleted stage is not listed, yet its start still ends the stage before it.
    QCOMPARE(rows, QStringList({"Rejestracja | Ewa Nowak | 2024-02-28T10:00:00.000 | 2024-02-28T11:00:00.000 | "
                                "Księgowość \"A\"",
                                "Opinia \"prawna\" | Jan Kowalski (Ewa Nowak) | 2024-02-29T12:00:00.000 | "
                                "2024-02-29T18:30:00.000 | ",
                                "Akceptacja | [Kierownik] | 2024-02-29T18:30:00.000 | " + lastEnd + " | "}));
}

// Checks that deleted links and deleted tasks are left out, and that the tasks come in the
// expected order. The tasks are inserted in a different order from the expected one, so plain
// insertion order would fail.
void TestReportData::customersAndTasks()
{
    const int alfa = insert(
        "insert into kontrahenci (nazwa, nip, numer, miasto) values ('Alfa &#34;Plus&#34;', '123', 'K1', 'Łódź')");
    // Beta has no nip, so as a task's customer it is printed with empty parentheses: "Beta ()".
    const int beta =
        insert("insert into kontrahenci (nazwa, nip, numer, miasto) values ('Beta', null, 'K2', 'Kraków')");
    insert(QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (%1, %2)")
               .arg(m_document)
               .arg(alfa));
    // Beta's link to the document is deleted, so the customer list holds Alfa alone, although a
    // task below still names Beta.
    insert(QStringLiteral(
               "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id, sys_deleted) values (%1, %2, 'yes')")
               .arg(m_document)
               .arg(beta));
    const QString task =
        QStringLiteral("insert into zadania (dokument_id, uzytkownik_id, sys_user, kontrahent_id, opis, "
                       "termin_wykonania, priorytet, wykonane, sys_deleted) values (%1, %2)");
    // One arg() call replaces both %1, making Ewa the task's user and its sys_user. That makes it
    // her own task, with zadanie_obce "no".
    insert(task.arg(m_document).arg(QStringLiteral("%1, %1, null, 'własne', '2024-03-05', 1, 'no', 'no'").arg(m_ewa)));
    // Jan is the sys_user of Ewa's task, so zadanie_obce is "yes". It comes first in spite of
    // having the latest due date, 9 March.
    insert(
        task.arg(m_document)
            .arg(QStringLiteral("%1, %2, %3, 'zlecone', '2024-03-09', 0, 'no', 'no'").arg(m_ewa).arg(m_jan).arg(beta)));
    // Due on 1 March, earlier than the open tasks, yet expected last: being done outweighs the
    // date.
    insert(task.arg(m_document)
               .arg(QStringLiteral("%1, %2, null, 'wykonane', '2024-03-01', 2, 'yes', 'no'").arg(m_ewa).arg(m_jan)));
    insert(task.arg(m_document)
               .arg(QStringLiteral("%1, %2, null, 'usunięte', '2024-03-01', 2, 'no', 'yes'").arg(m_ewa).arg(m_jan)));
    // Shares the due date 5 March with 'własne', so priority decides: 5 comes before 1.
    insert(task.arg(m_document)
               .arg(QStringLiteral("%1, %1, %2, 'pilne', '2024-03-05', 5, 'no', 'no'").arg(m_ewa).arg(alfa)));

    report::Report report;
    DocumentSummaryDataSets data(m_database->database(), m_document);
    data.addTo(report);
    QStringList customers;
    report::ReportDataSet *set = report.dataSet("DocumentCustomers");
    for (set->First(); !set->Eof(); set->Next())
        customers.append(set->Value("nazwa").toString() + " " + set->Value("nip").toString() + " "
                         + set->Value("miasto").toString());
    QCOMPARE(customers, QStringList({"Alfa \"Plus\" 123 Łódź"}));

    QStringList tasks;
    set = report.dataSet("DocumentTasks");
    for (set->First(); !set->Eof(); set->Next())
        tasks.append(set->Value("opis").toString() + " " + set->Value("zadanie_obce").toString() + " "
                     + set->Value("kontrahent_str").toString() + " " + set->Value("record_user").toString());
    // Open before done, others' tasks before own, then by due date and priority (highest first).
    QCOMPARE(tasks, QStringList({"zlecone yes Beta () Jan Kowalski", "pilne no Alfa \"Plus\" (123) Ewa Nowak",
                                 "własne no  Ewa Nowak", "wykonane yes  Jan Kowalski"}));
    // An unknown field name must throw, as a null result could not be told from an empty value.
    QVERIFY_THROWS_EXCEPTION(report::ReportError, set->Value("brak"));
}

// Lays out the Polish summary template with its data sets and looks for known texts on the page,
// so template and data are tested together.
void TestReportData::summaryTemplatePrintsTheDocument()
{
    report::Report report;
    QVERIFY(report::loadTemplate(report, LocalSettings(test::programFolder()).reportsFolder() + "/DocumentSummaryPL.xml"));
    RegisterReportFunctions(report);
    // The session is set up by hand, without a login: it is marked connected, Ewa's record is
    // opened and her id is set. UserInfoDataSet is built on it afterwards.
    UserSession session(m_database->database());
    session.setConnected(true);
    session.openUserById(m_ewa);
    session.setUserID(m_ewa);
    UserInfoDataSet user(session);
    // Adds typ_str and numer to the table's own columns; typ_str is null here and numer repeats
    // nr_rejestracyjny.
    QSqlQuery document =
        db::execute(m_database->database(),
                    "select D.*, null as typ_str, D.nr_rejestracyjny as numer from dokumenty D where id = ?",
                    {m_document}, db::Access::Read);
    // A query starts before its first record, so it has to be moved onto the document before a set
    // that works on the current row can use it.
    QVERIFY(document.next());
    report::QueryDataSet documentSet("Document", &document, report::QueryDataSet::CurrentRow);
    // This set and the next answer null for any field, so none of the texts checked below can come
    // from them.
    report::UserDataSet none(
        "DocumentAdditionalFields", [](const QString &, int) { return QVariant(); }, 0);
    report::UserDataSet ext("DocumentExt", [](const QString &, int) { return QVariant(); });
    DocumentSummaryDataSets data(m_database->database(), m_document);
    data.addTo(report);
    // The sets are handed over by address and are local variables, so they must stay in scope
    // until prepareReport() has run.
    report.addDataSet(&user);
    report.addDataSet(&documentSet);
    report.addDataSet(&none);
    report.addDataSet(&ext);

    const report::PreparedReport prepared = report::prepareReport(report);

    // Also guards the first() call below, which needs at least one page.
    QCOMPARE(prepared.pageCount(), 1);
    QStringList texts;
    for (const report::PlacedItem &item : prepared.pages.first().items)
        texts.append(item.text());
    // The name was stored as 'Umowa &#39;A&#39;', so this shows that the entities are decoded on
    // the way to the page.
    QCOMPARE(texts.first(), QStringLiteral("Umowa 'A'"));
    QVERIFY(texts.contains("Jan Kowalski (Ewa Nowak)"));
    QVERIFY(texts.contains("[Kierownik]"));
    QVERIFY(texts.contains("Strona 1 / 1"));
    // Compares just the ending, two spaces and the current user's name; whatever the item prints
    // before it is not checked.
    QVERIFY(std::any_of(texts.begin(), texts.end(), [](const QString &t) { return t.endsWith("  Ewa Nowak"); }));
}

// Covers a user without a department, and calls UNQUOTTEXT directly through the report's function
// table, without a template.
void TestReportData::userInfoAndUnQuotText()
{
    UserSession session(m_database->database());
    session.setConnected(true);
    session.openUserById(m_jan);
    session.setUserID(m_jan);
    UserInfoDataSet user(session);
    user.First();
    QCOMPARE(user.Value("PRACOWNIK").toString(), QStringLiteral("Jan Kowalski"));
    QVERIFY(user.Value("dzial").isNull());
    report::Report report;
    RegisterReportFunctions(report);
    QCOMPARE((*report.function("UNQUOTTEXT"))({QStringLiteral("&#34;x&#34; &#39;y&#39;")}).toString(),
             QStringLiteral("\"x\" 'y'"));
}

// Supplies main() and runs the private slots. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReportData)
#include "tst_reportdata.moc"
