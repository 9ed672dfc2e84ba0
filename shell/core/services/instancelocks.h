#pragma once
#include "platform/system/namedlock.h"

#include <QString>

#include <memory>
#include <vector>

namespace arvena {

// The client's named mutexes: the instance mutex and the sign-in markers. All
// are held until this object (the program) ends, never released before.
class InstanceLocks {
public:
    // `folder` empty: the private per-user runtime folder.
    explicit InstanceLocks(QString folder = {});

    // Creates the instance mutex; returns whether this is the first instance.
    bool createInstanceMutex();
    // Leaves the sign-in marker of a user (once per user and process) with
    // the client token beside it (mode 0600), for a second copy to sign in with.
    void createMarker(int userId, const QString &token = {});
    bool markerExists(int userId) const;
    // The token the marker's holder left; empty when there is none.
    QString markerToken(int userId) const;

private:
    QString tokenPath(int userId) const;

    QString m_folder;
    std::vector<std::unique_ptr<NamedLock>> m_locks;
    std::vector<int> m_markers;
};

} // namespace arvena
