/*
 * Builds SQL text for a register in two ways. A QueryTemplate keeps a statement as separate lines,
 * so that a caller can replace one line, add columns or hang a search on it before text() joins
 * the whole. The free functions below make conditions: BuildSearchLine joins finished parts into
 * the search line, while ColumnFilterCondition parses a typed filter into terms, turns each into
 * SQL and joins them with "and" and "or". A term that cannot be expressed for the column's type
 * comes back as nullopt and decides the whole filter.
 */
#include "framework/core/querytemplate.h"

#include <optional>

#include <QRegularExpression>

namespace arvena::fw {

// The default lines depend on each other: record_user reads SU from the join line, and the select
// list, join and fixed condition use the alias K. Whoever replaces one of them must keep the
// aliases the others need.
QueryTemplate::QueryTemplate()
{
    m_lines.resize(LineCount);
    m_lines[SelectLine] = QStringLiteral(
        "select (case when K.sys_user > 0 then SU.imie_nazwisko else '(system)' end) as record_user, K.id");
    m_lines[FromLine] = QStringLiteral("from");
    // Nothing in this class fills in __table__, so the text can run only once this line names a
    // real table, still under the alias K.
    m_lines[TableLine] = QStringLiteral("__table__ K ");
    m_lines[JoinLine] = QStringLiteral("left join uzytkownicy SU on SU.id = K.sys_user");
    m_lines[WhereLine] = QStringLiteral("where");
    // The search line starts with " and (", so a condition has to stand between it and "where";
    // with this line blank the statement would read "where and (...)".
    m_lines[FixedConditionLine] = QStringLiteral("K.sys_deleted = 'no'");
}

// A negative number is ignored, and one past the end grows the list with blank lines: setLine(15,
// ...) on the default 13 lines leaves 16, with 13 and 14 empty. text() writes such extra lines
// after the numbered ones.
void QueryTemplate::setLine(int line, const QString &text)
{
    if (line < 0)
        return;
    while (m_lines.size() <= line)
        m_lines.append(QString());
    m_lines[line] = text;
}

// An unknown number gives the same empty string as a blank line, so the two cannot be told apart.
QString QueryTemplate::line(int line) const
{
    return line >= 0 && line < m_lines.size() ? m_lines[line] : QString();
}

QString QueryTemplate::text() const
{
    QString sql = m_lines.join(QLatin1Char('\n'));
    // The group-by starts on a line of its own, so that a "--" comment at the end of the last line
    // cannot swallow it.
    if (!m_groupBy.trimmed().isEmpty())
        sql += QStringLiteral("\ngroup by ") + m_groupBy;
    return sql;
}

QString QueryTemplate::selectFrom() const
{
    return m_lines.mid(SelectLine, WhereLine - SelectLine).join(QLatin1Char('\n'));
}

// The columns go in front of what is already there, so a second call puts its columns before those
// of the first. Set the select line and the group-by before calling, as replacing them later loses
// the added columns.
void QueryTemplate::AddAdditionalColumns(const QStringList &columns)
{
    if (columns.isEmpty())
        return;
    QString list;
    // Each name ends in ", " because existing text follows: kolor and waga turn "select (case"
    // into "select K.kolor, K.waga, (case".
    for (const QString &c : columns)
        list += QStringLiteral("K.") + c + QStringLiteral(", ");
    static const QRegularExpression select(QStringLiteral("select\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString &first = m_lines[SelectLine];
    const QRegularExpressionMatch m = select.match(first);
    if (m.hasMatch())
        first.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("select ") + list);
    // PostgreSQL rejects a selected plain column that is missing from the group-by, so the same
    // list goes there too. The slot comes first; without one, the first template line holding a
    // "group by" is changed and the search stops.
    if (!m_groupBy.trimmed().isEmpty()) {
        m_groupBy = list + m_groupBy;
        return;
    }
    static const QRegularExpression groupBy(QStringLiteral("group\\s+by\\s+"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (QString &l : m_lines) {
        const QRegularExpressionMatch g = groupBy.match(l);
        if (g.hasMatch()) {
            l.replace(g.capturedStart(), g.capturedLength(), QStringLiteral("group by ") + list);
            return;
        }
    }
}

QString BuildSearchLine(const SearchParts &parts)
{
    // The parentheses keep an "or" inside one part from reaching over its neighbours: "a or b"
    // becomes " and (a or b)". A blank part adds nothing, not even the "and".
    const auto wrapped = [](const QString &c) {
        return c.trimmed().isEmpty() ? QString() : QStringLiteral(" and (") + c + QLatin1Char(')');
    };
    QString line = wrapped(parts.global) + parts.own + wrapped(parts.external);
    for (const QString &f : parts.filters)
        line += wrapped(f);
    return line + wrapped(parts.field);
}

namespace {

struct FilterOperator {
    const char *word;
    const char *op;
    bool negated;
};
// Longer words first: "nie pasuje do" before "pasuje do", "<=" before "<".
constexpr FilterOperator kFilterOperators[] = {
    {"nie pasuje do", "pasuje do", true},
    {"pasuje do", "pasuje do", false},
    {"nie jest pomiędzy", "jest pomiędzy", true},
    {"jest pomiędzy", "jest pomiędzy", false},
    {"nie zawiera się w", "zawiera się w", true},
    {"zawiera się w", "zawiera się w", false},
    {"<>", "=", true},
    {"<=", "<=", false},
    {">=", ">=", false},
    {"=", "=", false},
    {"<", "<", false},
    {">", ">", false},
};

// Only a pair of quotes is removed, so a lone quote stays as text. Spaces inside the quotes
// survive, those outside do not.
QString unquoted(const QString &value)
{
    const QString v = value.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        return v.mid(1, v.size() - 2);
    return v;
}

// Reads one condition in three steps: an optional "NIE ", the operator, then its values. Nothing
// is rejected here; missing or unsuitable values are noticed later in termCondition.
ColumnFilterTerm parseTerm(QString t)
{
    ColumnFilterTerm term;
    t = t.trimmed();
    const QString no = QStringLiteral("NIE ");
    if (t.startsWith(no)) {
        term.negated = true;
        t = t.mid(no.size()).trimmed();
        // The parentheses around a whole negated condition are dropped so that the operator is at
        // the start for the lookup below.
        if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')')))
            t = t.mid(1, t.size() - 2).trimmed();
    }
    // Stays in force when no operator matches, which makes plain text a pattern.
    term.op = QStringLiteral("pasuje do");
    for (const FilterOperator &o : kFilterOperators) {
        const QString word = QString::fromUtf8(o.word);
        if (t.startsWith(word, Qt::CaseInsensitive)) {
            term.op = QString::fromUtf8(o.op);
            // Two negations cancel out: "NIE (<> 5)" has negated true from "NIE" and true from
            // "<>", which gives false with the operator "=", the same as "= 5".
            term.negated = term.negated != o.negated;
            t = t.mid(word.size()).trimmed();
            break;
        }
    }
    if (term.op == QStringLiteral("jest pomiędzy")) {
        const qsizetype i = t.indexOf(QStringLiteral(" i "));
        // "1 i 5" is cut at position 1 into "1" and "5". Without " i " a single value remains, and
        // termCondition refuses a range that lacks two.
        term.values = i < 0 ? QStringList{unquoted(t)} : QStringList{unquoted(t.left(i)), unquoted(t.mid(i + 3))};
    } else if (term.op == QStringLiteral("zawiera się w")) {
        if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')')))
            t = t.mid(1, t.size() - 2);
        for (const QString &v : t.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!v.trimmed().isEmpty())
                term.values << unquoted(v);
    } else {
        // A pattern keeps its quotes, because it goes on to BuildSearchCondition as typed.
        term.values = {term.op == QStringLiteral("pasuje do") ? t : unquoted(t)};
    }
    return term;
}

