#pragma once
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace arvena::fw {

// Runs `work` in a read-committed transaction that first waits for its turn
// among the clients doing work of the same `kind` on `table` (and `key`), and
// commits when `work` answers true. False when `work` answers false, the
// table name is unsafe or the database fails (all rolled back); a lost
// connection is thrown. `work` gets the quoted table.
bool inTurn(const QSqlDatabase &db, const QString &kind, const QString &table, int key,
            const std::function<bool(const QString &tableRef)> &work);

} // namespace arvena::fw
