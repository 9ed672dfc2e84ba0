/*
 * Drives the sign-in window through the main form and checks what happens after a wrong password
 * and after a click on the privacy link. Each test first registers a handler with the answerer and
 * then calls LoginUser, which opens the window; the handler acts as the user, notes what it sees
 * and rejects the dialog. The checks run after LoginUser has returned.
 */
#include "tests/shell/app/clientfixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
const QString kPassword = QStringLiteral("Haslo#123");
} // namespace

class TestSignInDialog : public QObject {
    Q_OBJECT
private slots:
    void wrongPasswordIsSelectedForRetyping()
    {
        ClientFixture f;
        f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        QString selected;
        bool focused = false;
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<QDialog *>(w);
            form->show();
            form->activateWindow();
            auto *password = form->findChild<QLineEdit *>("password");
            form->findChild<QLineEdit *>("login")->setText("anna");
            password->setText("zle-haslo");
            // Moves the cursor into the text with nothing selected, so a selection found after the
            // click can only come from the dialog's handling of the failure.
            password->setCursorPosition(3);
            form->findChild<QPushButton *>("OkButton")->click();
            selected = password->selectedText();
            focused = form->focusWidget() == password;
            // A refused sign-in leaves the dialog open, so the handler has to close it for
            // LoginUser to return.
            form->reject();
            return form->result();
        });
        m.LoginUser(false);
        QCOMPARE(f.answerer.boxes().size(), 1); // "Nieprawidłowy login lub hasło."
        QCOMPARE(selected, QString("zle-haslo"));
        QVERIFY(focused);
    }

    void privacyLinkOpensFilesOfTheProgramFolder_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // relative to the program folder; empty: nothing opened
        // After C++ escaping this link starts with a single backslash and is taken relative to the
        // program folder.
        QTest::newRow("file in the program folder") << "\\rodo.pdf"
                                                    << "rodo.pdf";
        QTest::newRow("file in a subfolder") << "\\docs\\rodo.pdf"
                                             << "docs/rodo.pdf";
        QTest::newRow("missing file") << "\\brak.pdf"
                                      << "";
        // Two leading backslashes name a server, so the link must not open, although a file called
        // rodo.pdf does exist in the program folder.
        QTest::newRow("network path") << "\\\\serwer\\rodo.pdf"
                                      << "";
        QTest::newRow("other scheme") << "ftp://example.com/rodo.pdf"
                                      << "";
    }
    void privacyLinkOpensFilesOfTheProgramFolder()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        ClientFixture f;
        QVERIFY(QDir().mkpath(f.appPath() + "docs"));
        // Empty files are enough, because the answerer records the URL that would be opened. The
        // one named brak.pdf is left out on purpose for the missing-file row.
        for (const QString &name : {f.appPath() + "rodo.pdf", f.appPath() + "docs/rodo.pdf"}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Must be written before LoginUser opens the window that shows the label and follows the
        // link.
        f.writeConfig({"gdpr|label_pl|Informacja RODO", "gdpr|url_pl|" + link});
        TMainForm &m = f.connected();
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<QDialog *>(w);
            form->show();
            QTest::mouseClick(form->findChild<QLabel *>("GdprLabel"), Qt::LeftButton);
            form->reject();
            return form->result();
        });
        m.LoginUser(false);
        const QList<QUrl> expected;
        // The expected URL is built on the canonical folder, with symbolic links resolved. For
        // "\docs\rodo.pdf" it ends in "docs/rodo.pdf", so the backslashes have to be converted as
        // well.
        if (opened.isEmpty())
            QCOMPARE(f.answerer.openedUrls(), expected);
        else
            QCOMPARE(f.answerer.openedUrls(),
                     QList<QUrl>({QUrl::fromLocalFile(QDir(f.appPath()).canonicalPath() + "/" + opened)}));
    }
};

QTEST_MAIN(TestSignInDialog)
#include "tst_signindialog.moc"
