#pragma once
#include <QString>

namespace arvena {

// The tray monitor acts for the last user of the desktop without signing in:
// at each sign-in the client leaves the server's narrow monitor token beside
// that user's id in the desktop user's private configuration
// (<config folder>/monitor.ini, [System] LastUser and MonitorToken; the
// folder 0700, the file 0600). `folder` empty: the program's configuration
// folder of the desktop user.
struct MonitorIdentity {
    int lastUser = 0;
    QString token;
};

QString monitorIdentityFile(const QString &folder = {});
// False when the private file cannot be written.
bool writeMonitorIdentity(const MonitorIdentity &identity, const QString &folder = {});
// Empty (user 0) when there is none or the file is readable by others.
MonitorIdentity readMonitorIdentity(const QString &folder = {});

} // namespace arvena
