#include "platform/system/namedlock.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace arvena {

namespace {

bool makePrivateDir(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

QString lockPath(const QString &name, const QString &folder)
{
    const QString dir = folder.isEmpty() ? privateRuntimeFolder() : folder;
    if (dir.isEmpty() || !NamedLock::isValidName(name))
        return {};
    return dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

int openLockFile(const QString &path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

QString privateRuntimeBase()
{
    const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!given.isEmpty())
        return given;
    // Without a session's runtime folder we make our own, private one in the
    // temporary folder, and hand it to Qt too, so nothing falls back to a
    // shared default (and warns about it).
    const QString own = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(::geteuid());
    if (!makePrivateDir(own))
        return {};
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));
    return own;
}

QString privateRuntimeFolder()
{
    const QString base = privateRuntimeBase();
    if (base.isEmpty())
        return {};
    const QString dir = base + QStringLiteral("/arvena-locks");
    return makePrivateDir(dir) ? dir : QString();
}

NamedLock::NamedLock(QString name, QString folder) : m_path(lockPath(name, folder)) {}

NamedLock::~NamedLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool NamedLock::isValidName(const QString &name)
{
    if (name.isEmpty() || name.size() > 200)
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("{}-_").contains(c))
            return false;
    return true;
}

bool NamedLock::create()
{
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty())
        return false;
    const int fd = openLockFile(m_path, O_RDWR | O_CREAT);
    if (fd < 0)
        return false;
    // An exclusive try tells whether anybody holds the name; then we join as a
    // shared holder, as every creator of a named mutex does.
    m_existed = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (::flock(fd, LOCK_SH) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool NamedLock::exists(const QString &name, const QString &folder)
{
    const QString path = lockPath(name, folder);
    if (path.isEmpty())
        return false;
    const int fd = openLockFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace arvena
