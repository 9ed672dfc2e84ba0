#pragma once
#include "shell/core/services/keyprofiles.h"
#include "shell/core/services/storedcontent.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace arvena {

class TMemoryStream;

// The file table of a one-letter symbol: C contractors, D documents,
// P proceeding stages, S proceeding templates.
struct StoredFileTable {
    QString table;
    QString ownerColumn;
    QString extraColumns; // set on a new row besides the common ones
    QString extraValues;
};
// Nullptr for a symbol that names no file table.
const StoredFileTable *storedFileTable(QChar symbol);

// A stored file named by text: a table symbol (C, D, P, S), "#" and the row id.
struct FileIdentifier {
    QChar symbol;
    int id = 0;
    QString text() const { return QString(symbol) + QLatin1Char('#') + QString::number(id); }
};
// The identifier the trimmed text is, or nothing: at least three characters,
// "#" second, a known symbol first and an integer after the "#".
std::optional<FileIdentifier> ParseFileIdentifier(const QString &text);

// The datasheet service as AddFile sees it: a workbook stored for a document
// or a proceeding stage is registered there too. That service belongs to the
// documents subsystem; until it is part of the program nothing is registered.
class WorkbookRegistry {
public:
    virtual ~WorkbookRegistry() = default;
    // Whether the service opens files of this name's format.
    virtual bool AllowedFileFormat(const QString &fileName) const = 0;
    // Registers the workbook under `identifier` ("D#1234"), waiting while the
    // service is busy.
    virtual void OpenDatasheetFromStream(const QByteArray &content, const QString &windowIdentifier,
                                         const QString &fileName, const QString &identifier) = 0;
};

// Stores file contents in the file tables as containers (compressed and
// encrypted with the data key of profile 0) and reads them back with the key
// of the profile the row names. Only the coding runs off the calling thread:
// every statement runs on the connection's own thread, which waits without
// processing events, so a window takes no input meanwhile. A database error
// while writing or reading the row reaches the caller; a failed coding is a
// result (0 or false, with lastTransfer() telling which).
class StoredFiles {
public:
    StoredFiles(QSqlDatabase db, KeyProfiles profiles, int userId);

    // Stores a disk file as a new row of the symbol's table for owner `subId`;
    // its description is the file name without folder and extension, "_" as
    // blanks. A workbook of a document or stage then goes to the workbook
    // registry, when one is set (its failure is ignored). The new row's id, or 0.
    int AddFile(const QString &fileName, QChar tableSymbol, int subId, const QString &windowIdentifier);
    // Writes content coded already (codeStoredContent with profile 0's key)
    // as a new row named `fileName`, described `description`. The new row's
    // id; a database error reaches the caller.
    int insertStored(const QByteArray &stored, const QString &fileName, const QString &description, QChar tableSymbol,
                     int subId);
    // Stores the stream's whole content (the caller keeps the stream). The
    // new row's id, or 0 when an argument is missing or the coding failed.
    int InternalAddFileFromStream(TMemoryStream *stream, const QString &fileName, const QString &fileDescription,
                                  QChar tableSymbol, int subId);
    // Replaces the stream's content by the row's decoded content, positioned
    // at 0, and gives the row's file name and description. False with an
    // empty stream when the row is missing, empty or does not decode.
    bool InternalReadFileToStream(QChar tableSymbol, int fileId, TMemoryStream *stream, QString &fileName,
                                  QString &fileDescription);

    // Not owned; nullptr: workbooks are not registered anywhere.
    void setWorkbookRegistry(WorkbookRegistry *registry) { m_workbooks = registry; }

    TransferFlag lastTransfer() const { return m_lastTransfer; }
    // The coder's message for SaveError and DecryptionError, or the refusal
    // of content too large to store (told before the file is read).
    const QString &lastError() const { return m_lastError; }

private:
    int storeContent(const QByteArray &plain, const QString &fileName, const QString &description,
                     const StoredFileTable &table, int subId);
    int insertRow(const QByteArray &stored, const QString &fileName, const QString &description,
                  const StoredFileTable &table, int subId);
    void finish(TransferFlag result, const QString &error = {});
    void registerWorkbook(const QByteArray &content, const QString &fileName, QChar tableSymbol, int id,
                          const QString &windowIdentifier);

    QSqlDatabase m_db;
    KeyProfiles m_profiles;
    int m_userId;
    TransferFlag m_lastTransfer = TransferFlag::None; // SaveError, FileTransferFinished, EmptyFile, DecryptionError
    QString m_lastError;
    WorkbookRegistry *m_workbooks = nullptr;
};

// The description AddFile gives a disk file: its name without folder and
// extension, "_" as blanks.
QString storedFileDescription(const QString &path);

// The client's temporary folders, under the user's private temporary folder.
enum class TempFolder {
    Attachments, // Vantorel/ARVNFLAT: mail attachments
    Editing,     // Vantorel/ARVNFLED: files being edited outside the client
    Previews,    // Vantorel/ARVNFLPR
    Other        // Vantorel/Arvena
};
// The folder's path (created, private to the user); empty when it cannot be made.
QString tempFolderPath(TempFolder folder);
// The offline cache, Vantorel/Arvena/Cache under the user's local data folder.
QString offlineCachePath();

// Emptying removes the files of a folder, links as links (never what they
// point to); sub-folders stay, and an entry that cannot go is passed over.
void DeleteFilesFromAttachmentTempDir();
void DeleteFilesFromEditingTempDir();
// Empties previews, attachments, files being edited and other files, in this
// order: at the main window's creation and destruction.
void DeleteFilesFromTempDir();
// Empties the offline cache, then the temporary folders.
void DeleteOfflineData();

// Writes a decoded copy of a stored file into a temporary folder under a name
// nobody can foresee ("<stem>.<random>.<ext>" of the plain name, a new file
// readable by the user only); the path, or empty when the name reduces to no
// plain name or the file could not be written.
QString writeDecryptedCopy(TempFolder folder, const QString &fileName, const QByteArray &content);

} // namespace arvena
