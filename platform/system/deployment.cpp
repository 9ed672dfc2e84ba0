/*
 * Hands out build-time settings as QStrings; QStringLiteral needs each macro to expand to a string
 * literal.
 */
#include "platform/system/deployment.h"

#include "buildconfig.h"

namespace arvena {

QString DefaultDataKey()
{
    return QStringLiteral(ARVENA_BINARY_DATA_PASSWORD);
}

QString OcrServiceUrl()
{
    return QStringLiteral(ARVENA_OCR_SERVICE_URL);
}

QString DefaultOcrApiKey()
{
    return QStringLiteral(ARVENA_OCR_API_KEY);
}

} // namespace arvena
