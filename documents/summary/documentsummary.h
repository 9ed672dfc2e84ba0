#pragma once
#include "platform/report/output.h"
#include "platform/report/prepared.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace arvena {
class UserSession;
}
namespace arvena::report {
class Report;
}

namespace arvena::documents {

// Where a document's summary comes from and who reads it.
struct SummarySource {
    QSqlDatabase db;
    const UserSession *session = nullptr; // the reader: his rights choose the stages and tasks shown
    QString reportsFolder;                // the program's "Reports" folder; empty: beside the program
    QString languageCode = QStringLiteral("pl");
    // What every printout of the client adds (functions, "UserInfo"); none:
    // the report functions and the reader's "UserInfo" are added here.
    std::function<void(report::Report &)> prepareReport;
    // The register's listing up to its conditions ("select ... from
    // dokumenty K <joins>"), read for the document with "where K.id = ?";
    // empty: the document register's.
    QString listingSql;
    // The answer of "DocumentExt" for a field name; none: the document's
    // description, remarks and responsible person.
    std::function<QString(const QString &name)> recordFieldText;
};

// The document register prints the type's visible additional fields; a
// mail's summary carries all of them and the stages whatever the reader's
// rights; the proceedings register's printout shows the visible fields and
// always the stages.
enum class SummaryUse {
    Printout,
    Mail,
    ProceedingPrintout
};

// "Drukuj informacje o dokumencie": the summary of one document prepared
// from the template "DocumentSummary<LANG>". Throws ReportError when the
// template is missing or broken, and the database layer's errors.
report::PreparedReport PrepareDocumentSummary(const SummarySource &source, int documentId, SummaryUse use);

// The document properties, rights and viewer preferences of a summary's PDF.
report::PdfSettings DocumentSummaryPdfSettings();

// What the mail window attaches: the summary of the document as a PDF in the
// attachment folder ("Metryczka dokumentu.pdf" under a name of its own). The
// file's path; empty for no document (0) and whenever anything failed.
QString DocumentSummaryPdf(const SummarySource &source, int documentId);

} // namespace arvena::documents
