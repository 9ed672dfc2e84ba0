/*
 * Gathers the settings of a PDF export and turns an export that writes to a path into bytes,
 * through a temporary folder removed on return.
 */
#include "platform/office/officepdf.h"

#include "platform/office/officeerror.h"

#include <QFile>
#include <QTemporaryDir>

namespace arvena::office {

report::PdfSettings pdfSettings(const QString &title, const QString &creator, const QString &password)
{
    report::PdfSettings settings;
    settings.title = title;
    settings.creator = creator;
    settings.userPassword = password;
    return settings;
}

QByteArray exportedPdf(const std::function<void(const QString &path)> &exportTo, const QString &failure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dokument.pdf"));
    try {
        exportTo(path);
    } catch (const std::exception &e) {
        // The cause is put after the failure text, so callers can show one message and catch one
        // type.
        throw OfficeError(QStringLiteral("%1: %2").arg(failure, QString::fromLocal8Bit(e.what())));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OfficeError(failure + QLatin1Char('.'));
    return file.readAll();
}

} // namespace arvena::office
