// Which documents a member's categories let him read, for every shape of a
// document's category links: the server's policy and the document register
// agree, links that are deleted count for nothing, and a link to no category
// or to one that does not exist hides the document as one to a category of
// someone else's does.
#include "documents/core/categoryselection.h"
#include "documents/core/documentregister.h"
#include "tests/db/functions/dbtest.h"

using namespace arvena;
using namespace arvena::test;

class TestDbCategorySight : public DbTestCase {
    Q_OBJECT

private slots:
    void linksDecideAsTheRegisterDoes_data();
    void linksDecideAsTheRegisterDoes();
};

void TestDbCategorySight::linksDecideAsTheRegisterDoes_data()
{
    // Each link: "mine" (his category), "below" (its subcategory), "other",
    // "none" (no category), "gone" (a category that does not exist); with
    // "-deleted" a link that was removed.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("seen");
    QTest::newRow("no links") << QStringList{} << true;
    QTest::newRow("his category") << QStringList{"mine"} << true;
    QTest::newRow("its subcategory") << QStringList{"below"} << true;
    QTest::newRow("another category") << QStringList{"other"} << false;
    QTest::newRow("his and another") << QStringList{"other", "mine"} << true;
    QTest::newRow("another one removed") << QStringList{"other-deleted"} << true;
    QTest::newRow("his one removed") << QStringList{"mine-deleted", "other"} << false;
    QTest::newRow("no category") << QStringList{"none"} << false;
    QTest::newRow("category that does not exist") << QStringList{"gone"} << false;
    QTest::newRow("no category beside his") << QStringList{"none", "below"} << true;
}

void TestDbCategorySight::linksDecideAsTheRegisterDoes()
{
    QFETCH(QStringList, links);
    QFETCH(bool, seen);
    const QSqlDatabase d = db();
    const int user = addUser(d, "ewa");
    const int type = insertId(d, "insert into typy_dokumentow (nazwa) values ('Umowa')");
    const int mine = insertId(d, "insert into kategorie_dokumentow (nazwa) values ('Kadry')");
    const QMap<QString, QVariant> categories{
        {"mine", mine},
        {"below", insertId(d, "insert into kategorie_dokumentow (nazwa, parent_id) values ('Urlopy', ?)", {mine})},
        {"other", insertId(d, "insert into kategorie_dokumentow (nazwa) values ('Zarząd')")},
        {"none", QVariant(QMetaType(QMetaType::Int))},
        {"gone", 999999}};
    QVERIFY(run(d, "insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)", {user, type}));
    QVERIFY(run(d, "insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) values (?, ?)",
                {user, mine}));
    const int doc = insertId(d, "insert into dokumenty (nazwa, typ_dokumentu_id) values ('Umowa', ?)", {type});
    for (const QString &link : links) {
        const QString category = link.section(QLatin1Char('-'), 0, 0);
        QVERIFY(categories.contains(category));
        QVERIFY(run(d, "insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_deleted) values (?, ?, ?)",
                    {doc, categories[category], link.endsWith("-deleted") ? "yes" : "no"}));
    }

    const documents::CategoryNode root = documents::BuildCategorySelectionTree(
        documents::ReadCategoryRows(d), documents::ReadAllowedCategories(user, d), false, "*");
    const QString condition = documents::DocumentCategoryCondition(
        documents::SelectedCategories(root, documents::AllCategoriesNode, true));
    QVERIFY(!condition.isEmpty());
    QCOMPARE(value(d, QStringLiteral("select count(*) from dokumenty K where %1").arg(condition)).toInt(), seen ? 1 : 0);

    MemberConnection member(*database());
    QVERIFY(!bindSession(member.db(), user).isEmpty());
    QCOMPARE(value(member.db(), "select count(*) from dokumenty").toInt(), seen ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestDbCategorySight)
#include "tst_dbcategorysight.moc"
