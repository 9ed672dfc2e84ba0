#pragma once
#include "shell/core/services/keyprofiles.h"
#include "shell/core/services/storedcontent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>

namespace arvena {
class TMemoryStream;
}
namespace arvena::db {
class BinaryResult;
}

namespace arvena::documents {

// The completion flags a starting window waits on. Exactly one of the four is
// ever set per run: the first to be set wins and later ones are ignored. A
// flag is set with release ordering after every effect on the window's
// stream, and read with acquire ordering.
class TransferFlags {
public:
    void reset();
    // Sets `flag` unless a flag is set already; true when this call set it.
    bool set(TransferFlag flag);
    void setFileLoadedFromDatabase() { m_loaded.store(true, std::memory_order_release); }

    TransferFlag outcome() const { return TransferFlag(m_outcome.load(std::memory_order_acquire)); }
    bool isSet() const { return outcome() != TransferFlag::None; }
    bool EmptyFile() const { return outcome() == TransferFlag::EmptyFile; }
    bool DecryptionError() const { return outcome() == TransferFlag::DecryptionError; }
    bool FileTransferFinished() const { return outcome() == TransferFlag::FileTransferFinished; }
    bool SaveError() const { return outcome() == TransferFlag::SaveError; }
    // Open and preview loads: the blob has been read and decoding has begun.
    bool FileLoadedFromDatabase() const { return m_loaded.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_outcome{int(TransferFlag::None)};
    std::atomic<bool> m_loaded{false};
};

// How the starter's wait treats the user's input: the record windows stay
// responsive; the document window, the registers and the main window's file
// services drop input until the transfer ends.
enum class WaitMode {
    Dispatching,
    DiscardingInput
};

// The starter's side of the wait. waitFor returns once `flags` holds a flag,
// calling `turn` on every round (a progress text follows
// FileLoadedFromDatabase there).
class TransferWaiter {
public:
    virtual ~TransferWaiter() = default;
    virtual void waitFor(const TransferFlags &flags, WaitMode mode, const std::function<void()> &turn) = 0;
};

// Waits in a nested event loop of the running application: timers and
// painting go on; with DiscardingInput keyboard, mouse, wheel and touch input
// is swallowed meanwhile, never delivered later. Without an application the
// thread just sleeps between looks at the flags.
class EventLoopWaiter : public TransferWaiter {
public:
    void waitFor(const TransferFlags &flags, WaitMode mode, const std::function<void()> &turn) override;
};

// The coding of the container, replaceable in tests.
class ContentCoder {
public:
    virtual ~ContentCoder() = default;
    virtual QByteArray code(const QByteArray &plain, const QString &key) const;
    virtual void decode(QByteArrayView stored, const QString &key, TMemoryStream &target) const;
};

// The blob threads of the file windows, the previews and the main window, one
// member each; TransferDescriptor says how each one differs.
enum class TransferMember {
    PlikiDokumentuNowyLoadFile,
    PlikiDokumentuNowySaveFile,
    PlikiSzablonuNowyLoadFile,
    PlikiSzablonuNowySaveFile,
    SzablonyDokumentowNowyLoadFile,
    SzablonyDokumentowNowySaveFile,
    PlikiEtapuPostepowaniaNowyLoadFile,
    PlikiEtapuPostepowaniaNowySaveFile,
    PlikiKontrahentaNowyLoadFile,
    PlikiKontrahentaNowySaveFile,
    DokumentyNowyLoadFile,
    DokumentyLoadFile,
    PostepowaniaLoadFile,
    DokumentyNowyDecodeFile,
    DokumentyDecodeFile,
    MainSaveFile,
    MainLoadFile
};

struct TransferDescriptor {
    enum class Operation {
        Load,   // reads `plik` of a row and decodes it
        Save,   // codes the content and writes it into `plik` of a row
        Decode  // decodes stored bytes the caller holds; no database
    };
    enum class KeySource {
        RowProfile,    // the profile the caller names (the row's or its editor's cert_id)
        DefaultProfile // always profile 0
    };
    const char *name; // "Unit.TClass"
    Operation operation;
    QString table; // empty for Decode and for Main's members (the caller's table)
    KeySource key;
    bool pause;            // 1000 ms before success
    WaitMode wait;         // the record windows' members dispatch, the others drop input
    bool reportsLoaded;    // sets FileLoadedFromDatabase before decoding
    bool liveRowsOnly;     // reads only a row with transfer 'no' and sys_deleted 'no'
    bool clearsTransfer;   // the write also sets transfer = 'no'
};
const TransferDescriptor &transferDescriptor(TransferMember member);

// A disk file stored by FileTransfer::add.
struct AddedFile {
    int id = 0;       // the new row; 0 when none was written
    QString fileName; // without folder
    QByteArray plain; // the content stored, for the workbooks of a document
    QString refusal;  // why nothing was stored (translated); empty when the file could not be read
};

// One blob transfer at a time: the SQL runs on the calling thread, which owns
// the connection; the coding, the decoding and the pause run on a worker
// thread while the waiter waits for the flags in the member's wait mode. So
// no other thread ever uses the connection, and since the container's coder
// keeps no state between containers, whatever a dispatching wait lets run
// (a timer, another window) may code a container meanwhile. Every path ends with exactly
// one flag set: a database error, a refused size, an exception of the coder
// (memory running out included) become DecryptionError or SaveError.
// Nothing is thrown and no message is shown: the starter reads the flag and
// lastError().
class FileTransfer {
public:
    FileTransfer(QSqlDatabase db, KeyProfiles profiles, TransferWaiter &waiter);

