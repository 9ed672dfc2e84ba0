/*
 * Builds paths in folders it creates on demand, and answers small questions about files, the
 * machine, the login and version text. Both public path functions end in fileIn, which adds the
 * cleaned subfolder, creates it and then picks a name; they differ in the base folder and in
 * whether a free name is forced. The temporary base is remembered in one static string, which
 * PrivateTempFolder checks again on every call. A path function that fails returns an empty
 * string, so callers must test for that before using the result.
 */
#include "shell/core/helpers/systemhelpers.h"

#include "buildconfig.h"
#include "platform/db/connectionsettings.h"
#include "platform/system/exception.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace arvena {

namespace {

// Remembers the folder between calls. makePrivateFolder may have fallen back to a random name that
// cannot be worked out again, so without this each call could create another folder.
QString &chosenTempFolder()
{
    static QString folder;
    return folder;
}

// A folder that exists, is no link, belongs to this user and is closed to
// everybody else (its mode is narrowed when it is ours).
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st {};
    // lstat examines a link itself, where stat would follow it to its target. The owner is
    // compared before the chmod below is reached.
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // 077 covers the group and other bits: 0755 leaves 055 and is narrowed to 0700, while 0700
    // leaves 0 and needs no chmod.
    return (st.st_mode & 077) == 0 || chmod(path.constData(), 0700) == 0;
}

QString makePrivateFolder(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if ((mkdir(p.constData(), 0700) == 0 || errno == EEXIST) && isPrivateFolder(p))
        return path;
    QByteArray templ = p + "-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and writes the chosen name over the X's, so templ
    // must be writable and is read only afterwards.
    if (mkdtemp(templ.data()))
        return QFile::decodeName(templ);
    return QString();
}

// "\a\b" or "/a/b/" as "a/b/" without empty, "." or ".." parts.
QString cleanSubFolder(const QString &subFolder)
{
    QString s = subFolder.trimmed();
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    // Dot parts are dropped, not resolved: "a/../b" becomes "a/b/".
    for (const QString &part : s.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            parts << part;
    return parts.isEmpty() ? QString() : parts.join(QLatin1Char('/')) + QLatin1Char('/');
}

// The name part of a file name in either separator style; "" for "." and "..".
QString namePart(const QString &fileName)
{
    QString f = fileName.trimmed();
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    f = f.section(QLatin1Char('/'), -1);
    return (f == QLatin1String(".") || f == QLatin1String("..")) ? QString() : f;
}

// Only the last dot starts the extension, so a taken "a.tar.gz" becomes "a.tar[1].gz". Nothing is
// reserved: until the caller creates the file, a second call gives the same path.
QString freeName(const QString &folder, const QString &name, bool unique)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    QString candidate = folder + name;
    for (int n = 1; unique && QFileInfo::exists(candidate); ++n)
        candidate = folder + stem + QStringLiteral("[%1]").arg(n) + ext;
    return candidate;
}

QString fileIn(const QString &base, const QString &fileName, bool unique, const QString &subFolder)
{
    if (base.isEmpty())
        return QString();
    const QString folder = base + QLatin1Char('/') + cleanSubFolder(subFolder);
    if (!QDir().mkpath(folder))
        return QString();
    const QString name = namePart(fileName);
    return name.isEmpty() ? folder : freeName(folder, name, unique);
}

} // namespace

QString PrivateTempFolder()
{
    QString &folder = chosenTempFolder();
    // A remembered folder that was deleted or changed owner since the last call is replaced here.
    // After a failure the string stays empty, so the next call tries again.
    if (folder.isEmpty() || !isPrivateFolder(QFile::encodeName(folder)))
        folder = makePrivateFolder(QDir::tempPath() + QStringLiteral("/arvena-%1").arg(geteuid()));
    return folder;
}

void ResetPrivateTempFolder()
{
    chosenTempFolder().clear();
}

QString GetTempFileNameUnique(const QString &fileName, const QString &subFolder)
{
    return fileIn(PrivateTempFolder(), fileName, true, subFolder);
}

QString GetLocalFileName(const QString &fileName, bool unique, const QString &subFolder)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty() || !QDir().mkpath(base))
        return QString();
    return fileIn(base, fileName, unique, subFolder);
}

bool IsFileLocked(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    // LOCK_NB makes flock answer at once instead of waiting. Closing the descriptor drops the lock
    // again, so the result describes this moment only and reserves nothing.
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

qint64 GetFileSize64(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.exists() ? info.size() : -1;
}

QString GetComputerNameUpper()
{
    QString name = QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
    for (QChar &c : name)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return name;
}

QString GetWindowsUserName()
{
    const QString login = db::desktopUserLogin();
    if (login.isEmpty())
        throw Exception(QStringLiteral("Nie można odczytać nazwy użytkownika systemu."));
    return login;
}

QString GetUserNameExStr(int format)
{
    constexpr int NameSamCompatible = 2;
    if (format != NameSamCompatible)
        return QString();
    // A missing login gives empty text here, where GetWindowsUserName throws.
    const QString login = db::desktopUserLogin();
    return login.isEmpty() ? QString() : GetComputerNameUpper() + QLatin1Char('\\') + login;
}

int GetAppDBVersion(const QString &versionText)
{
    if (versionText.isEmpty())
        return ARVENA_VERSION_PATCH;
    static const QRegularExpression re(QStringLiteral("^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$"));
    const auto m = re.match(versionText);
    return m.hasMatch() ? m.captured(3).toInt() : 0;
}

} // namespace arvena
