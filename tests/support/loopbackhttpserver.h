#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

namespace arvena::test {

// A small HTTP/1.1 server on 127.0.0.1 that plays an outside web service:
// it answers each path with a scripted reply (also truncated or without a
// length) and records the requests it got, form fields included. Every
// connection is closed after its reply.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QList<QPair<QString, QString>> form; // multipart form fields in their order

        QByteArray header(const QByteArray &name) const;
        QString field(const QString &name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // How the length is told: as it is, not at all (the body ends with
        // the connection), or larger than what is sent (a cut transfer).
        enum class Length {
            Exact,
            None,
            Announced
        } length = Length::Exact;
        qint64 announced = 0;

        static Reply text(const QByteArray &body, int status = 200);
        static Reply withoutLength(const QByteArray &body);
        static Reply truncated(const QByteArray &body, qint64 announced);
    };

    explicit LoopbackHttpServer(QObject *parent = nullptr);

    QUrl baseUrl() const;
    // The reply for a path (without the query); 404 for paths without one.
    void setReply(const QString &path, const Reply &reply);
    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

private:
    void onConnection();
    void serve(QTcpSocket *socket, QByteArray &buffer);

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QList<Request> m_requests;
};

} // namespace arvena::test
