/*
 * Holds named locks in one folder, through which running instances can detect each other and the
 * user ids that are marked.
 */
#include "shell/services/instancelocks.h"

#include "shell/services/signin.h"

#include <algorithm>

namespace arvena {

InstanceLocks::InstanceLocks(QString folder) : m_folder(std::move(folder)) {}

bool InstanceLocks::createInstanceMutex()
{
    auto lock = std::make_unique<NamedLock>(QString::fromLatin1(signin::kInstanceMutex), m_folder);
    // Without a private folder nobody can tell us apart: count as first.
    const bool first = !lock->create() || !lock->alreadyExisted();
    m_locks.push_back(std::move(lock));
    return first;
}

void InstanceLocks::createMarker(int userId)
{
    if (std::find(m_markers.begin(), m_markers.end(), userId) != m_markers.end())
        return;
    auto lock = std::make_unique<NamedLock>(signin::markerName(userId), m_folder);
    // Only a created lock is recorded, so after a failure a later call tries again, while a call
    // for a recorded id does nothing.
    if (lock->create()) {
        m_markers.push_back(userId);
        m_locks.push_back(std::move(lock));
    }
}

bool InstanceLocks::markerExists(int userId) const
{
    return NamedLock::exists(signin::markerName(userId), m_folder);
}

} // namespace arvena
