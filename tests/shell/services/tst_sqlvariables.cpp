/*
 * Checks how ReplaceSQLVariables turns [field] and {table} placeholders in a script's SQL into
 * real column and table names. The first test is pure text: each data row gives an input and the
 * full expected output, both read against the hand-made names of sampleNames(), so no database is
 * needed. The second test takes the overload that gets a connection, fills the metadata tables
 * first and then runs one of the results on the server. A placeholder that cannot be resolved is
 * expected to stay in the text exactly as written.
 */
#include "platform/db/connection.h"
#include "shell/core/services/sqlvariables.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::test::TestDatabase;

namespace {
// Data sets and fields whose names are prefixes of each other, carry Polish
// letters, or are not identifiers at all.
SqlVariableNames sampleNames()
{
    SqlVariableNames n;
    // The first name has blanks around it, yet {umowy} is expected to resolve, so names are
    // trimmed before use. The third holds a closing brace and further SQL; no table name may be
    // built from it.
    n.datasets = {QStringLiteral(" umowy "), QStringLiteral("umowy_stare"), QStringLiteral("x}; drop table y; --")};
    // Each pair is the name a script uses and the column it stands for. "customer@name" repeats a
    // name of the fixed lists, the fifth pair has a column that is not an identifier, and the last
    // has a blank name that must not match "[ ]".
    n.additionalFields = {{QStringLiteral("Kwota"), QStringLiteral("cln_r1")},
                          {QStringLiteral("Kwota netto"), QStringLiteral("cln_r2")},
                          {QStringLiteral("Żółć"), QStringLiteral("cln_t3")},
                          {QStringLiteral("customer@name"), QStringLiteral("cln_t4")},
                          {QStringLiteral("zła kolumna"), QStringLiteral("cln_t5; drop table x")},
                          {QStringLiteral(" "), QStringLiteral("cln_t6")}};
    return n;
}
} // namespace

