// The logs, audit entries, change history and sign-in events, and the checked
// functions that change them or the schema, tried by a member who never
// signed in and by one signed in as a plain user.
#include "tests/db/functions/dbtest.h"

using namespace arvena::test;

// Each test writes its starting rows through db(), the maintenance session, and tries its
// statements on a second connection that uses the client's login. Until bindSession runs on that
// connection it belongs to nobody; afterwards it acts as the bound user. Results are read back
// through db(), so what the member may read does not colour the check. Two tests start from
// addRecords; the other two add their own users and leave m_contractor and m_entry alone.
class TestDbRecordsOfWork : public DbTestCase {
    Q_OBJECT

private slots:
    void refusedWithoutTheRight_data();
    void refusedWithoutTheRight();
    void appendedRowsNameWhoWroteThem();
    void fieldsJoinOnlyTheirWritersLog();
    void correctionAndApprovalOfAnEntry();

private:
    // A session of the client's login that has not signed in.
    std::unique_ptr<arvena::db::ScopedConnection> unboundSession() const
    {
        // The connection name is fixed, so a test holds one such session at a time; the caller
        // owns it and must keep it while it uses the QSqlDatabase taken from it.
        auto session = std::make_unique<arvena::db::ScopedConnection>(QStringLiteral("arvena-test-member"));
        QSqlDatabase d = session->database();
        QString error;
        if (!openDatabase(d, database()->settings(), database()->name(), error))
            qWarning().noquote() << "member session:" << error;
        return session;
    }

    // Rows of every kind, written by the maintenance session as the client
    // would have: a contractor with his traces, a waiting audit entry.
    void addRecords();
    // Ids of the rows a test works on. They are set again by addRecords or by the test itself, so
    // read them only after that.
    int m_anna = 0;
    int m_contractor = 0;
    int m_entry = 0;
};

void TestDbRecordsOfWork::addRecords()
{
    m_anna = addUser(db(), "anna");
    m_contractor = insertId(db(), "insert into kontrahenci (nazwa, uwagi) values ('Firma', 'stare')");
    // The id is kept because the logged field below points to its log through sys_log_id.
    const int log = insertId(db(), "insert into sys_logs (user_id, user_login, module, operation_type, record_id, "
                                   "record_title) values (1, 'szef', 'moduly_kontrahenci', 'edit', ?, 'Firma')",
                             {m_contractor});
    // QVERIFY returns from addRecords only. The calling test is marked as failed but still runs
    // on, with m_entry possibly not set yet.
    QVERIFY(insertId(db(), "insert into sys_logs_fields (sys_log_id, sys_field, sys_value) values (?, 'nip', '1')",
                     {log}) > 0);
    // The entry proposes 'nowe' for uwagi, which still holds 'stare'. With approved at 'no' it is
    // waiting, the state that correction and approval need.
    m_entry = insertId(db(),
                       "insert into sys_data_audits (user_id, module, approved, record_table, record_id, field_name, "
                       "field_value, field_hash) values (1, 'moduly_kontrahenci', 'no', 'kontrahenci', ?, 'uwagi', "
                       "'nowe', 'x')",
                       {m_contractor});
    QVERIFY(insertId(db(), "insert into data_changes (user_id, table_name, record_id, old_value) "
                           "values (1, 'dokumenty', 1, 'a')") > 0);
    QVERIFY(run(db(), "select dbo.LoginLogout(1, 'I', 'PC')"));
    QVERIFY(m_entry > 0);
}

void TestDbRecordsOfWork::refusedWithoutTheRight_data()
{
    // The statement is run as plain text without bound values, so rows that need an id look it up
    // with a subquery in the member's own session.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("right"); // the right that allows it; none for what members never do
    // The first ten rows write to the tables directly. They expect an error, not merely that no
    // row was changed, and with no right named the test ends after the two refusals.
    QTest::newRow("rewrite a log") << "update sys_logs set record_title = 'inna'" << QString();
    QTest::newRow("delete a log") << "delete from sys_logs" << QString();
    QTest::newRow("rewrite a logged value") << "update sys_logs_fields set sys_value = '2'" << QString();
    QTest::newRow("delete a logged value") << "delete from sys_logs_fields" << QString();
    QTest::newRow("approve an entry directly") << "update sys_data_audits set approved = 'yes'" << QString();
    QTest::newRow("delete an entry") << "delete from sys_data_audits" << QString();
    QTest::newRow("rewrite the history") << "update data_changes set old_value = 'b'" << QString();
    QTest::newRow("delete the history") << "delete from data_changes" << QString();
    QTest::newRow("rewrite a sign-in") << "update sys_login_events set kind = 'F'" << QString();
    QTest::newRow("delete the sign-ins") << "delete from sys_login_events" << QString();
    // Refused here because the log was not written in the member's current transaction;
    // fieldsJoinOnlyTheirWritersLog shows the case that is allowed.
    QTest::newRow("take back another's log") << "select dbo.delete_sys_log((select max(id) from sys_logs))"
                                             << QString();
    // From here on the rows name a right, so the same statement has to fail twice and then succeed
    // once the right is granted.
    QTest::newRow("correct an entry")
        << "select dbo.correct_data_audit((select max(id) from sys_data_audits), 'inne')"
        << "system_data_audits";
    QTest::newRow("approve an entry")
        << "select dbo.approve_data_audit((select max(id) from sys_data_audits), 'nowe', 'h')"
        << "system_data_audits";
    QTest::newRow("anonymize a contractor") << "select dbo.anonymize_kontrahenci((select max(id) from kontrahenci))"
                                            << "system_anonymization";
    // The user to be anonymized is the one who is signed in, so acting on his own record does not
    // replace the right.
    QTest::newRow("anonymize a user")
        << "select dbo.anonymize_uzytkownicy((select id from uzytkownicy where login = 'anna'))"
        << "system_anonymization";
    // This row and the next change the schema, which the row counts in the test do not cover; for
    // them the refusal shows in the error state.
    QTest::newRow("add a field") << "select dbo.add_field('kontrahenci', 'cln_n1', 'N', 0)"
                                 << "ustawienia_pola_dodatkowe";
    QTest::newRow("make a data set") << "select dbo.create_dataset_table('Auta')" << "settings_datasets";
}

