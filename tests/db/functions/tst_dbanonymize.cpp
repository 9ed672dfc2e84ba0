// Anonymizing contractors and users: the row, its user-defined fields, its lock and the
// copies of its data kept by the operation log and the data audit.
#include "tests/db/functions/dbtest.h"


using namespace arvena::test;

// Each test function starts on a fresh database from DbTestCase, which is why the checks can read
// whole tables without a filter and use fixed ids such as 7 and 999. A slot with the _data suffix
// supplies the rows for the slot of the same name, which runs once for each row, again on a new
// database.
class TestDbAnonymize : public DbTestCase {
    Q_OBJECT

private slots:
    void contractor();
    void user();
    void unknownRecordIsAnError_data();
    void unknownRecordIsAnError();
    void historyAndMailsLoseTheCopies_data();
    void historyAndMailsLoseTheCopies();
    void lastActiveAdministratorIsKept_data();
    void lastActiveAdministratorIsKept();
    void lastTwoAdministratorsAtOnce();

private:
    void addTraces(const QString &table, const QString &module, int id);
};

// Leaves one operation log entry with one changed field, and one data audit entry, all pointing at
// the given record. The acting user is written as id 1 with login 'jan', which matches the user
// that user() adds first, so there the entries hold his data both as the author and as the record.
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
    // The order and the type letters of these two rows line up with the column names cln_t1 and
    // cln_c2 used below, so keep them in step when adding a field.
    QVERIFY(
        run(db(), "insert into app_fields (table_name, field_type) values ('kontrahenci', 'T'), ('kontrahenci', 'C')"));
    QVERIFY(
        run(db(), "select add_field('kontrahenci', 'cln_t1', 'T', 50), add_field('kontrahenci', 'cln_c2', 'C', 0)"));
    // A second contractor with his own values, to show later that only the requested row is
    // changed.
    const int keep = insertId(db(), "insert into kontrahenci (nazwa, pesel, cln_t1) values ('Inny', '1', 'x')");
    const int id =
        insertId(db(), "insert into kontrahenci (nazwa, numer, pesel, email, ulica, uwagi, \"R1_imie_nazwisko\", "
                       "\"P2_email\", cln_t1, cln_c2, sys_edit_user) values ('Jan Kowalski', 'K/00001', "
                       "'80010112345', 'jan@example.pl', 'Długa 1', 'notatka', 'Jan', 'p@example.pl', "
                       "'prywatne', 'yes', 5)");
    // The link is made before anonymizing, so the document's customers_names has a contractor's
    // name to replace. The test never writes that column itself.
    const int doc = insertId(db(), "insert into dokumenty (nazwa) values ('D')");
    QVERIFY(run(db(), "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)", {doc, id}));
    addTraces("kontrahenci", "moduly_kontrahenci", id);

    QVERIFY(run(db(), "select dbo.Anonymize_kontrahenci(?)", {id}));

    // concat_ws skips nulls, so coalesce turns each cleared column into a visible '-' and keeps
    // the positions fixed. For id 2 the expected text is "Dane zanonimizowane
    // (2)|K/00001|-|-|-|-|-|-||no|0": the number stays, the text field becomes an empty string
    // rather than null, the 'C' field goes back to 'no' and the editor to 0.
    const QString row = "select concat_ws('|', nazwa, numer, coalesce(pesel, '-'), coalesce(email, '-'), "
                        "coalesce(ulica, '-'), coalesce(uwagi, '-'), coalesce(\"R1_imie_nazwisko\", '-'), "
                        "coalesce(\"P2_email\", '-'), cln_t1, cln_c2, sys_edit_user) from kontrahenci where id = ?";
    QCOMPARE(value(db(), row, {id}).toString(), QString("Dane zanonimizowane (%1)|K/00001|-|-|-|-|-|-||no|0").arg(id));
    // The || operator gives null when either side is null, so losing one of the two values would
    // already break the comparison with "1x".
    QCOMPARE(value(db(), "select pesel || cln_t1 from kontrahenci where id = ?", {keep}).toString(), QString("1x"));
    QCOMPARE(value(db(), "select customers_names from dokumenty").toString(),
             QString("Dane zanonimizowane (%1)").arg(id));
    // The hash has to go together with the value, since it was derived from the same data.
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
    // Has the anonymized user as substitute, so a row that refers to him is also present; her own
    // login must stay as it is.
    const int other = addUser(db(), "ola", id);
    // Forty characters is the length of the hex SHA-1 digest that digestOf builds. The editor is
    // set to 3 so that the later 0 shows a real reset.
    QVERIFY(run(db(), "update uzytkownicy set pass = ?, sys_edit_user = 3 where id = ?", {QString(40, 'a'), id}));
    // The stored hash is read through the administrative connection. It must not be empty here, or
    // the later check that it has changed would prove nothing.
    const QString oldHash =
        value(adminDb(), "select hash from arvena_auth.digests where user_id = ?", {id}).toString();
    QVERIFY(!oldHash.isEmpty());
    addTraces("uzytkownicy", "ustawienia_uzytkownicy", id);
    // Creates the sign-in event whose copy of the login is checked below.
    QVERIFY(run(db(), "select dbo.LoginLogout(?, 'I', 'PC')", {id}));

    QVERIFY(run(db(), "select dbo.Anonymize_uzytkownicy(?)", {id}));

    QCOMPARE(value(db(),
                   "select concat_ws('|', login, imie_nazwisko, coalesce(email, '-'), aktywny, sys_edit_user) "
                   "from uzytkownicy where id = ?",
                   {id})
                 .toString(),
             QString::fromUtf8("anonim_%1|Użytkownik zanonimizowany (%1)|-|no|0").arg(id));
    // The old password no longer matches, and he still has one (none would let any
    // password in at sign-in).
    QVERIFY(value(db(), "select dbo.app_has_password(?)", {id}).toBool());
    // A missing hash would differ from the old one too, so this check counts only together with
    // the one before it.
    QVERIFY(value(adminDb(), "select hash from arvena_auth.digests where user_id = ?", {id}).toString() != oldHash);
    // Aggregating the distinct logins also catches a leftover: one event still under the old name
    // would give two logins joined by a comma instead of just "anonim_1" for id 1.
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

