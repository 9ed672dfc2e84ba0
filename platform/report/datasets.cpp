/*
 * Offers two sources of report rows through one cursor: First(), then Value() and Next() until
 * Eof(). One moves an SQL query or stays on its current row, the other counts rows and asks a
 * callback for the values.
 */
#include "platform/report/datasets.h"

#include <QSqlRecord>

namespace arvena::report {

QueryDataSet::QueryDataSet(const QString &name, QSqlQuery *query, Range range)
    : ReportDataSet(name), m_query(query), m_range(range)
{}

void QueryDataSet::First()
{
    // With CurrentRow the query is not moved: a valid position counts as one row, an invalid one
    // as none.
    m_eof = m_range == AllRows ? !m_query->first() : !m_query->isValid();
}

void QueryDataSet::Next()
{
    m_eof = m_range == AllRows ? !m_query->next() : true;
}

bool QueryDataSet::Eof() const
{
    return m_eof;
}

QVariant QueryDataSet::Value(const QString &field)
{
    const int index = m_query->record().indexOf(field);
    if (index < 0)
        throw fieldNotFound(field);
    // The field name is checked first, so an unknown field raises even when the query stands on no
    // row.
    if (!m_query->isValid())
        return {};
    return m_query->value(index);
}

UserDataSet::UserDataSet(const QString &name, Getter getter, int rowCount, QStringList fields)
    : ReportDataSet(name), m_getter(std::move(getter)), m_rowCount(rowCount), m_fields(std::move(fields))
{}

void UserDataSet::First()
{
    m_row = 0;
}

void UserDataSet::Next()
{
    ++m_row;
}

bool UserDataSet::Eof() const
{
    return m_row >= m_rowCount;
}

QVariant UserDataSet::Value(const QString &field)
{
    if (!m_fields.isEmpty() && !m_fields.contains(field, Qt::CaseInsensitive))
        throw fieldNotFound(field);
    return m_getter(field, m_row);
}

} // namespace arvena::report
