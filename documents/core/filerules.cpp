/*
 * Makes display names for file rows, counts rows whose content is in transfer, and copies stored
 * files inside the database. A copy is a single insert from a select, so the stored content goes
 * from row to row without being decoded, and its cert_id goes with it. Table and column names are
 * quoted into the SQL text; values are bound to "?" by position, so a reordered statement needs
 * its value list reordered too.
 */
#include "documents/core/filerules.h"

#include "platform/db/connection.h"
#include "shell/core/helpers/shellopen.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <exception>

namespace arvena::documents {

QString fileDisplayName(const QString &fileName)
{
    const QString plain = PlainFileName(fileName);
    if (plain.isEmpty())
        return {};
    // Only the last extension goes: "umowa_2.final.pdf" gives "umowa 2.final".
    return QFileInfo(plain).completeBaseName().replace(QLatin1Char('_'), QLatin1Char(' '));
}

int filesInTransfer(const QSqlDatabase &db, const QString &table, const QString &condition, const QVariantList &params)
{
    try {
        // The brackets keep an "or" inside the condition from bypassing the transfer test.
        QSqlQuery query = db::execute(db,
                                      QStringLiteral("select count(*) from %1 where (%2) and (transfer = 'yes')")
                                          .arg(db::quoteIdentifier(table), condition),
                                      params, db::Access::Read);
        return query.next() ? query.value(0).toInt() : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

namespace {
// One list serves both the insert and the select side, which keeps their column orders equal.
const QString kCopiedColumns = QStringLiteral("nazwa, nazwa_pliku, plik, cert_id, opis");
}

int copyFiles(const QSqlDatabase &db, const FileOwner &source, const FileOwner &target, int userId)
{
    // Without this an owner's files would be doubled.
    if (source.table == target.table && source.ownerId == target.ownerId)
        return 0;
    QSqlQuery query = db::execute(
        db,
        QStringLiteral("insert into %1 (%2, %3, data_dodania, sys_user) select ?, %3, current_date, ? from %4 "
                       "where %5 = ? and sys_deleted = 'no' order by id")
            .arg(db::quoteIdentifier(target.table), db::quoteIdentifier(target.ownerColumn), kCopiedColumns,
                 db::quoteIdentifier(source.table), db::quoteIdentifier(source.ownerColumn)),
        {target.ownerId, userId, source.ownerId}, db::Access::Write);
    return query.numRowsAffected();
}

int duplicateFile(const QSqlDatabase &db, const QString &table, const QString &ownerColumn, int id, int userId)
{
    QSqlQuery query = db::execute(
        db,
        QStringLiteral("insert into %1 (%2, %3, data_dodania, sys_user) select %2, %3, current_date, ? from %1 "
                       "where id = ? returning id")
            .arg(db::quoteIdentifier(table), db::quoteIdentifier(ownerColumn), kCopiedColumns),
        {userId, id}, db::Access::Write);
    return query.next() ? query.value(0).toInt() : 0;
}

} // namespace arvena::documents
