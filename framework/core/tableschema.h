#pragma once
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace arvena::fw {

// The kinds of column the record window tells apart when it checks and
// formats values (a domain counts as its base type).
enum class ColumnType {
    SmallInt,
    Integer,
    BigInt,
    Decimal, // numeric: kept as decimal text
    Float,
    Text,
    Date,
    DateTime,
    Time,
    Boolean,
    Binary,
    Other
};

struct ColumnInfo {
    QString name; // as spelled in the table
    ColumnType type = ColumnType::Other;
    int length = 0; // maximum characters of a text column, 0 for unlimited
    int precision = 0;
    int scale = 0;

    bool isText() const { return type == ColumnType::Text; }
    bool isInteger() const
    {
        return type == ColumnType::SmallInt || type == ColumnType::Integer || type == ColumnType::BigInt;
    }
    bool isNumber() const { return type == ColumnType::Decimal || type == ColumnType::Float; }
};

// The real columns of one table of schema dbo, read once from the catalogue.
class TableSchema {
public:
    // Throws arvena::Exception when the catalogue cannot be read or the table
    // does not exist.
    static TableSchema read(const QSqlDatabase &db, const QString &table);

    const QString &table() const { return m_table; }
    const QList<ColumnInfo> &columns() const { return m_columns; }
    // Case-insensitive; nullptr when the table has no such column.
    const ColumnInfo *column(const QString &name) const;

private:
    QString m_table;
    QList<ColumnInfo> m_columns;
    QHash<QString, int> m_byLowerName;
};

// Schemas by table, read on first use. Dropped after DDL on a table (and when
// a row holds a column the cached schema does not know).
class SchemaCache {
public:
    std::shared_ptr<const TableSchema> get(const QSqlDatabase &db, const QString &table);
    void drop(const QString &table) { m_tables.remove(table.toLower()); }

private:
    QHash<QString, std::shared_ptr<const TableSchema>> m_tables;
};

} // namespace arvena::fw
