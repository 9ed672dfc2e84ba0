/*
 * Checks helpers for quoting and searching text, building SQL conditions, hashing and rating
 * passwords, naming temporary and local files, and formatting values. Most tests are tables of
 * input and expected output; the file tests work on real folders, which they redirect through
 * TMPDIR or the test mode of QStandardPaths. The format settings and the private temporary folder
 * are state shared by the whole process, so cleanup() resets both between tests. A test that
 * depends on a date format therefore sets it itself.
 */
#include "platform/system/exception.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/helpers/passwords.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/helpers/texthelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace arvena;

// Lets FieldKind be the type of a data column and be read back by QFETCH. The macro has to stand
// at global scope, before the first use of the type in addColumn(), hence the qualified name.
Q_DECLARE_METATYPE(arvena::FieldKind)

class TestTextHelpers : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each row of a table. The folder tests
    // point TMPDIR at a new QTemporaryDir each time, so a folder remembered from an earlier row
    // would be gone by the next one.
    void cleanup()
    {
        ResetFormatSettings();
        ResetPrivateTempFolder();
    }

    void quotText_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("stored");
        QTest::newRow("none") << "Umowa"
                              << "Umowa";
        // Both kinds of quote are stored as numeric entities, 34 for the double and 39 for the
        // single one. The test runs the row in both directions, so the two functions must undo
        // each other here.
        QTest::newRow("both") << "Firma \"Łąka\" O'Brien"
                              << "Firma &#34;Łąka&#34; O&#39;Brien";
        QTest::newRow("empty") << ""
                               << "";
    }
    void quotText()
    {
        QFETCH(QString, plain);
        QFETCH(QString, stored);
        QCOMPARE(QuotText(plain), stored);
        QCOMPARE(UnQuotText(stored), plain);
    }

    void typedEntityIsShownAsAQuote()
    {
        // A user who typed "&#34;" gets it stored unchanged and shown as a quote.
        QCOMPARE(QuotText("a&#34;b"), QStringLiteral("a&#34;b"));
        QCOMPARE(UnQuotText(QuotText("a&#34;b")), QStringLiteral("a\"b"));
    }

    void escaping()
    {
        QCOMPARE(EscapeSQL("O'Brien"), QStringLiteral("O''Brien"));
        // SQLString() doubles the inner quote and adds the outer pair, but leaves the backslash
        // alone: with standard strings in PostgreSQL it has no special meaning, and doubling it
        // would change the value.
        QCOMPARE(SQLString("a'b\\"), QStringLiteral("'a''b\\'"));
        // The two quotes do not match each other and are still both removed.
        QCOMPARE(RemoveQuotes("'12\""), QStringLiteral("12"));
    }

    void stripHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("tags and nbsp") << "<p>Dzień&nbsp;dobry</p>"
                                       << "Dzień dobry";
        // A ">" without a "<" before it is ordinary text; only a "<" that finds its ">" makes a
        // tag.
        QTest::newRow("greater than") << "a > b <i>c</i>"
                                      << "a > b c";
        // The two "b" tags go, while the last "<" has no ">" after it, so it stays together with
        // the text that follows.
        QTest::newRow("unclosed tag kept") << "a <b>c</b> < d"
                                           << "a c < d";
        QTest::newRow("only open") << "<"
                                   << "<";
    }
    void stripHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(StripHTML(html), text);
    }

    // Both results lose case and Polish diacritics, but only the system name loses punctuation.
    // There each other character becomes one underscore and runs are not merged: the quote,
    // semicolon and space in "x'; drop--" give three, and the two dashes give two. The letter "ł"
    // needs its own mapping, because Unicode has no decomposition for it.
    void names_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("systemName");
        QTest::newRow("polish") << "Numer Umowy (Łódź)"
                                << "numer umowy (lodz)"
                                << "numer_umowy__lodz_";
        QTest::newRow("all letters") << "ZAŻÓŁĆ gęślą jaźń"
                                     << "zazolc gesla jazn"
                                     << "zazolc_gesla_jazn";
        QTest::newRow("sql text") << "x'; drop--"
                                  << "x'; drop--"
                                  << "x___drop__";
    }
    void names()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QFETCH(QString, systemName);
        QCOMPARE(NormalizeSearchText(text), normalized);
        QCOMPARE(MakeSystemName(text), systemName);
    }

    void strToIntSafe()
    {
        QCOMPARE(StrToIntSafe("12", 5), 12);
        QCOMPARE(StrToIntSafe("-3", 5), -3);
        QCOMPARE(StrToIntSafe("", 5), 5);
        QCOMPARE(StrToIntSafe("12a", 5), 5);
        // The number is beyond the 32-bit maximum of 2147483647, so the default comes back instead
        // of a wrapped value.
        QCOMPARE(StrToIntSafe("99999999999", 5), 5);
    }

    void searchCondition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<arvena::FieldKind>("kind");
        QTest::addColumn<QString>("condition");
        const auto T = FieldKind::Text;
        // The star becomes "%". Without an exact match the pattern also gets a "%" at both ends,
        // so "Kow*" ends in two of them, which match the same as one.
        QTest::newRow("wildcard") << "Kow*" << false << T << "L ilike '%Kow%%' escape '~'";
        QTest::newRow("wildcard exact") << "Kow*" << true << T << "L ilike 'Kow%' escape '~'";
        QTest::newRow("question mark") << "K?w" << true << T << "L ilike 'K_w' escape '~'";
        // A percent sign typed by the user is meant literally, so it becomes "~%" before the outer
        // wildcards are added: "50%" gives "50~%" and then "%50~%%".
        QTest::newRow("literal percent") << "50%" << false << T << "L ilike '%50~%%' escape '~'";
        QTest::newRow("literal underscore") << "a_b" << true << T << "L ilike 'a~_b' escape '~'";
        // A tilde before a star or question mark makes that character literal. Neither is special
        // to ilike, so the tilde is dropped and the bare character stays.
        QTest::newRow("escaped star") << "a~*b" << true << T << "L ilike 'a*b' escape '~'";
        QTest::newRow("escaped question") << "a~?b" << true << T << "L ilike 'a?b' escape '~'";
        // The pair stays a pair, because ilike with this escape reads "~~" as one tilde. A single
        // tilde at the end is doubled for the same reason: PostgreSQL rejects a pattern that ends
        // in its escape character.
        QTest::newRow("escaped tilde") << "a~~b" << true << T << "L ilike 'a~~b' escape '~'";
        QTest::newRow("trailing tilde") << "ab~" << true << T << "L ilike 'ab~~' escape '~'";
        // The column holds text with its quotes stored as entities, as QuotText() writes them, so
        // the search text has to take the same form or it would find nothing.
        QTest::newRow("quotes stored form")
            << "O'Brien \"X\"" << true << T << "L ilike 'O&#39;Brien &#34;X&#34;' escape '~'";
        QTest::newRow("backslash") << "a\\" << true << T << "L ilike 'a\\' escape '~'";
        QTest::newRow("integer") << "12" << false << FieldKind::Integer << "L = 12";
        // Quotes around a number are taken off before the number is checked.
        QTest::newRow("integer quoted") << "'12'" << false << FieldKind::Integer << "L = 12";
        QTest::newRow("negative") << "-7" << false << FieldKind::Integer << "L = -7";
        // Text that does not fit the kind of the field gives "0 = 1", which is valid SQL and
        // matches no row. The search then comes back empty instead of failing in the server or
        // running unfiltered.
        QTest::newRow("integer with point") << "1.5" << false << FieldKind::Integer << "0 = 1";
        QTest::newRow("float") << "1.5" << false << FieldKind::Float << "L = 1.5";
        QTest::newRow("currency") << "-10.25" << false << FieldKind::Currency << "L = -10.25";
        QTest::newRow("number injection") << "1 or 1=1" << false << FieldKind::Integer << "0 = 1";
        // In a regular expression "$" also matches just before a final newline, so a check
        // anchored that way would let this text through.
        QTest::newRow("integer with a trailing newline") << "12\n" << false << FieldKind::Integer << "0 = 1";
        QTest::newRow("float with a trailing newline") << "1.5\n" << false << FieldKind::Float << "0 = 1";
        QTest::newRow("not a number") << "abc" << false << FieldKind::Float << "0 = 1";
        // The date is read in the short format set by the test and written in ISO order, so the
        // condition does not depend on the date style of the server.
        QTest::newRow("date") << "01.03.2024" << false << FieldKind::Date << "L = '2024-03-01'";
        QTest::newRow("date short digits") << "1.3.2024" << false << FieldKind::DateTime << "L = '2024-03-01'";
        // A comparison may stand before the date, with or without a space, and takes the place of
        // the equals sign.
        QTest::newRow("date at least") << ">= 01.03.2024" << false << FieldKind::Date << "L >= '2024-03-01'";
        QTest::newRow("date before") << "<01.03.2024" << false << FieldKind::Date << "L < '2024-03-01'";
        QTest::newRow("date words") << "jutro" << false << FieldKind::Date << "0 = 1";
        QTest::newRow("date injection") << "01.03.2024' or '1'='1" << false << FieldKind::Date << "0 = 1";
        // An empty result means no condition at all, unlike "0 = 1", so a caller must leave it out
        // of the where clause.
        QTest::newRow("other kind") << "x" << false << FieldKind::Other << "";
    }
    void searchCondition()
    {
        QFETCH(QString, text);
        QFETCH(bool, exact);
        QFETCH(arvena::FieldKind, kind);
        QFETCH(QString, condition);
        // The date rows need this format; cleanup() resets it after the row.
        FormatSettings s;
        s.shortDateFormat = QStringLiteral("dd.MM.yyyy");
        SetFormatSettings(s);
        QCOMPARE(BuildSearchCondition(text, "name", "L", exact, kind), condition);
    }

    // With a null expression the field name stands on the left side of the condition. In the table
    // above "L" is given, and "name" does not appear in the results.
    void searchConditionUsesFieldNameWithoutExpression()
    {
        QCOMPARE(BuildSearchCondition("5", "K.id", QString(), false, FieldKind::Integer), QStringLiteral("K.id = 5"));
    }

    void hashes()
    {
        // The digest of "abc" is the well-known test value of SHA-1, so this line checks the
        // algorithm and the lower-case hex form independently of the other helpers.
        QCOMPARE(SHA1Hex("abc"), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
        QCOMPARE(ValueHash("abc"), SHA1Hex("abc"));
        // The first argument is joined on behind the password after an "@", so two users with the
        // same password get different hashes, and an empty password is hashed too. Changing the
        // order or the separator would invalidate stored hashes.
        QCOMPARE(PasswordHash("7", "Hasło#1x"), SHA1Hex("Hasło#1x@7"));
        QCOMPARE(PasswordHash("7", ""), SHA1Hex("@7"));
        QCOMPARE(SHA1Hex("zażółć"), QStringLiteral("92ae8bcb9b2481b38693bd2f3b742bf5729ddc1f"));
    }

    // A strong password needs enough characters, an ASCII letter, a digit and at least one
    // character that is neither. Polish letters count as that last kind: "abcdefg1ą" passes
    // without punctuation, while "ąężźćół1" has the length but no ASCII letter.
    void strongPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("strong");
        QTest::newRow("letters digit punctuation") << "abcdef1!" << true;
        QTest::newRow("no punctuation") << "abcdefg1" << false;
        QTest::newRow("no digit") << "abcdefg!" << false;
        QTest::newRow("no ascii letter") << "1234567!" << false;
        QTest::newRow("too short") << "ab1!" << false;
        QTest::newRow("polish letter is special") << "abcdefg1ą" << true;
        QTest::newRow("only polish letters and digit") << "ąężźćół1" << false;
    }
    void strongPassword()
    {
        QFETCH(QString, password);
        QFETCH(bool, strong);
        QCOMPARE(IsStrongPassword(password), strong);
    }

    void replaceSqlLine_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QStringList>("result");
        // The marker "--id" picks the line. The text before it is kept or dropped, but the marker
        // stays in either case, so the same line can be found and replaced again.
        QTest::newRow("keep head") << false
                                   << QStringList{"select *", "where x = 1 and 1 = 0 --id", "and 1 = 0 --id",
                                                  "order by 1"};
        QTest::newRow("whole line") << true << QStringList{"select *", "1 = 0 --id", "1 = 0 --id", "order by 1"};
    }
    void replaceSqlLine()
    {
        QFETCH(bool, whole);
        QFETCH(QStringList, result);
        QStringList lines{"select *", "where x = 1 and --id", "and --id", "order by 1"};
        // The result is the number of lines replaced, here the two that carry the marker. The
        // fourth argument decides what a missing marker means: false returns 0, true throws.
        QCOMPARE(ReplaceSQLLine(lines, "id", "1 = 0", false, whole), 2);
        QCOMPARE(lines, result);
    }
    void replaceSqlLineMissing()
    {
        QStringList lines{"select 1"};
        QCOMPARE(ReplaceSQLLine(lines, "id", "x", false, true), 0);
        // QFAIL is reached only if the call returns normally, so a missing exception cannot pass
        // unnoticed.
        try {
            ReplaceSQLLine(lines, "id", "x", true, true);
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("SQL Error: Identifier 'id' not found."));
        }
    }

    void appDbVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("number");
        // The third number counts. A version with fewer parts, or with text in that place, gives
        // 0.
        QTest::newRow("four numbers") << "3.2.47.1190" << 47;
        QTest::newRow("two numbers") << "3.2" << 0;
        QTest::newRow("text") << "a.b.c.d" << 0;
    }
    void appDbVersion()
    {
        QFETCH(QString, version);
        QFETCH(int, number);
        QCOMPARE(GetAppDBVersion(version), number);
    }

    void computerName()
    {
        const QString name = GetComputerNameUpper();
        QVERIFY(!name.isEmpty());
        QCOMPARE(name, name.toUpper());
        // The name is the bare host name, without a domain behind a dot.
        QVERIFY(!name.contains('.'));
        QVERIFY(!GetWindowsUserName().isEmpty());
        QCOMPARE(GetUserNameExStr(6), QString());
        QCOMPARE(GetUserNameExStr(2), name + "\\" + GetWindowsUserName());
    }

    void tempFileNames()
    {
        QTemporaryDir tmp;
        // Set before the first call that asks for the folder, so that the folder is made inside
        // this test's own directory.
        qputenv("TMPDIR", tmp.path().toUtf8());
        // Only the last component of the name is used, although the path is in Windows form, and
        // the backslashes of the subfolder become slashes. The call also creates the folders,
        // since the open() below makes none.
        const QString first = GetTempFileNameUnique("C:/x/Umowa.docx", "\\Vantorel\\ARVNFLED");
        const QString folder = PrivateTempFolder();
        QCOMPARE(first, folder + "/Vantorel/ARVNFLED/Umowa.docx");
        QVERIFY(folder.startsWith(tmp.path()));
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
        // The empty file makes the name taken, so the next call has to move on to "[1]", and after
        // that one exists to "[2]".
        QFile(first).open(QIODevice::WriteOnly);
        QCOMPARE(GetTempFileNameUnique("C:\\x\\Umowa.docx", "Vantorel/ARVNFLED"),
                 folder + "/Vantorel/ARVNFLED/Umowa[1].docx");
        QFile(folder + "/Vantorel/ARVNFLED/Umowa[1].docx").open(QIODevice::WriteOnly);
        QCOMPARE(GetTempFileNameUnique("Umowa.docx", "\\Vantorel\\ARVNFLED\\"),
                 folder + "/Vantorel/ARVNFLED/Umowa[2].docx");
        // A blank name gives the folder with a slash at its end, ready for a name to be appended.
        QCOMPARE(GetTempFileNameUnique("  ", "sub"), folder + "/sub/");
        qunsetenv("TMPDIR");
    }

    void tempNamesStayInside_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("subFolder");
        QTest::newRow("dots in name") << "../../etc/passwd"
                                      << "";
        QTest::newRow("dots in folder") << "x.txt"
                                        << "..\\..\\..";
        QTest::newRow("name is dots") << ".."
                                      << "a/../../b";
    }
    void tempNamesStayInside()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, subFolder);
        QTemporaryDir tmp;
        qputenv("TMPDIR", tmp.path().toUtf8());
        const QString path = GetTempFileNameUnique(fileName, subFolder);
        // The slash belongs to the comparison: without it a sibling folder whose name merely
        // starts with the same text would match as well.
        QVERIFY2(QFileInfo(path).absoluteFilePath().startsWith(PrivateTempFolder() + "/"), qPrintable(path));
        // A matching start says nothing about a path that climbs out again further on, so the path
        // is searched for that too.
        QVERIFY(!path.contains("/../"));
        qunsetenv("TMPDIR");
    }

    void foreignTempFolderIsNotUsed()
    {
        QTemporaryDir tmp, elsewhere;
        qputenv("TMPDIR", tmp.path().toUtf8());
        // The usual folder name ends in the effective user id, for example "arvena-1000". The test
        // puts a link to another folder in its place, and the helper has to settle on a different,
        // real folder.
        const QString usual = tmp.path() + QStringLiteral("/arvena-%1").arg(geteuid());
        QVERIFY(QFile::link(elsewhere.path(), usual));
        const QString folder = PrivateTempFolder();
        QVERIFY(!folder.isEmpty());
        QVERIFY(folder != usual);
        // isDir() follows links and is true for a link to a folder, so isSymLink() has to be asked
        // as well.
        QVERIFY(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
        QVERIFY(!GetTempFileNameUnique("a.txt", "").startsWith(elsewhere.path()));
        qunsetenv("TMPDIR");
    }

    void localFileNames()
    {
        // Test mode moves the standard locations to a separate place, so the data of the user who
        // runs the tests stays untouched.
        QStandardPaths::setTestModeEnabled(true);
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString path = GetLocalFileName("C:\\x\\layout.xml", false, "\\Vantorel\\Layouts");
        QCOMPARE(path, base + "/Vantorel/Layouts/layout.xml");
        QFile(path).open(QIODevice::WriteOnly);
        // The file exists by now. With false its name is returned again, so the file can be
        // reused; with true a free name is looked for.
        QCOMPARE(GetLocalFileName("layout.xml", false, "Vantorel/Layouts"), path);
        QCOMPARE(GetLocalFileName("layout.xml", true, "Vantorel/Layouts"), base + "/Vantorel/Layouts/layout[1].xml");
        // The test location outlives the process, unlike a QTemporaryDir, so the file is removed
        // by hand.
        QFile::remove(path);
        QStandardPaths::setTestModeEnabled(false);
    }

    void fileChecks()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("a.bin");
        // A missing file counts as locked, and its size is -1, which keeps it apart from an empty
        // file with size 0.
        QVERIFY(IsFileLocked(path));
        QCOMPARE(GetFileSize64(path), qint64(-1));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("12345");
        f.close();
        QCOMPARE(GetFileSize64(path), qint64(5));
        QVERIFY(!IsFileLocked(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A flock() lock belongs to the opened file and not to the process, so a second open of
        // the same path within this test meets the lock just as another process would. It ends
        // when f is closed.
        QCOMPARE(flock(f.handle(), LOCK_EX), 0);
        QVERIFY(IsFileLocked(path));
    }

    void regionalText()
    {
        FormatSettings s;
        s.shortDateFormat = QStringLiteral("dd.MM.yyyy");
        SetFormatSettings(s);
        // Only the date format is set above; the decimal comma is expected without it.
        QCOMPARE(VariantText(2.5), QStringLiteral("2,5"));
        // A time of exactly midnight is left out, so such a value reads as a plain date; any other
        // time is shown with its seconds.
        QCOMPARE(VariantText(QDateTime(QDate(2024, 3, 1), QTime(0, 0))), QStringLiteral("01.03.2024"));
        QCOMPARE(VariantText(QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9))), QStringLiteral("01.03.2024 08:05:09"));
        QCOMPARE(VariantText(QVariant()), QString());
    }
};

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
