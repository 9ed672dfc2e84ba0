/*
 * Converts text between its typed, stored, searchable and SQL forms, and turns what a user types
 * into a column search into an SQL condition. FieldKindOf classifies the column, and
 * BuildSearchCondition uses that kind to choose the text, number or date builder. The builders
 * return finished SQL text with the value written into it, not placeholders, so each one quotes,
 * pattern-checks or reformats the value first. Input that cannot be a number or date becomes a
 * condition that matches no row.
 */
#include "shell/core/helpers/texthelpers.h"

#include "shell/core/helpers/formatsettings.h"

#include <QDate>
#include <QRegularExpression>

namespace arvena {

namespace {

constexpr int PgNumericOid = 1700;

// Lenient reading of a date in the regional short format (one-digit day and
// month accepted).
QDate parseRegionalDate(const QString &text)
{
    QString format = CurrentFormatSettings().shortDateFormat;
    QDate d = QDate::fromString(text, format);
    if (!d.isValid()) {
        // With "dd.MM.yyyy" the text "5.3.2024" fails the first attempt; the format shortened to
        // "d.M.yyyy" then accepts it.
        format.replace(QLatin1String("dd"), QLatin1String("d")).replace(QLatin1String("MM"), QLatin1String("M"));
        d = QDate::fromString(text, format);
    }
    return d;
}

QString textCondition(const QString &text, const QString &left, bool exact)
{
    // The search text gets the same encoding as stored text, so a typed apostrophe is looked for
    // as "&#39;".
    QString p = QuotText(text);
    // PostgreSQL text cannot contain a zero character.
    p.remove(QChar(0));
    // Keep the user's escapes apart while the wildcards are rewritten.
    p.replace(QLatin1String("~~"), QChar(0x00FD))
        .replace(QLatin1String("~?"), QChar(0x0163))
        .replace(QLatin1String("~*"), QChar(0x02D9));
    // An already escaped "~_" is reduced to "_" first, so that the next step gives both spellings
    // exactly one escape. The typed wildcards must come after that step, or the "_" and "%" they
    // produce would be escaped as literals. "a_b*" becomes "a~_b%".
    p.replace(QLatin1String("~_"), QLatin1String("_")).replace(QLatin1String("~%"), QLatin1String("%"));
    p.replace(QLatin1String("_"), QLatin1String("~_")).replace(QLatin1String("%"), QLatin1String("~%"));
    p.replace(QLatin1Char('?'), QLatin1Char('_')).replace(QLatin1Char('*'), QLatin1Char('%'));
    p.replace(QChar(0x00FD), QLatin1String("~~"))
        .replace(QChar(0x0163), QLatin1String("?"))
        .replace(QChar(0x02D9), QLatin1String("*"));
    // Once complete "~~" pairs are taken out, a "~" left at the end has nothing to escape.
    // Undoubled, it would turn the closing "%" into a literal, or end an exact pattern with an
    // unfinished escape.
    if (QString(p).remove(QLatin1String("~~")).endsWith(QLatin1Char('~')))
        p += QLatin1Char('~');
    const QString pattern = exact ? p : QStringLiteral("%") + p + QStringLiteral("%");
    return left + QStringLiteral(" ilike ") + SQLString(pattern) + QStringLiteral(" escape '~'");
}

QString numericCondition(const QString &text, const QString &left, bool decimals)
{
    // The number goes into the SQL without quotes, so the whole text must match. \z is used
    // because $ would also accept a line break at the end.
    static const QRegularExpression integer(QStringLiteral("\\A-?[0-9]+\\z"));
    static const QRegularExpression decimal(QStringLiteral("\\A-?[0-9]+(\\.[0-9]+)?\\z"));
    const QString n = RemoveQuotes(text);
    // A decimal comma does not match: "12,5" gives "0 = 1", as does "1.5" for an integer column.
    if (!(decimals ? decimal : integer).match(n).hasMatch())
        return QStringLiteral("0 = 1");
    return left + QStringLiteral(" = ") + n;
}

QString dateCondition(const QString &text, const QString &left)
{
    QString t1 = RemoveQuotes(text);
    t1.remove(QLatin1Char(' '));
    QString t2 = t1;
    // t2 loses the operator so that the date can be parsed, while t1 keeps it for choosing op
    // below.
    t2.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char('='));
    const QDate date = parseRegionalDate(t2);
    if (!date.isValid())
        return QStringLiteral("0 = 1");
    const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
    QString op = QStringLiteral("=");
    // The two-character operators are tested first; otherwise "<=" would be taken as "<". Text
    // with no leading operator compares with "=".
    if (t1.startsWith(QLatin1String("<=")) || t1.startsWith(QLatin1String(">=")))
        op = t1.left(2);
    else if (t1.startsWith(QLatin1Char('<')) || t1.startsWith(QLatin1Char('>')))
        op = t1.left(1);
    return left + QLatin1Char(' ') + op + QStringLiteral(" '") + d + QLatin1Char('\'');
}

} // namespace

