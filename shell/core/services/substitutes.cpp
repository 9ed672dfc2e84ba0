/*
 * Lists the users who can stand in for someone, and sets or cancels that choice. Setting first
 * asks the database whether the choice is valid; both changes then run in inTransaction together
 * with clearReminders. That method finds its rows through the substitute currently stored, so its
 * place before or after the update decides whose reminders are cleared.
 */
#include "shell/core/services/substitutes.h"

#include "platform/db/connection.h"

#include <QSqlError>

namespace arvena {

QList<SubstituteCandidate> Substitutes::candidates(int userId) const
{
    QSqlQuery q =
        db::execute(m_db,
                    QStringLiteral("select id, login, imie_nazwisko from uzytkownicy where sys_deleted = 'no' "
                                   "and aktywny = 'yes' and id <> ? order by imie_nazwisko, login"),
                    {userId}, db::Access::Read);
    QList<SubstituteCandidate> result;
    while (q.next())
        result.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    return result;
}

// A negative answer from the check, or no row at all, counts as a cycle and returns before a
// transaction is opened.
Substitutes::Outcome Substitutes::setSubstitute(int userId, int substituteId)
{
    QSqlQuery check = db::execute(m_db, QStringLiteral("select dbo.AllSubstitutesValid(?, ?)"), {userId, substituteId},
                                  db::Access::Read);
    if (!check.next() || check.value(0).toInt() < 0)
        return Outcome::Cycle;
    inTransaction([&] {
        clearReminders(userId); // of what the user handles until now
        db::execute(m_db, QStringLiteral("update uzytkownicy set zastepca_id = ? where id = ?"),
                    {substituteId, userId});
    });
    return Outcome::Set;
}

void Substitutes::cancelSubstitute(int userId)
{
    inTransaction([&] {
        db::execute(m_db, QStringLiteral("update uzytkownicy set zastepca_id = null where id = ?"), {userId});
        clearReminders(userId); // of what comes back to the user
    });
}

// Has to run inside the caller's transaction, since it issues two separate updates. Rows whose
// sys_edit_user is not 0 keep their reminder.
void Substitutes::clearReminders(int userId)
{
    db::execute(m_db,
                QStringLiteral("update zadania set nastepne_przypomnienie = null where sys_edit_user = 0 "
                               "and sys_deleted = 'no' and wykonane = 'no' "
                               "and dbo.GetSubstituteP(uzytkownik_id, prywatne) = ?"),
                {userId});
    db::execute(m_db,
                QStringLiteral("update dokumenty set nastepne_przypomnienie = null where sys_edit_user = 0 "
                               "and sys_deleted = 'no' and postepowanie_status = 'run' "
                               "and dbo.GetSubstitute(etap_uzytkownik_id) = ?"),
                {userId});
}

template <typename Work>
void Substitutes::inTransaction(Work work)
{
    // This throws outside the try block because no transaction exists yet that could be rolled
    // back.
    if (!m_db.transaction())
        throw db::DatabaseError(QStringLiteral("Nie można rozpocząć transakcji."));
    // The commit belongs to the guarded part, so a failed commit is rolled back and reported like
    // a failed statement.
    try {
        work();
        if (!m_db.commit())
            throw db::DatabaseError(db::errorText(m_db.lastError()));
    } catch (...) {
        // Also a transaction that a failed statement left aborted; after a lost
        // connection the server has undone it and this does nothing.
        m_db.rollback();
        throw;
    }
}

} // namespace arvena
