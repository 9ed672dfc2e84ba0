/*
 * Guards one table row against editing by two clients at once, pairing the row's sys_edit_user
 * with a PostgreSQL session advisory lock, so that a dead client's leftover entry can be told from
 * a live holder. acquire() takes the key, then the column, commits and calls hold(), which notes
 * the row's change stamp and registers takeAgain() for reconnections. takeOver() continues from
 * the holder that a refused acquire() left in m_liveHolder. release() ends the hold and gives up
 * both parts. softDelete() and liveHolder() examine a row through a temporary object that takes no
 * key.
 */
#include "framework/core/editlock.h"

#include "framework/core/tableref.h"
#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"

namespace arvena::fw {

// The hook captures this, so it must not outlive the object. Neither the row nor the key is freed
// here: that is the work of release().
EditLock::~EditLock()
{
    stopRestoring();
}

// A table with neither column still gives "/0" for an existing row, so an empty stamp can only
// mean that the row is gone.
QString EditLock::changeStamp(int *lastEditor) const
{
    // Through jsonb: not every locked table has sys_edit.
    QSqlQuery q = db::execute(
        m_db,
        QStringLiteral("select to_jsonb(t) ->> 'sys_date', coalesce((to_jsonb(t) ->> 'sys_edit')::integer, 0) "
                       "from %1 t where id = ?")
            .arg(tableRef(m_table)),
        {m_id}, db::Access::Read);
    const bool found = q.next();
    if (lastEditor)
        *lastEditor = found ? q.value(1).toInt() : 0;
    return found ? q.value(0).toString() + QLatin1Char('/') + q.value(1).toString() : QString();
}

void EditLock::hold()
{
    // An object used again drops its earlier hook first; otherwise takeAgain() would run twice
    // after one reconnection.
    stopRestoring();
    m_held = true;
    m_lostTo = 0;
    m_stamp = changeStamp();
    m_restoreHook = db::addRestoreHook(m_db, [this](const QSqlDatabase &) { takeAgain(); });
}

void EditLock::stopRestoring() noexcept
{
    if (m_restoreHook != 0)
        db::removeRestoreHook(m_restoreHook);
    m_restoreHook = 0;
}

void EditLock::takeAgain()
{
    if (!m_held)
        return;
    // A new session starts without advisory locks. Failing to get the key back means that another
    // session of the same user has it.
    const bool key = tryKey(m_me);
    bool found = false;
    const int holder = readHolder(&found);
    // The column outlives the connection, so finding ourselves there with the key regained needs
    // no write.
    if (key && found && holder == m_me)
        return;
    int lastEditor = 0;
    const QString stamp = found ? changeStamp(&lastEditor) : QString();
    // Taken in between and left unchanged: it is ours again.
    if (key && found && holder == 0 && stamp == m_stamp && compareAndSet(0, m_me))
        return;
    // Taken in between (by another user, or by the same user's other client
    // that now holds the key) and perhaps saved, or the row is gone.
    if (key)
        unlockKey(m_me);
    m_held = false;
    // A missing row gives 0, holder 5 gives 5, and a free row last saved by user 9 gives 9.
    m_lostTo = !found ? 0 : holder != 0 ? holder : lastEditor;
    stopRestoring();
}

QString EditLock::keyText(const QString &table, int id, int user)
{
    // Table "Abc", row 12 and user 7 give "dbo.abc:12:7". Lower case lets every spelling of a
    // table share one key.
    return QStringLiteral("dbo.%1:%2:%3").arg(table.toLower()).arg(id).arg(user);
}

bool EditLock::tryKey(int user) const
{
    // Does not wait. The lock belongs to the session, not the transaction, and it counts repeated
    // grants, so each success needs its own unlockKey().
    QSqlQuery q = db::execute(m_db, QStringLiteral("select pg_try_advisory_lock(hashtextextended(?, 0))"),
                              {keyText(m_table, m_id, user)});
    return q.next() && q.value(0).toBool();
}

// objsubid 1 marks keys given as one bigint. The mask removes the sign bits that the shift
// spreads: key -1 gives 4294967295 for both halves, which fits an oid.
bool EditLock::keyHeld(int user) const
{
    // A bigint advisory key shows in pg_locks as its high half in classid and its low half in objid.
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select exists (select 1 from pg_locks l, "
                                             "(select hashtextextended(?, 0) as k) key "
                                             "where l.locktype = 'advisory' and l.objsubid = 1 and l.granted "
                                             "and l.database = (select oid from pg_database "
                                             "where datname = current_database()) "
                                             "and l.classid = ((key.k >> 32) & 4294967295)::oid "
                                             "and l.objid = (key.k & 4294967295)::oid)"),
                              {keyText(m_table, m_id, user)}, db::Access::Read);
    return q.next() && q.value(0).toBool();
}

void EditLock::unlockKey(int user) const noexcept
{
    try {
        db::execute(m_db, QStringLiteral("select pg_advisory_unlock(hashtextextended(?, 0))"),
                    {keyText(m_table, m_id, user)});
    } catch (...) {
        // The connection is gone: so is the session's key.
    }
}

int EditLock::readHolder(bool *found) const
{
    QSqlQuery q =
        db::execute(m_db,
                    QStringLiteral("select coalesce(sys_edit_user, 0) from %1 where id = ? and sys_deleted = ?")
                        .arg(tableRef(m_table)),
                    {m_id, m_state});
    *found = q.next();
    return *found ? q.value(0).toInt() : 0;
}

// Test and write are one statement, so when two users replace the same holder only one succeeds.
// An unset column counts as 0, a free row.
bool EditLock::compareAndSet(int from, int to) const
{
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("update %1 set sys_edit_user = ? where id = ? and sys_deleted = ? "
                                             "and coalesce(sys_edit_user, 0) = ? returning id")
                                  .arg(tableRef(m_table)),
                              {to, m_id, m_state, from});
    return q.next();
}

