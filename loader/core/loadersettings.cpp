/*
 * Builds the loader's endpoints from the values set at build time.
 */
#include "loader/core/loadersettings.h"

#include "buildconfig.h"

namespace arvena::loader {

LoaderEndpoints LoaderEndpoints::deployment()
{
    const QByteArray key = QByteArray::fromHex(QByteArrayLiteral(ARVENA_UPDATE_PUBLISHER_KEY));
    // A key that does not decode to 32 bytes becomes empty, and VerifyUpdate then refuses every
    // update.
    return {QUrl(QStringLiteral(ARVENA_ACCOUNT_SERVICE_URL)), QUrl(QStringLiteral(ARVENA_UPDATE_SERVER_URL)),
            key.size() == 32 ? key : QByteArray(), QUrl(QStringLiteral(ARVENA_SERVICE_WEBSITE_URL))};
}

} // namespace arvena::loader
