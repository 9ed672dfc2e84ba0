/*
 * Checks how loadForPreview() chooses between the disk cache and a source, and how PreviewCache
 * keeps its entries. Most tests use FakeSource, whose fetch counter shows whether the stored bytes
 * were read again or came from the cache. An entry is found by record id and version and holds the
 * bytes as stored, so they are decoded after reading on either path. The last test replaces the
 * fake with the database source on a second thread. init() gives each test an empty cache
 * directory and a fresh source.
 */
#include "documents/core/filetransfer.h"
#include "documents/core/previewcache.h"
#include "platform/db/connection.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/db/functions/dbtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::TestDatabase;
using arvena::test::value;

// Lets the data columns carry the outcome; the macro has to stand at global scope.
Q_DECLARE_METATYPE(arvena::documents::PreviewLoad::Outcome)

namespace {

using Outcome = PreviewLoad::Outcome;

// Rows in memory; "decoding" takes off a prefix, and bytes without it do not decode.
class FakeSource : public PreviewSource {
public:
    // The prefix is 6 bytes long, the number that decode() strips and sizeLimit() subtracts.
    // Change them together.
    static QByteArray coded(const QByteArray &content) { return "CODED:" + content; }

    Row row;
    QByteArray stored;
    bool keyOk = true;
    int fetches = 0;

    // Takes the size from the stored bytes at the time of the call, so a test that replaces them
    // cannot leave a stale size in the row.
    Row fileParams(int) override
    {
        Row r = row;
        r.storedSize = stored.size();
        return r;
    }
    bool keyKnown(int) override { return keyOk; }
    QByteArray storedBytes(int) override
    {
        // Counts reads of the content only; asking for the row's parameters does not add to it.
        ++fetches;
        return stored;
    }
    QByteArray decode(int, const QByteArray &bytes) override
    {
        // Damage is reported by an exception, which loadForPreview() has to turn into a new fetch
        // or a refusal.
        if (!bytes.startsWith("CODED:"))
            throw std::runtime_error("not a container");
        return bytes.mid(6);
    }
};

// Id and version together select the cache entry, so these are the values the tests vary.
TRecID fileOf(int id, int version)
{
    TRecID file;
    file.RecordID = id;
    file.Version = version;
    file.FileName = QStringLiteral("skan.png");
    return file;
}

} // namespace

