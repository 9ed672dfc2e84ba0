/*
 * Loads one file for the preview, from a local checksummed cache when possible and otherwise from
 * the database over a separate connection. loadForPreview drives it: a cache hit goes straight to
 * decoding, a miss goes through fetch, which checks the row before reading its bytes and caching
 * them. What is cached is the coded container, so decoding follows on both paths. Failures below
 * are thrown as exceptions and become a PreviewLoad outcome only in loadForPreview. The cache and
 * the source share no state; the record id and version tie an entry to its row.
 */
#include "documents/core/previewcache.h"

#include "documents/core/filetransfer.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/translation/translation.h"
#include "storage/memorystream.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtEndian>

#include <variant>

namespace arvena::documents {

namespace {

// "ARVNPVC1", the length (64-bit little-endian) and the SHA-256 of the bytes.
const QByteArray CacheMagic = QByteArrayLiteral("ARVNPVC1");
constexpr qsizetype HashSize = 32;
// 48 bytes: the magic at offset 0, the length at 8, the hash at 16. read() and write() use these
// offsets as literal numbers, so a change of layout must touch both.
constexpr qsizetype HeaderSize = 8 + 8 + HashSize;

QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString text(const char *polish)
{
    return TranslateText(QString::fromUtf8(polish));
}

} // namespace

PreviewKind previewKindOf(const QString &fileName)
{
    // Only the text after the last dot counts, in any case: "umowa.PDF" is a Pdf, "umowa.pdf.zip"
    // is None.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"png" || ext == u"bmp")
        return PreviewKind::Image;
    if (ext == u"pdf")
        return PreviewKind::Pdf;
    if (ext == u"doc" || ext == u"docx" || ext == u"rtf" || ext == u"txt")
        return PreviewKind::TextDocument;
    if (ext == u"xlsx" || ext == u"xls" || ext == u"ods")
        return PreviewKind::Workbook;
    return PreviewKind::None;
}

QList<PreviewFile> previewableFiles(const QSqlDatabase &db, qint64 documentId)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select nazwa, nazwa_pliku, id, coalesce(wersja, 0), coalesce(cert_id, 0) "
                                             "from pliki where sys_deleted = 'no' and (transfer is null or "
                                             "transfer = 'no') and dokument_id = ? order by nazwa, id"),
                              {documentId}, db::Access::Read);
    QList<PreviewFile> files;
    while (q.next()) {
        PreviewFile file;
        file.Description = q.value(0).toString();
        file.FileName = q.value(1).toString();
        file.RecordID = q.value(2).toInt();
        file.Version = q.value(3).toInt();
        file.CertID = q.value(4).toInt();
        // Kinds are decided by previewKindOf alone, so the list and the viewer cannot disagree
        // about an extension.
        if (previewKindOf(file.FileName) != PreviewKind::None)
            files.append(file);
    }
    return files;
}

PreviewCache::PreviewCache() : PreviewCache(offlineCachePath()) {}

PreviewCache::PreviewCache(QString folder, QString database)
    : m_folder(std::move(folder)), m_database(std::move(database))
{}

QString PreviewCache::entryPath(int id, int version) const
{
    const QString name = QStringLiteral("%1_%2.cache").arg(id).arg(version);
    return QDir(m_folder).filePath(m_database.isEmpty() ? name : m_database + QLatin1Char('_') + name);
}

QString previewCacheKey(const QSqlDatabase &db)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select coalesce(inet_server_addr()::text, ''), "
                                             "coalesce(inet_server_port(), 0), current_database(), D.oid::bigint "
                                             "from pg_database D where D.datname = current_database()"),
                              {}, db::Access::Read);
    // Joins what the client dialled with what the server reports about itself. The zero bytes
    // between the parts keep host "a1" with port 2 apart from host "a" with port 12. The oid is
    // the part that changes when a database is dropped and created again under its old name.
    QByteArray identity = db.hostName().toUtf8() + '\0' + QByteArray::number(db.port());
    if (q.next())
        for (int i = 0; i < 4; ++i)
            identity += '\0' + q.value(i).toString().toUtf8();
    // 16 hex digits keep 64 bits of the hash and contain nothing a file name forbids.
    return QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
}

