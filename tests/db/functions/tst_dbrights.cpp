// The identity the server knows and the rights it checks: sign-in and token
// binding, digests nobody reads, and direct statements of members who lack a
// right refused with the fixed SQLSTATE.
#include "db/apply/schema.h"
#include "platform/db/connection.h"
#include "tests/db/functions/dbtest.h"

#include <QElapsedTimer>

using namespace arvena;
using namespace arvena::test;

// Signs members in on connections of their own and checks what the server then lets them read and
// change. Each test on the shared database first calls setUp() through db(), which makes the
// accounts and digests that signing in needs. It then opens a MemberConnection, usually binds it
// with signIn() or a token, and tries statements on it, expecting success or an exact SQLSTATE.
// Effects are often read back through db(), which is not tied to the member's rights. The upgrade
// test works on an empty database of its own instead.
class TestDbRights : public DbTestCase {
    Q_OBJECT

    // Users: 'adam' an administrator with a password, 'ewa' a plain user with
    // a password and the levels right (add and edit) only, a level, a right of
    // hers, the settings row and a document type.
    struct Setup {
        int admin = 0;
        int ewa = 0;
        // User 'olek', with no password and no rights: the target of the other users' edits and
        // the case of signing in without a digest.
        int other = 0;
        // Level 'Kadry', whose one default row grants only deletion on the levels right.
        int level = 0;
        // Ids from the catalogue of rights that is already in the database, looked up by system
        // name and not inserted here.
        int levelsRight = 0;
        int usersRight = 0;
    };
    Setup setUp()
    {
        Setup s;
        s.admin = insertId(db(), "insert into uzytkownicy (login, imie_nazwisko, administrator) values "
                                 "('adam', 'Adam', 'yes')");
        s.ewa = insertId(db(), "insert into uzytkownicy (login, imie_nazwisko) values ('ewa', 'Ewa')");
        s.other = insertId(db(), "insert into uzytkownicy (login, imie_nazwisko) values ('olek', 'Olek')");
        // digestOf() takes the user's id, so the password can be set only once the insert has
        // returned that id.
        run(db(), "update uzytkownicy set pass = ? where id = ?", {digestOf(s.admin, "Szef#2024"), s.admin});
        run(db(), "update uzytkownicy set pass = ? where id = ?", {digestOf(s.ewa, "Ewa#2024x"), s.ewa});
        s.level = insertId(db(), "insert into poziomy (nazwa, ordering) values ('Kadry', 1)");
        s.levelsRight =
            value(db(), "select id from uprawnienia where nazwa_systemowa = 'ustawienia_poziomy_uprawnien'").toInt();
        s.usersRight =
            value(db(), "select id from uprawnienia where nazwa_systemowa = 'ustawienia_uzytkownicy'").toInt();
        // Deletion is left out, which is why "delete from poziomy" is among the statements refused
        // to her.
        run(db(),
            "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja) "
            "values (?, ?, 'yes', 'yes')",
            {s.ewa, s.levelsRight});
        // Grants what ewa does not hold, so that she can be refused a change to this row later.
        run(db(), "insert into poziomy_uprawnienia_domyslne (poziom_id, uprawnienie_id, usuwanie) values (?, ?, 'yes')",
            {s.level, s.levelsRight});
        // The refused updates need a row to act on, and tableText() needs one in each table it
        // aggregates: string_agg over no rows is null and would turn the whole snapshot null.
        run(db(), "insert into ustawienia (format_numeracji_dokumentow) values ('N')");
        run(db(), "insert into dane_firmy (nazwa) values ('Firma')");
        run(db(), "insert into typy_dokumentow (nazwa) values ('Umowa')");
        return s;
    }

private slots:
    // Runs every statement twice, once as ewa and once on a connection nobody signed in on. Some
    // touch what she partly holds: deleting levels when she may only add and edit, or granting a
    // level a right she lacks.
    void directStatementsOfMembersWithoutTheRightAreRefused_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("sql");
        const QStringList statements{
            "update uzytkownicy set administrator = 'yes' where login = 'ewa'",
            "update uzytkownicy set pass = '0123456789abcdef0123456789abcdef01234567' where login = 'adam'",
            "update uzytkownicy set imie_nazwisko = 'X' where login = 'olek'",
            "update uzytkownicy set sys_deleted = 'yes' where login = 'olek'",
            "insert into uzytkownicy (login, administrator) values ('nowy', 'yes')",
            "delete from uzytkownicy where login = 'olek'",
            "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, edycja) "
            "select U.id, R.id, 'yes' from uzytkownicy U, uprawnienia R "
            "where U.login = 'ewa' and R.nazwa_systemowa = 'ustawienia_uzytkownicy'",
            "update uprawnienia set dostepne = 'no'",
            "update typy_dokumentow set skrypt = 'begin end.', skrypt_aktywny = 'yes'",
            "update ustawienia set format_numeracji_dokumentow = 'X'",
            "update dane_firmy set nazwa = 'Inna'",
            "insert into poziomy_uprawnienia_domyslne (poziom_id, uprawnienie_id, edycja) "
            "select P.id, R.id, 'yes' from poziomy P, uprawnienia R where R.nazwa_systemowa = 'ustawienia_uzytkownicy'",
            "delete from poziomy",
        };
        for (bool signedIn : {true, false})
            for (const QString &sql : statements)
                QTest::addRow("%s: %s", signedIn ? "ewa" : "nobody", qPrintable(sql.left(60))) << signedIn << sql;
    }
    void directStatementsOfMembersWithoutTheRightAreRefused()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, sql);
        setUp();
        // Unbound when opened; in the "nobody" rows it stays so and must be refused in the same
        // way.
        MemberConnection member(*database());
        if (signedIn)
            QVERIFY(signIn(member.db(), "ewa", "Ewa#2024x") > 0);
        // Taken after the sign-in, so that only the refused statement lies between the two
        // snapshots.
        const QString before = tableText();
        QCOMPARE(failureState(member.db(), sql), NoRight);
        // The error alone would not show that nothing was written; the contents must be the same
        // too.
        QCOMPARE(tableText(), before);
    }

    // Walks through the edges of the levels right: what ewa may change, what she may pass on, and
    // what she may do to her own row.
    void holdersOfARightChangeWhatItCovers()
    {
        const Setup s = setUp();
        MemberConnection member(*database());
        QVERIFY(signIn(member.db(), "ewa", "Ewa#2024x") == s.ewa);
        QVERIFY(run(member.db(), "update poziomy set nazwa = 'Płace' where id = ?", {s.level}));
        // Granting a level the rights she holds herself, and no more.
        QVERIFY(
            run(member.db(),
                "insert into poziomy_uprawnienia_domyslne (poziom_id, uprawnienie_id, dodawanie) values (?, ?, 'yes')",
                {s.level, s.levelsRight}));
        // The same kind of insert for a right she does not hold; it is refused even though no
        // action is set to 'yes'.
        QCOMPARE(failureState(member.db(),
                              "insert into poziomy_uprawnienia_domyslne (poziom_id, uprawnienie_id) values (?, ?)",
                              {s.level, s.usersRight}),
                 NoRight);
        // She holds editing herself, but the row picked here is the one from setUp() that also
        // grants deletion. The row as a whole counts, not just the column she changes.
        QCOMPARE(
            failureState(member.db(), "update poziomy_uprawnienia_domyslne set edycja = 'yes' where usuwanie = 'yes'"),
            NoRight);
        // Her own row: her substitute and language, nothing that raises her.
        QVERIFY(run(member.db(), "update uzytkownicy set zastepca_id = ?, default_language_code = 'en' where id = ?",
                    {s.other, s.ewa}));
        // A level is a way to more rights, so she may not set her own, although the same statement
        // form worked for her substitute and language.
        QCOMPARE(failureState(member.db(), "update uzytkownicy set poziom_id = ? where id = ?", {s.level, s.ewa}),
                 NoRight);
        // Pushing the level's rights to its users writes no right of her own.
        QVERIFY(run(db(), "update uzytkownicy set poziom_id = ? where id = ?", {s.level, s.other}));
        QVERIFY(run(member.db(), "select dbo.updateprivileges(?)", {s.level}));
        // Both rows inserted for the level name the same right, and olek ends up with a single row
        // for it.
        QCOMPARE(value(db(), "select count(*) from uzytkownicy_uprawnienia where uzytkownik_id = ?", {s.other}).toInt(),
                 1);
    }

    // Even with adding, editing and deleting on users, ewa may not raise anyone to administrator,
    // set an administrator's password or add to her own rights.
    void usersRightHolderCannotMakeAdministrators()
    {
        const Setup s = setUp();
        run(db(),
            "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, usuwanie) "
            "values (?, ?, 'yes', 'yes', 'yes')",
            {s.ewa, s.usersRight});
        MemberConnection member(*database());
        QVERIFY(signIn(member.db(), "ewa", "Ewa#2024x") == s.ewa);
        // An ordinary edit comes first, to show that the right works and that the refusals after
        // it are about the particular columns and rows.
        QVERIFY(run(member.db(), "update uzytkownicy set imie_nazwisko = 'Olek Nowy' where id = ?", {s.other}));
        QCOMPARE(failureState(member.db(), "update uzytkownicy set administrator = 'yes' where id = ?", {s.other}),
                 NoRight);
        QCOMPARE(failureState(member.db(), "update uzytkownicy set pass = ? where id = ?",
                              {digestOf(s.admin, "Nowe#2024"), s.admin}),
                 NoRight);
        // Refused although she already has this right with editing: the row is for her own
        // account.
        QCOMPARE(failureState(member.db(),
                              "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, edycja) "
                              "values (?, ?, 'yes')",
                              {s.ewa, s.usersRight}),
                 NoRight);
        // A new user with his first password.
        const int id = insertId(member.db(), "insert into uzytkownicy (login, imie_nazwisko) values ('nowy', 'Nowy')");
        QVERIFY(id > 0);
        // A second statement because the digest needs the new id. Setting a password is allowed
        // here, where the user has none yet, unlike the administrator's above.
        QVERIFY(run(member.db(), "update uzytkownicy set pass = ? where id = ?", {digestOf(id, "Start#2024"), id}));
        // Signing in with the new password shows that the digest written by a member is the one
        // later checked.
        QCOMPARE(database()->signInAnew("nowy", "Start#2024"), id);
    }

    void administratorsChangeEverythingButTheirOwnFlag()
    {
        const Setup s = setUp();
        MemberConnection member(*database());
        QVERIFY(signIn(member.db(), "adam", "Szef#2024") == s.admin);
        QVERIFY(run(member.db(), "update uzytkownicy set administrator = 'yes' where id = ?", {s.other}));
        QVERIFY(run(member.db(), "update typy_dokumentow set skrypt = 'begin end.'"));
        QVERIFY(run(member.db(), "update uprawnienia set dostepne = 'no' where id = ?", {s.usersRight}));
        // The same column he could set for olek; on his own row it is refused.
        QCOMPARE(failureState(member.db(), "update uzytkownicy set administrator = 'no' where id = ?", {s.admin}),
                 NoRight);
    }

    // Follows one connection through a wrong password, a right one and a sign-out, reading the
    // bound user and the event log on the way.
    void signInChecksTheDigestAndRecordsTheAttempt()
    {
        const Setup s = setUp();
        MemberConnection member(*database());
        // A wrong password gives 0 and no error, and leaves the connection without a user.
        QCOMPARE(signIn(member.db(), "ewa", "zle"), 0);
        QVERIFY(value(member.db(), "select dbo.app_user_id()").isNull());
        // The login is matched without regard to case.
        QCOMPARE(signIn(member.db(), "EWA", "Ewa#2024x"), s.ewa);
        QCOMPARE(value(member.db(), "select dbo.app_user_id()").toInt(), s.ewa);
        QCOMPARE(value(db(), "select string_agg(kind, '' order by id) from sys_login_events where user_id = ?", {s.ewa})
                     .toString(),
                 QString("FI"));
        QVERIFY(run(member.db(), "select dbo.app_sign_out('test')"));
        // Signing out unbinds the connection while it stays open.
        QVERIFY(value(member.db(), "select dbo.app_user_id()").isNull());
        QCOMPARE(value(db(), "select string_agg(kind, '' order by id) from sys_login_events where user_id = ?", {s.ewa})
                     .toString(),
                 QString("FIO"));
    }

    void userWithoutAPasswordSignsInWithAny()
    {
        const Setup s = setUp();
        MemberConnection member(*database());
        QCOMPARE(signIn(member.db(), "olek", "cokolwiek"), s.other);
        // With no digest stored, even 'x', which is no digest at all, is accepted, and no_password
        // tells the client so.
        QVERIFY(value(member.db(), "select no_password from dbo.app_sign_in('olek', 'x', 'test')").toBool());
        QCOMPARE(value(member.db(), "select dbo.app_has_password(?)", {s.other}).toBool(), false);
        QCOMPARE(value(member.db(), "select dbo.app_has_password(?)", {s.ewa}).toBool(), true);
    }

    // After three failures the right password still works but takes at least 900 ms; the next
    // sign-in must be faster again.
    void failedAttemptsAreSlowedNeverLockedOut()
    {
        setUp();
        MemberConnection member(*database());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(signIn(member.db(), "ewa", "zle"), 0);
        // Started after the failures, so that only the successful sign-in is measured.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(signIn(member.db(), "ewa", "Ewa#2024x") > 0);
        QVERIFY2(timer.elapsed() >= 900, qPrintable(QString::number(timer.elapsed())));
        // The success forgets the failures.
        timer.restart();
        // Measured on the same connection, so a delay that outlived the success would show here.
        QVERIFY(signIn(member.db(), "ewa", "Ewa#2024x") > 0);
        QVERIFY2(timer.elapsed() < 900, qPrintable(QString::number(timer.elapsed())));
    }

    void digestsAreNotReadable()
    {
        setUp();
        MemberConnection member(*database());
        QVERIFY(signIn(member.db(), "adam", "Szef#2024") > 0);
        // 42501 is PostgreSQL's own insufficient_privilege: the tables are closed by plain grants,
        // even to a signed-in administrator.
        QCOMPARE(failureState(member.db(), "select * from arvena_auth.digests"), QString("42501"));
        QCOMPARE(failureState(member.db(), "select * from arvena_auth.tokens"), QString("42501"));
        // setUp() wrote two digests into this column, yet it reads as blank for every user.
        QVERIFY(value(member.db(), "select count(*) from uzytkownicy where coalesce(pass, '') <> ''").toInt() == 0);
    }

    // A token from one sign-in gives a second connection the same user without a password, for as
    // long as that user is active.
    void aTokenBindsAnotherConnection()
    {
        const Setup s = setUp();
        MemberConnection first(*database());
        QString token;
        QCOMPARE(signIn(first.db(), "ewa", "Ewa#2024x", &token), s.ewa);
        MemberConnection second(*database());
        QCOMPARE(value(second.db(), "select dbo.app_bind(?)", {token}).toInt(), s.ewa);
        QCOMPARE(value(second.db(), "select dbo.app_user_id()").toInt(), s.ewa);
        // 28000 is the standard code for an invalid authorization, distinct from NoRight.
        QCOMPARE(failureState(second.db(), "select dbo.app_bind('0123')"), QString("28000"));
        QCOMPARE(value(second.db(), "select dbo.app_user_id()").toInt(), s.ewa); // a refused token changes nothing
        // A deactivated user's token binds nobody.
        QVERIFY(run(db(), "update uzytkownicy set aktywny = 'no' where id = ?", {s.ewa}));
        // The first connection was bound before the user was deactivated and loses its user at
        // once: the identity is checked on each call and not fixed at sign-in.
        QVERIFY(value(first.db(), "select dbo.app_user_id()").isNull());
        // The token that worked a moment ago is refused as well.
        QCOMPARE(failureState(second.db(), "select dbo.app_bind(?)", {token}), QString("28000"));
    }

    void aBindingCannotBeForgedOrInherited()
    {
        const Setup s = setUp();
        MemberConnection victim(*database());
        QCOMPARE(signIn(victim.db(), "adam", "Szef#2024"), s.admin);
        // Ends the administrator's session abruptly, without app_sign_out, before the next
        // connection opens.
        QVERIFY(terminateBackend(victim.db()));
        // A session of its own making, shaped like a binding, binds nobody.
        MemberConnection intruder(*database());
        // A temporary table with the name of a binding, which any session can make for itself; the
        // row inserted next claims the administrator's id.
        QVERIFY(run(intruder.db(), "create temp table arvena_binding (kind char(1), user_id integer, token bytea)"));
        QVERIFY(run(intruder.db(), "insert into pg_temp.arvena_binding values ('S', null, null), ('C', ?, null)",
                    {s.admin}));
        // Asked three ways: as an identity, as the administrator flag and by a statement only an
        // administrator may run.
        QVERIFY(value(intruder.db(), "select dbo.app_user_id()").isNull());
        QCOMPARE(value(intruder.db(), "select dbo.app_is_admin()").toBool(), false);
        QCOMPARE(failureState(intruder.db(), "update uzytkownicy set administrator = 'yes' where id = ?", {s.ewa}),
                 NoRight);
        // Nor can it make the sign-in bind it.
        QCOMPARE(failureState(intruder.db(), "select * from dbo.app_sign_in('adam', ?, 'x')",
                              {digestOf(s.admin, "Szef#2024")}),
                 NoRight);
    }

    // The monitor's token: the watched user's waiting proceedings and due
    // tasks, his snooze and his tasks done, its own events; no right of his.
    void monitorTokenServesOnlyItsUser()
    {
        const Setup s = setUp();
        // Ewa and olek each get one overdue task and one waiting proceeding, so a result that
        // mixed up the users would show as 2 or as the wrong name.
        for (int user : {s.ewa, s.other}) {
            run(db(),
                "insert into zadania (uzytkownik_id, opis, wykonane, prywatne, data_sygnalizacji) "
                "values (?, ?, 'no', 'no', localtimestamp - interval '1 day')",
                {user, QString("zadanie %1").arg(user)});
            run(db(),
                "insert into dokumenty (nazwa, postepowanie_status, etap_uzytkownik_id, etap_edytowany) "
                "values (?, 'run', ?, 'no')",
                {QString("sprawa %1").arg(user), user});
        }
        MemberConnection client(*database());
        // Calls app_sign_in directly because the monitor's token is a column of its result,
        // separate from the token that binds a client.
        const QString token = value(client.db(), "select monitor_token from dbo.app_sign_in('ewa', ?, 'PC')",
                                    {digestOf(s.ewa, "Ewa#2024x")})
                                  .toString();
        QVERIFY(!token.isEmpty());
        // The client's own session is no monitor.
        QCOMPARE(failureState(client.db(), "select * from dbo.monitor_tasks()"), NoRight);

        MemberConnection monitor(*database());
        // Binding returns ewa's id, but app_user_id() stays null: the token names her to the
        // monitor functions without making the connection act as her.
        QCOMPARE(value(monitor.db(), "select dbo.app_bind(?)", {token}).toInt(), s.ewa);
        QVERIFY(value(monitor.db(), "select dbo.app_user_id()").isNull());
        QCOMPARE(
            value(monitor.db(), "select liczba_postepowan || ':' || liczba_zadan from dbo.monitor_check()").toString(),
            QString("1:1"));
        QCOMPARE(column(monitor.db(), "select nazwa from dbo.monitor_proceedings()"),
                 QVariantList({QString("sprawa %1").arg(s.ewa)}));
        // Read before the task is completed, while monitor_tasks() still has it to return.
        const int ewasTask = value(monitor.db(), "select id from dbo.monitor_tasks()").toInt();
        const int othersTask = value(db(), "select id from zadania where uzytkownik_id = ?", {s.other}).toInt();
        // Somebody else's task gives false, not an error, and the monitor's own task gives true.
        QCOMPARE(value(monitor.db(), "select dbo.monitor_complete_task(?)", {othersTask}).toBool(), false);
        QCOMPARE(value(monitor.db(), "select dbo.monitor_complete_task(?)", {ewasTask}).toBool(), true);
        QVERIFY(run(monitor.db(), "select dbo.monitor_snooze(localtimestamp + interval '1 hour')"));
        // Counted over all documents: one reminder is set, so olek's waiting proceeding was not
        // snoozed along with hers.
        QCOMPARE(value(db(), "select count(*) from dokumenty where nastepne_przypomnienie is not null").toInt(), 1);
        QVERIFY(run(monitor.db(), "select dbo.monitor_event('M', 'PC')"));
        // The monitor may log its own kind of event but not a sign-in.
        QCOMPARE(failureState(monitor.db(), "select dbo.monitor_event('I', 'PC')"), NoRight);
        // Ewa's edit right on levels does not carry over to the monitor's connection.
        QCOMPARE(failureState(monitor.db(), "update poziomy set nazwa = 'X'"), NoRight);
        QCOMPARE(value(db(), "select string_agg(kind, '' order by id) from sys_login_events where user_id = ?", {s.ewa})
                     .toString(),
                 QString("IM"));
    }

    // Applies the schema in two runs with users inserted in between, so that the second run finds
    // digests in the old place and has to take them over.
    void upgradeWrapsExistingDigestsInPlace()
    {
        // A database of its own, because the test needs to control which state of the schema the
        // users are inserted into.
        TestDatabase empty(TestDatabase::Empty);
        QVERIFY2(empty.isValid(), qPrintable(empty.error()));
        QSqlDatabase admin = empty.adminDatabase();
        const schema::SchemaSource source = schema::SchemaSource::fromFolder(sourceDbFolder());
        QString error;
        // The first run is given 5 as its last argument and the second leaves it out; the rows are
        // inserted between the two.
        QVERIFY2(schema::applySchema(admin, source, error, 5), qPrintable(error));
        // Three cases: the digest of a real password, the digest of the empty password, and an
        // empty text, which means no digest.
        QVERIFY(run(admin,
                    "insert into dbo.uzytkownicy (id, login, pass) values (1, 'adam', ?), (2, 'ewa', ?), "
                    "(3, 'olek', '')",
                    {digestOf(1, "Szef#2024"), digestOf(2, "")}));
        QVERIFY2(schema::applySchema(admin, source, error), qPrintable(error));
        // The second run clears the column for all three users.
        QCOMPARE(value(admin, "select count(*) from dbo.uzytkownicy where pass is not null").toInt(), 0);
        // User 3 had no digest and gets no row. $2a$ is the prefix of a bcrypt hash, and only user
        // 2 is marked as having an empty password.
        QCOMPARE(value(admin, "select string_agg(user_id || ':' || left(hash, 4) || ':' || empty_password, ',' "
                              "order by user_id) from arvena_auth.digests")
                     .toString(),
                 QString("1:$2a$:false,2:$2a$:true"));
        // The password from before the upgrade still signs in, so nobody has to set a new one.
        QCOMPARE(empty.signInAnew("adam", "Szef#2024"), 1);
        QCOMPARE(empty.signInAnew("adam", "Zle#2024"), 0);
        // The empty password's digest: only the empty password; no digest: any.
        QCOMPARE(empty.signInAnew("ewa", ""), 2);
        QCOMPARE(empty.signInAnew("ewa", "cokolwiek"), 0);
        QCOMPARE(empty.signInAnew("olek", "cokolwiek"), 3);
    }

private:
    // A snapshot of the tables that the refused statements aim at, as one text to compare before
    // and after. Users and settings are taken as whole rows, so a change in any of their columns
    // shows; the others are taken by the column at stake or by their count.
    QString tableText()
    {
        // Since || gives null when any part is null, every aggregated table needs at least one
        // row. The coalesce keeps a place for types without a script, which string_agg would
        // otherwise skip.
        return value(db(), "select (select string_agg(U::text, ';' order by id) from uzytkownicy U) || "
                           "(select count(*) from uzytkownicy_uprawnienia) || "
                           "(select string_agg(R.dostepne, '' order by id) from uprawnienia R) || "
                           "(select string_agg(coalesce(T.skrypt, '-'), '' order by id) from typy_dokumentow T) || "
                           "(select string_agg(S::text, '' order by id) from ustawienia S) || "
                           "(select string_agg(D.nazwa, '' order by id) from dane_firmy D) || "
                           "(select string_agg(P.nazwa, '' order by id) from poziomy P)")
            .toString();
    }
};

QTEST_GUILESS_MAIN(TestDbRights)
#include "tst_dbrights.moc"
