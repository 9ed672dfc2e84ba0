/*
 * Checks TMemIniFile in two ways: in memory, with content from SetStrings or the Write methods,
 * and through files, where a second object or a raw byte comparison shows what UpdateFile wrote.
 * The memory tests fix number parsing, name lookup, order and deletion; the file tests fix
 * encoding, line ends and the handling of missing or unusable paths. One temporary directory
 * serves the whole run, so each file test uses a file name of its own.
 */
#include "platform/system/exception.h"
#include "storage/ini/meminifile.h"
#include "tests/storage/ini/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

using arvena::TMemIniFile;
using arvena::test::readAll;
using arvena::test::writeAll;

class TestMemIniFile : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void integerValues_data();
    void integerValues();
    void namesIgnoreCaseAndKeepOrder();
    void parsingRules();
    void diskFormatIsWindows1250WithCrLf();
    void readsFilesWithByteOrderMark_data();
    void readsFilesWithByteOrderMark();
    void lineBreakInValueStaysOneEntry();
    void eraseAndDelete();
    void missingFileStartsEmpty();
    void unreadableFileRaises();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Lives as long as the test object and is not emptied between tests. A new test that expects a
    // missing file needs an unused name.
    QTemporaryDir m_dir;
};

void TestMemIniFile::integerValues_data()
{
    QTest::addColumn<QString>("value"); // a null text: no key at all
    QTest::addColumn<int>("integer");   // read with default 42
    // ReadBool follows the integer rules: zero is false, another number is true, and text that
    // does not parse gives the default. That is why the two bool columns differ exactly where the
    // integer column shows 42.
    QTest::addColumn<bool>("boolDefaultTrue");
    QTest::addColumn<bool>("boolDefaultFalse");

    QTest::newRow("zero") << "0" << 0 << false << false;
    QTest::newRow("one") << "1" << 1 << true << true;
    QTest::newRow("other number") << "2" << 2 << true << true;
    QTest::newRow("negative") << "-1" << -1 << true << true;
    QTest::newRow("hex 0x") << "0x10" << 16 << true << true;
    QTest::newRow("hex 0X zero") << "0X0" << 0 << false << false;
    QTest::newRow("hex dollar") << "$ff" << 255 << true << true;
    // Hex digits fill the 32-bit pattern, which is then taken as signed, so eight F digits give
    // -1.
    QTest::newRow("hex full width") << "$FFFFFFFF" << -1 << true << true;
    QTest::newRow("int min") << "-2147483648" << INT_MIN << true << true;
    QTest::newRow("int max") << "2147483647" << INT_MAX << true << true;
    // One above INT_MAX. It must fall back to the default and not wrap to INT_MIN.
    QTest::newRow("overflow") << "2147483648" << 42 << true << false;
    // Needs 33 bits, so it counts as unreadable as well.
    QTest::newRow("hex overflow") << "$100000000" << 42 << true << false;
    QTest::newRow("word false") << "false" << 42 << true << false;
    QTest::newRow("word true") << "true" << 42 << true << false;
    QTest::newRow("empty") << "" << 42 << true << false;
    QTest::newRow("trailing text") << "1x" << 42 << true << false;
    QTest::newRow("bare prefix") << "$" << 42 << true << false;
    // A null QString means the key is never written, whereas the "empty" row writes a key without
    // a value. Both end in the default.
    QTest::newRow("missing") << QString() << 42 << true << false;
}

void TestMemIniFile::integerValues()
{
    QFETCH(QString, value);
    QFETCH(int, integer);
    QFETCH(bool, boolDefaultTrue);
    QFETCH(bool, boolDefaultFalse);

    TMemIniFile ini;
    if (!value.isNull())
        ini.WriteString("System", "Flag", value);
    QCOMPARE(ini.ReadInteger("System", "Flag", 42), integer);
    QCOMPARE(ini.ReadBool("System", "Flag", true), boolDefaultTrue);
    QCOMPARE(ini.ReadBool("System", "Flag", false), boolDefaultFalse);
}

void TestMemIniFile::namesIgnoreCaseAndKeepOrder()
{
    TMemIniFile ini;
    ini.SetStrings({"[Database]", "Server=srv", "WinAuth=1", "[System]", "LastUser=5"});

    QCOMPARE(ini.ReadString("DATABASE", "server", "-"), QString("srv"));
    QVERIFY(ini.SectionExists("system"));
    QVERIFY(ini.ValueExists("SYSTEM", "LASTUSER"));

    // Names match without regard to case, and an overwrite keeps the spelling and place of the
    // first occurrence: the key stays LastUser. New keys go to the end of their section and new
    // sections to the end of the file.
    ini.WriteString("system", "lastuser", "7");
    ini.WriteInteger("Database", "Port", 5432);
    ini.WriteBool("Cloud", "Enabled", true);
    ini.WriteString("DATABASE", "SERVER", "other");

    QCOMPARE(ini.ReadSections(), QStringList({"Database", "System", "Cloud"}));
    QCOMPARE(ini.ReadSection("database"), QStringList({"Server", "WinAuth", "Port"}));
    // A blank line follows each section, the last one included.
    QCOMPARE(ini.GetStrings(), QStringList({"[Database]", "Server=other", "WinAuth=1", "Port=5432", "", "[System]",
                                            "LastUser=7", "", "[Cloud]", "Enabled=1", ""}));
}

