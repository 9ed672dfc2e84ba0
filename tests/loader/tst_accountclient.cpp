// The account service client against a loopback server: the requests as the
// service expects them, the reply envelope with its malformed forms, the
// reading of pairs, the connection written into config.ini and the box of
// every answer.
#include "loader/core/accountclient.h"
#include "storage/ini/meminifile.h"
#include "tests/loader/loaderfixture.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/loopbackhttpserver.h"

#include <QJsonDocument>
#include <QTest>

using namespace arvena;
using namespace arvena::loader;
using Server = arvena::test::LoopbackHttpServer;

namespace {

// A broken literal raises no error here: fromJson returns a null document and object() then gives
// an empty object. A typo in a test row therefore shows up as missing values, not as a parse
// failure.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. The class has no
// fields, and the tests that talk to a service start their own server, so the slots may run alone
// or in another order.
class TestAccountClient : public QObject {
    Q_OBJECT
private slots:
    void stripQuotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("quoted") << "\"abc\""
                                << "abc";
        QTest::newRow("leading only") << "\"abc"
                                      << "abc";
        // The length matters as well as the first character. "abc with only a leading quote loses
        // it, but a text that is nothing more than one quote comes back unchanged, and two quotes
        // leave an empty text.
        QTest::newRow("one quote") << "\""
                                   << "\"";
        QTest::newRow("two quotes") << "\"\""
                                    << "";
        QTest::newRow("inner quotes kept") << "a\"b"
                                           << "a\"b";
    }
    void stripQuotes()
    {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(StripQuotes(text), stripped);
    }

