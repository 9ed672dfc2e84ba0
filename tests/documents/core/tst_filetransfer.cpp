/*
 * Runs FileTransfer against a PostgreSQL test database that init() builds anew for each test and
 * data row. The usual path is makeRow() for a row without content, save() to fill it, some SQL or
 * a FakeCoder to disturb it, then load(), with the result checked in the return value, the flags,
 * the target and the row. CountingWaiter sits between the transfer and the event loop and records
 * how it waited. Its counters are shared by all tests and not reset, so tests compare differences.
 * A coder given to setCoder() stays in use until it is replaced.
 */
#include "documents/core/filetransfer.h"
#include "shell/core/services/storedcontent.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/db/functions/dbtest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <new>
#include <thread>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::TestDatabase;
using arvena::test::value;

// The data columns below carry these enums through Qt's meta type system. The macro specializes a
// Qt template, so it has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(arvena::documents::TransferMember)
Q_DECLARE_METATYPE(arvena::TransferFlag)

namespace {

// The numbered entries pair up: Id1 and Key1 describe one certificate, and Count says how many
// pairs follow. Id1 has to stay equal to CertificateProfile, or the rows that use that profile
// would find no key.
const QStringList Config = {"[Database]", "BinaryDataPassword=#4B6C75637A", "[Certificates]", "Count=1", "Id1=7",
                            "Key1=certyfikat"};
const int CertificateProfile = 7;
// Must stay absent from Config. A load with it ends in DecryptionError and a save in SaveError.
const int UnknownProfile = 99;

KeyProfiles profiles()
{
    TMemIniFile ini;
    ini.SetStrings(Config);
    return KeyProfiles(ini);
}

// The first half is repeated text that compresses well, the second half pseudo-random bytes that
// do not. For size 1000 that is 26 copies of the sentence cut to 500 bytes, then 500 random bytes;
// for 1001 the random part has 501.
QByteArray content(int size)
{
    QByteArray bytes = QByteArray("Umowa najmu lokalu użytkowego zawarta w Łodzi. ").repeated(size / 40 + 1);
    bytes.truncate(size / 2);
    // The fixed seed gives the same bytes for the same size on each run, so a failure can be
    // repeated.
    QRandomGenerator random(7);
    while (bytes.size() < size)
        bytes.append(char(random.bounded(256)));
    return bytes;
}

// The table of a member's row and a live row of it, with its owners.
int makeRow(const QSqlDatabase &db, const QString &table)
{
    // A document template has no owner, so this branch returns before a document is created.
    if (table == "szablony_dokumentow")
        return value(db, "insert into szablony_dokumentow (nazwa, nazwa_pliku) values ('Wzór', 'wzór.docx') "
                         "returning id")
            .toInt();
    // The document is inserted for the other tables too, even where the owner turns out to be a
    // contractor or a template; only the stage branch and the default use its id.
    const int document = value(db, "insert into dokumenty (nazwa) values ('Umowa') returning id").toInt();
    QString owner = QStringLiteral("dokument_id"), ownerId = QString::number(document);
    if (table == "kontrahenci_pliki") {
        owner = "kontrahent_id";
        ownerId = value(db, "insert into kontrahenci default values returning id").toString();
    } else if (table == "postepowania_etapy_pliki") {
        // A stage belongs to a document itself, so this row needs a chain of three inserts:
        // document, stage, file.
        owner = "postepowanie_etap_id";
        ownerId = value(db, QStringLiteral("insert into postepowania_etapy (dokument_id) values (%1) returning id")
                                .arg(document))
                      .toString();
    } else if (table == "szablony_postepowan_pliki") {
        owner = "szablon_id";
        ownerId = value(db, "insert into szablony_postepowan (nazwa) values ('Szablon') returning id").toString();
    }
    // The row starts without content: plik is not set, and the version is 0 until the first save.
    // The names given here are the ones mainLoadGivesNames() expects back. Table and column names
    // cannot be bound as SQL parameters, so they are put into the text.
    return value(db, QStringLiteral("insert into %1 (%2, nazwa, nazwa_pliku, sys_deleted) "
                                    "values (%3, 'Umowa najmu', 'umowa.docx', 'no') returning id")
                         .arg(table, owner, ownerId))
        .toInt();
}

// Counts the turns of the wait and how many of them saw no flag yet.
class CountingWaiter : public TransferWaiter {
public:
    // Passes the wait on to a real EventLoopWaiter and wraps the turn callback to count it. The
    // wrapper refers to the caller's callback by reference, so it is valid only until this call
    // returns.
    void waitFor(const TransferFlags &flags, WaitMode mode, const std::function<void()> &turn) override
    {
        ++waits;
        lastMode = mode;
        m_inner.waitFor(flags, mode, [&] {
            ++turns;
            // The callback is optional, and calling an empty std::function would throw.
            if (turn)
                turn();
        });
    }
    // These run on over the whole test program, because the waiter is a member of the test object
    // and init() does not touch it. Take the value before a call and compare the difference.
    int waits = 0;
    int turns = 0;
    WaitMode lastMode = WaitMode::Dispatching;

private:
    EventLoopWaiter m_inner;
};

// A coder that fails in the chosen way, or takes its time.
class FakeCoder : public ContentCoder {
public:
    // Data rows store these values as int, with -1 for no fake coder, so the values have to stay
    // at 0 and above.
    enum Mode {
        Throws,
        OutOfMemory,
        Slow
    };
    explicit FakeCoder(Mode mode) : m_mode(mode) {}
    QByteArray code(const QByteArray &plain, const QString &key) const override
    {
        // Counted before act(), so an attempt that throws counts as well. That is how addEnds()
        // can expect one call from a coder that fails.
        ++calls;
        act();
        return ContentCoder::code(plain, key);
    }
    void decode(QByteArrayView stored, const QString &key, TMemoryStream &target) const override
    {
        ++calls;
        act();
        ContentCoder::decode(stored, key, target);
    }
    // Atomic because coding runs on a worker thread while the test thread reads the count, and
    // mutable because code() and decode() are const.
    mutable std::atomic<int> calls{0};

private:
    // Throws for the two failing modes. Slow sleeps 300 ms and returns, after which the base class
    // does the real work, so a Slow coder still gives correct content.
    void act() const
    {
        if (m_mode == Throws)
            throw std::runtime_error("uszkodzony blok");
        if (m_mode == OutOfMemory)
            throw std::bad_alloc();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    Mode m_mode;
};

// Exactly one of the four flags.
int flagsSet(const TransferFlags &flags)
{
    // Each set flag adds 1, so 1 means a single outcome, 0 none and 2 or more a contradiction.
    // FileLoadedFromDatabase is left out on purpose of the sum: it marks progress and may be set
    // next to an outcome.
    return int(flags.EmptyFile()) + int(flags.DecryptionError()) + int(flags.FileTransferFinished())
           + int(flags.SaveError());
}

} // namespace

class TestFileTransfer : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so rows never
    // see each other's records, triggers or settings.
    void init()
    {
        m_database = std::make_unique<TestDatabase>();
        QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
        m_db = m_database->database();
        m_transfer = std::make_unique<FileTransfer>(m_db, profiles(), m_waiter);
        // Without this the record windows' members would take a second or more for each successful
        // transfer. recordMembersPause() makes its own transfer to measure that.
        m_transfer->setPauseMs(0);
    }
    // Undoes init() in reverse. The transfer goes first because it works on the connection, then
    // the handle, since Qt treats a connection as in use while a QSqlDatabase copy of it exists,
    // and the database last.
    void cleanup()
    {
        m_transfer.reset();
        m_db = QSqlDatabase();
        m_database.reset();
    }