EditLock::Outcome EditLock::acquire(const QSqlDatabase &db, const QString &table, int id, const QString &state, int me,
                                    int *holder)
{
    m_db = db;
    m_table = table;
    m_id = id;
    m_state = state;
    m_me = me;
    m_liveHolder = 0;
    Transaction tx(m_db);
    // m_liveHolder stays 0 on this path, so a following takeOver() is refused: a user cannot take
    // the row from his own other client.
    if (!tryKey(me)) {
        *holder = me;
        return Outcome::HeldByOther;
    }
    try {
        // The holder may change between the read and the update: read once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool found = false;
            *holder = readHolder(&found);
            if (!found) {
                unlockKey(me);
                return Outcome::Missing;
            }
            // With *holder equal to me no test is needed: our key was just granted, so no other
            // session of this user holds it, and the old entry is simply written again.
            if (*holder != 0 && *holder != me) {
                // The liveness test: the key is refused only while another session holds it.
                if (!tryKey(*holder)) {
                    m_liveHolder = *holder;
                    unlockKey(me);
                    return Outcome::HeldByOther;
                }
                unlockKey(*holder); // nobody alive holds it: stale
            }
            if (compareAndSet(*holder, me)) {
                tx.commit();
                hold();
                return Outcome::Taken;
            }
        }
    } catch (...) {
        unlockKey(me);
        throw;
    }
    // Both tries lost the race. The row is read afresh so that the caller, and takeOver() after
    // it, get the present holder.
    unlockKey(me);
    bool found = false;
    *holder = readHolder(&found);
    m_liveHolder = *holder;
    return found ? Outcome::HeldByOther : Outcome::Missing;
}

bool EditLock::takeOver(int me)
{
    // Works on the table, row and state left by the refused acquire(), so it must be called on the
    // same object.
    if (m_liveHolder == 0 || m_liveHolder == me)
        return false;
    Transaction tx(m_db);
    if (!tryKey(me))
        return false;
    try {
        // If acquire() met holder 5 and the row has since been freed or passed to 8, nothing
        // matches and our key goes back.
        if (!compareAndSet(m_liveHolder, me)) {
            unlockKey(me);
            return false;
        }
        tx.commit();
    } catch (...) {
        unlockKey(me);
        throw;
    }
    m_me = me;
    m_liveHolder = 0;
    hold();
    return true;
}

void EditLock::adoptNew(const QSqlDatabase &db, const QString &table, int id, int me)
{
    m_db = db;
    m_table = table;
    m_id = id;
    // Must equal the row's sys_deleted, since takeAgain() finds the row through this state.
    m_state = QStringLiteral("new");
    m_me = me;
    tryKey(me);
    hold();
}

bool EditLock::softDelete(const QSqlDatabase &db, const QString &table, int id, int *holder)
{
    EditLock probe;
    probe.m_db = db;
    probe.m_table = table;
    probe.m_id = id;
    probe.m_state = QStringLiteral("no");
    bool found = false;
    *holder = probe.readHolder(&found);
    if (!found)
        return false;
    // tryKey() would not do here: it also succeeds when this very session has the row open.
    if (*holder != 0 && probe.keyHeld(*holder))
        return false;
    // Compares the holder read above once more, so a client that took the row in between makes the
    // update match nothing.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("update %1 set sys_deleted = 'yes', sys_date = localtimestamp, "
                                             "sys_edit_user = 0 where id = ? and sys_deleted = 'no' "
                                             "and coalesce(sys_edit_user, 0) = ? returning id")
                                  .arg(tableRef(table)),
                              {id, *holder});
    return q.next();
}

int EditLock::liveHolder(const QSqlDatabase &db, const QString &table, int id)
{
    EditLock probe;
    probe.m_db = db;
    probe.m_table = table;
    probe.m_id = id;
    QSqlQuery q = db::execute(
        db, QStringLiteral("select coalesce(sys_edit_user, 0) from %1 where id = ? for update").arg(tableRef(table)),
        {id});
    const int holder = q.next() ? q.value(0).toInt() : 0;
    return holder != 0 && probe.keyHeld(holder) ? holder : 0;
}

QString EditLock::heldText(const QSqlDatabase &db, int holder)
{
    QSqlQuery q = db::execute(db, QStringLiteral("select imie_nazwisko from uzytkownicy where id = ?"), {holder},
                              db::Access::Read);
    return TranslateText(QStringLiteral("Ten rekord jest teraz edytowany przez użytkownika")) + QStringLiteral(" \"")
           + (q.next() ? UnQuotText(q.value(0).toString()) : QString()) + QStringLiteral("\".");
}

bool EditLock::release(bool finalUnlock, bool confirmed, bool isNew) noexcept
{
    if (!m_held)
        return true;
    // Cleared before the statements, so a reconnection during them does not take the lock again,
    // and a second call returns true at once.
    m_held = false;
    stopRestoring();
    bool ok = true;
    try {
        const bool stamp = finalUnlock && confirmed && !isNew;
        // Matching on m_me leaves the row alone once another user has taken it over; matching no
        // row is still a success.
        db::execute(m_db,
                    QStringLiteral("update %1 set sys_edit_user = 0%2 where id = ? and sys_edit_user = ?")
                        .arg(tableRef(m_table), stamp ? QStringLiteral(", sys_date = localtimestamp") : QString()),
                    {m_id, m_me});
    } catch (...) {
        ok = false;
    }
    unlockKey(m_me);
    return ok;
}

} // namespace arvena::fw
