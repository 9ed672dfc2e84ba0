/*
 * Converts the bytes of a text file to a string and back. Both directions share one table of byte
 * order marks, whose names link them: the name decodeText reports can be handed to encodeText,
 * which then writes the same encoding, mark included.
 */
#include "platform/office/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace arvena::office {

namespace {

struct Bom {
    const char *bytes;
    const char *name;
    QStringConverter::Encoding encoding;
};

const Bom Boms[] = {{"\xEF\xBB\xBF", "UTF-8 BOM", QStringConverter::Utf8},
                    {"\xFF\xFE", "UTF-16LE BOM", QStringConverter::Utf16LE},
                    {"\xFE\xFF", "UTF-16BE BOM", QStringConverter::Utf16BE}};

} // namespace

QString decodeText(const QByteArray &bytes, QByteArray *encoding)
{
    const auto found = [&](const char *name) {
        if (encoding)
            *encoding = name;
    };
    for (const Bom &bom : Boms)
        if (bytes.startsWith(bom.bytes)) {
            found(bom.name);
            QStringDecoder decoder(bom.encoding);
            return decoder(QByteArrayView(bytes).sliced(qstrlen(bom.bytes)));
        }
    // Stateless makes a sequence cut off at the end count as an error, where a stateful decoder
    // would wait for more bytes. The error can be asked for only after the conversion to QString
    // has run.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        found("UTF-8");
        return text;
    }
    found("windows-1250");
    QStringDecoder cp1250("windows-1250");
    return cp1250(bytes);
}

QByteArray encodeText(const QString &text, const QByteArray &encoding)
{
    for (const Bom &bom : Boms)
        if (encoding == bom.name) {
            QStringEncoder encoder(bom.encoding);
            // The encoder writes no mark by default, so it is put back here, as decodeText
            // stripped it.
            return QByteArray(bom.bytes) + QByteArray(encoder(text));
        }
    if (encoding == "windows-1250") {
        QStringEncoder encoder("windows-1250");
        return encoder(text);
    }
    // Reached for "UTF-8" and for names not handled above.
    return text.toUtf8();
}

} // namespace arvena::office
