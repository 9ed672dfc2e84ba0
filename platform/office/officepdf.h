#pragma once
// What the PDF writers of sheets and text documents share: the report
// layer's settings and its export into a temporary file read back.
#include "platform/report/output.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace arvena::office {

report::PdfSettings pdfSettings(const QString &title, const QString &creator, const QString &password);

// The bytes `exportTo` writes to the path it is given; an OfficeError
// starting with `failure` when it cannot.
QByteArray exportedPdf(const std::function<void(const QString &path)> &exportTo, const QString &failure);

} // namespace arvena::office
