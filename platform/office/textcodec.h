#pragma once
// The encodings of plain text files: a byte order mark, else UTF-8 when the
// bytes are valid UTF-8, else Windows-1250 (Polish files of older programs).
#include <QByteArray>
#include <QString>

namespace arvena::office {

// The text, and in `encoding` the name of the encoding it was found in
// ("UTF-8 BOM", "UTF-16LE BOM", "UTF-16BE BOM", "UTF-8", "windows-1250").
QString decodeText(const QByteArray &bytes, QByteArray *encoding = nullptr);
// The text in an encoding decodeText named; a character the encoding lacks
// becomes "?".
QByteArray encodeText(const QString &text, const QByteArray &encoding);

} // namespace arvena::office
