/*
 * Ties a database transaction to an object's lifetime: the constructor begins it, and the
 * destructor rolls it back if neither commit() nor rollback() has run. m_active decides whether
 * either of them still has anything to send.
 */
#include "framework/core/transaction.h"

#include "framework/core/tableref.h"
#include "platform/db/connection.h"

#include <QSqlQuery>

namespace arvena::fw {

namespace {
const char *beginText(Transaction::Level level)
{
    switch (level) {
    case Transaction::RepeatableRead:
        return "begin isolation level repeatable read";
    case Transaction::Serializable:
        return "begin isolation level serializable";
    default:
        return "begin isolation level read committed";
    }
}
} // namespace

Transaction::Transaction(QSqlDatabase db, Level level) : m_db(std::move(db))
{
    db::execute(m_db, QString::fromLatin1(beginText(level)));
    m_active = true;
}

Transaction::~Transaction()
{
    rollback();
}

void Transaction::commit()
{
    if (!m_active)
        return;
    // Cleared first, so that a commit that throws is not followed by a rollback from the
    // destructor.
    m_active = false;
    db::execute(m_db, QStringLiteral("commit"));
}

void Transaction::rollback() noexcept
{
    if (!m_active)
        return;
    m_active = false;
    // Bypasses db::execute, which can throw; exec() reports failure by its return value, which is
    // ignored here.
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("rollback"));
}

} // namespace arvena::fw
