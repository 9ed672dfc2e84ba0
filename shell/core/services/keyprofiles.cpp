/*
 * Loads the data encryption keys from the configuration and answers lookups by profile number from
 * memory. Key texts are decoded once while loading, so lookups return ready keys. The sign-in
 * check compares a digest of key 0 with the one in the database, and the first workstation to sign
 * in sets that reference.
 */
#include "shell/core/services/keyprofiles.h"

#include "platform/system/deployment.h"
#include "shell/core/helpers/passwords.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/encryptedinifile.h"

#include <algorithm>

namespace arvena {

namespace {
const QString DatabaseSection = QStringLiteral("Database");
const QString CertificatesSection = QStringLiteral("Certificates");

// Returns 0 to 15, or -1 for a character that is no hexadecimal digit, which lets the decoder
// reject the text.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

QString DecodeHexKey(const QString &keyText)
{
    // The marker plus whole pairs always has an odd length: "#4142" has 5 characters and decodes
    // to "AB", while "#414" has 4 and is used as it stands.
    if (!keyText.startsWith(QLatin1Char('#')) || keyText.size() <= 2 || keyText.size() % 2 == 0)
        return keyText;
    QString decoded;
    decoded.reserve(keyText.size() / 2);
    // Starts after the marker; the odd length guarantees that i + 1 is still inside the text.
    for (qsizetype i = 1; i < keyText.size(); i += 2) {
        const int high = hexDigit(keyText[i]);
        const int low = hexDigit(keyText[i + 1]);
        // One bad digit rejects the whole text, never just its pair, so a key that merely begins
        // with "#" survives unchanged.
        if (high < 0 || low < 0)
            return keyText;
        // Each pair gives one character with a code from 0 to 255: "41" is 4 * 16 + 1 = 65, the
        // letter A.
        decoded += QChar(char16_t(high * 16 + low));
    }
    return decoded;
}

KeyProfiles::KeyProfiles(const TMemIniFile &config)
{
    // The default passes through the decoder as well, so it may be written in either form.
    m_defaultKey = DecodeHexKey(config.ReadString(DatabaseSection, QStringLiteral("BinaryDataPassword"),
                                                  DefaultDataKey()));
    // A count beyond the section's entries names no profile of its own: every
    // real profile has at least its Id line there.
    const int count = std::min<qsizetype>(config.ReadInteger(CertificatesSection, QStringLiteral("Count"), 0),
                                          config.ReadSection(CertificatesSection).size());
    // The suffix starts at 1 and is only a position in the file; the number used for lookups is
    // the Id value. A zero or negative count leaves the list empty.
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        m_certificates.append({config.ReadInteger(CertificatesSection, QStringLiteral("Id") + n, -1),
                               DecodeHexKey(config.ReadString(CertificatesSection, QStringLiteral("Key") + n, {})),
                               config.ReadString(CertificatesSection, QStringLiteral("Name") + n, {})});
    }
}

KeyProfiles KeyProfiles::fromConfigFile(const QString &configFile)
{
    // The temporary file object is enough, because the constructor copies out what it needs.
    return KeyProfiles(TEncryptedIniFile(configFile, TranslatePChar));
}

QString KeyProfiles::GetBinaryDataPassword(int certificateIndex) const
{
    // Number 0 is answered before the list is searched, so an entry with Id 0 cannot replace the
    // default key.
    if (certificateIndex == 0)
        return m_defaultKey;
    // When a number occurs twice, the first entry in file order supplies the key.
    for (const Certificate &c : m_certificates)
        if (c.id == certificateIndex)
            return c.key;
    return {};
}

// Tells an unknown number from a profile whose key is empty; GetBinaryDataPassword returns an
// empty text for both.
bool KeyProfiles::CertificateExists(int certificateIndex) const
{
    return certificateIndex == 0
           || std::any_of(m_certificates.cbegin(), m_certificates.cend(),
                          [certificateIndex](const Certificate &c) { return c.id == certificateIndex; });
}

std::optional<KeyProfiles::CertificateChoices> KeyProfiles::certificateChoices(int certificateIndex) const
{
    // No value at all, as opposed to a list holding just the "no certificate" row.
    if (m_certificates.isEmpty())
        return std::nullopt;
    CertificateChoices choices;
    choices.items << TranslateText(QStringLiteral("Brak certyfikatu"));
    choices.ids << 0;
    // Items and ids grow together, so a combo row indexes both. Row 0 is taken, which puts profile
    // i at row i + 1: the second profile is row 3 of the display, index 2.
    for (qsizetype i = 0; i < m_certificates.size(); ++i) {
        choices.items << m_certificates[i].name;
        choices.ids << m_certificates[i].id;
        if (m_certificates[i].id == certificateIndex)
            choices.selected = int(i + 1);
    }
    return choices;
}

DataKeyCheck CheckBinaryDataPassword(const KeyProfiles &profiles, const QSqlDatabase &db)
{
    if (profiles.certificateCount() != 0)
        return DataKeyCheck::Skipped;
    // Picks the newest settings row not marked deleted. The read and the update share this text so
    // that both address the same choice of row.
    const QString settingsRow = QStringLiteral("(select max(id) from ustawienia where sys_deleted = 'no')");
    // Only the digest of the key is compared and stored; the key itself is not sent to the
    // database.
    const QString digest = SHA1Hex(profiles.GetBinaryDataPassword(0));
    // coalesce makes a null digest read as empty, the same condition the update tests.
    const QString stored =
        GetSQLValue(QStringLiteral("select coalesce(binary_data_password_hash, '') from ustawienia where id = ")
                        + settingsRow,
                    varString, false, db)
            .toString();
    if (!stored.isEmpty())
        return stored == digest ? DataKeyCheck::Matches : DataKeyCheck::Mismatch;
    // Only an empty digest is filled, so two first sign-ins cannot overwrite each other.
    ExecSQLText(SqlCommand(QStringLiteral("update ustawienia set binary_data_password_hash = ? where id = ")
                               + settingsRow + QStringLiteral(" and coalesce(binary_data_password_hash, '') = ''"),
                           {digest}),
                db);
    return DataKeyCheck::Recorded;
}

// Four texts form three paragraphs, the second and third being joined by a space. Each is
// translated on its own, so a changed wording needs a matching entry in the language file.
QString dataKeyMismatchMessage()
{
    const QString emptyLine = QStringLiteral("\r\n\r\n");
    return TranslateText(QStringLiteral("Klucz szyfrowania danych zdefiniowany na tym stanowisku jest niezgodny z "
                                        "kluczem, który był używany wcześniej (na tym lub na innych stanowiskach)."))
           + emptyLine
           + TranslateText(QStringLiteral("Jeśli wynika to z błędnie wprowadzonego klucza na tym stanowisku, efektem "
                                          "tego może być brak możliwości odczytania wprowadzonych przez Ciebie danych "
                                          "przez użytkowników pracujących na innych stanowiskach."))
           + QLatin1Char(' ')
           + TranslateText(QStringLiteral("Analogicznie dane wprowadzone na innych stanowiskach (przy użyciu innego "
                                          "klucza) nie będą mogły być odczytane na tym stanowisku."))
           + emptyLine
           + TranslateText(QStringLiteral(
               "Skontaktuj się bezzwłocznie z administratorem systemu, aby wyjaśnić zaistniałą sytuację."));
}

} // namespace arvena
