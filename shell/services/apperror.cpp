/*
 * Builds an error from a text or from another exception, whose message is copied while the
 * exception itself isn't kept.
 */
#include "shell/services/apperror.h"

namespace arvena {

QString AppError::messageOf(const std::exception &e)
{
    // The what() text of foreign exceptions is read as UTF-8.
    if (const auto *ours = dynamic_cast<const Exception *>(&e))
        return ours->message();
    return QString::fromUtf8(e.what());
}

AppError::AppError(const std::exception &cause, QString infoMessage, QString sql)
    : AppError(messageOf(cause), std::move(infoMessage), std::move(sql))
{}

AppError::AppError(QString message, QString infoMessage, QString sql)
    : Exception(std::move(message)), m_infoMessage(std::move(infoMessage)), m_sql(std::move(sql))
{}

} // namespace arvena
