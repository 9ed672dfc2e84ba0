#pragma once
#include <QSqlDatabase>
#include <QString>

namespace arvena::fw {

enum class MoveDirection {
    Up,  // to the lower ordering; the first entry goes to the end
    Down // to the higher ordering; the last entry goes to the front
};

// Moves an entry of an ordered dictionary (or a node among its siblings) one
// place within its group (`groupCode`: empty or SQL ending in "and ") in a
// transaction of its own. Moves in one table take turns, so that two clients
// moving in one group keep distinct orderings; a move whose steps did not all
// succeed is rolled back instead of leaving an entry parked at ordering 0.
// An entry whose edit lock a live client holds is not moved: its holder goes
// to `*lockHolder` (when given; 0 otherwise).
// False when nothing was moved for these reasons, for an unsafe table name or
// a database error; a lost connection is thrown.
bool moveEntry(const QSqlDatabase &db, const QString &table, const QString &groupCode, int id, MoveDirection direction,
               int *lockHolder = nullptr);

} // namespace arvena::fw
