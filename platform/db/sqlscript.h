#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace arvena::db {

// Splits SQL text into statements at the semicolons that end them, leaving
// alone those inside string literals ('…', E'…'), quoted identifiers, dollar
// quotes ($$…$$, $tag$…$tag$) and comments (--, nested /* */). Pieces holding
// only blanks and comments are dropped.
QStringList splitSqlStatements(QStringView text);

// Runs every statement of the text in order on the connection; the first that
// fails throws DatabaseError naming it.
void runSqlScript(const QSqlDatabase &db, QStringView text);

} // namespace arvena::db
