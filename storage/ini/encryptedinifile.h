#pragma once
#include "storage/ini/meminifile.h"

#include <QFileDevice>

#include <functional>
#include <optional>

namespace arvena {

// An INI file that lives on disk as an encrypted container (the name with
// ".dat") and in memory as an ordinary INI file. A plain file next to it is
// taken up and encrypted when opened, unless its [System] ConfigEncrypted is 0.
class TEncryptedIniFile : public TMemIniFile {
public:
    // Turns an interface text into the user's language; the storage layer
    // knows no language files, so the programs pass theirs in.
    using Translator = std::function<QString(const QString &)>;

    // Brings the plain and encrypted files into their final form; failing to
    // write the encrypted form leaves the plain file and raises. The message
    // about an unreadable encrypted file goes through `translate`; without
    // one it is shown as written.
    explicit TEncryptedIniFile(const QString &fileName, Translator translate = {});

    // Replaces each "{autokey}" (any letter case) in the plain file by a new
    // random key and writes the file back with CR LF line ends.
    static void GenerateKeys(const QString &fileName);

    // Replaces the content by the file's; an unreadable file is reported by a
    // message box (through the dialog service) and leaves the content empty.
    void LoadFromEncryptedFile(const QString &fileName);
    // Writes the whole content encrypted, replacing the file in one step; a
    // file that did not exist is created readable by its owner only.
    void SaveToEncryptedFile(const QString &fileName) const;

    // Encrypted unless [System] ConfigEncrypted is 0. When the encrypted file
    // could not be read, it is kept aside as "<name>.bak" before it is
    // replaced, so its keys are not lost.
    void UpdateFile() override;

    bool configEncrypted() const;
    const QString &encFileName() const { return m_encFileName; }
    // The file an unreadable encrypted file was moved to, if any.
    const QString &damagedFileName() const { return m_damagedFileName; }

    // The once-per-process flag is set at program start and cleared by the
    // first object; tests set it as they need.
    static void setFirstInProcess(bool first);

private:
    static const QString &prepareFirstInProcess(const QString &fileName);
    void writeEncrypted(const QString &fileName, std::optional<QFileDevice::Permissions> permissions) const;
    void keepDamagedFile();
    void showReadError() const;

    QString m_encFileName; // FEncFileName
    Translator m_translate;
    QString m_unreadableFile; // the encrypted file that failed to load
    QString m_damagedFileName;
};

} // namespace arvena
