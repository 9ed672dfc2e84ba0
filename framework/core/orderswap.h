#pragma once
#include <QSqlDatabase>
#include <QString>

namespace arvena::fw {

// Swaps the `ordering` of a child row with its nearest neighbour among the
// rows of the same owner: the next lower one when `up`, else the next higher
// one. Both rows change in one transaction or neither does; false when the
// row is already at that end (no wrap-around). Table and column names are
// the caller's own constants. Throws arvena::Exception on a database error.
bool SwapWithNeighbour(const QSqlDatabase &db, const QString &table, const QString &ownerColumn, int ownerId, int rowId,
                       bool up);

} // namespace arvena::fw