std::optional<QByteArray> PreviewCache::read(int id, int version) const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    QFile file(entryPath(id, version));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(HeaderSize);
    // A file shorter than the header gets length -1, which fails the next test without its bytes
    // being interpreted.
    const qint64 length = header.size() == HeaderSize ? qFromLittleEndian<qint64>(header.constData() + 8) : -1;
    // The length is compared with the file's size first, so a truncated entry is rejected before
    // its content is read and hashed.
    if (header.startsWith(CacheMagic) && length >= 0 && length == file.size() - HeaderSize) {
        QByteArray stored = file.readAll();
        if (stored.size() == length && hashOf(stored) == header.mid(16))
            return stored;
    }
    file.close();
    file.remove();
    return std::nullopt;
}

bool PreviewCache::write(int id, int version, const QByteArray &stored) const
{
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    QSaveFile file(entryPath(id, version));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray header = CacheMagic;
    // Makes room for the length; bytes 8 to 15 hold no defined value until the next statement
    // fills them.
    header.resize(16);
    qToLittleEndian<qint64>(stored.size(), header.data() + 8);
    header += hashOf(stored);
    // Stops at the first failed write. Without commit() the temporary file is discarded and an
    // earlier entry of that name stays as it was.
    return file.write(header) == header.size() && file.write(stored) == stored.size() && file.commit();
}

void PreviewCache::remove(int id, int version) const
{
    QFile::remove(entryPath(id, version));
}

DatabasePreviewSource::DatabasePreviewSource(QString connectionName, KeyProfiles profiles,
                                             std::function<void(const QSqlDatabase &)> bind, TransferMember member)
    : m_cloneOf(std::move(connectionName)), m_profiles(std::move(profiles)), m_bind(std::move(bind)),
      m_member(member)
{}

