/*
 * Drives TEncryptedIniFile through real files in a temporary directory that is new for each test
 * function and data row. A test usually writes config.ini (plain text) or config.dat (encrypted
 * container), constructs the object, which loads and, where needed, converts inside its
 * constructor, and then compares the values read and the bytes left on disk. The encrypt and
 * decrypt helpers handle containers without TEncryptedIniFile, so its output and input are checked
 * independently. A DialogAnswerer has to exist before an object meets an unreadable file, since
 * the constructor reports that in a message box. The first-in-process flag is shared by the whole
 * process and is therefore reset around each test.
 */
#include "platform/system/exception.h"
#include "storage/eclmemorystream.h"
#include "storage/ini/encryptedinifile.h"
#include "tests/storage/ini/testfiles.h"
#include "tests/support/dialoganswerer.h"

#include "buildconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using arvena::TEncryptedIniFile;
using arvena::test::DialogAnswerer;
using arvena::test::readAll;
using arvena::test::writeAll;

namespace {
// The plain content of a container file, read with the given password.
QByteArray decrypt(const QString &path, const QString &password)
{
    // The container has two sides: stored bytes enter through compressedDataStream(), and
    // SaveToStream() hands out the plain content. Encryption is switched on before loading so that
    // the password applies.
    arvena::TECLMemoryStream container(password, arvena::zlibMax, 0);
    container.setEncrypted(true);
    container.compressedDataStream()->LoadFromFile(path);
    arvena::TMemoryStream plain;
    container.SaveToStream(plain);
    return plain.bytes();
}

// The reverse of decrypt: plain bytes go in through LoadFromStream and the stored form is taken
// from the compressed side. A password other than ARVENA_CONFIG_PASSWORD gives a well-formed
// container that TEncryptedIniFile cannot read.
QByteArray encrypt(const QByteArray &plainBytes, const QString &password)
{
    arvena::TECLMemoryStream container(password, arvena::zlibMax, 0);
    container.setEncrypted(true);
    arvena::TMemoryStream plain(plainBytes);
    container.LoadFromStream(plain);
    arvena::TMemoryStream stored;
    container.compressedDataStream()->SaveToStream(stored);
    return stored.bytes();
}

// It has no ConfigEncrypted key, so loading it as config.ini triggers the conversion. The server
// value holds a single backslash on disk.
const QByteArray sampleIni = "[Database]\r\nServer=srv\\inst\r\nUser=arvena\r\n[System]\r\nLastUser=5\r\n";
} // namespace

// Qt Test runs the private slots in the order they are declared; a slot ending in _data only
// supplies rows for the slot of the same name.
class TestEncryptedIniFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Runs even after a failed check, so a test that set the static flag cannot pass it on to the
    // next one.
    void cleanup() { TEncryptedIniFile::setFirstInProcess(false); }

    void plainFileWithoutFlagIsEncrypted();
    void conversionKeepsPermissions();
    void conversionFollowsFlag_data();
    void conversionFollowsFlag();
    void plainFileWithFlagZeroStaysPlain();
    void plainFileWinsOverEncrypted();
    void unreadableEncryptedFile_data();
    void unreadableEncryptedFile();
    void unreadableFileMessageIsTranslated();
    void updateKeepsUnreadableFileAside();
    void newEncryptedFileIsOwnerOnly_data();
    void newEncryptedFileIsOwnerOnly();
    void autokeysOnlyForFirstObject();
    void neitherFileStartsEmpty();
    void encryptedFormHoldsAnsiCrLfText();
    void failedConversionKeepsPlainFile();

private:
    // Only builds the path; whether the file exists is up to the test.
    QString ini() const { return m_dir->filePath("config.ini"); }
    // Same base name as ini() with another extension, which is how the class is expected to derive
    // encFileName().
    QString dat() const { return m_dir->filePath("config.dat"); }
    // Held by pointer so that init() can swap in a new directory.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestEncryptedIniFile::init()
{
    // Replacing the old object also deletes its directory, so a config.dat left by one row cannot
    // be picked up by the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    TEncryptedIniFile::setFirstInProcess(false);
}

