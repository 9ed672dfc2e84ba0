/*
 * Moves file contents between memory and the file tables, and manages the folders that hold
 * decoded copies on disk. Both ways of adding plain content meet in storeContent, which codes the
 * bytes and passes them to insertRow; reading fetches the row first and decodes it afterwards. The
 * transfer methods share one result, the flag and message set through finish, so a caller has to
 * look at it before the next transfer on the same object. The folder functions at the end need no
 * database: writeDecryptedCopy creates files in the same folders that the deleting functions
 * empty.
 */
#include "shell/core/services/storedfiles.h"

#include "platform/db/blobtransfer.h"
#include "shell/core/helpers/shellopen.h"
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/services/storedcontent.h"
#include "storage/memorystream.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

namespace arvena {

namespace {

// storedFileTable picks entries by position, so the order here must match its switch. The last two
// texts are pasted into the insert statement of insertRow: each starts with its own comma, and
// both must name the same number of items. For "pliki" the column list ends in "transfer, wersja"
// and the values in "'no', 0".
const StoredFileTable FileTables[] = {
    {QStringLiteral("kontrahenci_pliki"), QStringLiteral("kontrahent_id"), QStringLiteral(", przypomnienie"),
     QStringLiteral(", 'no'")},
    {QStringLiteral("pliki"), QStringLiteral("dokument_id"), QStringLiteral(", wersja"), QStringLiteral(", 0")},
    {QStringLiteral("postepowania_etapy_pliki"), QStringLiteral("postepowanie_etap_id"), {}, {}},
    {QStringLiteral("szablony_postepowan_pliki"), QStringLiteral("szablon_id"), {}, {}},
};

// Runs `work` on a thread of its own and waits for it without processing
// events; its exception reaches the caller.
template <class Work>
auto offThisThread(Work work)
{
    // The get() blocks until the work is done, which is why callers may capture their local
    // variables by reference.
    return std::async(std::launch::async, std::move(work)).get();
}

} // namespace

// " D#1234 " gives symbol D and id 1234. "D#" is too short, "X#12" names no table, and
// "D#99999999999" fails because toInt reports the overflow. "D#-5" is accepted here;
// InternalReadFileToStream refuses ids below 1 itself.
std::optional<FileIdentifier> ParseFileIdentifier(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() < 3 || t.at(1) != u'#' || !storedFileTable(t.at(0)))
        return std::nullopt;
    // Digits only: toInt would also take blanks and a plus sign.
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    const QString number = t.mid(2);
    bool ok = false;
    const int id = number.toInt(&ok);
    if (!ok || !integer.match(number).hasMatch())
        return std::nullopt;
    return FileIdentifier{t.at(0), id};
}

const StoredFileTable *storedFileTable(QChar symbol)
{
    switch (symbol.unicode()) {
    case u'C':
        return &FileTables[0];
    case u'D':
        return &FileTables[1];
    case u'P':
        return &FileTables[2];
    case u'S':
        return &FileTables[3];
    default:
        return nullptr;
    }
}

StoredFiles::StoredFiles(QSqlDatabase db, KeyProfiles profiles, int userId)
    : m_db(std::move(db)), m_profiles(std::move(profiles)), m_userId(userId)
{}

// Without a second argument the message becomes empty, so an error from an earlier transfer does
// not outlive the start of the next one.
void StoredFiles::finish(TransferFlag result, const QString &error)
{
    m_lastTransfer = result;
    m_lastError = error;
}

