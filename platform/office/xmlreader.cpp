/*
 * Walks a cursor through one XML part and yields Start, End and Text tokens, one per successful
 * call of next(). The byte at m_at decides the path: readStartTag() pushes a name on m_open,
 * readEndTag() checks and pops it, and the rest is text or markup to step over. Names, values and
 * text stay as views into m_bytes until a QString is asked for. The accessors describe the last
 * token, so read what is needed before the next call. elementText() and skipElement() loop over
 * next() and watch the depth of m_open.
 */
#include "platform/office/xmlreader.h"

#include <cstring>

namespace arvena::office {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool endsName(char c)
{
    return isSpace(c) || c == '>' || c == '/' || c == '=';
}

} // namespace

// The pointers go into m_bytes, not into the parameter, which works because m_bytes is declared,
// and so initialised, before them. A leading UTF-8 byte order mark is stepped over, since next()
// would otherwise reject it as text outside the root.
XmlReader::XmlReader(const QByteArray &bytes, const QString &part, const OfficeLimits &limits)
    : m_bytes(bytes), m_part(part), m_maxDepth(limits.maxXmlDepth), m_at(m_bytes.constData()),
      m_end(m_bytes.constData() + m_bytes.size())
{
    if (m_bytes.startsWith("\xEF\xBB\xBF"))
        m_at += 3;
}

void XmlReader::fail(const char *what) const
{
    throw OfficeError(QStringLiteral("Część %1 pliku jest uszkodzona: %2.").arg(m_part, QString::fromUtf8(what)));
}

QByteArrayView XmlReader::name() const
{
    const qsizetype colon = m_name.indexOf(':');
    return colon < 0 ? m_name : m_name.sliced(colon + 1);
}

void XmlReader::skipPast(const char *terminator)
{
    const size_t n = std::strlen(terminator);
    for (const char *p = m_at; p + n <= m_end; ++p) {
        if (std::memcmp(p, terminator, n) == 0) {
            m_at = p + n;
            return;
        }
    }
    fail("niedokończony znacznik");
}

bool XmlReader::next()
{
    // A self-closing tag gives two tokens: <a/> is returned as Start with m_pendingEnd set, and
    // this call turns the flag into the End. No input is consumed, and m_name still holds the name
    // from the start tag.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_token = Token::End;
        m_open.pop_back();
        m_rootClosed = m_open.empty();
        return true;
    }
    for (;;) {
        if (m_at >= m_end) {
            // Running out of input is fine only after the root has closed. An empty stack alone is
            // not enough, as an empty part has one too but never had a root.
            if (!m_open.empty() || !m_rootClosed)
                fail("niekompletny dokument");
            m_token = Token::None;
            return false;
        }
        if (*m_at != '<') {
            const char *start = m_at;
            const char *lt = static_cast<const char *>(std::memchr(m_at, '<', size_t(m_end - m_at)));
            m_at = lt ? lt : m_end;
            // Outside the root only whitespace may stand between markup, and it yields no token.
            if (m_open.empty()) {
                for (const char *p = start; p < m_at; ++p)
                    if (!isSpace(*p))
                        fail("tekst poza elementem głównym");
                continue;
            }
            m_text = QByteArrayView(start, m_at - start);
            m_textIsRaw = false;
            m_token = Token::Text;
            return true;
        }
        // Each lookahead is guarded by the bytes left, so a part cut off after "<" is not read
        // beyond its end. Comments and CDATA are tested before the general "<!" case, which would
        // otherwise refuse them.
        const qsizetype left = m_end - m_at;
        if (left >= 2 && m_at[1] == '?') {
            skipPast("?>");
        } else if (left >= 4 && std::memcmp(m_at, "<!--", 4) == 0) {
            skipPast("-->");
        } else if (left >= 9 && std::memcmp(m_at, "<![CDATA[", 9) == 0) {
            if (m_open.empty())
                fail("tekst poza elementem głównym");
            // The start is kept before skipPast() moves m_at behind "]]>"; taking 3 off afterwards
            // leaves just the content.
            const char *start = m_at + 9;
            skipPast("]]>");
            m_text = QByteArrayView(start, m_at - 3 - start);
            m_textIsRaw = true;
            m_token = Token::Text;
            return true;
        } else if (left >= 2 && m_at[1] == '!') {
            fail("deklaracja typu dokumentu nie jest dozwolona");
        } else if (left >= 2 && m_at[1] == '/') {
            readEndTag();
            return true;
        } else {
            readStartTag();
            return true;
        }
    }
}

