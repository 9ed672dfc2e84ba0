#pragma once
#include <QDate>
#include <QString>
#include <QVariantList>

#include <optional>

namespace arvena {

// The four statistical reports of the report settings windows.
enum class StatisticsReport {
    ProceedingsLength = 1, // finished proceedings and their lengths
    StagesLength,          // stage handling times per user
    OpenedProceedings,     // running proceedings
    DataChanges            // history of changes in documents
};

// What the windows let the user choose. Labels are as shown; the queries put
// them in stored form, where templates turn them back with UnQuotText.
struct StatisticsFilter {
    std::optional<QDate> from; // period, both days inclusive; none: no period
    std::optional<QDate> to;
    int typeId = 0; // 0: all types
    QString typeName;
    int categoryId = 0; // 0: all categories
    QString categoryPath;
    int userId = 0;                // changes of one user only (changes report)
    std::optional<int> documentId; // changes of one document only (changes report)
    QString allLabel = QStringLiteral("Wszystkie");
    QString additionalFieldLabel = QStringLiteral("Pole dodatkowe");
};

struct StatisticsQuery {
    QString sql; // "?" placeholders
    QVariantList values;
};

// The detail query (all rows) and the summary query (one row) of a report,
// with the filter's values bound.
struct StatisticsQueries {
    QString templateName; // ProceedingsLength, StagesLength, OpenedProceedings, DataChanges
    QString detailName;   // the report data sets' names
    QString summaryName;
    StatisticsQuery detail;
    StatisticsQuery summary;
};

StatisticsQueries BuildStatisticsQueries(StatisticsReport report, const StatisticsFilter &filter);

// The last day of a day's month (leap years included).
QDate LastDayOfMonth(const QDate &day);

} // namespace arvena