void TestEncryptedIniFile::plainFileWithoutFlagIsEncrypted()
{
    writeAll(ini(), sampleIni);
    {
        // Construction alone converts the file; no UpdateFile call is needed. The lookups below
        // use a different letter case on purpose.
        TEncryptedIniFile file(ini());
        QCOMPARE(file.encFileName(), dat());
        QCOMPARE(file.ReadString("database", "server", "-"), QString("srv\\inst"));
        QCOMPARE(file.ReadInteger("System", "LastUser", 0), 5);
    }
    QVERIFY(!QFile::exists(ini()));
    // The container marker must be there, and the user name from the sample must not show through
    // in the stored bytes.
    const QByteArray stored = readAll(dat());
    QVERIFY(stored.startsWith("AACS"));
    QVERIFY(!stored.contains("arvena"));

    // Now only config.dat is left, so this object has to get its values from the encrypted form.
    TEncryptedIniFile again(ini());
    QCOMPARE(again.ReadString("Database", "User", "-"), QString("arvena"));
    QCOMPARE(again.ReadInteger("System", "LastUser", 0), 5);
}

void TestEncryptedIniFile::conversionKeepsPermissions()
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    writeAll(ini(), sampleIni);
    QVERIFY(QFile::setPermissions(ini(), ownerOnly));
    TEncryptedIniFile file(ini());
    // Qt reports the rights of the current user in separate bits beside those of the owner. They
    // are masked out, leaving owner read and write to compare.
    QCOMPARE(QFileInfo(dat()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
}

void TestEncryptedIniFile::conversionFollowsFlag_data()
{
    // Only a value that parses as the integer zero switches encryption off, in decimal or with a
    // 0x or $ prefix. A missing key, an empty value and the word "false" do not parse, so they
    // leave the default, which is encrypted.
    QTest::addColumn<QByteArray>("flagLine");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("no key") << QByteArray() << true;
    QTest::newRow("0") << QByteArray("ConfigEncrypted=0") << false;
    QTest::newRow("hex 0") << QByteArray("ConfigEncrypted=0x0") << false;
    QTest::newRow("dollar 0") << QByteArray("ConfigEncrypted=$0") << false;
    QTest::newRow("1") << QByteArray("ConfigEncrypted=1") << true;
    QTest::newRow("word false") << QByteArray("ConfigEncrypted=false") << true;
    QTest::newRow("empty") << QByteArray("ConfigEncrypted=") << true;
}

void TestEncryptedIniFile::conversionFollowsFlag()
{
    QFETCH(QByteArray, flagLine);
    QFETCH(bool, encrypted);
    // For the "no key" row flagLine is empty, which leaves just a blank line between the section
    // header and LastUser.
    writeAll(ini(), "[System]\r\n" + flagLine + "\r\nLastUser=9\r\n");
    TEncryptedIniFile file(ini());
    QCOMPARE(file.configEncrypted(), encrypted);
    // Exactly one of the two files may remain after construction, and the value is readable in
    // both cases.
    QCOMPARE(QFile::exists(dat()), encrypted);
    QCOMPARE(QFile::exists(ini()), !encrypted);
    QCOMPARE(file.ReadInteger("System", "LastUser", 0), 9);
}

void TestEncryptedIniFile::plainFileWithFlagZeroStaysPlain()
{
    const QByteArray original = "[System]\r\nConfigEncrypted=0\r\nLastUser=1\r\n";
    writeAll(ini(), original);
    TEncryptedIniFile file(ini());
    // Loading a file that stays plain must not rewrite it, so the bytes are compared and not just
    // the values.
    QCOMPARE(readAll(ini()), original);
    QVERIFY(!QFile::exists(dat()));

    file.WriteInteger("System", "LastUser", 2);
    file.UpdateFile();
    // Saving writes the sections out from memory and puts a blank line after each, hence one more
    // CRLF than in the original text.
    QCOMPARE(readAll(ini()), QByteArray("[System]\r\nConfigEncrypted=0\r\nLastUser=2\r\n\r\n"));
    QVERIFY(!QFile::exists(dat()));
}

void TestEncryptedIniFile::plainFileWinsOverEncrypted()
{
    // Both files exist here. The old container holds a key that the plain file lacks, which tells
    // replacing from merging: Old must be gone, both in memory and in the new container.
    writeAll(dat(), encrypt("[System]\r\nLastUser=1\r\nOld=yes\r\n", ARVENA_CONFIG_PASSWORD));
    writeAll(ini(), "[System]\r\nLastUser=2\r\n");
    {
        TEncryptedIniFile file(ini());
        QCOMPARE(file.ReadInteger("System", "LastUser", 0), 2);
        QVERIFY(!file.ValueExists("System", "Old"));
    }
    QVERIFY(!QFile::exists(ini()));
    QCOMPARE(decrypt(dat(), ARVENA_CONFIG_PASSWORD), QByteArray("[System]\r\nLastUser=2\r\n\r\n"));
}

void TestEncryptedIniFile::unreadableEncryptedFile_data()
{
    QTest::addColumn<QByteArray>("stored");
    const QByteArray good = encrypt(sampleIni, ARVENA_CONFIG_PASSWORD);
    // Intact in structure and length; only the password differs.
    QTest::newRow("other password") << encrypt(sampleIni, "another password");
    QTest::newRow("cut short") << good.left(good.size() - 5);
    QByteArray flipped = good;
    // Inverts four bits of the third byte from the end and keeps the length, so the damage can't
    // be noticed by size.
    flipped[flipped.size() - 3] = char(flipped.at(flipped.size() - 3) ^ 0x55);
    QTest::newRow("damaged payload") << flipped;
}

void TestEncryptedIniFile::unreadableEncryptedFile()
{
    QFETCH(QByteArray, stored);
    writeAll(dat(), stored);
    // Must be constructed before the file object, whose constructor opens the box.
    DialogAnswerer answerer;
    TEncryptedIniFile file(ini());

    QCOMPARE(answerer.boxes().size(), 1);
    const DialogAnswerer::Box box = answerer.boxes().first();
    QCOMPARE(box.text, QStringLiteral("Błąd przy odczycie pliku konfiguracyjnego."));
    QCOMPARE(box.caption, QStringLiteral("Błąd"));
    QCOMPARE(box.icon, arvena::DialogService::Error);
    QCOMPARE(box.buttons, int(arvena::DialogService::Ok));
    // After the failure the object works as an empty file: reads give the caller's default, and
    // the unreadable container stays on disk byte for byte.
    QVERIFY(file.ReadSections().isEmpty());
    QCOMPARE(file.ReadString("Database", "Server", "default"), QString("default"));
    QCOMPARE(file.ReadBool("System", "WinAuth", true), true);
    QCOMPARE(readAll(dat()), stored);
}

void TestEncryptedIniFile::unreadableFileMessageIsTranslated()
{
    writeAll(dat(), encrypt(sampleIni, "another password"));
    DialogAnswerer answerer;
    // Marks any text other than the two expected ones with a prefix, so a message passed on with
    // different wording fails the comparison.
    const auto toEnglish = [](const QString &text) {
        if (text == QStringLiteral("Błąd"))
            return QStringLiteral("Error");
        return text == QStringLiteral("Błąd przy odczycie pliku konfiguracyjnego.")
                   ? QStringLiteral("Error reading the configuration file.")
                   : QStringLiteral("untranslated: ") + text;
    };
    TEncryptedIniFile file(ini(), toEnglish);

    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("Error reading the configuration file."));
    QCOMPARE(answerer.boxes().first().caption, QStringLiteral("Error"));
}