    // Every member writes and reads its own table; a save is a new version.
    void roundTrip_data()
    {
        // The two members of a pair may belong to different windows as long as they share a table.
        // The certificate row, for instance, is saved by the document file window and loaded by
        // another member with the same profile.
        QTest::addColumn<TransferMember>("save");
        QTest::addColumn<TransferMember>("load");
        QTest::addColumn<int>("profile");
        using M = TransferMember;
        QTest::newRow("document file") << M::PlikiDokumentuNowySaveFile << M::PlikiDokumentuNowyLoadFile << 0;
        QTest::newRow("document file, certificate")
            << M::PlikiDokumentuNowySaveFile << M::DokumentyNowyLoadFile << CertificateProfile;
        QTest::newRow("template file") << M::PlikiSzablonuNowySaveFile << M::PlikiSzablonuNowyLoadFile << 0;
        QTest::newRow("file template") << M::SzablonyDokumentowNowySaveFile << M::SzablonyDokumentowNowyLoadFile << 0;
        QTest::newRow("stage file") << M::PlikiEtapuPostepowaniaNowySaveFile << M::PostepowaniaLoadFile << 0;
        QTest::newRow("contractor file") << M::PlikiKontrahentaNowySaveFile << M::PlikiKontrahentaNowyLoadFile
                                         << CertificateProfile;
        QTest::newRow("main window") << M::MainSaveFile << M::MainLoadFile << 0;
    }
    // Main's members work on the table the caller names.
    void mainMembersTakeTheTable()
    {
        // The letter 'C' sends the save to kontrahenci_pliki. Reading the row back through a
        // member that is bound to that table proves where the content went.
        const int id = makeRow(m_db, "kontrahenci_pliki");
        TransferFlags flags;
        QCOMPARE(m_transfer->save(TransferMember::MainSaveFile, id, 0, TMemoryStream("umowa"), flags,
                                  'C'),
                 TransferFlag::FileTransferFinished);
        TMemoryStream target;
        QCOMPARE(m_transfer->load(TransferMember::PlikiKontrahentaNowyLoadFile, id, 0, target, flags),
                 TransferFlag::FileTransferFinished);
        QCOMPARE(target.bytes(), QByteArray("umowa"));
        // A letter that names no table ends as DecryptionError, not as EmptyFile. The flags still
        // hold the success of the load before, so a sum of 1 also shows that a new call clears the
        // old outcome.
        QCOMPARE(m_transfer->load(TransferMember::MainLoadFile, id, 0, target, flags, 'X'),
                 TransferFlag::DecryptionError);
        QCOMPARE(flagsSet(flags), 1);
    }
    // Saves and loads the same content through the members of the row and checks the outcome, the
    // stored size and the bytes.
    void roundTrip()
    {
        QFETCH(TransferMember, save);
        QFETCH(TransferMember, load);
        QFETCH(int, profile);
        // An empty table in the descriptor means that the caller names it. No letter is passed
        // here, and the transfer then works on pliki.
        const QString table = transferDescriptor(load).table.isEmpty() ? "pliki" : transferDescriptor(load).table;
        const int id = makeRow(m_db, table);
        const QByteArray plain = content(300000);
        TransferFlags flags;
        QCOMPARE(m_transfer->save(save, id, profile, TMemoryStream(plain), flags), TransferFlag::FileTransferFinished);
        QCOMPARE(flagsSet(flags), 1);
        // Holds because half of the content is repeated text. Of 300000 bytes about 150000 are
        // random and keep their size, while the rest shrinks to very little; a coder that stopped
        // compressing would fail here.
        QVERIFY(value(m_db, QStringLiteral("select length(plik) from %1 where id = %2").arg(table).arg(id)).toInt()
                < plain.size());
        TMemoryStream target;
        QCOMPARE(m_transfer->load(load, id, profile, target, flags), TransferFlag::FileTransferFinished);
        QCOMPARE(flagsSet(flags), 1);
        QCOMPARE(target.bytes(), plain);
        // The caller can read the target from the start without rewinding it first.
        QCOMPARE(target.position(), 0);
        // Whether a member reports the loaded step is a property of its descriptor, so both
        // answers occur and the test has to ask for the right one.
        QCOMPARE(flags.FileLoadedFromDatabase(), transferDescriptor(load).reportsLoaded);
    }

