#pragma once
#include <QString>

namespace arvena {

// SHA-1 of the text's UTF-8 bytes as 40 lower-case hexadecimal digits.
QString SHA1Hex(const QString &text);
// The digest of an audited field value.
QString ValueHash(const QString &text);
// The stored password digest: SHA1Hex(password + "@" + user id text in upper case).
QString PasswordHash(const QString &userId, const QString &password);
// At least 8 characters with an ASCII letter, an ASCII digit and a character
// that is neither (Polish letters count as the latter).
bool IsStrongPassword(const QString &password);

} // namespace arvena
