/*
 * Pins two functions that judge file names as plain text: PlainFileName(), which cuts a name down
 * to its last path component or refuses it with an empty string, and IsOpenableFileName(), which
 * accepts or rejects a name by its ending. Each _data slot builds the table that Qt Test feeds row
 * by row to the slot of the same name, so a new case needs only a new row. The tests create no
 * files.
 */
#include "shell/core/helpers/shellopen.h"

#include <QTest>

using namespace arvena;

class TestShellOpen : public QObject {
    Q_OBJECT
private slots:
    // Names from the database become plain names or nothing.
    void plainFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("plain"); // empty: refused
        QTest::newRow("plain") << "Umowa najmu.docx" << "Umowa najmu.docx";
        QTest::newRow("Polish letters") << "Zażółć gęślą jaźń.pdf" << "Zażółć gęślą jaźń.pdf";
        QTest::newRow("parent folder") << "../x" << "x";
        QTest::newRow("deep climb") << "../../../../etc/passwd" << "passwd";
        // On Linux a backslash is an ordinary character in a file name, so path functions of the
        // platform would keep "a\b" whole. It has to count as a separator here as well.
        QTest::newRow("backslash") << "a\\b" << "b";
        QTest::newRow("Windows path") << "C:\\Umowy\\2024\\umowa.doc" << "umowa.doc";
        QTest::newRow("mixed separators") << "a/b\\c.txt" << "c.txt";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("folder only") << "umowy/" << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot dot") << "a/.." << "";
        QTest::newRow("dot dot behind a backslash") << "a\\.." << "";
        QTest::newRow("new line") << "umowa\n.pdf" << "";
        QTest::newRow("escape") << "umowa\x1b[31m.pdf" << "";
        QTest::newRow("DEL") << "umowa\x7f.pdf" << "";
        // U+202E makes the text after it run from right to left, so this name looks like
        // "umowaexe.pdf" on screen although it ends in ".exe".
        QTest::newRow("right-to-left override") << QString("umowa") + QChar(0x202E) + "fdp.exe" << "";
        // A leading dash could be read as an option by a program that gets the name, and a leading
        // dot hides the file; only that first character is replaced.
        QTest::newRow("leading dash") << "-rf.txt" << "_rf.txt";
        QTest::newRow("hidden") << ".bashrc" << "_bashrc";
    }
    void plainFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, plain);
        QCOMPARE(PlainFileName(name), plain);
    }

    void openableTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("openable");
        // The upper-case names show that the case of the ending does not matter.
        for (const char *name : {"umowa.pdf", "UMOWA.DOCX", "arkusz.xlsx", "arkusz.ods", "notatka.txt", "skan.JPG",
                                 "skan.png", "skan.tiff", "prezentacja.pptx", "list.odt", "tabela.csv"})
            QTest::newRow(name) << QString(name) << true;
        // The last ending decides, so "umowa.pdf.exe" is refused, and so are a bare trailing dot
        // and a trailing slash, which leave no ending to judge.
        for (const char *name : {"setup.exe", "run.sh", "start.desktop", "makro.docm", "arkusz.xlsm", "strona.html",
                                 "obraz.svg", "archiwum.zip", "skrypt.py", "bez rozszerzenia", "umowa.pdf.exe",
                                 "umowa.", "../x.pdf/", "plik.jar"})
            QTest::newRow(name) << QString(name) << false;
    }
    void openableTypes()
    {
        QFETCH(QString, name);
        QFETCH(bool, openable);
        QCOMPARE(IsOpenableFileName(name), openable);
    }
};

// The Q_OBJECT class is declared in a .cpp file, so its moc output has to be included here, below
// the class.
QTEST_GUILESS_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
