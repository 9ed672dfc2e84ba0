#pragma once
#include "platform/db/connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace arvena::fw {

// One statement through the connection layer with its "?" placeholders bound
// in order (prepared per use, never kept). Date-times are bound as wall-clock
// text so that no time-zone conversion happens on the way. Throws the
// connection layer's exceptions.
QSqlQuery execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {},
                  db::Access access = db::Access::Write);

// A value as the binder sends it (date-times as "yyyy-MM-dd hh:mm:ss.zzz").
QVariant bindable(const QVariant &value);

// `dbo."<table>"` (lower case, as every table is created) for a name that
// passes the identifier check; throws arvena::Exception for any other.
QString tableRef(const QString &table);

} // namespace arvena::fw
