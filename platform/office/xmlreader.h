#pragma once
#include "platform/office/officeerror.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <utility>
#include <vector>

namespace arvena::office {

// A pull reader of the XML of office packages, on the UTF-8 bytes without
// copying them: elements, attributes, text (whitespace-only text included,
// which QDomDocument would drop), CDATA, comments and processing
// instructions. It checks that the document is well formed, bounds the depth
// of elements and refuses document type declarations (office parts have
// none; with them go entity expansion attacks). A sheet of 50,000 rows reads
// several times faster than with QXmlStreamReader. Every fault ends in an
// OfficeError naming the part.
class XmlReader {
public:
    XmlReader(const QByteArray &bytes, const QString &part, const OfficeLimits &limits);

    // The next token; false at the end of the document.
    bool next();
    bool isStart() const { return m_token == Token::Start; }
    bool isEnd() const { return m_token == Token::End; }
    bool isText() const { return m_token == Token::Text; }
    // Names with a prefix ("table:table-row") are compared whole, others
    // without the prefix.
    bool isStart(QByteArrayView name) const { return isStart() && is(name); }
    bool isEnd(QByteArrayView name) const { return isEnd() && is(name); }
    QByteArrayView name() const; // without the prefix
    QByteArrayView qualifiedName() const { return m_name; }
    int depth() const { return int(m_open.size()); }
    // An attribute of the start tag just read, entities decoded; empty when
    // missing.
    QString attribute(QByteArrayView qualifiedName) const;
    // The first attribute whose name ends with `end` (":id" whatever the
    // prefix).
    QString attributeEndingWith(QByteArrayView end) const;
    QString text() const; // of a text token
    // The text of the current element up to its end (child elements' text
    // included), leaving the reader on its end tag.
    QString elementText();
    // Skips the current element with everything in it.
    void skipElement();

private:
    enum class Token { None, Start, End, Text };

    bool is(QByteArrayView name) const { return name.contains(':') ? m_name == name : this->name() == name; }
    [[noreturn]] void fail(const char *what) const;
    QString decode(QByteArrayView raw) const;
    void readStartTag();
    void readEndTag();
    void skipPast(const char *terminator);

    QByteArray m_bytes;
    QString m_part;
    int m_maxDepth;
    const char *m_at;
    const char *m_end;
    Token m_token = Token::None;
    QByteArrayView m_name;
    QByteArrayView m_text;
    bool m_textIsRaw = false; // CDATA: no entities
    bool m_pendingEnd = false;
    bool m_rootClosed = false;
    std::vector<QByteArrayView> m_open;
    std::vector<std::pair<QByteArrayView, QByteArrayView>> m_attributes;
};

} // namespace arvena::office
