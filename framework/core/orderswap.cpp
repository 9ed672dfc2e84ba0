/*
 * Moves a row one place up or down among the rows of its owner by exchanging ordering values with
 * the nearest one. Both rows are locked while read, and both updates share one transaction, so the
 * order is never left half changed.
 */
#include "framework/core/orderswap.h"

#include "framework/core/transaction.h"
#include "platform/db/connection.h"

#include <QSqlQuery>

namespace arvena::fw {

bool SwapWithNeighbour(const QSqlDatabase &db, const QString &table, const QString &ownerColumn, int ownerId, int rowId,
                       bool up)
{
    Transaction tx(db);
    QSqlQuery current = db::execute(
        db, QStringLiteral("select ordering from %1 where id = ? and %2 = ? for update").arg(table, ownerColumn),
        {rowId, ownerId});
    // No such row under this owner.
    if (!current.next())
        return false;
    const QVariant ordering = current.value(0);
    // Up takes the largest smaller value, down the smallest larger one; at either end there is
    // none and nothing changes.
    QSqlQuery neighbour = db::execute(db,
                                      QStringLiteral("select id, ordering from %1 where %2 = ? and ordering %3 ? "
                                                     "order by ordering %4 limit 1 for update")
                                          .arg(table, ownerColumn, up ? QStringLiteral("<") : QStringLiteral(">"),
                                               up ? QStringLiteral("desc") : QString()),
                                      {ownerId, ordering});
    if (!neighbour.next())
        return false;
    const QString update = QStringLiteral("update %1 set ordering = ? where id = ?").arg(table);
    // With orderings 3 and 5, moving the first row down gives the neighbour 3 and the row 5.
    db::execute(db, update, {ordering, neighbour.value(0)});
    db::execute(db, update, {neighbour.value(1), rowId});
    tx.commit();
    return true;
}

} // namespace arvena::fw
