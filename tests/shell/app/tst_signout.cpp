#include "clientfixture.h"

#include "platform/widgets/ribbon.h"
#include "shell/dialogs/zmienhasloform.h"

#include <QTest>
#include <QToolButton>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
const QString kPassword = QStringLiteral("Haslo#123");

int userRowLock(const ClientFixture &f, int userId)
{
    return GetSQLValue({"select sys_edit_user from uzytkownicy where id = ?", {userId}}, varInteger, false, f.db())
        .toInt();
}
} // namespace

class TestSignOut : public QObject {
    Q_OBJECT
private slots:
    // A forced sign-out, or the main window closing, arrives while the
    // password window is in its modal run: the window closes at once through
    // its closing path (its lock released); the sign-out, and the closing of
    // the main window, wait until the run has returned, then happen once.
    void signOutWhileRecordWindowIsOpen_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("forced sign-out") << true;
        QTest::newRow("main window closed") << false;
    }
    void signOutWhileRecordWindowIsOpen()
    {
        QFETCH(bool, forced);
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        TMainForm &m = f.connected();
        f.answerSignIn("anna", kPassword);
        m.show(); // signs in once shown
        QTRY_COMPARE(m.UserID(), id);
        int lockedWhileOpen = 0;
        bool closedInside = false;
        bool signedInInside = false;
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<TZmienHasloForm *>(w);
            form->show();
            lockedWhileOpen = userRowLock(f, id);
            if (forced)
                QCoreApplication::postEvent(&m, new QEvent(TMainForm::ForceLogoutEvent));
            else
                QMetaObject::invokeMethod(&m, "close", Qt::QueuedConnection);
            closedInside = QTest::qWaitFor([&] { return !form->isVisible(); });
            signedInInside = m.UserID() == id;
            return form->result();
        });
        m.Ribbon->button("ZmienHasloBtn")->click();
        QVERIFY(closedInside);
        QVERIFY(signedInInside);
        QCOMPARE(lockedWhileOpen, id);
        QCOMPARE(userRowLock(f, id), 0);
        QVERIFY(m.isVisible());

        if (forced) // the sign-in dialog follows a forced sign-out
            f.answerer.answerWindow([](QObject *) { return int(QDialog::Rejected); });
        QTRY_COMPARE(m.UserID(), 0);
        QCOMPARE(f.events(), QStringList({QString("%1:I").arg(id), QString("%1:O").arg(id)}));
        QStringList windows = {"LogowanieForm", "ZmienHasloForm"};
        if (forced)
            windows << "LogowanieForm";
        QCOMPARE(f.answerer.windows(), windows);
        QTRY_COMPARE(m.isVisible(), forced);
    }

    // Rows a crashed client of the user left unconfirmed go at his next
    // sign-in; another user's stay.
    void signInDeletesOwnAbandonedNewRows()
    {
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        const int other = f.addUser("piotr", kPassword);
        const QString insert = "insert into kontrahenci (nazwa, sys_deleted, sys_user, sys_edit_user) "
                               "values (?, 'new', ?, ?)";
        QVERIFY(f.exec(insert, {"Porzucony", id, id}));
        QVERIFY(f.exec(insert, {"Cudzy", other, other}));
        TMainForm &m = f.connected();
        f.answerSignIn("anna", kPassword);
        m.LoginUser(false);
        QCOMPARE(m.UserID(), id);
        QStringList left;
        SQLColumnToStrings({"select nazwa from kontrahenci where sys_deleted = 'new'"}, left, f.db());
        QCOMPARE(left, QStringList({"Cudzy"}));
    }
};

QTEST_MAIN(TestSignOut)
#include "tst_signout.moc"
