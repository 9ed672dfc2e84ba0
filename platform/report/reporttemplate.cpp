/*
 * Reads an XML report template into a Report by recursive descent: the report element, its bands
 * and their memos each have a method that takes the attributes first and then moves on to the
 * children. A bad value or an unexpected element ends the reading through fail(), which throws
 * with the current position. readTemplate() wraps the reader so that a failure leaves no half-read
 * bands, and loadTemplate() adds the file handling.
 */
#include "platform/report/reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

namespace arvena::report {
namespace {

// Keys match with exact letter case, so a type of "masterdata" is rejected as unknown.
const QMap<QString, BandType> &bandTypes()
{
    static const QMap<QString, BandType> types{
        {QStringLiteral("ReportTitle"), BandType::ReportTitle},
        {QStringLiteral("PageHeader"), BandType::PageHeader},
        {QStringLiteral("Header"), BandType::Header},
        {QStringLiteral("MasterData"), BandType::MasterData},
        {QStringLiteral("Footer"), BandType::Footer},
        {QStringLiteral("ReportSummary"), BandType::ReportSummary},
        {QStringLiteral("PageFooter"), BandType::PageFooter},
    };
    return types;
}

class TemplateReader {
public:
    TemplateReader(Report &report, QIODevice &device) : m_report(report), m_xml(&device) {}

    void read()
    {
        if (!m_xml.readNextStartElement() || m_xml.name() != u"report")
            fail(QStringLiteral("the root element must be <report>"));
        readReport();
        // readNextStartElement() returns false both at the end of an element and on malformed XML,
        // so the loops below just stop on a syntax error. This check turns it into an exception.
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }

private:
    [[noreturn]] void fail(const QString &what)
    {
        // The message goes in last, so that a "%1" or "%2" quoted from the template is not taken
        // for a placeholder.
        throw ReportError(QStringLiteral("Report template error at %1:%2: %3")
                              .arg(m_xml.lineNumber())
                              .arg(m_xml.columnNumber())
                              .arg(what));
    }

    // Reads the element the reader stands on, so it must be called before moving to a child or to
    // the text. The fallback serves only a missing attribute: font="" gives an empty family, not
    // Arial.
    QString attr(const char *name, const QString &fallback = {}) const
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const QString key = QString::fromLatin1(name);
        return attributes.hasAttribute(key) ? attributes.value(key).toString() : fallback;
    }

    // Unlike attr(), an empty value counts as missing here and in flag(). The decimal separator is
    // a point whatever the locale, so "1,5" fails.
    qreal number(const char *name, qreal fallback = 0)
    {
        const QString value = attr(name);
        if (value.isEmpty())
            return fallback;
        bool ok = false;
        const qreal result = value.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("%1=\"%2\" is not a number").arg(QLatin1String(name), value));
        return result;
    }

    // Only the exact words are accepted; "1" or "TRUE" raises an error instead of quietly counting
    // as false.
    bool flag(const char *name, bool fallback)
    {
        const QString value = attr(name);
        if (value.isEmpty())
            return fallback;
        if (value != u"true" && value != u"false")
            fail(QStringLiteral("%1=\"%2\" must be true or false").arg(QLatin1String(name), value));
        return value == u"true";
    }

