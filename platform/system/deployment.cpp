#include "platform/system/deployment.h"

#include "buildconfig.h"

namespace arvena {

QString DefaultDataKey()
{
    return QStringLiteral(ARVENA_BINARY_DATA_PASSWORD);
}

QString DatasheetEncryptionKey()
{
    return QStringLiteral(ARVENA_DATASHEET_KEY);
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
