// The client's identity on the server: the session signs in through the
// server, binds its reconnects and further connections with its token, passes
// the token to a second copy privately, and shows a refusal as "no right".
#include "platform/db/connection.h"
#include "shell/core/services/instancelocks.h"
#include "shell/core/services/monitortoken.h"
#include "shell/core/services/signin.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dbfixture.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace arvena;
using namespace arvena::test;

namespace {

constexpr char Password[] = "Ewa#2024x";

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

// A user 'ewa' with a password and a client connection that signed her in.
struct SignedIn {
    SignedIn() : client(database), session(client.db())
    {
        if (!database.isValid())
            return;
        id = scalar(database.database(),
                    "insert into uzytkownicy (login, imie_nazwisko) values ('ewa', 'Ewa') returning id")
                 .toInt();
        db::execute(database.database(), "update uzytkownicy set pass = ? where id = ?",
                    {signin::passwordDigest(id, Password), id});
    }
    bool signIn() { return session.signIn("ewa", signin::passwordDigest(id, Password), "PC") == id; }

    TestDatabase database;
    MemberConnection client;
    UserSession session;
    int id = 0;
};

class TestServerIdentity : public QObject {
    Q_OBJECT

private slots:
    void signInBindsTheSessionAgainAfterAReconnect()
    {
        SignedIn f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        QCOMPARE(f.session.signIn("ewa", signin::passwordDigest(f.id, "zle"), "PC"), 0);
        QVERIFY(!f.session.hasUserRow());
        QVERIFY(f.signIn());
        QCOMPARE(f.session.userField("login").toString(), QString("ewa"));
        QVERIFY(!f.session.clientToken().isEmpty() && !f.session.monitorToken().isEmpty());

        QVERIFY(terminateBackend(f.client.db()));
        // The first statement after the loss finds the new backend bound already.
        QCOMPARE(scalar(f.client.db(), "select dbo.app_user_id()").toInt(), f.id);

        // A second connection of the client binds with the same token.
        MemberConnection second(f.database);
        f.session.bindConnection(second.db());
        QCOMPARE(scalar(second.db(), "select dbo.app_user_id()").toInt(), f.id);

        f.session.signOut("PC");
        QVERIFY(scalar(f.client.db(), "select dbo.app_user_id()").isNull());
        QCOMPARE(
            scalar(f.database.database(), "select string_agg(kind, '' order by id) from sys_login_events").toString(),
            QString("FIO"));
        // Signed out, the connection is not bound again after a reconnect.
        QVERIFY(terminateBackend(f.client.db()));
        QVERIFY(scalar(f.client.db(), "select dbo.app_user_id()").isNull());
    }

    // A token the server no longer accepts fails the reconnection: the user
    // gets the lost connection's message, never an unbound session.
    void aRevokedTokenFailsTheReconnection()
    {
        SignedIn f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        QVERIFY(f.signIn());
        db::execute(f.database.database(), "update uzytkownicy set aktywny = 'no' where id = ?", {f.id});
        QVERIFY(terminateBackend(f.client.db()));
        try {
            db::execute(f.client.db(), "select 1");
            QFAIL("the statement ran on an unbound session");
        } catch (const db::ConnectionLost &e) {
            QVERIFY(!e.restored());
            QVERIFY2(e.reason().contains("Sesja wygasła"), qPrintable(e.reason()));
        }
        // Once the user may work again, the next statement reconnects and binds.
        db::execute(f.database.database(), "update uzytkownicy set aktywny = 'yes' where id = ?", {f.id});
        QCOMPARE(scalar(f.client.db(), "select dbo.app_user_id()").toInt(), f.id);
    }

    void aSecondCopySignsInWithTheMarkersToken()
    {
        SignedIn f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        QVERIFY(f.signIn());
        const int id = f.id;
        QTemporaryDir folder;
        InstanceLocks firstLocks(folder.path());
        firstLocks.createMarker(id, f.session.clientToken());
        const QFileInfo tokenFile(folder.filePath(signin::markerName(id) + ".token"));
        QVERIFY(tokenFile.exists());
        QCOMPARE(tokenFile.permissions() & 0x0077, QFileDevice::Permissions());

        InstanceLocks secondLocks(folder.path());
        QVERIFY(secondLocks.markerExists(id));
        MemberConnection second(f.database);
        UserSession secondSession(second.db());
        QCOMPARE(secondSession.signInWithToken(secondLocks.markerToken(id), "PC"), id);
        QCOMPARE(scalar(second.db(), "select dbo.app_user_id()").toInt(), id);
        MemberConnection third(f.database);
        UserSession stranger(third.db());
        QCOMPARE(stranger.signInWithToken("0000", "PC"), 0);
        // The first copy's sign-out leaves the second one's token valid.
        f.session.signOut("PC");
        QVERIFY(terminateBackend(second.db()));
        QCOMPARE(scalar(second.db(), "select dbo.app_user_id()").toInt(), id);
    }

    void theMonitorIdentityIsPrivate()
    {
        QTemporaryDir folder;
        QVERIFY(writeMonitorIdentity({7, "abc"}, folder.path()));
        QCOMPARE(QFileInfo(monitorIdentityFile(folder.path())).permissions() & 0x0077, QFileDevice::Permissions());
        const MonitorIdentity read = readMonitorIdentity(folder.path());
        QCOMPARE(read.lastUser, 7);
        QCOMPARE(read.token, QString("abc"));
        // Readable by others: not trusted.
        QFile::setPermissions(monitorIdentityFile(folder.path()),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QCOMPARE(readMonitorIdentity(folder.path()).lastUser, 0);
    }

    void aRefusedChangeIsTheNoRightError()
    {
        SignedIn f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        QVERIFY(f.signIn());
        try {
            db::execute(f.client.db(), "update uzytkownicy set administrator = 'yes' where id = ?", {f.id});
            QFAIL("the server let a user make himself an administrator");
        } catch (const db::NoRight &e) {
            QCOMPARE(e.message(), QString("Nie masz uprawnień do tego modułu."));
        }
    }

    // A write that the server's row security refuses (the task would leave
    // her sight) comes as the same error, in Polish, nothing written.
    void aWriteOutOfSightIsRefusedInPolish()
    {
        SignedIn f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        const QSqlDatabase owner = f.database.database();
        db::execute(owner,
                    "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, edycja) select ?, id, 'yes' "
                    "from uprawnienia where nazwa_systemowa = 'moduly_zadania'",
                    {f.id});
        const int task = scalar(owner,
                                "insert into zadania (opis, sys_user, uzytkownik_id, prywatne) values ('Raport', 0, ?, "
                                "'no') returning id",
                                {f.id})
                             .toInt();
        QVERIFY(f.signIn());
        try {
            db::execute(f.client.db(), "update zadania set uzytkownik_id = 0 where id = ?", {task});
            QFAIL("the server let a task leave its writer's sight");
        } catch (const db::NoRight &e) {
            QCOMPARE(e.message(), QString("Nie masz uprawnień do tego zapisu."));
            QVERIFY(dynamic_cast<const db::WriteRefused *>(&e));
        }
        QCOMPARE(scalar(owner, "select uzytkownik_id from zadania where id = ?", {task}).toInt(), f.id);
    }
};

QTEST_GUILESS_MAIN(TestServerIdentity)
#include "tst_serveridentity.moc"
