#include "framework/tree/entrymoves.h"

#include "framework/core/editlock.h"
#include "framework/core/tableref.h"
#include "framework/tree/takingturns.h"
#include "platform/db/connection.h"
#include "shell/helpers/sqlhelpers.h"

namespace arvena::fw {

namespace {

// What a finished move keeps: as many distinct live orderings as before, and
// no more of them at 0, the value an entry is parked at while it swaps places.
QString orderingShape(const QSqlDatabase &db, const QString &table, const QString &groupCode)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select count(distinct ordering), count(*) filter (where ordering = 0) "
                                             "from %1 where %2sys_deleted = 'no'")
                                  .arg(table, groupCode),
                              {}, db::Access::Read);
    return q.next() ? q.value(0).toString() + QLatin1Char('/') + q.value(1).toString() : QString();
}

} // namespace

bool moveEntry(const QSqlDatabase &db, const QString &table, const QString &groupCode, int id, MoveDirection direction,
               int *lockHolder)
{
    if (lockHolder)
        *lockHolder = 0;
    return inTurn(db, QStringLiteral("order"), table, 0, [&](const QString &ref) {
        // The window that holds the entry would write its old place back.
        if (const int holder = EditLock::liveHolder(db, table, id)) {
            if (lockHolder)
                *lockHolder = holder;
            return false;
        }
        const QString before = orderingShape(db, ref, groupCode);
        // The helpers hide a failing step behind a savepoint; the orderings
        // tell whether every step took effect.
        if (direction == MoveDirection::Up)
            MoveRecordUp(table.toLower(), groupCode, id, db);
        else
            MoveRecordDown(table.toLower(), groupCode, id, db);
        return orderingShape(db, ref, groupCode) == before;
    });
}

} // namespace arvena::fw
