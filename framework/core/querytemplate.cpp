#include "framework/core/querytemplate.h"

#include <QRegularExpression>

namespace arvena::fw {

QueryTemplate::QueryTemplate()
{
    m_lines.resize(LineCount);
    m_lines[SelectLine] = QStringLiteral(
        "select (case when K.sys_user > 0 then SU.imie_nazwisko else '(system)' end) as record_user, K.id");
    m_lines[FromLine] = QStringLiteral("from");
    m_lines[TableLine] = QStringLiteral("__table__ K ");
    m_lines[JoinLine] = QStringLiteral("left join uzytkownicy SU on SU.id = K.sys_user");
    m_lines[WhereLine] = QStringLiteral("where");
    m_lines[FixedConditionLine] = QStringLiteral("K.sys_deleted = 'no'");
}

void QueryTemplate::setLine(int line, const QString &text)
{
    if (line < 0)
        return;
    while (m_lines.size() <= line)
        m_lines.append(QString());
    m_lines[line] = text;
}

QString QueryTemplate::line(int line) const
{
    return line >= 0 && line < m_lines.size() ? m_lines[line] : QString();
}

QString QueryTemplate::text() const
{
    QString sql = m_lines.join(QLatin1Char('\n'));
    if (!m_groupBy.trimmed().isEmpty())
        sql += QStringLiteral("\ngroup by ") + m_groupBy;
    return sql;
}

void QueryTemplate::AddAdditionalColumns(const QStringList &columns)
{
    if (columns.isEmpty())
        return;
    QString list;
    for (const QString &c : columns)
        list += QStringLiteral("K.") + c + QStringLiteral(", ");
    static const QRegularExpression select(QStringLiteral("select\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString &first = m_lines[SelectLine];
    const QRegularExpressionMatch m = select.match(first);
    if (m.hasMatch())
        first.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("select ") + list);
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
    const auto wrapped = [](const QString &c) {
        return c.trimmed().isEmpty() ? QString() : QStringLiteral(" and (") + c + QLatin1Char(')');
    };
    QString line = wrapped(parts.global) + parts.own + wrapped(parts.external);
    for (const QString &f : parts.filters)
        line += wrapped(f);
    return line + wrapped(parts.field);
}

QString ColumnFilterCondition(const QString &text, const QString &column, const QString &origin, FieldKind kind)
{
    if (text.isEmpty())
        return {};
    return BuildSearchCondition(text, column, origin, kind == FieldKind::Text, kind);
}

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
