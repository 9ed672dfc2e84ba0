#include "platform/office/xmlreader.h"

namespace arvena::office {

XmlReader::XmlReader(const QByteArray &bytes, const QString &part, const OfficeLimits &limits)
    : m_xml(bytes), m_part(part), m_maxDepth(limits.maxXmlDepth)
{
    m_xml.setNamespaceProcessing(false);
}

bool XmlReader::next()
{
    for (;;) {
        m_token = m_xml.readNext();
        switch (m_token) {
        case QXmlStreamReader::StartElement:
            if (++m_depth > m_maxDepth)
                throw OfficeError(QStringLiteral("Część %1 pliku jest zagnieżdżona zbyt głęboko.").arg(m_part));
            m_attributes = m_xml.attributes();
            return true;
        case QXmlStreamReader::EndElement:
            --m_depth;
            return true;
        case QXmlStreamReader::Characters:
            return true;
        case QXmlStreamReader::EndDocument:
            return false;
        case QXmlStreamReader::Invalid:
            throw OfficeError(QStringLiteral("Część %1 pliku jest uszkodzona: %2.").arg(m_part, m_xml.errorString()));
        default:
            break; // declarations, comments, processing instructions
        }
    }
}

QStringView XmlReader::attribute(QStringView qualifiedName) const
{
    for (const QXmlStreamAttribute &a : m_attributes)
        if (a.qualifiedName() == qualifiedName)
            return a.value();
    return {};
}

QString XmlReader::elementText()
{
    QString text;
    const int depth = m_depth;
    while (next()) {
        if (m_token == QXmlStreamReader::Characters)
            text += m_xml.text();
        else if (isEnd() && m_depth < depth)
            break;
    }
    return text;
}

void XmlReader::skipElement()
{
    const int depth = m_depth;
    while (next())
        if (isEnd() && m_depth < depth)
            break;
}

} // namespace arvena::office
