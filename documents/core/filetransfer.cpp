/*
 * Moves file content between database rows, memory and disk, coding or decoding it on the way. For
 * load, readStored, decode and save the caller names a TransferMember, whose entry in Members
 * supplies the operation, table, key source, pause and wait mode; add works from a disk path
 * instead. Database statements run on the calling thread, while coding, decoding and disk reading
 * run on a worker that the waiter waits for. A run starts by resetting the caller's TransferFlags
 * and the object's last error, file name and description, so one object serves one run at a time.
 * The first outcome set stands, which lets a guard add a failure at the end without overwriting a
 * success.
 */
#include "documents/core/filetransfer.h"

#include "platform/db/blobtransfer.h"
#include "shell/core/services/storedcontent.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/translation/translation.h"
#include "storage/memorystream.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace arvena::documents {

namespace {

using namespace Qt::StringLiterals;

using Operation = TransferDescriptor::Operation;
using KeySource = TransferDescriptor::KeySource;
constexpr auto Load = Operation::Load;
constexpr auto Save = Operation::Save;
constexpr auto Decode = Operation::Decode;
constexpr auto Row = KeySource::RowProfile;
constexpr auto Default = KeySource::DefaultProfile;
constexpr auto Dispatch = WaitMode::Dispatching;
constexpr auto Drop = WaitMode::DiscardingInput;

// The Part's seventeen thread classes, in the order of TransferMember: name,
// operation, table, key, pause, wait, FileLoadedFromDatabase, live rows only,
// clears `transfer`.
const TransferDescriptor Members[] = {
    {"PlikiDokumentuNowy.TLoadFile", Load, u"pliki"_s, Row, true, Dispatch, false, false, false},
    {"PlikiDokumentuNowy.TSaveFile", Save, u"pliki"_s, Row, true, Dispatch, false, false, false},
    {"PlikiSzablonuNowy.TLoadFile", Load, u"szablony_postepowan_pliki"_s, Row, true, Dispatch, false, false, false},
    {"PlikiSzablonuNowy.TSaveFile", Save, u"szablony_postepowan_pliki"_s, Row, true, Dispatch, false, false, false},
    {"SzablonyDokumentowNowy.TLoadFile", Load, u"szablony_dokumentow"_s, Row, true, Dispatch, false, false, false},
    {"SzablonyDokumentowNowy.TSaveFile", Save, u"szablony_dokumentow"_s, Row, true, Dispatch, false, false, false},
    {"PlikiEtapuPostepowaniaNowy.TLoadFile", Load, u"postepowania_etapy_pliki"_s, Row, true, Dispatch, false, false,
     false},
    {"PlikiEtapuPostepowaniaNowy.TSaveFile", Save, u"postepowania_etapy_pliki"_s, Row, true, Dispatch, false, false,
     false},
    {"PlikiKontrahentaNowy.TLoadFile", Load, u"kontrahenci_pliki"_s, Row, true, Dispatch, false, false, false},
    {"PlikiKontrahentaNowy.TSaveFile", Save, u"kontrahenci_pliki"_s, Row, true, Dispatch, false, false, false},
    {"DokumentyNowy.TLoadFile", Load, u"pliki"_s, Row, false, Drop, true, false, false},
    {"Dokumenty.TLoadFile", Load, u"pliki"_s, Row, false, Drop, true, false, false},
    {"Postepowania.TLoadFile", Load, u"postepowania_etapy_pliki"_s, Row, false, Drop, true, false, false},
    {"DokumentyNowy.TDecodeFile", Decode, QString(), Row, false, Drop, false, false, false},
    {"Dokumenty.TDecodeFile", Decode, QString(), Row, false, Drop, false, false, false},
    {"Main.TSaveFile", Save, QString(), Default, false, Drop, false, false, true},
    {"Main.TLoadFile", Load, QString(), Default, false, Drop, false, true, false},
};

// Whatever way a run ends, it ends with a flag: the failure, unless another
// flag was set first.
class OutcomeGuard {
public:
    OutcomeGuard(TransferFlags &flags, TransferFlag failure) : m_flags(flags), m_failure(failure) {}
    // Can run unconditionally, as a set outcome is not replaced. It fires after a return value has
    // been computed, so load and decode close the guard's block before finishRead reads the
    // outcome.
    ~OutcomeGuard() { m_flags.set(m_failure); }
    OutcomeGuard(const OutcomeGuard &) = delete;
    OutcomeGuard &operator=(const OutcomeGuard &) = delete;

private:
    TransferFlags &m_flags;
    TransferFlag m_failure;
};

// Eats the user's input while it is installed on the application.
class InputSwallower : public QObject {
protected:
    // Returning true stops delivery. Paint and timer events are no input events, so windows still
    // repaint and the waiting timer still fires.
    bool eventFilter(QObject *, QEvent *event) override { return event->isInputEvent(); }
};

// The polling period of both waits: the end of a run is noticed about this much late at worst,
// unless a turn takes longer.
constexpr auto WaitTurn = std::chrono::milliseconds(10);

const ContentCoder &containerCoder()
{
    // Built on first use and kept until the program ends, so a pointer to it stays valid for any
    // FileTransfer.
    static const ContentCoder coder;
    return coder;
}

QString messageOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// Flags are reused between runs; an outcome left from the last run would make every later set
// fail. Call it only when no worker can still set a flag.
void TransferFlags::reset()
{
    m_loaded.store(false, std::memory_order_release);
    m_outcome.store(int(TransferFlag::None), std::memory_order_release);
}

bool TransferFlags::set(TransferFlag flag)
{
    // The exchange succeeds only from None. After a worker has set FileTransferFinished, a guard's
    // DecryptionError finds a value other than None, returns false and changes nothing.
    int expected = int(TransferFlag::None);
    return flag != TransferFlag::None
           && m_outcome.compare_exchange_strong(expected, int(flag), std::memory_order_acq_rel);
}

void EventLoopWaiter::waitFor(const TransferFlags &flags, WaitMode mode, const std::function<void()> &turn)
{
    QCoreApplication *app = QCoreApplication::instance();
    // An event filter and a local loop on behalf of the application belong to its own thread.
    // Elsewhere the wait is a plain sleep loop, and the mode plays no part.
    if (!app || QThread::currentThread() != app->thread()) {
        while (!flags.isSet()) {
            if (turn)
                turn();
            std::this_thread::sleep_for(WaitTurn);
        }
        return;
    }
    // Declared outside the condition so that it lives through the loop. Removing it at the end is
    // harmless when it was never installed, since Qt ignores such a request.
    InputSwallower swallower;
    if (mode == WaitMode::DiscardingInput)
        app->installEventFilter(&swallower);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(WaitTurn);
    // The flag is polled rather than signalled, so the worker needs no event loop or connection.
    // The turn runs here, on the waiting thread.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (turn)
            turn();
        if (flags.isSet())
            loop.quit();
    });
    tick.start();
    // A worker may be done already, and then no loop is entered. If it finishes between this test
    // and exec, the next tick ends the loop.
    if (!flags.isSet())
        loop.exec();
    app->removeEventFilter(&swallower);
}