    // How a read ends, whatever goes wrong on the way.
    void loadEnds_data()
    {
        QTest::addColumn<TransferMember>("member");
        QTest::addColumn<QString>("setup"); // SQL on the row $id after a stored content
        QTest::addColumn<int>("readProfile");
        QTest::addColumn<int>("coder"); // -1 the container's, else FakeCoder::Mode
        QTest::addColumn<TransferFlag>("expected");
        using M = TransferMember;
        using F = TransferFlag;
        QTest::newRow("stored") << M::PlikiDokumentuNowyLoadFile << "" << 0 << -1 << F::FileTransferFinished;
        QTest::newRow("slow reader") << M::DokumentyLoadFile << "" << 0 << int(FakeCoder::Slow)
                                     << F::FileTransferFinished;
        QTest::newRow("throwing coder") << M::DokumentyLoadFile << "" << 0 << int(FakeCoder::Throws)
                                        << F::DecryptionError;
        QTest::newRow("memory runs out") << M::PlikiDokumentuNowyLoadFile << "" << 0 << int(FakeCoder::OutOfMemory)
                                         << F::DecryptionError;
        // A null blob, an empty blob and a missing row are told apart nowhere in the outcome: all
        // three are EmptyFile.
        QTest::newRow("null blob") << M::PlikiDokumentuNowyLoadFile << "update pliki set plik = null where id = $id"
                                   << 0 << -1 << F::EmptyFile;
        QTest::newRow("empty blob") << M::DokumentyLoadFile << "update pliki set plik = '' where id = $id" << 0 << -1
                                    << F::EmptyFile;
        QTest::newRow("no row") << M::PlikiDokumentuNowyLoadFile << "delete from pliki where id = $id" << 0 << -1
                                << F::EmptyFile;
        // For the main window's load, a deleted row and a row still in transfer count as empty
        // although their content is there.
        QTest::newRow("main: deleted row") << M::MainLoadFile << "update pliki set sys_deleted = 'yes' where id = $id"
                                           << 0 << -1 << F::EmptyFile;
        QTest::newRow("main: row in transfer")
            << M::MainLoadFile << "update pliki set transfer = 'yes' where id = $id" << 0 << -1 << F::EmptyFile;
        // The content is saved with profile 0 in loadEnds(), so reading it with the certificate's
        // profile uses a key that exists but does not fit.
        QTest::newRow("wrong key") << M::PlikiDokumentuNowyLoadFile << "" << CertificateProfile << -1
                                   << F::DecryptionError;
        QTest::newRow("unknown profile") << M::DokumentyNowyLoadFile << "" << UnknownProfile << -1
                                         << F::DecryptionError;
        // Overwrites four bytes from position 200, counted from 1, and leaves the length as it
        // was, so the damage has to be found in the content and not by its size. The statement has
        // no $id; loadEnds() appends the condition.
        QTest::newRow("damaged container")
            << M::PlikiDokumentuNowyLoadFile << "update pliki set plik = overlay(plik placing '\\xdeadbeef' from 200) "
            << 0 << -1 << F::DecryptionError;
        // Content that does not start as a container is handed over as it is and counts as a
        // success, unlike a container that fails to decode.
        QTest::newRow("plain bytes without the signature")
            << M::PlikiDokumentuNowyLoadFile << "update pliki set plik = convert_to('zwykły tekst', 'UTF8')" << 0 << -1
            << F::FileTransferFinished;
        QTest::newRow("a decoder is no loader") << M::DokumentyDecodeFile << "" << 0 << -1 << F::DecryptionError;
    }
    // Stores good content with the transfer's own coder, then applies the SQL and the fake coder
    // of the row, and only then loads. The disturbance therefore hits the read alone.
    void loadEnds()
    {
        QFETCH(TransferMember, member);
        QFETCH(QString, setup);
        QFETCH(int, readProfile);
        QFETCH(int, coder);
        QFETCH(TransferFlag, expected);
        const int id = makeRow(m_db, "pliki");
        const QByteArray plain = content(200000);
        TransferFlags flags;
        QCOMPARE(m_transfer->save(TransferMember::PlikiDokumentuNowySaveFile, id, 0, TMemoryStream(plain), flags),
                 TransferFlag::FileTransferFinished);
        if (!setup.isEmpty()) {
            // A setup without $id would change the whole table, so the condition is added here
            // before the id is filled in.
            if (!setup.contains("$id"))
                setup += " where id = $id";
            QVERIFY(test::run(m_db, QString(setup).replace("$id", QString::number(id))));
        }
        // The transfer receives a bare pointer, so the fake has to live until the load has
        // returned. With -1 the pointer is null and the transfer uses its own coder.
        std::unique_ptr<FakeCoder> fake(coder >= 0 ? new FakeCoder(FakeCoder::Mode(coder)) : nullptr);
        m_transfer->setCoder(fake.get());
        const int turnsBefore = m_waiter.turns;
        // The old bytes make leftovers visible: a failed load must leave the target empty, and a
        // successful one must replace them.
        TMemoryStream target(QByteArray("stare"));
        QCOMPARE(m_transfer->load(member, id, readProfile, target, flags), expected);
        QCOMPARE(flagsSet(flags), 1);
        QCOMPARE(flags.outcome(), expected);
        // The one successful row with a setup is the plain text row, so a setup that is not empty
        // stands for that text here.
        if (expected == TransferFlag::FileTransferFinished)
            QCOMPARE(target.bytes(), setup.isEmpty() ? plain : QByteArray("zwykły tekst"));
        else
            QCOMPARE(target.size(), 0);
        if (expected == TransferFlag::DecryptionError && coder < 0)
            QVERIFY(!m_transfer->lastError().isEmpty());
        // The coder sleeps 300 ms, so five turns ask for one about every 60 ms on average. A wait
        // that blocked until the worker was done would show fewer.
        if (coder == FakeCoder::Slow)
            QVERIFY2(m_waiter.turns - turnsBefore >= 5, "the wait goes on while the reader works");
    }

