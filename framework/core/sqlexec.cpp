/*
 * Prepares what a statement needs before it reaches db::execute: execSql passes each value through
 * bindable, and tableRef gives callers the quoted name of a table, which no placeholder can stand
 * for.
 */
#include "framework/core/sqlexec.h"

#include "platform/system/exception.h"

#include <QDateTime>

namespace arvena::fw {

QVariant bindable(const QVariant &value)
{
    // A null date-time skips the conversion and stays a null; formatted, it would become empty
    // text.
    if (value.typeId() == QMetaType::QDateTime && !value.isNull())
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return value;
}

QSqlQuery execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &values, db::Access access)
{
    QVariantList bound;
    bound.reserve(values.size());
    for (const QVariant &v : values)
        bound << bindable(v);
    return db::execute(db, sql, bound, access);
}

QString tableRef(const QString &table)
{
    if (!db::isSafeIdentifier(table))
        throw Exception(QStringLiteral("Niedozwolona nazwa tabeli: \"%1\".").arg(table));
    return QStringLiteral("dbo.") + db::quoteIdentifier(table.toLower());
}

} // namespace arvena::fw
