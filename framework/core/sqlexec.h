#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace arvena::fw {

// Prepares and runs one statement with its "?" placeholders bound in order
// (prepared per use, never kept). Date-times are bound as wall-clock text so
// that no time-zone conversion happens on the way. Throws arvena::Exception
// with the driver's message.
QSqlQuery execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// A value as the binder sends it (date-times as "yyyy-MM-dd hh:mm:ss.zzz").
QVariant bindable(const QVariant &value);

// `dbo."<table>"` (lower case, as every table is created) for a name that passes the identifier check; throws
// arvena::Exception for any other.
QString tableRef(const QString &table);

} // namespace arvena::fw
