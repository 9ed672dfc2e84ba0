/*
 * Computes the digests used for passwords and audited values, and tests whether a new password has
 * the required mix of characters. The digests all go through SHA1Hex, so they share one text
 * encoding and one output form.
 */
#include "shell/core/helpers/passwords.h"

#include <QCryptographicHash>

namespace arvena {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString SHA1Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString ValueHash(const QString &text)
{
    return SHA1Hex(text);
}

QString PasswordHash(const QString &userId, const QString &password)
{
    // The id is upper-cased, so its letter case does not change the digest. Stored digests depend
    // on this exact order and separator.
    return SHA1Hex(password + QLatin1Char('@') + userId.toUpper());
}

bool IsStrongPassword(const QString &password)
{
    bool letter = false, digit = false, other = false;
    for (QChar c : password) {
        if (isAsciiLetter(c))
            letter = true;
        else if (isAsciiDigit(c))
            digit = true;
        else
            other = true;
    }
    // The length counts UTF-16 units. For example zażółć12 passes: eight units, with z and a as
    // letters, 1 and 2 as digits and the Polish letters as the rest.
    return password.size() >= 8 && letter && digit && other;
}

} // namespace arvena