// The value as an SQL literal of the column's type; none when the column
// cannot hold it.
std::optional<QString> filterLiteral(const QString &value, FieldKind kind)
{
    // Numbers enter the SQL unquoted, so the whole value must match. "\z" also refuses a trailing
    // line break, which "$" would let through.
    static const QRegularExpression integer(QStringLiteral("\\A-?[0-9]+\\z"));
    static const QRegularExpression decimal(QStringLiteral("\\A-?[0-9]+(\\.[0-9]+)?\\z"));
    switch (kind) {
    case FieldKind::Text:
        return SQLString(QuotText(value));
    case FieldKind::Integer:
        if (integer.match(value).hasMatch())
            return value;
        break;
    case FieldKind::Float:
    case FieldKind::Currency: {
        // A decimal comma is accepted: "12,5" becomes 12.5.
        const QString n = QString(value).replace(QLatin1Char(','), QLatin1Char('.'));
        if (decimal.match(n).hasMatch())
            return n;
        break;
    }
    case FieldKind::Date:
    case FieldKind::DateTime: {
        // The search's own date reading, without repeating it here.
        const QString c = BuildSearchCondition(value, QStringLiteral("d"), {}, true, FieldKind::Date);
        // Only a reading as one exact date is used, by cutting off the four characters "d = ". A
        // value that yields another form of condition gives no literal.
        if (c.startsWith(QLatin1String("d = ")))
            return c.mid(4);
        break;
    }
    case FieldKind::Time:
    case FieldKind::Other:
        break;
    }
    return std::nullopt;
}

