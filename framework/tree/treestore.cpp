/*
 * Reads tree rows from the database and moves nodes to another parent. moveTreeNodes runs moveOne
 * for each id inside inTurn, where an exception from one step undoes the whole batch and becomes
 * false.
 */
#include "framework/tree/treestore.h"

#include "framework/core/tableref.h"
#include "framework/tree/takingturns.h"
#include "platform/db/connection.h"

#include <QSqlRecord>

namespace arvena::fw {

QVector<TreeRow> loadTreeRows(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = db::execute(db, sql, values, db::Access::Read);
    QVector<TreeRow> rows;
    while (q.next()) {
        // A null parent_id or ordering reads as 0; imageIndex keeps its default of 1.
        TreeRow row{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), {}};
        for (int c = 3; c < q.record().count(); ++c)
            row.values << q.value(c);
        rows << row;
    }
    return rows;
}

namespace {

// Whether `id` is `nodeId` or one of its ancestors, following parent_id in the
// database (a cycle already stored ends the walk instead of looping).
bool isSelfOrAncestorInDb(const QSqlDatabase &db, const QString &table, int id, int nodeId)
{
    // Climbs from nodeId: with 9 under 5, asking for id 5 and node 9 collects 9, then 5, and
    // answers true.
    QSqlQuery q =
        db::execute(db,
                    QStringLiteral("with recursive up(id, parent_id) as (select id, parent_id from %1 where id "
                                   "= ? union select t.id, t.parent_id from %1 t join up on t.id = up.parent_id "
                                   "where up.parent_id > 0) select exists(select 1 from up where id = ?)")
                        .arg(table),
                    {nodeId, id}, db::Access::Read);
    return q.next() && q.value(0).toBool();
}

void moveOne(const QSqlDatabase &db, const QString &table, int subId, int id, int newParentId)
{
    // 0 and negative parents have no chain to climb.
    if (newParentId > 0 && isSelfOrAncestorInDb(db, table, id, newParentId))
        throw Exception(QStringLiteral("A node cannot go under itself or its descendant."));
    // The row itself is left out of the maximum, so it does not count as its own sibling when the
    // parent stays the same. Live children at 1 and 2 give 3; no live child gives 1.
    QSqlQuery q =
        db::execute(db,
                    QStringLiteral("update %1 set parent_id = ?, ordering = coalesce((select max(ordering) from "
                                   "%1 where sub_id = ? and parent_id = ? and id <> ? and sys_deleted = 'no'), "
                                   "0) + 1 where id = ?")
                        .arg(table),
                    {newParentId, subId, newParentId, id, id});
    if (q.numRowsAffected() != 1)
        throw Exception(QStringLiteral("No row %1 to move.").arg(id));
}

} // namespace

bool moveTreeNodes(const QSqlDatabase &db, const QString &table, int subId, const QVector<int> &ids, int newParentId)
{
    // Moves in one tree take turns: the parent chain each reads is then the
    // one it is written against.
    return inTurn(db, QStringLiteral("tree"), table, subId, [&](const QString &ref) {
        // Each move sees the ordering its predecessor wrote, which keeps the given order.
        for (int id : ids)
            moveOne(db, ref, subId, id, newParentId);
        return true;
    });
}

} // namespace arvena::fw
