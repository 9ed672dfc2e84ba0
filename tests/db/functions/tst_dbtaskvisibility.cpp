// The tasks a user's session reads are those the task register shows him
// (creator, assignee, whoever acts for the assignee, private tasks only for
// their own); writes that take a task out of its writer's sight go through
// the server's function; checks that must count hidden tasks still do.
#include "proceedings/core/taskrules.h"
#include "tests/db/functions/dbtest.h"

using namespace arvena;
using namespace arvena::test;

namespace {

// The user's own right to the tasks module, with every flag.
void grantTasks(const QSqlDatabase &db, int user)
{
    // Selecting the right by its system name avoids a fixed id, but a name that does not exist
    // would insert nothing and raise no error.
    run(db,
        "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, usuwanie) "
        "select ?, id, 'yes', 'yes', 'yes' from uprawnienia where nazwa_systemowa = 'moduly_zadania'",
        {user});
}

// Both sides of a comparison are sorted on the client, so neither the order of rows nor the
// database's collation affects the result.
QStringList sorted(const QVariantList &values)
{
    QStringList out;
    for (const QVariant &v : values)
        out << v.toString();
    out.sort();
    return out;
}

} // namespace

// Compares what separate signed-in sessions can read and write with what the maintenance
// connection behind db() sees. Each test first builds the same users and tasks, then opens a
// session bound to one user and runs statements there, while db() prepares locks and rights and
// checks the stored result. The fixture has to come before the session, because binding looks up
// the user's id in the map it fills. A task's text serves both as its key and as the value the
// visibility checks read back.
class TestDbTaskVisibility : public DbTestCase {
    Q_OBJECT

    // The users and tasks of every path: Jan is away (Sara acts for him and,
    // through him, for Piotr); Wiktor's substitute is inactive, so he acts
    // for himself; tasks are named after who may see them.
    QHash<QString, int> m_users;
    // Task ids by description. Looking up an unknown key with [] quietly adds a 0, so a misspelt
    // name in a test row shows up as a task that matches nothing.
    QHash<QString, int> m_tasks;

    // Users are created in dependency order: a substitute must already have an id when the user
    // who names him is added, so sara precedes jan and jan precedes piotr.
    void setUpFixture()
    {
        m_users["adam"] = insertId(db(), "insert into uzytkownicy (login, imie_nazwisko, administrator) values "
                                         "('adam', 'Adam', 'yes')");
        m_users["sara"] = addUser(db(), "sara");
        m_users["jan"] = addUser(db(), "jan", m_users["sara"]);
        m_users["piotr"] = addUser(db(), "piotr", m_users["jan"]);
        // Irena has no substitute and is inactive, which leaves wiktor with a substitute who
        // cannot act for him.
        m_users["irena"] = addUser(db(), "irena", {}, "no");
        m_users["wiktor"] = addUser(db(), "wiktor", m_users["irena"]);
        m_users["ewa"] = addUser(db(), "ewa");
        m_users["olek"] = addUser(db(), "olek");
        // Each row gives the task's text, creator, assignee and private flag. Between them they
        // cover a missing assignee, a missing flag, and a private task seen by its creator.
        const struct {
            const char *name;
            const char *creator;
            const char *assignee;
            const char *personal; // nullptr: no value
        } tasks[] = {
            {"olek dla olka", "olek", "olek", "no"},      {"olek dla ewy", "olek", "ewa", "no"},
            {"prywatne ewy", "olek", "ewa", "yes"},       {"dla jana", "olek", "jan", "no"},
            {"prywatne jana", "olek", "jan", "yes"},      {"jana bez flagi", "olek", "jan", nullptr},
            {"dla piotra", "ewa", "piotr", "no"},         {"dla wiktora", "olek", "wiktor", "no"},
            {"nikogo", "olek", nullptr, "no"},            {"sara dla olka", "sara", "olek", "yes"},
        };
        for (const auto &t : tasks) {
            // A null carrying the integer type, so that the missing assignee is bound as an SQL
            // null and not as user 0.
            const QVariant none(QMetaType(QMetaType::Int));
            m_tasks[t.name] = insertId(
                db(), "insert into zadania (opis, sys_user, uzytkownik_id, prywatne, wykonane) values (?, ?, ?, ?, 'no')",
                {QString::fromUtf8(t.name), m_users[t.creator], t.assignee ? QVariant(m_users[t.assignee]) : none,
                 t.personal ? QVariant(QString::fromLatin1(t.personal)) : QVariant(QMetaType(QMetaType::QString))});
        }
        // Adam is left out because he is an administrator, and irena because she is inactive and
        // no test signs her in.
        for (const char *user : {"sara", "jan", "piotr", "wiktor", "ewa", "olek"})
            grantTasks(db(), m_users[user]);
    }

