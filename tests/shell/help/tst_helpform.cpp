/*
 * Checks how the help window turns a context into a page, moves between pages and keeps to its own
 * folder. ShowContext picks the page, title and contents pane; after that the tests send link
 * clicks to the two text panes or press the buttons, and read the page shown from the source of
 * InfoIE. Links to the web or to e-mail are handed to the desktop and leave the page as it was.
 * The form takes the program folder, with its closing slash, and a language code that selects the
 * subfolder.
 */
#include "shell/help/helpform.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/testdata.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

using arvena::THelpForm;

namespace {
QString appPath()
{
    // The closing slash matters, because a test below appends "help/pl/index.html" directly to
    // this path.
    return arvena::test::testDataPath("shell/help/");
}

QString shownPage(const THelpForm &form)
{
    // Compares by file name only; the folder is not part of the result, and a form with no page
    // gives an empty string.
    return QFileInfo(form.InfoIE->source().toLocalFile()).fileName();
}
} // namespace

class TestHelpForm : public QObject {
    Q_OBJECT
private slots:
    void pageNameOfAContext_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("page");
        // The ending "Form" is cut off to get the page name.
        QTest::newRow("window class") << "TDokumentyForm"
                                      << "TDokumenty";
        // A name that begins with "Form" is kept whole, even when it ends with it too. The same
        // rule keeps "Form" alone from becoming an empty page name.
        QTest::newRow("begins with Form") << "FormularzeForm"
                                          << "FormularzeForm";
        QTest::newRow("only begins with Form") << "FormTest"
                                               << "FormTest";
        QTest::newRow("Form alone") << "Form"
                                    << "Form";
        QTest::newRow("plain page") << "whatsnew"
                                    << "whatsnew";
    }
    void pageNameOfAContext()
    {
        QFETCH(QString, context);
        QFETCH(QString, page);
        QCOMPARE(arvena::HelpPageName(context), page);
    }

    void contextOpensItsPage_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("contents");
        QTest::newRow("window with contents") << "TDokumentyForm"
                                              << "Dokumenty"
                                              << "TDokumenty.html"
                                              << "Pomoc - Dokumenty" << true;
        QTest::newRow("what's new") << "whatsnew"
                                    << ""
                                    << "whatsnew.html"
                                    << "Co nowego?" << false;
        // The index takes no caption into its title: "Dokumenty" is passed, yet the title stays
        // "Pomoc".
        QTest::newRow("index with a caption") << "index"
                                              << "Dokumenty"
                                              << "index.html"
                                              << "Pomoc" << false;
        // A context without a page falls back to the index and then follows the same rule, so its
        // caption is dropped too.
        QTest::newRow("no page: index") << "TNieznaneForm"
                                        << "Nieznane"
                                        << "index.html"
                                        << "Pomoc" << false;
    }
    void contextOpensItsPage()
    {
        QFETCH(QString, context);
        QFETCH(QString, caption);
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(bool, contents);
        THelpForm form(appPath(), "pl");
        form.ShowContext(context, caption, nullptr);
        QCOMPARE(shownPage(form), page);
        QCOMPARE(form.windowTitle(), title);
        // isVisible() is true only if the window itself is on screen, so the row with contents
        // also proves that ShowContext shows the form.
        QCOMPARE(form.ContentsIE->isVisible(), contents);
        QCOMPARE(form.ContentsLoaded, contents);
        // The page just opened is the first one in the history, so there is nothing to go back to.
        QVERIFY(!form.BackButton->isEnabled());
    }

    void contentsLinksOpenInThePagePane()
    {
        THelpForm form(appPath(), "pl");
        form.ShowContext("TDokumentyForm", "Dokumenty", nullptr);
        // Kept to prove that a link clicked in the contents pane changes the page pane and leaves
        // the contents where they are.
        const QUrl contents = form.ContentsIE->source();
        // Stands in for a mouse click on the link, which is relative and has to be resolved within
        // the help folder.
        emit form.ContentsIE->anchorClicked(QUrl("TDokumentyDodatki.html"));
        QCOMPARE(shownPage(form), QString("TDokumentyDodatki.html"));
        QCOMPARE(form.ContentsIE->source(), contents);
        QVERIFY(form.BackButton->isEnabled());
        QVERIFY(!form.ForwardButton->isEnabled());

        form.BackButton->click();
        QCOMPARE(shownPage(form), QString("TDokumenty.html"));
        QVERIFY(form.ForwardButton->isEnabled());
        form.ForwardButton->click();
        QCOMPARE(shownPage(form), QString("TDokumentyDodatki.html"));

        form.SubjectsButton->click();
        QCOMPARE(shownPage(form), QString("index.html"));
        // Returns to the page with which the context was opened, not to the top of the index that
        // is now on screen.
        form.PageTopButton->click();
        QCOMPARE(shownPage(form), QString("TDokumenty.html"));

        // A new showing starts without history.
        form.ShowContext("whatsnew", "", nullptr);
        QVERIFY(!form.BackButton->isEnabled());
    }

    void linksLeavingTheHelpFolder_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("handedToTheDesktop");
        // The file names of these rows differ from the page on display, so following one of the
        // links would show up in shownPage.
        QTest::newRow("file above the folder") << "../../outside.html"
                                               << "";
        QTest::newRow("system file") << "file:///etc/passwd"
                                     << "";
        QTest::newRow("missing page") << "TBrak.html"
                                      << "";
        // Only the web and e-mail rows expect a handover; for the local targets above nothing may
        // be opened at all.
        QTest::newRow("web page") << "https://example.com/pomoc"
                                  << "https://example.com/pomoc";
        QTest::newRow("e-mail") << "mailto:pomoc@example.com"
                                << "mailto:pomoc@example.com";
    }
    void linksLeavingTheHelpFolder()
    {
        QFETCH(QString, link);
        QFETCH(QString, handedToTheDesktop);
        arvena::test::DialogAnswerer answerer;
        THelpForm form(appPath(), "pl");
        form.ShowContext("TDokumentyForm", "Dokumenty", nullptr);
        emit form.InfoIE->anchorClicked(QUrl(link));
        QCOMPARE(shownPage(form), QString("TDokumenty.html"));
        // An empty column means an empty list, not a list with one empty URL, which would expect a
        // call to have been made.
        const QList<QUrl> expected =
            handedToTheDesktop.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(handedToTheDesktop)};
        QCOMPARE(answerer.openedUrls(), expected);
    }

    void debugModeShowsAPlaceholderAndWritesNothing()
    {
        // A folder of its own, holding only the index, so that the page asked for is certain to be
        // missing and any file written would show in the listing.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("help/pl"));
        QFile::copy(appPath() + "help/pl/index.html", dir.path() + "/help/pl/index.html");
        THelpForm form(dir.path() + '/', "pl");
        // Set before ShowContext, which is where a missing page is handled.
        form.DebugMode = true;
        form.ShowContext("TNowaForm", "Nowa", nullptr);
        // The name asked for is kept as the start page. Without debug mode the same situation
        // would show the index.
        QCOMPARE(form.HelpStartPage, QString("TNowa"));
        QVERIFY(form.InfoIE->toPlainText().contains("TNowa..."));
        QCOMPARE(QDir(dir.path() + "/help/pl").entryList(QDir::Files), QStringList({"index.html"}));
    }

    void languageCodeNeverBecomesAPath_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "en"
                               << "help/en/";
        // A code that isn't a plain name is replaced by "pl" as a whole. Joined to the path as it
        // stands, "../pl" would lead out of "help" to a "pl" folder beside it.
        QTest::newRow("parent folder") << "../pl"
                                       << "help/pl/";
        QTest::newRow("absolute") << "/etc"
                                  << "help/pl/";
        QTest::newRow("empty") << ""
                               << "help/pl/";
    }
    void languageCodeNeverBecomesAPath()
    {
        QFETCH(QString, code);
        QFETCH(QString, folder);
        THelpForm form(appPath(), code);
        // absoluteFilePath only joins the text and doesn't look at the disk, so the folder names
        // are compared exactly, closing slash included.
        QCOMPARE(form.helpFolder(), QDir(appPath()).absoluteFilePath(folder));
    }
};

QTEST_MAIN(TestHelpForm)
#include "tst_helpform.moc"
