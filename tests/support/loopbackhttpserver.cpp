/*
 * Serves HTTP on the loopback address with replies a test sets per path, and records the requests
 * for the test to check. onConnection gathers the bytes of each socket in a buffer of its own;
 * serve waits until the buffer holds a whole request, stores it, writes the reply and closes the
 * connection. A reply can leave out its Content-Length or announce a wrong one, to try out how a
 * client copes.
 */
#include "tests/support/loopbackhttpserver.h"

#include <QTcpSocket>

#include <memory>

namespace arvena::test {

namespace {

// Header names are compared without regard to case, as HTTP asks. The first match wins, and a
// missing header gives an empty value.
QByteArray headerOf(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// The fields of a multipart/form-data body, in their order.
QList<QPair<QString, QString>> formFields(const QByteArray &contentType, const QByteArray &body)
{
    QList<QPair<QString, QString>> fields;
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return fields;
    // Skips the 9 characters of "boundary=" and takes all the rest, so the boundary has to be the
    // last parameter. Quotes around it are removed.
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray separator = "--" + boundary;
    qsizetype from = body.indexOf(separator);
    // Each round handles the text between two separators; "--" right after a separator marks the
    // end. A last part with no separator after it is left out.
    while (from >= 0) {
        from += separator.size();
        if (body.mid(from, 2) == "--")
            break;
        const qsizetype next = body.indexOf(separator, from);
        if (next < 0)
            break;
        const QByteArray part = body.mid(from, next - from);
        const qsizetype split = part.indexOf("\r\n\r\n");
        if (split >= 0) {
            const QByteArray head = part.left(split);
            // The line break before the next separator is not part of the value: "1\r\n" becomes
            // "1". Only one is removed, so a value's own final line break stays.
            QByteArray value = part.mid(split + 4);
            if (value.endsWith("\r\n"))
                value.chop(2);
            const qsizetype nameAt = head.indexOf("name=\"");
            if (nameAt >= 0) {
                const qsizetype nameEnd = head.indexOf('"', nameAt + 6);
                fields.append(
                    {QString::fromUtf8(head.mid(nameAt + 6, nameEnd - nameAt - 6)), QString::fromUtf8(value)});
            }
        }
        from = next;
    }
    return fields;
}

} // namespace

QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    return headerOf(headers, name);
}

QString LoopbackHttpServer::Request::field(const QString &name) const
{
    for (const auto &f : form)
        if (f.first == name)
            return f.second;
    return {};
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::text(const QByteArray &body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

// Without a length the client knows the end of the body only from the closed connection.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::withoutLength(const QByteArray &body)
{
    Reply r = text(body);
    r.length = Length::None;
    return r;
}

// With body "abc" and 10 announced, the client gets 3 bytes and then the connection closes.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::truncated(const QByteArray &body, qint64 announced)
{
    Reply r = text(body);
    r.length = Length::Announced;
    r.announced = announced;
    return r;
}

LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent)
{
    // No port is given, so the system picks a free one, which baseUrl() reads back.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onConnection);
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

// Replaces an earlier reply for the path. The query string plays no part in the lookup.
void LoopbackHttpServer::setReply(const QString &path, const Reply &reply)
{
    m_replies.insert(path, reply);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsTo(const QString &path) const
{
    QList<Request> found;
    for (const Request &r : m_requests)
        if (r.path == path)
            found.append(r);
    return found;
}

void LoopbackHttpServer::onConnection()
{
    // One signal can stand for several waiting connections, hence the loop. The buffer is shared
    // with the lambda because a request may arrive over several readyRead signals.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            serve(socket, *buffer);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackHttpServer::serve(QTcpSocket *socket, QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing header converts to 0, so such a request is complete at its blank line. With
    // headEnd 50 and a length of 10, the buffer must hold 64 bytes.
    const qsizetype length = request.header("Content-Length").toLongLong();
    if (buffer.size() < headEnd + 4 + length)
        return; // the body is still coming
    request.body = buffer.mid(headEnd + 4, length);
    // Emptied so that a further readyRead does not serve the same request twice.
    buffer.clear();
    request.method = requestLine.value(0);
    const QUrl target(QString::fromLatin1(requestLine.value(1)));
    request.path = target.path();
    request.query = QUrlQuery(target.query());
    request.form = formFields(request.header("Content-Type"), request.body);
    m_requests.append(request);

    const Reply reply = m_replies.value(request.path, Reply::text("not found", 404));
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\nConnection: close\r\n";
    for (const auto &h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (reply.length == Reply::Length::Exact)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    else if (reply.length == Reply::Length::Announced)
        head += "Content-Length: " + QByteArray::number(reply.announced) + "\r\n";
    // The extra line break ends the header block. disconnectFromHost still sends the data waiting
    // to be written before it closes.
    socket->write(head + "\r\n" + reply.body);
    socket->disconnectFromHost();
}

} // namespace arvena::test