class TestPreviewCache : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row too. Assigning a new FakeSource also sets the fetch counter back
    // to 0, which the exact counts below rely on.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_cache = std::make_unique<PreviewCache>(m_dir->path());
        m_source = FakeSource();
        m_source.row.found = true;
        m_source.row.fileName = QStringLiteral("skan.png");
        m_source.stored = FakeSource::coded("obraz");
    }

    void entryRoundTripLeavesNoTemporaryFile()
    {
        QVERIFY(m_cache->write(7, 2, "zawartość"));
        QCOMPARE(m_cache->read(7, 2), std::optional<QByteArray>("zawartość"));
        // The name is built from id and version, here 7 and 2. Listing the whole directory proves
        // that writing leaves no second file behind.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"7_2.cache"});
        QCOMPARE(m_cache->read(7, 3), std::nullopt);
    }

    void damagedEntryIsDropped_data()
    {
        // The content starts after a header of 48 bytes. Keeping 60 bytes thus leaves 12 of the
        // 100 content bytes, and offset 50 is the third byte of the content, while 9 and 0 lie in
        // the header.
        QTest::addColumn<int>("keep"); // bytes of the entry kept (-1: all)
        QTest::addColumn<int>("flip"); // the byte inverted (-1: none)
        QTest::newRow("truncated") << 60 << -1;
        QTest::newRow("header only") << 48 << -1;
        QTest::newRow("empty file") << 0 << -1;
        QTest::newRow("byte of the content changed") << -1 << 50;
        QTest::newRow("length changed") << -1 << 9;
        QTest::newRow("magic changed") << -1 << 0;
    }
    void damagedEntryIsDropped()
    {
        QFETCH(int, keep);
        QFETCH(int, flip);
        QVERIFY(m_cache->write(7, 1, QByteArray(100, 'x')));
        QFile file(m_cache->entryPath(7, 1));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (keep >= 0)
            bytes.truncate(keep);
        // Inverting all bits guarantees a different value, whatever the byte was.
        if (flip >= 0)
            bytes[flip] = char(~bytes[flip]);
        // Emptied first, since a shorter entry written over the old one would keep the old tail
        // and not be truncated at all.
        QVERIFY(file.resize(0));
        file.write(bytes);
        file.close();
        QCOMPARE(m_cache->read(7, 1), std::nullopt);
        // A damaged entry is not just ignored: the read deletes its file, so it is not checked
        // again next time.
        QVERIFY(!QFile::exists(m_cache->entryPath(7, 1)));
    }

    void secondLoadOfAVersionReadsTheCache()
    {
        QCOMPARE(loadForPreview(m_source, *m_cache, fileOf(5, 0)).outcome, Outcome::Shown);
        const PreviewLoad again = loadForPreview(m_source, *m_cache, fileOf(5, 0));
        QCOMPARE(again.outcome, Outcome::Shown);
        QCOMPARE(again.content, QByteArray("obraz"));
        QVERIFY(again.fromCache);
        QCOMPARE(m_source.fetches, 1);
    }

    // The version is part of the entry's name, so a raised version misses the cache without
    // anything being deleted.
    void changedVersionIsFetchedAgain()
    {
        loadForPreview(m_source, *m_cache, fileOf(5, 0));
        m_source.stored = FakeSource::coded("nowy obraz");
        const PreviewLoad changed = loadForPreview(m_source, *m_cache, fileOf(5, 1));
        QCOMPARE(changed.content, QByteArray("nowy obraz"));
        QCOMPARE(m_source.fetches, 2);
        QVERIFY(QFile::exists(m_cache->entryPath(5, 0))); // the old version's entry stays
        QVERIFY(QFile::exists(m_cache->entryPath(5, 1)));
    }

    void truncatedEntryIsFetchedAgain()
    {
        loadForPreview(m_source, *m_cache, fileOf(5, 0));
        QFile file(m_cache->entryPath(5, 0));
        QVERIFY(file.resize(file.size() - 3));
        const PreviewLoad load = loadForPreview(m_source, *m_cache, fileOf(5, 0));
        QCOMPARE(load.outcome, Outcome::Shown);
        QCOMPARE(load.content, QByteArray("obraz"));
        QVERIFY(!load.fromCache);
        QCOMPARE(m_source.fetches, 2);
        // The entry has been written anew, and it holds the container and not the decoded picture.
        QCOMPARE(m_cache->read(5, 0), std::optional<QByteArray>(m_source.stored));
    }

    void entryThatDoesNotDecodeIsFetchedAgain()
    {
        // This entry is intact for the cache, which does not look inside the content. The failure
        // shows up only when decoding, and then the row is read once instead of refusing the file.
        QVERIFY(m_cache->write(5, 0, "not a container"));
        const PreviewLoad load = loadForPreview(m_source, *m_cache, fileOf(5, 0));
        QCOMPARE(load.outcome, Outcome::Shown);
        QCOMPARE(m_source.fetches, 1);
    }

    void sizeLimit_data()
    {
        // The size is that of the stored bytes, prefix included, and not of the decoded content.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("fetches");
        QTest::newRow("at the limit, from the row") << PreviewSizeLimit << false << Outcome::Shown << 1;
        // The size in the row's parameters is enough to refuse the file, so nothing is fetched.
        QTest::newRow("one byte more, from the row: not read") << PreviewSizeLimit + 1 << false << Outcome::TooLarge
                                                               << 0;
        QTest::newRow("at the limit, cached") << PreviewSizeLimit << true << Outcome::Shown << 0;
        QTest::newRow("one byte more, cached") << PreviewSizeLimit + 1 << true << Outcome::TooLarge << 0;
        // Seven stored bytes are the 6 of the prefix and one of content.
        QTest::newRow("one byte") << qint64(7) << false << Outcome::Shown << 1;
    }
    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, cached);
        QFETCH(Outcome, outcome);
        QFETCH(int, fetches);
        // Subtracting the prefix makes the stored size hit the wanted value exactly, which the
        // next check confirms.
        m_source.stored = FakeSource::coded(QByteArray(size - 6, 'a'));
        QCOMPARE(m_source.stored.size(), size);
        if (cached)
            QVERIFY(m_cache->write(5, 0, m_source.stored));
        const PreviewLoad load = loadForPreview(m_source, *m_cache, fileOf(5, 0));
        QCOMPARE(load.outcome, outcome);
        QCOMPARE(m_source.fetches, fetches);
        QCOMPARE(load.content.size(), outcome == Outcome::Shown ? size - 6 : 0);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("inTransfer");
        QTest::addColumn<bool>("keyOk");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("message");
        QTest::newRow("in transfer") << true << true << FakeSource::coded("x")
                                     << "Wybrany plik jest aktualnie przesyłany na serwer. Spróbuj później.";
        QTest::newRow("unknown key profile") << false << false << FakeSource::coded("x")
                                             << "Nie masz uprawnień do otwarcia tego pliku.";
        // Nothing is cached here, so the bad bytes come from the source itself. There is nowhere
        // else to fetch them from, and the load is refused.
        QTest::newRow("damaged container") << false << true << QByteArray("zepsute")
                                           << "Błąd przy deszyfracji pliku.";
    }
    void refusals()
    {
        QFETCH(bool, inTransfer);
        QFETCH(bool, keyOk);
        QFETCH(QByteArray, stored);
        QFETCH(QString, message);
        m_source.row.inTransfer = inTransfer;
        m_source.keyOk = keyOk;
        m_source.stored = stored;
        const PreviewLoad load = loadForPreview(m_source, *m_cache, fileOf(5, 0));
        QCOMPARE(load.outcome, Outcome::Refused);
        QCOMPARE(load.message, message);
        QVERIFY(load.content.isEmpty());
        // A refusal for a transfer or a key must leave no entry. For the damaged container the
        // check accepts either case.
        QVERIFY(!QFile::exists(m_cache->entryPath(5, 0)) || stored == "zepsute");
    }

    void rowGoneIsEmpty()
    {
        // The stored bytes from init() are still there, so the missing row alone decides the
        // outcome.
        m_source.row.found = false;
        QCOMPARE(loadForPreview(m_source, *m_cache, fileOf(5, 0)).outcome, Outcome::Empty);
    }

    void previewKinds_data()
    {
        // The kind follows the extension in any case of letters. A name without a dot has none, so
        // "pdf" is no PDF. Kinds are kept as int, which needs no meta type declaration.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("jpg") << "a.JPG" << int(PreviewKind::Image);
        QTest::newRow("png") << "a.png" << int(PreviewKind::Image);
        QTest::newRow("pdf") << "umowa.Pdf" << int(PreviewKind::Pdf);
        QTest::newRow("docx") << "pismo.docx" << int(PreviewKind::TextDocument);
        QTest::newRow("txt") << "notatka.txt" << int(PreviewKind::TextDocument);
        QTest::newRow("xlsx") << "zestawienie.xlsx" << int(PreviewKind::Workbook);
        QTest::newRow("zip") << "archiwum.zip" << int(PreviewKind::None);
        QTest::newRow("no extension") << "pdf" << int(PreviewKind::None);
    }
    void previewKinds()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(int(previewKindOf(name)), kind);
    }

    // The database source reads the container as stored and decodes it on
    // a connection of its own, on another thread.
    void databaseSourceOnAThreadOfItsOwn()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        const int document = value(db, "insert into dokumenty (nazwa) values ('Umowa') returning id").toInt();
        const int id = value(db, QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, sys_deleted) "
                                                "values (%1, 'Skan', 'skan.png', 'no') returning id")
                                     .arg(document))
                           .toInt();
        // An ini without entries is enough, because the test works with profile 0 alone.
        const KeyProfiles profiles{TMemIniFile()};
        EventLoopWaiter waiter;
        FileTransfer transfer(db, profiles, waiter);
        transfer.setPauseMs(0);
        TransferFlags flags;
        const QByteArray content = QByteArray("Skan umowy najmu. ").repeated(1000);
        QCOMPARE(transfer.save(TransferMember::PlikiDokumentuNowySaveFile, id, 0, TMemoryStream(content), flags),
                 TransferFlag::FileTransferFinished);
        QByteArray stored;
        // readStored() hands over the container without decoding it, which the comparison with the
        // column's length confirms. It is needed below to check the cache entry.
        QCOMPARE(transfer.readStored(TransferMember::DokumentyNowyLoadFile, id, stored, flags),
                 TransferFlag::FileTransferFinished);
        QCOMPARE(stored.size(), value(db, QStringLiteral("select octet_length(plik) from pliki where id = %1").arg(id))
                                    .toInt());
        const QString token = database.issueToken(0);
        QVERIFY(!token.isEmpty());

        QTemporaryDir dir;
        const PreviewCache cache(dir.path());
        PreviewLoad load;
        // Qt allows a connection to be used only in the thread that created it, so the worker gets
        // the connection's name and opens its own. That session is not bound to a user yet; the
        // callback does this with the token.
        std::thread worker([&] {
            DatabasePreviewSource source(db.connectionName(), profiles, [token](const QSqlDatabase &own) {
                db::execute(own, QStringLiteral("select dbo.app_bind(?)"), {token});
            });
            load = loadForPreview(source, cache, fileOf(id, 0));
        });
        // The worker writes to load by reference, so the join has to come before the result is
        // read and before the locals go away.
        worker.join();
        QCOMPARE(load.outcome, Outcome::Shown);
        QCOMPARE(load.content, content);
        QCOMPARE(load.file.FileName, QStringLiteral("skan.png"));
        QCOMPARE(cache.read(id, 0), std::optional<QByteArray>(stored));
    }

private:
    // Declared before the cache so that the directory is removed after the cache object is gone.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PreviewCache> m_cache;
    FakeSource m_source;
};

QTEST_GUILESS_MAIN(TestPreviewCache)
#include "tst_previewcache.moc"
