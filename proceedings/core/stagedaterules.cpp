/*
 * Works out how a document's signal and validity dates change when one stage ends and another
 * starts. For each stage it reads six rule columns from postepowania_osoby, then applies them to
 * the caller's DocumentDates in memory; nothing is written to the database here. The ending stage
 * goes first, so the starting stage works on its result.
 */
#include "proceedings/core/stagedaterules.h"

#include "shell/core/helpers/sqlhelpers.h"

#include <QTime>

namespace arvena::proceedings {

namespace {
const QString kYes = QStringLiteral("yes");

// Whole days from today at local midnight: counted in calendar days, so a
// change of daylight-saving time in between does not move the hour.
QVariant daysFrom(const QDate &today, int days)
{
    return QDateTime(today.addDays(days), QTime(0, 0));
}

void setDate(const QString &flag, const QString &days, const QDate &today, QVariant &date)
{
    if (flag != kYes)
        return;
    // An empty or non-numeric day count leaves the date as it was; a negative one gives a day
    // before today.
    bool ok = false;
    const int count = days.trimmed().toInt(&ok);
    if (ok)
        date = daysFrom(today, count);
}

void applyStage(int stageId, StageMoment moment, const QDate &today, DocumentDates &dates, const QSqlDatabase &db)
{
    if (stageId <= 0)
        return;
    QStringList values;
    GetSQLRowValues(SqlCommand(QStringLiteral("select %1 from postepowania_osoby where id = ?")
                                   .arg(StageDateRuleColumns(moment).join(QStringLiteral(", "))),
                               {stageId}),
                    values, db);
    ApplyStageDateRule(values, today, dates);
}
} // namespace

const QStringList &StageDateRuleColumns(StageMoment moment)
{
    // The order is a contract with ApplyStageDateRule, which reads by position: two set flags, two
    // clear flags, two day counts, signal before validity in each pair.
    static const QStringList end{
        QStringLiteral("zakonczenie_ustaw_date_sygnalizacji"),   QStringLiteral("zakonczenie_ustaw_date_waznosci"),
        QStringLiteral("zakonczenie_wyczysc_date_sygnalizacji"), QStringLiteral("zakonczenie_wyczysc_date_waznosci"),
        QStringLiteral("data_sygnalizacji_dni_od_zakonczenia"),  QStringLiteral("data_waznosci_dni_od_zakonczenia")};
    static const QStringList start{
        QStringLiteral("rozpoczecie_ustaw_date_sygnalizacji"),   QStringLiteral("rozpoczecie_ustaw_date_waznosci"),
        QStringLiteral("rozpoczecie_wyczysc_date_sygnalizacji"), QStringLiteral("rozpoczecie_wyczysc_date_waznosci"),
        QStringLiteral("data_sygnalizacji_dni_od_rozpoczecia"),  QStringLiteral("data_waznosci_dni_od_rozpoczecia")};
    return moment == StageMoment::End ? end : start;
}

void ApplyStageDateRule(const QStringList &values, const QDate &today, DocumentDates &dates)
{
    if (values.size() != 6)
        return;
    setDate(values[0], values[4], today, dates.signal);
    setDate(values[1], values[5], today, dates.validity);
    // Clearing comes after setting, so with both flags at "yes" the date ends up null.
    if (values[2] == kYes)
        dates.signal = QVariant();
    if (values[3] == kYes)
        dates.validity = QVariant();
}

void ApplyStageDateRules(int endingStageId, int startingStageId, const QDate &today, DocumentDates &dates,
                         const QSqlDatabase &db)
{
    // If the ending stage sets 14 days and the starting one 3, the date is today plus 3.
    applyStage(endingStageId, StageMoment::End, today, dates, db);
    applyStage(startingStageId, StageMoment::Start, today, dates, db);
}

} // namespace arvena::proceedings