DatabasePreviewSource::~DatabasePreviewSource()
{
    if (m_name.isEmpty())
        return;
    {
        // The handle lives in its own block because removeDatabase requires that no QSqlDatabase
        // object still refers to the connection. The false keeps the lookup from opening it.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DatabasePreviewSource::connection()
{
    if (m_name.isEmpty()) {
        // Qt ties a connection to the thread that created it, so the clone is made on first use
        // rather than in the constructor. The random part of the name lets several sources exist
        // side by side.
        m_name = QStringLiteral("arvena-preview-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSqlDatabase db = QSqlDatabase::cloneDatabase(m_cloneOf, m_name);
        if (!db.open())
            throw Exception(db::errorText(db.lastError()));
        db::applySessionSettings(db);
        if (m_bind)
            m_bind(db);
    }
    return QSqlDatabase::database(m_name, false);
}

PreviewSource::Row DatabasePreviewSource::fileParams(int id)
{
    // The member's table is one of the program's own names, never data.
    QSqlQuery q = db::execute(connection(),
                              QStringLiteral("select transfer, coalesce(cert_id, 0), nazwa_pliku, "
                                             "coalesce(octet_length(plik), 0) from %1 where id = ?")
                                  .arg(transferDescriptor(m_member).table),
                              {id}, db::Access::Read);
    Row row;
    if (!q.next())
        return row;
    row.found = true;
    // A null transfer converts to an empty text and so counts as not in transfer, as in
    // previewableFiles.
    row.inTransfer = q.value(0).toString() == u"yes";
    row.certId = q.value(1).toInt();
    row.fileName = q.value(2).toString();
    row.storedSize = q.value(3).toLongLong();
    return row;
}

bool DatabasePreviewSource::keyKnown(int certId)
{
    return m_profiles.CertificateExists(certId);
}

QByteArray DatabasePreviewSource::storedBytes(int id)
{
    EventLoopWaiter waiter;
    FileTransfer transfer(connection(), m_profiles, waiter);
    TransferFlags flags;
    QByteArray stored;
    // EmptyFile is no error here: the bytes stay empty and loadForPreview reports Empty.
    if (transfer.readStored(m_member, id, stored, flags) == TransferFlag::DecryptionError)
        throw Exception(transfer.lastError());
    return stored;
}

QByteArray DatabasePreviewSource::decode(int certId, const QByteArray &stored)
{
    EventLoopWaiter waiter;
    // Decoding touches no database, so an invalid connection is enough and a cached file can be
    // shown without opening one.
    FileTransfer transfer(QSqlDatabase(), m_profiles, waiter);
    TransferFlags flags;
    TMemoryStream content;
    // The same decoding member serves whichever file table the source reads, since only the key
    // and the bytes matter here.
    if (transfer.decode(TransferMember::DokumentyNowyDecodeFile, certId, stored, content, flags)
        != TransferFlag::FileTransferFinished)
        throw Exception(transfer.lastError());
    return content.bytes();
}

namespace {

PreviewLoad refused(PreviewLoad load, const char *polish)
{
    load.outcome = PreviewLoad::Outcome::Refused;
    load.message = text(polish);
    load.content.clear();
    return load;
}

// Reads the row and its bytes, caching them; the stored bytes, or the load
// that ends here.
std::variant<QByteArray, PreviewLoad> fetch(PreviewSource &source, const PreviewCache &cache, PreviewLoad load)
{
    const PreviewSource::Row row = source.fileParams(load.file.RecordID);
    if (!row.found) {
        load.outcome = PreviewLoad::Outcome::Empty;
        return load;
    }
    load.file.CertID = row.certId;
    load.file.FileName = row.fileName;
    if (row.inTransfer)
        return refused(load, "Wybrany plik jest aktualnie przesyłany na serwer. Spróbuj później.");
    if (!source.keyKnown(row.certId))
        return refused(load, "Nie masz uprawnień do otwarcia tego pliku.");
    // A file too large for the preview is neither read nor cached.
    if (row.storedSize > PreviewSizeLimit) {
        load.outcome = PreviewLoad::Outcome::TooLarge;
        return load;
    }
    QByteArray stored = source.storedBytes(load.file.RecordID);
    // Empty content gets no entry, so the next preview asks the row again. A failed write is
    // ignored; the bytes in hand are still shown.
    if (!stored.isEmpty())
        cache.write(load.file.RecordID, load.file.Version, stored);
    return stored;
}

} // namespace

PreviewLoad loadForPreview(PreviewSource &source, const PreviewCache &cache, const PreviewFile &file)
{
    PreviewLoad load;
    load.file = file;
    try {
        // The second round exists for a cached entry that passes its checksum but does not decode:
        // round 0 removes it, round 1 skips the cache and fetches. Bytes that came from the
        // database in round 0 are not fetched twice; their failure ends the load at once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The version is part of the entry's name, so a caller passing a newer version misses
            // the old entry.
            std::optional<QByteArray> stored = attempt == 0 ? cache.read(file.RecordID, file.Version) : std::nullopt;
            load.fromCache = stored.has_value();
            if (!stored) {
                auto fetched = fetch(source, cache, load);
                if (auto *ended = std::get_if<PreviewLoad>(&fetched))
                    return *ended;
                stored = std::get<QByteArray>(std::move(fetched));
            }
            if (stored->isEmpty()) {
                load.outcome = PreviewLoad::Outcome::Empty;
                return load;
            }
            // Repeats fetch's size check for cached bytes, which never passed it. Exactly 5242880
            // bytes are still previewed.
            if (stored->size() > PreviewSizeLimit) {
                load.outcome = PreviewLoad::Outcome::TooLarge;
                return load;
            }
            try {
                load.content = source.decode(load.file.CertID, *stored);
                load.outcome = load.content.isEmpty() ? PreviewLoad::Outcome::Empty : PreviewLoad::Outcome::Shown;
                return load;
            } catch (const std::exception &) {
                // An entry that does not decode is fetched again once.
                cache.remove(file.RecordID, file.Version);
                if (!load.fromCache)
                    return refused(load, "Błąd przy deszyfracji pliku.");
            }
        }
        return refused(load, "Błąd przy deszyfracji pliku.");
    } catch (const std::exception &) {
        // Failures outside decoding end here, such as a connection that does not open or a query
        // that fails.
        return refused(load, "Nie udało się pobrać pliku z bazy danych.");
    }
}

} // namespace arvena::documents
