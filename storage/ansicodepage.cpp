#include "storage/ansicodepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace arvena {

namespace {

constexpr const char *CodePage = "windows-1250";
// What the converter writes for a character the code page lacks.
constexpr char Missing = '\x1a';

// Best fits of the code page for the Latin-1 characters it lacks (the key
// profiles hold characters up to U+00FF); anything else becomes "?".
char bestFit(char16_t ch)
{
    static constexpr struct {
        char16_t from;
        char to;
    } table[] = {
        {0xa1, '!'}, {0xa2, 'c'}, {0xa3, 'L'}, {0xa5, 'Y'}, {0xaa, 'a'}, {0xaf, '\x97'}, {0xb2, '2'}, {0xb3, '3'},
        {0xb9, '1'}, {0xba, 'o'}, {0xbc, '1'}, {0xbd, '1'}, {0xbe, '3'}, {0xbf, '?'},    {0xc0, 'A'}, {0xc3, 'A'},
        {0xc5, 'A'}, {0xc6, 'A'}, {0xc8, 'E'}, {0xca, 'E'}, {0xcc, 'I'}, {0xcf, 'I'},    {0xd1, 'N'}, {0xd2, 'O'},
        {0xd5, 'O'}, {0xd8, 'O'}, {0xd9, 'U'}, {0xdb, 'U'}, {0xe0, 'a'}, {0xe3, 'a'},    {0xe5, 'a'}, {0xe6, 'a'},
        {0xe8, 'e'}, {0xea, 'e'}, {0xec, 'i'}, {0xef, 'i'}, {0xf1, 'n'}, {0xf2, 'o'},    {0xf5, 'o'}, {0xf8, 'o'},
        {0xf9, 'u'}, {0xfb, 'u'}, {0xff, 'y'},
    };
    for (const auto &entry : table) {
        if (entry.from == ch)
            return entry.to;
    }
    return '?';
}

} // namespace

QByteArray toAnsi(const QString &text)
{
    QStringEncoder encoder(CodePage);
    QByteArray whole = encoder.encode(text);
    if (!whole.contains(Missing))
        return whole;
    // Character by character, so that each missing one gets its best fit.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView ch = QStringView(text).mid(i, n);
        const QByteArray one = encoder.encode(ch);
        if (one == QByteArray(1, Missing) && ch != QStringView(u"\x1a"))
            bytes += bestFit(ch.front().unicode());
        else
            bytes += one;
        i += n;
    }
    return bytes;
}

QString fromAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(CodePage);
    return decoder.decode(bytes);
}

} // namespace arvena
