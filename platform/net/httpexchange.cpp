/*
 * Sends HTTP requests through a shared network manager and holds the caller in a local event loop
 * until the reply ends or runs out of time. The request methods build a QNetworkRequest and hand
 * the running reply to wait(), which owns it, and result() turns the finished reply into a plain
 * value. Failures come back as that value's error text, so callers test ok instead of catching
 * exceptions.
 */
#include "platform/net/httpexchange.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace arvena::net {

QByteArray HttpResult::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

HttpExchange::HttpExchange(QNetworkAccessManager &network, int timeoutMs) : m_network(network), m_timeoutMs(timeoutMs)
{}

namespace {

QNetworkRequest requestWith(const QUrl &url, const HttpHeaders &headers)
{
    QNetworkRequest request(url);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    return request;
}

} // namespace

HttpResult HttpExchange::get(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    return wait(m_network.get(requestWith(url, headers)));
}

HttpResult HttpExchange::postMultipart(const QUrl &url, const HttpHeaders &headers, QHttpMultiPart *form)
{
    QNetworkReply *reply = m_network.post(requestWith(url, headers), form);
    // The form is read while the upload runs, so it must live as long as the reply; as its child
    // it is deleted with it.
    form->setParent(reply);
    return wait(reply);
}

HttpResult HttpExchange::deleteResource(const QUrl &url, const HttpHeaders &headers)
{
    return wait(m_network.deleteResource(requestWith(url, headers)));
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
    return postMultipart(url, {}, form);
}

HttpResult HttpExchange::wait(QNetworkReply *reply)
{
    std::unique_ptr<QNetworkReply> owned(reply);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // abort() makes the reply emit finished, so a timeout leaves the loop by the same path as
        // a normal end and shows up as a transport error.
        QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
        timer.start(m_timeoutMs);
        // User input stays queued meanwhile, so a click cannot start a second action inside this
        // one.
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
    r.ok = r.error.isEmpty();
    return r;
}

} // namespace arvena::net
