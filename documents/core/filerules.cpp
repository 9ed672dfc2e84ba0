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
    return QFileInfo(plain).completeBaseName().replace(QLatin1Char('_'), QLatin1Char(' '));
}

int filesInTransfer(const QSqlDatabase &db, const QString &table, const QString &condition,
                    const QVariantList &params)
{
    try {
        QSqlQuery query = db::execute(db,
                                      QStringLiteral("select count(*) from %1 where (%2) and (transfer = 'yes')")
                                          .arg(db::quoteIdentifier(table), condition),
                                      params, db::Access::Read);
        return query.next() ? query.value(0).toInt() : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

} // namespace arvena::documents
