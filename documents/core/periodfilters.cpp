/*
 * Builds SQL conditions with a lower bound only, so dates in the future pass too.
 */
#include "documents/core/periodfilters.h"

namespace arvena::documents {

QList<fw::FilterItemSpec> PeriodFilters(const QString &column)
{
    const auto days = [&column](int n) { return QStringLiteral("%1 >= current_date - %2").arg(column).arg(n); };
    const auto months = [&column](int n) {
        // The running month counts as one, hence n - 1: on 15 May, months(3) starts at 1 March.
        return QStringLiteral("%1 >= date_trunc('month', current_date) - interval '%2 months'").arg(column).arg(n - 1);
    };
    return {{"Z ostatnich 7 dni", days(7), 1},           {"Z ostatnich 30 dni", days(30), 1, true},
            {"Z ostatnich 3 miesięcy", months(3), 1},   {"Z ostatnich 6 miesięcy", months(6), 1},
            {"Z ostatnich 12 miesięcy", months(12), 1}, {"Z ostatnich 24 miesięcy", months(24), 1}};
}

} // namespace arvena::documents
