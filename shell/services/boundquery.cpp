/*
 * Runs one SQL statement with named values and turns a failed prepare or exec into an exception.
 */
#include "shell/services/boundquery.h"

#include "platform/system/exception.h"

#include <QSqlError>

namespace arvena::services {

QSqlQuery execBound(const QSqlDatabase &db, const QString &sql, std::initializer_list<Binding> values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw Exception(q.lastError().text());
    // Names must match the placeholders of the statement prepared above.
    for (const auto &[name, value] : values)
        q.bindValue(QString::fromLatin1(name), value);
    if (!q.exec())
        throw Exception(q.lastError().text());
    return q;
}

} // namespace arvena::services
