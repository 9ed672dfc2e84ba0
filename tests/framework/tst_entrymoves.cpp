/*
 * Tests moving an entry up or down within its group, directly against a PostgreSQL database and
 * without windows. Each test row starts with a fresh database holding a flat dictionary and a
 * small tree, calls moveEntry, and reads names and orderings back as one string. Beyond the plain
 * moves it covers a step refused by the server, an entry locked for editing, and two clients
 * moving at once. The repeated check that no transaction is left open matters because the
 * connection goes on being used after the move.
 */
#include "framework/core/editlock.h"
#include "framework/tree/entrymoves.h"
#include "platform/db/connection.h"
#include "tests/framework/otherclients.h"
#include "tests/support/dbfixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <thread>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::TestDatabase;

// Lets the direction be used as a column type in the test data; it has to stand outside the
// namespaces.
Q_DECLARE_METATYPE(arvena::fw::MoveDirection)

namespace {
// A1 B2 C3 D4 with a deleted X between C and D; a tree group under node 10.
const QString DictionaryRows = "insert into dzialy_firmy (id, nazwa, ordering, sys_deleted) values (1, 'A', 1, 'no'), "
                               "(2, 'B', 2, 'no'), (3, 'C', 3, 'no'), (5, 'X', 4, 'yes'), (4, 'D', 5, 'no')";
// Node "inny" sits at the top beside "R", outside the group under 10, so a move that touched other
// groups would show.
const QString TreeRows =
    "insert into kategorie_dokumentow (id, nazwa, parent_id, ordering, sub_id) values (10, 'R', 0, 1, 0), "
    "(11, 'a', 10, 1, 0), (12, 'b', 10, 2, 0), (13, 'c', 10, 3, 0), (14, 'inny', 0, 2, 0)";

// Live names in their order, with the orderings: "A1 B2 C3 D5".
QString order(const QSqlDatabase &db, const QString &table, const QString &groupCode = {})
{
    // The group code is put in front of the last condition, so it must be empty or end with "and
    // ". If the query fails, the error text is returned in place of the order and appears in the
    // failed comparison.
    QSqlQuery q(db);
    q.exec(QStringLiteral("select string_agg(nazwa || ordering, ' ' order by ordering, id) from %1 where %2"
                          "sys_deleted = 'no'")
               .arg(table, groupCode));
    return q.next() ? q.value(0).toString() : q.lastError().text();
}

} // namespace