    // Main.TLoadFile also gives the row's names; a failed read gives none.
    void mainLoadGivesNames()
    {
        const int id = makeRow(m_db, "pliki");
        TransferFlags flags;
        QCOMPARE(m_transfer->save(TransferMember::MainSaveFile, id, 0, TMemoryStream("treść"), flags),
                 TransferFlag::FileTransferFinished);
        TMemoryStream target;
        QCOMPARE(m_transfer->load(TransferMember::MainLoadFile, id, 0, target, flags),
                 TransferFlag::FileTransferFinished);
        QCOMPARE(m_transfer->fileName(), QString("umowa.docx"));
        QCOMPARE(m_transfer->fileDescription(), QString("Umowa najmu"));
        // The id does not exist in the new database. The load before has filled the names, so
        // finding them empty shows that they are cleared and not left over.
        QCOMPARE(m_transfer->load(TransferMember::MainLoadFile, id + 1000, 0, target, flags), TransferFlag::EmptyFile);
        QVERIFY(m_transfer->fileName().isEmpty());
    }

    void decodeEnds_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("profile");
        QTest::addColumn<TransferFlag>("expected");
        QTest::addColumn<QByteArray>("plain");
        // Has to be coded with the key of profile 0, or the first row would end like the wrong key
        // row.
        const QByteArray coded = codeStoredContent("podgląd", "Klucz");
        QTest::newRow("stored") << coded << 0 << TransferFlag::FileTransferFinished << QByteArray("podgląd");
        // Here decode() differs from load(): no bytes give a successful empty content, while an
        // empty blob in a row gives EmptyFile.
        QTest::newRow("empty: empty content") << QByteArray() << 0 << TransferFlag::FileTransferFinished
                                              << QByteArray();
        QTest::newRow("wrong key") << coded << CertificateProfile << TransferFlag::DecryptionError << QByteArray();
        QTest::newRow("cut short") << coded.left(coded.size() - 5) << 0 << TransferFlag::DecryptionError
                                   << QByteArray();
    }
    // decode() gets the stored bytes from the caller and no row id, so EmptyFile must not occur,
    // which is checked apart from the expected outcome.
    void decodeEnds()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, profile);
        QFETCH(TransferFlag, expected);
        QFETCH(QByteArray, plain);
        TransferFlags flags;
        TMemoryStream target(QByteArray("stare"));
        QCOMPARE(m_transfer->decode(TransferMember::DokumentyNowyDecodeFile, profile, stored, target, flags),
                 expected);
        QCOMPARE(flagsSet(flags), 1);
        QVERIFY(!flags.EmptyFile());
        QCOMPARE(target.bytes(), plain);
    }

    // A save that fails anywhere leaves the row's content and version as they were.
    void failedSaveKeepsTheRow_data()
    {
        // Each row breaks the save at another point: while coding, in the database's update, or
        // when the key is looked up.
        QTest::addColumn<int>("coder");
        QTest::addColumn<bool>("serverRefuses");
        QTest::addColumn<int>("profile");
        QTest::newRow("throwing coder") << int(FakeCoder::Throws) << false << 0;
        QTest::newRow("memory runs out") << int(FakeCoder::OutOfMemory) << false << 0;
        QTest::newRow("database refuses") << -1 << true << 0;
        QTest::newRow("unknown profile: no key") << -1 << false << UnknownProfile;
    }
    // Saves version 1 undisturbed, sets up the failure, tries to save version 2 and compares the
    // row with its earlier state.
    void failedSaveKeepsTheRow()
    {
        QFETCH(int, coder);
        QFETCH(bool, serverRefuses);
        QFETCH(int, profile);
        const int id = makeRow(m_db, "pliki");
        TransferFlags flags;
        QCOMPARE(m_transfer->save(TransferMember::PlikiDokumentuNowySaveFile, id, 0, TMemoryStream("wersja 1"), flags),
                 TransferFlag::FileTransferFinished);
        // Joins the hash of the content and the version into one string, such as a hex digest
        // followed by " v1", so a single comparison notices a change in either.
        const QString state = QStringLiteral("select encode(sha256(plik), 'hex') || ' v' || wersja from pliki "
                                             "where id = %1")
                                  .arg(id);
        const QString before = value(m_db, state).toString();
        QVERIFY(before.endsWith(" v1"));
        // The trigger is created after the first save, because it refuses any update of plik and
        // would stop version 1 too. It disappears with the database of this test.
        if (serverRefuses) {
            QString error;
            QVERIFY2(m_database->execAsOwner(
                         "create function dbo.refuse_content() returns trigger language plpgsql as "
                         "$$ begin raise exception 'brak miejsca na dysku'; end $$;"
                         "create trigger refuse_content before update of plik on dbo.pliki "
                         "for each row execute function dbo.refuse_content();",
                         &error),
                     qPrintable(error));
        }
        std::unique_ptr<FakeCoder> fake(coder >= 0 ? new FakeCoder(FakeCoder::Mode(coder)) : nullptr);
        m_transfer->setCoder(fake.get());
        QCOMPARE(m_transfer->save(TransferMember::PlikiDokumentuNowySaveFile, id, profile,
                                  TMemoryStream("wersja 2"), flags),
                 TransferFlag::SaveError);
        QCOMPARE(flagsSet(flags), 1);
        QVERIFY(!m_transfer->lastError().isEmpty());
        QCOMPARE(value(m_db, state).toString(), before);
        // Back to the transfer's own coder, otherwise the load that checks version 1 would fail in
        // the fake one.
        m_transfer->setCoder(nullptr);
        TMemoryStream target;
        QCOMPARE(m_transfer->load(TransferMember::PlikiDokumentuNowyLoadFile, id, 0, target, flags),
                 TransferFlag::FileTransferFinished);
        QCOMPARE(target.bytes(), QByteArray("wersja 1"));
    }

    void saveOfNoRowFails()
    {
        TransferFlags flags;
        // In SQL an update that matches no row is not an error, so the save itself has to turn the
        // missing row into SaveError.
        QCOMPARE(m_transfer->save(TransferMember::PlikiKontrahentaNowySaveFile, 4242, 0, TMemoryStream("x"), flags),
                 TransferFlag::SaveError);
        QCOMPARE(flagsSet(flags), 1);
    }

    // The store's limit holds at the byte, before anything is coded.
    void sizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<TransferFlag>("expected");
        QTest::newRow("at the limit") << 1000 << TransferFlag::FileTransferFinished;
        QTest::newRow("one byte over") << 1001 << TransferFlag::SaveError;
    }
    void sizeLimit()
    {
        QFETCH(int, size);
        QFETCH(TransferFlag, expected);
        const int id = makeRow(m_db, "pliki");
        m_transfer->setSizeLimit(1000);
        // Slow is the one mode that codes successfully, which the row at the limit needs. The
        // count shows whether coding was reached at all: one call for 1000 bytes, none for 1001.
        FakeCoder counting(FakeCoder::Slow);
        m_transfer->setCoder(&counting);
        TransferFlags flags;
        QCOMPARE(m_transfer->save(TransferMember::PlikiDokumentuNowySaveFile, id, 0, TMemoryStream(content(size)),
                                  flags),
                 expected);
        QCOMPARE(counting.calls.load(), expected == TransferFlag::SaveError ? 0 : 1);
        if (expected == TransferFlag::SaveError)
            QVERIFY2(m_transfer->lastError().startsWith("Plik jest zbyt duży"), qPrintable(m_transfer->lastError()));
    }

    // The real limit leaves room for the container within PostgreSQL's 1 GB.
    void storeLimit()
    {
        // Together the two checks keep the limit between 900 MiB and about 963 MiB. At 950 MiB,
        // for example, the second one gives roughly 1009 MiB, which is below 1024.
        const qint64 limit = storableContentLimit();
        QVERIFY(limit > 900LL * 1024 * 1024);
        QVERIFY(limit * 17 / 16 + 128 < (qint64(1) << 30));
        QCOMPARE(m_transfer->sizeLimit(), limit);
    }

    // A disk file becomes a new row of its owner, coded by the worker while
    // the wait dispatches; a file above the limit is refused before it is
    // read, and a failed or cancelled one leaves no row.
    void addEnds_data()
    {
        // The file name also selects the size: addEnds() writes 1001 bytes for a .bin file and
        // 1000 for others, against a limit of 1000.
        QTest::addColumn<QString>("file"); // "" : no such file
        QTest::addColumn<int>("coder");    // FakeCoder::Mode
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<TransferFlag>("expected");
        QTest::addColumn<int>("coded");
        QTest::addColumn<QString>("refusal");
        const int slow = FakeCoder::Slow;
        QTest::newRow("stored") << "umowa_najmu.txt" << slow << false << TransferFlag::FileTransferFinished << 1 << "";
        // Zero coder calls and a message for the user. A missing file also ends in SaveError but
        // leaves the refusal text empty, as does a cancelled one.
        QTest::newRow("above the limit") << "duży.bin" << slow << false << TransferFlag::SaveError << 0
                                         << fileTooLargeMessage(1000);
        QTest::newRow("no such file") << "" << slow << false << TransferFlag::SaveError << 0 << "";
        // The cancel callback says yes from the start, yet the coder has been called once: the
        // file is coded, and the row is still not kept.
        QTest::newRow("cancelled once coded") << "umowa_najmu.txt" << slow << true << TransferFlag::SaveError << 1 << "";
        QTest::newRow("the coder fails") << "umowa_najmu.txt" << int(FakeCoder::Throws) << false
                                         << TransferFlag::SaveError << 1 << "Błąd przy zapisie pliku.";
    }
    void addEnds()
    {
        QFETCH(QString, file);
        QFETCH(int, coder);
        QFETCH(bool, cancel);
        QFETCH(TransferFlag, expected);
        QFETCH(int, coded);
        QFETCH(QString, refusal);
        // A new document owns no files, so the count below is exactly the number of rows that
        // add() left behind.
        const int document = value(m_db, "insert into dokumenty (nazwa) values ('Umowa') returning id").toInt();
        QTemporaryDir dir;
        const QString path = dir.filePath(file.isEmpty() ? QStringLiteral("brak.txt") : file);
        const QByteArray plain = content(file.endsWith(".bin") ? 1001 : 1000);
        QFile disk(path);
        // For the row without a file nothing is created and the path points to a file that does
        // not exist; the condition stops at its first part.
        QVERIFY(file.isEmpty() || (disk.open(QIODevice::WriteOnly) && disk.write(plain) == plain.size()));
        disk.close();
        m_transfer->setSizeLimit(1000);
        FakeCoder counting{FakeCoder::Mode(coder)};
        m_transfer->setCoder(&counting);
        AddedFile added;
        TransferFlags flags;
        QCOMPARE(m_transfer->add(path, 'D', document, 0, added, flags, [&] { return cancel; }), expected);
        QCOMPARE(flagsSet(flags), 1);
        QCOMPARE(m_waiter.lastMode, WaitMode::Dispatching);
        QCOMPARE(counting.calls.load(), coded);
        QCOMPARE(added.refusal, refusal);
        // Counted by owner and not by added.id, so a row left by a failed add would be found even
        // though no id was reported.
        QCOMPARE(value(m_db, QStringLiteral("select count(*) from pliki where dokument_id = %1").arg(document)).toInt(),
                 expected == TransferFlag::SaveError ? 0 : 1);
        QCOMPARE(added.id > 0, expected == TransferFlag::FileTransferFinished);
        if (expected == TransferFlag::SaveError)
            return;
        // The description comes from the file name, without the extension and with spaces for
        // underscores: umowa_najmu.txt becomes umowa najmu. The file name itself is stored
        // unchanged.
        QCOMPARE(value(m_db, QStringLiteral("select nazwa || '/' || nazwa_pliku from pliki where id = %1").arg(added.id))
                     .toString(),
                 QStringLiteral("umowa najmu/umowa_najmu.txt"));
        m_transfer->setCoder(nullptr);
        TMemoryStream stored;
        QCOMPARE(m_transfer->load(TransferMember::PlikiDokumentuNowyLoadFile, added.id, 0, stored, flags),
                 TransferFlag::FileTransferFinished);
        QCOMPARE(stored.bytes(), plain);
    }

    // A stored version goes up with each new content, and only then.
    void versionFollowsContent()
    {
        const int id = makeRow(m_db, "pliki");
        const QString version = QStringLiteral("select wersja from pliki where id = %1").arg(id);
        QCOMPARE(value(m_db, version).toInt(), 0);
        TransferFlags flags;
        // The loop value serves as content and as expected version, so each save brings different
        // bytes and must add exactly 1.
        for (int expected : {1, 2}) {
            QCOMPARE(m_transfer->save(TransferMember::PlikiDokumentuNowySaveFile, id, 0,
                                      TMemoryStream(QByteArray::number(expected)), flags),
                     TransferFlag::FileTransferFinished);
            QCOMPARE(value(m_db, version).toInt(), expected);
        }
        // Names plik in the update but gives it its own value. The version stays at 2, so it
        // follows a real change of the content and not the mere mention of the column.
        QVERIFY(test::run(m_db, QStringLiteral("update pliki set nazwa = 'Inna', plik = plik where id = %1").arg(id)));
        QCOMPARE(value(m_db, version).toInt(), 2);
    }

    void mainSaveEndsTheTransfer()
    {
        const int id = makeRow(m_db, "pliki");
        // A row in transfer is empty for the main window's load, but its save accepts the row and
        // sets the mark back to no.
        QVERIFY(test::run(m_db, QStringLiteral("update pliki set transfer = 'yes' where id = %1").arg(id)));
        TransferFlags flags;
        // The certificate's profile is passed in and has no effect: the load below reads the
        // content with profile 0.
        QCOMPARE(m_transfer->save(TransferMember::MainSaveFile, id, CertificateProfile, TMemoryStream("treść"), flags),
                 TransferFlag::FileTransferFinished);
        QCOMPARE(value(m_db, QStringLiteral("select transfer from pliki where id = %1").arg(id)).toString(),
                 QString("no"));
        // Main's members always use profile 0.
        TMemoryStream target;
        QCOMPARE(m_transfer->load(TransferMember::PlikiDokumentuNowyLoadFile, id, 0, target, flags),
                 TransferFlag::FileTransferFinished);
    }

    // The record windows' members report success no sooner than after a second.
    void recordMembersPause_data()
    {
        QTest::addColumn<TransferMember>("save");
        QTest::addColumn<TransferMember>("load");
        QTest::addColumn<bool>("pauses");
        using M = TransferMember;
        QTest::newRow("record window") << M::PlikiKontrahentaNowySaveFile << M::PlikiKontrahentaNowyLoadFile << true;
        QTest::newRow("main window and preview") << M::MainSaveFile << M::DokumentyLoadFile << false;
    }
    void recordMembersPause()
    {
        QFETCH(TransferMember, save);
        QFETCH(TransferMember, load);
        QFETCH(bool, pauses);
        // A transfer of its own that keeps the default pause, since init() has set the shared one
        // to 0.
        FileTransfer transfer(m_db, profiles(), m_waiter);
        const int id = makeRow(m_db, transferDescriptor(load).table);
        TransferFlags flags;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(transfer.save(save, id, 0, TMemoryStream("x"), flags), TransferFlag::FileTransferFinished);
        // Compared in both directions: members that pause need at least 1000 ms, the others have
        // to finish below that, so a very slow database could fail the second row.
        QCOMPARE(timer.elapsed() >= 1000, pauses);
        TMemoryStream target;
        timer.restart();
        QCOMPARE(transfer.load(load, id, 0, target, flags), TransferFlag::FileTransferFinished);
        QCOMPARE(timer.elapsed() >= 1000, pauses);
    }

    // The record windows stay responsive while they wait; the document
    // window, the registers and the main window take no input.
    void waitModeOfMembers_data()
    {
        QTest::addColumn<TransferMember>("member");
        QTest::addColumn<WaitMode>("mode");
        using M = TransferMember;
        QTest::newRow("document file window") << M::PlikiDokumentuNowyLoadFile << WaitMode::Dispatching;
        QTest::newRow("file template window") << M::SzablonyDokumentowNowyLoadFile << WaitMode::Dispatching;
        QTest::newRow("document register") << M::DokumentyLoadFile << WaitMode::DiscardingInput;
        QTest::newRow("proceedings register") << M::PostepowaniaLoadFile << WaitMode::DiscardingInput;
        QTest::newRow("main window") << M::MainLoadFile << WaitMode::DiscardingInput;
    }
    void waitModeOfMembers()
    {
        QFETCH(TransferMember, member);
        QFETCH(WaitMode, mode);
        const QString table = transferDescriptor(member).table.isEmpty() ? "pliki" : transferDescriptor(member).table;
        const int id = makeRow(m_db, table);
        // One byte is no container, so it is loaded as plain content and the test depends on
        // neither coder nor key.
        QVERIFY(test::run(m_db, QStringLiteral("update %1 set plik = '\\x01' where id = %2").arg(table).arg(id)));
        TMemoryStream target;
        TransferFlags flags;
        const int waits = m_waiter.waits;
        QCOMPARE(m_transfer->load(member, id, 0, target, flags), TransferFlag::FileTransferFinished);
        // A load waits exactly once, whichever mode its member uses.
        QCOMPARE(m_waiter.waits, waits + 1);
        QCOMPARE(m_waiter.lastMode, mode);
    }

    // The progress text follows FileLoadedFromDatabase during the wait.
    void turnsSeeTheLoadedFlag()
    {
        const int id = makeRow(m_db, "pliki");
        TransferFlags flags;
        QCOMPARE(m_transfer->save(TransferMember::PlikiDokumentuNowySaveFile, id, 0, TMemoryStream("x"), flags),
                 TransferFlag::FileTransferFinished);
        // The 300 ms of the slow coder hold open the time between the loaded flag and the outcome,
        // so that turns of the wait fall into it.
        FakeCoder slow(FakeCoder::Slow);
        m_transfer->setCoder(&slow);
        bool sawDecoding = false;
        // Remembers whether any turn saw the content loaded but no outcome yet. The callback
        // refers to locals of this test, so it must not be called after the test returns.
        m_transfer->setOnWaitTurn([&] { sawDecoding = sawDecoding || (flags.FileLoadedFromDatabase() && !flags.isSet()); });
        TMemoryStream target;
        QCOMPARE(m_transfer->load(TransferMember::DokumentyNowyLoadFile, id, 0, target, flags),
                 TransferFlag::FileTransferFinished);
        QVERIFY(sawDecoding);
    }

private:
    // Members are destroyed in reverse order, so the transfer goes before the waiter and the
    // database it works with.
    std::unique_ptr<TestDatabase> m_database;
    QSqlDatabase m_db;
    CountingWaiter m_waiter;
    std::unique_ptr<FileTransfer> m_transfer;
};

// Gives the tests a QCoreApplication, and so an event loop for the waiter, without a display. The
// .moc include is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
