/*
 * Runs one sign-in per data row: running() stores a document with a started proceeding, the
 * document's id goes into the fixture's command-line arguments, and LoginUser then runs with or
 * without another copy's marker in the lock folder. The arguments and the configuration are set
 * before connected() hands over the main form, and the marker or the dialog answer is ready before
 * LoginUser. The outcome is read from the start request held by the main form and from the windows
 * the fixture's answerer recorded.
 */
#include "framework/windows/formlistingform.h"
#include "proceedings/core/proceedingstart.h"
#include "tests/shell/app/clientfixture.h"

#include <QTest>

using namespace arvena;
using namespace arvena::test;

namespace {
const QString kPassword = QStringLiteral("Tajne#Haslo1");
const QString kModule = QStringLiteral("moduly_postepowania");

// A running proceeding of Anna's along `path`.
int running(ClientFixture &f, int initiator, const QList<int> &path)
{
    QSqlQuery q(f.db());
    q.prepare(QStringLiteral("insert into dokumenty (nazwa, postepowanie_status, sys_user, nr_rejestracyjny) values "
                             "('Umowa', 'new', ?, 'DOK/1') returning id"));
    q.addBindValue(initiator);
    // Zero reports a failed insert; the caller verifies that the id is above zero.
    if (!q.exec() || !q.next())
        return 0;
    const int id = q.value(0).toInt();
    proceedings::PrepareInitialPath(id, initiator, f.db());
    proceedings::AddParticipants(id, path, f.db());
    proceedings::StartProceeding(id, QDate::currentDate(), {}, f.db());
    return id;
}
} // namespace

// "arvena:U<id>" on the command line: after the sign-in (silent while
// another copy of the client holds the user's marker, through the dialog
// otherwise) the proceedings register opens and opens the proceeding in
// the stage window, once; a proceeding the user does not see drops the
// request.
class TestProceedingsRequest : public QObject {
    Q_OBJECT
private slots:
    void openRequest_data()
    {
        QTest::addColumn<bool>("runningClient");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QString>("letter");
        QTest::newRow("a copy of the client is running") << true << true << QStringList{"PostepowanieEtapyForm"}
                                                         << "U";
        QTest::newRow("no other copy: the dialog first")
            << false << true << QStringList{"LogowanieForm", "PostepowanieEtapyForm"} << "U";
        QTest::newRow("not the user's proceeding") << true << false << QStringList() << "-";
    }
    void openRequest()
    {
        QFETCH(bool, runningClient);
        QFETCH(bool, listed);
        QFETCH(QStringList, windows);
        ClientFixture f;
        const int anna = f.addUser(QStringLiteral("anna"), kPassword);
        const int bob = f.addUser(QStringLiteral("bob"), kPassword);
        f.grant(anna, kModule);
        // Anna signs in for each row. In the unlisted row bob is both initiator and sole
        // participant, so nothing ties her to the document, while her module grant still lets the
        // register open.
        const int document = listed ? running(f, anna, {anna, bob}) : running(f, bob, {bob});
        QVERIFY(document > 0);
        f.writeConfig({QStringLiteral("System|LastUser|%1").arg(anna)});
        f.state.arguments = {QStringLiteral("arvena:U%1").arg(document)};
        TMainForm &m = f.connected();
        m.show();
        InstanceLocks firstCopy(f.lockFolder());
        if (runningClient)
            firstCopy.createMarker(anna, f.database.issueToken(anna));
        else
            f.answerSignIn(QStringLiteral("anna"), kPassword);
        m.LoginUser(true);
        QCOMPARE(m.UserID(), anna);
        QVERIFY(m.MainWindows.FindForm(kModule));
        // The record id is held negated: document 7 is expected as -7.
        QTRY_COMPARE(m.startup().start.recordId, -document);
        QTRY_COMPARE(f.answerer.windows(), windows);
        // The record id is the same whether or not the window opened, so the letter tells a
        // dropped request from a served one.
        QTEST(QString(m.startup().start.letter), "letter");

        // Served once: the register's next activation opens nothing.
        qobject_cast<fw::TFormListingForm *>(m.MainWindows.FindForm(kModule))->SendActivationRequest();
        // An absent window cannot be polled for, so a late one gets 50 ms to appear before the
        // unchanged list is compared.
        QTest::qWait(50);
        QCOMPARE(f.answerer.windows(), windows);
        m.LogoutBtnClick(false);
    }
};

QTEST_MAIN(TestProceedingsRequest)
#include "tst_proceedingsrequest.moc"