void XmlReader::readStartTag()
{
    if (m_rootClosed)
        fail("więcej niż jeden element główny");
    const char *p = m_at + 1;
    const char *nameStart = p;
    while (p < m_end && !endsName(*p))
        ++p;
    if (p == nameStart || p >= m_end)
        fail("nieprawidłowy znacznik");
    m_name = QByteArrayView(nameStart, p - nameStart);
    m_attributes.clear();
    for (;;) {
        while (p < m_end && isSpace(*p))
            ++p;
        if (p >= m_end)
            fail("niedokończony znacznik");
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 >= m_end || p[1] != '>')
                fail("nieprawidłowy znacznik");
            p += 2;
            m_pendingEnd = true;
            break;
        }
        const char *attrStart = p;
        while (p < m_end && !endsName(*p))
            ++p;
        const QByteArrayView attrName(attrStart, p - attrStart);
        while (p < m_end && isSpace(*p))
            ++p;
        if (attrName.isEmpty() || p >= m_end || *p != '=')
            fail("nieprawidłowy atrybut");
        ++p;
        while (p < m_end && isSpace(*p))
            ++p;
        if (p >= m_end || (*p != '"' && *p != '\''))
            fail("nieprawidłowy atrybut");
        const char quote = *p++;
        const char *valueStart = p;
        // Only the opening quote character ends the value, so a="x>'y" is read whole, with ">" and
        // the other quote as plain characters.
        while (p < m_end && *p != quote) {
            if (*p == '<')
                fail("nieprawidłowy atrybut");
            ++p;
        }
        if (p >= m_end)
            fail("niedokończony znacznik");
        // The value is stored undecoded, so a bad entity is reported only when the attribute is
        // asked for.
        m_attributes.emplace_back(attrName, QByteArrayView(valueStart, p - valueStart));
        ++p;
    }
    m_at = p;
    // Tested before the push: with a limit of 2, a third nested element finds two open names and
    // is refused.
    if (int(m_open.size()) >= m_maxDepth)
        throw OfficeError(QStringLiteral("Część %1 pliku jest zagnieżdżona zbyt głęboko.").arg(m_part));
    m_open.push_back(m_name);
    m_token = Token::Start;
}

void XmlReader::readEndTag()
{
    const char *p = m_at + 2;
    const char *nameStart = p;
    while (p < m_end && !endsName(*p))
        ++p;
    const QByteArrayView closing(nameStart, p - nameStart);
    while (p < m_end && isSpace(*p))
        ++p;
    if (p >= m_end || *p != '>')
        fail("nieprawidłowy znacznik końcowy");
    // Prefixes count here: <x:a> is not closed by </a>.
    if (m_open.empty() || m_open.back() != closing)
        fail("znacznik końcowy nie pasuje do początkowego");
    m_at = p + 1;
    m_name = closing;
    m_open.pop_back();
    m_rootClosed = m_open.empty();
    m_token = Token::End;
}

// Works in UTF-8 bytes and converts once at the end. The output is not scanned again, so
// "&amp;lt;" becomes the text "&lt;" and not "<".
QString XmlReader::decode(QByteArrayView raw) const
{
    if (!raw.contains('&'))
        return QString::fromUtf8(raw);
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const qsizetype semicolon = raw.indexOf(';', i);
        // The distance limit stops a stray "&" from pairing with a far semicolon; the longest code
        // point written plainly, "&#x10FFFF;", spans 9.
        if (semicolon < 0 || semicolon - i > 12)
            fail("nieprawidłowa encja");
        const QByteArrayView entity = raw.sliced(i + 1, semicolon - i - 1);
        if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "amp")
            out += '&';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.startsWith('#')) {
            bool ok = false;
            const uint code = entity.startsWith("#x") ? entity.sliced(2).toByteArray().toUInt(&ok, 16)
                                                      : entity.sliced(1).toByteArray().toUInt(&ok, 10);
            // Zero, values above the Unicode range and surrogate halves are not characters that
            // can be written as UTF-8 text.
            if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                fail("nieprawidłowa encja");
            const char32_t c = char32_t(code);
            out += QString::fromUcs4(&c, 1).toUtf8();
        } else {
            fail("nieznana encja");
        }
        i = semicolon;
    }
    return QString::fromUtf8(out);
}

QString XmlReader::attribute(QByteArrayView qualifiedName) const
{
    for (const auto &[name, value] : m_attributes)
        if (name == qualifiedName)
            return decode(value);
    return {};
}

QString XmlReader::attributeEndingWith(QByteArrayView end) const
{
    for (const auto &[name, value] : m_attributes)
        if (name.endsWith(end))
            return decode(value);
    return {};
}

QString XmlReader::text() const
{
    return m_textIsRaw ? QString::fromUtf8(m_text) : decode(m_text);
}

QString XmlReader::elementText()
{
    // The End of a self-closing tag is consumed here, so the reader stops on the end tag as it
    // does for <a></a>.
    if (m_token == Token::Start && m_pendingEnd) {
        next();
        return {};
    }
    QString text;
    // The depth includes the current element, and an End has already popped its name. At depth 3,
    // a child's End leaves 3 and the loop goes on; the element's own End leaves 2 and stops it.
    const int depth = this->depth();
    while (next()) {
        if (m_token == Token::Text)
            text += this->text();
        else if (m_token == Token::End && this->depth() < depth)
            break;
    }
    return text;
}

void XmlReader::skipElement()
{
    const int depth = this->depth();
    while (next())
        if (m_token == Token::End && this->depth() < depth)
            break;
}

} // namespace arvena::office
