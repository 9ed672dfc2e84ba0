/*
 * Checks moveTreeNodes against a real table: where moved nodes land, which moves are refused as a
 * whole, and that two clients moving at once can't spoil the tree. init fills a fresh database
 * before each data row, so no case sees another's moves. treeOf and orderingOf then read the table
 * back, the first as nested text, the second as the stored number. The concurrent test has two
 * threads, each with its own connection, held up by a lock on the main one.
 */
#include "framework/tree/treenesting.h"
#include "framework/tree/treestore.h"
#include "platform/db/connection.h"
#include "tests/framework/otherclients.h"
#include "tests/framework/treetext.h"
#include "tests/support/dbfixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <thread>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::TestDatabase;

namespace {
const QString Table = QStringLiteral("kategorie_dokumentow");
const int SubId = 0;

// 1(2(3),4),5 with a deleted child of 5 holding a high ordering, and a node
// of another owner.
const QString Rows = "(1, 0, 1, 0, 'no'), (2, 1, 1, 0, 'no'), (3, 2, 1, 0, 'no'), (4, 1, 2, 0, 'no'), "
                     "(5, 0, 2, 0, 'no'), (6, 5, 9, 0, 'yes'), (7, 0, 1, 8, 'no')";

// Loads the live rows of one owner by ordering alone and leaves the nesting to treeText. Node 6,
// deleted, and node 7, of owner 8, therefore never appear.
QString treeOf(const QSqlDatabase &db)
{
    const QVector<TreeRow> rows =
        loadTreeRows(db,
                     "select id, parent_id, ordering, nazwa from kategorie_dokumentow where sys_deleted = 'no' "
                     "and sub_id = ? order by ordering",
                     {SubId});
    return arvena::test::treeText(rows);
}

int orderingOf(const QSqlDatabase &db, int id)
{
    // An id without a row gives -1, which the "no such row" case expects for 99.
    QSqlQuery q(db);
    q.exec(QStringLiteral("select ordering from kategorie_dokumentow where id = %1").arg(id));
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestTreeStore : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        QSqlQuery q(m_db->database());
        QVERIFY2(
            q.exec("insert into kategorie_dokumentow (id, parent_id, ordering, sub_id, sys_deleted) values " + Rows),
            qPrintable(q.lastError().text()));
        QCOMPARE(treeOf(m_db->database()), QStringLiteral("1(2(3),4),5"));
    }
    void cleanup() { m_db.reset(); }

    void move_data()
    {
        QTest::addColumn<QVector<int>>("ids");
        QTest::addColumn<int>("parent");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QVector<int>>("orderings"); // of the ids after the move
        QTest::newRow("into another branch, last among its children")
            << QVector<int>{3} << 1 << true << "1(2,4,3),5" << QVector<int>{3};
        // Row 6 under 5 has ordering 9 but is deleted, so 4 is given 1 and not 10.
        QTest::newRow("deleted siblings do not count")
            << QVector<int>{4} << 5 << true << "1(2(3)),5(4)" << QVector<int>{1};
        QTest::newRow("to the top level") << QVector<int>{2} << 0 << true << "1(4),5,2(3)" << QVector<int>{3};
        QTest::newRow("several, in the order moved")
            << QVector<int>{4, 3} << 5 << true << "1(2),5(4,3)" << QVector<int>{1, 2};
        QTest::newRow("under itself") << QVector<int>{2} << 2 << false << "1(2(3),4),5" << QVector<int>{1};
        QTest::newRow("under its grandchild") << QVector<int>{1} << 3 << false << "1(2(3),4),5" << QVector<int>{1};
        // 4 alone could go under 2, but 1 can't go below its own child. 4 keeps its ordering 2, so
        // one bad id holds back the whole list.
        QTest::newRow("one of several refused: none moves")
            << QVector<int>{4, 1} << 2 << false << "1(2(3),4),5" << QVector<int>{2, 1};
        QTest::newRow("no such row") << QVector<int>{99} << 1 << false << "1(2(3),4),5" << QVector<int>{-1};
    }
    void move()
    {
        QFETCH(QVector<int>, ids);
        QFETCH(int, parent);
        QFETCH(bool, moved);
        QFETCH(QString, tree);
        QFETCH(QVector<int>, orderings);
        const QSqlDatabase db = m_db->database();
        QCOMPARE(moveTreeNodes(db, Table, SubId, ids, parent), moved);
        QCOMPARE(treeOf(db), tree);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(orderingOf(db, ids[i]), orderings[i]);
        // Checked after refusals as well as successes: neither may leave a transaction open on the
        // connection.
        QVERIFY(!db::isInTransaction(db));
    }

