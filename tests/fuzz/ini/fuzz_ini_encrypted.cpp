// An encrypted configuration file of any bytes: read as config.dat, never a
// crash or hang; the read-error box is answered silently.
#include "platform/system/dialogservice.h"
#include "storage/ini/encryptedinifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {
class SilentDialogs : public arvena::DialogService {
public:
    Button messageBox(const QString &, const QString &, Icon, int) override { return Ok; }
};

// Owns the installed dialog object, so it has to outlive every reader that may show a box; the
// static instance below does.
struct Workplace {
    Workplace()
    {
        arvena::DialogService::install(&dialogs);
        arvena::TEncryptedIniFile::setFirstInProcess(false);
    }
    SilentDialogs dialogs;
    QTemporaryDir dir;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Workplace workplace;
    const QString dat = workplace.dir.filePath("config.dat");
    {
        // The inner block closes the file, so all bytes are written out before the reader opens
        // it. Truncating keeps the tail of a longer earlier input out of this run.
        QFile file(dat);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Gets the .ini name although the bytes lie in config.dat beside it.
    arvena::TEncryptedIniFile ini(workplace.dir.filePath("config.ini"));
    for (const QString &section : ini.ReadSections())
        (void)ini.ReadSection(section);
    (void)ini.configEncrypted();
    return 0;
}
