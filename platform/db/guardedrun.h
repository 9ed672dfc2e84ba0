#pragma once
// Inside the database layer only: what execute() does around one statement
// (noticing a lost connection before and after it, reopening, repeating a
// cut-off read once), for the statements that do not go through QSqlQuery.
#include "platform/db/connection.h"

#include <functional>

struct pg_conn;

namespace arvena::db {

// Why one try of a statement failed: the message and the SQLSTATE (empty
// when the statement never reached the server).
struct Failure {
    QString cause;
    QString sqlState;
};

// Tries the statement once; false with the failure filled in when it failed.
using Attempt = std::function<bool(Failure &failure)>;

// Runs `tryOnce` on `db` under the rules of execute(); throws DatabaseError /
// ConnectionLost as it does.
void runGuarded(const QSqlDatabase &db, const QString &sql, Access access, const Attempt &tryOnce);

// True while restore hooks run on this thread: a connection lost under them
// is not reopened from inside them.
bool isRestoring();

// A connection whose restore hooks failed is closed yet still to be reopened.
void markUnrestored(const QString &connectionName, bool unrestored);
bool isUnrestored(const QString &connectionName);

// Drops the restore hooks of a connection that goes away.
void forgetRestoreHooks(const QString &connectionName) noexcept;

// The libpq connection under an open QPSQL connection; nullptr otherwise.
pg_conn *pgConnection(const QSqlDatabase &db);

} // namespace arvena::db
