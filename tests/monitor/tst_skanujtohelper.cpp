/*
 * Checks the OCR service's client request by request: sign-in, upload, fetching a read document
 * and deleting one. Each test gets a new loopback server, sets the reply for a path, calls the
 * client and then compares both the returned value and the request that the server recorded. Most
 * operations need a token first, which signedIn() obtains. Failures are expected as empty strings
 * or false, not as exceptions.
 */
#include "monitor/core/skanujtohelper.h"
#include "tests/support/loopbackhttpserver.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace arvena::monitor;
using arvena::test::LoopbackHttpServer;
using Reply = LoopbackHttpServer::Reply;

namespace {

// The blanks around the object are deliberate input: the sign-in must trim the reply before it
// parses it.
const QByteArray GoodSignIn = R"(  {"msg":"Authorization correct","code":"10","token":"T-123"} )";

} // namespace

// The OCR service's client against a loopback server that plays the service.
class TestSkanujToHelper : public QObject {
    Q_OBJECT
private:
    LoopbackHttpServer *m_server = nullptr;

    // Returns a client that holds the token T-123 and company C7. The reply is set before
    // GetToken() because the request is made within that call; it stays set, so a test that needs
    // a later sign-in to fail must replace it.
    TSkanujToHelper signedIn()
    {
        TSkanujToHelper helper(m_server->baseUrl());
        m_server->setReply("/api/auth", Reply::text(GoodSignIn));
        helper.GetToken("biuro@example.pl", "key", "C7");
        return helper;
    }

private slots:
    void init() { m_server = new LoopbackHttpServer(this); }
    void cleanup() { delete m_server; }

