// arvena-sign-update: the publisher's tool for the launcher's updates.
//   arvena-sign-update key <secret file>        a new secret (the file must not exist); prints the public key
//   arvena-sign-update public-key <secret file>  prints the public key of a secret
//   arvena-sign-update sign <secret file> <release> <installer>
//                                                prints the signature header's value (base64)
//   arvena-sign-update verify <public key> <release> <signature> <installer>
//                                                what the launcher checks, before a release is published
// The public key is hex, as the build's ARVENA_UPDATE_PUBLISHER_KEY takes it.
#include "loader/core/updateclient.h"
#include "loader/publisher/updatepublisher.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

using arvena::loader::UpdatePublisher;

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << "arvena-sign-update: " << message << '\n';
    return 1;
}

bool readAll(const QString &path, QByteArray &bytes, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("nie można odczytać %1: %2").arg(path, file.errorString());
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("błąd odczytu %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

std::unique_ptr<UpdatePublisher> loadSecret(const QString &path, QString &error)
{
    QByteArray text;
    if (!readAll(path, text, error))
        return nullptr;
    auto publisher = UpdatePublisher::fromSecret(QByteArray::fromHex(text.trimmed()));
    if (!publisher)
        error = QStringLiteral("%1 nie zawiera klucza wydawcy (64 znaki szesnastkowe)").arg(path);
    return publisher;
}

// Created exclusively and readable by its owner only: a secret is never
// written over another file or left readable to others.
int newSecret(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("nie można utworzyć %1 (plik nie może istnieć)").arg(path));
    const QByteArray secret = UpdatePublisher::newSecret();
    const QByteArray text = secret.toHex() + '\n';
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (::close(fd) != 0 || !written) {
        QFile::remove(path);
        return fail(QStringLiteral("nie można zapisać %1").arg(path));
    }
    QTextStream(stdout) << UpdatePublisher::fromSecret(secret)->publicKey().toHex() << '\n';
    return 0;
}

bool parseRelease(const QString &text, int &release)
{
    bool ok = false;
    release = text.toInt(&ok);
    return ok && release > 0;
}

int run(const QStringList &args)
{
    QString error;
    const QString command = args.value(0);
    if (command == QLatin1String("key") && args.size() == 2)
        return newSecret(args[1]);
    if (command == QLatin1String("public-key") && args.size() == 2) {
        const auto publisher = loadSecret(args[1], error);
        if (!publisher)
            return fail(error);
        QTextStream(stdout) << publisher->publicKey().toHex() << '\n';
        return 0;
    }
    int release = 0;
    QByteArray installer;
    if (command == QLatin1String("sign") && args.size() == 4) {
        const auto publisher = loadSecret(args[1], error);
        if (!publisher)
            return fail(error);
        if (!parseRelease(args[2], release))
            return fail(QStringLiteral("niepoprawny numer wydania: %1").arg(args[2]));
        if (!readAll(args[3], installer, error))
            return fail(error);
        QTextStream(stdout) << publisher->sign(release, installer).toBase64() << '\n';
        return 0;
    }
    if (command == QLatin1String("verify") && args.size() == 5) {
        if (!parseRelease(args[2], release))
            return fail(QStringLiteral("niepoprawny numer wydania: %1").arg(args[2]));
        if (!readAll(args[4], installer, error))
            return fail(error);
        const QByteArray key = QByteArray::fromHex(args[1].toLatin1());
        const QByteArray signature = QByteArray::fromBase64(args[3].toLatin1());
        if (!arvena::loader::VerifyUpdate(installer, signature, release, key))
            return fail(QStringLiteral("podpis nie pasuje do instalatora, wydania i klucza"));
        QTextStream(stdout) << "podpis poprawny\n";
        return 0;
    }
    return fail(QStringLiteral("użycie: key <plik klucza> | public-key <plik klucza> | "
                               "sign <plik klucza> <wydanie> <instalator> | "
                               "verify <klucz publiczny> <wydanie> <podpis> <instalator>"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return run(app.arguments().mid(1));
}
