/*
 * Tests the category tree from which documents are selected, and the SQL condition made from a
 * chosen node. The first two tests need no database: they build the tree from fixed rows and a set
 * of allowed ids, then compare it as a short text or pass it on to CategoryTreeCondition(). The
 * last one writes categories and a right to a test database and reads them back through a member's
 * connection.
 */
#include "proceedings/core/categoryselection.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::TestDatabase;

namespace {
// A (1) with A1 and A2, B (4) with B1, C under a missing parent, D and E
// each other's parent.
const QList<CategoryRow> kCategories{{1, 0, "A"}, {4, 0, "B"},  {2, 1, "A1"}, {3, 1, "A2"},
                                     {5, 4, "B1"}, {7, 8, "D"}, {8, 7, "E"},  {6, 99, "C"}};

// "name*" for an allowed node, children in brackets.
QString shown(const CategoryNode &node)
{
    // A leaf has no brackets: "A1*" is an allowed leaf, "B[B1*]" a node that is not allowed itself
    // but has an allowed child.
    QString out = node.name + (node.allowed ? QStringLiteral("*") : QString());
    if (node.children.isEmpty())
        return out;
    QStringList children;
    for (const CategoryNode &child : node.children)
        children << shown(child);
    return out + QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
}

QSet<int> ids(const QList<int> &list)
{
    return QSet<int>(list.begin(), list.end());
}
} // namespace

class TestCategorySelection : public QObject {
    Q_OBJECT
private slots:
    void tree_data()
    {
        QTest::addColumn<QList<int>>("allowed");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("tree");
        // D and E name each other as parent, so neither could be reached from the root; both are
        // placed at the top, as is C with its missing parent. Top nodes keep the order of the
        // rows.
        QTest::newRow("administrator") << QList<int>{} << true << "X*[A*[A1*,A2*],B*[B1*],D*,E*,C*]";
        QTest::newRow("a category passes its right down") << QList<int>{1} << false << "X*[A*[A1*,A2*]]";
        // Only B1 (5) is allowed. B stays, unmarked, because it leads there, and A goes with its
        // whole branch.
        QTest::newRow("a node kept as the way to an allowed one") << QList<int>{5} << false << "X*[B[B1*]]";
        QTest::newRow("no category") << QList<int>{} << false << "X*";
        QTest::newRow("an orphan stays at the top") << QList<int>{6} << false << "X*[C*]";
    }
    void tree()
    {
        QFETCH(QList<int>, allowed);
        QFETCH(bool, all);
        QTEST(shown(BuildCategorySelectionTree(kCategories, ids(allowed), all, QStringLiteral("X"))), "tree");
    }

    void condition_data()
    {
        QTest::addColumn<QList<int>>("allowed");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("subcategories");
        QTest::addColumn<QString>("condition");
        // Here -1 selects the root. With subcategories it covers the allowed ids and documents
        // without a category; alone, in the next row, only the latter.
        QTest::newRow("all categories: allowed ones and none")
            << QList<int>{5} << -1 << true << "SPK.kategoria_id in (5) or SPK.kategoria_id is null";
        QTest::newRow("unassigned") << QList<int>{5} << -1 << false << "SPK.kategoria_id is null";
        // Only 1 was allowed, but 2 and 3 inherit the right and are therefore listed too.
        QTest::newRow("a node with its subcategories") << QList<int>{1} << 1 << true << "SPK.kategoria_id in (1,2,3)";
        QTest::newRow("a node alone") << QList<int>{1} << 1 << false << "SPK.kategoria_id in (1)";
        // Node 4 is not allowed itself, so its own id is left out and only its child 5 remains.
        QTest::newRow("the way node, with subcategories") << QList<int>{5} << 4 << true << "SPK.kategoria_id in (5)";
        QTest::newRow("the way node alone lists nothing") << QList<int>{5} << 4 << false << "SPK.kategoria_id = -1";
        // An empty list in brackets is not valid SQL, so -1 stands in the list when no id is
        // allowed.
        QTest::newRow("no allowed category") << QList<int>{} << -1 << true
                                             << "SPK.kategoria_id in (-1) or SPK.kategoria_id is null";
        // 77 is not in the tree, which gives an empty condition instead of one that matches
        // nothing.
        QTest::newRow("no such node") << QList<int>{1} << 77 << true << "";
    }
    void condition()
    {
        QFETCH(QList<int>, allowed);
        QFETCH(int, selected);
        QFETCH(bool, subcategories);
        // Built without the administrator flag, so the rows depend on the allowed ids alone.
        const CategoryNode root = BuildCategorySelectionTree(kCategories, ids(allowed), false, QStringLiteral("X"));
        QTEST(CategoryTreeCondition(root, selected, subcategories), "condition");
    }

    // The live categories in tree order and one user's rights, as a plain member reads them.
    void readsCategoriesAndRights()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        QSqlQuery q(database.database());
        QVERIFY(q.exec("insert into uzytkownicy (login, imie_nazwisko) values ('anna', 'Anna') returning id"));
        QVERIFY(q.next());
        const int anna = q.value(0).toInt();
        // Inserted against their `ordering`, so the expected names show that the order comes from
        // that column and not from insertion.
        QVERIFY(q.exec("insert into kategorie_dokumentow (nazwa, parent_id, ordering) values ('Umowy', 0, 2), "
                       "('Faktury', 0, 1), ('Stare', 0, 3)"));
        // Marked as deleted but still in the table; the reading has to leave it out.
        QVERIFY(q.exec("update kategorie_dokumentow set sys_deleted = 'yes' where nazwa = 'Stare'"));
        QVERIFY(q.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) "
                                      "select %1, id from kategorie_dokumentow where nazwa = 'Umowy'")
                           .arg(anna)));
        arvena::test::MemberConnection member(database);
        // The session is bound to the user before any read, and an empty answer means that this
        // failed.
        QVERIFY(!database.bindSession(member.db(), anna).isEmpty());
        QStringList names;
        for (const CategoryRow &row : ReadCategoryRows(member.db()))
            names << row.name;
        QCOMPARE(names, (QStringList{"Faktury", "Umowy"}));
        const QSet<int> allowed = ReadAllowedCategories(anna, member.db());
        // Two live categories but a right to only one of them, so the set must hold a single id.
        QCOMPARE(allowed.size(), 1);
    }
};

// Runs without a GUI application, so no widget may be created in these tests.
QTEST_GUILESS_MAIN(TestCategorySelection)
#include "tst_categoryselection.moc"
