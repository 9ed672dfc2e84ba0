// .doc through the wv library's converter (Debian "wv"). The library is
// unmaintained and crashes on some damaged files, so it runs as a program of
// its own, with a time limit, and only its HTML comes back.
#include "platform/office/richtext.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

namespace arvena::office {

namespace {

QString unreadableDocMessage()
{
    return QStringLiteral("Nie udało się odczytać dokumentu w formacie Word 97-2003; "
                          "plik jest uszkodzony, zaszyfrowany lub nie jest dokumentem .doc.");
}

} // namespace

void readDoc(QTextDocument &doc, const QByteArray &bytes, const OfficeLimits &limits)
{
    // Every .doc is an OLE compound file.
    if (!bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw OfficeError(unreadableDocMessage());
    if (bytes.size() > limits.maxEntrySize)
        throw OfficeError(QStringLiteral("Plik jest zbyt duży, aby go otworzyć."));
    const QString converter = QStandardPaths::findExecutable(QStringLiteral("wvHtml"));
    if (converter.isEmpty())
        throw OfficeError(QStringLiteral("Brak programu do odczytu dokumentów .doc (pakiet wv)."));
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("dokument.doc")));
    if (!dir.isValid() || !in.open(QIODevice::WriteOnly) || in.write(bytes) != bytes.size())
        throw OfficeError(QStringLiteral("Nie udało się zapisać pliku tymczasowego."));
    in.close();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(converter, {QStringLiteral("--charset=utf-8"), QStringLiteral("--targetdir=") + dir.path(),
                              in.fileName(), QStringLiteral("dokument.html")});
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished(1000);
        throw OfficeError(unreadableDocMessage());
    }
    QFile html(dir.filePath(QStringLiteral("dokument.html")));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !html.open(QIODevice::ReadOnly) || html.size() > limits.maxEntrySize)
        throw OfficeError(unreadableDocMessage());
    doc.setHtml(QString::fromUtf8(html.readAll()));
}

} // namespace arvena::office