void TestMemIniFile::parsingRules()
{
    TMemIniFile ini;
    // Each entry covers one rule: a key before any section is dropped, blanks around names and
    // values are trimmed, the first "=" separates, the first of two equal keys wins, and a
    // repeated section adds to the earlier one.
    ini.SetStrings({"orphan=before any section", "  ; a comment", "", "  [ Main ]  ", "  Key  =  a = b  ",
                    "Key=second is ignored", "NoSeparator", ";Hidden=1", "[main]", "Other=merged"});

    QCOMPARE(ini.ReadSections(), QStringList({"Main"}));
    QCOMPARE(ini.ReadSection("Main"), QStringList({"Key", "NoSeparator", "Other"}));
    QCOMPARE(ini.ReadString("Main", "Key", "-"), QString("a = b"));
    // The key exists with an empty value, so the result is empty and not the default "-".
    QCOMPARE(ini.ReadString("Main", "NoSeparator", "-"), QString());
    QVERIFY(!ini.ValueExists("Main", "orphan"));
    QVERIFY(!ini.ValueExists("Main", ";Hidden"));
}

void TestMemIniFile::diskFormatIsWindows1250WithCrLf()
{
    const QString file = path("pl.ini");
    {
        TMemIniFile ini(file);
        ini.WriteString("Firma", "Nazwa", QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"));
        ini.UpdateFile();
    }
    // One byte per Polish letter, for example \xBF for "ż"; UTF-8 would take two. The second CRLF
    // at the end is the blank line after the section.
    const QByteArray expected = "[Firma]\r\nNazwa=Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1 "
                                "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF\r\n\r\n";
    QCOMPARE(readAll(file), expected);

    TMemIniFile again(file);
    QCOMPARE(again.ReadString("firma", "nazwa", "-"), QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"));
}

void TestMemIniFile::readsFilesWithByteOrderMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("[Sekcja]\nKlucz=Łódź ŻÓŁW €\n");
    QTest::newRow("utf-8") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // The byte order mark goes first. utf16() returns units in the byte order of the machine, so
    // this row is little-endian only on such a machine; each unit takes two bytes.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QTest::newRow("utf-16le") << utf16;
    // Without a mark the bytes are read as Windows-1250, where \x80 is the euro sign.
    QTest::newRow("windows-1250") << QByteArray("[Sekcja]\r\nKlucz=\xA3\xF3\x64\x9F \xAF\xD3\xA3W \x80\r\n");
}

void TestMemIniFile::readsFilesWithByteOrderMark()
{
    QFETCH(QByteArray, bytes);
    const QString file = path("bom.ini");
    writeAll(file, bytes);
    TMemIniFile ini(file);
    QCOMPARE(ini.ReadString("Sekcja", "Klucz", "-"), QStringLiteral("Łódź ŻÓŁW €"));
}

void TestMemIniFile::lineBreakInValueStaysOneEntry()
{
    const QString file = path("inject.ini");
    {
        TMemIniFile ini(file);
        // Written out unchanged, this value would start a section of its own when the file is read
        // back.
        ini.WriteString("System", "LastUser", "x\r\n[Database]\r\nServer=elsewhere");
        ini.UpdateFile();
    }
    TMemIniFile again(file);
    QVERIFY(!again.SectionExists("Database"));
    // Reloading must give one key in one section, whatever the break was turned into.
    QCOMPARE(again.ReadSection("System"), QStringList({"LastUser"}));
}

void TestMemIniFile::eraseAndDelete()
{
    TMemIniFile ini;
    ini.SetStrings({"[A]", "k1=1", "k2=2", "k3=3", "[B]", "x=1", "[C]", "y=2"});

    ini.DeleteKey("a", "K2");
    // Deleting a key or section that does not exist is allowed and changes nothing.
    ini.DeleteKey("a", "missing");
    ini.DeleteKey("missing", "k1");
    QCOMPARE(ini.ReadSection("A"), QStringList({"k1", "k3"}));
    QCOMPARE(ini.ReadString("A", "k3", "-"), QString("3"));

    ini.EraseSection("b");
    QCOMPARE(ini.ReadSections(), QStringList({"A", "C"}));
    QCOMPARE(ini.ReadString("C", "y", "-"), QString("2"));
    // An erased section does not keep its place: written again, it comes last.
    ini.WriteString("B", "x", "again");
    QCOMPARE(ini.ReadSections(), QStringList({"A", "C", "B"}));

    ini.Clear();
    QVERIFY(ini.ReadSections().isEmpty());
    QVERIFY(ini.GetStrings().isEmpty());
}

void TestMemIniFile::missingFileStartsEmpty()
{
    const QString file = path("new.ini");
    TMemIniFile ini(file);
    QVERIFY(ini.ReadSections().isEmpty());
    // Opening a missing path leaves the disk alone; the file appears with UpdateFile.
    QVERIFY(!QFile::exists(file));
    ini.WriteString("S", "K", "V");
    ini.UpdateFile();
    QCOMPARE(readAll(file), QByteArray("[S]\r\nK=V\r\n\r\n"));
}

void TestMemIniFile::unreadableFileRaises()
{
    // A directory exists but cannot be read as a file, so it must raise instead of counting as
    // missing and starting empty.
    const QString dirAsFile = path("folder.ini");
    QVERIFY(QDir().mkpath(dirAsFile));
    QVERIFY_THROWS_EXCEPTION(arvena::Exception, TMemIniFile{dirAsFile});

    // This object has no file name. It works in memory, but saving has nowhere to go and must
    // raise.
    TMemIniFile ini;
    ini.WriteString("S", "K", "V");
    QVERIFY_THROWS_EXCEPTION(arvena::Exception, ini.UpdateFile());
}

QTEST_GUILESS_MAIN(TestMemIniFile)
#include "tst_meminifile.moc"
