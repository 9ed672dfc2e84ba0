#include "framework/core/sqlexec.h"

#include "platform/db/connection.h"
#include "platform/system/exception.h"

#include <QDateTime>
#include <QSqlError>

namespace arvena::fw {

QVariant bindable(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime && !value.isNull())
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return value;
}

QSqlQuery execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The server prepares only queries and data changes: the rest runs as is.
    if (values.isEmpty()) {
        if (!q.exec(sql))
            throw Exception(db::errorText(q.lastError()));
        return q;
    }
    if (!q.prepare(sql))
        throw Exception(db::errorText(q.lastError()));
    for (const QVariant &v : values)
        q.addBindValue(bindable(v));
    if (!q.exec())
        throw Exception(db::errorText(q.lastError()));
    return q;
}

QString tableRef(const QString &table)
{
    if (!db::isSafeIdentifier(table))
        throw Exception(QStringLiteral("Niedozwolona nazwa tabeli: \"%1\".").arg(table));
    return QStringLiteral("dbo.") + db::quoteIdentifier(table.toLower());
}

} // namespace arvena::fw
