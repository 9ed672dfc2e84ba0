#include "shell/core/helpers/shellopen.h"

#include "platform/system/dialogservice.h"
#include "shell/core/helpers/systemhelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cstdlib>

namespace arvena {

namespace {

// MIME types (and everything that inherits them) that the desktop runs.
const char *const kRunnableTypes[] = {
    "application/x-executable",       "application/x-sharedlib",        "application/x-pie-executable",
    "application/x-shellscript",      "application/x-executable-script", "application/x-desktop",
    "application/x-ms-dos-executable", "application/x-msdownload",      "application/x-msi",
    "application/x-ms-shortcut",      "application/x-bat",              "application/java-archive",
    "application/x-java-jnlp-file",   "application/vnd.appimage",       "application/x-iso9660-appimage",
    "application/x-perl",             "text/x-python",                  "text/x-python3",
    "application/x-ruby",             "text/x-tcl",                     "application/x-php",
    "application/x-deb",              "application/x-rpm",              "application/vnd.flatpak.ref",
};

bool runnable(const QMimeType &type)
{
    for (const char *name : kRunnableTypes)
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    return false;
}

// The name the copy gets: the original's, without control characters and
// without a leading "-" or "." that would make it an option or hidden.
QString plainName(const QString &name)
{
    QString plain;
    for (const QChar c : name)
        plain += c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ? QLatin1Char('_') : c;
    if (plain.startsWith(QLatin1Char('-')) || plain.startsWith(QLatin1Char('.')))
        plain.replace(0, 1, QLatin1Char('_'));
    return plain;
}

} // namespace

bool IsRunnableFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.peek(2) == "#!")
        return true;
    const QMimeDatabase types;
    return runnable(types.mimeTypeForFile(path, QMimeDatabase::MatchExtension))
           || runnable(types.mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

bool ShellOpenFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || IsRunnableFile(path))
        return false;
    const QString base = PrivateTempFolder();
    if (base.isEmpty())
        return false;
    QByteArray folder = QFile::encodeName(base + QStringLiteral("/open-XXXXXX"));
    if (!mkdtemp(folder.data())) // mode 0700
        return false;
    const QString copy = QFile::decodeName(folder) + QLatin1Char('/') + plainName(info.fileName());
    if (!QFile::copy(path, copy) || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    return DialogService::instance().openFile(copy);
}

} // namespace arvena
