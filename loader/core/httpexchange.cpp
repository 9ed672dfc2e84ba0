/*
 * Runs an HTTP request and returns once it is over, although Qt's network calls are asynchronous.
 * get and postForm start the request, wait runs an event loop until the reply finishes or the
 * timeout aborts it, and result folds status, headers, body and error into one HttpResult.
 */
#include "loader/core/httpexchange.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace arvena::loader {

QByteArray HttpResult::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

HttpExchange::HttpExchange(QNetworkAccessManager &network, int timeoutMs) : m_network(network), m_timeoutMs(timeoutMs)
{}

HttpResult HttpExchange::get(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(url);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    return wait(m_network.get(request));
}

HttpResult HttpExchange::postForm(const QUrl &url, const FormFields &fields)
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &field : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(field.first));
        part.setBody(field.second.toUtf8());
        form->append(part);
    }
    QNetworkReply *reply = m_network.post(QNetworkRequest(url), form);
    // The form is read while the request is being sent, so it must live as long as the reply; as
    // its child it is deleted with it.
    form->setParent(reply);
    return wait(reply);
}

HttpResult HttpExchange::wait(QNetworkReply *reply)
{
    std::unique_ptr<QNetworkReply> owned(reply);
    // A finished reply does not emit finished again, so waiting for the signal would be pointless.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Aborting makes the reply emit finished, so a timeout leaves the loop the same way as an
        // answer and shows up as an error.
        QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
        timer.start(m_timeoutMs);
        // User input is held back, so no click can start another action while the caller is still
        // waiting.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return result(reply, reply->readAll());
}

HttpResult HttpExchange::result(QNetworkReply *reply, const QByteArray &body)
{
    HttpResult r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = body;
    r.headers = reply->rawHeaderPairs();
    if (reply->error() != QNetworkReply::NoError)
        r.error = reply->errorString();
    else if (r.status < 200 || r.status > 299)
        r.error = QStringLiteral("HTTP %1").arg(r.status);
    // An empty error is what counts as success, so a failure must always leave a text there.
    r.ok = r.error.isEmpty();
    return r;
}

} // namespace arvena::loader
