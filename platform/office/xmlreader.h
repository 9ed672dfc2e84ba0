#pragma once
#include "platform/office/officeerror.h"

#include <QXmlStreamReader>

namespace arvena::office {

// QXmlStreamReader with a bound on the element depth; whitespace-only text is
// reported like any other text (QDomDocument would drop it). Every malformed
// or too deep document ends in an OfficeError naming the part.
class XmlReader {
public:
    XmlReader(const QByteArray &bytes, const QString &part, const OfficeLimits &limits);

    // The next token; false at the end of the document.
    bool next();
    QXmlStreamReader::TokenType token() const { return m_token; }
    bool isStart() const { return m_token == QXmlStreamReader::StartElement; }
    bool isEnd() const { return m_token == QXmlStreamReader::EndElement; }
    // Names with a prefix ("table:table-row") are compared whole, others
    // without the prefix.
    bool isStart(QStringView name) const { return isStart() && is(name); }
    bool isEnd(QStringView name) const { return isEnd() && is(name); }
    QStringView name() const { return m_xml.name(); }
    QStringView qualifiedName() const { return m_xml.qualifiedName(); }
    QStringView text() const { return m_xml.text(); }
    int depth() const { return m_depth; }
    QStringView attribute(QStringView qualifiedName) const;
    const QXmlStreamAttributes &attributes() const { return m_attributes; }
    // The text of the current element up to its end (child elements' text
    // included), leaving the reader on its end tag.
    QString elementText();
    // Skips the current element with everything in it.
    void skipElement();

private:
    bool is(QStringView name) const
    {
        return name.contains(u':') ? m_xml.qualifiedName() == name : m_xml.name() == name;
    }

    QXmlStreamReader m_xml;
    QString m_part;
    int m_maxDepth;
    int m_depth = 0;
    QXmlStreamReader::TokenType m_token = QXmlStreamReader::NoToken;
    QXmlStreamAttributes m_attributes;
};

} // namespace arvena::office