    // A token is accepted only if the message, the code and the JSON are all right, with the code
    // as text or as a number. The server error and the cut transfer carry the good body, so the
    // failed exchange alone has to cause the refusal.
    void signIn_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("token");
        QTest::newRow("accepted, trimmed first") << Reply::text(GoodSignIn) << "T-123";
        QTest::newRow("numeric code") << Reply::text(R"({"msg":"Authorization correct","code":10,"token":"T-1"})")
                                      << "T-1";
        QTest::newRow("code 10 with another msg")
            << Reply::text(R"({"msg":"Authorization failed","code":"10","token":"T-123"})") << QString();
        QTest::newRow("no msg") << Reply::text(R"({"code":"10","token":"T-123"})") << QString();
        QTest::newRow("no token word") << Reply::text(R"({"msg":"Authorization correct","code":"10"})") << QString();
        QTest::newRow("not an object") << Reply::text(R"(["token"])") << QString();
        QTest::newRow("broken JSON") << Reply::text(R"({"msg":"Authorization correct","code":"10","token":)")
                                     << QString();
        QTest::newRow("server error") << Reply::text(GoodSignIn, 500) << QString();
        QTest::newRow("cut transfer") << Reply::truncated(GoodSignIn, 400) << QString();
    }
    // The address and the company id are compared in the failing cases too: they are kept even
    // when no token is. Exactly one request is expected, so a failed sign-in is not repeated.
    void signIn()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, token);
        m_server->setReply("/api/auth", reply);
        TSkanujToHelper helper(m_server->baseUrl(), 3000);
        helper.GetToken("biuro@example.pl", "a1b2", "C7");
        QCOMPARE(helper.token(), token);
        QCOMPARE(helper.email(), QString("biuro@example.pl"));
        QCOMPARE(helper.companyId(), QString("C7"));
        const auto requests = m_server->requestsTo("/api/auth");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].field("email"), QString("biuro@example.pl"));
        QCOMPARE(requests[0].field("apikey"), QString("a1b2"));
    }

    // After the refused second sign-in the client must not go on with T-123: upload, fetch and
    // delete all have to fail.
    void aFailedSignInForgetsTheEarlierToken()
    {
        TSkanujToHelper helper = signedIn();
        QCOMPARE(helper.token(), QString("T-123"));
        m_server->setReply("/api/auth", Reply::text("{}", 401));
        helper.GetToken("biuro@example.pl", "key", "C7");
        QVERIFY(helper.token().isEmpty());
        // This file normally exists on Linux, so the empty result comes from the missing token and
        // not from a missing file.
        QVERIFY(helper.UploadDocument("/etc/hostname").isEmpty());
        QVERIFY(helper.GetDocumentAttributes().isEmpty());
        QVERIFY(!helper.DeleteDocument(5));
    }

    // The id is taken from the first element, 4711 and not 1, and may be a number or text. A reply
    // without a usable "good-uploads" array gives an empty id.
    void upload_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("id");
        QTest::newRow("first good upload") << Reply::text(R"( {"good-uploads":[{"doc_id":4711},{"doc_id":1}]} )")
                                           << "4711";
        QTest::newRow("id as text") << Reply::text(R"({"good-uploads":[{"doc_id":"88"}]})") << "88";
        QTest::newRow("empty array") << Reply::text(R"({"good-uploads":[]})") << QString();
        QTest::newRow("not an array") << Reply::text(R"({"good-uploads":{"doc_id":1}})") << QString();
        QTest::newRow("another shape") << Reply::text(R"({"bad-uploads":[{"doc_id":1}]})") << QString();
    }
    void upload()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, id);
        QTemporaryDir dir;
        QFile file(dir.filePath("faktura.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 zawartość");
        // Closed first, so that the client finds the whole content on disk.
        file.close();
        TSkanujToHelper helper = signedIn();
        m_server->setReply("/api/document", reply);
        QCOMPARE(helper.UploadDocument(file.fileName()), id);
        const auto requests = m_server->requestsTo("/api/document");
        QCOMPARE(requests.size(), 1);
        const auto &r = requests[0];
        QCOMPARE(r.header("token"), QByteArray("T-123"));
        QCOMPARE(r.header("company_id"), QByteArray("C7"));
        QCOMPARE(r.field("mode"), QString("upload-file"));
        QCOMPARE(r.field("source"), QString("Arvena"));
        // Qt treats a null string and an empty one as equal, so this accepts a field with no
        // content.
        QCOMPARE(r.field("response"), QString());
        QCOMPARE(r.field("response-type"), QString("SIMPLE"));
        QCOMPARE(r.field("multipages"), QString("false"));
        // Looks at the raw multipart body, since the name of the file part, its bytes and the part
        // headers do not show in the decoded fields.
        QVERIFY(r.body.contains("name=\"FILE\""));
        QVERIFY(r.body.contains(QString("%PDF-1.4 zawartość").toUtf8()));
        QVERIFY(r.body.contains("Content-Type: application/json; charset=utf-8"));
        QVERIFY(r.body.contains("Content-Transfer-Encoding: 8bit"));
    }

    // The client is signed in here, so the missing file is the only reason to send nothing. An
    // empty path and a path to no file are both refused before any request.
    void uploadWithoutAFileSendsNothing()
    {
        TSkanujToHelper helper = signedIn();
        QVERIFY(helper.UploadDocument({}).isEmpty());
        QVERIFY(helper.UploadDocument("/nonexistent/skan.pdf").isEmpty());
        QVERIFY(m_server->requestsTo("/api/document").isEmpty());
    }

    // The reply is handed on as the text received, and it has to begin with the array itself: a
    // single leading blank is refused, unlike at sign-in, where the reply is trimmed.
    void fetch_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("text");
        const QByteArray doc = R"([{"id":12,"state":2,"type":"1","attributes":{"NrFaktury":"FV/1/2026"}}])";
        QTest::newRow("read document") << Reply::text(doc) << QString::fromUtf8(doc);
        QTest::newRow("leading blanks are refused") << Reply::text(" " + doc) << QString();
        QTest::newRow("an object") << Reply::text(R"({"id":12})") << QString();
        QTest::newRow("server error") << Reply::text(doc, 503) << QString();
    }
    void fetch()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, text);
        TSkanujToHelper helper = signedIn();
        m_server->setReply("/api/document/mode/search", reply);
        QCOMPARE(helper.GetDocumentAttributes(), text);
        const auto requests = m_server->requestsTo("/api/document/mode/search");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        // The braces may be percent-encoded in the address, so the value is fully decoded before
        // the comparison.
        QCOMPARE(requests[0].query.queryItemValue("params", QUrl::FullyDecoded), QString("{}"));
        QCOMPARE(requests[0].query.queryItemValue("count"), QString("1"));
        QCOMPARE(requests[0].header("identstr"), QByteArray("Arvena"));
        QCOMPARE(requests[0].header("company_id"), QByteArray("C7"));
        QCOMPARE(requests[0].header("token"), QByteArray("T-123"));
    }

    // The requests column separates two kinds of failure: an id of 0 or below is refused before
    // anything is sent, while another message from the service fails after one request.
    void deleting_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("requests");
        QTest::newRow("deleted") << 12 << Reply::text(R"({"msg":"Document deleted"})") << true << 1;
        QTest::newRow("another answer") << 12 << Reply::text(R"({"msg":"Not found"})") << false << 1;
        QTest::newRow("id 0 sends nothing") << 0 << Reply::text("Document deleted") << false << 0;
        QTest::newRow("negative id sends nothing") << -3 << Reply::text("Document deleted") << false << 0;
    }
    void deleting()
    {
        QFETCH(int, id);
        QFETCH(Reply, reply);
        QFETCH(bool, deleted);
        QFETCH(int, requests);
        TSkanujToHelper helper = signedIn();
        m_server->setReply("/api/document", reply);
        QCOMPARE(helper.DeleteDocument(id), deleted);
        const auto sent = m_server->requestsTo("/api/document");
        QCOMPARE(sent.size(), requests);
        // With no request recorded the list is empty, and sent[0] must not be touched.
        if (requests) {
            QCOMPARE(sent[0].method, QByteArray("DELETE"));
            QCOMPARE(sent[0].query.queryItemValue("id"), QString::number(id));
            QCOMPARE(sent[0].header("token"), QByteArray("T-123"));
        }
    }

    // Normally nothing listens on loopback port 1, so the connection is refused. The client must
    // come back with an empty token.
    void unreachableServiceFailsQuietly()
    {
        TSkanujToHelper helper(QUrl("http://127.0.0.1:1"), 3000);
        helper.GetToken("a", "b", "c");
        QVERIFY(helper.token().isEmpty());
    }
};

// The client needs an event loop for its network calls but no GUI, so a QCoreApplication will do.
QTEST_GUILESS_MAIN(TestSkanujToHelper)
#include "tst_skanujtohelper.moc"
