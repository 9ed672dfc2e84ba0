/*
 * Runs a caller's database work inside one transaction, queued behind other clients by an advisory
 * lock, and turns its answer or its failure into commit, rollback or an exception.
 */
#include "framework/tree/takingturns.h"

#include "framework/core/tableref.h"
#include "framework/core/transaction.h"
#include "platform/db/connection.h"

namespace arvena::fw {

bool inTurn(const QSqlDatabase &db, const QString &kind, const QString &table, int key,
            const std::function<bool(const QString &tableRef)> &work)
{
    try {
        const QString ref = tableRef(table);
        Transaction transaction(db);
        // Held until the transaction ends, so the next client reads what this
        // one wrote.
        db::execute(db, QStringLiteral("select pg_advisory_xact_lock(hashtext(?), ?)"),
                    {kind + QLatin1Char(':') + table.toLower(), key});
        if (!work(ref))
            return false;
        transaction.commit();
        return true;
    } catch (const db::ConnectionLost &) {
        // Keeps a lost connection apart from the failures that the next handler answers with
        // false.
        throw;
    } catch (const Exception &) {
        return false;
    }
}

} // namespace arvena::fw
