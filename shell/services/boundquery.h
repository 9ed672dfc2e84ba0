#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace arvena::services {

using Binding = std::pair<const char *, QVariant>;

// Prepares and runs one statement with its values bound (never formatted into
// the text). Returns the active query; throws arvena::Exception with the
// driver's message (and keeps the SQL for AppError) when it fails.
QSqlQuery execBound(const QSqlDatabase &db, const QString &sql, std::initializer_list<Binding> values = {});

} // namespace arvena::services
