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
// Whether a user has a password; the server keeps the digests and decides
// (no digest, or that of the empty password, is none).
bool hasPassword(const QSqlDatabase &db, int userId);
// Whether the digest is the signed-in user's password (true when he has
// none); a wrong one slows the next attempts down as a failed sign-in does.
bool isOwnPassword(const QSqlDatabase &db, const QString &digest);
// The signed-in user's new password; false when `oldDigest` is not his
// password. Drops the request to change it.
bool changeOwnPassword(const QSqlDatabase &db, const QString &oldDigest, const QString &newDigest);
// The password digest the client computes: SHA-1 of the password, "@" and the id.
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
// `oldPasswordMatches`: the old password is the user's (or he has none).
PasswordCheck checkPasswordChange(bool oldPasswordMatches, const QString &login, const QString &oldPassword,
                                  const QString &newPassword, const QString &repeatedPassword);

} // namespace arvena::signin
