/*
 * Holds who is signed in on the client and answers what that user may do. Signing in goes in two
 * stages: signIn or signInWithToken has the server accept the user, opens the user's row and keeps
 * the tokens, then setUserID makes that user current, loads the rights and tells the listeners.
 * Until the second stage the getters answer as if nobody were there, because they test m_userId
 * and not the row. The connected flag has to be set before setUserID, or no rights are loaded. The
 * rights checks then read the loaded table, except CheckPrivAvailability, which asks the database.
 */
#include "shell/core/services/usersession.h"

#include "platform/db/connection.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QScopeGuard>
#include <QSqlQuery>

namespace arvena {

namespace {
// Ends in "and " on purpose: openUser appends the condition. The left joins keep users who have no
// level or substitute, and a null aktywny counts as active. The getters read the row by these
// column aliases, so renaming one breaks its getter.
const char kUserQuery[] =
    "select U.id, dbo.UnQuotText(U.login) as login, dbo.UnQuotText(U.imie_nazwisko) as imie_nazwisko, "
    "U.inicjaly, U.email, dbo.UnQuotText(UU.login) as zastepca, U.poziom_id as user_level_id, "
    "P.ordering as user_level, U.dzial_id, U.sys_edit, U.change_password_required, U.default_language_code, "
    "U.administrator from uzytkownicy U left join poziomy P on P.id = U.poziom_id "
    "left join uzytkownicy UU on UU.id = U.zastepca_id "
    "where U.sys_deleted = 'no' and coalesce(U.aktywny, 'yes') <> 'no' and ";

// Must list its columns in the same order as kUserRights, since loadRights reads both by position.
// Adding, editing and deleting are granted outright, while dostepne still comes from the table, so
// even an administrator fails CheckPriv where it is not 'yes'.
const char kAdminRights[] =
    "select U.nazwa_systemowa, U.dostepne, 'yes' as dodawanie, 'yes' as edycja, 'yes' as usuwanie "
    "from uprawnienia U where U.sys_deleted = 'no'";
const char kUserRights[] =
    "select U.nazwa_systemowa, U.dostepne, UP.dodawanie, UP.edycja, UP.usuwanie from uzytkownicy_uprawnienia UP "
    "join uprawnienia U on U.id = UP.uprawnienie_id where UP.sys_deleted = 'no' and UP.uzytkownik_id = :user "
    "order by UP.id";

bool yes(const QVariant &v)
{
    // Only the exact lower-case "yes" counts; a null turns into an empty text and so means no.
    return v.toString() == QLatin1String("yes");
}
} // namespace

UserSession::UserSession(QSqlDatabase db, QObject *parent) : QObject(parent), m_db(std::move(db)) {}

UserSession::~UserSession()
{
    dropTokens();
}

int UserSession::openUser(const QString &condition, db::NamedValues values)
{
    // Cleared before the query, so that neither an exception nor a wrong number of rows leaves the
    // previous user's row behind.
    m_user = QSqlRecord();
    QSqlQuery q = db::execute(m_db, QString::fromLatin1(kUserQuery) + condition, values, db::Access::Read);
    int rows = 0;
    QSqlRecord first;
    // Reads to the end to learn the number of rows: with two matches the result is 2 and no row is
    // kept.
    while (q.next()) {
        if (rows++ == 0)
            first = q.record();
    }
    if (rows == 1)
        m_user = first;
    return rows;
}

int UserSession::openUserById(int id)
{
    return openUser(QStringLiteral("U.id = :id"), {{QStringLiteral(":id"), id}});
}

int UserSession::signIn(const QString &login, const QString &passwordDigest, const QString &computerName)
{
    // Takes away the previous user's reconnect hook first, so that a reconnect during this sign-in
    // cannot bind the connection to the old user.
    dropTokens();
    QSqlQuery q =
        db::execute(m_db, QStringLiteral("select user_id, token, monitor_token from dbo.app_sign_in(?, ?, ?)"),
                    {login, passwordDigest, computerName});
    const int id = q.next() ? q.value(0).toInt() : 0;
    // A refused id skips openUserById, so the row of an earlier user would still be there;
    // closeUser removes it.
    if (id <= 0 || openUserById(id) != 1) {
        closeUser();
        return 0;
    }
    keepTokens(q.value(1).toString(), q.value(2).toString());
    return id;
}

void UserSession::finishSignIn(const QString &computerName)
{
    // A normal sign-in already holds a token, which makes this call harmless then; only a sign-in
    // that came back without one goes on to fetch the tokens.
    if (!m_token.isEmpty())
        return;
    QSqlQuery q =
        db::execute(m_db, QStringLiteral("select token, monitor_token from dbo.app_finish_sign_in(?)"), {computerName});
    if (q.next())
        keepTokens(q.value(0).toString(), q.value(1).toString());
}

int UserSession::signInWithToken(const QString &token, const QString &computerName)
{
    dropTokens();
    int id = 0;
    try {
        QSqlQuery q =
            db::execute(m_db, QStringLiteral("select dbo.app_sign_in_with_token(?, ?)"), {token, computerName});
        id = q.next() ? q.value(0).toInt() : 0;
    } catch (const db::ConnectionLost &) {
        // A lost connection is passed on, so that the caller does not take it for a refused token.
        throw;
    } catch (const db::DatabaseError &) {
        return 0; // a token of a session that ended since: the user is asked
    }
    if (id <= 0 || openUserById(id) != 1) {
        closeUser();
        return 0;
    }
    // The server call returns just the user's id, so this session has no monitor token and keeps
    // the client token it was given.
    keepTokens(token, QString());
    return id;
}

// Leaves the user id, the row and the rights alone. setUserID(0) clears the id and the rights,
// closeUser the row.
void UserSession::signOut(const QString &computerName)
{
    // The tokens go even when the server cannot record the sign-out.
    const auto drop = qScopeGuard([this] { dropTokens(); });
    db::execute(m_db, QStringLiteral("select dbo.app_sign_out(?)"), {computerName});
}

void UserSession::bindConnection(const QSqlDatabase &db) const
{
    db::execute(db, QStringLiteral("select dbo.app_bind(?)"), {m_token});
}

void UserSession::keepTokens(const QString &token, const QString &monitorToken)
{
    m_token = token;
    m_monitorToken = monitorToken;
    // The hook captures this and reads m_token when it runs. Without a token there is nothing to
    // bind with, so no hook is added. Callers come here after dropTokens or with an empty token,
    // which keeps hooks from piling up.
    if (!m_token.isEmpty())
        m_restoreHooks << db::addRestoreHook(m_db, [this](const QSqlDatabase &db) { bindConnection(db); });
}

void UserSession::dropTokens()
{
    // The hooks hold a pointer to this session, so they must be gone before it is destroyed; the
    // destructor relies on this.
    for (int hook : std::as_const(m_restoreHooks))
        db::removeRestoreHook(hook);
    m_restoreHooks.clear();
    m_token.clear();
    m_monitorToken.clear();
}

void UserSession::setUserID(int id)
{
    // Set before loadRights, which needs the id both for IsAdmin and for the query. The user's row
    // must be open by now too, or an administrator would get the rights of an ordinary user.
    m_userId = id;
    m_rights.clear();
    m_rightsOpen = false;
    if (m_connected && id > 0) {
        try {
            loadRights();
        } catch (const std::exception &e) {
            // The id goes back to 0 and the listeners hear of it before the exception leaves, so
            // they show nobody when the caller handles the error.
            m_userId = 0;
            announceChange();
            throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas wczytywania listy uprawnień.")));
        }
    }
    announceChange();
}

void UserSession::announceChange()
{
    emit userChanged(m_userId);
    emit rightsChanged();
}

void UserSession::loadRights()
{
    QSqlQuery q = IsAdmin() ? db::execute(m_db, QString::fromLatin1(kAdminRights))
                            : db::execute(m_db, QString::fromLatin1(kUserRights), {{":user", m_userId}});
    while (q.next()) {
        const QString name = q.value(0).toString();
        // kUserRights sorts by UP.id, so of repeated rows for one name the one with the lowest id
        // decides.
        if (m_rights.contains(name))
            continue; // the first row of a name counts
        m_rights.insert(name, {yes(q.value(1)), yes(q.value(2)), yes(q.value(3)), yes(q.value(4))});
    }
    // Set only after the last row was read: rights left half loaded by an exception are never used
    // by findRight.
    m_rightsOpen = true;
}

QString UserSession::userText(const char *field) const
{
    return m_userId > 0 ? m_user.value(QString::fromLatin1(field)).toString() : QString();
}

bool UserSession::IsAdmin() const
{
    return m_userId >= 1 && yes(m_user.value(QStringLiteral("administrator")));
}

QString UserSession::UserName() const
{
    return userText("login");
}
QString UserSession::FullUserName() const
{
    return userText("imie_nazwisko");
}
QString UserSession::UserInitials() const
{
    return userText("inicjaly");
}
QString UserSession::UserEmail() const
{
    return userText("email");
}
QString UserSession::UserLanguage() const
{
    return userText("default_language_code");
}

int UserSession::UserLevel() const
{
    return m_userId > 0 ? m_user.value(QStringLiteral("user_level")).toInt() : 0;
}

QVariant UserSession::UserLevelID() const
{
    // Stays a QVariant so that a missing level can be told from a number; UserLevel turns both a
    // missing level and a zero into 0.
    return m_userId > 0 ? m_user.value(QStringLiteral("user_level_id")) : QVariant();
}

int UserSession::UserDepartment() const
{
    return m_userId > 0 ? m_user.value(QStringLiteral("dzial_id")).toInt() : 0;
}

QVariant UserSession::Substitute() const
{
    return m_userId > 0 ? m_user.value(QStringLiteral("zastepca")) : QVariant();
}

const UserSession::Right *UserSession::findRight(const QString &moduleName) const
{
    if (!m_connected || m_userId <= 0 || !m_rightsOpen)
        return nullptr;
    auto it = m_rights.constFind(moduleName);
    return it == m_rights.cend() ? nullptr : &*it;
}

bool UserSession::hasRight(const QString &moduleName, bool Right::*flag) const
{
    // Tested before the session, so "*" is granted even when nobody is signed in.
    if (moduleName == QLatin1String("*"))
        return true;
    const Right *r = findRight(moduleName);
    return r && r->*flag;
}

bool UserSession::CheckPriv(const QString &moduleName, bool) const
{
    // An administrator's rows already hold every right, so IgnoreAdmin changes nothing.
    return hasRight(moduleName, &Right::available);
}

bool UserSession::CheckPrivAdd(const QString &moduleName) const
{
    return hasRight(moduleName, &Right::add);
}

bool UserSession::CheckPrivEdit(const QString &moduleName) const
{
    return hasRight(moduleName, &Right::edit);
}

bool UserSession::CheckPrivDelete(const QString &moduleName) const
{
    return hasRight(moduleName, &Right::remove);
}

bool UserSession::CheckPrivAvailability(const QString &moduleName) const
{
    // Asks about the module itself, not about the user's rows in uzytkownicy_uprawnienia, and
    // reads the present state instead of the rights loaded at sign-in. "*" has no special meaning
    // here.
    if (!IsUserLogged())
        return false;
    return GetSQLValue({QStringLiteral("select dostepne from uprawnienia where nazwa_systemowa = ? "
                                       "and sys_deleted = 'no'"),
                        {moduleName}},
                       varString, false, m_db)
               .toString()
           == QLatin1String("yes");
}

bool UserSession::CheckSupervisor(int startRecordId) const
{
    // The sign of the id is dropped: -15 is checked as record 15. Id 0 is refused whatever the
    // server answers.
    const int a = std::abs(startRecordId);
    const bool allowed =
        GetSQLValue({QStringLiteral("select dbo.CheckSupervisor(?, ?)"), {m_userId, a}}, varBoolean, false, m_db)
            .toBool();
    return allowed && a > 0;
}

int UserSession::positionCount() const
{
    return GetSQLValue({QStringLiteral("select count(*) from stanowiska_uzytkownicy "
                                       "where sys_deleted = 'no' and uzytkownik_id = ?"),
                        {m_userId}},
                       varInteger, false, m_db)
        .toInt();
}

} // namespace arvena