QByteArray ContentCoder::code(const QByteArray &plain, const QString &key) const
{
    return codeStoredContent(plain, key);
}

void ContentCoder::decode(QByteArrayView stored, const QString &key, TMemoryStream &target) const
{
    decodeStoredContent(stored, key, target);
}

const TransferDescriptor &transferDescriptor(TransferMember member)
{
    // The enumerator's value is the index and is not checked: a new TransferMember needs its entry
    // at the same position in Members.
    return Members[int(member)];
}

QString FileTransfer::tableOf(const TransferDescriptor &descriptor, QChar tableSymbol)
{
    // A table named by the descriptor wins and the symbol is ignored. The symbol counts only for
    // entries with an empty table, such as Main.TSaveFile.
    if (!descriptor.table.isEmpty())
        return descriptor.table;
    const StoredFileTable *table = storedFileTable(tableSymbol);
    if (!table)
        throw Exception(QStringLiteral("No file table has the symbol %1.").arg(tableSymbol));
    return table->table;
}

FileTransfer::FileTransfer(QSqlDatabase db, KeyProfiles profiles, TransferWaiter &waiter)
    : m_db(std::move(db)), m_profiles(std::move(profiles)), m_waiter(waiter), m_coder(&containerCoder()),
      m_sizeLimit(storableContentLimit())
{}

void FileTransfer::setCoder(const ContentCoder *coder)
{
    // Null restores the built-in coder, so m_coder is never null. A coder passed in is not owned
    // and must live as long as it is set.
    m_coder = coder ? coder : &containerCoder();
}

void FileTransfer::setOnWaitTurn(std::function<void()> turn)
{
    m_turn = std::move(turn);
}

