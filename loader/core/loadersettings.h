#pragma once
#include "platform/system/programlocks.h"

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

} // namespace arvena::loader
