#pragma once
#include <QSqlField>
#include <QString>

namespace arvena {

// Stored form of user text: '"' as "&#34;", "'" as "&#39;".
QString QuotText(const QString &text);
QString UnQuotText(const QString &text);
// Single quotes doubled, for SQL string literals (the session keeps
// standard_conforming_strings on, so backslashes stay literal).
QString EscapeSQL(const QString &text);
// `text` as a complete SQL string literal.
QString SQLString(const QString &text);
QString RemoveQuotes(const QString &text);
// Tags removed, "&nbsp;" as a blank. A "<" with no ">" after it is kept with
// the rest of the text: it starts no complete tag.
QString StripHTML(const QString &text);
// Lower case, Polish letters folded (ó→o, ą→a, ...).
QString NormalizeSearchText(const QString &text);
// NormalizeSearchText, then every character other than a-z, 0-9, "_" as "_".
QString MakeSystemName(const QString &text);
int StrToIntSafe(const QString &text, int defaultValue);

// The kinds of column that BuildSearchCondition tells apart.
enum class FieldKind {
    Text,
    Integer,
    Float,
    Currency,
    Date,
    Time,
    DateTime,
    Other
};
// The kind of a query's field (numeric columns count as Currency).
FieldKind FieldKindOf(const QSqlField &field);

// The register search's SQL condition for what a user typed into the search of
// a column: a case-insensitive pattern for text ("*" any run, "?" one
// character, "~" escapes; "_" and "%" literal), an exact number, or a date
// comparison ("<", ">", "<=", ">=" allowed in front). Text that cannot be a
// value of the column gives "0 = 1"; other kinds give an empty condition.
QString BuildSearchCondition(const QString &text, const QString &fieldName, const QString &fieldExpression, bool exact,
                             FieldKind kind);

} // namespace arvena
