/*
 * Keeps INI content in memory and moves it between a plain file and an encrypted one beside it.
 * Construction replaces key placeholders, lets the base class read the plain file, then encrypts
 * and removes that file, or loads the encrypted one when no plain file exists. Saving goes from
 * lines to encoded bytes, through a container in memory, to the file, and loading takes the same
 * path backwards. A setting inside the content itself decides which form UpdateFile writes.
 */
#include "storage/ini/encryptedinifile.h"

#include "buildconfig.h"
#include "platform/system/dialogservice.h"
#include "platform/system/exception.h"
#include "storage/eclmemorystream.h"
#include "storage/ini/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>

namespace arvena {

namespace {

// Cleared by the first object even when its plain file is missing, so a plain file that turns up
// later in the process keeps its placeholders.
bool g_firstInProcess = true;

// One build-time setting shared by all programs, which read each other's files.
QString configPassword()
{
    return QStringLiteral(ARVENA_CONFIG_PASSWORD);
}

// Eight 32-bit words are 32 random bytes, which gives "#" and 64 upper-case hexadecimal digits.
QString newKey()
{
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return u'#' + QString::fromLatin1(bytes.toHex().toUpper());
}

QString encryptedName(const QString &fileName)
{
    // The extension of the file's name is replaced (or added when it has none).
    const QString suffix = QFileInfo(fileName).suffix();
    // A name ending in a dot has an empty suffix, yet the dot must still go: "conf." and "conf"
    // both give "conf.dat", and "a.b.ini" gives "a.b.dat".
    const bool hasExtension = !suffix.isEmpty() || fileName.endsWith(u'.');
    return fileName.left(fileName.size() - (hasExtension ? suffix.size() + 1 : 0)) + QStringLiteral(".dat");
}

} // namespace

// The base constructor reads the file, so the placeholders have to be replaced while its argument
// is being evaluated; later would leave them in memory.
TEncryptedIniFile::TEncryptedIniFile(const QString &fileName, Translator translate)
    : TMemIniFile(prepareFirstInProcess(fileName)),
      m_encFileName(encryptedName(fileName)),
      m_translate(std::move(translate))
{
    // A plain file wins over an encrypted one. With ConfigEncrypted 0 it stays in use and the
    // encrypted file is neither read nor changed.
    if (QFileInfo::exists(fileName)) {
        if (configEncrypted()) {
            // The plain file goes only once its encrypted form is wholly on
            // disk, and the encrypted form is no more readable than it was.
            writeEncrypted(m_encFileName, QFileInfo(fileName).permissions());
            QFile::remove(fileName);
        }
    } else if (QFileInfo::exists(m_encFileName)) {
        LoadFromEncryptedFile(m_encFileName);
    }
}

const QString &TEncryptedIniFile::prepareFirstInProcess(const QString &fileName)
{
    if (g_firstInProcess) {
        // Cleared before the work, so when GenerateKeys throws, the next object does not try
        // again.
        g_firstInProcess = false;
        if (QFileInfo::exists(fileName))
            GenerateKeys(fileName);
    }
    return fileName;
}

void TEncryptedIniFile::setFirstInProcess(bool first)
{
    g_firstInProcess = first;
}

void TEncryptedIniFile::GenerateKeys(const QString &fileName)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{autokey\\}"),
                                                QRegularExpression::CaseInsensitiveOption);
    ini::DecodedText decoded = ini::decodeText(ini::readFileBytes(fileName));
    QString &text = decoded.text;
    bool replaced = false;
    QRegularExpressionMatch m = placeholder.match(text);
    while (m.hasMatch()) {
        text.replace(m.capturedStart(), m.capturedLength(), newKey());
        replaced = true;
        // The search resumes at the inserted key, which holds no braces and so cannot match again.
        // Each placeholder gets a key of its own.
        m = placeholder.match(text, m.capturedStart());
    }
    const QByteArray bytes = ini::encodeText(ini::joinLinesCrLf(ini::splitLines(text)), decoded.bomEncoding);
    try {
        ini::writeFileAtomically(fileName, bytes);
    } catch (const Exception &) {
        // A file without placeholders loses nothing when it stays as it was
        // (a read-only program folder must not stop the program).
        if (replaced)
            throw;
    }
}

