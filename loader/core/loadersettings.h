#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace arvena::loader {

// Where the loader's outside parties are, and whose signature an update must
// carry. The deployment's values come from the build; tests put a loopback
// server's plain-HTTP address in their place (a test seam only: the
// deployment's addresses are HTTPS and its certificates are verified).
struct LoaderEndpoints {
    QUrl accountService;
    QUrl updateServer;
    QByteArray publisherKey; // the Ed25519 public key, 32 bytes; empty: no update is trusted
    QUrl webSite;

    static LoaderEndpoints deployment();
};

// The names of the launcher's, the monitor's and the update's mutexes (lock
// files in the per-user runtime folder).
inline constexpr char LauncherMutexName[] = "{42E5615E-F5DD-4E6B-972E-98C0F02ADAEB}_mtx";
inline constexpr char MonitorMutexName[] = "{1D257B51-F93A-4CA5-9A9B-7F414BF66A44}_mtx";
inline constexpr char UpdateMutexName[] = "{41F09244-07A2-49E2-91C3-DAE41AD2B8A6}_mtx";

} // namespace arvena::loader
