/*
 * Holds the sign-in rules that need no window: lookups of users, password tests on the server, and
 * checks of new passwords and links. isOwnPassword and changeOwnPassword hand digests, not
 * password text, to functions in the database. checkPasswordChange touches no database itself but
 * takes the result of the old password's test as a flag, so that test has to come first.
 */
#include "shell/core/services/signin.h"

#include "shell/core/helpers/passwords.h"
#include "shell/core/helpers/sqlhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace arvena::signin {

// chopped(3) takes off "mtx" and keeps the underscore, so user 7 gets the braced id followed by
// "_usr_7". The ending of kInstanceMutex must stay three letters long for this.
QString markerName(int userId)
{
    return QString::fromLatin1(kInstanceMutex).chopped(3) + QStringLiteral("usr_") + QString::number(userId);
}

int userIdForLogin(const QSqlDatabase &db, const QString &login)
{
    return GetSQLValue({QStringLiteral("select id from uzytkownicy where lower(login) = ? and sys_deleted = 'no'"),
                        {login.toLower()}},
                       varInteger, false, db)
        .toInt();
}

QString loginOfUser(const QSqlDatabase &db, int userId)
{
    return GetSQLValue({QStringLiteral("select login from uzytkownicy where id = ? and sys_deleted = 'no'"), {userId}},
                       varString, false, db)
        .toString();
}

bool hasPassword(const QSqlDatabase &db, int userId)
{
    return GetSQLValue({QStringLiteral("select dbo.app_has_password(?)"), {userId}}, varBoolean, false, db).toBool();
}

bool isOwnPassword(const QSqlDatabase &db, const QString &digest)
{
    return GetSQLValue({QStringLiteral("select dbo.app_check_password(?)"), {digest}}, varBoolean, false, db).toBool();
}

bool changeOwnPassword(const QSqlDatabase &db, const QString &oldDigest, const QString &newDigest)
{
    return GetSQLValue({QStringLiteral("select dbo.app_change_password(?, ?)"), {oldDigest, newDigest}}, varBoolean,
                       false, db)
        .toBool();
}

QString passwordDigest(int userId, const QString &password)
{
    return PasswordHash(QString::number(userId), password);
}

// The names are compared before the database is asked, so a differing login or an empty account
// name costs no query.
bool isWindowsAccountLogin(const QSqlDatabase &db, const QString &login, const QString &desktopUser,
                           const QString &uniqueAccountName)
{
    if (login.toLower() != desktopUser.toLower() || uniqueAccountName.isEmpty())
        return false;
    return userIdForLogin(db, login) != 0;
}

QString privacyLinkFile(const QString &link, const QString &appPath)
{
    QString path = link;
    const QUrl url(link, QUrl::StrictMode);
    if (url.isLocalFile())
        path = url.toLocalFile();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QDir::isAbsolutePath(path) || appPath.isEmpty())
        return {};
    const QFileInfo file(path);
    // canonicalFilePath is empty for a path that does not exist, so both results are tested: with
    // an empty folder the prefix below would be just "/" and fit any absolute path.
    const QString folder = QFileInfo(appPath).canonicalFilePath();
    const QString resolved = file.canonicalFilePath();
    if (folder.isEmpty() || resolved.isEmpty() || !QFileInfo(resolved).isFile())
        return {};
    // The added slash keeps a neighbour out: with "/opt/app" as the folder, "/opt/app2/a.pdf" does
    // not match.
    return resolved.startsWith(folder + QLatin1Char('/')) ? resolved : QString();
}

PasswordCheck checkPasswordChange(bool oldPasswordMatches, const QString &login, const QString &oldPassword,
                                  const QString &newPassword, const QString &repeatedPassword)
{
    if (!oldPasswordMatches)
        return {QStringLiteral("Podane hasło nie jest prawidłowe."), true};
    // Length, strength and sameness are judged on the trimmed text, so spaces at the ends do not
    // count towards the eight characters. The repetition is compared untrimmed.
    const QString fresh = newPassword.trimmed();
    if (fresh.isEmpty())
        return {QStringLiteral("Podaj nowe hasło.")};
    if (fresh.size() < 8)
        return {QStringLiteral("Podane hasło jest zbyt krótkie.")};
    if (!IsStrongPassword(fresh))
        return {QStringLiteral("Podane hasło nie jest wystarczająco silne (musi zawierać litery, cyfry i znaki "
                               "specjalne).")};
    if (newPassword != repeatedPassword)
        return {QStringLiteral("Podane hasła nie są zgodne.")};
    if (fresh.toLower() == oldPassword.trimmed().toLower())
        return {QStringLiteral("Hasło nie może być takie samo jak poprzednio.")};
    if (fresh.toLower() == login.toLower())
        return {QStringLiteral("Hasło nie może być takie samo jak login.")};
    return {};
}

} // namespace arvena::signin
