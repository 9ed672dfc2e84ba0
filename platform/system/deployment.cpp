#include "platform/system/deployment.h"

#include "buildconfig.h"

namespace arvena {

QString DefaultDataKey()
{
    return QStringLiteral(ARVENA_BINARY_DATA_PASSWORD);
}

} // namespace arvena
