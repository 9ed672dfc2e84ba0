// Opens every input as a workbook of one format (FUZZ_EXTENSION) under small
// limits; what opens is read, written to, saved and read back. Anything
// malformed must end in an OfficeError: no crash, hang or leak.
#include "platform/office/workbook.h"

#include <cstddef>
#include <cstdint>

using namespace arvena::office;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OfficeLimits limits;
    limits.maxUncompressed = 16 << 20;
    limits.maxEntrySize = 8 << 20;
    limits.maxCells = 200'000;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        Workbook wb = Workbook::open(bytes, QStringLiteral(FUZZ_EXTENSION), limits);
        for (int s = 0; s < wb.sheetCount(); ++s) {
            const QRect used = wb.usedRange(s);
            if (!used.isNull())
                wb.cell(s, used.top(), used.left());
        }
        wb.setCell(wb.activeSheet(), 0, 0, 42);
        wb.setCell(wb.activeSheet(), 3, 2, QStringLiteral("tekst"));
        const QByteArray saved = wb.save(QStringLiteral("xlsx"));
        Workbook::open(saved, QStringLiteral("xlsx"), limits);
        wb.save(QStringLiteral("csv"));
    } catch (const OfficeError &) {
    }
    return 0;
}