void TestEncryptedIniFile::updateKeepsUnreadableFileAside()
{
    const QByteArray stored = encrypt(sampleIni, "another password");
    writeAll(dat(), stored);
    DialogAnswerer answerer;
    TEncryptedIniFile file(ini());
    // Writing to the empty object and saving must not destroy the unreadable container: it moves
    // to config.dat.bak, and a new container with just this one key takes its place.
    file.WriteInteger("System", "LastUser", 3);
    file.UpdateFile();

    QCOMPARE(file.damagedFileName(), dat() + ".bak");
    QCOMPARE(readAll(dat() + ".bak"), stored);
    QCOMPARE(decrypt(dat(), ARVENA_CONFIG_PASSWORD), QByteArray("[System]\r\nLastUser=3\r\n\r\n"));

    // Later updates of the same object only rewrite its own file.
    file.UpdateFile();
    QVERIFY(!QFile::exists(dat() + ".bak1"));
}

void TestEncryptedIniFile::newEncryptedFileIsOwnerOnly_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<int>("mode");
    // An empty array means that no config.dat exists beforehand.
    QTest::newRow("created from nothing") << QByteArray() << 0600;
    QTest::newRow("created after the unreadable one was kept aside") << encrypt(sampleIni, "another password") << 0600;
    QTest::newRow("readable file keeps its mode") << encrypt(sampleIni, ARVENA_CONFIG_PASSWORD) << 0640;
}

void TestEncryptedIniFile::newEncryptedFileIsOwnerOnly()
{
    QFETCH(QByteArray, existing);
    QFETCH(int, mode);
    if (!existing.isEmpty()) {
        writeAll(dat(), existing);
        // Starts from 0640 so that a kept mode can be told from the 0600 of a new file. The
        // container set aside must not pass its wider mode on to its replacement.
        QCOMPARE(::chmod(QFile::encodeName(dat()).constData(), 0640), 0);
    }
    DialogAnswerer answerer;
    TEncryptedIniFile file(ini());
    file.WriteString("Database", "Password", "secret");
    file.UpdateFile();

    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(dat()).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    QCOMPARE(int(info.st_mode & 07777), mode);
    QCOMPARE(decrypt(dat(), ARVENA_CONFIG_PASSWORD).contains("Password=secret"), true);
}

