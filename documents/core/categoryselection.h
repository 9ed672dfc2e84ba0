#pragma once
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The category selection tree of the template and proceedings registers:
// the document categories a user may use, under one special node, and the
// condition that the selected node puts on a register's rows.
namespace arvena::documents {

// A live category as read: its id, its parent (0 at the top) and its name.
struct CategoryRow {
    int id = 0;
    int parentId = 0;
    QString name;
};

struct CategoryNode {
    int id = 0; // -1: the special node
    QString name;
    bool allowed = false;
    QList<CategoryNode> children;
};

// The id of the special node above every category.
constexpr int AllCategoriesNode = -1;

// Builds the tree from the categories in their order (by parent, then
// ordering): each under its parent (at the top when the parent is missing
// or the parents run in a circle), all under the special node named
// `rootName`; a category in `allowedIds` (every one when `allAllowed`) and
// all below it are allowed; a node that is not allowed stays only as the way
// to an allowed one below it.
CategoryNode BuildCategorySelectionTree(const QList<CategoryRow> &categories, const QSet<int> &allowedIds,
                                        bool allAllowed, const QString &rootName);

// The condition on `column` (the row's category; null when it has none) of
// the node `selectedId`: with subcategories the allowed ids of the node and
// all below it (the special node adds the rows without a category); without,
// the node's own id when allowed, and on the special node only the rows
// without a category.
QString CategoryTreeCondition(const CategoryNode &root, int selectedId, bool subcategories,
                              const QString &column = QStringLiteral("SPK.kategoria_id"));

// What the selected node lets through, for registers whose rows have several
// categories: the rows with one of `ids`, and with `uncategorised` the rows
// without any. `any` is false when no node is selected (no condition).
struct CategorySelection {
    bool any = false;
    QStringList ids;
    bool uncategorised = false;
};
CategorySelection SelectedCategories(const CategoryNode &root, int selectedId, bool subcategories);

// The live categories in tree order, and the categories `userId` may use.
QList<CategoryRow> ReadCategoryRows(const QSqlDatabase &db);
QSet<int> ReadAllowedCategories(int userId, const QSqlDatabase &db);

} // namespace arvena::documents
