#pragma once
#include <QString>

namespace arvena::monitor {

inline QString MonitorTitle()
{
    return QStringLiteral("Vantorel Arvena Monitor");
}

// The balloon for P waiting proceedings and Z due tasks with a pending
// reminder (untranslated); empty: no balloon.
QString BalloonText(int proceedings, int tasks);

// A cell text on one line (CR and LF as blanks, double blanks single), cut at
// the first blank after `limit` characters with "..." after it.
QString ShortenCellText(const QString &text, int limit);

// Switches the platform controls' texts (grid, editors) to Polish for every
// language but "en"; called once at start, before any window exists.
void SetPolishCxTexts();

} // namespace arvena::monitor