// No record has id 999 in a fresh database, so the call must raise an error. failure() returns the
// server's message, and an empty string would mean that the call went through.
void TestDbAnonymize::unknownRecordIsAnError()
{
    QFETCH(QString, procedure);
    QVERIFY(!failure(db(), QString("select dbo.%1(999)").arg(procedure)).isEmpty());
}

// Each insert ends with "returning id" because the test runs it through value() to learn the id,
// which then fills the %1 in the title. The name is stored with its quotes written as &#34; and
// the address in mixed case, so that the copies below can differ from the record in form.
void TestDbAnonymize::historyAndMailsLoseTheCopies_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("title");
    QTest::newRow("contractor") << "kontrahenci"
                                << "insert into kontrahenci (nazwa, email) values ('Jan &#34;J&#34; Kowalski', "
                                   "'Jan@Example.pl') returning id"
                                << "Dane zanonimizowane (%1)";
    QTest::newRow("user") << "uzytkownicy"
                          << "insert into uzytkownicy (login, imie_nazwisko, email) values ('jan', "
                             "'Jan &#34;J&#34; Kowalski', 'Jan@Example.pl') returning id"
                          << "Użytkownik zanonimizowany (%1)";
}

// The change history keeps his name in whole values and in lines of the linked lists of
// other records; mails name him and carry his address. Others' copies stay as they are.
void TestDbAnonymize::historyAndMailsLoseTheCopies()
{
    QFETCH(QString, table);
    QFETCH(QString, insert);
    QFETCH(QString, title);
    const int id = value(db(), insert).toInt();
    title = title.arg(id);
    // The record's own history: both values must become null, although the old one differs from
    // the stored address in letter case. The column description stays.
    QVERIFY(run(db(),
                "insert into data_changes (table_name, record_id, record_description, column_description, "
                "old_value, new_value) values (?, ?, 'Jan &#34;J&#34; Kowalski', 'E-mail', 'jan@example.pl', "
                "'Jan@Example.pl')",
                {table, id}));
    // The history of another record. The second line of the old value is exactly his name and must
    // be replaced, while Anna's line and the line break stay. The new value only begins with his
    // name, so it belongs to someone else and must not change.
    QVERIFY(run(db(), "insert into data_changes (table_name, record_id, record_description, old_value, new_value) "
                      "values ('dokumenty', 7, 'Umowa (1)', E'Anna Nowak\r\nJan &#34;J&#34; Kowalski', "
                      "'Jan &#34;J&#34; Kowalski Junior')"));
    // Mails hold the name with plain quotes, unlike the tables. The first mail is still unsent and
    // goes to him, with his address in capitals inside the message; the second was sent to Anna
    // and has him only as a copy recipient.
    QVERIFY(run(db(), "insert into mails (recipient_name, recipient_mail, cc_mail_1, subject, message, sent) values "
                      "('Jan \"J\" Kowalski', 'jan@example.pl', 'szef@example.pl', 'Umowa', "
                      "'Dzień dobry, Jan \"J\" Kowalski (JAN@example.pl)', 'no'), "
                      "('Anna Nowak', 'anna@example.pl', 'Jan@Example.pl', 'Umowa', 'Treść', 'yes')"));

    QVERIFY(run(db(), QString("select dbo.Anonymize_%1(?)").arg(table), {id}));

    QCOMPARE(value(db(),
                   "select concat_ws('|', record_description, column_description, "
                   "coalesce(old_value, '-'), coalesce(new_value, '-')) from data_changes where record_id = ?",
                   {id})
                 .toString(),
             title + "|E-mail|-|-");
    // For contractor 1 the old value becomes "Anna Nowak", a line break and "Dane zanonimizowane
    // (1)".
    QCOMPARE(value(db(), "select old_value || '|' || new_value from data_changes where record_id = 7").toString(),
             "Anna Nowak\r\n" + title + "|Jan &#34;J&#34; Kowalski Junior");
    // The queued mail to him has nobody left to go to; the sent one keeps its recipient.
    QCOMPARE(value(db(), "select concat_ws('|', recipient_name, coalesce(recipient_mail, '-'), cc_mail_1, message, "
                         "sys_deleted) from mails where subject = 'Umowa' and sent = 'no'")
                 .toString(),
             QString::fromUtf8("%1|-|szef@example.pl|Dzień dobry, %1 ()|yes").arg(title));
    // Only the copy address is cleared here; the mail itself is not marked as deleted.
    QCOMPARE(value(db(), "select concat_ws('|', recipient_name, recipient_mail, coalesce(cc_mail_1, '-'), "
                         "sys_deleted) from mails where sent = 'yes'")
                 .toString(),
             QString("Anna Nowak|anna@example.pl|-|no"));
}

