/*
 * Runs PgMonitorDatabase against a PostgreSQL test database to pin down what a monitor token lets
 * its user see, snooze and complete. Each test writes users, tasks and proceedings through db(),
 * obtains a token by signing in on a separate member connection, and opens the monitor with that
 * token. Results are read through the monitor's functions. Where a test needs the true state of a
 * table it asks db() again, because the monitor's own session finds no tasks by plain SQL.
 */
#include "monitor/core/monitordatabase.h"
#include "tests/db/functions/dbtest.h"

#include <QtTest>

using namespace arvena;
using namespace arvena::monitor;
using namespace arvena::test;

// The monitor's session as the program opens it: the desktop user's plain
// member login, bound with the monitor token the client got at sign-in.
class TestMonitorDatabase : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->database(); }

    DatabaseConfig config() const
    {
        DatabaseConfig c;
        c.settings = m_db->settings();
        return c;
    }
    // Produces a token the way the client does: set a password, then sign in with it. Both calls
    // need the same digest, which is made from the user's id and the password, so the id and the
    // login must belong to the same user.
    QString monitorToken(int user, const QString &login)
    {
        run(db(), "select dbo.app_set_password(?, ?)", {user, digestOf(user, "Haslo#2024")});
        // The sign-in goes through a member connection and not through db(), which is kept for
        // preparing and inspecting the data.
        MemberConnection client(*m_db);
        return value(client.db(), "select monitor_token from dbo.app_sign_in(?, ?, 'PC')",
                     {login, digestOf(user, "Haslo#2024")})
            .toString();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        // A failed check in init() makes Qt Test skip the test function, so a database that can't
        // be set up is reported with its own error and not as a string of failed queries.
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    }
    // Runs after the test function has returned, when its local PgMonitorDatabase is already
    // destroyed, so the session ends before the test database goes.
    void cleanup() { m_db.reset(); }

    void readsSnoozesAndCompletesTheWatchedUsersItems()
    {
        const int ewa = addUser(db(), "ewa");
        const int olek = addUser(db(), "olek");
        // Both users get one task and one proceeding of the same shape. Without a filter on the
        // user, the counts expected below would be 2 and not 1.
        for (int user : {ewa, olek}) {
            run(db(),
                "insert into zadania (uzytkownik_id, opis, wykonane, prywatne, data_sygnalizacji) "
                "values (?, ?, 'no', 'no', localtimestamp - interval '1 day')",
                {user, QString("zadanie %1").arg(user)});
            run(db(),
                "insert into dokumenty (nazwa, opis, postepowanie_status, etap_uzytkownik_id, etap_edytowany, "
                "procent_postepu) values (?, 'opis', 'run', ?, 'no', 51)",
                {QString("sprawa %1").arg(user), user});
        }
        const QString token = monitorToken(ewa, "ewa");
        QVERIFY(!token.isEmpty());

        PgMonitorDatabase monitor("PC");
        // No user id is passed in: open() derives it from the token and returns it.
        QCOMPARE(monitor.open(config(), token), ewa);
        QVERIFY(monitor.isOpen());
        QCOMPARE(monitor.login(ewa), QString("ewa"));
        QCOMPARE(monitor.check().proceedings, 1);
        QCOMPARE(monitor.check().tasks, 1);
        const QList<ProceedingRow> proceedings = monitor.proceedings();
        QCOMPARE(proceedings.size(), 1);
        QCOMPARE(proceedings[0].nazwa, QString("sprawa %1").arg(ewa));
        QCOMPARE(proceedings[0].procentPostepu.toInt(), 51);
        QCOMPARE(proceedings[0].ikona, QString("1"));
        QVERIFY(proceedings[0].nastepnePrzypomnienie.isNull());

        // "Nigdy": still listed, never counted again.
        monitor.snooze(999999);
        // One snooze covers proceedings and tasks together. The counts fall to 0 while the list
        // keeps its row, which now carries a reminder date; before the snooze that date was null.
        QCOMPARE(monitor.check().proceedings, 0);
        QCOMPARE(monitor.check().tasks, 0);
        QCOMPARE(monitor.proceedings().size(), 1);
        QVERIFY(!monitor.proceedings()[0].nastepnePrzypomnienie.isNull());

        // Looked up through db(), since the monitor itself doesn't list another user's task and so
        // can't supply its id.
        const int othersTask = value(db(), "select id from zadania where uzytkownik_id = ?", {olek}).toInt();
        // Another user's task is refused with false and no exception; the user's own task gives
        // true and then leaves the list.
        QCOMPARE(monitor.completeTask(othersTask), false);
        QCOMPARE(monitor.completeTask(monitor.tasks()[0].id), true);
        QVERIFY(monitor.tasks().isEmpty());

        monitor.recordEvent('M', "PC");
        monitor.recordEvent('X', "PC");
        QCOMPARE(value(db(), "select string_agg(kind, '' order by id) from sys_login_events where user_id = ?", {ewa})
                     .toString(),
                 QString("IMX"));
        monitor.close();
        QVERIFY(!monitor.isOpen());
    }

    // What waits for the watched user through others: a user he stands in
    // for, a position he holds; a private task stays with its owner.
    void itemsWaitingThroughSubstitutesAndPositions()
    {
        const int ewa = addUser(db(), "ewa");
        // The third argument names the substitute: ewa stands in for jan, so his items should
        // reach her.
        const int absent = addUser(db(), "jan", ewa);
        const int other = addUser(db(), "olek");
        const int role = addRole(db(), "Księgowość");
        assign(db(), role, ewa);
        const int otherRole = addRole(db(), "Zarząd");
        assign(db(), otherRole, other);
        // The handler column holds a user's id as a positive number and a position's id as a
        // negative one; a position with id 3 is stored as -3. Of the four rows two concern ewa:
        // jan's, and the one for the position she holds.
        for (const auto &[name, handler] : {std::pair{"za Jana", absent}, std::pair{"stanowisko", -role},
                                            std::pair{"cudze stanowisko", -otherRole}, std::pair{"Olka", other}})
            run(db(),
                "insert into dokumenty (nazwa, postepowanie_status, etap_uzytkownik_id, etap_edytowany) "
                "values (?, 'run', ?, 'yes')",
                {QString::fromUtf8(name), handler});
        // Standing in for jan opens his ordinary task to ewa but not his private one, and olek's
        // task has no link to her, so one of the three remains.
        for (const auto &[text, owner, priv] : {std::tuple{"Jana", absent, "no"}, std::tuple{"prywatne Jana", absent, "yes"},
                                                std::tuple{"Olka", other, "no"}})
            run(db(),
                "insert into zadania (uzytkownik_id, opis, wykonane, prywatne, data_sygnalizacji) "
                "values (?, ?, 'no', ?, localtimestamp - interval '1 hour')",
                {owner, QString::fromUtf8(text), QString::fromLatin1(priv)});
        PgMonitorDatabase monitor("PC");
        QCOMPARE(monitor.open(config(), monitorToken(ewa, "ewa")), ewa);
        QStringList names;
        for (const ProceedingRow &r : monitor.proceedings())
            names << r.nazwa;
        // Sorted because the order of the rows isn't what this test is about.
        names.sort();
        QCOMPARE(names, QStringList({"stanowisko", "za Jana"}));
        const QList<TaskRow> tasks = monitor.tasks();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0].opis, QString("Jana"));
        // The count has to follow the same rule as the list, including items that arrive through a
        // substitute or a position.
        QCOMPARE(monitor.check().proceedings, 2);
    }

    // Each user's monitor reads his own items through its functions and no
    // task at all by plain SQL: its session has no client user.
    void theTokenSeesItsUsersItemsOnly_data()
    {
        QTest::addColumn<QString>("login");
        QTest::newRow("ewa") << "ewa";
        QTest::newRow("olek") << "olek";
    }
    void theTokenSeesItsUsersItemsOnly()
    {
        QFETCH(QString, login);
        QHash<QString, int> users;
        // Both users and their items exist in each run, and the data row merely picks whose token
        // is used. The other user's rows are thus present and could show up if the filter failed.
        for (const QString &name : {QStringLiteral("ewa"), QStringLiteral("olek")}) {
            users[name] = addUser(db(), name);
            run(db(),
                "insert into zadania (uzytkownik_id, sys_user, opis, wykonane, prywatne, data_sygnalizacji) "
                "values (?, ?, ?, 'no', 'no', localtimestamp - interval '1 day')",
                {users[name], users[name], name});
            run(db(),
                "insert into dokumenty (nazwa, postepowanie_status, etap_uzytkownik_id, etap_edytowany) "
                "values (?, 'run', ?, 'no')",
                {name, users[name]});
        }
        PgMonitorDatabase monitor("PC");
        QCOMPARE(monitor.open(config(), monitorToken(users[login], login)), users[login]);
        const QList<TaskRow> tasks = monitor.tasks();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0].opis, login);
        const QList<ProceedingRow> proceedings = monitor.proceedings();
        QCOMPARE(proceedings.size(), 1);
        QCOMPARE(proceedings[0].nazwa, login);
        // The same session that has just listed one task through its function counts none when it
        // reads the table directly.
        QCOMPARE(value(monitor.database(), "select count(*) from zadania").toInt(), 0);
        // The update matches no row and raises no error, so returning yields nothing and value()
        // gives an empty QVariant. The count through db() then confirms that both tasks are still
        // open.
        QCOMPARE(value(monitor.database(), "update zadania set wykonane = 'yes' returning id"), QVariant());
        QCOMPARE(value(db(), "select count(*) from zadania where wykonane = 'no'").toInt(), 2);
    }

    void aRevokedTokenIsRefused()
    {
        const int ewa = addUser(db(), "ewa");
        const QString token = monitorToken(ewa, "ewa");
        // The token itself isn't touched: making its user inactive is enough for open() to refuse
        // it.
        run(db(), "update uzytkownicy set aktywny = 'no' where id = ?", {ewa});
        PgMonitorDatabase monitor("PC");
        QVERIFY_THROWS_EXCEPTION(db::DatabaseError, monitor.open(config(), token));
        // A text that was never a token fails with the same exception type, so a caller handles
        // both cases in one place.
        QVERIFY_THROWS_EXCEPTION(db::DatabaseError, monitor.open(config(), "not-a-token"));
    }
};

QTEST_GUILESS_MAIN(TestMonitorDatabase)
#include "tst_monitordatabase.moc"
