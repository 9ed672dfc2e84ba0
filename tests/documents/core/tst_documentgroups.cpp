/*
 * Puts documents into groups and takes them out again, against a fresh test database for each
 * case. The table test inserts four documents with given group ids, joins or detaches the first,
 * and reads all four back through groupOf. Real group ids are chosen by the tested code, so they
 * are first reduced to a numbering by order of appearance, which lets the expected lists stay
 * fixed. The second test forms two groups and compares their real ids.
 */
#include "documents/core/documentgroups.h"
#include "platform/db/connection.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::documents::DocumentGroups;

namespace {
// Groups of the documents in order: 0 none, else groups numbered by their first member.
QList<int> partition(const QSqlDatabase &db, const QList<int> &ids)
{
    QList<int> out;
    QHash<int, int> numbers;
    for (int id : ids) {
        const QVariant group = DocumentGroups(db).groupOf(id);
        // A group seen before keeps its number and a new one gets the next: groups 7, 9, 7 become
        // 1, 2, 1. Documents without a group take no number.
        if (group.isNull())
            out << 0;
        else
            out << *numbers.insert(group.toInt(), numbers.value(group.toInt(), int(numbers.size()) + 1));
    }
    return out;
}
} // namespace

class TestDocumentGroups : public QObject {
    Q_OBJECT
private slots:
    // Four documents start in the groups given (0: none, equal numbers: one
    // group); the first one joins the second (`partner` 1) or detaches (-1).
    void joinAndDetach_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("partner");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("two without group form one") << QList<int>{0, 0, 0, 0} << 1 << QList<int>{1, 1, 0, 0};
        QTest::newRow("joining a member of a group") << QList<int>{0, 7, 7, 0} << 1 << QList<int>{1, 1, 1, 0};
        // The fourth document would be left alone in group 5, so it must end up without a group;
        // the same holds for the partner when one of two detaches.
        QTest::newRow("leaving a group for another") << QList<int>{5, 7, 7, 5} << 1 << QList<int>{1, 1, 1, 0};
        QTest::newRow("detaching one of two") << QList<int>{5, 5, 0, 0} << -1 << QList<int>{0, 0, 0, 0};
        QTest::newRow("detaching one of three") << QList<int>{5, 5, 5, 0} << -1 << QList<int>{0, 1, 1, 0};
        QTest::newRow("detaching without group") << QList<int>{0, 5, 5, 0} << -1 << QList<int>{0, 1, 1, 0};
    }
    void joinAndDetach()
    {
        QFETCH(QList<int>, before);
        QFETCH(int, partner);
        QFETCH(QList<int>, after);
        test::TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        QList<int> ids;
        for (int group : before) {
            // No group is stored as null, not as the 0 used in the table.
            QSqlQuery q = db::execute(db, QStringLiteral("insert into dokumenty (group_id, sys_user) values (?, 0) "
                                                         "returning id"),
                                      {group > 0 ? QVariant(group) : QVariant()});
            QVERIFY(q.next());
            ids << q.value(0).toInt();
        }
        // `partner` is a position in `ids`, not a document id.
        if (partner >= 0)
            DocumentGroups(db).join(ids[0], ids[partner]);
        else
            DocumentGroups(db).detach(ids[0]);
        QCOMPARE(partition(db, ids), after);
    }

    // A new group never takes the id of a group that exists.
    void newGroupIdsAreFresh()
    {
        test::TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        QList<int> ids;
        for (int i = 0; i < 4; ++i) {
            QSqlQuery q = db::execute(db, QStringLiteral("insert into dokumenty (sys_user) values (0) returning id"));
            QVERIFY(q.next());
            ids << q.value(0).toInt();
        }
        const DocumentGroups groups(db);
        groups.join(ids[0], ids[1]);
        groups.join(ids[2], ids[3]);
        QVERIFY(groups.groupOf(ids[0]) != groups.groupOf(ids[2]));
    }
};

QTEST_GUILESS_MAIN(TestDocumentGroups)
#include "tst_documentgroups.moc"
