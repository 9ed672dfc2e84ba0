#pragma once
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace arvena::loader {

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

// The requests of the account service and the update server, each waited for
// with the events running (the window keeps painting) and a time limit.
class HttpExchange {
public:
    explicit HttpExchange(QNetworkAccessManager &network, int timeoutMs = 30000);

    HttpResult get(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers = {});
    // A multipart form post with the fields in their order.
    HttpResult postForm(const QUrl &url, const FormFields &fields);

    // Waits for a reply that is already running (and deletes it).
    HttpResult wait(QNetworkReply *reply);
    // What a finished reply brought: an error when the transport failed or
    // the status is not 2xx.
    static HttpResult result(QNetworkReply *reply, const QByteArray &body);

private:
    QNetworkAccessManager &m_network;
    int m_timeoutMs;
};

} // namespace arvena::loader

Q_DECLARE_METATYPE(arvena::loader::HttpResult)
