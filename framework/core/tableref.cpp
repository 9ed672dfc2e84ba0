/*
 * Builds quoted SQL text for a table name that passes the check, lowering its case first because
 * quoting makes case significant.
 */
#include "framework/core/tableref.h"

#include "platform/db/connection.h"
#include "platform/system/exception.h"

namespace arvena::fw {

QString tableRef(const QString &table)
{
    if (!db::isSafeIdentifier(table))
        throw Exception(QStringLiteral("Niedozwolona nazwa tabeli: \"%1\".").arg(table));
    return QStringLiteral("dbo.") + db::quoteIdentifier(table.toLower());
}

} // namespace arvena::fw
