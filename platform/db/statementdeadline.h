#pragma once
#include <QSqlDatabase>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct pg_cancel;

namespace arvena::db {

// Cancels the statement running on a connection once a time has passed, for
// as long as this object lives: work that must not block the caller beyond
// a limit (a script's run) ends its statement there. The statement fails as
// cancelled; a connection idle at that moment is left alone by the server.
class StatementDeadline {
public:
    // `ms` <= 0 or a connection that is not open: nothing is watched.
    StatementDeadline(const QSqlDatabase &db, int ms);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline &) = delete;
    StatementDeadline &operator=(const StatementDeadline &) = delete;

    // The time passed: a cancel is (being) sent.
    bool fired() const { return m_fired; }

private:
    void watch(int ms);

    pg_cancel *m_cancel = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace arvena::db
