/*
 * Holds a text document for editing: load() gives the bytes to the reader of their format, which
 * fills one QTextDocument, and save() picks the writer of the same format. A reader can also
 * return a reason against saving; a non-empty reason is what makes the document read-only, and
 * save() throws it. A .docx keeps its source package beside the document, for the writer and for
 * the header and footer text. fill() replaces markers in the live document. The object that draws
 * carried content is shared with printable copies, which can draw it only while this document
 * lives.
 */
#include "platform/office/richdocument.h"

#include "platform/office/richtext.h"
#include "platform/office/textcodec.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QTextTable>

namespace arvena::office {

using namespace docxprop;

namespace {

// Shows what the document carries unmodelled: a picture as itself, anything
// else as its text in grey.
class CarriedObjects : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        if (format.hasProperty(ImageBytes))
            return format.property(ImageSize).toSizeF();
        // The format may leave the family or size open; the document's default font completes it.
        // Measuring and drawing have to use the same font, or the text would not fit its place.
        const QFontMetricsF metrics(format.toCharFormat().font().resolve(doc->defaultFont()));
        return {metrics.horizontalAdvance(format.property(PlainText).toString()), metrics.height()};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int,
                    const QTextFormat &format) override
    {
        if (format.hasProperty(ImageBytes)) {
            painter->drawImage(rect, QImage::fromData(format.property(ImageBytes).toByteArray()));
            return;
        }
        // The painter is the one the layout goes on drawing with, so its font and pen are put back
        // afterwards.
        painter->save();
        painter->setFont(format.toCharFormat().font().resolve(doc->defaultFont()));
        painter->setPen(Qt::darkGray);
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, format.property(PlainText).toString());
        painter->restore();
    }
};

QString extensionOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

} // namespace

// Defined here because the header only declares it and so does not need DocxSource.
struct RichDocument::Package {
    DocxSource docx;
};

QTextTableFormat gridTableFormat()
{
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(Qt::black);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    return format;
}

TextFormat textFormatOf(const QString &fileName)
{
    const QString ext = extensionOf(fileName).toUpper();
    if (ext == QLatin1String(".DOCX"))
        return TextFormat::Docx;
    if (ext == QLatin1String(".DOC"))
        return TextFormat::Doc;
    if (ext == QLatin1String(".RTF"))
        return TextFormat::Rtf;
    if (ext == QLatin1String(".TXT"))
        return TextFormat::Txt;
    return TextFormat::Other;
}

// The extension is expected with its dot: ".rtf" is tested as "x.rtf", while "rtf" would become
// "xrtf", which has no suffix and counts as Other.
bool isTextDocumentExt(const QString &extension)
{
    return textFormatOf(QStringLiteral("x") + extension) != TextFormat::Other;
}

bool isWordDocumentExt(const QString &extension)
{
    const TextFormat f = textFormatOf(QStringLiteral("x") + extension);
    return f == TextFormat::Docx || f == TextFormat::Doc;
}

RichDocument::RichDocument() : m_document(std::make_unique<QTextDocument>()), m_objects(new CarriedObjects)
{
    m_document->documentLayout()->registerHandler(OpaqueObject, m_objects.get());
    // Remembered before an editor can zoom the document's font; printable() goes back to it.
    m_defaultFont = m_document->defaultFont();
}

RichDocument::~RichDocument()
{
    // The document's layout refers to the handler: the document goes first.
    m_document.reset();
}

void RichDocument::load(const QByteArray &bytes, TextFormat format, const OfficeLimits &limits)
{
    // Loading is no step the user can undo.
    m_document->setUndoRedoEnabled(false);
    m_document->clear();
    // The package of the file held before must go, or its header, footer and parts would be
    // carried into the next one.
    m_package.reset();
    m_readOnlyReason.clear();
    // Set before read(), which chooses the reader by it.
    m_format = format;
    try {
        read(bytes, limits);
    } catch (...) {
        // A failed load leaves no half-read text. The reason set here also keeps the empty
        // document from being saved over the file.
        m_document->clear();
        m_document->setUndoRedoEnabled(true);
        m_readOnlyReason = QStringLiteral("Dokumentu nie udało się wczytać.");
        throw;
    }
    m_document->setUndoRedoEnabled(true);
    m_document->setModified(false);
}

