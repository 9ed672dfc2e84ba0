#pragma once
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace arvena::schema {

// What keeps a database's data sound besides its tables: the server functions,
// triggers, row policies, owners and privileges of the program's schemas, the
// default privileges and the database's own, and the extensions. One entry per
// object ("funkcja dbo.add_field(...)"), with a digest of its definition.
using Rules = QMap<QString, QString>;

std::optional<Rules> readRules(const QSqlDatabase &db, QString &error);

struct RuleDifference {
    enum Kind {
        Missing,
        Altered,
        Extra
    };
    Kind kind;
    QString object;
};

// How `actual` departs from `expected`. The data-set tables come and go with
// the data: each is compared with the expected entries of any data-set table
// (a table "datasets_ext_<name>"), and none is missed.
QList<RuleDifference> compareRules(const Rules &expected, const Rules &actual);

} // namespace arvena::schema
