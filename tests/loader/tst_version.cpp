// The version record reader: the string table chosen by the system's
// language, empty and required readers, the record every program file of the
// build carries, and the record's bytes pinned by golden data.
#include "buildconfig.h"
#include "loader/core/version.h"
#include "tests/loader/loaderfixture.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/testdata.h"

#include <QTemporaryDir>
#include <QTest>

using namespace arvena;
using namespace arvena::loader;
using namespace arvena::versionrecord;

namespace {

// The last two entries are both empty but stored differently: the flag on Comments gives a value
// of length zero, while LegalTrademarks keeps its terminating NUL.
constexpr StringValue kPolish[] = {
    {"FileVersion", "2.1.0.9"}, {"FileDescription", "Program"}, {"Comments", "", true}, {"LegalTrademarks", ""}};
// Differs from the Polish table in FileDescription, which is how the tests tell which table was
// read.
constexpr StringValue kEnglish[] = {{"FileVersion", "2.1.0.9"}, {"FileDescription", "Program (EN)"}};
// Pairs of Windows language identifier and code page: Polish with 1250, US English with 1252. The
// order matters, as the first table serves other languages.
constexpr Translation kTranslations[] = {{0x0415, 1250}, {0x0409, 1252}};
// The counts 4 and 2 are written by hand and must follow the arrays, which are passed without
// their length.
constexpr StringTable kTables[] = {{kTranslations[0], kPolish, 4}, {kTranslations[1], kEnglish, 2}};
constexpr Description kTwoLanguages{
    {2, 1, 0, 9}, {2, 1, 0, 9}, FlagDebug | FlagPatched | FlagSpecialBuild, kTranslations, 2, kTables, 2};
// The size is a template argument, so the description must be a constant expression: it is
// measured first, then the bytes are laid out at compile time.
constexpr auto kTwoLanguagesRecord = makeRecord<recordSize(kTwoLanguages)>(kTwoLanguages);

} // namespace