void RichDocument::read(const QByteArray &bytes, const OfficeLimits &limits)
{
    switch (m_format) {
    case TextFormat::Docx:
        m_package = std::make_unique<Package>();
        m_readOnlyReason = readDocx(*m_document, m_package->docx, bytes, limits);
        break;
    case TextFormat::Rtf:
        m_readOnlyReason = readRtf(*m_document, bytes, limits);
        break;
    case TextFormat::Txt:
        // A text file has no package whose parts would be checked, so its size is tested here.
        if (bytes.size() > limits.maxEntrySize)
            throw OfficeError(QStringLiteral("Plik jest zbyt duży, aby go otworzyć."));
        m_document->setPlainText(decodeText(bytes, &m_encoding));
        break;
    case TextFormat::Doc:
        // Set for each .doc, as there is no writer for it; saveAsDocx() does not ask for it and
        // still works.
        m_readOnlyReason = QStringLiteral("Dokument w formacie Word 97-2003 można tylko przeglądać; "
                                          "aby go zmienić, zapisz go jako .docx.");
        readDoc(*m_document, bytes, limits);
        break;
    case TextFormat::Other:
        m_readOnlyReason = QStringLiteral("Edytor nie obsługuje tego formatu pliku; dokument nie zostanie zapisany.");
        break;
    }
}

QByteArray RichDocument::save() const
{
    if (isReadOnly())
        throw OfficeError(m_readOnlyReason);
    switch (m_format) {
    case TextFormat::Docx:
        return writeDocx(*m_document, m_package ? &m_package->docx : nullptr);
    case TextFormat::Rtf:
        return writeRtf(*m_document);
    case TextFormat::Txt:
        return encodeText(m_document->toPlainText(), m_encoding);
    default:
        throw OfficeError(m_readOnlyReason);
    }
}

std::unique_ptr<QTextDocument> RichDocument::printable() const
{
    std::unique_ptr<QTextDocument> copy(m_document->clone());
    copy->setDefaultFont(m_defaultFont); // the editor's zoom scales the font it shows
    // Handlers belong to a layout and the clone has its own, so the handler is registered again;
    // otherwise carried objects would stay blank on paper.
    copy->documentLayout()->registerHandler(OpaqueObject, m_objects.get());
    return copy;
}

QString RichDocument::headerText() const
{
    return m_package ? m_package->docx.header : QString();
}

QString RichDocument::footerText() const
{
    return m_package ? m_package->docx.footer : QString();
}

QByteArray RichDocument::saveAsDocx() const
{
    // The stored package fits a document that came from a .docx; for the other formats the writer
    // gets none.
    return writeDocx(*m_document, m_format == TextFormat::Docx && m_package ? &m_package->docx : nullptr);
}

void RichDocument::fill(const MarkerValues &fill)
{
    QTextCursor edit(m_document.get());
    // One edit block makes the whole filling a single undo step.
    edit.beginEditBlock();
    // Table markers from the last to the first, so earlier positions stay.
    const QString text = m_document->toPlainText();
    const std::vector<TableMarker> tables = findTableMarkers(text);
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        QTextCursor at(m_document.get());
        at.setPosition(int(it->begin));
        at.setPosition(int(it->begin + it->length), QTextCursor::KeepAnchor);
        if (at.selectedText() != text.mid(it->begin, it->length))
            continue; // inside a table's or object's text, which positions do not follow
        // The marker goes even when no table follows, so a range that cannot be read leaves no
        // "{...}" behind.
        at.removeSelectedText();
        const MarkerTable rows = fill.tables ? fill.tables(it->workbook, it->range) : MarkerTable();
        if (rows.isEmpty())
            continue;
        // The widest row sets the columns. Rows of two cells and one cell give a table of 2 by 2,
        // whose last cell gets an empty text from value(c).
        qsizetype columns = 0;
        for (const QStringList &row : rows)
            columns = std::max(columns, row.size());
        QTextTableFormat format = gridTableFormat();
        format.setAlignment(Qt::AlignHCenter);
        QTextTable *table = at.insertTable(int(rows.size()), int(columns), format);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < columns; ++c) {
                QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
                QTextBlockFormat centred = cell.blockFormat();
                centred.setAlignment(Qt::AlignHCenter);
                cell.setBlockFormat(centred);
                cell.insertText(rows[r].value(c));
            }
    }
    // One pass over the "{...}" of the text, from the last.
    const MarkerLookup lookup(fill);
    // Taken anew because the tables have moved the positions. It includes the cells just inserted,
    // so named markers in workbook data are filled too.
    const QString raw = m_document->toRawText();
    const auto spans = braceSpans(raw);
    // Going backwards, a longer or shorter value does not shift the spans still to come. The spans
    // are found once, so braces inside an inserted value are not filled again.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        const QString *value = lookup.find(raw.mid(it->first, it->second));
        if (!value)
            continue;
        QTextCursor at(m_document.get());
        at.setPosition(int(it->first));
        at.setPosition(int(it->first + it->second), QTextCursor::KeepAnchor);
        // The selection is compared with the text the span came from, and a span whose position
        // does not match is left alone.
        if (at.selectedText().compare(raw.mid(it->first, it->second), Qt::CaseInsensitive) == 0)
            at.insertText(*value);
    }
    edit.endEditBlock();
}

} // namespace arvena::office

#include "richdocument.moc"
