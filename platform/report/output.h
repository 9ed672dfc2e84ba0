#pragma once
#include "platform/report/prepared.h"

#include <functional>

class QPainter;
class QPrinter;

namespace arvena::report {

// Paints a prepared page with its top left at the painter's origin; `zoom`
// 1.0 is the paper's real size on the painter's device.
void paintPage(QPainter &painter, const PreparedPage &page, qreal zoom = 1.0);

// Prints the pages in the printer's page range (all when it has none).
void printReport(const PreparedReport &report, QPrinter &printer);

// Document properties and protection of an exported PDF.
struct PdfSettings {
    QString title;
    QString creator;
    QString subject;
    QString author;
    QString minimumVersion; // e.g. "1.7"; empty: the writer's own
    QString userPassword;  // empty: anyone may open the file
    QString ownerPassword; // empty: the user password
    bool allowPrint = true;
    bool allowModify = true;
    bool allowCopy = true;
    bool allowAnnotate = true;
    // Viewer preferences written into the document.
    bool hideToolbar = false;
    bool hideMenubar = false;
    bool hideWindowUI = false;
    bool fitWindow = false;
    bool centerWindow = false;
    bool printScaling = true; // false: "None", the viewer prints at real size
};

// Writes the report as a PDF file with the settings' properties; a failure
// raises ReportError and leaves no partial file at `path`.
void exportPdf(const PreparedReport &report, const QString &path, const PdfSettings &settings);
// The same for pages that `writePages` paints into a PDF file of its own
// (QPdfWriter at the path it is given).
void exportPdf(const std::function<void(const QString &pagesPath)> &writePages, const QString &path,
               const PdfSettings &settings);

} // namespace arvena::report