class TestVersion : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void stringTableFollowsTheSystemLanguage_data()
    {
        QTest::addColumn<int>("systemLanguage");
        QTest::addColumn<int>("langId");
        QTest::addColumn<QString>("description");
        QTest::newRow("Polish system: the Polish table") << 0x0415 << 0x0415 << "Program";
        QTest::newRow("English system: the English table") << 0x0409 << 0x0409 << "Program (EN)";
        // 0x0407 matches neither table, so the first one, Polish, is used rather than the English
        // one.
        QTest::newRow("other locale: the first table") << 0x0407 << 0x0415 << "Program";
    }
    void stringTableFollowsTheSystemLanguage()
    {
        QFETCH(int, systemLanguage);
        QFETCH(int, langId);
        QFETCH(QString, description);
        const QString path = m_dir.filePath("program");
        QVERIFY(test::writeProgram(path, test::recordBytes(kTwoLanguagesRecord)));
        // The third argument replaces the system's language, which makes the rows independent of
        // the machine's locale.
        const TVerInfo info(path, true, quint16(systemLanguage));
        QCOMPARE(info.LangID(), quint16(langId));
        QCOMPARE(info.FileDescription(), description);
        QCOMPARE(info.FileVersion(), QString("2.1.0.9"));
    }

    void valuesOfLengthZeroAndOne()
    {
        const QString path = m_dir.filePath("program");
        QVERIFY(test::writeProgram(path, test::recordBytes(kTwoLanguagesRecord)));
        const TVerInfo info(path, true, 0x0415);
        // Set to x first, so that an empty result shows the call really cleared it.
        QString value = "x";
        // Stored with only its terminating NUL: found, and empty.
        QVERIFY(info.GetStringInfoEx("LegalTrademarks", value));
        QCOMPARE(value, QString());
        value = "x";
        QVERIFY(info.GetStringInfoEx("Comments", value));
        QCOMPARE(value, QString());
        // ProductName is in neither table. The text is empty here as well, so the return value
        // alone tells a missing value from an empty one.
        QVERIFY(!info.GetStringInfoEx("ProductName", value));
        QCOMPARE(value, QString());
    }

    void fixedInformationAndFlags()
    {
        const QString path = m_dir.filePath("program");
        QVERIFY(test::writeProgram(path, test::recordBytes(kTwoLanguagesRecord)));
        const TVerInfo info(path, true);
        // FixedInfo() is a pointer, null without a record, so it is checked before the next line
        // follows it.
        QVERIFY(info.FixedInfo());
        QCOMPARE(info.FixedInfo()->fileVersion, (std::array<quint16, 4>{2, 1, 0, 9}));
        QCOMPARE(info.FileFlegs(), TVerFileFlags(vffDebug | vffPatched | vffSpecialBuild));
        QVERIFY(!info.IsEmpty());
    }

    void fileWithoutRecord_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("systemError"); // empty: no line of the system's message
        QTest::newRow("ELF without the section") << test::elfWithSection(".text", "code") << QString();
        QTest::newRow("not a program") << QByteArray("#!/bin/sh\n") << QString();
        // The section has the right name but holds just the first 30 bytes. This must read as no
        // record, and without a system message, since opening the file succeeded.
        QTest::newRow("damaged record") << test::elfWithSection(SectionName,
                                                                test::recordBytes(kTwoLanguagesRecord).left(30))
                                        << QString();
        // Empty content means the test writes nothing, so opening fails with ENOENT and the
        // system's text for it is expected as a third line.
        QTest::newRow("no file") << QByteArray() << QString::fromLocal8Bit(std::strerror(ENOENT));
    }
    void fileWithoutRecord()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, systemError);
        // Named after the row, so one row's file cannot stand in for the missing file of another.
        const QString path = m_dir.filePath(QTest::currentDataTag());
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // With false the reader stays silent and returns empty values; with true, further down,
        // the same file raises EVerInfoError.
        const TVerInfo empty(path, false);
        QVERIFY(empty.IsEmpty());
        QCOMPARE(empty.FileVersion(), QString());
        QVERIFY(!empty.FixedInfo());
        QCOMPARE(empty.FileFlegs(), TVerFileFlags());
        try {
            TVerInfo required(path, true);
            QFAIL("a required record raises");
        } catch (const EVerInfoError &e) {
            QString expected = "Błąd ładowania informacji o wersji.\r\nPlik: " + path;
            if (!systemError.isEmpty())
                expected += "\r\n" + systemError;
            QCOMPARE(e.message(), expected);
            // The error code is set exactly when there is a system message: nonzero for the
            // missing file, 0 for a file that was read but has no usable record.
            QCOMPARE(e.code() != 0, !systemError.isEmpty());
        }
    }

    void getFileVersionShowsTheReadersBox()
    {
        test::DialogAnswerer dialogs;
        // No test here writes a file of this name, so the read fails. The error ends in a box with
        // the caller's caption and an empty result, not in an exception.
        const QString path = m_dir.filePath("Arvena");
        QCOMPARE(GetFileVersion(path, "Loader"), QString());
        QCOMPARE(dialogs.boxes().size(), 1);
        QCOMPARE(dialogs.boxes()[0].caption, QString("Loader"));
        QVERIFY(dialogs.boxes()[0].text.contains(path));
    }

    // Every program file of the build carries the record of the project's
    // version, the build number fourth.
    void programsOfTheBuildCarryTheirRecord_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
#ifdef LOADER_FILE
        // CLIENT_FILE is used under the same condition, so a build that defines LOADER_FILE has to
        // define both.
        QTest::newRow("Loader") << QString(LOADER_FILE) << "Loader";
        QTest::newRow("client") << QString(CLIENT_FILE) << "Arvena";
#endif
        // Needs no other program, so the test has a row in every build.
        QTest::newRow("this test") << QCoreApplication::applicationFilePath() << "tst_version";
    }
    void programsOfTheBuildCarryTheirRecord()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        const TVerInfo info(path, true, 0x0409);
        const QString version = QStringLiteral(ARVENA_VERSION);
        QCOMPARE(version.split('.').size(), 4);
        QCOMPARE(info.FileVersion(), version);
        QCOMPARE(info.ProductVersion(), version);
        QCOMPARE(info.CompanyName(), QString("Vantorel"));
        QCOMPARE(info.ProductName(), QString("Vantorel Arvena"));
        QCOMPARE(info.OriginalFilename(), name);
        // The build number comes from a macro of its own, so this also catches it drifting from
        // the fourth part of ARVENA_VERSION.
        QCOMPARE(info.FixedInfo()->fileVersion[3], quint16(ARVENA_VERSION_BUILD));
    }

    // The other tests write and read with the project's own code and would miss a layout change
    // made on both sides. A change to the constants at the top needs new golden data.
    void goldenRecord()
    {
        QFile golden(test::testDataPath("loader/versionrecord-two-languages.bin"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(test::recordBytes(kTwoLanguagesRecord), golden.readAll());
    }

private:
    // Shared by the tests, several of which write the name program again; each writes its file
    // before reading it.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
