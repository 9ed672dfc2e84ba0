#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace arvena {

// A column of one of the four tables that administrators' SQL names by its
// English name: "[customer@name]" stands for kontrahenci.nazwa.
struct SqlFieldName {
    QString origin; // the English name
    QString column;
};

// The four field lists (DaneFirmyFieldsQuery, KontrahentFieldsQuery,
// DocumentFieldsQuery, UserFieldsQuery), in their order.
const QList<SqlFieldName> &DaneFirmyFields();
const QList<SqlFieldName> &KontrahentFields();
const QList<SqlFieldName> &DocumentFields();
const QList<SqlFieldName> &UserFields();

// An additional field as SQL written by administrators names it: "[" + name +
// "]" stands for its column.
struct SqlAdditionalField {
    QString name;
    QString column;
};

// What the placeholders resolve to besides the fixed lists: the live data
// sets' system names and the additional fields of the tables scripts use.
struct SqlVariableNames {
    QStringList datasets;
    QList<SqlAdditionalField> additionalFields;
};

// Reads the live data sets and additional fields; throws db::DatabaseError.
SqlVariableNames ReadSqlVariableNames(const QSqlDatabase &db);

// Turns the placeholders of administrators' SQL into the real tables and
// columns, as plain text without regard to case, wherever they occur (string
// literals included), in a fixed order: the main tables, the data sets, the
// four field lists, the document types, the additional fields and, when the
// SQL names files, the file tables. A data set or field whose table or column
// is not a plain identifier is left alone rather than written into SQL.
QString ReplaceSQLVariables(const QString &ASQL, const SqlVariableNames &names);
// The same with the names read from the database.
QString ReplaceSQLVariables(const QString &ASQL, const QSqlDatabase &db);

} // namespace arvena
