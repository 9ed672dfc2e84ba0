#pragma once
// A text document on paper: its PDF through QPdfWriter, then the report
// layer's libqpdf step for the document properties and the password.
#include "platform/office/richdocument.h"

namespace arvena::office {

struct TextPdfOptions {
    QString title = QStringLiteral("Document");
    QString creator = QStringLiteral("Vantorel Arvena");
    QString password; // empty: anyone may open the file
};

// The document on A4 pages; an OfficeError when it cannot be written.
QByteArray textDocumentPdf(const RichDocument &document, const TextPdfOptions &options = {});

} // namespace arvena::office
