#include "shell/core/services/storedcontent.h"

#include "shell/core/translation/translation.h"
#include "storage/eclheaders.h"
#include "storage/eclstream.h"
#include "storage/memorystream.h"

#include <QFileInfo>

#include <algorithm>

namespace arvena {

namespace {

// PostgreSQL's largest field value.
constexpr qint64 FieldLimit = (qint64(1) << 30) - 1;
// What the coder adds at most to bytes that do not compress: random bytes
// grow by 2.7 % at ppmNormal; 1/16 leaves room.
constexpr qint64 ExpansionDivisor = 16;

// Every block decoded at once holds its coder's model (about 25 MB at
// ppmNormal): six keep a read of a large file within 2.5 times its size plus
// 100 MB, at most of the speed eight would give.
constexpr int MaxDecodingThreads = 6;

} // namespace

// The container is built straight in the buffer that goes to the server.
QByteArray codeStoredContent(const QByteArray &plain, const QString &key)
{
    TMemoryStream stored;
    {
        TECLStream container(&stored, true, key, ppmNormal);
        TMemoryStream source(plain);
        container.LoadFromStream(source);
    }
    return stored.bytes();
}

// Decoded from the bytes as received, without a copy of them; the target gets
// its full size at once instead of growing block by block.
void decodeStoredContent(QByteArrayView stored, const QString &key, TMemoryStream &target)
{
    TMemoryStream source(QByteArray::fromRawData(stored.data(), stored.size()));
    TECLStream container(&source, false, key, ppmNormal);
    container.setCodingThreads(std::min(container.codingThreads(), MaxDecodingThreads));
    target.clear();
    target.setSize(container.size());
    target.setPosition(0);
    container.SaveToStream(target);
    target.setPosition(0);
}

qint64 storableContentLimit()
{
    const qint64 blocks = FieldLimit / TECLStream::MaxBlockSize + 1;
    const qint64 fixed = TECLStreamHeader::Size + blocks * TECLHeader::Size;
    return (FieldLimit - fixed) * ExpansionDivisor / (ExpansionDivisor + 1);
}

QString fileTooLargeMessage(qint64 limit)
{
    return TranslateText(QStringLiteral("Plik jest zbyt duży, aby zapisać go w bazie danych. Największy możliwy "
                                        "rozmiar pliku to %1 MB."))
        .arg(limit / (1024 * 1024));
}

std::optional<QString> checkStorableSize(qint64 size, qint64 limit)
{
    if (size > limit)
        return fileTooLargeMessage(limit);
    return std::nullopt;
}

std::optional<QString> checkStorableFile(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    return info.isFile() ? checkStorableSize(info.size(), limit) : std::nullopt;
}

} // namespace arvena
