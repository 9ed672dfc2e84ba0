#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace arvena {

// A user who may be chosen as substitute.
struct SubstituteCandidate {
    int id = 0;
    QString login;
    QString fullName;
};

// Setting and cancelling a user's substitute (the one who acts for him while
// he is away). The next reminders of the tasks and running proceedings that
// change hands are cleared with the change, in one transaction; the database
// side that sends reminders fills them again.
// Errors: a database failure throws db::DatabaseError after the transaction
// has been rolled back as a whole; a refused choice is a return value.
class Substitutes {
public:
    enum class Outcome {
        Set,
        Cycle // the choice would close a cycle of substitutes: nothing changed
    };

    explicit Substitutes(QSqlDatabase db) : m_db(std::move(db)) {}

    // The live active users other than `userId`, by full name.
    QList<SubstituteCandidate> candidates(int userId) const;
    Outcome setSubstitute(int userId, int substituteId);
    void cancelSubstitute(int userId);

private:
    void clearReminders(int userId);
    template <typename Work>
    void inTransaction(Work work);

    QSqlDatabase m_db;
};

} // namespace arvena
