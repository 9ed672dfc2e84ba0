// Opens every input as a text document of one format (FUZZ_EXTENSION) under
// small limits; what opens is filled, saved and read back. Anything
// malformed must end in an OfficeError: no crash, hang or leak.
#include "platform/office/markers.h"
#include "platform/office/richdocument.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

using namespace arvena::office;

// Fontconfig keeps the fonts it found for the life of the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OfficeLimits limits;
    limits.maxUncompressed = 16 << 20;
    limits.maxEntrySize = 8 << 20;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TextFormat format = textFormatOf(QStringLiteral("x." FUZZ_EXTENSION));
    MarkerValues fill;
    fill.values = {{QStringLiteral("a@b"), QStringLiteral("wartość")}};
    fill.tables = [](const QString &, const QString &) -> MarkerTable { return {{QStringLiteral("1")}}; };
    try {
        if (format == TextFormat::Docx)
            fillMarkers(bytes, fill, limits);
    } catch (const OfficeError &) {
    }
    try {
        RichDocument doc;
        doc.load(bytes, format, limits);
        doc.fill(fill);
        if (!doc.isReadOnly()) {
            RichDocument again;
            again.load(doc.save(), format, limits);
        }
    } catch (const OfficeError &) {
    }
    return 0;
}
