#pragma once
// A text document as the editor holds it: a QTextDocument read from .docx,
// .rtf, .txt or .doc and written back in the format it came in. What the
// QTextDocument cannot model of a .docx (fields, bookmarks, tracked changes,
// text boxes, images, sections, unknown elements) stays in it as objects
// carrying their XML, written back unchanged; headers, footers, footnotes,
// comments and every other part of the package are copied as stored.
#include "platform/office/markers.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <memory>

class QTextDocument;
class QObject;

namespace arvena::office {

enum class TextFormat { Other, Docx, Doc, Rtf, Txt };

// By the extension, in any case: ".docx", ".DOC", ".rtf", ".txt"; Other for
// the rest (.odt among them).
TextFormat textFormatOf(const QString &fileName);
// Documents the editor opens and markers apply to: .doc, .docx, .rtf, .txt.
bool isTextDocumentExt(const QString &extension);
bool isWordDocumentExt(const QString &extension);
// Word is never installed beside this client: its paths are never taken.
constexpr bool isMSWordInstalled()
{
    return false;
}

class RichDocument {
public:
    RichDocument();
    ~RichDocument();
    RichDocument(const RichDocument &) = delete;
    RichDocument &operator=(const RichDocument &) = delete;

    // Reads a file's bytes; an OfficeError with a Polish message when they
    // cannot be read. A format of another kind (.odt) gives an empty
    // document that cannot be saved over the file.
    void load(const QByteArray &bytes, TextFormat format, const OfficeLimits &limits = {});
    // The document in the format it was read in; an OfficeError when it is
    // read-only.
    QByteArray save() const;
    // A .docx of the document (a .doc is saved only this way).
    QByteArray saveAsDocx() const;

    QTextDocument *document() const { return m_document.get(); }
    TextFormat format() const { return m_format; }
    bool isReadOnly() const { return !m_readOnlyReason.isEmpty(); }
    // Why it cannot be saved, in Polish; empty when it can.
    QString readOnlyReason() const { return m_readOnlyReason; }
    // The text of a .docx's page header and footer (of its last section),
    // one paragraph a line; empty for none and for other formats. They are
    // shown, not edited, and saved as stored.
    QString headerText() const;
    QString footerText() const;

    // Replaces the markers of the main text (the editor's filling: tables
    // from table markers first, then the values).
    void fill(const MarkerValues &fill);

    // A copy to lay out on paper, drawing what the document carries.
    std::unique_ptr<QTextDocument> printable() const;

private:
    struct Package;

    void read(const QByteArray &bytes, const OfficeLimits &limits);

    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<QObject> m_objects; // draws what the document carries unmodelled
    std::unique_ptr<Package> m_package;
    TextFormat m_format = TextFormat::Other;
    QString m_readOnlyReason;
    QByteArray m_encoding; // of a .txt
    QFont m_defaultFont;
};

} // namespace arvena::office
