#pragma once
#include <QString>

namespace arvena {

// The desktop user's runtime folder: XDG_RUNTIME_DIR when the session gives
// one, else "runtime-<uid>" in the temporary folder, made here (mode 0700,
// owner checked) and set as XDG_RUNTIME_DIR for the rest of the process.
// Empty when it cannot be made private (another owner, a symlink).
QString privateRuntimeBase();

// A private folder of the desktop user (mode 0700) for lock files; created on
// first use. Empty when it cannot be made private (another owner, a symlink).
QString privateRuntimeFolder();

// Stands in for a named mutex created without an owner: a lock file in a
// private folder, held with a shared flock for as long as this object (and so
// normally the process) lives. The name "exists" while any process holds it.
class NamedLock {
public:
    // `folder` empty means privateRuntimeFolder().
    explicit NamedLock(QString name, QString folder = {});
    ~NamedLock();
    NamedLock(const NamedLock &) = delete;
    NamedLock &operator=(const NamedLock &) = delete;

    // Takes the lock; returns false when the file cannot be opened or locked.
    // alreadyExisted() then tells whether another holder had it before us.
    bool create();
    bool alreadyExisted() const { return m_existed; }
    bool isHeld() const { return m_fd >= 0; }

    // Whether some process (or another NamedLock of this one) holds the name.
    static bool exists(const QString &name, const QString &folder = {});

    // Names come from our own constants and decimal ids; anything that could
    // leave the folder is refused.
    static bool isValidName(const QString &name);

private:
    QString m_path;
    int m_fd = -1;
    bool m_existed = false;
};

} // namespace arvena