// The call is refused unless the other user is both an administrator and active, so each of the
// last two rows takes away one of these conditions.
void TestDbAnonymize::lastActiveAdministratorIsKept_data()
{
    QTest::addColumn<QString>("otherAdministrator");
    QTest::addColumn<QString>("otherActive");
    QTest::addColumn<bool>("refused");
    QTest::newRow("another active administrator") << "yes"
                                                  << "yes" << false;
    QTest::newRow("the other administrator is inactive") << "yes"
                                                         << "no" << true;
    QTest::newRow("the other user is no administrator") << "no"
                                                        << "yes" << true;
}

void TestDbAnonymize::lastActiveAdministratorIsKept()
{
    QFETCH(QString, otherAdministrator);
    QFETCH(QString, otherActive);
    QFETCH(bool, refused);
    const int admin = addUser(db(), "admin");
    const int other = addUser(db(), "inny", {}, otherActive);
    QVERIFY(run(db(), "update uzytkownicy set administrator = 'yes' where id = ?", {admin}));
    QVERIFY(run(db(), "update uzytkownicy set administrator = ? where id = ?", {otherAdministrator, other}));

    const QString error = failure(db(), "select dbo.Anonymize_uzytkownicy(?)", {admin});
    // Looks for the sentence inside the error text, since the driver's databaseText can carry more
    // than the raised message.
    if (refused)
        QVERIFY2(error.contains(QString::fromUtf8("Nie można zanonimizować ostatniego aktywnego administratora.")),
                 qPrintable(error));
    else
        QCOMPARE(error, QString());
    // A refusal must also leave the row untouched: the login is still "admin", not "anonim_1".
    QCOMPARE(value(db(), "select login from uzytkownicy where id = ?", {admin}).toString(),
             refused ? QString("admin") : QString("anonim_%1").arg(admin));
    // Anybody else may be anonymized while an administrator remains.
    if (refused)
        QVERIFY(run(db(), "select dbo.Anonymize_uzytkownicy(?)", {other}));
}

// The other session's snapshot still shows the first administrator active when it
// anonymizes the second: it must not go through.
void TestDbAnonymize::lastTwoAdministratorsAtOnce()
{
    const int first = addUser(db(), "admin1");
    const int second = addUser(db(), "admin2");
    QVERIFY(run(db(), "update uzytkownicy set administrator = 'yes'"));
    // A separate connection is needed, because the two calls must come from different sessions to
    // overlap.
    QSqlDatabase other = otherSession();
    QVERIFY(other.transaction());
    // Beginning a transaction takes no snapshot in PostgreSQL; its first query does. This select
    // therefore has to run before the first administrator is anonymized, and its result does not
    // matter.
    QVERIFY(run(other, "select count(*) from uzytkownicy"));
    // Runs outside an explicit transaction, so the change is committed before the other session
    // makes its call.
    QVERIFY(run(db(), "select dbo.Anonymize_uzytkownicy(?)", {first}));
    // Any error will do here; the test does not depend on which message stops the call.
    QVERIFY(!failure(other, "select dbo.Anonymize_uzytkownicy(?)", {second}).isEmpty());
    // The failed statement leaves the transaction aborted, so it can only be rolled back. The
    // login is then read through the first session.
    QVERIFY(other.rollback());
    QCOMPARE(value(db(), "select login from uzytkownicy where id = ?", {second}).toString(), QString("admin2"));
}

QTEST_GUILESS_MAIN(TestDbAnonymize)
#include "tst_dbanonymize.moc"
