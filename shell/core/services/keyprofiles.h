#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace arvena {

class TMemIniFile;

// A key text of config.ini: "#" followed by hexadecimal pairs (an odd length
// above 2) stands for the characters of those codes; any other text, or one
// whose pairs do not convert, is the key itself.
QString DecodeHexKey(const QString &keyText);

// The key profiles of config.ini: profile 0 is the installation's data key
// ([Database] BinaryDataPassword, the build's default key when missing),
// [Certificates] Count / Id<i> / Key<i> / Name<i> the numbered further ones.
// The values are read once, when the object is made.
class KeyProfiles {
public:
    explicit KeyProfiles(const TMemIniFile &config);
    // Reads the (encrypted) configuration file.
    static KeyProfiles fromConfigFile(const QString &configFile);

    // The decoded key of a profile; empty when no profile has that number.
    QString GetBinaryDataPassword(int certificateIndex) const;
    bool CertificateExists(int certificateIndex) const;
    int certificateCount() const { return int(m_certificates.size()); }

    // What a record window's profile combo shows: the translated
    // "Brak certyfikatu" and the profile names, with the row of `certificateIndex`
    // (the last profile of that number, else row 0). Nothing without profiles:
    // the window then keeps its combo as designed.
    struct CertificateChoices {
        QStringList items;
        QList<int> ids; // the profile number of each item, 0 for "Brak certyfikatu"
        int selected = 0;
    };
    std::optional<CertificateChoices> certificateChoices(int certificateIndex) const;

private:
    struct Certificate {
        int id = -1;
        QString key;
        QString name;
    };
    QString m_defaultKey; // profile 0, decoded
    QVector<Certificate> m_certificates;
};

// The sign-in check of this workstation's data key against the digest the
// database keeps of the key that first used it.
enum class DataKeyCheck {
    Skipped,  // certificate profiles are configured: no check
    Recorded, // the database had no digest: this key's digest was stored
    Matches,
    Mismatch // the caller warns with dataKeyMismatchMessage(); nothing is written
};
// Reads and, when empty, writes ustawienia.binary_data_password_hash of the
// live settings row through the SQL helpers (a failure reads as an empty
// digest, and the write never replaces a digest that is there).
DataKeyCheck CheckBinaryDataPassword(const KeyProfiles &profiles, const QSqlDatabase &db);
// The translated warning for DataKeyCheck::Mismatch.
QString dataKeyMismatchMessage();

} // namespace arvena
