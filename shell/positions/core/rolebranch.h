#pragma once
#include <QSqlDatabase>

namespace arvena {

// Copies the node `sourceId` of the positions tree with all its descendants,
// deleted ones included (they stay marked), as a new top-level branch: each
// copy keeps its name, kind, sub id, ordering, deleted mark and author, and
// hangs under the copy of its parent. Assignments of users are not copied.
// One statement, so a failure copies nothing. Returns the id of the copied
// node, 0 when there is no such node; throws the connection layer's exceptions.
int duplicateRoleBranch(const QSqlDatabase &db, int sourceId);

} // namespace arvena
