#pragma once
#include <QString>

namespace arvena::fw {

// `dbo."<table>"` (lower case, as every table is created) for a name that
// passes the identifier check; throws arvena::Exception for any other.
QString tableRef(const QString &table);

} // namespace arvena::fw