// Refused with "no right" before signing in and to a user without the right;
// the holder of the right gets it done.
void TestDbRecordsOfWork::refusedWithoutTheRight()
{
    QFETCH(QString, sql);
    QFETCH(QString, right);
    addRecords();
    // One string that stands for the state of the records: five counts and the contractor's text,
    // 'stareFirma' after addRecords. Only waiting audit entries are counted, so an approval lowers
    // the third number. If the contractors were gone, string_agg would give null and with it the
    // whole string, which differs from the first reading too.
    const QString rows = "select (select count(*) from sys_logs) || '/' || (select count(*) from sys_logs_fields) "
                         "|| '/' || (select count(*) from sys_data_audits where approved = 'no') || '/' || "
                         "(select count(*) from data_changes) || '/' || (select count(*) from sys_login_events) || "
                         "'/' || (select string_agg(uwagi || nazwa, ',') from kontrahenci)";
    const QString before = value(db(), rows).toString();

    const auto session = unboundSession();
    QSqlDatabase member = session->database();
    // The same statement is tried before and after binding, on one connection, so only the sign-in
    // differs between the two refusals.
    QCOMPARE(failureState(member, sql), NoRight);
    QVERIFY(!bindSession(member, m_anna).isEmpty());
    QCOMPARE(failureState(member, sql), NoRight);
    // bindSession ran between the two readings, so it must not add any of the counted rows itself.
    QCOMPARE(value(db(), rows).toString(), before);
    if (right.isEmpty())
        return;
    // The right is made available and granted while the member is already bound. It has to take
    // effect in that session without signing in again.
    QVERIFY(run(db(), "update uprawnienia set dostepne = 'yes' where nazwa_systemowa = ?", {right}));
    // With a misspelt right the select finds nothing and the insert still succeeds with no rows;
    // the mistake would show only in the last comparison.
    QVERIFY(run(db(), "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, "
                      "usuwanie) select ?, id, 'yes', 'yes', 'yes' from uprawnienia where nazwa_systemowa = ?",
                {m_anna, right}));
    // An empty failure state means that the statement went through.
    QCOMPARE(failureState(member, sql), QString());
}

// The server writes the signed-in user into what he appends, whatever the
// statement said; an audit entry starts waiting. Unsigned, only a sign-in
// event is appended.
void TestDbRecordsOfWork::appendedRowsNameWhoWroteThem()
{
    // addRecords is not called here: the tables hold just what the member appends, and the selects
    // below rely on that by having no where clause.
    m_anna = addUser(db(), "anna");
    const auto session = unboundSession();
    QSqlDatabase member = session->database();
    // The statement claims to be user 1, 'szef', in three columns. It is refused unsigned and
    // accepted after binding, unchanged.
    const QString log = "insert into sys_logs (user_id, user_login, module, operation_type, sys_user) "
                        "values (1, 'szef', 'moduly_kontrahenci', 'view', 1)";
    QCOMPARE(failureState(member, log), NoRight);
    // A failed sign-in comes before any binding: its event names the server login.
    QVERIFY(run(member, "insert into sys_login_events (user_id, kind, session_user_name) values (1, 'F', 'szef')"));
    QCOMPARE(value(db(), "select session_user_name from sys_login_events").toString(), TesterRole);
    QVERIFY(!bindSession(member, m_anna).isEmpty());
    QVERIFY(run(member, log));
    // If Anna's id were 7, the row would read "7/anna/7": both ids and the login are replaced.
    QCOMPARE(value(db(), "select user_id || '/' || user_login || '/' || sys_user from sys_logs").toString(),
             QString("%1/anna/%1").arg(m_anna));
    // The entry is sent in as already approved by user 1, but has to be stored as waiting and
    // without an approver. The coalesce below is needed because a null approved_by would make the
    // whole joined string null.
    QVERIFY(run(member, "insert into sys_data_audits (user_id, module, approved, approved_by, record_table, "
                        "record_id, field_name, field_value) values (1, 'moduly_kontrahenci', 'yes', 1, "
                        "'kontrahenci', 1, 'uwagi', 'x')"));
    QCOMPARE(value(db(), "select user_id || '/' || approved || '/' || coalesce(approved_by, 0) from sys_data_audits")
                 .toString(),
             QString("%1/no/0").arg(m_anna));
    QVERIFY(run(member, "insert into data_changes (user_id, table_name, record_id) values (1, 'dokumenty', 1)"));
    QCOMPARE(value(db(), "select user_id from data_changes").toInt(), m_anna);
    // The record window's edit lock is no change of the entry.
    QVERIFY(run(member, QString("update sys_data_audits set sys_edit_user = %1").arg(m_anna)));
}

