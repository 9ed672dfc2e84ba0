/*
 * Turns flat category rows and a user's allowed ids into a pruned tree, and a selected node of
 * that tree into an SQL condition. ReadCategoryRows and ReadAllowedCategories supply the input,
 * BuildCategorySelectionTree nests and prunes it, and CategoryTreeCondition words what
 * SelectedCategories finds for the node. The tree has to be built first, because the selection is
 * looked up in it: an id that pruning dropped counts as no selection.
 */
#include "documents/core/categoryselection.h"

#include "platform/db/connection.h"

#include <QHash>
#include <QSqlQuery>

namespace arvena::documents {

namespace {
// Whether following the parents from `id` reaches the top (and not a circle).
bool reachesTop(int id, const QHash<int, int> &parentOf)
{
    // The ids already passed; without them 1 under 2 and 2 under 1 would loop without end. A
    // category that merely hangs below such a circle gets false too and so also goes to the top.
    QSet<int> seen;
    while (parentOf.contains(id)) {
        if (seen.contains(id))
            return false;
        seen.insert(id);
        const int parent = parentOf.value(id);
        if (parent <= 0 || !parentOf.contains(parent))
            return true;
        id = parent;
    }
    return true;
}

// Permission flows downwards: a node's own flag is handed to its children as `inherited`. The
// recursion ends because `childrenOf` holds only rows whose parents reach the top.
CategoryNode buildNode(const CategoryRow &row, const QHash<int, QList<CategoryRow>> &childrenOf,
                       const QSet<int> &allowedIds, bool allAllowed, bool inherited)
{
    CategoryNode node{row.id, row.name, inherited || allAllowed || allowedIds.contains(row.id), {}};
    for (const CategoryRow &child : childrenOf.value(row.id))
        node.children.append(buildNode(child, childrenOf, allowedIds, allAllowed, node.allowed));
    return node;
}

// Drops the nodes that are not allowed and lead to no allowed node; true when
// `node` itself stays.
bool prune(CategoryNode &node)
{
    // Children are pruned first, since whether a node leads to an allowed one is known only
    // afterwards. The node's own removal is left to the caller, which owns the list it sits in.
    bool leads = false;
    for (auto it = node.children.begin(); it != node.children.end();) {
        if (prune(*it)) {
            leads = true;
            ++it;
        } else {
            it = node.children.erase(it);
        }
    }
    return node.allowed || leads;
}

const CategoryNode *find(const CategoryNode &node, int id)
{
    if (node.id == id)
        return &node;
    for (const CategoryNode &child : node.children)
        if (const CategoryNode *found = find(child, id))
            return found;
    return nullptr;
}

void allowedIds(const CategoryNode &node, QStringList &out)
{
    // The special node is marked allowed, but its -1 is not a category id and has to stay out of
    // the list.
    if (node.allowed && node.id != AllCategoriesNode)
        out << QString::number(node.id);
    for (const CategoryNode &child : node.children)
        allowedIds(child, out);
}
} // namespace

CategoryNode BuildCategorySelectionTree(const QList<CategoryRow> &categories, const QSet<int> &allowed,
                                        bool allAllowed, const QString &rootName)
{
    QHash<int, int> parentOf;
    for (const CategoryRow &row : categories)
        parentOf.insert(row.id, row.parentId);
    QHash<int, QList<CategoryRow>> childrenOf;
    QList<CategoryRow> top;
    for (const CategoryRow &row : categories) {
        // With rows 1 (parent 0), 2 (parent 1) and 3 (parent 9, not among the rows), 2 goes under
        // 1, while 1 and 3 go to the top.
        const bool nested = row.parentId > 0 && parentOf.contains(row.parentId) && reachesTop(row.id, parentOf);
        (nested ? childrenOf[row.parentId] : top).append(row);
    }
    CategoryNode root{AllCategoriesNode, rootName, true, {}};
    for (const CategoryRow &row : top) {
        CategoryNode node = buildNode(row, childrenOf, allowed, allAllowed, false);
        if (prune(node))
            root.children.append(node);
    }
    return root;
}

CategorySelection SelectedCategories(const CategoryNode &root, int selectedId, bool subcategories)
{
    const CategoryNode *node = find(root, selectedId);
    if (!node)
        return {};
    CategorySelection selection;
    selection.any = true;
    const bool special = node->id == AllCategoriesNode;
    // A node kept only as the way to an allowed one gives -1, a condition that is meant to match
    // no category; an empty list would leave the register without a condition.
    if (!subcategories) {
        if (special)
            selection.uncategorised = true;
        else
            selection.ids << QString::number(node->allowed ? node->id : -1);
        return selection;
    }
    allowedIds(*node, selection.ids);
    if (selection.ids.isEmpty())
        selection.ids << QStringLiteral("-1");
    selection.uncategorised = special;
    return selection;
}

// The parts are joined by a bare `or`, so a caller that adds conditions with `and` has to bracket
// the result. Allowed ids 4 and 7 under the special node give `SPK.kategoria_id in (4,7) or
// SPK.kategoria_id is null`; an unknown node gives an empty text.
QString CategoryTreeCondition(const CategoryNode &root, int selectedId, bool subcategories, const QString &column)
{
    const CategorySelection selection = SelectedCategories(root, selectedId, subcategories);
    QStringList parts;
    if (selection.ids.size() == 1 && selection.ids.first() == QLatin1String("-1") && !subcategories)
        parts << column + QStringLiteral(" = -1");
    else if (!selection.ids.isEmpty())
        parts << QStringLiteral("%1 in (%2)").arg(column, selection.ids.join(QLatin1Char(',')));
    if (selection.uncategorised)
        parts << column + QStringLiteral(" is null");
    return parts.join(QStringLiteral(" or "));
}

// The tree keeps siblings in row order, so `ordering, id` decides how they are shown. A child of a
// deleted category is still read and lands at the top.
QList<CategoryRow> ReadCategoryRows(const QSqlDatabase &db)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select id, coalesce(parent_id, 0), dbo.UnQuotText(nazwa) from "
                                             "kategorie_dokumentow where sys_deleted = 'no' order by parent_id, "
                                             "ordering, id"),
                              {}, db::Access::Read);
    QList<CategoryRow> rows;
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return rows;
}

QSet<int> ReadAllowedCategories(int userId, const QSqlDatabase &db)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select kategoria_id from uzytkownicy_uprawnienia_kategorie_dok where "
                                             "sys_deleted = 'no' and uzytkownik_id = ?"),
                              {userId}, db::Access::Read);
    QSet<int> ids;
    while (q.next())
        ids.insert(q.value(0).toInt());
    return ids;
}

} // namespace arvena::documents