class TestEntryMoves : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each data row, not just once for each function, so no row sees the
    // orderings left by another.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        QSqlQuery q(m_db->database());
        QVERIFY2(q.exec(DictionaryRows) && q.exec(TreeRows), qPrintable(q.lastError().text()));
    }
    void cleanup() { m_db.reset(); }

    void move_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("id");
        QTest::addColumn<MoveDirection>("direction");
        QTest::addColumn<QString>("order");
        QTest::newRow("up") << "dzialy_firmy"
                            << "" << 2 << MoveDirection::Up << "B1 A2 C3 D5";
        // C has ordering 3 and the next live entry, D, has 5. The two exchange values, giving D3
        // and C5, and the deleted X at 4 is passed over.
        QTest::newRow("down past a deleted entry") << "dzialy_firmy"
                                                   << "" << 3 << MoveDirection::Down << "A1 B2 D3 C5";
        // The first entry takes the highest ordering, 5, and the live entries after it drop by
        // one: B 2 to 1, C 3 to 2, D 5 to 4.
        QTest::newRow("first up goes to the end") << "dzialy_firmy"
                                                  << "" << 1 << MoveDirection::Up << "B1 C2 D4 A5";
        // The reverse case: D takes 1 and the others rise by one, so A, B and C become 2, 3 and 4.
        QTest::newRow("last down goes to the front") << "dzialy_firmy"
                                                     << "" << 4 << MoveDirection::Down << "D1 A2 B3 C4";
        // The trailing "and " is part of the group code, as more conditions follow it in the
        // query.
        const QString siblings = "sub_id = 0 and parent_id = 10 and ";
        QTest::newRow("among siblings") << "kategorie_dokumentow" << siblings << 13 << MoveDirection::Up << "a1 c2 b3";
        QTest::newRow("first sibling up")
            << "kategorie_dokumentow" << siblings << 11 << MoveDirection::Up << "b1 c2 a3";
    }
    void move()
    {
        QFETCH(QString, table);
        QFETCH(QString, group);
        QFETCH(int, id);
        QFETCH(MoveDirection, direction);
        QFETCH(QString, order);
        const QSqlDatabase db = m_db->database();
        QVERIFY(moveEntry(db, table, group, id, direction));
        // The fetched variable named order hides the function, hence the leading colons.
        QCOMPARE(::order(db, table, group), order);
        QVERIFY(!db::isInTransaction(db));
        // The group above must be as it was: the siblings under node 10 have a numbering of their
        // own.
        if (table == "kategorie_dokumentow")
            QCOMPARE(::order(db, table, "parent_id = 0 and "), QStringLiteral("R1 inny2"));
    }

    // A step the server refuses (here: parking the entry at 0) leaves the
    // whole move undone.
    void failedStepIsRolledBack()
    {
        // The trigger refuses only a row whose ordering becomes 0, so the other updates of a move
        // would pass. It is created with owner rights, separately from the connection used for the
        // move.
        QVERIFY(m_db->execAsOwner("create function dbo.refuse_parking() returns trigger language plpgsql as $$ begin "
                                  "if new.ordering = 0 then raise exception 'no parking'; end if; return new; end $$; "
                                  "create trigger refuse_parking before update on dbo.dzialy_firmy for each row "
                                  "execute function dbo.refuse_parking();"));
        const QSqlDatabase db = m_db->database();
        QVERIFY(!moveEntry(db, "dzialy_firmy", {}, 2, MoveDirection::Up));
        // The orderings must be exactly the initial ones, including the gap before D.
        QCOMPARE(order(db, "dzialy_firmy"), QStringLiteral("A1 B2 C3 D5"));
        QVERIFY(!db::isInTransaction(db));
    }

    // An entry open for editing in a live client is not moved (its window
    // would write the old place back); a lock whose client is gone is no
    // obstacle.
    void editedEntryStays_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("moved");
        QTest::newRow("another client") << "other" << false;
        QTest::newRow("this client") << "this" << false;
        QTest::newRow("a client that is gone") << "gone" << true;
    }
    void editedEntryStays()
    {
        QFETCH(QString, holder);
        QFETCH(bool, moved);
        const QSqlDatabase db = m_db->database();
        // A second connection to the same database stands for another client, because whether a
        // lock is live depends on the session that took it.
        db::ScopedConnection other;
        QSqlDatabase otherDb = other.database();
        db::openDatabase(otherDb, m_db->settings(), m_db->name());
        EditLock lock;
        int seen = 0;
        // Only the column with the user's number is written and no lock is taken, which is the
        // state a vanished client leaves behind.
        if (holder == "gone") {
            QSqlQuery q(db);
            QVERIFY(q.exec("update dzialy_firmy set sys_edit_user = 7 where id = 2"));
        } else {
            QCOMPARE(lock.acquire(holder == "this" ? db : otherDb, "dzialy_firmy", 2, "no", 7, &seen),
                     EditLock::Outcome::Taken);
        }
        // Starts at -1, a value neither outcome expects, so the check proves that moveEntry writes
        // it: 0 after a move, or the number of the user who holds the entry.
        int lockHolder = -1;
        QCOMPARE(moveEntry(db, "dzialy_firmy", {}, 2, MoveDirection::Up, &lockHolder), moved);
        QCOMPARE(lockHolder, moved ? 0 : 7);
        QCOMPARE(order(db, "dzialy_firmy"), moved ? QStringLiteral("B1 A2 C3 D5") : QStringLiteral("A1 B2 C3 D5"));
        QVERIFY(!db::isInTransaction(db));
        lock.release(false, false, false);
    }

    void unsafeTableName() { QVERIFY(!moveEntry(m_db->database(), "dzialy_firmy x", {}, 2, MoveDirection::Up)); }

    // Two clients move neighbouring entries at once while a third holds the
    // table, so that both would read the orderings before either writes: the
    // moves take turns and the orderings stay distinct.
    void concurrentMovesInOneGroup()
    {
        const QSqlDatabase db = m_db->database();
        QSqlQuery lock(db);
        QVERIFY(lock.exec("begin"));
        // A share lock lets others read but blocks their writes, and it lasts until the
        // transaction ends, so it needs the begin above.
        QVERIFY(lock.exec("lock table dzialy_firmy in share mode"));
        // Each thread writes only its own slot, and the slots are read after both joins, so no
        // further locking is needed.
        int results[2] = {-1, -1};
        const auto mover = [this, &results](int slot, int id) {
            return test::asOtherClient(*m_db, [&results, slot, id](QSqlDatabase other) {
                results[slot] = moveEntry(other, "dzialy_firmy", {}, id, MoveDirection::Up) ? 1 : 0;
            });
        };
        std::thread b = mover(0, 2);
        std::thread c = mover(1, 3);
        // The count is kept and checked only after the joins. A failing QCOMPARE returns from the
        // function at once, and destroying a thread that has not been joined would end the whole
        // program.
        const int waiting = test::waitForWaitingSessions(db, 2);
        QVERIFY(lock.exec("commit"));
        b.join();
        c.join();
        QCOMPARE(waiting, 2);
        QCOMPARE(results[0] + results[1], 2);
        // If B goes first, B1 A2 C3 becomes B1 C2 A3. If C goes first, A1 C2 B3 becomes A1 B2 C3.
        // D keeps 5 either way.
        const QString after = order(db, "dzialy_firmy");
        // Either went first; both orders are a move of B and one of C.
        QVERIFY2(after == "B1 C2 A3 D5" || after == "A1 B2 C3 D5", qPrintable(after));
    }

private:
    // Replaced in init and released in cleanup, so a connection taken from it must not be kept
    // beyond one test row.
    std::unique_ptr<TestDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestEntryMoves)
#include "tst_entrymoves.moc"