// Neither replacement contains a quote character, so encoding text twice gives the same result as
// encoding it once.
QString QuotText(const QString &text)
{
    return QString(text)
        .replace(QLatin1Char('"'), QLatin1String("&#34;"))
        .replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString UnQuotText(const QString &text)
{
    return QString(text)
        .replace(QLatin1String("&#34;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"));
}

QString EscapeSQL(const QString &text)
{
    return QString(text).replace(QLatin1Char('\''), QLatin1String("''"));
}

QString SQLString(const QString &text)
{
    return QLatin1Char('\'') + EscapeSQL(text) + QLatin1Char('\'');
}

QString RemoveQuotes(const QString &text)
{
    return QString(text).remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
}

QString StripHTML(const QString &text)
{
    QString t = text;
    qsizetype from = 0;
    while ((from = t.indexOf(QLatin1Char('<'), from)) >= 0) {
        const qsizetype close = t.indexOf(QLatin1Char('>'), from);
        if (close < 0)
            break;
        // from stays where the tag began, which is now the first character after it, so adjacent
        // tags are found too.
        t.remove(from, close - from + 1);
    }
    return t.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
}

QString NormalizeSearchText(const QString &text)
{
    // The two strings pair up by position and must keep equal length. Lower-casing comes first, so
    // capital letters need no entries.
    static const QString from = QStringLiteral("óąćęłńśźż");
    static const QString to = QStringLiteral("oacelnszz");
    QString t = text.toLower();
    for (qsizetype i = 0; i < from.size(); ++i)
        t.replace(from[i], to[i]);
    return t;
}

// Different texts can give the same name: "a-b" and "a b" both become "a_b".
QString MakeSystemName(const QString &text)
{
    QString t = NormalizeSearchText(text);
    for (QChar &c : t)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || c == QLatin1Char('_')))
            c = QLatin1Char('_');
    return t;
}

// The whole text must be a number within int range; "12a", empty text and overflow give
// defaultValue.
int StrToIntSafe(const QString &text, int defaultValue)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : defaultValue;
}

FieldKind FieldKindOf(const QSqlField &field)
{
    // Tested before the Qt type, because the PostgreSQL driver can report a numeric column as a
    // double, an integer or text, depending on its precision policy.
    if (field.typeID() == PgNumericOid)
        return FieldKind::Currency;
    switch (field.metaType().id()) {
    case QMetaType::QString:
        return FieldKind::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldKind::Float;
    case QMetaType::QDate:
        return FieldKind::Date;
    case QMetaType::QTime:
        return FieldKind::Time;
    case QMetaType::QDateTime:
        return FieldKind::DateTime;
    default:
        return FieldKind::Other;
    }
}

QString BuildSearchCondition(const QString &text, const QString &fieldName, const QString &fieldExpression, bool exact,
                             FieldKind kind)
{
    // Goes into the condition unchanged, so it must be a column name or SQL expression chosen by
    // the program, not typed text.
    const QString left = fieldExpression.isEmpty() ? fieldName : fieldExpression;
    switch (kind) {
    case FieldKind::Text:
        return textCondition(text, left, exact);
    case FieldKind::Integer:
        return numericCondition(text, left, false);
    case FieldKind::Float:
    case FieldKind::Currency:
        return numericCondition(text, left, true);
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return dateCondition(text, left);
    case FieldKind::Other:
        break;
    }
    return QString();
}

} // namespace arvena
