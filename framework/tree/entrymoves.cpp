#include "framework/tree/entrymoves.h"

#include "framework/core/editlock.h"
#include "framework/tree/takingturns.h"
#include "platform/db/connection.h"

#include <QSqlQuery>

namespace arvena::fw {

bool moveEntry(const QSqlDatabase &db, const QString &table, const QString &groupCode, int id, MoveDirection direction,
               int *lockHolder)
{
    if (lockHolder)
        *lockHolder = 0;
    const bool down = direction == MoveDirection::Down;
    return inTurn(db, QStringLiteral("order"), table, 0, [&](const QString &ref) {
        // The window that holds the entry would write its old place back.
        if (const int holder = EditLock::liveHolder(db, table, id)) {
            if (lockHolder)
                *lockHolder = holder;
            return false;
        }
        // The live entries of the group; every step of a move stays in them.
        const QString live = groupCode + QStringLiteral("sys_deleted = 'no'");
        const auto number = [&db](const QString &sql, const QVariantList &values) {
            QSqlQuery q = db::execute(db, sql, values, db::Access::Read);
            return q.next() ? q.value(0).toInt() : 0;
        };
        const auto edge = [&](bool highest) {
            return number(QStringLiteral("select coalesce(%1(ordering), 0) from %2 where %3")
                              .arg(highest ? QStringLiteral("max") : QStringLiteral("min"), ref, live),
                          {});
        };
        const auto setOrdering = [&](int to, int from) {
            db::execute(db, QStringLiteral("update %1 set ordering = ? where %2 and ordering = ?").arg(ref, live),
                        {to, from});
        };
        const int current = number(QStringLiteral("select ordering from %1 where id = ?").arg(ref), {id});
        if (current == edge(down)) {
            // Past the edge: every entry shifts one place and this one takes the other end.
            const int otherEnd = edge(!down);
            db::execute(db, QStringLiteral("update %1 set ordering = ordering %2 1 where %3")
                                .arg(ref, down ? QStringLiteral("+") : QStringLiteral("-"), live));
            setOrdering(otherEnd, edge(down));
            return true;
        }
        const int neighbour =
            number(QStringLiteral("select ordering from %1 where %2 and ordering %3 ? order by ordering %4 limit 1")
                       .arg(ref, live, down ? QStringLiteral(">") : QStringLiteral("<"),
                            down ? QStringLiteral("asc") : QStringLiteral("desc")),
                   {current});
        // The entry waits at 0 while the neighbour takes its place.
        setOrdering(0, current);
        setOrdering(current, neighbour);
        setOrdering(neighbour, 0);
        return true;
    });
}

} // namespace arvena::fw
