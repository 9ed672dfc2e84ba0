#pragma once
#include "framework/core/frameworkcontext.h"
#include "framework/core/openrecords.h"
#include "platform/db/connection.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dialoganswerer.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>
#include <stdexcept>

namespace arvena::fw {
class TFormClassForm;
}
namespace arvena::documents {
class TPlikiNowyForm;
}

namespace arvena::test {

// A check of the working day that did not hold: what was expected and what was seen.
class DayFailure : public std::runtime_error {
public:
    explicit DayFailure(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// One workstation of the day: its own connection as the plain member,
// signed in through dbo.app_sign_in with the user's password, as the client
// signs in, and its framework context without a main window.
class SignedInClient {
public:
    SignedInClient(const QString &connectionName, const QString &database);
    ~SignedInClient();
    SignedInClient(const SignedInClient &) = delete;
    SignedInClient &operator=(const SignedInClient &) = delete;

    // Throws DayFailure when the server refuses the password.
    void signIn(const QString &login, const QString &password);

    QSqlDatabase db() const { return m_connection.database(); }
    int userId() const { return m_session.userID(); }
    UserSession &session() { return m_session; }
    fw::FrameworkContext &ctx() { return m_ctx; }
    // What reached this client's error dialog.
    const QStringList &errors() const { return m_errors; }

private:
    db::ScopedConnection m_connection;
    UserSession m_session;
    fw::OpenRecords m_records;
    fw::FrameworkContext m_ctx;
    QStringList m_errors;
};

// An office's working day on a fresh database made by arvena-db, one step
// at a time: the administrator's set-up, user A's document and proceeding,
// user B's monitor and stage, a second client of B refused, a server
// restart, and what the registers, the history, the log, the summary and
// the mail queue show at the end. Each step works through the real windows
// and services and checks the database and the windows, throwing
// DayFailure when something is not as it must be. Steps run in order.
class WorkingDay {
public:
    struct Step {
        const char *name;
        void (WorkingDay::*run)();
        // Steps that wait on the server or the file store are timed apart
        // from the interactive ones.
        bool apart;
    };
    static const QList<Step> &steps();

    // `dbTool`: the arvena-db program.
    explicit WorkingDay(QString dbTool);
    ~WorkingDay();
    WorkingDay(const WorkingDay &) = delete;
    WorkingDay &operator=(const WorkingDay &) = delete;

    // What the restart step did: "restart" (the cluster was restarted) or
    // "terminate" (every server process of the database was ended).
    const QString &restartKind() const { return m_restartKind; }

    void createDatabase();
    void adminSignsIn();
    void adminDefinesDocumentType();
    void adminAddsUsers();
    void adminAddsFileTemplate();
    void adminAddsProceedingTemplate();
    void userASignsIn();
    void userARegistersIncomingDocument();
    void userAAddsScannedPdf();
    void userAFillsLetterFromTemplate();
    void userAStartsProceeding();
    void userBMonitorShowsWaitingStage();
    void secondClientOfBIsRefused();
    void serverRestarts();
    void userBAcceptsAndPassesOn();
    void userAClosesProceeding();
    void registersShowTheDay();
    void historyAndLogShowTheDay();
    void summaryPrintoutShowsTheDay();
    void mailIsQueued();

private:
    QVariant value(const QString &sql, const QVariantList &values = {}) const;
    QString text(const QString &sql, const QVariantList &values = {}) const;
    int number(const QString &sql, const QVariantList &values = {}) const;
    void exec(SignedInClient &client, const QString &sql, const QVariantList &values = {}) const;
    // Runs a record window as its opener does and plays its user with `act`
    // inside its modal run; the window's result.
    int runWindow(SignedInClient &client, fw::TFormClassForm &form, int id, const QString &table, const QString &module,
                  const std::function<void()> &act);
    // The same for a row of `owner` (a file of a document).
    int runWindow(SignedInClient &client, fw::TFormClassForm &form, int id, int owner, const QString &table,
                  const QString &module, const std::function<void()> &act);
    // A new file of `owner` in a file window, once the window is no longer busy.
    int runFileWindow(SignedInClient &client, documents::TPlikiNowyForm &form, int owner, const QString &module,
                      const std::function<void()> &act);
    void noErrors(const SignedInClient &client, const char *where) const;
    QStringList boxTexts() const;
    int addUser(const QString &login, const QString &fullName);
    void stageAction(SignedInClient &client, int option, const QString &comment);
    QString stageHistory() const;

    QString m_dbTool;
    QString m_database;
    QTemporaryDir m_disk;
    DialogAnswerer m_answerer;
    mutable std::unique_ptr<db::ScopedConnection> m_records;
    std::unique_ptr<SignedInClient> m_admin;
    std::unique_ptr<SignedInClient> m_userA;
    std::unique_ptr<SignedInClient> m_userB;
    QString m_restartKind;
    int m_type = 0;
    int m_category = 0;
    int m_fileTemplate = 0;
    int m_proceedingTemplate = 0;
    int m_userAId = 0;
    int m_userBId = 0;
    int m_contractor = 0;
    int m_document = 0;
    QString m_number;
    QByteArray m_scan;
    int m_mail = 0;
};

} // namespace arvena::test
