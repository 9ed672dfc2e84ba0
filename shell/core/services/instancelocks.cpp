/*
 * Lets copies of the program notice each other through named locks, and hands a sign-in token from
 * one copy to the next through a small file. The locks and the token files share one folder and
 * the marker name of the user. One copy calls createMarker after sign-in; another asks
 * markerExists and reads markerToken.
 */
#include "shell/core/services/instancelocks.h"

#include "shell/core/services/signin.h"

#include "platform/system/namedlock.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace arvena {

InstanceLocks::InstanceLocks(QString folder) : m_folder(std::move(folder)) {}

bool InstanceLocks::createInstanceMutex()
{
    auto lock = std::make_unique<NamedLock>(QString::fromLatin1(signin::kInstanceMutex), m_folder);
    // Without a private folder nobody can tell us apart: count as first.
    const bool first = !lock->create() || !lock->alreadyExisted();
    // Kept even when creation failed; destroying a held lock here would end it at once.
    m_locks.push_back(std::move(lock));
    return first;
}

QString InstanceLocks::tokenPath(int userId) const
{
    // An empty result means there is no place for the file, and the callers then go without a
    // token.
    const QString folder = m_folder.isEmpty() ? privateRuntimeFolder() : m_folder;
    return folder.isEmpty() ? QString() : QDir(folder).filePath(signin::markerName(userId) + QStringLiteral(".token"));
}

// The token file is renewed at each call that brings a token, but the lock is taken once per user.
void InstanceLocks::createMarker(int userId, const QString &token)
{
    const QString path = tokenPath(userId);
    if (!token.isEmpty() && !path.isEmpty()) {
        // Made anew so that it is created with the owner's permissions only.
        QFile::remove(path);
        QFile file(path);
        // NewOnly makes the open fail if the file has reappeared since the removal; then no token
        // is written.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            file.write(token.toLatin1());
    }
    if (std::find(m_markers.begin(), m_markers.end(), userId) != m_markers.end())
        return;
    auto lock = std::make_unique<NamedLock>(signin::markerName(userId), m_folder);
    // A failed lock is not recorded, so a later call tries again.
    if (lock->create()) {
        m_markers.push_back(userId);
        m_locks.push_back(std::move(lock));
    }
}

QString InstanceLocks::markerToken(int userId) const
{
    QFile file(tokenPath(userId));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 256 bytes are read, whatever the size of the file.
    return QString::fromLatin1(file.read(256)).trimmed();
}

bool InstanceLocks::markerExists(int userId) const
{
    return NamedLock::exists(signin::markerName(userId), m_folder);
}

} // namespace arvena
