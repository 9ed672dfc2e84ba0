#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>

// The date rules of planned stages: when a stage ends or starts, the
// document's signal and validity dates may be set to a number of days from
// that day, or cleared.
namespace arvena::proceedings {

enum class StageMoment {
    End,
    Start
};

// The six rule columns of a moment in their fixed order: set signal date,
// set validity date, clear signal date, clear validity date, days for the
// signal date, days for the validity date.
const QStringList &StageDateRuleColumns(StageMoment moment);

// The document's two dates: a local QDateTime, or a null QVariant when cleared.
struct DocumentDates {
    QVariant signal;   // data_sygnalizacji
    QVariant validity; // data_waznosci
};

// Applies one moment's six values (as text, NULL as "") to the dates: the
// set rules first, then the clear rules. Dates are whole days from `today`,
// at local midnight. Anything but exactly six values changes nothing; a set
// rule whose day count is not a number leaves its date as it was.
void ApplyStageDateRule(const QStringList &values, const QDate &today, DocumentDates &dates);

// Reads the end rules of `endingStageId` and then the start rules of
// `startingStageId` (postepowania_osoby ids; 0 or less: no stage) and applies
// them in that order, so the start wins where both touch a date. A stage that
// cannot be read is skipped.
void ApplyStageDateRules(int endingStageId, int startingStageId, const QDate &today, DocumentDates &dates,
                         const QSqlDatabase &db);

} // namespace arvena::proceedings