    void unsafeTableName()
    {
        // Moving 3 under 1 succeeds with the plain table name, as move_data shows, so the refusal
        // comes from the name.
        QVERIFY(!moveTreeNodes(m_db->database(), "kategorie_dokumentow; drop table pliki", SubId, {3}, 1));
    }

    // Two clients move at once while a third holds the table, so that both
    // have read the tree before either writes: the moves take turns, and the
    // second sees the first.
    void concurrentMoves_data()
    {
        QTest::addColumn<QVector<int>>("first");
        QTest::addColumn<QVector<int>>("second");
        QTest::addColumn<int>("movedCount");
        QTest::addColumn<QStringList>("trees"); // either client may go first
        // 4 under 5 and 5 under 4 at once would hang each under the other.
        QTest::newRow("crosswise") << QVector<int>{4, 5} << QVector<int>{5, 4} << 1
                                   << QStringList{"1(2(3)),5(4)", "1(2(3),4(5))"};
        QTest::newRow("into one parent") << QVector<int>{3, 5} << QVector<int>{4, 5} << 2
                                         << QStringList{"1(2),5(3,4)", "1(2),5(4,3)"};
    }
    void concurrentMoves()
    {
        QFETCH(QVector<int>, first);
        QFETCH(QVector<int>, second);
        QFETCH(int, movedCount);
        QFETCH(QStringList, trees);
        const QSqlDatabase db = m_db->database();
        QSqlQuery lock(db);
        QVERIFY(lock.exec("begin"));
        // Share mode lets both movers read the table but holds up their writes until the commit
        // below.
        QVERIFY(lock.exec("lock table kategorie_dokumentow in share mode"));
        int results[2] = {-1, -1};
        // move holds the node and then its new parent. Each thread writes only its own slot, and
        // the slots are read after both joins, so they need no lock.
        const auto mover = [this, &results](int slot, const QVector<int> &move) {
            return test::asOtherClient(*m_db, [&results, slot, move](QSqlDatabase other) {
                results[slot] = moveTreeNodes(other, Table, SubId, {move[0]}, move[1]) ? 1 : 0;
            });
        };
        std::thread a = mover(0, first);
        std::thread b = mover(1, second);
        const int waiting = test::waitForWaitingSessions(db, 2);
        QVERIFY(lock.exec("commit"));
        a.join();
        b.join();
        // Compared only after the joins, since a failed QCOMPARE returns from the function and a
        // std::thread destroyed while joinable ends the process.
        QCOMPARE(waiting, 2);
        QCOMPARE(results[0] + results[1], movedCount);
        const QString after = treeOf(db);
        QVERIFY2(trees.contains(after), qPrintable(after));
        // Every live node is still reachable from the top: no cycle was stored.
        QSqlQuery q(db);
        // Nesting would show a stored cycle as an ordinary branch, so the rows are walked from
        // parent 0 instead. 7 is another owner's and 6 counts though deleted, which makes six;
        // with 4 and 5 under each other, 4, 5 and 6 would be missing and the count 3. union drops
        // repeats, so the walk ends.
        QVERIFY(q.exec("with recursive down(id) as (select id from kategorie_dokumentow where parent_id = 0 and "
                       "sub_id = 0 union select k.id from kategorie_dokumentow k join down on k.parent_id = down.id) "
                       "select count(*) from down"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 6);
        // Both nodes went under 5, which had no live children: had each mover worked from the tree
        // as first read, both would hold ordering 1.
        if (movedCount == 2)
            QVERIFY(orderingOf(db, first[0]) != orderingOf(db, second[0]));
    }

private:
    std::unique_ptr<TestDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestTreeStore)
#include "tst_treestore.moc"
