/*
 * Runs the Substitutes service against a real test database and checks who may be chosen, which
 * choices would close a loop, and which reminders a change clears. Before each test init builds a
 * new database with the same users, tasks and proceedings, and gives each task and proceeding a
 * reminder. A test then calls the service and reads the result back over the same connection,
 * usually by comparing the list from withReminder with the one it expects. The connection handle
 * has to be let go before the database object is deleted, which is the order cleanup keeps.
 */
#include "platform/db/connection.h"
#include "shell/core/services/substitutes.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::test::TestDatabase;

namespace {
// The appended clause makes the insert hand back its new key in the same round trip, so the
// statement passed in must not have a returning clause of its own. The result is 0 when no row
// comes back.
int insertId(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql + QStringLiteral(" returning id"), values);
    return q.next() ? q.value(0).toInt() : 0;
}

// Gives the first column of the first row. A missing row yields an invalid QVariant, which
// isNull() reports just like a stored null, so callers can't tell the two apart.
QVariant value(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql, values, db::Access::Read);
    return q.next() ? q.value(0) : QVariant();
}
} // namespace

class TestSubstitutes : public QObject {
    Q_OBJECT
private:
    // Created in init and deleted in cleanup, so no test sees what another one wrote.
    TestDatabase *m_database = nullptr;
    QSqlDatabase m_db;
    int m_anna = 0; // the signed-in user
    int m_bogdan = 0;
    int m_celina = 0;
    int m_daria = 0; // away, Anna acts for her

    int addUser(const QString &login, const QString &name, const QString &active = QStringLiteral("yes"))
    {
        return insertId(m_db,
                        QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, aktywny) values (?, ?, ?)"),
                        {login, name, active});
    }
    // Writes the column directly and so goes round the checks of the service. That is how the
    // tests can build chains of substitutes and set a starting state without clearing reminders.
    void setSubstituteOf(int user, const QVariant &substitute)
    {
        db::execute(m_db, QStringLiteral("update uzytkownicy set zastepca_id = ? where id = ?"), {substitute, user});
    }
    QVariant substituteOf(int user) const
    {
        return value(m_db, QStringLiteral("select zastepca_id from uzytkownicy where id = ?"), {user});
    }
    // Tasks and proceedings that keep a reminder, by their description or name, in id order.
    QStringList withReminder() const
    {
        // The final order by 1 applies to the whole union and sorts tasks and proceedings together
        // by their text, so expected lists are written alphabetically.
        QSqlQuery q = db::execute(
            m_db,
            QStringLiteral("select opis from zadania where nastepne_przypomnienie is not null union all "
                           "select nazwa from dokumenty where nastepne_przypomnienie is not null order by 1"),
            {}, db::Access::Read);
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        return names;
    }
    // Each task starts with a reminder, so one that is absent from withReminder was cleared by the
    // code under test. An editUser of 0 is stored as 0, not as null, and stands for a task nobody
    // is editing.
    void addTask(const QString &description, int user, const QString &isPrivate = QStringLiteral("no"),
                 const QString &done = QStringLiteral("no"), int editUser = 0)
    {
        db::execute(m_db,
                    QStringLiteral("insert into zadania (opis, uzytkownik_id, prywatne, wykonane, sys_edit_user, "
                                   "nastepne_przypomnienie) values (?, ?, ?, ?, ?, localtimestamp)"),
                    {description, user, isPrivate, done, editUser});
    }
    void addProceeding(const QString &name, int stageUser, const QString &status)
    {
        db::execute(m_db,
                    QStringLiteral("insert into dokumenty (nazwa, etap_uzytkownik_id, postepowanie_status, "
                                   "nastepne_przypomnienie) values (?, ?, ?, localtimestamp)"),
                    {name, stageUser, status});
    }

