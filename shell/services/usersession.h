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

    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    const QSqlDatabase &database() const { return m_db; }
    void setConnected(bool connected) { m_connected = connected; }
    bool isConnected() const { return m_connected; }

    // CheckUserQuery with its condition slot: the live user of that id, or
    // the live user of the login (lower case) whose digest matches or who has
    // no password. Inactive users are never found. Returns the number of rows;
    // the row is kept only when there is exactly one. Throws on a database error.
    int openUserById(int id);
    int openUserByLogin(const QString &login, const QString &passwordDigest);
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

    // Records a sign-in event through dbo.LoginLogout ('I', 'F', 'O').
    void LoginLogout(int userId, QChar kind, const QString &computerName) const;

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

    QSqlDatabase m_db;
    bool m_connected = false;
    int m_userId = 0;
    QSqlRecord m_user;
    QHash<QString, Right> m_rights;
    bool m_rightsOpen = false;
};

} // namespace arvena
