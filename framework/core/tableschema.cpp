/*
 * Reads a table's columns from the database catalogue and answers later lookups without going back
 * to the server. TableSchema::read turns each catalogue row into a ColumnInfo and indexes it by
 * lower-case name, which column() then searches. SchemaCache::get keeps one shared result per
 * table until drop() removes it, so a table must be dropped from the cache after its columns
 * change.
 */
#include "framework/core/tableschema.h"

#include "framework/core/tableref.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"

namespace arvena::fw {

namespace {
// The match is exact, so a type missing from the table, such as "uuid", comes back as Other
// instead of failing.
ColumnType typeOf(const QString &udt)
{
    static const QHash<QString, ColumnType> types = {
        {QStringLiteral("int2"), ColumnType::SmallInt},
        {QStringLiteral("int4"), ColumnType::Integer},
        {QStringLiteral("int8"), ColumnType::BigInt},
        {QStringLiteral("numeric"), ColumnType::Decimal},
        {QStringLiteral("money"), ColumnType::Decimal},
        {QStringLiteral("float4"), ColumnType::Float},
        {QStringLiteral("float8"), ColumnType::Float},
        {QStringLiteral("varchar"), ColumnType::Text},
        {QStringLiteral("bpchar"), ColumnType::Text},
        {QStringLiteral("text"), ColumnType::Text},
        {QStringLiteral("date"), ColumnType::Date},
        {QStringLiteral("timestamp"), ColumnType::DateTime},
        {QStringLiteral("timestamptz"), ColumnType::DateTime},
        {QStringLiteral("time"), ColumnType::Time},
        {QStringLiteral("bool"), ColumnType::Boolean},
        {QStringLiteral("bytea"), ColumnType::Binary},
    };
    return types.value(udt, ColumnType::Other);
}
} // namespace

TableSchema TableSchema::read(const QSqlDatabase &db, const QString &table)
{
    // udt_name is the base type of a domain column; the length comes with it.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select column_name, udt_name, coalesce(character_maximum_length, 0), "
                                             "coalesce(numeric_precision, 0), coalesce(numeric_scale, 0) "
                                             "from information_schema.columns where table_schema = 'dbo' "
                                             "and table_name = ? order by ordinal_position"),
                              {table.toLower()}, db::Access::Read);
    TableSchema schema;
    schema.m_table = table.toLower();
    while (q.next()) {
        ColumnInfo c{q.value(0).toString(), typeOf(q.value(1).toString()), q.value(2).toInt(), q.value(3).toInt(),
                     q.value(4).toInt()};
        // The size is taken before the append, so it equals the position the new column is about
        // to get: 0 for the first, 1 for the second.
        schema.m_byLowerName.insert(c.name.toLower(), int(schema.m_columns.size()));
        schema.m_columns.append(c);
    }
    // An unknown table is not an SQL error here; the query just returns no rows, so the empty list
    // is what reveals it.
    if (schema.m_columns.isEmpty())
        throw Exception(QStringLiteral("Nie odnaleziono tabeli \"%1\".").arg(table));
    return schema;
}

const ColumnInfo *TableSchema::column(const QString &name) const
{
    const auto it = m_byLowerName.constFind(name.toLower());
    // The pointer leads into this schema's own list, so it must not outlive the schema; hold the
    // shared_ptr from the cache while using it.
    return it == m_byLowerName.constEnd() ? nullptr : &m_columns.at(*it);
}

std::shared_ptr<const TableSchema> SchemaCache::get(const QSqlDatabase &db, const QString &table)
{
    const QString key = table.toLower();
    auto it = m_tables.constFind(key);
    if (it != m_tables.constEnd())
        return *it;
    // A failed read throws before the insert, so nothing is cached and the next call asks the
    // database again.
    auto schema = std::make_shared<const TableSchema>(TableSchema::read(db, table));
    m_tables.insert(key, schema);
    return schema;
}

} // namespace arvena::fw
