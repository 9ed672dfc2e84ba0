#pragma once
#include "platform/system/exception.h"

#include <QtGlobal>

namespace arvena::office {

// A workbook or package that cannot be read or written; the message is the
// Polish text the windows show.
class OfficeError : public Exception {
public:
    using Exception::Exception;
};

// The Polish message of a damaged file, shared by the readers.
QString damagedPackageMessage();

// Bounds on what a reader accepts from outside bytes: anything beyond them is
// refused with an OfficeError instead of exhausting memory or the stack.
struct OfficeLimits {
    int maxEntries = 10'000;                        // parts of a package
    qint64 maxUncompressed = 512LL * 1024 * 1024;   // all parts together
    qint64 maxEntrySize = 256LL * 1024 * 1024;      // one part
    int maxRatio = 200;                             // uncompressed : compressed
    qint64 ratioFloor = 1024 * 1024;                // parts smaller than this skip the ratio check
    int maxRows = 1'048'576;
    int maxColumns = 16'384;
    qint64 maxCells = 5'000'000;   // about 500 MB in memory
    int maxSheets = 1'000;
    int maxXmlDepth = 64;
    int maxFormulaLength = 8'192;
};

} // namespace arvena::office