private slots:
    void init()
    {
        m_database = new TestDatabase;
        QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
        m_db = m_database->database();
        m_anna = addUser("anna", "Anna Zielińska");
        m_bogdan = addUser("bogdan", "Bogdan Łukasik");
        m_celina = addUser("celina", "Celina Adamska");
        m_daria = addUser("daria", "Daria Kos");
        // Inactive, so he must not turn up among the candidates.
        addUser("edward", "Edward Nieobecny", "no");
        setSubstituteOf(m_daria, m_anna);
        // The rows differ from each other by owner, privacy, completion, editing user or status.
        // Of the nine reminders, a change of Anna's substitute should clear four: her own open
        // task, the one passed on from Daria, and the two running proceedings. The other five show
        // what must be left alone.
        addTask("anna: own", m_anna);
        addTask("anna: done", m_anna, "no", "yes");
        addTask("anna: being edited", m_anna, "no", "no", m_bogdan);
        addTask("bogdan: own", m_bogdan);
        addTask("daria: passed to anna", m_daria);
        addTask("daria: private", m_daria, "yes");
        addProceeding("proceeding: anna's stage", m_anna, "run");
        addProceeding("proceeding: daria's stage", m_daria, "run");
        addProceeding("proceeding: anna's, finished", m_anna, "fin");
    }
    void cleanup()
    {
        // Assigning an empty handle releases this copy of the connection first; Qt warns about a
        // connection that is removed while handles to it are still in use.
        m_db = QSqlDatabase();
        delete m_database;
    }

    void candidatesAreTheOtherActiveUsers()
    {
        QStringList logins;
        // Anna is left out as the one choosing and Edward as inactive. The full name starts with
        // the given name; a sort by surname would put Celina Adamska first and fail here.
        for (const SubstituteCandidate &c : Substitutes(m_db).candidates(m_anna))
            logins << c.login;
        QCOMPARE(logins, QStringList({"bogdan", "celina", "daria"})); // by full name, Ł after L
    }

    void cycleIsRefusedAndNothingChanges_data()
    {
        // Links are separated by commas, and "bogdan>anna" means that Anna substitutes for Bogdan.
        QTest::addColumn<QString>("chain"); // who substitutes whom before the choice
        QTest::addColumn<QString>("choice");
        QTest::newRow("herself") << ""
                                 << "anna";
        QTest::newRow("direct") << "bogdan>anna"
                                << "bogdan";
        // Bogdan leads to Celina and Celina to Anna, so the choice of Bogdan would close a loop of
        // three. A check that looked only at Bogdan's own substitute would miss it.
        QTest::newRow("through another") << "bogdan>celina,celina>anna"
                                         << "bogdan";
        // The chain can stay empty because init has already made Anna the substitute of Daria.
        QTest::newRow("through one who acts for her") << ""
                                                      << "daria";
    }
    void cycleIsRefusedAndNothingChanges()
    {
        QFETCH(QString, chain);
        QFETCH(QString, choice);
        const QHash<QString, int> ids = {
            {"anna", m_anna}, {"bogdan", m_bogdan}, {"celina", m_celina}, {"daria", m_daria}};
        // Without SkipEmptyParts an empty chain would still give one empty link, and the lookup in
        // the constant hash would turn its names into user 0.
        for (const QString &link : chain.split(',', Qt::SkipEmptyParts))
            setSubstituteOf(ids[link.section('>', 0, 0)], ids[link.section('>', 1, 1)]);
        // Taken after the chain is in place, so the later comparison covers the service call
        // alone.
        const QStringList reminders = withReminder();
        QCOMPARE(Substitutes(m_db).setSubstitute(m_anna, ids[choice]), Substitutes::Outcome::Cycle);
        QVERIFY(substituteOf(m_anna).isNull());
        QCOMPARE(withReminder(), reminders);
    }

    void settingClearsRemindersOfWhatSheHandles()
    {
        QCOMPARE(Substitutes(m_db).setSubstitute(m_anna, m_bogdan), Substitutes::Outcome::Set);
        QCOMPARE(substituteOf(m_anna).toInt(), m_bogdan);
        QCOMPARE(withReminder(), QStringList({"anna: being edited", "anna: done", "bogdan: own", "daria: private",
                                              "proceeding: anna's, finished"}));
        // The service has to end the transaction it works in, or later statements on this
        // connection would run inside it.
        QVERIFY(!db::isInTransaction(m_db));
    }

    void cancellingClearsRemindersOfWhatComesBack()
    {
        // Set through the helper, which leaves the reminders alone, so whatever is missing
        // afterwards was cleared by the cancelling itself.
        setSubstituteOf(m_anna, m_bogdan);
        Substitutes(m_db).cancelSubstitute(m_anna);
        QVERIFY(substituteOf(m_anna).isNull());
        QCOMPARE(withReminder(), QStringList({"anna: being edited", "anna: done", "bogdan: own", "daria: private",
                                              "proceeding: anna's, finished"}));
    }

    // A statement that fails after the first one of the transaction: nothing
    // of it stays and the connection is not left inside a transaction.
    void failureLeavesNoPartialChange_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("failingTable");
        // The two operations write in opposite order, so each row breaks a table that is reached
        // only after another one has been changed. A failure in the first statement would leave
        // nothing to roll back and prove nothing.
        QTest::newRow("setting: the user's row fails after the reminders") << false << "uzytkownicy";
        QTest::newRow("cancelling: proceedings fail after the user's row") << true << "dokumenty";
    }
    void failureLeavesNoPartialChange()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, failingTable);
        if (cancel)
            setSubstituteOf(m_anna, m_bogdan);
        QString error;
        // A statement-level trigger fires even when the update matches no row, so the failure
        // doesn't depend on the data. The table name is put in by arg, since an identifier can't
        // be a bound value.
        QVERIFY2(m_database->execAsOwner(
                     QStringLiteral("create function dbo.test_refuse() returns trigger language plpgsql as "
                                    "$$ begin raise exception 'refused by the test'; end $$;"
                                    "create trigger test_refuse before update on dbo.%1 "
                                    "for each statement execute function dbo.test_refuse();")
                         .arg(failingTable),
                     &error),
                 qPrintable(error));
        // The state before the call: Bogdan when cancelling, null when setting.
        const QVariant substitute = substituteOf(m_anna);
        const QStringList reminders = withReminder();
        Substitutes substitutes(m_db);
        try {
            if (cancel)
                substitutes.cancelSubstitute(m_anna);
            else
                substitutes.setSubstitute(m_anna, m_celina);
            QFAIL("the failing statement did not reach the caller");
        } catch (const db::DatabaseError &e) {
            // Makes sure that the error caught is the one raised by the trigger and not some other
            // database failure.
            QVERIFY2(e.message().contains("refused by the test"), qPrintable(e.message()));
        }
        QVERIFY(!db::isInTransaction(m_db));
        QCOMPARE(substituteOf(m_anna), substitute); // would fail in an aborted transaction
        QCOMPARE(withReminder(), reminders);
    }
};

QTEST_GUILESS_MAIN(TestSubstitutes)
#include "tst_substitutes.moc"
