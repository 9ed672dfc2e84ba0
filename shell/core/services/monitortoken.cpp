/*
 * Keeps a user id and a token in an ini file that belongs to the desktop user alone. Writing
 * restricts the folder, creates an empty file for the owner and then lets TMemIniFile fill it;
 * reading gives back an empty identity unless the same privacy test passes. Both sides find the
 * file through monitorIdentityFile, so they must be given the same folder.
 */
#include "shell/core/services/monitortoken.h"

#include "storage/ini/meminifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace arvena {

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString Section = QStringLiteral("System");

constexpr QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// isFile follows links, so a link to a private file would pass it and has to be refused by
// isSymLink. A mode of 0640 fails because ReadGroup is in Others.
bool isPrivate(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() && info.ownerId() == ::getuid() && (info.permissions() & Others) == 0;
}

} // namespace

QString monitorIdentityFile(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) : folder;
    return QDir(dir).filePath(QStringLiteral("monitor.ini"));
}

bool writeMonitorIdentity(const MonitorIdentity &identity, const QString &folder)
{
    const QString path = monitorIdentityFile(folder);
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir) || !QFile::setPermissions(dir, OwnerOnly | QFileDevice::ExeOwner))
        return false;
    // Made anew, so that it is created for the owner only.
    QFile::remove(path);
    {
        // NewOnly fails if something already stands at the path, and the inner scope closes the
        // handle before TMemIniFile works on the file by name.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
            return false;
    }
    try {
        TMemIniFile ini(path);
        ini.WriteInteger(Section, QStringLiteral("LastUser"), identity.lastUser);
        ini.WriteString(Section, QStringLiteral("MonitorToken"), identity.token);
        ini.UpdateFile();
    } catch (const std::exception &) {
        return false;
    }
    // Tested again, since UpdateFile has written by path after the permissions were set.
    return isPrivate(path);
}

MonitorIdentity readMonitorIdentity(const QString &folder)
{
    const QString path = monitorIdentityFile(folder);
    if (!isPrivate(path))
        return {};
    try {
        const TMemIniFile ini(path);
        return {ini.ReadInteger(Section, QStringLiteral("LastUser"), 0),
                ini.ReadString(Section, QStringLiteral("MonitorToken"), QString())};
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace arvena