QString FileTransfer::keyOf(const TransferDescriptor &descriptor, int certId) const
{
    // With RowProfile a certId of 7 gives profile 7 and -1 gives 0; with DefaultProfile a certId
    // of 7 also gives 0.
    const int profile = descriptor.key == KeySource::DefaultProfile || certId < 0 ? 0 : certId;
    return m_profiles.GetBinaryDataPassword(profile);
}

// Runs the work on a worker and returns only when it has ended. The outcome goes into flags, which
// must be unset on entry, or the wait would end at once and the result would be lost.
void FileTransfer::offThread(WaitMode wait, TransferFlags &flags, TransferFlag success, TransferFlag failure,
                             const std::function<void()> &work)
{
    // The jthread joins when it leaves scope, even if the waiter throws. That is what makes it
    // valid for the work to capture the caller's locals by reference.
    std::jthread worker([&] {
        try {
            work();
            flags.set(success);
        } catch (const std::exception &e) {
            // Stored before the flag is set, so whoever sees the failure finds its text. An
            // exception leaving the thread function would end the program, hence the catch-all
            // below.
            m_lastError = messageOf(e);
            flags.set(failure);
        } catch (...) {
            flags.set(failure);
        }
    });
    m_waiter.waitFor(flags, wait, m_turn);
}

void FileTransfer::pauseIf(const TransferDescriptor &descriptor) const
{
    // Blocks the thread it is called on, so it is called from within the worker's work and not
    // while events should be handled.
    if (descriptor.pause)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
}

void FileTransfer::begin(TransferFlags &flags)
{
    flags.reset();
    m_lastError.clear();
    m_fileName.clear();
    m_fileDescription.clear();
}

TransferFlag FileTransfer::load(TransferMember member, int id, int certId, TMemoryStream &target,
                                TransferFlags &flags, QChar tableSymbol)
{
    const TransferDescriptor &descriptor = transferDescriptor(member);
    begin(flags);
    {
        // Covers the row query as well as the decoding: a failed query also ends as
        // DecryptionError, and m_lastError tells the two apart.
        OutcomeGuard guard(flags, TransferFlag::DecryptionError);
        try {
            target.clear();
            if (descriptor.operation != Operation::Load)
                throw Exception(QStringLiteral("%1 reads no row.").arg(QLatin1String(descriptor.name)));
            const QString key = keyOf(descriptor, certId);
            const db::BinaryResult row = selectRow(descriptor, id, tableSymbol);
            // Only a view into row, which therefore has to stay alive until decodeOffThread has
            // returned.
            const QByteArrayView stored = row.rowCount() > 0 ? row.bytes(0, 0) : QByteArrayView();
            // A missing row and a row without content end alike. For Main.TLoadFile this includes
            // a row that is deleted or still in transfer, because the query filters those out.
            if (stored.isEmpty()) {
                flags.set(TransferFlag::EmptyFile);
            } else {
                m_fileName = row.text(0, 1);
                m_fileDescription = row.text(0, 2);
                // Kept apart from the outcome and set before decoding, so a turn during the wait
                // can tell that the database part is over.
                if (descriptor.reportsLoaded)
                    flags.setFileLoadedFromDatabase();
                decodeOffThread(descriptor, stored, key, target, flags);
            }
        } catch (const std::exception &e) {
            m_lastError = messageOf(e);
        } catch (...) {
        }
    }
    return finishRead(flags, target);
}

db::BinaryResult FileTransfer::selectRow(const TransferDescriptor &descriptor, int id, QChar tableSymbol) const
{
    // The column order is relied on by index: 0 the content, 1 and 2 the texts that load and
    // readStored keep as file name and description.
    QString sql =
        QStringLiteral("select plik, nazwa_pliku, nazwa from %1 where id = $1").arg(tableOf(descriptor, tableSymbol));
    if (descriptor.liveRowsOnly)
        sql += QStringLiteral(" and transfer = 'no' and sys_deleted = 'no'");
    return db::executeBinary(m_db, sql, {id}, db::Access::Read);
}

