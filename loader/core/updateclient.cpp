/*
 * Asks the update server for the version text, downloads the installer and runs it once its
 * signature has been verified. UpdateDownload fetches the file in the background and emits an
 * HttpResult, which RunDownloadedUpdate takes through signature check, writing to a new folder,
 * waiting for the monitor and launch. A step that refuses ends the run with false, and nothing is
 * written to disk before the signature matches. The release number links the request to the
 * signature, since it is part of the signed bytes.
 */
#include "loader/core/updateclient.h"

#include "loader/core/accountclient.h"
#include "loader/core/loadersettings.h"
#include "loader/core/platformservices.h"
#include "loader/core/version.h"
#include "platform/system/namedlock.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cerrno>
#include <cryptopp/xed25519.h>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace arvena::loader {

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    // write may take fewer bytes than asked for, so each round goes on from where the last one
    // stopped. An interrupted call is repeated, and any other failure gives up.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

void removeInstaller(const QString &path)
{
    if (path.isEmpty())
        return;
    QFile::remove(path);
    // rmdir removes only an empty folder, so the file has to go first.
    QDir().rmdir(QFileInfo(path).absolutePath());
}

} // namespace

QString GetAntiCacheParams(const Clock &clock)
{
    // The random part runs from 0 to 99998 and makes a repeated request on the same day unlikely
    // to have the same address as one already cached.
    return QStringLiteral("date=") + clock.today().toString(QStringLiteral("ddMMyyyy")) + QStringLiteral("&rid=")
           + QString::number(QRandomGenerator::global()->bounded(99999));
}

int GetBuildNumber(const QString &versionText)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$"));
    const QString text = versionText.isEmpty() ? AppVerInfo().FileVersion() : versionText;
    const QRegularExpressionMatch m = form.match(text);
    return m.hasMatch() ? m.captured(4).toInt() : 0;
}

UpdateClient::UpdateClient(QUrl base, const Clock &clock, int timeoutMs)
    : m_base(std::move(base)), m_clock(clock), m_http(m_network, timeoutMs)
{}

QUrl UpdateClient::requestUrl(const QString &path, int release) const
{
    QUrl url = EndpointUrl(m_base, path);
    url.setQuery(QStringLiteral("&app=arvena&lang=PL&release=") + QString::number(release) + u'&'
                 + GetAntiCacheParams(m_clock));
    return url;
}

QString UpdateClient::GetFullVersion(int release, bool debug)
{
    const HttpResult result = m_http.get(requestUrl(QStringLiteral("/CloudGetVersion.php"), release));
    if (!result.ok) {
        ShowConnectionError(AccountOperation::GetFullVersion, result.error, debug);
        return {};
    }
    return QString::fromUtf8(result.body).trimmed();
}

QNetworkRequest UpdateClient::downloadRequest(int release) const
{
    QNetworkRequest request(requestUrl(QStringLiteral("/CloudUpdateDownload.php"), release));
    request.setRawHeader("Pragma", "no-cache");
    // The announced size is compared with the bytes received: no transfer coding.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

QByteArray UpdateSignedData(int release, const QByteArray &installer)
{
    // The release stands in front of the installer, so a signature made for one release does not
    // fit the same file offered as another. The signer has to build exactly these bytes, line
    // breaks included.
    return QByteArrayLiteral("arvena-update\nrelease=") + QByteArray::number(release) + '\n' + installer;
}

bool VerifyUpdate(const QByteArray &installer, const QByteArray &signature, int release, const QByteArray &publisherKey)
{
    // The verifier reads a fixed number of bytes from the bare pointer, so the lengths must be
    // checked first. An empty publisher key or a missing signature is refused here.
    if (publisherKey.size() != CryptoPP::ed25519PublicKey::PUBLIC_KEYLENGTH
        || signature.size() != CryptoPP::ed25519Verifier::SIGNATURE_LENGTH)
        return false;
    try {
        const CryptoPP::ed25519Verifier verifier(reinterpret_cast<const CryptoPP::byte *>(publisherKey.constData()));
        const QByteArray message = UpdateSignedData(release, installer);
        return verifier.VerifyMessage(
            reinterpret_cast<const CryptoPP::byte *>(message.constData()), size_t(message.size()),
            reinterpret_cast<const CryptoPP::byte *>(signature.constData()), size_t(signature.size()));
    } catch (const CryptoPP::Exception &) {
        return false;
    }
}

QString SafeVersionText(const QString &versionText)
{
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    // The result becomes part of a file name, so a text with a slash, a letter or more than 40
    // characters is dropped. WriteInstaller then uses the name without a version.
    return digitsAndDots.match(versionText).hasMatch() && versionText.size() <= 40 ? versionText : QString();
}

QString WriteInstaller(const QByteArray &installer, const QString &versionText, const QString &tempRoot)
{
    QByteArray folder = QFile::encodeName(tempRoot + QStringLiteral("/arvena-update-XXXXXX"));
    // mkdtemp replaces the six X in the array itself, so folder holds the real name afterwards.
    // The new folder is open to its owner only.
    if (::mkdtemp(folder.data()) == nullptr)
        return {};
    const QString path = QFile::decodeName(folder) + QStringLiteral("/update_arvena_") + SafeVersionText(versionText);
    // O_EXCL makes the call fail if the name already exists, and mode 0700 lets the owner execute
    // the file.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        QDir().rmdir(QFile::decodeName(folder));
        return {};
    }
    const bool written = writeAll(fd, installer);
    // close stands first in the condition, so the descriptor is closed even when writing failed.
    // It also has to be closed before the launch, as Linux refuses to run a file still open for
    // writing.
    if (::close(fd) != 0 || !written) {
        removeInstaller(path);
        return {};
    }
    return path;
}

