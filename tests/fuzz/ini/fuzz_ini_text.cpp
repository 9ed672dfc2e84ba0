// The INI text reader on any bytes: decoding, parsing, reading values, and
// writing back. Written content read again must give the same content.
#include "storage/ini/meminifile.h"
#include "storage/ini/textfile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    arvena::TMemIniFile ini;
    ini.SetStrings(arvena::ini::splitLines(arvena::ini::decodeText(bytes).text));
    for (const QString &section : ini.ReadSections())
        for (const QString &key : ini.ReadSection(section))
            (void)ini.ReadBool(section, key, true);

    const QStringList written = ini.GetStrings();
    const QByteArray onDisk = arvena::ini::encodeAnsi(arvena::ini::joinLinesCrLf(written));
    arvena::TMemIniFile again;
    again.SetStrings(arvena::ini::splitLines(arvena::ini::decodeText(onDisk).text));
    arvena::TMemIniFile third;
    third.SetStrings(again.GetStrings());
    if (third.GetStrings() != again.GetStrings())
        std::abort();
    return 0;
}
