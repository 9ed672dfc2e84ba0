#pragma once
#include "framework/core/tableschema.h"

#include <QVariant>

#include <optional>

namespace arvena::fw {

// What an editor's value becomes in a column of that kind: NULL stays NULL
// and an empty text becomes NULL; small integers must fit 16 bits and other
// integers 32; decimals stay decimal text (a decimal comma is accepted) so
// that no digit is lost; dates, date-times and times are parsed from ISO
// text; text columns get the stored quote form. Nothing when the value does
// not fit the column.
std::optional<QVariant> storedValue(const ColumnInfo &column, const QVariant &editorValue);

// A stored value as the change log compares and records it ("" for NULL).
QString valueText(const QVariant &value);

// The decimal text of a typed number ("-12,50" → "-12.50"); empty when the
// text is no decimal number.
QString decimalText(const QString &typed);

} // namespace arvena::fw
