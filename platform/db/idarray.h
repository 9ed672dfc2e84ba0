#pragma once
#include <QList>
#include <QString>

namespace arvena::db {

// Ids as one PostgreSQL array literal ("{1,2,3}"), bound as a value and cast
// in the statement ("= any(?::int[])"), so a list of any length is one value.
QString idArray(const QList<int> &ids);

} // namespace arvena::db
