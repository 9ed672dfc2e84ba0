/*
 * Tests which links pass the hyperlink check and how the shared dialog service treats modal
 * windows with and without scripted answers. With no answerer, a window is refused before its
 * callback runs; with one, the scripted answer replaces the callback. Both dialog tests go through
 * the same service instance, so the refusal test counts on no answerer being in place.
 */
#include "platform/system/dialogservice.h"
#include "tests/support/dialoganswerer.h"

#include <QTest>
#include <QUrl>

class TestDialogService : public QObject {
    Q_OBJECT
private slots:
    void onlyWebAndMailLinksAreSafe_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << "https://example.com/rodo" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("mailto") << "mailto:iod@example.com" << true;
        // QUrl lower-cases the scheme when parsing, so this arrives as https.
        QTest::newRow("upper case scheme") << "HTTPS://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("local path") << "/opt/arvena/rodo.pdf" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // An accepted scheme isn't enough: http needs a host, just as mailto needs something after
        // the colon.
        QTest::newRow("http without host") << "http://" << false;
        QTest::newRow("smb") << "smb://server/share" << false;
        QTest::newRow("empty mailto") << "mailto:" << false;
    }
    void onlyWebAndMailLinksAreSafe()
    {
        QFETCH(QString, link);
        QFETCH(bool, safe);
        QCOMPARE(arvena::isSafeHyperlink(QUrl(link)), safe);
    }

    void nonInteractiveServiceRefusesModalWindows()
    {
        // A result of 0 alone wouldn't show that the callback was skipped; the flag does.
        bool ran = false;
        QObject window;
        QCOMPARE(arvena::DialogService::instance().execModal(&window,
                                                             [&] {
                                                                 ran = true;
                                                                 return 1;
                                                             }),
                 0);
        QVERIFY(!ran);
    }

    void answererPlaysModalWindows()
    {
        arvena::test::DialogAnswerer answerer;
        QObject window;
        window.setObjectName("LogowanieForm");
        answerer.answerWindow([](QObject *w) { return w->objectName() == "LogowanieForm" ? 1 : 2; });
        // The callback would give 5, so 1 comes from the handler. It serves one call only: the
        // next gets 0, yet both windows are recorded.
        QCOMPARE(arvena::DialogService::instance().execModal(&window, [] { return 5; }), 1);
        QCOMPARE(arvena::DialogService::instance().execModal(&window, [] { return 5; }), 0);
        QCOMPARE(answerer.windows(), QStringList({"LogowanieForm", "LogowanieForm"}));
        // No answer was scripted for this box, and Yes comes back although No is the last
        // argument.
        QCOMPARE(arvena::DialogService::instance().question(
                     "q", "c", arvena::DialogService::Yes | arvena::DialogService::No, arvena::DialogService::No),
                 arvena::DialogService::Yes);
        QCOMPARE(answerer.boxes().last().icon, arvena::DialogService::Question);
    }
};

QTEST_GUILESS_MAIN(TestDialogService)
#include "tst_dialogservice.moc"
