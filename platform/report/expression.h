#pragma once
#include "platform/report/reportmodel.h"

#include <QDateTime>

namespace arvena::report {

// What an expression may refer to while a band is printed.
struct ExpressionContext {
    const Report *report = nullptr;
    int page = 1;
    int totalPages = 0;
    int line = 0; // row number in the master data band being printed, from 1
    QDateTime now;
};

// The text with every [expression] replaced by its value. Expressions:
// DataSet."field" (or DataSet.field), Page#, TotalPages#, Date, Time, Line,
// a registered function with arguments, a 'string', each optionally in < >.
QString evaluateText(const QString &text, const ExpressionContext &context);
bool usesTotalPages(const QString &text);
// A value as report text: the report's own formatter, else dates in its formats.
QString valueText(const Report &report, const QVariant &value);

} // namespace arvena::report