    // A session of the user's own, bound as his signed-in client.
    std::unique_ptr<MemberConnection> sessionOf(const QString &login)
    {
        // The caller owns the connection and must keep the pointer for as long as it uses the
        // session's db().
        auto member = std::make_unique<MemberConnection>(*database());
        // An empty login leaves the session unbound, which is how the tests obtain a connection
        // that belongs to no user.
        if (!login.isEmpty())
            bindSession(member->db(), m_users[login]);
        return member;
    }

private slots:
    void aUserReadsTheTasksTheRegisterShowsHim_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("seen");
        const QStringList all{"dla jana",     "dla piotra",    "dla wiktora",   "jana bez flagi", "nikogo",
                              "olek dla ewy", "olek dla olka", "prywatne ewy",  "prywatne jana",  "sara dla olka"};
        QTest::newRow("administrator: all") << "adam" << all;
        // Olek created eight of the ten tasks and is the assignee of sara's private one. What
        // remains is "dla piotra", which ewa gave to piotr.
        QTest::newRow("creator and own") << "olek"
                                         << QStringList{"dla jana",      "dla wiktora",  "jana bez flagi", "nikogo",
                                                        "olek dla ewy",  "olek dla olka", "prywatne ewy",
                                                        "prywatne jana", "sara dla olka"};
        QTest::newRow("assignee, private, creator") << "ewa"
                                                    << QStringList{"dla piotra", "olek dla ewy", "prywatne ewy"};
        // Sara acts for jan, and through him for piotr. The task without a flag counts as not
        // private, "prywatne jana" stays hidden, and her own private task is visible because she
        // created it.
        QTest::newRow("substitute, through a chain, not private")
            << "sara" << QStringList{"dla jana", "dla piotra", "jana bez flagi", "sara dla olka"};
        // While jan is away his ordinary tasks pass to sara, and so does piotr's, so being piotr's
        // substitute gives jan nothing.
        QTest::newRow("away: only his private task") << "jan" << QStringList{"prywatne jana"};
        QTest::newRow("away through his substitute") << "piotr" << QStringList{};
        QTest::newRow("inactive substitute: his own") << "wiktor" << QStringList{"dla wiktora"};
    }
    // Checks one expected list three ways: a plain select in the user's session, the register's
    // condition over db(), and both together. Rule and condition must agree, or the register would
    // show a different set from the one the session can read.
    void aUserReadsTheTasksTheRegisterShowsHim()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, seen);
        seen.sort();
        setUpFixture();
        const auto session = sessionOf(login);
        QCOMPARE(sorted(column(session->db(), "select opis from zadania")), seen);
        // The register's own statement, run where nothing is hidden.
        const bool administrator = login == "adam";
        // The condition is appended straight after the deletion test, so its text has to bring its
        // own connecting "and" or be empty.
        QCOMPARE(sorted(column(db(), "select K.opis from zadania K where K.sys_deleted = 'no'"
                                         + proceedings::TaskVisibilityCondition(administrator, m_users[login]))),
                 seen);
        // And the register's statement in the user's own session.
        QCOMPARE(sorted(column(session->db(), "select K.opis from zadania K where K.sys_deleted = 'no'"
                                                  + proceedings::TaskVisibilityCondition(administrator,
                                                                                         m_users[login]))),
                 seen);
    }

    void sessionsOfNobodySeeNoTask()
    {
        setUpFixture();
        const auto unbound = sessionOf({});
        // An unbound session gets an empty result and not an error.
        QCOMPARE(value(unbound->db(), "select count(*) from zadania").toInt(), 0);
        // The monitor's own session: no client user, nothing by SQL.
        MemberConnection monitor(*database());
        // The password must be set before signing in, and both calls use a digest made from the
        // user's id together with the password.
        run(db(), "select dbo.app_set_password(?, ?)", {m_users["ewa"], digestOf(m_users["ewa"], "Ewa#2024x")});
        const QString token =
            value(unbound->db(), "select monitor_token from dbo.app_sign_in('ewa', ?, 'PC')",
                  {digestOf(m_users["ewa"], "Ewa#2024x")})
                .toString();
        // Binding with the monitor's token does return ewa's id, yet the select that follows finds
        // no task, although her client session would read three.
        QCOMPARE(value(monitor.db(), "select dbo.app_bind(?)", {token}).toInt(), m_users["ewa"]);
        QCOMPARE(value(monitor.db(), "select count(*) from zadania").toInt(), 0);
        QCOMPARE(value(monitor.db(), "select count(*) from dbo.monitor_tasks()").toInt(), 0);
        // The maintenance session sees everything.
        QCOMPARE(value(db(), "select count(*) from zadania").toInt(), m_tasks.size());
    }

    // What a user's writes may do to tasks in and out of his sight.
    void writesKeepToTheWritersSight_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("state"); // SQLSTATE of the refusal, empty when it ran
        QTest::addColumn<int>("rows");      // rows the statement changed
        QTest::newRow("done by the assignee") << "ewa"
                                              << "olek dla ewy"
                                              << "update zadania set wykonane = 'yes' where id = ?" << QString() << 1;
        QTest::newRow("done by the substitute") << "sara"
                                                << "dla jana"
                                                << "update zadania set wykonane = 'yes' where id = ?" << QString() << 1;
        // A row out of sight is simply not matched by the update, so the statement succeeds and
        // changes 0 rows.
        QTest::newRow("another's task is out of reach")
            << "ewa"
            << "olek dla olka"
            << "update zadania set wykonane = 'yes' where id = ?" << QString() << 0;
        QTest::newRow("deleting another's task") << "ewa"
                                                 << "olek dla olka"
                                                 << "delete from zadania where id = ?" << QString() << 0;
        // Ewa sees this task as its assignee and did not create it, so the new assignee would take
        // it out of her sight. The server refuses with 42501, PostgreSQL's code for insufficient
        // privilege.
        QTest::newRow("a task handed on by its plain update")
            << "ewa"
            << "olek dla ewy"
            << "update zadania set uzytkownik_id = (select id from uzytkownicy where login = 'olek') where id = ?"
            << "42501" << 0;
        // The new row belongs to olek as creator and assignee, so ewa may add a task she cannot
        // read afterwards. The test binds one task id to every statement; here "? > 0" merely uses
        // it up and is true for a real id.
        QTest::newRow("a task for another, added by anyone") << "ewa"
                                                             << "olek dla olka"
                                                             << "insert into zadania (opis, sys_user, uzytkownik_id) "
                                                                "select 'nowe', U.id, U.id from uzytkownicy U "
                                                                "where U.login = 'olek' and ? > 0"
                                                             << QString() << 1;
    }
    void writesKeepToTheWritersSight()
    {
        QFETCH(QString, login);
        QFETCH(QString, task);
        QFETCH(QString, sql);
        QFETCH(QString, state);
        QFETCH(int, rows);
        setUpFixture();
        const auto session = sessionOf(login);
        // The query object is kept at hand because both the error code and the number of changed
        // rows are read from it afterwards.
        QSqlQuery q(session->db());
        const bool ran = runQuery(q, sql, {m_tasks[task]});
        QCOMPARE(ran ? QString() : q.lastError().nativeErrorCode(), state);
        // The row count is checked only for a statement that ran, so the 0 in a refused row is a
        // filler.
        if (ran)
            QCOMPARE(q.numRowsAffected(), rows);
    }

    // The task window's save of a new assignee: the server writes it for the
    // lock holder, cancels the snooze, and frees the lock of a writer who no
    // longer sees the task.
    void handingATaskOn_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("assignee");
        QTest::addColumn<QString>("personal");
        QTest::addColumn<bool>("keepsSight");
        // Ewa neither created the task nor stays its assignee, so handing it on ends her sight of
        // it.
        QTest::newRow("the assignee hands it on") << "ewa"
                                                  << "olek dla ewy"
                                                  << "olek"
                                                  << "no" << false;
        // The assignee stays jan, but a private task is not shown to a substitute, so the flag
        // alone takes it away from sara.
        QTest::newRow("the substitute makes it private") << "sara"
                                                         << "dla jana"
                                                         << "jan"
                                                         << "yes" << false;
        // The creator goes on seeing the task whoever receives it, so here the lock must survive
        // the save.
        QTest::newRow("the creator gives it to another") << "olek"
                                                         << "olek dla ewy"
                                                         << "sara"
                                                         << "no" << true;
    }
    // Hands a task on from the user's session, then checks the stored row and what the user can
    // still see.
    void handingATaskOn()
    {
        QFETCH(QString, login);
        QFETCH(QString, task);
        QFETCH(QString, assignee);
        QFETCH(QString, personal);
        QFETCH(bool, keepsSight);
        setUpFixture();
        const int id = m_tasks[task];
        const int me = m_users[login];
        // The save needs the writer to hold the lock. The reminder is set as well, because a
        // column that was null from the start could not show that the save clears it.
        run(db(), "update zadania set sys_edit_user = ?, nastepne_przypomnienie = localtimestamp where id = ?",
            {me, id});
        const auto session = sessionOf(login);
        // The statement takes the task, the writer, the new assignee and the private flag, in that
        // order, and returns true when it has written.
        QCOMPARE(value(session->db(), proceedings::TaskHandOnSql(), {id, me, m_users[assignee], personal}).toBool(),
                 true);
        // Read through db(), since the writer's own session may no longer see the row.
        QSqlQuery row = db::execute(db(),
                                    "select uzytkownik_id, prywatne, nastepne_przypomnienie is null, sys_edit_user from "
                                    "zadania where id = ?",
                                    {id});
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toInt(), m_users[assignee]);
        QCOMPARE(row.value(1).toString(), personal);
        QVERIFY(row.value(2).toBool());
        // A lock left behind by someone who cannot open the task any more would have nobody to
        // release it, so it goes back to 0 in that case.
        QCOMPARE(row.value(3).toInt(), keepsSight ? me : 0);
        QCOMPARE(value(session->db(), "select count(*) from zadania where id = ?", {id}).toInt(), keepsSight ? 1 : 0);
    }

    void handingOnIsRefusedOutsideTheWritersSightAndLock()
    {
        setUpFixture();
        const int id = m_tasks["olek dla olka"];
        const auto ewa = sessionOf("ewa");
        // Ewa is given the lock although she cannot see the task, so the refusal can come only
        // from the missing sight.
        run(db(), "update zadania set sys_edit_user = ? where id = ?", {m_users["ewa"], id});
        QCOMPARE(failureState(ewa->db(), proceedings::TaskHandOnSql(), {id, m_users["ewa"], m_users["ewa"], "no"}),
                 NoRight);
        // Another user's lock: nothing written.
        const int own = m_tasks["olek dla ewy"];
        // The lock is olek's for both calls that follow. The first passes ewa's own id and is
        // turned down with false; the second passes olek's, which fits the lock but not the
        // session, and is an error.
        run(db(), "update zadania set sys_edit_user = ? where id = ?", {m_users["olek"], own});
        QCOMPARE(value(ewa->db(), proceedings::TaskHandOnSql(), {own, m_users["ewa"], m_users["sara"], "no"}).toBool(),
                 false);
        // Nor in another user's name.
        QCOMPARE(failureState(ewa->db(), proceedings::TaskHandOnSql(), {own, m_users["olek"], m_users["sara"], "no"}),
                 NoRight);
        // Neither attempt may have touched the row, so ewa is still the assignee.
        QCOMPARE(value(db(), "select uzytkownik_id from zadania where id = ?", {own}).toInt(), m_users["ewa"]);
    }

    // The check before a user is deleted counts his tasks the deleting user cannot see.
    void openTasksOfAUserCountHiddenOnes()
    {
        setUpFixture();
        // Ewa receives just the delete flag on the users right. This happens before her session is
        // opened.
        run(db(),
            "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, usuwanie) "
            "select ?, id, 'yes' from uprawnienia where nazwa_systemowa = 'ustawienia_uzytkownicy'",
            {m_users["ewa"]});
        const auto ewa = sessionOf("ewa");
        // Ewa neither created nor is assigned any of olek's tasks, so a plain count in her session
        // would suggest that he has none.
        QCOMPARE(value(ewa->db(), "select count(*) from zadania where uzytkownik_id = ?", {m_users["olek"]}).toInt(),
                 0);
        // The server's function counts both: "olek dla olka" and the private "sara dla olka".
        QCOMPARE(value(ewa->db(), "select dbo.user_open_tasks(?)", {m_users["olek"]}).toInt(), 2);
        // Without the right to delete users: nothing to count.
        QCOMPARE(value(sessionOf("sara")->db(), "select dbo.user_open_tasks(?)", {m_users["olek"]}).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDbTaskVisibility)
#include "tst_dbtaskvisibility.moc"
