#pragma once
// The readers and writers of the file formats, on the inside of a Workbook.
#include "platform/office/workbookdata.h"

namespace arvena::office {

void readXlsx(WorkbookData &d, const QByteArray &bytes);
void readOds(WorkbookData &d, const QByteArray &bytes);
void readCsv(WorkbookData &d, const QByteArray &bytes);
void readXls(WorkbookData &d, const QByteArray &bytes);

// A new package holding the whole model.
QByteArray writeXlsx(const WorkbookData &d);
// The package the workbook was read from with only its changed cells
// rewritten.
QByteArray updateXlsx(const WorkbookData &d);
QByteArray writeCsv(const WorkbookData &d, int sheet);
QByteArray writeHtml(const WorkbookData &d);
// Values and sheet names only: formulas are written as their results.
QByteArray writeXls(const WorkbookData &d);

// "of:=SUM([.A1:.A3];[Arkusz2.B1])" -> "SUM(A1:A3,Arkusz2!B1)".
QString odsFormulaToXlsx(const QString &formula);

// The message of a sheet beyond the limits.
QString tooLargeMessage(const QString &sheet);

} // namespace arvena::office
