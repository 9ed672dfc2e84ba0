#pragma once
#include <QSqlDatabase>

namespace arvena::fw {

// One transaction on a connection, rolled back unless committed. The level is
// given with `begin`, since the session default (repeatable read) would make a
// racing single-row update fail instead of re-checking its condition.
class Transaction {
public:
    enum Level {
        ReadCommitted,
        RepeatableRead,
        Serializable
    };

    // Throws arvena::Exception when the transaction cannot begin.
    explicit Transaction(QSqlDatabase db, Level level = ReadCommitted);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws arvena::Exception when the commit fails (the transaction is over).
    void commit();
    // Never throws.
    void rollback() noexcept;
    bool active() const { return m_active; }

private:
    QSqlDatabase m_db;
    bool m_active = false;
};

} // namespace arvena::fw
