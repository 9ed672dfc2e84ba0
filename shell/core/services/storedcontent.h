#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace arvena {

class TMemoryStream;

// How a transfer of file content ended: the completion flags the file
// windows wait for, with None for a transfer that never started.
enum class TransferFlag {
    None,
    EmptyFile,           // no live row, or one without content
    DecryptionError,     // the stored content could not be read or decoded
    FileTransferFinished, // stored or read back
    SaveError            // the content could not be coded or written; the row is as it was
};

// The stored form of a file's content: a container compressed at ppmNormal
// and encrypted with a key profile's key, as the file tables keep it in
// `plik`. Both throw on failure (a wrong key, a damaged container, no memory).
QByteArray codeStoredContent(const QByteArray &plain, const QString &key);
// The target's content is replaced; it is left positioned at 0.
void decodeStoredContent(QByteArrayView stored, const QString &key, TMemoryStream &target);

// PostgreSQL keeps at most 1 GB in one field; the container adds its header,
// a header per block and, for bytes that do not compress, a little more than
// it saves. Plain content above this many bytes cannot be stored.
qint64 storableContentLimit();
// The translated refusal of content larger than `limit` bytes.
QString fileTooLargeMessage(qint64 limit);
// The refusal of content of `size` bytes; nothing when it may be stored.
std::optional<QString> checkStorableSize(qint64 size, qint64 limit = storableContentLimit());
// The refusal of a disk file larger than `limit`, told from its size alone
// (nothing is read); nothing when it may be stored or is no file.
std::optional<QString> checkStorableFile(const QString &path, qint64 limit = storableContentLimit());

} // namespace arvena
