/*
 * Lays the text out on A4 pages with QPdfWriter and hands that step, as a lambda, to
 * report::exportPdf inside exportedPdf, which supplies the output path and takes the message for a
 * failure.
 */
#include "platform/office/textpdf.h"

#include "platform/office/officepdf.h"

#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>

namespace arvena::office {

QByteArray textDocumentPdf(const RichDocument &document, const TextPdfOptions &options)
{
    const report::PdfSettings settings = pdfSettings(options.title, options.creator, options.password);
    const auto writePages = [&](const QString &pagesPath) {
        QPdfWriter writer(pagesPath);
        writer.setTitle(options.title);
        writer.setCreator(options.creator);
        // The layout must be set before print(), because the writer's page size decides where the
        // text breaks.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                         QPageLayout::Millimeter));
        document.printable()->print(&writer);
    };
    return exportedPdf([&](const QString &path) { report::exportPdf(writePages, path, settings); },
                       QStringLiteral("Błąd podczas generowania pliku PDF"));
}

} // namespace arvena::office
