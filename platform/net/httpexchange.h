#pragma once
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrl>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

namespace arvena::net {

// One finished request: the body received, or the transport's error.
struct HttpResult {
    bool ok = false;
    int status = 0;
    QByteArray body;
    QString error;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const;
};

using FormFields = QList<QPair<QString, QString>>;
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The requests of the outside web services (account service, update server,
// OCR service), each waited for with the events running (a window keeps
// painting) and a time limit.
class HttpExchange {
public:
    explicit HttpExchange(QNetworkAccessManager &network, int timeoutMs = 30000);

    HttpResult get(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers = {});
    // A multipart form post with the fields in their order.
    HttpResult postForm(const QUrl &url, const FormFields &fields);
    // A multipart post of a prepared form (taken over) with headers.
    HttpResult postMultipart(const QUrl &url, const HttpHeaders &headers, QHttpMultiPart *form);
    HttpResult deleteResource(const QUrl &url, const HttpHeaders &headers);

    // Waits for a reply that is already running (and deletes it).
    HttpResult wait(QNetworkReply *reply);
    // What a finished reply brought: an error when the transport failed or
    // the status is not 2xx.
    static HttpResult result(QNetworkReply *reply, const QByteArray &body);

private:
    QNetworkAccessManager &m_network;
    int m_timeoutMs;
};

} // namespace arvena::net

Q_DECLARE_METATYPE(arvena::net::HttpResult)
