#pragma once
// A PDF written by the tests' subject, opened with Qt's PDF reader.
#include <QBuffer>
#include <QPdfDocument>

namespace arvena::office::test {

struct LoadedPdf {
    QBuffer buffer;
    QPdfDocument document;
};

inline void load(LoadedPdf &pdf, const QByteArray &bytes, const QString &password = {})
{
    pdf.buffer.setData(bytes);
    pdf.buffer.open(QIODevice::ReadOnly);
    pdf.document.setPassword(password);
    pdf.document.load(&pdf.buffer);
}

} // namespace arvena::office::test