    // Reads row `id`'s content into `target` (emptied first): EmptyFile for
    // no row or no content, FileTransferFinished, or DecryptionError with an
    // empty target. The file name and description of the row (Main.TLoadFile)
    // are in fileName() / fileDescription() afterwards.
    // Main's members read and write the file table of `tableSymbol` (C, D,
    // P, S as storedFileTable has them); every other member has its own.
    TransferFlag load(TransferMember member, int id, int certId, TMemoryStream &target, TransferFlags &flags,
                      QChar tableSymbol = QLatin1Char('D'));
    // Row `id`'s stored bytes as they are (the coded container), for a cache
    // of them: EmptyFile for no row or no content, FileTransferFinished, or
    // DecryptionError when the row cannot be read. Nothing is decoded.
    TransferFlag readStored(TransferMember member, int id, QByteArray &stored, TransferFlags &flags,
                            QChar tableSymbol = QLatin1Char('D'));
    // Stores the whole of `source` as row `id`'s content in one statement:
    // FileTransferFinished, or SaveError with the row as it was (content and
    // `wersja`). Content above sizeLimit() is refused before it is coded.
    TransferFlag save(TransferMember member, int id, int certId, const TMemoryStream &source, TransferFlags &flags,
                      QChar tableSymbol = QLatin1Char('D'));
    // Stores disk file `path` as a new row of owner `ownerId` in the file
    // table of `tableSymbol`, named and coded as the main window's file
    // service stores one (profile 0). A file above sizeLimit() is refused
    // from its size before anything is read; reading and coding run on the
    // worker while the waiter dispatches, so the caller's progress stays
    // live. When `cancelled` answers true once the coding is done, nothing
    // is written. FileTransferFinished with the new id in `added`, or
    // SaveError with no row.
    TransferFlag add(const QString &path, QChar tableSymbol, int ownerId, int userId, AddedFile &added,
                     TransferFlags &flags, const std::function<bool()> &cancelled = {});
    // Decodes stored bytes into `target`: FileTransferFinished (empty bytes
    // give an empty target) or DecryptionError.
    TransferFlag decode(TransferMember member, int certId, QByteArrayView stored, TMemoryStream &target,
                        TransferFlags &flags);

    // Not owned; nullptr restores the container's coding.
    void setCoder(const ContentCoder *coder);
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }
    qint64 sizeLimit() const { return m_sizeLimit; }
    // The pause of the record windows' members.
    void setPauseMs(int ms) { m_pauseMs = ms; }
    // Called on every turn of the wait (a progress text, say).
    void setOnWaitTurn(std::function<void()> turn);

    // Why the last transfer failed, for a log or a message: the coder's or
    // the database's text, or the translated refusal of a too large file.
    const QString &lastError() const { return m_lastError; }
    const QString &fileName() const { return m_fileName; }
    const QString &fileDescription() const { return m_fileDescription; }

private:
    QString keyOf(const TransferDescriptor &descriptor, int certId) const;
    void begin(TransferFlags &flags);
    // Runs `work` on a thread of its own while the waiter waits for `flags`:
    // `success` once it returns, `failure` for whatever it throws.
    void offThread(WaitMode wait, TransferFlags &flags, TransferFlag success, TransferFlag failure,
                   const std::function<void()> &work);
    // Reads and codes disk file `path` on the worker; false (with the
    // refusal in `added`) when it could not be.
    bool codeDiskFile(const QString &path, AddedFile &added, QByteArray &stored);
    void decodeOffThread(const TransferDescriptor &descriptor, QByteArrayView stored, const QString &key,
                         TMemoryStream &target, TransferFlags &flags);
    TransferFlag finishRead(const TransferFlags &flags, TMemoryStream &target);
    // The row's `plik`, `nazwa_pliku` and `nazwa` (no row: no result row).
    db::BinaryResult selectRow(const TransferDescriptor &descriptor, int id, QChar tableSymbol) const;
    // The table the member works on; throws for a symbol of no file table.
    static QString tableOf(const TransferDescriptor &descriptor, QChar tableSymbol);
    void writeRow(const TransferDescriptor &descriptor, const QString &table, int id, const QByteArray &stored);
    void pauseIf(const TransferDescriptor &descriptor) const;

    QSqlDatabase m_db;
    KeyProfiles m_profiles;
    TransferWaiter &m_waiter;
    const ContentCoder *m_coder;
    qint64 m_sizeLimit;
    int m_pauseMs = 1000;
    std::function<void()> m_turn;
    QString m_lastError;
    QString m_fileName;
    QString m_fileDescription;
};

} // namespace arvena::documents
