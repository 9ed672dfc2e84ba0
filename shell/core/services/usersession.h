#pragma once
#include "platform/db/connection.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace arvena {

// The signed-in user of the client: the user's row (CheckUserQuery), the
// rights loaded at sign-in (CheckUserUprawnieniaQuery) and the rights checks.
// No widgets: windows that show the user or depend on the rights connect to
// its signals.
class UserSession : public QObject {
    Q_OBJECT
public:
    explicit UserSession(QSqlDatabase db = QSqlDatabase(), QObject *parent = nullptr);
    ~UserSession() override;

    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    const QSqlDatabase &database() const { return m_db; }
    void setConnected(bool connected) { m_connected = connected; }
    bool isConnected() const { return m_connected; }

    // CheckUserQuery: the live, active user of that id. Returns the number of
    // rows; the row is kept only when there is exactly one. Throws on a
    // database error.
    int openUserById(int id);

    // Signing in is the server's (dbo.app_sign_in): it checks the login and
    // the digest of the password, records 'I' or 'F' and binds the connection
    // to the user. On success the user's row is opened and the tokens kept,
    // and the connection is bound again after every reconnect. Returns the
    // user's id, 0 when refused. Throws on a database error.
    int signIn(const QString &login, const QString &passwordDigest, const QString &computerName);
    // A user who must change his password signs in without tokens and
    // without the 'I' record; after the change this completes the sign-in.
    void finishSignIn(const QString &computerName);
    // A second copy on the desktop signs in with the first one's client token
    // (dbo.app_sign_in_with_token); 0 when the server refuses the token.
    int signInWithToken(const QString &token, const QString &computerName);
    // Records 'O' and unbinds (dbo.app_sign_out); the tokens are dropped.
    void signOut(const QString &computerName);
    // Binds a further connection of the client (its own reconnects included)
    // with the client token. Throws when the server refuses it.
    void bindConnection(const QSqlDatabase &db) const;
    const QString &clientToken() const { return m_token; }
    // The narrow token the tray monitor acts with, issued at sign-in.
    const QString &monitorToken() const { return m_monitorToken; }
    void closeUser() { m_user = QSqlRecord(); }
    bool hasUserRow() const { return !m_user.isEmpty(); }
    QVariant userField(const QString &name) const { return m_user.value(name); }

    // Sets FUserID and, for a user, loads the rights; a failure signs nobody in
    // and throws AppError "Wystąpił błąd podczas wczytywania listy uprawnień.".
    // Either way userChanged and rightsChanged follow, so that what shows the
    // session never keeps a user who is gone.
    void setUserID(int id);
    int userID() const { return m_userId; }

    bool IsUserLogged() const { return m_connected && m_userId > 0; }
    bool IsAdmin() const;
    QString UserName() const;
    QString FullUserName() const;
    QString UserInitials() const;
    QString UserEmail() const;
    int UserLevel() const;
    QVariant UserLevelID() const;
    int UserDepartment() const;
    QString UserLanguage() const;
    // The substitute's login, Null when there is none.
    QVariant Substitute() const;

    bool CheckPriv(const QString &moduleName, bool ignoreAdmin = false) const;
    bool CheckPrivAdd(const QString &moduleName) const;
    bool CheckPrivEdit(const QString &moduleName) const;
    bool CheckPrivDelete(const QString &moduleName) const;
    bool CheckPrivAvailability(const QString &moduleName) const;
    // dbo.CheckSupervisor for the start request's record (absolute id).
    bool CheckSupervisor(int startRecordId) const;
    // Live position memberships of the signed-in user.
    int positionCount() const;

signals:
    // The signed-in user is another one, or nobody (id 0).
    void userChanged(int userId);
    // The rights were loaded anew or dropped.
    void rightsChanged();

private:
    struct Right {
        bool available = false;
        bool add = false;
        bool edit = false;
        bool remove = false;
    };
    int openUser(const QString &condition, db::NamedValues values);
    void loadRights();
    void announceChange();
    const Right *findRight(const QString &moduleName) const;
    // "*" always; else the flag of the user's row of that right.
    bool hasRight(const QString &moduleName, bool Right::*flag) const;
    QString userText(const char *field) const;
    // Keeps the tokens of a sign-in and binds the reconnects with them.
    void keepTokens(const QString &token, const QString &monitorToken);
    void dropTokens();

    QSqlDatabase m_db;
    bool m_connected = false;
    int m_userId = 0;
    QSqlRecord m_user;
    QHash<QString, Right> m_rights;
    bool m_rightsOpen = false;
    QString m_token;
    QString m_monitorToken;
    QList<int> m_restoreHooks;
};

} // namespace arvena
