#pragma once
#include "platform/report/reportmodel.h"

#include <QSqlQuery>
#include <QStringList>

namespace arvena::report {

// A data set over an opened query: all its rows, or only the row it stands on.
class QueryDataSet : public ReportDataSet {
public:
    enum Range {
        AllRows,
        CurrentRow
    };
    // The query is not owned and must stay open while the report is prepared.
    QueryDataSet(const QString &name, QSqlQuery *query, Range range = AllRows);

    void First() override;
    void Next() override;
    bool Eof() const override;
    QVariant Value(const QString &field) override;

private:
    QSqlQuery *m_query;
    Range m_range;
    bool m_eof = true;
};

// A data set whose rows come from callbacks: a row count and a value getter
// that receives the field name and the row (from 0). With a field list, a
// field outside it raises "Field '<name>' not found"; the getter may raise it
// itself.
class UserDataSet : public ReportDataSet {
public:
    using Getter = std::function<QVariant(const QString &field, int row)>;
    UserDataSet(const QString &name, Getter getter, int rowCount = 1, QStringList fields = {});

    void setRowCount(int rowCount) { m_rowCount = rowCount; }
    int rowCount() const { return m_rowCount; }
    void setFields(const QStringList &fields) { m_fields = fields; }
    const QStringList &fields() const { return m_fields; }
    int row() const { return m_row; }

    void First() override;
    void Next() override;
    bool Eof() const override;
    QVariant Value(const QString &field) override;

private:
    Getter m_getter;
    int m_rowCount;
    QStringList m_fields;
    int m_row = 0;
};

} // namespace arvena::report
