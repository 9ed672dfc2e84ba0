#pragma once
#include <QSqlDatabase>
#include <QString>

namespace arvena::fw {

// The edit lock of one row: the column sys_edit_user, taken by compare-and-set,
// and a session advisory lock keyed by table, row and holder that proves the
// holder's client is alive. A lock whose holder holds no such key (crashed,
// disconnected, killed) is stale and taken over silently. A lost connection
// drops the key: the reopened connection takes it again before anything else
// runs, unless another session took the row in between and holds it or
// saved it (then the lock is lost: held() false, lostTo() names the taker).
class EditLock {
public:
    EditLock() = default;
    ~EditLock();
    EditLock(const EditLock &) = delete;
    EditLock &operator=(const EditLock &) = delete;

    enum class Outcome {
        Taken,
        HeldByOther, // *holder == me: the same user's other live client
        Missing
    };

    // Takes the row's lock for `me`. On HeldByOther `*holder` names the live
    // holder; the lock is then not taken. Throws arvena::Exception on a
    // database error (no lock or key is left behind).
    Outcome acquire(const QSqlDatabase &db, const QString &table, int id, const QString &state, int me, int *holder);
    // After HeldByOther: takes the lock from its live holder (the
    // administrator's take-over). False when the holder changed meanwhile.
    bool takeOver(int me);
    // A row just inserted with sys_edit_user = me: holds its liveness key.
    void adoptNew(const QSqlDatabase &db, const QString &table, int id, int me);
    // Frees the row (only while the lock is still ours) and the key; with
    // finalUnlock, a confirmed change of an existing row also stamps sys_date.
    // Never throws: false when the statement failed (e.g. connection gone).
    bool release(bool finalUnlock, bool confirmed, bool isNew) noexcept;
    bool held() const { return m_held; }
    // Who took the row while a reconnection was due (its holder, or the last
    // one who saved it); 0 otherwise.
    int lostTo() const { return m_lostTo; }

    // Soft-deletes a live row ('yes', sys_date now) unless a live client holds
    // its lock; a stale lock does not stop it. Runs inside the caller's
    // transaction. False with the live holder in `*holder` (0 when the row is
    // gone).
    static bool softDelete(const QSqlDatabase &db, const QString &table, int id, int *holder);

    // The holder of the row's edit lock when his client is alive (this
    // session included); 0 for a free row, a stale lock or no row. Inside a
    // transaction the row stays locked against a new holder until its end.
    static int liveHolder(const QSqlDatabase &db, const QString &table, int id);

    // The warning that a row is held for editing by `holder`, with his name.
    static QString heldText(const QSqlDatabase &db, int holder);

    // The liveness key's text of a row and holder.
    static QString keyText(const QString &table, int id, int user);

private:
    bool tryKey(int user) const;
    // Whether any session, this one included, holds the key: taking it would
    // succeed in the session that already holds it, so that cannot tell.
    bool keyHeld(int user) const;
    void unlockKey(int user) const noexcept;
    int readHolder(bool *found) const;
    bool compareAndSet(int from, int to) const;
    // The row's last change (sys_date and sys_edit, the last editor) as text,
    // and that editor; empty / 0 when the row is gone.
    QString changeStamp(int *lastEditor = nullptr) const;
    // Held from here on: the key is taken again after each reconnection.
    void hold();
    void takeAgain();
    void stopRestoring() noexcept;

    QSqlDatabase m_db;
    QString m_table;
    QString m_state;
    int m_id = 0;
    int m_me = 0;
    int m_liveHolder = 0;
    int m_lostTo = 0;
    int m_restoreHook = 0;
    QString m_stamp; // changeStamp() when the lock was taken
    bool m_held = false;
};

} // namespace arvena::fw
