/*
 * Checks the About window: which contact lines it shows, what its links open and which clicks
 * close it. Each test builds the form from a version text and a MakerContact, shows it and clicks
 * on one of its parts. A click on a link or on the maker's picture goes to the desktop and leaves
 * the window open, while a click on other parts accepts and closes it.
 */
#include "shell/help/aboutform.h"
#include "tests/support/dialoganswerer.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using arvena::MakerContact;
using arvena::TAboutForm;

class TestAboutForm : public QObject {
    Q_OBJECT
private slots:
    void showsVersionAndOnlyTheGivenContact()
    {
        // MakerContact is filled by position: address, two telephones, web address, e-mail. Only
        // the second and fourth are given, so the labels of the others must be hidden.
        TAboutForm form("Wersja 1.0.4.0", MakerContact{"", "+48 12 345 67 89", "", "www.example.com", ""});
        form.show();
        QCOMPARE(form.windowTitle(), QString("O programie"));
        QCOMPARE(form.VersionLabel->text(), QString("Wersja 1.0.4.0"));
        QVERIFY(form._vantorel_phone->isVisible());
        QVERIFY(form._vantorel_www->isVisible());
        QVERIFY(!form._vantorel_address->isVisible());
        QVERIFY(!form._vantorel_phone2->isVisible());
        QVERIFY(!form._vantorel_mail->isVisible());
        QVERIFY(form.OkButton->isVisible());
        form.OkButton->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void linksOpenInTheDesktopsPrograms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QUrl>("opened");
        QTest::newRow("web address") << "www.example.com" << QUrl("http://www.example.com");
        QTest::newRow("with its scheme") << "https://example.com/kontakt" << QUrl("https://example.com/kontakt");
        QTest::newRow("e-mail") << "biuro@example.com" << QUrl("mailto:biuro@example.com");
    }
    void linksOpenInTheDesktopsPrograms()
    {
        QFETCH(QString, text);
        QFETCH(QUrl, opened);
        // Has to exist before the click, so that the URL is recorded and can be compared.
        arvena::test::DialogAnswerer answerer;
        // The same text fills both the web and the e-mail field, and the label that suits it is
        // then picked by the "@".
        TAboutForm form("Wersja 1", MakerContact{"", "", "", text, text});
        form.show();
        QLabel *link = text.contains('@') ? form._vantorel_mail : form._vantorel_www;
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(answerer.openedUrls(), QList<QUrl>({opened}));
        QVERIFY(form.isVisible());
    }

    void makersPictureOpensTheWebAddress()
    {
        arvena::test::DialogAnswerer answerer;
        // Both addresses are given, to show that the picture follows the web address and not the
        // e-mail.
        TAboutForm form("Wersja 1", MakerContact{"", "", "", "www.example.com", "biuro@example.com"});
        form.show();
        QVERIFY(form.VantorelImage->isVisible());
        QTest::mouseClick(form.VantorelImage, Qt::LeftButton);
        QCOMPARE(answerer.openedUrls(), QList<QUrl>({QUrl("http://www.example.com")}));
        QVERIFY(form.isVisible());
        // With nothing to open, the picture is hidden, even though an e-mail address is present.
        TAboutForm withoutWeb("Wersja 1", MakerContact{"", "", "", "", "biuro@example.com"});
        withoutWeb.show();
        QVERIFY(!withoutWeb.VantorelImage->isVisible());
    }

    void clickElsewhereCloses_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("picture") << "AboutImage";
        QTest::newRow("version") << "VersionLabel";
        QTest::newRow("maker's name") << "_vantorel_name";
        QTest::newRow("telephone") << "_vantorel_phone";
        // An empty name stands for the form itself.
        QTest::newRow("panel") << "";
    }
    void clickElsewhereCloses()
    {
        QFETCH(QString, label);
        // The telephone is filled in so that its label is visible and can be clicked; with no web
        // address or e-mail there are no links.
        TAboutForm form("Wersja 1", MakerContact{"ul. Przykładowa 1", "+48 12 345 67 89", "", "", ""});
        form.show();
        QWidget *target = label.isEmpty() ? static_cast<QWidget *>(&form) : form.findChild<QLabel *>(label);
        QVERIFY(target);
        // A default QPoint makes mouseClick aim at the centre of the widget. For the form that
        // could be the spot of a child, so the click goes near its corner, at (2, 2).
        QTest::mouseClick(target, Qt::LeftButton, {}, label.isEmpty() ? QPoint(2, 2) : QPoint());
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestAboutForm)
#include "tst_aboutform.moc"
