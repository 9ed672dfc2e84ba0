/*
 * Checks against a real database that categories are linked to and unlinked from their owners
 * without touching other owners. One test runs once per link table: it creates two owners and
 * three categories, adds and removes links through CategoryLinks, and reads the outcome back with
 * that class's own list query.
 */
#include "documents/core/categorylinks.h"
#include "platform/db/connection.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::documents::CategoryLinks;
using arvena::documents::kDocumentCategoryLinks;
using arvena::documents::kFileTemplateCategoryLinks;

namespace {
// Expects SQL ending in "returning id" and gives that id, or 0 when no row comes back.
int insert(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql, values);
    return q.next() ? q.value(0).toInt() : 0;
}

// Passing "yes" as the last argument makes a category that counts as deleted.
int addCategory(const QSqlDatabase &db, const QString &name, const QString &deleted = QStringLiteral("no"))
{
    return insert(db,
                  QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_deleted, sys_user) "
                                 "values (?, 0, 1, ?, 0) returning id"),
                  {name, deleted});
}

// The owner's linked category names, by name.
QStringList linked(const CategoryLinks &links, const QSqlDatabase &db, int owner)
{
    // Relies on the list query giving the category name as its third column and sorting by it.
    QStringList names;
    QSqlQuery q = db::execute(db, links.listQuery(), {owner}, db::Access::Read);
    while (q.next())
        names << q.value(2).toString();
    return names;
}
} // namespace

// Both link tables behave alike: the document's categories and a file template's.
class TestCategoryLinks : public QObject {
    Q_OBJECT
private slots:
    void linksAddedAndRemoved_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("documents") << kDocumentCategoryLinks.table;
        QTest::newRow("file templates") << kFileTemplateCategoryLinks.table;
    }

    // Only live categories the owner does not have yet are linked; removing
    // touches only the owner's own links.
    void linksAddedAndRemoved()
    {
        QFETCH(QString, table);
        test::TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        // The table name in the row selects both the table of owners and the matching link
        // description, which must belong together.
        const bool documents = table == kDocumentCategoryLinks.table;
        const QString owners = documents ? QStringLiteral("dokumenty") : QStringLiteral("szablony_dokumentow");
        const int owner = insert(db, QStringLiteral("insert into %1 (sys_user) values (0) returning id").arg(owners));
        const int other = insert(db, QStringLiteral("insert into %1 (sys_user) values (0) returning id").arg(owners));
        const CategoryLinks links(db, documents ? kDocumentCategoryLinks : kFileTemplateCategoryLinks, 0);
        const int umowy = addCategory(db, QStringLiteral("Umowy"));
        const int faktury = addCategory(db, QStringLiteral("Faktury"));
        const int stare = addCategory(db, QStringLiteral("Stare"), QStringLiteral("yes"));

        QVERIFY(links.add(owner, {umowy}) > 0);
        // Of the three, Stare is deleted and Umowy already linked, so just Faktury is added.
        // `last` is the id of that link, as its removal further down shows.
        const int last = links.add(owner, {stare, umowy, faktury});
        QVERIFY(last > 0);
        // 0 reports that nothing was added, both for categories already linked and for an empty
        // list.
        QCOMPARE(links.add(owner, {umowy, faktury}), 0);
        QCOMPARE(links.add(owner, {}), 0);
        QVERIFY(links.add(other, {umowy}) > 0);
        QCOMPARE(linked(links, db, owner), (QStringList{"Faktury", "Umowy"}));

        links.remove(other, {last}); // not the other owner's link: nothing
        QCOMPARE(linked(links, db, owner), (QStringList{"Faktury", "Umowy"}));
        links.remove(owner, {last});
        QCOMPARE(linked(links, db, owner), (QStringList{"Umowy"}));
        QCOMPARE(linked(links, db, other), (QStringList{"Umowy"}));
    }
};

QTEST_GUILESS_MAIN(TestCategoryLinks)
#include "tst_categorylinks.moc"
