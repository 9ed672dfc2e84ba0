#pragma once
#include "framework/tree/treenesting.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace arvena::fw {

// Reads the rows of a tree: `sql` selects id, parent_id and ordering first,
// then the shown columns. Throws the connection layer's exceptions.
QVector<TreeRow> loadTreeRows(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// Moves rows of a tree dictionary under `newParentId` (0: the top level) as
// the last of its live children of sub_id `subId`, in the order given: the
// parent and the ordering of every row in one transaction. Moves in one tree
// take turns, and the parent chain is checked in the database, so that two
// clients cannot hang two nodes under each other. False, with nothing
// written, when a row would go under itself or one of its descendants, a row
// is missing, the table name is unsafe or the database refuses; a lost connection is thrown.
bool moveTreeNodes(const QSqlDatabase &db, const QString &table, int subId, const QVector<int> &ids, int newParentId);

} // namespace arvena::fw