// Both tests compare whole statements, so a changed blank, quote or letter case in the generated
// SQL fails them too.
class TestSqlVariables : public QObject {
    Q_OBJECT
private slots:
    void replacesPlaceholders_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("customer columns") << "select [customer@name] from {customers} where [customer@id] = 5"
                                          << "select nazwa from kontrahenci where id = 5";
        // This placeholder stands for an expression, not a column. With nr_rejestracyjny "12" and
        // nr_aneksu 3 it yields "12 - 3" for an annex, and plain "12" when aneks_do_id is null or
        // 0.
        QTest::newRow("case ignored, number expression")
            << "select [Document@Number] from {DOCUMENTS}"
            << "select case when aneks_do_id is null or aneks_do_id = 0 then nr_rejestracyjny else "
               "nr_rejestracyjny || ' - ' || nr_aneksu::text end from dokumenty";
        // The replacement works on the text and does not parse SQL, so quotes do not shield a
        // placeholder. The name occurs twice to show that the work does not stop at the first
        // match.
        QTest::newRow("inside a string literal, every occurrence")
            << "select '{documents}', '{documents}' from {users}"
            << "select 'dokumenty', 'dokumenty' from uzytkownicy";
        QTest::newRow("company and user lists") << "select [company@bank_swift], [user@active] from {company}"
                                                << "select bank_swift, aktywny from dane_firmy";
        // PostgreSQL folds unquoted identifiers to lower case, so a column such as
        // R1_imie_nazwisko is found only when the generated SQL quotes it.
        QTest::newRow("mixed-case columns quoted")
            << "select [customer@representative_1_name], [company@representative_2_email] from {customers}"
            << "select \"R1_imie_nazwisko\", \"R2_email\" from kontrahenci";
        // The brackets belong to the match: if "umowy" were replaced by its name alone,
        // {UMOWY_STARE} would end up as the table of umowy with "_stare" left over. A data set's
        // table is its system name behind "datasets_ext_".
        QTest::newRow("data sets that are prefixes of each other")
            << "select * from {umowy} join {UMOWY_STARE} on true"
            << "select * from datasets_ext_umowy join datasets_ext_umowy_stare on true";
        // The longer name comes first in the SQL although it is second in the list, so the result
        // must not depend on the order of either.
        QTest::newRow("fields that are prefixes of each other") << "select [kwota netto], [Kwota] from {umowy}"
                                                                << "select cln_r2, cln_r1 from datasets_ext_umowy";
        // Ignoring case has to cover letters outside ASCII: Ż, Ó, Ł and Ć must match their
        // lower-case forms.
        QTest::newRow("Polish letters without regard to case") << "select [ŻÓŁĆ], [żółć]"
                                                               << "select cln_t3, cln_t3";
        // sampleNames() also maps this name, to cln_t4. Getting nazwa shows that a user-defined
        // field cannot take over a built-in placeholder.
        QTest::newRow("the fixed lists come before the fields") << "select [customer@name]"
                                                                << "select nazwa";
        QTest::newRow("document types") << "select [document_types@id], [Document_Types@Name] from {document_types}"
                                        << "select id, nazwa from typy_dokumentow";
        // Columns use the singular prefix, as in document.file@, and tables the plural, as in
        // document.files. The longer names also contain shorter ones, such as proceeding.step.file
        // beside proceeding.step.files.
        QTest::newRow("files")
            << "select [document.file@parent_id], [CUSTOMER.FILE@reminder] from {document.files}, "
               "{customer.files}, {proceeding.step.files} where [proceeding.step.file@previous_id] = 1"
            << "select dokument_id, przypomnienie from pliki, kontrahenci_pliki, "
               "postepowania_etapy_pliki where poprzednie_id = 1";
        // Both names are in the sample lists, but one leads to a column that is not an identifier
        // and the other is itself none. They are left as they are, so the text from the lists does
        // not reach the SQL.
        QTest::newRow("names that are not identifiers stay") << "select [zła kolumna] from {x}; drop table y; --}"
                                                             << "select [zła kolumna] from {x}; drop table y; --}";
        // "[ ]" would match the field with the blank name if blank names were not skipped.
        QTest::newRow("unknown placeholders stay") << "select [customer@nothing], {other}, [ ]"
                                                   << "select [customer@nothing], {other}, [ ]";
    }
    void replacesPlaceholders()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceSQLVariables(sql, sampleNames()), expected);
    }

    // The names come from the live data sets and the fields of the tables
    // scripts use, a quoted name matched with its real quotes, and the SQL
    // produced runs.
    void readsNamesFromTheDatabase()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        QSqlDatabase db = database.database();
        // The second data set is marked deleted, so {stare} has to remain a placeholder below.
        db::execute(db, QStringLiteral("insert into datasets (system_name, name, sys_deleted) values "
                                       "('umowy', 'Umowy', 'no'), ('stare', 'Stare', 'yes')"));
        // The first row has no nazwa_systemowa, so its nazwa counts, stored with the quote as an
        // HTML entity. The second is found as Miasto and not as x, so nazwa_systemowa wins when it
        // is set. The third belongs to a table whose fields are not offered, and the fourth is
        // deleted.
        db::execute(
            db, QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, table_name, field_name, field_type, "
                               "sys_deleted) values ('Nr O&#39;Brien', null, 'kontrahenci', 'nazwa', 'T', 'no'), "
                               "('x', 'Miasto', 'kontrahenci', 'miasto', 'T', 'no'), "
                               "('y', 'Zadanie', 'zadania', 'cln_t9', 'T', 'no'), "
                               "('z', 'Usunięte', 'kontrahenci', 'cln_t8', 'T', 'yes')"));
        // The script writes a real apostrophe where the row holds &#39;, so the stored name must
        // be decoded before it is compared.
        const QString sql =
            ReplaceSQLVariables(QStringLiteral("select [Nr O'Brien], [miasto], [zadanie], [usunięte], {umowy}, "
                                               "{stare} from {customers}"),
                                db);
        QCOMPARE(sql, QStringLiteral("select nazwa, miasto, [zadanie], [usunięte], datasets_ext_umowy, {stare} "
                                     "from kontrahenci"));
        // Only customer placeholders are used here, so the statement can run without a table for
        // the data set. The representative's column also proves the quoted mixed-case name against
        // the real schema.
        QSqlQuery q = db::execute(db, ReplaceSQLVariables(QStringLiteral("select [Nr O'Brien], [Miasto], "
                                                                         "[customer@representative_1_name] from "
                                                                         "{customers}"),
                                                          db));
        QVERIFY(q.isActive());
    }
};

// A core application is enough, as no widgets are used. The moc output is included below because
// the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestSqlVariables)
#include "tst_sqlvariables.moc"
