// Anonymizing contractors and users: the row, its user-defined fields, its lock and the
// copies of its data kept by the operation log and the data audit.
#include "tests/db/functions/dbtest.h"

#include <QRegularExpression>

using namespace arvena::test;

class TestDbAnonymize : public DbTestCase {
    Q_OBJECT

private slots:
    void contractor();
    void user();
    void unknownRecordIsAnError_data();
    void unknownRecordIsAnError();

private:
    void addTraces(const QString &table, const QString &module, int id);
};

void TestDbAnonymize::addTraces(const QString &table, const QString &module, int id)
{
    const int log = insertId(db(),
                             "insert into sys_logs (user_id, user_login, module, operation_type, record_id, "
                             "record_title) values (1, 'jan', ?, 'edit', ?, 'Jan Kowalski')",
                             {module, id});
    QVERIFY(run(db(),
                "insert into sys_logs_fields (sys_log_id, sys_field, sys_value, sys_new_value) "
                "values (?, 'email', 'jan@example.pl', 'jk@example.pl')",
                {log}));
    QVERIFY(run(db(),
                "insert into sys_data_audits (user_id, user_login, module, record_table, record_id, record_title, "
                "field_name, field_value, field_hash) values (1, 'jan', ?, ?, ?, 'Jan Kowalski', 'uwagi', "
                "'tajne', 'abc')",
                {module, table, id}));
}

void TestDbAnonymize::contractor()
{
    QVERIFY(
        run(db(), "insert into app_fields (table_name, field_type) values ('kontrahenci', 'T'), ('kontrahenci', 'C')"));
    QVERIFY(run(db(), "alter table kontrahenci add cln_t1 varchar(50) default '', add cln_c2 varchar(3) default 'no'"));
    const int keep = insertId(db(), "insert into kontrahenci (nazwa, pesel, cln_t1) values ('Inny', '1', 'x')");
    const int id =
        insertId(db(), "insert into kontrahenci (nazwa, numer, pesel, email, ulica, uwagi, \"R1_imie_nazwisko\", "
                       "\"P2_email\", cln_t1, cln_c2, sys_edit_user) values ('Jan Kowalski', 'K/00001', "
                       "'80010112345', 'jan@example.pl', 'Długa 1', 'notatka', 'Jan', 'p@example.pl', "
                       "'prywatne', 'yes', 5)");
    const int doc = insertId(db(), "insert into dokumenty (nazwa) values ('D')");
    QVERIFY(run(db(), "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)", {doc, id}));
    addTraces("kontrahenci", "moduly_kontrahenci", id);

    QVERIFY(run(db(), "select dbo.Anonymize_kontrahenci(?)", {id}));

    const QString row = "select concat_ws('|', nazwa, numer, coalesce(pesel, '-'), coalesce(email, '-'), "
                        "coalesce(ulica, '-'), coalesce(uwagi, '-'), coalesce(\"R1_imie_nazwisko\", '-'), "
                        "coalesce(\"P2_email\", '-'), cln_t1, cln_c2, sys_edit_user) from kontrahenci where id = ?";
    QCOMPARE(value(db(), row, {id}).toString(), QString("Dane zanonimizowane (%1)|K/00001|-|-|-|-|-|-||no|0").arg(id));
    QCOMPARE(value(db(), "select pesel || cln_t1 from kontrahenci where id = ?", {keep}).toString(), QString("1x"));
    QCOMPARE(value(db(), "select customers_names from dokumenty").toString(),
             QString("Dane zanonimizowane (%1)").arg(id));
    QCOMPARE(value(db(), "select concat_ws('|', record_title, coalesce(field_value, '-'), coalesce(field_hash, '-')) "
                         "from sys_data_audits")
                 .toString(),
             QString("Dane zanonimizowane (%1)|-|-").arg(id));
    QCOMPARE(value(db(), "select record_title from sys_logs").toString(), QString("Dane zanonimizowane (%1)").arg(id));
    QCOMPARE(value(db(), "select count(*) from sys_logs_fields where sys_value is not null "
                         "or sys_new_value is not null")
                 .toInt(),
             0);
    // Anonymizing twice is harmless.
    QVERIFY(run(db(), "select dbo.Anonymize_kontrahenci(?)", {id}));
}

void TestDbAnonymize::user()
{
    const int id = addUser(db(), "jan");
    const int other = addUser(db(), "ola", id);
    QVERIFY(run(db(), "update uzytkownicy set pass = ?, sys_edit_user = 3 where id = ?", {QString(40, 'a'), id}));
    addTraces("uzytkownicy", "ustawienia_uzytkownicy", id);
    QVERIFY(run(db(), "select dbo.LoginLogout(?, 'I', 'PC')", {id}));

    QVERIFY(run(db(), "select dbo.Anonymize_uzytkownicy(?)", {id}));

    QCOMPARE(value(db(),
                   "select concat_ws('|', login, imie_nazwisko, coalesce(email, '-'), aktywny, sys_edit_user) "
                   "from uzytkownicy where id = ?",
                   {id})
                 .toString(),
             QString::fromUtf8("anonim_%1|Użytkownik zanonimizowany (%1)|-|no|0").arg(id));
    // No password digest matches the stored text, and it is not empty either (which would
    // let any password in at sign-in).
    const QString pass = value(db(), "select pass from uzytkownicy where id = ?", {id}).toString();
    QVERIFY(!pass.isEmpty());
    QVERIFY(!QRegularExpression("^[0-9a-f]{40}$").match(pass).hasMatch());
    QCOMPARE(value(db(), "select string_agg(distinct user_login, ',') from sys_login_events").toString(),
             QString("anonim_%1").arg(id));
    QCOMPARE(value(db(), "select user_login || '|' || record_title from sys_logs").toString(),
             QString::fromUtf8("anonim_%1|Użytkownik zanonimizowany (%1)").arg(id));
    QCOMPARE(value(db(), "select login from uzytkownicy where id = ?", {other}).toString(), QString("ola"));
}

void TestDbAnonymize::unknownRecordIsAnError_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::newRow("contractor") << "Anonymize_kontrahenci";
    QTest::newRow("user") << "Anonymize_uzytkownicy";
}

void TestDbAnonymize::unknownRecordIsAnError()
{
    QFETCH(QString, procedure);
    QVERIFY(!failure(db(), QString("select dbo.%1(999)").arg(procedure)).isEmpty());
}

QTEST_GUILESS_MAIN(TestDbAnonymize)
#include "tst_dbanonymize.moc"