// A logged field belongs to a log entry its writer wrote; a save refused
// after its log entry takes it back within the same transaction only.
void TestDbRecordsOfWork::fieldsJoinOnlyTheirWritersLog()
{
    m_anna = addUser(db(), "anna");
    // Ola's log is written by the maintenance session; a member's own insert would be put under
    // the signed-in user's name.
    const int other = insertId(db(), "insert into sys_logs (user_id, module) values (?, 'moduly_kontrahenci')",
                               {addUser(db(), "ola")});
    const auto session = unboundSession();
    QSqlDatabase member = session->database();
    QVERIFY(!bindSession(member, m_anna).isEmpty());
    const int own = insertId(member, "insert into sys_logs (module) values ('moduly_kontrahenci')");
    QVERIFY(own > 0);
    QVERIFY(run(member, "insert into sys_logs_fields (sys_log_id, sys_field) values (?, 'nip')", {own}));
    QCOMPARE(failureState(member, QString("insert into sys_logs_fields (sys_log_id, sys_field) values (%1, 'nip')")
                                  .arg(other)),
             NoRight);
    // Anna wrote this log, but outside a transaction each statement is committed at once, so it
    // can no longer be taken back.
    QCOMPARE(failureState(member, QString("select dbo.delete_sys_log(%1)").arg(own)), NoRight);
    // The transaction has to be open before the log is inserted; otherwise the deletion would be
    // refused like the one above.
    QVERIFY(member.transaction());
    const int refused = insertId(member, "insert into sys_logs (module) values ('moduly_kontrahenci')");
    QVERIFY(run(member, "insert into sys_logs_fields (sys_log_id, sys_field) values (?, 'nip')", {refused}));
    QVERIFY(run(member, "select dbo.delete_sys_log(?)", {refused}));
    QVERIFY(member.commit());
    QCOMPARE(value(db(), "select count(*) from sys_logs where id = ?", {refused}).toInt(), 0);
    // The field left over is the one on Anna's first log. The field of the log taken back went
    // with it.
    QCOMPARE(value(db(), "select count(*) from sys_logs_fields").toInt(), 1);
}

// Only an entry awaiting approval is corrected or approved; approval writes
// the value into the record and names the approving user.
void TestDbRecordsOfWork::correctionAndApprovalOfAnEntry()
{
    addRecords();
    // Unlike in refusedWithoutTheRight, the right is granted before binding, and only with edycja,
    // which is enough for both functions.
    QVERIFY(run(db(), "update uprawnienia set dostepne = 'yes' where nazwa_systemowa = 'system_data_audits'"));
    QVERIFY(run(db(), "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, edycja) "
                      "select ?, id, 'yes' from uprawnienia where nazwa_systemowa = 'system_data_audits'",
                {m_anna}));
    const auto session = unboundSession();
    QSqlDatabase member = session->database();
    QVERIFY(!bindSession(member, m_anna).isEmpty());
    // Correction has to come before approval, since an approved entry is closed to both functions.
    QVERIFY(run(member, "select dbo.correct_data_audit(?, 'poprawione')", {m_entry}));
    QVERIFY(run(member, "select dbo.approve_data_audit(?, 'poprawione', 'h2')", {m_entry}));
    QCOMPARE(value(db(), "select uwagi from kontrahenci where id = ?", {m_contractor}).toString(),
             QString("poprawione"));
    // Correction replaced 'nowe' and approval replaced the hash 'x' with 'h2'. For an Anna with id
    // 7 the string is "poprawione/yes/7/h2".
    QCOMPARE(value(db(), "select field_value || '/' || approved || '/' || approved_by || '/' || field_hash "
                         "from sys_data_audits where id = ?",
                   {m_entry})
                 .toString(),
             QString("poprawione/yes/%1/h2").arg(m_anna));
    // 55000 is PostgreSQL's state for an object that is not in the required condition. Anna still
    // holds the right, so the refusal must differ from NoRight.
    QCOMPARE(failureState(member, QString("select dbo.correct_data_audit(%1, 'jeszcze')").arg(m_entry)),
             QString("55000"));
    QCOMPARE(failureState(member, QString("select dbo.approve_data_audit(%1, 'jeszcze', 'h3')").arg(m_entry)),
             QString("55000"));
}

QTEST_GUILESS_MAIN(TestDbRecordsOfWork)
#include "tst_dbrecordsofwork.moc"