    // The value comes back as text whatever its JSON type, and a name that isn't found gives an
    // empty text instead of an error. A caller can't tell a missing pair from one with an empty
    // value.
    void pairValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("string without quotes") << QByteArray(R"({"code": "200"})") << "code"
                                               << "200";
        QTest::newRow("number as written") << QByteArray(R"({"apiCode": 201})") << "apiCode"
                                           << "201";
        // Both sides are trimmed before they are compared: this row has the blanks in the JSON
        // name, the next one in the name asked for. Letter case is not levelled, so Code and code
        // stay different names.
        QTest::newRow("blanks inside the name's quotes") << QByteArray(R"({" code ": "200"})") << "code"
                                                         << "200";
        QTest::newRow("name trimmed") << QByteArray(R"({"code": "200"})") << "  code "
                                      << "200";
        QTest::newRow("case counts") << QByteArray(R"({"Code": "200"})") << "code"
                                     << "";
        // The object really holds a pair with an empty name, and the blanks would trim down to
        // exactly that. The expected result is still empty, so a blank name must find nothing.
        QTest::newRow("blank name") << QByteArray(R"({"": "x"})") << "  "
                                    << "";
        QTest::newRow("missing") << QByteArray(R"({"a": "x"})") << "b"
                                 << "";
    }
    void pairValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QCOMPARE(GetJsonPairValue(object(json), name), value);
    }

    // A reply counts as answered only when it is a JSON object, carries the marker text, has code
    // 200 and a numeric apiCode. The failing rows expect apiCode 0, which is also the code for an
    // accepted account, so callers must look at answered before apiCode.
    void envelope_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("apiCode");
        QTest::newRow("accepted") << test::checkAccountReply(0) << true << 0;
        // Answered means well formed, not accepted: the reply with 202 is a refusal by the
        // service, yet it passes the envelope with its code intact.
        QTest::newRow("blanks around") << "\r\n  " + test::checkAccountReply(202) + "\n" << true << 202;
        // Code and apiCode are both good here, so only the absent marker text can make this row
        // fail.
        QTest::newRow("without the marker") << QByteArray(R"({"code": "200", "apiCode": 0})") << false << 0;
        QTest::newRow("code not 200") << QByteArray(R"({"code": "500", "message": "Check Account", "apiCode": 0})")
                                      << false << 0;
        QTest::newRow("apiCode not a number")
            << QByteArray(R"({"code": "200", "message": "Check Account", "apiCode": "zero"})") << false << 0;
        // This is valid JSON and contains the marker, but it is an array. Like the HTML page
        // below, it shows that finding the marker in the text is not enough.
        QTest::newRow("not an object") << QByteArray("[\"Check Account\"]") << false << 0;
        QTest::newRow("broken JSON") << QByteArray(R"({"code": "200", "Check Account")") << false << 0;
        QTest::newRow("HTML page") << QByteArray("<html>Check Account</html>") << false << 0;
        QTest::newRow("empty") << QByteArray() << false << 0;
    }
    void envelope()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, answered);
        QFETCH(int, apiCode);
        // The second argument is the marker that the reply has to carry. It differs by request:
        // the password recovery further down answers with "Reset Password".
        const AccountAnswer answer = ParseServiceReply(reply, "Check Account");
        QCOMPARE(answer.answered, answered);
        QCOMPARE(answer.apiCode, apiCode);
        // The error text must be filled exactly when the reply was not answered, because the
        // connection error box shows it as the reason in its detailed form.
        QCOMPARE(answer.error.isEmpty(), answered);
    }

    // The form is compared as a list of pairs, so the order of the fields counts as well as their
    // values. The third argument of checkAccount travels under the name bdp, and the Polish
    // letters in the password must arrive unharmed.
    void checkAccountSendsTheFormInOrder()
    {
        Server server;
        server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(0)));
        AccountClient client(server.baseUrl());
        const AccountAnswer answer = client.checkAccount("jan_k", "tajne hasło", "KLUCZ");
        QVERIFY(answer.answered);
        QCOMPARE(GetJsonPairValue(answer.data(), "db_name"), QString("firma"));
        // QCOMPARE leaves the slot when it fails, so the index below is reached only with one
        // request present. It also proves that the call was not sent twice.
        QCOMPARE(server.requests().size(), 1);
        const Server::Request &r = server.requests()[0];
        QCOMPARE(r.method, QByteArray("POST"));
        // Only the start is compared, since a multipart header goes on with a boundary that the
        // test can't foresee.
        QVERIFY(r.header("Content-Type").startsWith("multipart/form-data"));
        const QList<QPair<QString, QString>> form{{"login", "jan_k"}, {"password", "tajne hasło"}, {"bdp", "KLUCZ"}};
        QCOMPARE(r.form, form);
    }

    // Comparing the whole list means that an extra field beside the login would fail too. The 205
    // in the reply is a refusal, but the client hands it on as an apiCode and leaves its meaning
    // to ShowAccountAnswer.
    void resetPasswordSendsTheLogin()
    {
        Server server;
        server.setReply("/api/resetPassword",
                        Server::Reply::text(R"({"code": "200", "message": "Reset Password", "apiCode": 205})"));
        AccountClient client(server.baseUrl());
        const AccountAnswer answer = client.resetPassword("jan_k");
        QCOMPARE(answer.apiCode, 205);
        const QList<QPair<QString, QString>> form{{"login", "jan_k"}};
        QCOMPARE(server.requests()[0].form, form);
    }

    void failedTransport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("server error status") << 0;
        QTest::newRow("nobody listening") << 1;
        QTest::newRow("cut reply") << 2;
    }
    void failedTransport()
    {
        QFETCH(int, kind);
        Server server;
        // The body is the same accepted reply that passes elsewhere, so it is the HTTP status 500
        // alone that has to turn the answer into a failure.
        if (kind == 0)
            server.setReply("/api/checkAccount", Server::Reply::text(test::checkAccountReply(0), 500));
        if (kind == 2)
            server.setReply("/api/checkAccount", Server::Reply::truncated(test::checkAccountReply(0), 5000));
        // For kind 1 the client is pointed at a loopback port with no listener and the server
        // above stays idle, which is why that kind sets no reply.
        AccountClient client(kind == 1 ? QUrl("http://127.0.0.1:1") : server.baseUrl());
        const AccountAnswer answer = client.checkAccount("a", "b", "c");
        QVERIFY(!answer.answered);
        QVERIFY(!answer.error.isEmpty());
    }

    // Availability needs both an HTTP status of 200 and a body whose code reads as 200, as text or
    // as a number. Unlike the account replies, this body needs neither the marker nor an apiCode.
    void serviceAvailable_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("available");
        QTest::newRow("code 200") << QByteArray(R"({"code": "200"})") << 200 << true;
        QTest::newRow("code as number") << QByteArray(R"({"code": 200})") << 200 << true;
        QTest::newRow("other code") << QByteArray(R"({"code": "503"})") << 200 << false;
        QTest::newRow("not JSON") << QByteArray("OK") << 200 << false;
        // The body claims 200 while the HTTP status is 503, and the status wins.
        QTest::newRow("HTTP error") << QByteArray(R"({"code": "200"})") << 503 << false;
    }
    void serviceAvailable()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, available);
        // It must exist before the call so that a box would be recorded. The check at the end then
        // proves that this question to the service stays silent, even when the answer is no.
        test::DialogAnswerer dialogs;
        Server server;
        server.setReply("/api/status", Server::Reply::text(reply, status));
        AccountClient client(server.baseUrl());
        QCOMPARE(client.CheckServiceAvailable(), available);
        QVERIFY(dialogs.boxes().isEmpty());
    }

    // The service sends server and port in one text. From tcp:db7.example,5433 the part up to the
    // colon is dropped and the comma splits the rest into db7.example and 5433. The prefix and the
    // port may each be absent.
    void writeConnection_data()
    {
        QTest::addColumn<QString>("dbServer");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::newRow("prefix, server and port") << "tcp:db7.example,5433"
                                                 << "db7.example"
                                                 << "5433";
        QTest::newRow("without a colon") << "db7.example,5433"
                                         << "db7.example"
                                         << "5433";
        QTest::newRow("without a port") << "tcp:db7.example"
                                        << "db7.example"
                                        << "";
    }
    void writeConnection()
    {
        QFETCH(QString, dbServer);
        QFETCH(QString, server);
        QFETCH(QString, port);
        TMemIniFile config;
        // The canned reply supplies name, user and password, and only db_server is replaced, so
        // the rows differ in nothing but the form of the address.
        QJsonObject data = object(test::checkAccountReply(0)).value("data").toObject();
        data["db_server"] = dbServer;
        WriteConnection(config, data);
        // The default "-" is a value that no row expects, so a key that was never written can't
        // pass. For the row without a port this shows that Port is written as an empty text, not
        // left out.
        QCOMPARE(config.ReadString("Database", "Server", "-"), server);
        QCOMPARE(config.ReadString("Database", "Port", "-"), port);
        QCOMPARE(config.ReadString("Database", "WinAuth", "-"), QString("0"));
        QCOMPARE(config.ReadString("Database", "Name", "-"), QString("firma"));
        QCOMPARE(config.ReadString("Database", "User", "-"), QString("u7"));
        QCOMPARE(config.ReadString("Database", "Password", "-"), QString("p7"));
    }

    // The same apiCode can lead to another box, depending on the operation that asked. Enums pass
    // through the table as int, which saves declaring metatypes for them, and are cast back in the
    // test.
    void answerBoxes_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("apiCode");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        const int startup = int(AccountOperation::Startup), logIn = int(AccountOperation::LogIn),
                  activate = int(AccountOperation::Activate), reset = int(AccountOperation::ResetPassword);
        const int rejected = int(AccountOutcome::Rejected), refused = int(AccountOutcome::Refused);
        const int warning = DialogService::Warning, error = DialogService::Error;
        // Start-up shows this one text for 201 and 202 alike, while sign-in tells a wrong login
        // from a wrong password.
        const QString removed = "Konto zostało usunięte lub zmieniono hasło do usługi.";
        const QString other = "Wystąpił błąd przy pobieraniu danych z serwera (%1). Skontaktuj się z Działem Obsługi "
                              "Klienta.";
        // Code 0 shows no box. The empty texts and icon 0 are never compared, because the test
        // returns early on an empty text.
        QTest::newRow("accepted") << logIn << 0 << int(AccountOutcome::Accepted) << ""
                                  << "" << 0;
        QTest::newRow("start-up 201") << startup << 201 << rejected << removed << "Konto nierozpoznane" << warning;
        QTest::newRow("start-up 202") << startup << 202 << rejected << removed << "Konto nierozpoznane" << warning;
        QTest::newRow("sign-in 201") << logIn << 201 << rejected << "Nieprawidłowy identyfikator konta."
                                     << "Konto nierozpoznane" << warning;
        QTest::newRow("sign-in 202") << logIn << 202 << rejected << "Nieprawidłowe hasło do usługi."
                                     << "Błąd logowania" << warning;
        QTest::newRow("activation 202") << activate << 202 << rejected << "Nieprawidłowe hasło do usługi."
                                        << "Błąd logowania" << warning;
        // Of the codes with a text of their own, 208 counts as Refused, while 201 and 202 count as
        // Rejected. Callers that act on the outcome see the difference even though all three boxes
        // are warnings.
        QTest::newRow("208") << startup << 208 << refused << "Usługa nie została jeszcze uruchomiona. Spróbuj później."
                             << "Usługa w trakcie zakładania" << warning;
        // 205 has its own meaning only in password recovery. Elsewhere it falls to the general
        // text, with the code put in for %1, and to the error icon.
        QTest::newRow("start-up 205 is another code")
            << startup << 205 << refused << other.arg(205) << "Sprawdzanie usługi" << error;
        QTest::newRow("sign-in other") << logIn << 7 << refused << other.arg(7) << "Sprawdzanie usługi" << error;
        QTest::newRow("activation other")
            << activate << 7 << refused << other.arg(7) << "Aktywacja stanowiska" << error;
        QTest::newRow("recovery 205") << reset << 205 << refused << "Podany identyfikator nie istnieje."
                                      << "Odzyskiwanie hasła" << warning;
        // 201 and 208, which have texts of their own for other operations, are general failures in
        // recovery. The box names the code and stays a warning, unlike the error icon of the other
        // general texts.
        QTest::newRow("recovery 201 is another code")
            << reset << 201 << refused
            << "Błąd przy odzyskiwaniu hasła (201). Skontaktuj się z Działem Obsługi Klienta."
            << "Odzyskiwanie hasła" << warning;
        QTest::newRow("recovery 208 is another code")
            << reset << 208 << refused
            << "Błąd przy odzyskiwaniu hasła (208). Skontaktuj się z Działem Obsługi Klienta."
            << "Odzyskiwanie hasła" << warning;
    }
    void answerBoxes()
    {
        QFETCH(int, operation);
        QFETCH(int, apiCode);
        QFETCH(int, outcome);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        test::DialogAnswerer dialogs;
        AccountAnswer answer;
        // Without this the call would take the path of a failed connection and never look at
        // apiCode.
        answer.answered = true;
        answer.apiCode = apiCode;
        QCOMPARE(int(ShowAccountAnswer(AccountOperation(operation), answer, false)), outcome);
        if (text.isEmpty()) {
            QVERIFY(dialogs.boxes().isEmpty());
            return;
        }
        QCOMPARE(dialogs.boxes().size(), 1);
        QCOMPARE(dialogs.boxes()[0].text, text);
        QCOMPARE(dialogs.boxes()[0].caption, caption);
        QCOMPARE(int(dialogs.boxes()[0].icon), icon);
    }

    void connectionErrorBox_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("plain") << int(AccountOperation::LogIn) << false << "";
        QTest::newRow("start-up, detailed") << int(AccountOperation::Startup) << true << "";
        QTest::newRow("sign-in, detailed") << int(AccountOperation::LogIn) << true << "LogInToSystem: ";
        QTest::newRow("activation, detailed") << int(AccountOperation::Activate) << true << "ActivateComputer: ";
        QTest::newRow("recovery, detailed") << int(AccountOperation::ResetPassword) << true << "ResetPassword: ";
    }
    void connectionErrorBox()
    {
        QFETCH(int, operation);
        QFETCH(bool, debug);
        QFETCH(QString, prefix);
        test::DialogAnswerer dialogs;
        // The test relies on a new AccountAnswer starting as not answered. Only the error text is
        // set, and the outcome must be Failed whatever the operation.
        AccountAnswer failed;
        failed.error = "Connection refused";
        QCOMPARE(ShowAccountAnswer(AccountOperation(operation), failed, debug), AccountOutcome::Failed);
        const QString base = "Błąd połączenia z serwerem. Sprawdź łącze internetowe lub spróbuj za chwilę.";
        QCOMPARE(dialogs.boxes().size(), 1);
        // With debug on, a failed sign-in reads "LogInToSystem: ", the base text, an empty line
        // and then "Connection refused". Without it both the prefix and the reason are left out.
        // Start-up has no prefix in either case.
        QCOMPARE(dialogs.boxes()[0].text, debug ? prefix + base + "\r\n\r\nConnection refused" : base);
        QCOMPARE(dialogs.boxes()[0].caption, QString("Błąd połączenia"));
        QCOMPARE(dialogs.boxes()[0].icon, DialogService::Error);
    }
};

// A QCoreApplication is enough for the network calls, and the boxes end in DialogAnswerer. A test
// that creates widgets would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestAccountClient)
#include "tst_accountclient.moc"