std::unique_ptr<NamedLock> WaitForMonitor(Clock &clock, const QString &lockFolder)
{
    std::unique_ptr<NamedLock> updateMutex;
    // Waits at most five rounds of two seconds, ten seconds in all, and then returns even if the
    // monitor is still there. The update mutex is created in the first round only; without a
    // running monitor the result is null.
    for (int i = 0; i < 5 && NamedLock::exists(QLatin1String(MonitorMutexName), lockFolder); ++i) {
        if (!updateMutex) {
            updateMutex = std::make_unique<NamedLock>(QLatin1String(UpdateMutexName), lockFolder);
            updateMutex->create();
        }
        clock.sleep(2000);
    }
    return updateMutex;
}

UpdateDownload::UpdateDownload(QObject *parent) : QObject(parent) {}

UpdateDownload::~UpdateDownload()
{
    stop();
}

void UpdateDownload::start(const QNetworkRequest &request)
{
    stop();
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateDownload::progress);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownload::onFinished);
}

void UpdateDownload::stop()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // abort makes the reply emit finished, which would call onFinished with m_reply already null,
    // so the connections have to be cut first.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void UpdateDownload::onFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // Deletion waits for the event loop, so the reply can still be read below. m_reply is already
    // cleared, so a receiver of finished may start another download.
    reply->deleteLater();
    HttpResult result = HttpExchange::result(reply, reply->readAll());
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // A transfer that broke off can look like a success, so the size must be announced and must
    // equal the bytes received.
    if (result.ok && !announced.isValid())
        result.error = QStringLiteral("Serwer nie podał rozmiaru pliku.");
    else if (result.ok && announced.toLongLong() != result.body.size())
        result.error = QStringLiteral("Odebrano %1 z %2 bajtów.").arg(result.body.size()).arg(announced.toLongLong());
    result.ok = result.error.isEmpty();
    emit finished(result);
}

bool RunDownloadedUpdate(const HttpResult &download, const UpdateRun &run, Clock &clock, ProcessLauncher &launcher,
                         std::unique_ptr<NamedLock> &updateMutex)
{
    if (!download.ok)
        return false;
    // A missing header decodes to an empty signature, which VerifyUpdate refuses by its length.
    const QByteArray signature = QByteArray::fromBase64(download.header(SignatureHeader));
    if (!VerifyUpdate(download.body, signature, run.release, run.publisherKey))
        return false;
    const QString path = WriteInstaller(download.body, run.versionText, run.tempRoot);
    if (path.isEmpty())
        return false;
    // The lock goes to the caller's pointer so that it outlives this call; it stays there even
    // when the launch below fails.
    updateMutex = WaitForMonitor(clock, run.lockFolder);
    if (!launcher.start(path, {QStringLiteral("/silent")}).isEmpty()) {
        removeInstaller(path);
        return false;
    }
    return true;
}

} // namespace arvena::loader