// A return of 0 with the flag still None means that nothing was tried: an unknown symbol, an owner
// id below 1, or a path that is no readable file. SaveError marks content that is too large or
// could not be coded or written.
int StoredFiles::AddFile(const QString &fileName, QChar tableSymbol, int subId, const QString &windowIdentifier)
{
    finish(TransferFlag::None);
    const StoredFileTable *table = storedFileTable(tableSymbol);
    const QFileInfo info(fileName);
    if (!table || subId <= 0 || !info.isFile())
        return 0;
    if (const auto tooLarge = checkStorableFile(fileName)) {
        finish(TransferFlag::SaveError, *tooLarge);
        return 0;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QByteArray plain = file.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a partly
    // read file from a complete one.
    if (file.error() != QFileDevice::NoError)
        return 0;
    file.close();
    const int id = storeContent(plain, info.fileName(), storedFileDescription(fileName), *table, subId);
    if (id > 0)
        registerWorkbook(plain, info.fileName(), tableSymbol, id, windowIdentifier);
    return id;
}

// The file is stored whatever the registry makes of it.
void StoredFiles::registerWorkbook(const QByteArray &content, const QString &fileName, QChar tableSymbol, int id,
                                   const QString &windowIdentifier)
{
    // Contractor files and template files are never offered to the registry, whatever their
    // format.
    if (!m_workbooks || (tableSymbol != QLatin1Char('D') && tableSymbol != QLatin1Char('P')))
        return;
    try {
        if (m_workbooks->AllowedFileFormat(fileName))
            m_workbooks->OpenDatasheetFromStream(content, windowIdentifier, fileName,
                                                 tableSymbol + QStringLiteral("#") + QString::number(id));
    } catch (const std::exception &) {
    }
}

// The stream pointer is tested before its size is asked for. Unlike AddFile, this refuses empty
// content and leaves the flag at None for it.
int StoredFiles::InternalAddFileFromStream(TMemoryStream *stream, const QString &fileName,
                                           const QString &fileDescription, QChar tableSymbol, int subId)
{
    finish(TransferFlag::None);
    const StoredFileTable *table = storedFileTable(tableSymbol);
    if (!stream || stream->size() == 0 || fileName.trimmed().isEmpty() || fileDescription.trimmed().isEmpty() || !table
        || subId <= 0)
        return 0;
    if (const auto tooLarge = checkStorableSize(stream->size())) {
        finish(TransferFlag::SaveError, *tooLarge);
        return 0;
    }
    return storeContent(stream->bytes(), fileName, fileDescription, *table, subId);
}

// The content is coded before the row is written, and the row is written with
// it in one statement: no other client ever sees a row without content, and a
// failed coding leaves no row behind.
int StoredFiles::storeContent(const QByteArray &plain, const QString &fileName, const QString &description,
                              const StoredFileTable &table, int subId)
{
    const QString key = m_profiles.GetBinaryDataPassword(0);
    if (key.isEmpty()) {
        // An empty key would store the content unencrypted.
        finish(TransferFlag::SaveError, QStringLiteral("No data key is configured ([Database] BinaryDataPassword)."));
        return 0;
    }
    QByteArray stored;
    try {
        stored = offThisThread([&plain, &key] { return codeStoredContent(plain, key); });
    } catch (const std::exception &e) {
        finish(TransferFlag::SaveError, QString::fromUtf8(e.what()));
        return 0;
    }
    // An exception from the insert passes through before finish is reached, so the flag then still
    // has the None set by the calling method.
    const int id = insertRow(stored, fileName, description, table, subId);
    finish(id > 0 ? TransferFlag::FileTransferFinished : TransferFlag::SaveError);
    return id;
}

// Leaves lastTransfer() and lastError() untouched, so they still describe the previous transfer.
// The bytes are written as they come, without a check that they are coded.
int StoredFiles::insertStored(const QByteArray &stored, const QString &fileName, const QString &description,
                              QChar tableSymbol, int subId)
{
    const StoredFileTable *table = storedFileTable(tableSymbol);
    return table && subId > 0 ? insertRow(stored, fileName, description, *table, subId) : 0;
}

int StoredFiles::insertRow(const QByteArray &stored, const QString &fileName, const QString &description,
                           const StoredFileTable &table, int subId)
{
    // Only names from the fixed table list are put into the SQL text. The file name, description
    // and content travel as parameters, and their order in the list below has to follow $1 to $5.
    const QString sql = QStringLiteral("insert into %1 (data_dodania, %2, nazwa_pliku, nazwa, sys_user, plik, "
                                       "transfer%3) values (current_date, $1, $2, $3, $4, $5, 'no'%4) returning id")
                            .arg(table.table, table.ownerColumn, table.extraColumns, table.extraValues);
    const db::BinaryResult inserted = db::executeBinary(m_db, sql, {subId, fileName, description, m_userId, stored});
    return inserted.rowCount() > 0 ? int(inserted.integer(0, 0)) : 0;
}

QString storedFileDescription(const QString &path)
{
    return QFileInfo(path).completeBaseName().replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The two output strings are assigned only on success. A database error leaves through the
// exception with the stream already emptied and the flag at None.
bool StoredFiles::InternalReadFileToStream(QChar tableSymbol, int fileId, TMemoryStream *stream, QString &fileName,
                                           QString &fileDescription)
{
    finish(TransferFlag::None);
    const StoredFileTable *table = storedFileTable(tableSymbol);
    if (!table || fileId <= 0 || !stream)
        return false;
    stream->clear();
    const db::BinaryResult row =
        db::executeBinary(m_db,
                          QStringLiteral("select nazwa_pliku, nazwa, plik, coalesce(cert_id, 0) from %1 "
                                         "where id = $1 and transfer = 'no' and sys_deleted = 'no'")
                              .arg(table->table),
                          {fileId}, db::Access::Read);
    // This is a view into the memory of `row`, so `row` has to live until decoding has finished. A
    // missing row and a row without content both end as EmptyFile.
    const QByteArrayView stored = row.rowCount() > 0 ? row.bytes(0, 2) : QByteArrayView();
    if (stored.isEmpty()) {
        finish(TransferFlag::EmptyFile);
        return false;
    }
    // A row coded under a certificate profile needs that profile's key.
    const int certId = int(row.integer(0, 3));
    // A cert_id of 7 takes the key of profile 7; null, which the query turns into 0, takes profile
    // 0.
    const QString key = m_profiles.GetBinaryDataPassword(certId > 0 ? certId : 0);
    try {
        offThisThread([&stored, &key, stream] { decodeStoredContent(stored, key, *stream); });
    } catch (const std::exception &e) {
        // Decoding may fail after part of the content was written, and that part must not reach
        // the caller.
        stream->clear();
        finish(TransferFlag::DecryptionError, QString::fromUtf8(e.what()));
        return false;
    }
    const QString name = row.text(0, 0);
    const QString description = row.text(0, 1);
    fileName = name;
    fileDescription = description;
    finish(TransferFlag::FileTransferFinished);
    return true;
}

namespace {

QString subFolderOf(TempFolder folder)
{
    switch (folder) {
    case TempFolder::Attachments:
        return QStringLiteral("Vantorel/ARVNFLAT");
    case TempFolder::Editing:
        return QStringLiteral("Vantorel/ARVNFLED");
    case TempFolder::Previews:
        return QStringLiteral("Vantorel/ARVNFLPR");
    case TempFolder::Other:
        break;
    }
    return QStringLiteral("Vantorel/Arvena");
}

// Opened without following a link in its last part; the parts above it are
// the user's own private folders.
void emptyFolder(const QString &path)
{
    if (path.isEmpty())
        return;
    // A trailing "/" would make the system follow a link in spite of O_NOFOLLOW.
    QString name = path;
    // Stops at one character so that the root path "/" does not become an empty name.
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const int dirFd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    // From here on the directory stream owns dirFd and closedir closes it; only when fdopendir
    // fails must it be closed by hand.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        // The entry itself is examined, not what a link points to: a link to a folder is therefore
        // removed, while real folders, among them "." and "..", are skipped.
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

QString randomPart()
{
    static const char Letters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    QString text;
    // The array's closing zero is left out of the count, so the bound is 32. Ten draws from 32
    // characters give 2^50 possible texts.
    for (int i = 0; i < 10; ++i)
        text += QLatin1Char(Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))]);
    return text;
}

} // namespace

