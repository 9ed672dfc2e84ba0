/*
 * Decides whether a file may be opened in the desktop's programs and, if so, opens a private copy
 * of it. The name is first reduced to its plain form, then its extension must be on a list of
 * documents and images, and finally the file must not look runnable by name or by content. Only a
 * file that passes all of this is copied to a fresh folder and handed over. Each failing step ends
 * in false with no message, which leaves it to the caller to tell the user.
 */
#include "shell/core/helpers/shellopen.h"

#include "platform/system/dialogservice.h"
#include "shell/core/helpers/systemhelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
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

// Inheritance matters: a more specific type derived from a listed one is matched without having an
// entry of its own.
bool runnable(const QMimeType &type)
{
    for (const char *name : kRunnableTypes)
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    return false;
}

// Office documents without macros, PDF, plain text and common images.
const char *const kOpenableExtensions[] = {
    "pdf",  "txt", "rtf", "csv",  "doc", "docx", "dot",  "dotx", "odt",  "ott", "xls",  "xlsx",
    "xlt",  "xltx", "ods", "ots", "ppt", "pptx", "pps", "ppsx", "odp", "odg", "jpg", "jpeg",
    "png",  "gif", "bmp", "tif", "tiff", "webp",
};

} // namespace

bool IsRunnableFile(const QString &path)
{
    QFile file(path);
    // Catches a script by its first two bytes even when the MIME database does not recognise it. A
    // file that cannot be opened still goes through the checks below.
    if (file.open(QIODevice::ReadOnly) && file.peek(2) == "#!")
        return true;
    const QMimeDatabase types;
    // The two questions are asked apart because a combined lookup gives one answer. A program
    // named report.pdf looks harmless by extension and is caught by content.
    return runnable(types.mimeTypeForFile(path, QMimeDatabase::MatchExtension))
           || runnable(types.mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

QString PlainFileName(const QString &name)
{
    // Both separators count, whichever comes last, so C:\docs/a.txt gives a.txt. With neither
    // present cut is -1 and the whole name is kept.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString plain = name.mid(cut + 1);
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        return {};
    // Format characters are refused too, since some of them, such as the right-to-left override,
    // make a name display differently from what it is.
    for (const QChar c : plain)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return {};
    if (plain.startsWith(QLatin1Char('-')) || plain.startsWith(QLatin1Char('.')))
        plain.replace(0, 1, QLatin1Char('_'));
    return plain;
}

bool IsOpenableFileName(const QString &name)
{
    const QString plain = PlainFileName(name);
    const qsizetype dot = plain.lastIndexOf(QLatin1Char('.'));
    // Because a leading dot has already become an underscore, .pdf arrives here as _pdf and is
    // refused for having no extension.
    if (dot < 0)
        return false;
    // Only the last extension counts, so report.pdf.exe is judged as exe and refused.
    const QString extension = plain.mid(dot + 1).toLower();
    for (const char *openable : kOpenableExtensions)
        if (extension == QLatin1String(openable))
            return true;
    return false;
}

bool ShellOpenFile(const QString &path)
{
    const QFileInfo info(path);
    const QString name = PlainFileName(info.fileName());
    // The checks that need only the name and file status come first; IsRunnableFile, which reads
    // the content, runs last.
    if (!info.isFile() || name.isEmpty() || !IsOpenableFileName(name) || IsRunnableFile(path))
        return false;
    const QString base = PrivateTempFolder();
    if (base.isEmpty())
        return false;
    // mkdtemp writes the final name over the six X characters, so the path has to be in a buffer
    // of its own that can be modified.
    QByteArray folder = QFile::encodeName(base + QStringLiteral("/open-XXXXXX"));
    if (!mkdtemp(folder.data())) // mode 0700
        return false;
    const QString copy = QFile::decodeName(folder) + QLatin1Char('/') + name;
    // The copy takes over the source's permissions, execute bits included, so they are set anew
    // before the desktop sees it. The folder is new, so no existing file can make the copy fail.
    if (!QFile::copy(path, copy) || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    // The copy stays on disk after the return, because the program that opens it may read it
    // later.
    return DialogService::instance().openFile(copy);
}

} // namespace arvena
