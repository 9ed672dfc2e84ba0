// Parses every input as a formula of a cell and computes it over a few
// cells of two sheets: a malformed formula is an OfficeError, anything that
// parses must compute without crashing or hanging.
#include "platform/office/workbook.h"

#include <cstddef>
#include <cstdint>

using namespace arvena::office;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Workbook wb;
    const int second = wb.addSheet(QStringLiteral("Dane 2"));
    wb.setCell(0, 0, 0, 3);
    wb.setCell(0, 1, 0, QStringLiteral("abc"));
    wb.setCell(0, 2, 0, true);
    wb.setCell(second, 0, 1, -2.5);
    try {
        wb.setFormula(0, 5, 5, text);
        wb.setFormula(second, 1, 1, text);
        wb.setCell(0, 0, 0, 7);
        wb.formula(0, 5, 5);
        wb.save(QStringLiteral("xlsx"));
    } catch (const OfficeError &) {
    }
    return 0;
}