void TestEncryptedIniFile::autokeysOnlyForFirstObject()
{
    // Plain LF line ends, one placeholder as the whole value and one in other letter case behind a
    // prefix.
    writeAll(ini(), "[System]\nConfigEncrypted=0\nKeyA={autokey}\nKeyB=x{AutoKey}\n");
    TEncryptedIniFile::setFirstInProcess(true);
    TEncryptedIniFile first(ini());

    const QString a = first.ReadString("System", "KeyA", "");
    const QString b = first.ReadString("System", "KeyB", "");
    // A generated key is "#" and 64 upper-case hex digits, that is 32 bytes. Each placeholder gets
    // a key of its own.
    static const QRegularExpression key("^#[0-9A-F]{64}$");
    QVERIFY2(key.match(a).hasMatch(), qPrintable(a));
    QVERIFY2(b.startsWith('x') && key.match(b.mid(1)).hasMatch(), qPrintable(b));
    QVERIFY(a != b.mid(1));
    // The file was rewritten by the constructor: the keys are stored at once and the line ends are
    // now CRLF. There is no blank line at the end, unlike after UpdateFile.
    QCOMPARE(readAll(ini()), ("[System]\r\nConfigEncrypted=0\r\nKeyA=" + a + "\r\nKeyB=" + b + "\r\n").toLatin1());

    const QString other = m_dir->filePath("other.ini");
    writeAll(other, "[System]\r\nConfigEncrypted=0\r\nKey={autokey}\r\n");
    // The first object used up the flag, so here the placeholder stays literal text.
    TEncryptedIniFile second(other);
    QCOMPARE(second.ReadString("System", "Key", ""), QString("{autokey}"));
}

void TestEncryptedIniFile::neitherFileStartsEmpty()
{
    {
        TEncryptedIniFile file(ini());
        QVERIFY(file.ReadSections().isEmpty());
        // Construction alone creates nothing; UpdateFile does, and with no flag present it writes
        // the encrypted form.
        QVERIFY(!QFile::exists(dat()));
        file.WriteString("Cloud", "Login", "jan");
        file.UpdateFile();
    }
    QVERIFY(!QFile::exists(ini()));
    TEncryptedIniFile again(ini());
    QCOMPARE(again.ReadString("Cloud", "Login", "-"), QString("jan"));
}

void TestEncryptedIniFile::encryptedFormHoldsAnsiCrLfText()
{
    TEncryptedIniFile file(ini());
    file.WriteString("Firma", "Nazwa", QStringLiteral("Łódź"));
    const QString other = m_dir->filePath("copy.dat");
    file.SaveToEncryptedFile(other);
    // One Windows-1250 byte per letter. The "d" is written as \x64 because a plain d would be read
    // as part of the hex escape before it.
    QCOMPARE(decrypt(other, ARVENA_CONFIG_PASSWORD), QByteArray("[Firma]\r\nNazwa=\xA3\xF3\x64\x9F\r\n\r\n"));

    TEncryptedIniFile reader(m_dir->filePath("reader.ini"));
    reader.WriteString("Old", "Key", "gone");
    // Loading replaces the content instead of adding to it, so the section "Old" disappears.
    reader.LoadFromEncryptedFile(other);
    QCOMPARE(reader.ReadSections(), QStringList({"Firma"}));
    QCOMPARE(reader.ReadString("firma", "nazwa", "-"), QStringLiteral("Łódź"));
}

void TestEncryptedIniFile::failedConversionKeepsPlainFile()
{
    // Tests run as root, so a folder stands where the encrypted file must go.
    writeAll(ini(), sampleIni);
    // A directory at the target path makes the write fail even for root, whom file permissions
    // would not stop.
    QVERIFY(QDir().mkpath(dat()));
    QVERIFY_THROWS_EXCEPTION(arvena::Exception, TEncryptedIniFile{ini()});
    QCOMPARE(readAll(ini()), sampleIni);
    // Only files are listed, so the directory is left out; a partly written temporary file would
    // show up here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"config.ini"}));
}

// Uses QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestEncryptedIniFile)
#include "tst_encryptedinifile.moc"