void TEncryptedIniFile::LoadFromEncryptedFile(const QString &fileName)
{
    TMemoryStream plain;
    try {
        // The password and the encryption switch must match those in writeEncrypted, or saved
        // files could not be read back.
        TECLMemoryStream container(configPassword(), zlibMax, 0);
        container.setEncrypted(true);
        container.compressedDataStream()->LoadFromFile(fileName);
        container.SaveToStream(plain);
        m_unreadableFile.clear();
    } catch (const std::exception &) {
        // Remembered so that UpdateFile moves this file aside instead of overwriting it.
        m_unreadableFile = fileName;
        showReadError();
    }
    SetStrings(ini::splitLines(ini::decodeText(plain.bytes()).text));
}

void TEncryptedIniFile::SaveToEncryptedFile(const QString &fileName) const
{
    // A new file is its owner's alone: it holds the database password and the
    // key profiles. A file that exists keeps the permissions it was given.
    std::optional<QFileDevice::Permissions> permissions;
    if (!QFileInfo::exists(fileName))
        permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    writeEncrypted(fileName, permissions);
}

void TEncryptedIniFile::writeEncrypted(const QString &fileName,
                                       std::optional<QFileDevice::Permissions> permissions) const
{
    TMemoryStream plain(ini::encodeAnsi(ini::joinLinesCrLf(GetStrings())));
    TECLMemoryStream container(configPassword(), zlibMax, 0);
    container.setEncrypted(true);
    container.LoadFromStream(plain);
    // The container is finished in memory before the file is touched, so a failure while coding
    // leaves the old file as it was.
    TMemoryStream stored;
    container.compressedDataStream()->SaveToStream(stored);
    ini::writeFileAtomically(fileName, stored.bytes(), permissions);
}

void TEncryptedIniFile::showReadError() const
{
    // An empty std::function throws when called, hence the test.
    const auto text = [this](const QString &source) { return m_translate ? m_translate(source) : source; };
    DialogService::instance().messageBox(text(QStringLiteral("Błąd przy odczycie pliku konfiguracyjnego.")),
                                         text(QStringLiteral("Błąd")), DialogService::Error, DialogService::Ok);
}

bool TEncryptedIniFile::configEncrypted() const
{
    // A missing or malformed setting counts as 1. An INI left empty by a failed load is therefore
    // saved encrypted, through the branch that keeps the damaged file.
    return ReadInteger(QStringLiteral("System"), QStringLiteral("ConfigEncrypted"), 1) != 0;
}

void TEncryptedIniFile::keepDamagedFile()
{
    if (!QFileInfo::exists(m_encFileName))
        return;
    QString aside = m_encFileName + QStringLiteral(".bak");
    // Takes the first free name, so earlier copies survive: with ".bak" and ".bak1" present, the
    // result is ".bak2". The link test is needed because exists() is false for a link whose target
    // is gone.
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = m_encFileName + QStringLiteral(".bak%1").arg(n);
    QFile damaged(m_encFileName);
    // Throwing here stops UpdateFile before it writes, so the unreadable file stays in place.
    if (!damaged.rename(aside))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(aside, damaged.errorString()));
    m_damagedFileName = aside;
}

void TEncryptedIniFile::UpdateFile()
{
    if (!configEncrypted()) {
        TMemIniFile::UpdateFile();
        return;
    }
    // LoadFromEncryptedFile accepts other files too; only a failure of this object's own file
    // calls for a copy.
    if (m_unreadableFile == m_encFileName) {
        keepDamagedFile();
        // Without this, the next UpdateFile would move the good file just written aside. It comes
        // after the move, so a failed move is tried again.
        m_unreadableFile.clear();
    }
    SaveToEncryptedFile(m_encFileName);
}

} // namespace arvena
