#pragma once
#include "framework/core/fielddesc.h"

#include <QList>

namespace arvena::documents {

// The registers' "Z ostatnich ..." filter group (group 1; "Z ostatnich 30
// dni" checked at design) on a date column: the last 7 and 30 days counted back from
// today, the last 3, 6, 12 and 24 months counted from this month's start.
QList<fw::FilterItemSpec> PeriodFilters(const QString &column);

} // namespace arvena::documents
