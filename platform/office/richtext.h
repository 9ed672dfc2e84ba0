#pragma once
// The readers and writers of text documents, on the inside of a
// RichDocument.
#include "platform/office/officeerror.h"

#include <QByteArray>
#include <QString>
#include <QTextFormat>
#include <QTextTableFormat>

class QTextDocument;

namespace arvena::office {

// What a QTextDocument carries for the .docx it was read from.
namespace docxprop {
enum : int {
    RawXml = QTextFormat::UserProperty + 1, // an unmodelled element, written back as it was
    PlainText,                              // its text, shown in the editor
    ImageBytes,                             // the picture it shows
    ImageSize,                              // QSizeF in pixels
    ParagraphProps,                         // <w:pPr> as read
    RunProps,                               // <w:rPr> as read
    TableProps,                             // <w:tblPr> and <w:tblGrid> as read
    RowProps,                               // <w:trPr> as read, on a row's first cell
    CellProps,                              // <w:tcPr> as read
    OpaqueBlock,                            // a block standing for an unmodelled body element
    TableGap,                               // the block a table needs before it, no paragraph of the file
};
constexpr int OpaqueObject = QTextFormat::UserObject + 1;
} // namespace docxprop

// A table framed on every side, as tables of text documents show.
QTextTableFormat gridTableFormat();

// The package of a .docx read into a document: the main part is rewritten
// on save, every other part copied.
struct DocxSource {
    QByteArray package;
    QString mainPart;
    QByteArray head; // the main part up to its <w:body>
    QByteArray tail; // the last section's properties and what follows
    // The text of the last section's header and footer, shown beside the
    // main text; their parts are copied on save as stored.
    QString header;
    QString footer;
};

// Fills `doc`; the reason it cannot be saved, in Polish, or nothing.
QString readDocx(QTextDocument &doc, DocxSource &source, const QByteArray &bytes, const OfficeLimits &limits);
QByteArray writeDocx(const QTextDocument &doc, const DocxSource *source);

// Fills `doc`; the reason it cannot be saved, in Polish, or nothing.
QString readRtf(QTextDocument &doc, const QByteArray &bytes, const OfficeLimits &limits);
QByteArray writeRtf(const QTextDocument &doc);

// A .doc read by the wv library in a program of its own.
void readDoc(QTextDocument &doc, const QByteArray &bytes, const OfficeLimits &limits);

} // namespace arvena::office
