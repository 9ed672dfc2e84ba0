#pragma once
#include "framework/core/fielddesc.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <list>

namespace arvena::fw {

// The rows of a register over any number of rows. A key pass reads the
// ordered ids of the whole result (row count, locate-by-id, groups, the ids
// for picking); the rows themselves are read by id, a page at a time, when
// the view first asks for one. Sorting, filtering and sums run in SQL; the
// view never sorts. While grouped the model has two levels: group rows at
// the top, data rows below them.
class RegisterModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the row's id (0 for a group row)
        GroupKeyRole,              // the group value as text, on group rows
        RawValueRole               // the value as read (decimals as text)
    };
    static constexpr int PageSize = 200;
    static constexpr int CachedPages = 30;

    explicit RegisterModel(QSqlDatabase db, QObject *parent = nullptr);

    // The model's columns: one per field, in order.
    void setFields(const QList<FieldDesc> &fields);
    const QList<FieldDesc> &fields() const { return m_fields; }
    int fieldColumn(const QString &name) const;
    // The header caption of a column (the field's label when none is set).
    void setCaption(int column, const QString &caption) { m_captions.insert(column, caption); }
    // The statement of the rows, without an order (a template's text).
    void setQuery(const QString &sql) { m_sql = sql; }
    QString query() const { return m_sql; }
    // Output column names to sort by; the id always breaks ties.
    void setOrder(const QStringList &columns, Qt::SortOrder order = Qt::AscendingOrder);
    QStringList orderColumns() const { return m_order; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // An output column to group by; empty: a flat list.
    void setGroupField(const QString &column) { m_groupField = column; }
    QString groupField() const { return m_groupField; }
    bool grouped() const { return !m_groupField.isEmpty(); }
    // How a group row names its group (the key as its field shows it when none).
    void setGroupCaption(std::function<QString(const QString &key)> caption) { m_groupCaption = std::move(caption); }
    // Column filters of the grid, by output column: conditions on `q.`.
    void setColumnFilter(const QString &column, const QString &condition);
    void clearColumnFilters() { m_columnFilters.clear(); }

    // Runs the key pass again and resets the model. Throws the database
    // layer's exceptions; the model is then empty.
    void refresh();
    // Empties the model without a query.
    void clear();

    // Data rows in order (no group rows).
    int recordCount() const { return int(m_ids.size()); }
    const QVector<int> &ids() const { return m_ids; }
    // Position of an id among the data rows; -1 when it is not listed.
    int ordinalOf(int id) const { return m_ordinal.value(id, -1); }
    // The index of an id's row (column 0); invalid when it is not listed.
    QModelIndex indexOfId(int id) const;
    QModelIndex indexOfOrdinal(int ordinal) const;
    // The data row's position of an index; -1 for group rows.
    int ordinalOf(const QModelIndex &index) const;
    int idOf(const QModelIndex &index) const;
    // A field's value on a data row (reads its page when needed).
    QVariant value(int ordinal, const QString &field) const;
    // The field a cell shows (empty past the fields), for drawing it.
    QString fieldAt(const QModelIndex &index) const
    {
        return index.column() < m_fields.size() ? m_fields.at(index.column()).name : QString();
    }
    bool isGroupRow(const QModelIndex &index) const;
    int groupCount() const { return int(m_groups.size()); }

    // Sums of the given output columns over the whole result, as decimal
    // text (never through a double). Throws the database layer's exceptions.
    QHash<QString, QString> sums(const QStringList &columns) const;

    // Decimal text grouped by thousands with the places of a format such as
    // ",0" or ",0.00"; the digits never pass through a double.
    static QString formatNumber(const QString &value, const QString &format);

    // The statements of the key pass and of one page (its ids bound as the
    // one "?"), as the model runs them.
    QString keyPassSql() const;
    QString pageSql() const;
    // The id array text of a page, as bound to pageSql().
    QString pageIds(int page) const;

    // Statements run by the key and page passes since the last reset of
    // the counters (for tests and measurements).
    int keyQueries() const { return m_keyQueries; }
    int pageQueries() const { return m_pageQueries; }
    void resetCounters() { m_keyQueries = m_pageQueries = 0; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Sorts by the column's field on the server.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A page or a sort could not be read (the view shows empty cells). A
    // page that failed is not read again, and no other failure of a page is
    // reported, until the next refresh.
    void failed(const QString &message) const;

private:
    struct Group {
        QString key;
        int first = 0;
        int count = 0;
    };
    using Row = QVector<QVariant>;

    QString inner(const QString &extra = QString()) const;
    QString orderBy() const;
    void dropRows();
    void runKeyPass();
    const Row *row(int ordinal) const;
    void loadPage(int page) const;
    QVariant display(const FieldDesc &field, const QVariant &v) const;

    QSqlDatabase m_db;
    QList<FieldDesc> m_fields;
    QHash<int, QString> m_captions;
    QString m_sql;
    QStringList m_order;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_groupField;
    std::function<QString(const QString &key)> m_groupCaption;
    QHash<QString, QString> m_columnFilters;

    QVector<int> m_ids;
    QHash<int, int> m_ordinal;
    QVector<Group> m_groups;
    QVector<int> m_groupOfOrdinal;

    mutable QHash<int, Row> m_rows;   // by ordinal, pages in the cache
    mutable std::list<int> m_pageUse; // most recent first
    mutable QHash<int, std::list<int>::iterator> m_pages;
    mutable QSet<int> m_failedPages;
    mutable bool m_pageFailureReported = false;
    mutable int m_keyQueries = 0;
    mutable int m_pageQueries = 0;
};

} // namespace arvena::fw