std::optional<QString> termCondition(const ColumnFilterTerm &term, const QString &column, const QString &origin,
                                     FieldKind kind)
{
    // An operator typed without a value, or an empty list, ends here.
    if (term.values.isEmpty() || term.values.first().isEmpty())
        return std::nullopt;
    QString c;
    if (term.op == QStringLiteral("pasuje do")) {
        c = BuildSearchCondition(term.values.first(), column, origin, kind == FieldKind::Text, kind);
    } else {
        QStringList literals;
        for (const QString &v : term.values) {
            const std::optional<QString> l = filterLiteral(v, kind);
            if (!l)
                return std::nullopt;
            literals << *l;
        }
        QString left = origin.isEmpty() ? column : origin;
        // Compares by day, so that "= <date>" finds a row of that day whatever its time.
        if (kind == FieldKind::DateTime)
            left = QStringLiteral("cast(") + left + QStringLiteral(" as date)");
        if (term.op == QStringLiteral("jest pomiędzy")) {
            if (literals.size() != 2)
                return std::nullopt;
            c = left + QStringLiteral(" between ") + literals[0] + QStringLiteral(" and ") + literals[1];
        } else if (term.op == QStringLiteral("zawiera się w")) {
            c = left + QStringLiteral(" in (") + literals.join(QStringLiteral(", ")) + QLatin1Char(')');
        } else {
            c = left + QLatin1Char(' ') + term.op + QLatin1Char(' ') + literals.first();
        }
    }
    if (c.isEmpty())
        return std::nullopt;
    // A negated condition keeps the rows without a value.
    return term.negated ? QStringLiteral("not coalesce((") + c + QStringLiteral("), false)")
                        : QLatin1Char('(') + c + QLatin1Char(')');
}

} // namespace

// The split words are upper case and matched exactly, which leaves the lower-case " i " of a range
// intact. " LUB " is split first and so binds more loosely than " I ".
QList<QList<ColumnFilterTerm>> ParseColumnFilter(const QString &text)
{
    QList<QList<ColumnFilterTerm>> alternatives;
    for (const QString &alternative : text.split(QStringLiteral(" LUB "))) {
        QList<ColumnFilterTerm> terms;
        for (const QString &t : alternative.split(QStringLiteral(" I ")))
            terms << parseTerm(t);
        alternatives << terms;
    }
    return alternatives;
}

// On an integer column n without an origin, "> 5 I < 10 LUB = 20" gives "((n > 5) and (n < 10) or
// (n = 20))"; "and" binds tighter than "or" in SQL, so the alternatives need no parentheses. Blank
// text gives an empty condition, which RegisterModel::setColumnFilter takes as removing the
// filter.
QString ColumnFilterCondition(const QString &text, const QString &column, const QString &origin, FieldKind kind)
{
    if (text.trimmed().isEmpty())
        return {};
    QStringList alternatives;
    for (const QList<ColumnFilterTerm> &terms : ParseColumnFilter(text)) {
        QStringList conditions;
        for (const ColumnFilterTerm &t : terms) {
            const std::optional<QString> c = termCondition(t, column, origin, kind);
            // Returns for the whole filter, not just this alternative, and bypasses the negation,
            // so an unusable value under "NIE" does not match every row.
            if (!c)
                return QStringLiteral("0 = 1");
            conditions << *c;
        }
        alternatives << conditions.join(QStringLiteral(" and "));
    }
    return alternatives.size() == 1 ? alternatives.first()
                                    : QLatin1Char('(') + alternatives.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

// "+*-" sets add, leaves edit as it was and clears del. Only the first character is checked
// against the allowed set; an unknown one later in the mask keeps its right.
void ApplyPermissionFilter(const QString &filter, bool &add, bool &edit, bool &del)
{
    if (filter.size() != 3 || !QStringLiteral("*+-").contains(filter[0]))
        return;
    bool *rights[] = {&add, &edit, &del};
    for (int i = 0; i < 3; ++i) {
        if (filter[i] == QLatin1Char('+'))
            *rights[i] = true;
        else if (filter[i] == QLatin1Char('-'))
            *rights[i] = false;
    }
}

QString SearchErrorText()
{
    return QStringLiteral("Wystąpił błąd podczas wyszukiwania.");
}

} // namespace arvena::fw
