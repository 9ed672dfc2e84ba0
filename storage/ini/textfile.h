#pragma once
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <optional>

namespace arvena::ini {

// Text as read from a file: the encoding named by its byte-order mark, if any.
struct DecodedText {
    QString text;
    std::optional<QStringConverter::Encoding> bomEncoding;
};

// Reads a whole file; a file that cannot be opened raises arvena::Exception
// with the platform's "Cannot open file" text.
QByteArray readFileBytes(const QString &fileName);

// UTF-8 or UTF-16 when the bytes start with their byte-order mark, else the
// Windows ANSI code page of the system (Windows-1250).
DecodedText decodeText(const QByteArray &bytes);

// Windows-1250 bytes, no byte-order mark; characters it lacks become "?".
QByteArray encodeAnsi(const QString &text);

// The same encoding as `bomEncoding` with its mark, or Windows-1250 without.
QByteArray encodeText(const QString &text, std::optional<QStringConverter::Encoding> bomEncoding);

// Lines split at CR LF, LF or CR; a final line break ends the last line.
QStringList splitLines(const QString &text);

// Every line followed by CR LF.
QString joinLinesCrLf(const QStringList &lines);

// Writes the whole file or nothing: a temporary file in the same folder is
// written, flushed to disk and renamed over the target. The file keeps the
// permissions of the file it replaces unless `permissions` are given.
// Failures raise arvena::Exception with the platform's "Cannot create file" text.
void writeFileAtomically(const QString &fileName, const QByteArray &bytes,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Blanks and control characters trimmed at both ends, as INI lines are.
QString trimBlanks(const QString &text);

} // namespace arvena::ini
