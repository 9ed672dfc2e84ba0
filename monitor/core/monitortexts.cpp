/*
 * Builds the balloon texts and one-line cell texts of the monitor, and passes the switch of the
 * control texts on to the platform.
 */
#include "monitor/core/monitortexts.h"

#include "platform/system/controlstrings.h"

namespace arvena::monitor {

QString BalloonText(int proceedings, int tasks)
{
    if (proceedings > 0 && tasks > 0)
        return QStringLiteral("Masz nowe postępowania i zadania wymagające Twojego działania.");
    if (tasks > 0)
        return QStringLiteral("Masz nowe zadania wymagające Twojego działania.");
    if (proceedings > 0)
        return QStringLiteral("Masz nowe postępowania wymagające Twojego działania.");
    return {};
}

QString ShortenCellText(const QString &text, int limit)
{
    // The added blank guarantees that the search below finds one at or after the limit, even when
    // the text ends in one long word.
    QString s = text + QLatin1Char(' ');
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1String("  "), QLatin1String(" "));
    if (s.size() <= limit)
        return s;
    // With limit 5, "abc defgh ij" is cut at the blank at index 9 and becomes "abc defgh...".
    const qsizetype blank = s.indexOf(QLatin1Char(' '), limit);
    return s.left(blank) + QStringLiteral("...");
}

void SetPolishCxTexts()
{
    SetResourcesStrings();
}

} // namespace arvena::monitor
