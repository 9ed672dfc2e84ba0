// The version record reader on any bytes: as a program file (the ELF section
// look-up) and as a record (every query), never a read past the bytes.
#include "loader/core/version.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    const QByteArray record = arvena::loader::ReadVersionSection(file).value_or(bytes);
    QByteArray value;
    for (const char *path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\04150000\\FileVersion",
                             "\\StringFileInfo\\0409fde9\\CompanyName", "\\StringFileInfo\\x\\", "\\StringFileInfo\\"})
        (void)arvena::loader::VerQueryValue(record, QString::fromLatin1(path), value);
    return 0;
}