QString tempFolderPath(TempFolder folder)
{
    return GetTempFileNameUnique(QString(), subFolderOf(folder));
}

QString offlineCachePath()
{
    return GetLocalFileName(QString(), false, QStringLiteral("Vantorel/Arvena/Cache"));
}

void DeleteFilesFromAttachmentTempDir()
{
    emptyFolder(tempFolderPath(TempFolder::Attachments));
}

void DeleteFilesFromEditingTempDir()
{
    emptyFolder(tempFolderPath(TempFolder::Editing));
}

void DeleteFilesFromTempDir()
{
    for (TempFolder folder : {TempFolder::Previews, TempFolder::Attachments, TempFolder::Editing, TempFolder::Other})
        emptyFolder(tempFolderPath(folder));
}

void DeleteOfflineData()
{
    emptyFolder(offlineCachePath());
    DeleteFilesFromTempDir();
}

QString writeDecryptedCopy(TempFolder folder, const QString &fileName, const QByteArray &content)
{
    const QString base = tempFolderPath(folder);
    const QString plain = PlainFileName(fileName);
    if (base.isEmpty() || plain.isEmpty())
        return {};
    // "offer.v2.pdf" splits into "offer.v2" and ".pdf". A name whose only dot comes first, such as
    // ".profile", counts as all stem, and the random part goes at its end.
    const qsizetype dot = plain.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? plain.left(dot) : plain;
    const QString ext = dot > 0 ? plain.mid(dot) : QString();
    for (int attempt = 0; attempt < 5; ++attempt) {
        // No separator is inserted, so the folder path has to end with one.
        const QString path = base + stem + QLatin1Char('.') + randomPart() + ext;
        // O_EXCL makes the call fail if the name exists, even as a dangling link, so an existing
        // file is never overwritten. Only that failure leads to another attempt with a new random
        // part; other errors end the function.
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        QFile file;
        // write may only fill QFile's buffer, so a full disk can show up as late as flush. After a
        // failure the incomplete copy is deleted.
        const bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
                             && file.write(content) == content.size() && file.flush();
        file.close();
        if (written)
            return path;
        ::unlink(QFile::encodeName(path).constData());
        return {};
    }
    return {};
}

} // namespace arvena
