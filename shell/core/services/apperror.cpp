/*
 * Describes exceptions for the error details and builds AppError, which puts user-facing text and
 * SQL around an underlying error. The wrapping constructor copies the cause's message, type name
 * and origin as text, so the cause need not outlive the call.
 */
#include "shell/core/services/apperror.h"

#include <QFileInfo>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace arvena {

QString AppError::messageOf(const std::exception &e)
{
    if (const auto *ours = dynamic_cast<const Exception *>(&e))
        return ours->message();
    return QString::fromUtf8(e.what());
}

QString AppError::kindOf(const std::exception &e)
{
    // typeid on a reference gives the object's actual class, not std::exception. The demangled
    // name is allocated with malloc, hence std::free as the deleter.
    const char *mangled = typeid(e).name();
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                       std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

QString AppError::originOf(const SourcePlace &where)
{
    return QStringLiteral("%1:%2, %3")
        .arg(QFileInfo(QString::fromUtf8(where.file_name())).fileName())
        .arg(where.line())
        .arg(QString::fromUtf8(where.function_name()));
}

QString AppError::originOf(const std::exception &e)
{
    if (const auto *ours = dynamic_cast<const Exception *>(&e))
        return originOf(ours->where());
    return {};
}

AppError::AppError(const std::exception &cause, QString infoMessage, QString sql, SourcePlace where)
    : Exception(messageOf(cause), where),
      m_infoMessage(std::move(infoMessage)),
      m_sql(std::move(sql)),
      m_causeKind(kindOf(cause)),
      m_causeOrigin(originOf(cause))
{
    // A cause that is itself an AppError passes on the kind and origin it recorded, so repeated
    // wrapping still points to the first error. Its InfoMessage and SQL are not taken over.
    if (const auto *wrapped = dynamic_cast<const AppError *>(&cause)) {
        m_causeKind = wrapped->causeKind();
        m_causeOrigin = wrapped->causeOrigin();
    }
    // Only exceptions of our family record a place; for a std::bad_alloc the wrapping place is
    // used.
    if (m_causeOrigin.isEmpty())
        m_causeOrigin = originOf(where);
}

AppError::AppError(QString message, QString infoMessage, QString sql, SourcePlace where)
    : Exception(std::move(message), where),
      m_infoMessage(std::move(infoMessage)),
      m_sql(std::move(sql)),
      m_causeKind(QStringLiteral("arvena::AppError")),
      m_causeOrigin(originOf(where))
{}

} // namespace arvena