    void readReport()
    {
        m_report.title = attr("title");
        // Any value but "landscape", including none, gives portrait. Orientation and margins must
        // be set before the bands are read, because a memo width of "*" is computed from the
        // printable width.
        m_report.orientation = attr("orientation") == u"landscape" ? QPageLayout::Landscape : QPageLayout::Portrait;
        const QString margins = attr("margins");
        // Without the attribute the report keeps the margins it had.
        if (!margins.isEmpty()) {
            const QStringList parts = margins.split(u',');
            if (parts.size() != 4)
                fail(QStringLiteral("margins must be four numbers"));
            m_report.margins =
                QMarginsF(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble());
        }
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"band")
                fail(QStringLiteral("unexpected <%1>").arg(m_xml.name()));
            readBand();
        }
    }

    void readBand()
    {
        const QString type = attr("type");
        if (!bandTypes().contains(type))
            fail(QStringLiteral("unknown band type \"%1\"").arg(type));
        // The reference is used only until this band's memos are read, before addBand() is called
        // for the next one. A missing height gives 0.
        Band &band = m_report.addBand(bandTypes().value(type), number("height"));
        band.name = attr("name");
        band.stretch = flag("stretch", false);
        band.dataSet = attr("dataset");
        band.reprintOnNewPage = flag("reprint", false);
        band.printOnFirstPage = flag("first-page", true);
        band.printOnLastPage = flag("last-page", true);
        // From here the reader moves to the memos, so the band's own attributes have to be read
        // above.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"memo")
                fail(QStringLiteral("unexpected <%1>").arg(m_xml.name()));
            readMemo(band);
        }
    }

    void readMemo(Band &band)
    {
        const qreal left = number("left");
        // With a printable width of 700 and left at 40, "*" gives a width of 660.
        const qreal width = attr("width") == u"*" ? m_report.printableWidth() - left : number("width");
        MemoObject &memo = band.addMemo(QRectF(left, number("top"), width, number("height")), QString());
        memo.name = attr("name");
        memo.font = reportFont(attr("font", QStringLiteral("Arial")), number("size", 10), flag("bold", false));
        memo.font.setItalic(flag("italic", false));
        memo.alignment = alignment();
        const QString background = attr("background");
        // Without the attribute the colour stays invalid, which means transparent; a value that
        // QColor cannot parse is an error rather than a transparent memo.
        if (!background.isEmpty()) {
            memo.background = QColor(background);
            if (!memo.background.isValid())
                fail(QStringLiteral("background=\"%1\" is not a colour").arg(background));
        }
        memo.frame = flag("frame", false);
        memo.wordWrap = flag("wordwrap", true);
        memo.stretch = flag("stretch", false);
        memo.expressions = flag("expressions", true);
        // Must stay last: it moves the reader to the closing tag, where the attributes are gone. A
        // child element inside the memo sets the reader's error, which read() reports.
        memo.text = m_xml.readElementText();
    }

    Qt::Alignment alignment()
    {
        // Two tables are needed because "center" stands for a different flag in each direction.
        // The contains() check below matters, as value() would return an empty alignment for an
        // unknown word.
        static const QMap<QString, Qt::Alignment> horizontal{{QStringLiteral("left"), Qt::AlignLeft},
                                                             {QStringLiteral("center"), Qt::AlignHCenter},
                                                             {QStringLiteral("right"), Qt::AlignRight}};
        static const QMap<QString, Qt::Alignment> vertical{{QStringLiteral("top"), Qt::AlignTop},
                                                           {QStringLiteral("center"), Qt::AlignVCenter},
                                                           {QStringLiteral("bottom"), Qt::AlignBottom}};
        const QString h = attr("align", QStringLiteral("left"));
        const QString v = attr("valign", QStringLiteral("top"));
        if (!horizontal.contains(h) || !vertical.contains(v))
            fail(QStringLiteral("unknown alignment \"%1\"/\"%2\"").arg(h, v));
        return horizontal.value(h) | vertical.value(v);
    }

    Report &m_report;
    QXmlStreamReader m_xml;
};

} // namespace

void readTemplate(Report &report, QIODevice &device)
{
    report.bands.clear();
    try {
        TemplateReader(report, device).read();
    } catch (...) {
        // Bands added before the error are dropped, so a caller that catches the exception cannot
        // print part of a template; the exception goes on unchanged.
        report.bands.clear();
        throw;
    }
}

bool loadTemplate(Report &report, const QString &path)
{
    report.bands.clear();
    QFile file(path);
    // Told apart from a failed open: a missing file returns false, while one that exists but
    // cannot be opened throws. The bands are already gone in both cases.
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    readTemplate(report, file);
    return true;
}

// For example "reports", "invoice" and "pl" give reports/invoicePL.xml; an empty language code
// gives reports/invoice.xml.
QString templatePath(const QString &folder, const QString &name, const QString &languageCode)
{
    return QDir(folder).filePath(name + languageCode.toUpper() + QStringLiteral(".xml"));
}

} // namespace arvena::report
