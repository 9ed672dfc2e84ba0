#pragma once
// A sheet on paper: the paginator that lays a sheet out into report pages,
// and its PDF through the report layer (QPdfWriter, then libqpdf for the
// document properties and the password). Needs Qt Gui: a library of its own
// beside the widget-free workbook layer.
#include "platform/office/workbook.h"
#include "platform/report/prepared.h"

namespace arvena::office {

struct SheetPdfOptions {
    QString title = QStringLiteral("Arvena Report");
    QString creator;
    QString password; // empty: anyone may open the file
    int fromPage = 0; // both greater than 0: only these pages
    int toPage = 0;
};

// The used range of a sheet on A4 pages, down and then across as
// spreadsheets print: every column as wide as its widest text (a page at
// most, longer texts are cut), one line per row, every cell framed. A sheet
// without values gives no pages.
report::PreparedReport paginateSheet(const Workbook &workbook, int sheet);

// The PDF of a sheet, or nothing when it has no values (or the range has no
// pages); an OfficeError when it cannot be written.
QByteArray sheetPdf(const Workbook &workbook, int sheet, const SheetPdfOptions &options);

} // namespace arvena::office