// Fetches the content as stored: no key is asked for and no worker started. The bytes can be
// handed to decode later, together with the row's certId.
TransferFlag FileTransfer::readStored(TransferMember member, int id, QByteArray &stored, TransferFlags &flags,
                                      QChar tableSymbol)
{
    const TransferDescriptor &descriptor = transferDescriptor(member);
    begin(flags);
    stored.clear();
    OutcomeGuard guard(flags, TransferFlag::DecryptionError);
    try {
        if (descriptor.operation != Operation::Load)
            throw Exception(QStringLiteral("%1 reads no row.").arg(QLatin1String(descriptor.name)));
        const db::BinaryResult row = selectRow(descriptor, id, tableSymbol);
        const QByteArrayView bytes = row.rowCount() > 0 ? row.bytes(0, 0) : QByteArrayView();
        if (bytes.isEmpty()) {
            flags.set(TransferFlag::EmptyFile);
        } else {
            // A real copy, because the view ends with row while the caller keeps the bytes.
            stored = bytes.toByteArray();
            m_fileName = row.text(0, 1);
            m_fileDescription = row.text(0, 2);
            flags.set(TransferFlag::FileTransferFinished);
        }
    } catch (const std::exception &e) {
        m_lastError = messageOf(e);
    } catch (...) {
    }
    return flags.outcome();
}

TransferFlag FileTransfer::decode(TransferMember member, int certId, QByteArrayView stored, TMemoryStream &target,
                                  TransferFlags &flags)
{
    const TransferDescriptor &descriptor = transferDescriptor(member);
    begin(flags);
    {
        OutcomeGuard guard(flags, TransferFlag::DecryptionError);
        try {
            target.clear();
            // A member of another operation starts no work, and the guard turns that into
            // DecryptionError. Empty input is no EmptyFile here: it finishes with an empty target.
            if (descriptor.operation == Operation::Decode)
                decodeOffThread(descriptor, stored, keyOf(descriptor, certId), target, flags);
        } catch (const std::exception &e) {
            m_lastError = messageOf(e);
        } catch (...) {
        }
    }
    return finishRead(flags, target);
}

// An empty stored form decodes to empty content.
void FileTransfer::decodeOffThread(const TransferDescriptor &descriptor, QByteArrayView stored, const QString &key,
                                   TMemoryStream &target, TransferFlags &flags)
{
    // The pause is part of the work, so FileTransferFinished comes only after it while the waiting
    // thread keeps taking turns. The worker writes to target, so a turn must not touch it.
    offThread(descriptor.wait, flags, TransferFlag::FileTransferFinished, TransferFlag::DecryptionError, [&] {
        if (!stored.isEmpty())
            m_coder->decode(stored, key, target);
        pauseIf(descriptor);
    });
}

TransferFlag FileTransfer::finishRead(const TransferFlags &flags, TMemoryStream &target)
{
    // A decoder that failed midway may have left part of the content; the caller gets either the
    // whole content or none. Needs the outcome settled, so it runs after the guard.
    if (!flags.FileTransferFinished()) {
        target.clear();
        m_fileName.clear();
        m_fileDescription.clear();
    }
    target.setPosition(0);
    return flags.outcome();
}

// Works in two steps, coding and then writing the row, and reports success only after both. A
// failure before the update leaves the row as it was.
TransferFlag FileTransfer::save(TransferMember member, int id, int certId, const TMemoryStream &source,
                                TransferFlags &flags, QChar tableSymbol)
{
    const TransferDescriptor &descriptor = transferDescriptor(member);
    begin(flags);
    OutcomeGuard guard(flags, TransferFlag::SaveError);
    try {
        if (descriptor.operation != Operation::Save)
            throw Exception(QStringLiteral("%1 writes no row.").arg(QLatin1String(descriptor.name)));
        const QByteArray &plain = source.bytes();
        // Checked before the key is fetched and the content coded, so oversized content costs no
        // work. The guard sets the caller's flag on this and the other early returns.
        if (const auto tooLarge = checkStorableSize(plain.size(), m_sizeLimit)) {
            m_lastError = *tooLarge;
            return TransferFlag::SaveError;
        }
        const QString table = tableOf(descriptor, tableSymbol);
        const QString key = keyOf(descriptor, certId);
        if (key.isEmpty()) {
            // An empty key would store the content unencrypted.
            m_lastError = TranslateText(QStringLiteral("Nie masz uprawnień do otwarcia tego pliku."));
            return TransferFlag::SaveError;
        }
        QByteArray stored;
        // Coding has flags of its own because the first outcome stands: FileTransferFinished in
        // the caller's flags would announce success before the update, and a failing update could
        // no longer correct it.
        TransferFlags coding;
        offThread(descriptor.wait, coding, TransferFlag::FileTransferFinished, TransferFlag::SaveError,
                  [&] { stored = m_coder->code(plain, key); });
        if (!coding.FileTransferFinished())
            return TransferFlag::SaveError;
        // Stays on the calling thread, since a Qt database connection may only be used from the
        // thread that created it.
        writeRow(descriptor, table, id, stored);
        // Releases the coded copy before the pause.
        stored = QByteArray();
        // The row is already written here. This run only makes the pause, if there is one, and
        // sets the caller's outcome.
        offThread(descriptor.wait, flags, TransferFlag::FileTransferFinished, TransferFlag::SaveError,
                  [&] { pauseIf(descriptor); });
    } catch (const std::exception &e) {
        m_lastError = messageOf(e);
    } catch (...) {
    }
    // After an exception the guard has not fired yet, so the failure is returned by hand.
    return flags.isSet() ? flags.outcome() : TransferFlag::SaveError;
}

