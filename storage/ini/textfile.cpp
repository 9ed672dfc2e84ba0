/*
 * Converts INI file bytes to text and lines and back, and replaces files on disk in one step.
 * Bytes from readFileBytes go to decodeText, whose recorded encoding can be handed to encodeText
 * so that a file keeps its byte-order mark. splitLines and joinLinesCrLf work on the text in
 * between. The functions share no state, and failed file operations end in an exception that
 * carries the file name and the reason.
 */
#include "storage/ini/textfile.h"

#include "platform/system/exception.h"
#include "storage/ansicodepage.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <unistd.h>

namespace arvena::ini {

namespace {
QString fileError(const char *what, const QString &fileName, const QString &reason)
{
    // The three-argument arg() fills all places in one pass, so a "%2" inside a file name stays as
    // it is.
    return QStringLiteral("%1 \"%2\". %3").arg(QLatin1String(what), fileName, reason);
}
} // namespace

QByteArray readFileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(fileError("Cannot open file", fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so only the error state tells a short
    // read from a whole file.
    if (file.error() != QFileDevice::NoError)
        throw Exception(fileError("Cannot open file", fileName, file.errorString()));
    return bytes;
}

DecodedText decodeText(const QByteArray &bytes)
{
    DecodedText result;
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    // encodingForData() also recognises UTF-32 marks; those files fall through to the ANSI branch
    // and get no bomEncoding.
    if (bom
        && (*bom == QStringConverter::Utf8 || *bom == QStringConverter::Utf16LE || *bom == QStringConverter::Utf16BE)) {
        result.bomEncoding = bom;
        QStringDecoder decoder(*bom);
        result.text = decoder.decode(bytes);
        return result;
    }
    result.text = fromAnsi(bytes);
    return result;
}

QByteArray encodeAnsi(const QString &text)
{
    return toAnsi(text);
}

QByteArray encodeText(const QString &text, std::optional<QStringConverter::Encoding> bomEncoding)
{
    if (!bomEncoding)
        return encodeAnsi(text);
    QStringEncoder encoder(*bomEncoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF counts as one break: "a\r\n\nb" gives "a", "" and "b", while empty text gives no
        // lines at all.
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString joinLinesCrLf(const QStringList &lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

void writeFileAtomically(const QString &fileName, const QByteArray &bytes,
                         std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(fileError("Cannot create file", fileName, file.errorString()));
    // The order matters: flush() hands Qt's buffer to the system before fsync() forces it to disk,
    // and both precede the rename in commit().
    const bool written = (!permissions || file.setPermissions(*permissions)) && file.write(bytes) == bytes.size()
                         && file.flush() && ::fsync(file.handle()) == 0;
    if (!written) {
        // Taken first because cancelWriting() sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Exception(fileError("Cannot create file", fileName, reason));
    }
    if (!file.commit())
        throw Exception(fileError("Cannot create file", fileName, file.errorString()));
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Compares code units up to U+0020, so a no-break space stays; text of blanks alone ends with
    // begin == end and gives an empty string.
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return (begin == 0 && end == text.size()) ? text : text.mid(begin, end - begin);
}

} // namespace arvena::ini
