/*
 * Talks HTTP to the OCR service: signs in with a form, then uploads, fetches and deletes documents
 * with the token that the sign-in left behind. GetToken has to run first, because the other
 * operations send nothing while the token is empty; it also stores the company id that uploads and
 * searches pass as a header. HTTP success alone is not enough for any operation: each one also
 * checks the reply's body for the content it expects.
 */
#include "monitor/core/skanujtohelper.h"

#include "platform/net/httpexchange.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <memory>

namespace arvena::monitor {

namespace {

const QByteArray JsonType = QByteArrayLiteral("application/json");

// Every text field goes as JSON text in UTF-8, sent as 8-bit.
QHttpPart textPart(const QString &name, const QString &value)
{
    // `name` goes between the quotes unescaped, so it has to be a plain literal as in the calls
    // below; the value travels in the body and may hold any text.
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setRawHeader("Content-Type", JsonType + "; charset=utf-8");
    part.setRawHeader("Content-Transfer-Encoding", "8bit");
    part.setBody(value.toUtf8());
    return part;
}

// The reply's JSON object when its trimmed text starts with "{" and holds `word`.
QJsonObject objectReply(const net::HttpResult &reply, const char *word)
{
    // The search for `word` covers the raw text, not the keys, so callers still have to cope with
    // a missing key. Malformed JSON parses to an empty object, the same as a refused reply.
    const QByteArray text = reply.body.trimmed();
    if (!reply.ok || !text.startsWith('{') || !text.contains(word))
        return {};
    return QJsonDocument::fromJson(text).object();
}

// A JSON value as the service's text ("10" and 10 alike).
QString valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // A fraction has no integer form and gives "0": 10 becomes "10", 10.5 becomes "0". A missing
    // key, null or boolean ends as empty text below.
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

TSkanujToHelper::TSkanujToHelper(QUrl baseUrl, int timeoutMs) : m_baseUrl(std::move(baseUrl)), m_timeoutMs(timeoutMs)
{}

QUrl TSkanujToHelper::endpoint(const QString &path, const QString &query) const
{
    QUrl url = m_baseUrl;
    // `path` brings its own leading slash, so one at the end of the base is cut first: "/ocr/" and
    // "/api/auth" give "/ocr/api/auth".
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

void TSkanujToHelper::GetToken(const QString &email, const QString &apiKey, const QString &companyId)
{
    m_email = email;
    m_companyId = companyId;
    // Cleared before the request, so that a failed sign-in leaves no token of the previous account
    // for later calls to use.
    m_token.clear();
    QNetworkAccessManager network;
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(textPart(QStringLiteral("email"), email));
    form->append(textPart(QStringLiteral("apikey"), apiKey));
    const QJsonObject reply =
        objectReply(net::HttpExchange(network, m_timeoutMs).postMultipart(endpoint(QStringLiteral("/api/auth")), {}, form),
                    "token");
    // Message and code must both match; a token in any other reply is ignored.
    if (reply.value(QLatin1String("msg")).toString() == QLatin1String("Authorization correct")
        && valueText(reply.value(QLatin1String("code"))) == QLatin1String("10"))
        m_token = valueText(reply.value(QLatin1String("token")));
}

QString TSkanujToHelper::UploadDocument(const QString &fileName)
{
    if (fileName.isEmpty() || m_token.isEmpty())
        return {};
    // Owned here until the form takes it over, so the early return below frees it.
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        return {};
    QNetworkAccessManager network;
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(textPart(QStringLiteral("mode"), QStringLiteral("upload-file")));
    form->append(textPart(QStringLiteral("source"), QStringLiteral("Arvena")));
    form->append(textPart(QStringLiteral("response"), QString()));
    form->append(textPart(QStringLiteral("response-type"), QStringLiteral("SIMPLE")));
    form->append(textPart(QStringLiteral("multipages"), QStringLiteral("false")));
    QHttpPart filePart;
    // A quote in the file name would end the header value early, so it is dropped: a"b.pdf is sent
    // as ab.pdf.
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"FILE\"; filename=\"%1\"")
                           .arg(QFileInfo(fileName).fileName().remove(QLatin1Char('"'))));
    filePart.setRawHeader("Content-Transfer-Encoding", "8bit");
    filePart.setBodyDevice(file.get());
    // setBodyDevice does not take ownership. As a child of the form, the file stays open for as
    // long as the form can read from it and is deleted with it.
    file.release()->setParent(form);
    form->append(filePart);
    const QJsonObject reply = objectReply(
        net::HttpExchange(network, m_timeoutMs)
            .postMultipart(endpoint(QStringLiteral("/api/document")),
                           {{"token", m_token.toUtf8()}, {"company_id", m_companyId.toUtf8()}}, form),
        "good-uploads");
    // One file was sent, so only the first entry matters; a missing or empty list gives empty
    // text.
    const QJsonArray uploads = reply.value(QLatin1String("good-uploads")).toArray();
    return uploads.isEmpty() ? QString() : valueText(uploads.first().toObject().value(QLatin1String("doc_id")));
}

QString TSkanujToHelper::GetDocumentAttributes()
{
    if (m_token.isEmpty())
        return {};
    QNetworkAccessManager network;
    const net::HttpResult reply =
        net::HttpExchange(network, m_timeoutMs)
            .get(endpoint(QStringLiteral("/api/document/mode/search"), QStringLiteral("params={}&count=1")),
                 {{"Content-Type", JsonType},
                  {"token", m_token.toUtf8()},
                  {"company_id", m_companyId.toUtf8()},
                  {"identstr", "Arvena"}});
    // Not trimmed: a reply with anything before its "[" is refused.
    if (!reply.ok || !reply.body.startsWith('['))
        return {};
    // An empty list "[]" passes the test too, so text returned here does not prove that there is a
    // document.
    return QString::fromUtf8(reply.body);
}

bool TSkanujToHelper::DeleteDocument(int documentId)
{
    // Ids of zero or below are refused before any request is made.
    if (m_token.isEmpty() || documentId <= 0)
        return false;
    QNetworkAccessManager network;
    const net::HttpResult reply =
        net::HttpExchange(network, m_timeoutMs)
            .deleteResource(endpoint(QStringLiteral("/api/document"), QStringLiteral("id=%1").arg(documentId)),
                            {{"Content-Type", JsonType}, {"token", m_token.toUtf8()}});
    return reply.ok && reply.body.contains("Document deleted");
}

} // namespace arvena::monitor
