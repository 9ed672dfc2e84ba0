#include "platform/db/statementdeadline.h"

#include "platform/db/guardedrun.h"

#include <libpq-fe.h>

#include <chrono>

namespace arvena::db {

StatementDeadline::StatementDeadline(const QSqlDatabase &db, int ms)
{
    if (ms <= 0)
        return;
    PGconn *conn = pgConnection(db);
    // The cancel handle is taken here, on the connection's own thread; only
    // sending it happens on the watching thread, which libpq allows.
    m_cancel = conn ? PQgetCancel(conn) : nullptr;
    if (m_cancel)
        m_thread = std::thread([this, ms] { watch(ms); });
}

StatementDeadline::~StatementDeadline()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    if (m_cancel)
        PQfreeCancel(m_cancel);
}

void StatementDeadline::watch(int ms)
{
    std::unique_lock lock(m_mutex);
    if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
        return;
    m_fired = true;
    // A cancel that cannot be sent leaves the statement to run on.
    char error[256] = {};
    PQcancel(m_cancel, error, int(sizeof error));
}

} // namespace arvena::db
