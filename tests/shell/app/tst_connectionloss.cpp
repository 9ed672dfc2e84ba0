/*
 * Cuts the database connection under a signed-in client and checks what the next click on the
 * ribbon does. Each scenario runs twice: with the server back at once, where the action should
 * succeed, and with the database still refusing connections, where the user should get the
 * connection-lost message. Each test signs in, cuts, queues its dialog answers, clicks, and
 * reopens the database before checking results.
 */
#include "clientfixture.h"

#include "platform/db/errors.h"
#include "platform/widgets/ribbon.h"
#include "shell/core/services/uservalues.h"

#include <QLabel>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
const char kPassword[] = "Haslo#123";

// The client's connection ends as in a server restart; with `down` the
// server then refuses new connections to the database, as while it is stopped.
bool cutConnection(ClientFixture &f, bool down)
{
    if (!test::terminateBackend(f.client().MainDB))
        return false;
    // Refusing connections affects new sessions only, which is why the existing one is ended
    // separately above.
    QString error;
    if (down
        && !test::execOnServer(QStringLiteral("alter database %1 allow_connections false").arg(f.database.name()),
                               &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

void serverUp(ClientFixture &f)
{
    // Called before the checks, because a failed one returns from the test at once and would leave
    // the database closed. Where it was never closed, this changes nothing.
    test::execOnServer(QStringLiteral("alter database %1 allow_connections true").arg(f.database.name()));
}

// Records the text of the next error dialog.
void answerErrorDialog(ClientFixture &f, QString &shown)
{
    // Holds a reference to the caller's string, which must outlive the dialog. It stays empty if
    // no error dialog appears.
    f.answerer.answerWindow([&shown](QObject *w) {
        shown = w->findChild<QLabel *>("ErrorLabel")->text();
        return 1;
    });
}

void serverDownOrBack()
{
    QTest::addColumn<bool>("down");
    QTest::newRow("server back") << false;
    QTest::newRow("server down") << true;
}

// Returns the user's id, or 0 when adding the user or signing in failed, so callers test for a
// positive value.
int signIn(ClientFixture &f)
{
    const int id = f.addUser("anna", kPassword);
    TMainForm &m = f.connected();
    f.answerSignIn("anna", kPassword);
    m.LoginUser(false);
    return m.UserID() == id ? id : 0;
}
} // namespace

class TestConnectionLoss : public QObject {
    Q_OBJECT
private slots:
    void signOutAfterTheConnectionWasCut_data() { serverDownOrBack(); }
    void signOutAfterTheConnectionWasCut()
    {
        QFETCH(bool, down);
        ClientFixture f;
        const int id = signIn(f);
        QVERIFY(id > 0);
        TMainForm &m = f.client();
        QVERIFY(cutConnection(f, down));
        QString shown;
        // Answers are queued in the order the windows open: the error first, if the server is
        // down, then the sign-in.
        if (down)
            answerErrorDialog(f, shown);
        f.answerer.answerWindow([](QObject *) { return 0; }); // the sign-in that follows: cancelled
        m.Ribbon->button("LogoutBtn")->click();
        serverUp(f);
        // Signed out either way; only a server that heard of it recorded it.
        QCOMPARE(m.UserID(), 0);
        QVERIFY(m.Ribbon->isButtonShown("LoginBtn"));
        QVERIFY(!m.Ribbon->isButtonShown("LogoutBtn"));
        // For id 5 the last event is "5:O" when the server is back; when it is down, the earlier
        // "5:I" is still the last.
        QCOMPARE(f.events().last(), QString("%1:%2").arg(id).arg(down ? "I" : "O"));
        QCOMPARE(shown, down ? db::ConnectionLost(false, QString()).message() : QString());
        QVERIFY(f.answerer.windows().contains("LogowanieForm"));
    }

    void ribbonActionAfterTheConnectionWasCut_data() { serverDownOrBack(); }
    void ribbonActionAfterTheConnectionWasCut()
    {
        QFETCH(bool, down);
        ClientFixture f;
        const int id = signIn(f);
        QVERIFY(id > 0);
        TMainForm &m = f.client();
        // Gives the action a row to delete, so the count below shows whether it reached the
        // database.
        UserValues(f.db()).saveLayout(id, "widok", "a");
        QVERIFY(cutConnection(f, down));
        QString shown;
        if (down)
            answerErrorDialog(f, shown);
        f.answerer.answer(DialogService::Yes);
        // Taken just before the click, so only boxes caused by it are counted.
        const qsizetype before = f.answerer.boxes().size();
        m.Ribbon->button("DomyslneUstawieniaOkienBtn")->click();
        serverUp(f);
        const int rowsLeft = GetSQLValue({"select count(*) from uzytkownicy_uklady where uzytkownik_id = ?", {id}},
                                         varInteger, false, f.db())
                                 .toInt();
        QCOMPARE(rowsLeft, down ? 1 : 0);
        QCOMPARE(shown, down ? db::ConnectionLost(false, QString()).message() : QString());
        // Asked, then either confirmed or told why not.
        QCOMPARE(f.answerer.boxes().size() - before, down ? 1 : 2);
        // The user stays signed in and the window usable.
        QCOMPARE(m.UserID(), id);
        QVERIFY(m.Ribbon->isButtonShown("LogoutBtn"));
        // Updates left disabled after a failure would keep the window from repainting.
        QVERIFY(m.updatesEnabled());
    }

    void passwordWindowAfterTheConnectionWasCut_data() { serverDownOrBack(); }
    void passwordWindowAfterTheConnectionWasCut()
    {
        QFETCH(bool, down);
        ClientFixture f;
        QVERIFY(signIn(f) > 0);
        TMainForm &m = f.client();
        QVERIFY(cutConnection(f, down));
        QString shown;
        if (down)
            answerErrorDialog(f, shown);
        m.Ribbon->button("ZmienHasloBtn")->click();
        serverUp(f);
        // The window opens on the restored connection, or the user is told the server is away.
        QCOMPARE(shown, down ? db::ConnectionLost(false, QString()).message() : QString());
        // The last window tells the outcomes apart: when the server is down, the error must not be
        // followed by the password window.
        QCOMPARE(f.answerer.windows().last(), QString(down ? "BladAplikacjiForm" : "ZmienHasloForm"));
        QVERIFY(m.updatesEnabled());
    }
};

QTEST_MAIN(TestConnectionLoss)
#include "tst_connectionloss.moc"
