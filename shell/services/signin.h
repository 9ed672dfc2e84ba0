#pragma once
#include <QSqlDatabase>
#include <QString>

namespace arvena::signin {

// The client's instance mutex and the prefix of its sign-in markers.
inline constexpr char kInstanceMutex[] = "{C4B2E7A9-1F36-4D05-8B6E-93A1D0F2C785}_mtx";
QString markerName(int userId);

// The live user of a login (compared in lower case); 0 when there is none.
int userIdForLogin(const QSqlDatabase &db, const QString &login);
// The stored login of a live user; empty when there is none.
QString loginOfUser(const QSqlDatabase &db, int userId);
// The stored password digest of a user (empty for NULL).
QString storedDigest(const QSqlDatabase &db, int userId);
// A user has no password when the digest is empty or that of the empty password.
bool hasNoPassword(const QString &digest, int userId);
// The digest stored in `pass`: SHA-1 of the password, "@" and the id.
QString passwordDigest(int userId, const QString &password);

// Single sign-on of a domain account: the login is the desktop user's own,
// the account is a domain account (a non-empty unique-id name) and a live user
// has that login. There are no domain accounts here, so `uniqueAccountName`
// is empty and the password is always asked.
bool isWindowsAccountLogin(const QSqlDatabase &db, const QString &login, const QString &desktopUser,
                           const QString &uniqueAccountName);

// The file a privacy link names when it lies inside the program folder: the
// link as a local path or file URL, backslashes read as folder separators,
// resolved through symlinks and "..". Empty for anything else (a web link, a
// file elsewhere or missing, a folder).
QString privacyLinkFile(const QString &link, const QString &appPath);

// The checks of the password window, in order; an empty message means the
// new password may be saved.
struct PasswordCheck {
    QString message; // the Polish text, not yet translated
    bool focusOldPassword = false;
    bool ok() const { return message.isEmpty(); }
};
PasswordCheck checkPasswordChange(const QString &storedDigest, int userId, const QString &login,
                                  const QString &oldPassword, const QString &newPassword,
                                  const QString &repeatedPassword);

} // namespace arvena::signin