// Checks the size, reads and codes the file on a worker, then inserts a new row. Refusal texts go
// into added; technical errors stay in m_lastError.
TransferFlag FileTransfer::add(const QString &path, QChar tableSymbol, int ownerId, int userId, AddedFile &added,
                               TransferFlags &flags, const std::function<bool()> &cancelled)
{
    begin(flags);
    added = AddedFile();
    added.fileName = QFileInfo(path).fileName();
    OutcomeGuard guard(flags, TransferFlag::SaveError);
    if (const auto tooLarge = checkStorableFile(path, m_sizeLimit)) {
        added.refusal = *tooLarge;
        return TransferFlag::SaveError;
    }
    QByteArray stored;
    // Cancelling is asked about once, after coding and before the insert, and not at all when
    // coding failed. Once the insert starts, the file is added.
    if (!codeDiskFile(path, added, stored) || (cancelled && cancelled()))
        return TransferFlag::SaveError;
    try {
        added.id = StoredFiles(m_db, m_profiles, userId)
                       .insertStored(stored, added.fileName, storedFileDescription(path), tableSymbol, ownerId);
    } catch (const std::exception &e) {
        m_lastError = messageOf(e);
    }
    // Catches both an exception from the insert and an id that names no row.
    if (added.id <= 0) {
        added.refusal = TranslateText(QStringLiteral("Błąd przy zapisie pliku."));
        return TransferFlag::SaveError;
    }
    flags.set(TransferFlag::FileTransferFinished);
    return TransferFlag::FileTransferFinished;
}

bool FileTransfer::codeDiskFile(const QString &path, AddedFile &added, QByteArray &stored)
{
    const QString key = m_profiles.GetBinaryDataPassword(0);
    if (key.isEmpty()) {
        // An empty key would store the content unencrypted.
        added.refusal = TranslateText(QStringLiteral("Błąd przy zapisie pliku."));
        return false;
    }
    // Tells the failures apart after the worker has ended: still false means the disk file could
    // not be read, and the refusal stays empty with the reason in m_lastError; true means that the
    // size check or the coding failed.
    bool read = false;
    std::optional<QString> tooLarge;
    TransferFlags coding;
    offThread(WaitMode::Dispatching, coding, TransferFlag::FileTransferFinished, TransferFlag::SaveError, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(file.errorString());
        added.plain = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Exception(file.errorString());
        read = true;
        // The file may have grown since its size was looked at.
        if ((tooLarge = checkStorableSize(added.plain.size(), m_sizeLimit)))
            throw Exception(*tooLarge);
        stored = m_coder->code(added.plain, key);
    });
    if (coding.FileTransferFinished())
        return true;
    // A failed file leaves no plain content behind in added.
    added.plain = QByteArray();
    if (tooLarge)
        added.refusal = *tooLarge;
    else if (read)
        added.refusal = TranslateText(QStringLiteral("Błąd przy zapisie pliku."));
    return false;
}

// One statement: the new content and the version the database gives it land
// together, or neither does.
void FileTransfer::writeRow(const TransferDescriptor &descriptor, const QString &table, int id,
                            const QByteArray &stored)
{
    // For "pliki" this reads "update pliki set plik = $1 where id = $2 returning id"; with
    // clearsTransfer, ", transfer = 'no'" follows $1, so the row leaves its transfer state
    // together with getting its content.
    const QString sql = QStringLiteral("update %1 set plik = $1%2 where id = $2 returning id")
                            .arg(table,
                                 descriptor.clearsTransfer ? QStringLiteral(", transfer = 'no'") : QString());
    const db::BinaryResult written = db::executeBinary(m_db, sql, {stored, id});
    // An update that matches no row is no error to the database; the missing returned id reveals
    // it, and save then ends with SaveError.
    if (written.rowCount() == 0)
        throw db::DatabaseError(TranslateText(QStringLiteral("Nie znaleziono rekordu.")), sql);
}

} // namespace arvena::documents
