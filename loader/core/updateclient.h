#pragma once
#include "loader/core/httpexchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

namespace arvena {
class NamedLock;
}

namespace arvena::loader {

class Clock;
class ProcessLauncher;

// "date=<ddMMyyyy>&rid=<0..99998>": keeps caches from answering.
QString GetAntiCacheParams(const Clock &clock);
// The build number: the fourth of four numbers; an empty text means the
// loader's own FileVersion; 0 when the text has another form.
int GetBuildNumber(const QString &versionText);

// The update server's requests for a release.
class UpdateClient {
public:
    UpdateClient(QUrl base, const Clock &clock, int timeoutMs = 30000);

    // The version text of the release; empty after the connection-error box.
    QString GetFullVersion(int release, bool debug);
    // The installer's download request (the window runs it).
    QNetworkRequest downloadRequest(int release) const;

private:
    QUrl requestUrl(const QString &path, int release) const;

    QUrl m_base;
    const Clock &m_clock;
    QNetworkAccessManager m_network;
    HttpExchange m_http;
};

// The header of the download reply that carries the installer's detached
// signature (base64).
inline constexpr char SignatureHeader[] = "X-Arvena-Signature";

// What the publisher signs: the release and the installer's bytes.
QByteArray UpdateSignedData(int release, const QByteArray &installer);
// Whether `signature` is the publisher's over (release, installer).
bool VerifyUpdate(const QByteArray &installer, const QByteArray &signature, int release,
                  const QByteArray &publisherKey);

// The part of an installer's file name that a server's version text may
// give: digits and dots only, else nothing.
QString SafeVersionText(const QString &versionText);

// Writes the installer into a new private folder (0700) inside `tempRoot`,
// created exclusively; returns its path, or empty text when it cannot.
QString WriteInstaller(const QByteArray &installer, const QString &versionText, const QString &tempRoot);

// Asks a running tray monitor to quit: while its mutex exists (at most five
// times), holds the update mutex and waits 2000 ms. Returns the update mutex
// (held until the loader ends) or none when no monitor ran.
std::unique_ptr<NamedLock> WaitForMonitor(Clock &clock, const QString &lockFolder = {});

// The installer's download with its progress, for the update page.
class UpdateDownload : public QObject {
    Q_OBJECT
public:
    explicit UpdateDownload(QObject *parent = nullptr);
    ~UpdateDownload() override;

    void start(const QNetworkRequest &request);
    // Stops the running request; nothing is reported for it.
    void stop();
    bool isRunning() const { return m_reply != nullptr; }

signals:
    // The announced size (-1 when none) and the bytes received so far.
    void progress(qint64 received, qint64 total);
    // The whole body when the transfer ended with as many bytes as announced;
    // result.ok false otherwise.
    void finished(const arvena::net::HttpResult &result);

private:
    void onFinished();

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
};

// After a finished download: verifies the installer, writes it, waits for
// the monitor and starts it with "/silent". False (nothing started, no file
// left) when any step fails.
struct UpdateRun {
    int release = 0;
    QString versionText;
    QByteArray publisherKey;
    QString tempRoot;   // the temporary folder
    QString lockFolder; // empty: the per-user runtime folder
};
bool RunDownloadedUpdate(const HttpResult &download, const UpdateRun &run, Clock &clock, ProcessLauncher &launcher,
                         std::unique_ptr<NamedLock> &updateMutex);

} // namespace arvena::loader
