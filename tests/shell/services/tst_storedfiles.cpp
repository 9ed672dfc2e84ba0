/*
 * Checks how files are stored in and read back from the database, encrypted, in one of four tables
 * chosen by a symbol: C, D, P or S. Each test starts with a fresh database and a StoredFiles
 * object made by init(), adds content from a stream or from disk, and looks at the raw row as well
 * as at what is read back. Failures are told apart by lastTransfer(): None for refused arguments,
 * SaveError when nothing could be stored, EmptyFile or DecryptionError when reading. A fake
 * workbook registry records which spreadsheets are passed on.
 */
#include "platform/db/errors.h"
#include "shell/core/services/storedcontent.h"
#include "shell/core/services/storedfiles.h"
#include "storage/eclmemorystream.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/support/dbfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace arvena;
using arvena::test::TestDatabase;

// Needed so that the expected flag of failedRead can be a data column.
Q_DECLARE_METATYPE(arvena::TransferFlag)

namespace {
const int UserId = 1;
// One certificate profile is configured, with id 7 and its own key. Rows that name this id in
// cert_id use that key; an id such as 9 has none here. The password in the first section is the
// data key for the other rows.
const QStringList Config = {"[Database]",     "BinaryDataPassword=#4B6C75637A", "[Certificates]", "Count=1", "Id1=7",
                            "Key1=certyfikat"};

KeyProfiles profilesOf(const QStringList &lines)
{
    TMemIniFile ini;
    ini.SetStrings(lines);
    return KeyProfiles(ini);
}

// Returns the first column of the first row. On an error, or without a row, the result is a
// bracketed text with the driver's message, so a failed comparison shows the reason instead of an
// empty value. Read as a number, that text gives 0.
QVariant value(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<%1>").arg(q.lastError().text());
    return q.value(0);
}

// QVERIFY2 returns only from this helper: the test is marked as failed, but the calling function
// goes on.
void exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text() + " in " + sql));
}

// A live owner row for the symbol's table.
int makeOwner(const QSqlDatabase &db, QChar symbol)
{
    // The document is made for each symbol, since a stage row must refer to one and the default
    // case returns it.
    const int documentId = value(db, "insert into dokumenty (nazwa) values ('Umowa') returning id").toInt();
    switch (symbol.unicode()) {
    case u'C':
        return value(db, "insert into kontrahenci default values returning id").toInt();
    case u'P':
        return value(db, QStringLiteral("insert into postepowania_etapy (dokument_id) values (%1) returning id")
                             .arg(documentId))
            .toInt();
    case u'S':
        return value(db, "insert into szablony_postepowan (nazwa) values ('Szablon') returning id").toInt();
    default:
        return documentId;
    }
}

// Half text, half bytes that do not compress.
QByteArray content(int size)
{
    // The result has exactly the asked number of bytes. For size 1 the text half is empty and one
    // random word of four bytes is cut to a single byte.
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size / 2)
        bytes += "Umowa najmu lokalu użytkowego nr 12/2024, zawarta w Łodzi. ";
    // The cut may fall inside a two-byte Polish letter, which does not matter because the content
    // is treated as bytes.
    bytes.truncate(size / 2);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(2024);
    while (bytes.size() < size) {
        const quint32 word = random.generate();
        bytes.append(reinterpret_cast<const char *>(&word), sizeof word);
    }
    bytes.truncate(size);
    return bytes;
}

int rowCount(const QSqlDatabase &db, const QString &table)
{
    // Counts rows marked as deleted or in transfer too, so a row left behind by a failed save
    // cannot hide.
    return value(db, "select count(*) from " + table).toInt();
}

// Records what it is handed; takes the formats of spreadsheets.
struct FakeWorkbooks : WorkbookRegistry {
    bool AllowedFileFormat(const QString &fileName) const override
    {
        // The suffix is lowered first, so Kosztorys.ODS is accepted as well.
        return QStringList{"xlsx", "xls", "ods"}.contains(QFileInfo(fileName).suffix().toLower());
    }
    void OpenDatasheetFromStream(const QByteArray &content, const QString &windowIdentifier, const QString &fileName,
                                 const QString &identifier) override
    {
        // The call is recorded before the failure is thrown, so a test can see that the service
        // was asked even when it fails. One joined string per call keeps the comparison and its
        // output simple.
        handed << QStringList{identifier, fileName, windowIdentifier, QString::fromUtf8(content)}.join('|');
        if (fails)
            throw std::runtime_error("busy");
    }
    QStringList handed;
    bool fails = false;
};
} // namespace

// Each test function and data row gets its own database, so counting a whole table is a fair check
// for rows left behind.
class TestStoredFiles : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The order matters: StoredFiles is built on the connection of the database that was just
        // opened and checked.
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        m_files = std::make_unique<StoredFiles>(m_db->database(), profilesOf(Config), UserId);
    }
    void cleanup()
    {
        // The reverse order of init(): the object that uses the connection goes before the
        // database.
        m_files.reset();
        m_db.reset();
    }

    void roundTrip_data()
    {
        QTest::addColumn<QChar>("symbol");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("extra"); // the column a new row of that table gets, as text
        QTest::newRow("contractor file") << QChar('C') << 1000 << "przypomnienie=no";
        // A document file's first content is its version 1.
        QTest::newRow("document file") << QChar('D') << 1000 << "wersja=1";
        // One byte is the smallest content that is accepted, as an empty stream is refused.
        QTest::newRow("stage file") << QChar('P') << 1 << "";
        QTest::newRow("template file") << QChar('S') << 100000 << "";
        // 30 * 1024 * 1024 is 31,457,280 bytes, to show that a large scan passes whole through the
        // driver and the encryption.
        QTest::newRow("30 MB document file") << QChar('D') << 30 * 1024 * 1024 << "wersja=1";
    }
    void roundTrip()
    {
        QFETCH(QChar, symbol);
        QFETCH(int, size);
        QFETCH(QString, extra);
        const QSqlDatabase db = m_db->database();
        // Gives the table and owner column for the symbol, so the queries below fit all four
        // tables.
        const StoredFileTable *table = storedFileTable(symbol);
        QVERIFY(table);
        const int owner = makeOwner(db, symbol);
        const QByteArray plain = content(size);
        TMemoryStream source(plain);

        const int id = m_files->InternalAddFileFromStream(&source, "umowa.pdf", "Umowa najmu", symbol, owner);
        QVERIFY(id > 0);
        QCOMPARE(m_files->lastTransfer(), TransferFlag::FileTransferFinished);
        const QString row = QStringLiteral("from %1 where id = %2").arg(table->table).arg(id);
        // For owner 12 the expected text is "12|umowa.pdf|Umowa najmu|1|no|no|t". concat_ws leaves
        // out NULLs, so a column that was not filled shortens the text and fails the comparison.
        // transfer must be 'no' by now, because a row still marked 'yes' is not readable.
        QCOMPARE(value(db, QStringLiteral("select concat_ws('|', %1, nazwa_pliku, nazwa, sys_user, transfer, "
                                          "sys_deleted, data_dodania = current_date) ")
                                   .arg(table->ownerColumn)
                               + row)
                     .toString(),
                 QStringLiteral("%1|umowa.pdf|Umowa najmu|%2|no|no|t").arg(owner).arg(UserId));
        // From "wersja=1" the part before the equals sign is the column, so the query reads select
        // 'wersja=' || wersja and must give the same text back.
        if (!extra.isEmpty())
            QCOMPARE(value(db, QStringLiteral("select '%1=' || %1 ").arg(extra.section('=', 0, 0)) + row).toString(),
                     extra);
        // Stored encrypted: the text half is not there as it was written.
        const QByteArray stored = value(db, "select plik " + row).toByteArray();
        QVERIFY(!stored.isEmpty());
        // Above 100 bytes the text half has at least the 50 bytes looked for. A single byte could
        // turn up in encrypted data by chance.
        if (size > 100)
            QVERIFY(!stored.contains(plain.left(50)));

        // The target starts with other bytes to show that reading replaces the content and does
        // not append to it.
        TMemoryStream target(QByteArray("left over"));
        QString name, description;
        QVERIFY(m_files->InternalReadFileToStream(symbol, id, &target, name, description));
        QCOMPARE(m_files->lastTransfer(), TransferFlag::FileTransferFinished);
        // The stream is rewound, so a caller can read from it at once.
        QCOMPARE(target.position(), 0);
        QVERIFY(target.bytes() == plain);
        QCOMPARE(name, QStringLiteral("umowa.pdf"));
        QCOMPARE(description, QStringLiteral("Umowa najmu"));
    }

    void addFileFromDisk()
    {
        QTemporaryDir dir;
        // The description is made from the file name: the extension is dropped and underscores
        // become blanks, which gives "Umowa najmu 2020".
        const QString path = dir.filePath("Umowa_najmu_2020.docx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 treść");
        // Closing writes out the buffer; without it AddFile could find an empty or incomplete
        // file.
        file.close();
        const int owner = makeOwner(m_db->database(), 'D');

        const int id = m_files->AddFile(path, 'D', owner, "okno");
        QVERIFY(id > 0);
        QCOMPARE(value(m_db->database(),
                       QStringLiteral("select nazwa_pliku || '|' || nazwa from pliki where id = %1").arg(id))
                     .toString(),
                 QStringLiteral("Umowa_najmu_2020.docx|Umowa najmu 2020"));
        TMemoryStream target;
        QString name, description;
        QVERIFY(m_files->InternalReadFileToStream('D', id, &target, name, description));
        QCOMPARE(target.bytes(), QByteArray("PK\x03\x04 treść"));
    }

    // A workbook stored for a document or a stage is registered with the
    // datasheet service under the symbol and the new id; the file is stored
    // even when the service fails.
    void workbookHandOver_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QChar>("symbol");
        QTest::addColumn<bool>("serviceFails");
        QTest::addColumn<bool>("registered");
        QTest::newRow("document workbook") << "Kosztorys_2024.xlsx" << QChar('D') << false << true;
        QTest::newRow("stage workbook, upper-case extension") << "Kosztorys.ODS" << QChar('P') << false << true;
        // Registered is true although the service throws: the fake records the call first, and the
        // stored file must not be lost because of the error.
        QTest::newRow("service fails") << "Kosztorys.xls" << QChar('D') << true << true;
        // The format would be accepted, but only documents and stages hand workbooks over. The
        // last row is the opposite case, the right symbol with a format the registry refuses.
        QTest::newRow("contractor workbook") << "Kosztorys.xlsx" << QChar('C') << false << false;
        QTest::newRow("template workbook") << "Kosztorys.xlsx" << QChar('S') << false << false;
        QTest::newRow("document text") << "Umowa.docx" << QChar('D') << false << false;
    }
    void workbookHandOver()
    {
        QFETCH(QString, fileName);
        QFETCH(QChar, symbol);
        QFETCH(bool, serviceFails);
        QFETCH(bool, registered);
        QTemporaryDir dir;
        QFile file(dir.filePath(fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("arkusz");
        file.close();
        FakeWorkbooks workbooks;
        workbooks.fails = serviceFails;
        // Only a pointer is handed over, so the fake has to live until AddFile has returned.
        m_files->setWorkbookRegistry(&workbooks);

        const int id = m_files->AddFile(file.fileName(), symbol, makeOwner(m_db->database(), symbol), "okno-7");
        QVERIFY(id > 0);
        QCOMPARE(m_files->lastTransfer(), TransferFlag::FileTransferFinished);
        // With id 15 the first case gives "D#15|Kosztorys_2024.xlsx|okno-7|arkusz": symbol and id
        // as the identifier, then file name, window and the plain content, not the encrypted bytes
        // of the row.
        const QStringList expected{QStringLiteral("%1#%2|%3|okno-7|arkusz").arg(symbol).arg(id).arg(fileName)};
        QCOMPARE(workbooks.handed, registered ? expected : QStringList());
    }

    void refusedArguments_data()
    {
        QTest::addColumn<QChar>("symbol");
        // False means owner id 0.
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("description");
        QTest::newRow("unknown symbol") << QChar('X') << true << QByteArray("a") << "a.txt"
                                        << "A";
        // Symbols are matched with their case: d is not D.
        QTest::newRow("lower-case symbol") << QChar('d') << true << QByteArray("a") << "a.txt"
                                           << "A";
        QTest::newRow("no owner") << QChar('D') << false << QByteArray("a") << "a.txt"
                                  << "A";
        QTest::newRow("empty stream") << QChar('D') << true << QByteArray() << "a.txt"
                                      << "A";
        QTest::newRow("blank file name") << QChar('D') << true << QByteArray("a") << "  "
                                         << "A";
        QTest::newRow("blank description") << QChar('D') << true << QByteArray("a") << "a.txt"
                                           << " ";
    }
    void refusedArguments()
    {
        QFETCH(QChar, symbol);
        QFETCH(bool, owner);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        QFETCH(QString, description);
        // The owner is a real document even for the unknown symbols, so each row has just one
        // thing wrong with it.
        const int ownerId = owner ? makeOwner(m_db->database(), 'D') : 0;
        TMemoryStream source(bytes);
        QCOMPARE(m_files->InternalAddFileFromStream(&source, fileName, description, symbol, ownerId), 0);
        // None shows that the call was refused before a transfer began, unlike SaveError, which
        // stands for a save that was tried.
        QCOMPARE(m_files->lastTransfer(), TransferFlag::None);
        QCOMPARE(rowCount(m_db->database(), "pliki"), 0);
    }

    // Names go to the server as text beside the binary content, and come back as they were.
    void polishNamesKept()
    {
        // Letters beyond Latin-1, a long dash and typographic quotes would show any wrong encoding
        // on the way.
        const QString fileName = QStringLiteral("Umowa łódzka – zażółć.pdf");
        const QString description = QStringLiteral("Opis „najmu” ŻÓŁĆ");
        TMemoryStream source(QByteArray("treść"));
        const int id =
            m_files->InternalAddFileFromStream(&source, fileName, description, 'S', makeOwner(m_db->database(), 'S'));
        QVERIFY(id > 0);
        // The column is read directly as well. Otherwise a name spoiled on the way in and restored
        // on the way out would go unnoticed.
        QCOMPARE(value(m_db->database(),
                       QStringLiteral("select nazwa_pliku from szablony_postepowan_pliki where id = %1").arg(id))
                     .toString(),
                 fileName);
        TMemoryStream target;
        QString name, readDescription;
        QVERIFY(m_files->InternalReadFileToStream('S', id, &target, name, readDescription));
        QCOMPARE(name, fileName);
        QCOMPARE(readDescription, description);
    }

    // A row the server refuses is an error for the caller, and nothing is left.
    void refusedInsert()
    {
        TMemoryStream source(QByteArray("treść"));
        QString error;
        try {
            // No document has this id, so the foreign key makes the server refuse the row. The
            // caller gets an exception here, not the 0 of refused arguments.
            m_files->InternalAddFileFromStream(&source, "a.txt", "A", 'D', 999999);
        } catch (const db::DatabaseError &e) {
            error = e.message();
        }
        // The server's wording depends on its language, so only the column or table name is looked
        // for. If nothing was thrown, error is empty and this check fails.
        QVERIFY2(error.contains("dokument_id") || error.contains("pliki"), qPrintable(error));
        QCOMPARE(rowCount(m_db->database(), "pliki"), 0);
    }

    void missingDiskFile()
    {
        const int owner = makeOwner(m_db->database(), 'D');
        QCOMPARE(m_files->AddFile("/nonexistent/Umowa.docx", 'D', owner, "okno"), 0);
        QTemporaryDir dir;
        // The path exists but is a folder, which is not a file to store.
        QCOMPARE(m_files->AddFile(dir.path(), 'D', owner, "okno"), 0);
        QCOMPARE(rowCount(m_db->database(), "pliki"), 0);
    }

    // A disk file too large for the store is refused from its size alone: a
    // sparse file one byte over the limit is never read.
    void tooLargeDiskFile()
    {
        const int owner = makeOwner(m_db->database(), 'D');
        QTemporaryDir dir;
        QFile file(dir.filePath("Skan.pdf"));
        // resize() sets the length without writing data, so the test stays quick and needs hardly
        // any disk space where sparse files are supported.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(storableContentLimit() + 1));
        file.close();
        QCOMPARE(m_files->AddFile(file.fileName(), 'D', owner, "okno"), 0);
        // Unlike a missing file, this is reported as a failed save with a message, so the user
        // learns the limit.
        QCOMPARE(m_files->lastTransfer(), TransferFlag::SaveError);
        QCOMPARE(m_files->lastError(), fileTooLargeMessage(storableContentLimit()));
        QVERIFY(m_files->lastError().contains(" MB"));
        QCOMPARE(rowCount(m_db->database(), "pliki"), 0);
    }

    // Without a data key the content would go in unencrypted: refused, no row.
    void failedSaveLeavesNoRow()
    {
        // A second object on the same database with an empty data key; the one from init() has a
        // key and could not show this case.
        StoredFiles files(m_db->database(), profilesOf({"[Database]", "BinaryDataPassword="}), UserId);
        const int owner = makeOwner(m_db->database(), 'C');
        TMemoryStream source(QByteArray("poufne"));
        QCOMPARE(files.InternalAddFileFromStream(&source, "a.txt", "A", 'C', owner), 0);
        QCOMPARE(files.lastTransfer(), TransferFlag::SaveError);
        QVERIFY(!files.lastError().isEmpty());
        // The check is on the contractor table, since the symbol is C.
        QCOMPARE(rowCount(m_db->database(), "kontrahenci_pliki"), 0);
    }

    // Each case spoils a stored row in its own way; the read fails with an
    // empty stream, and the row is as it was.
    void failedRead_data()
    {
        QTest::addColumn<QString>("spoil"); // SQL on the row "where id = :id"
        QTest::addColumn<QStringList>("config");
        QTest::addColumn<TransferFlag>("result");
        // Nothing is changed in the row; only the reader's key differs from the one it was stored
        // with.
        QTest::newRow("another data key")
            << "" << QStringList{"[Database]", "BinaryDataPassword=inny"} << TransferFlag::DecryptionError;
        // Four bytes near the end are overwritten while the length stays the same, so the damage
        // has to be noticed from the content itself.
        QTest::newRow("damaged content") << "update pliki set plik = overlay(plik placing '\\x00000000'::bytea from "
                                            "length(plik) - 20) where id = :id"
                                         << Config << TransferFlag::DecryptionError;
        QTest::newRow("cut content") << "update pliki set plik = substring(plik from 1 for length(plik) / 2) where id "
                                        "= :id"
                                     << Config << TransferFlag::DecryptionError;
        // Only id 7 is configured, so there is no key for this row. That counts as a decryption
        // error, not as an empty file.
        QTest::newRow("profile not on this workstation")
            << "update pliki set cert_id = 9 where id = :id" << Config << TransferFlag::DecryptionError;
        // From here on the row offers no content to decrypt: it is deleted, unfinished, empty or
        // gone. These cases report EmptyFile.
        QTest::newRow("deleted row") << "update pliki set sys_deleted = 'yes' where id = :id" << Config
                                     << TransferFlag::EmptyFile;
        QTest::newRow("still in transfer")
            << "update pliki set transfer = 'yes' where id = :id" << Config << TransferFlag::EmptyFile;
        QTest::newRow("no content") << "update pliki set plik = null where id = :id" << Config
                                    << TransferFlag::EmptyFile;
        QTest::newRow("empty content") << "update pliki set plik = ''::bytea where id = :id" << Config
                                       << TransferFlag::EmptyFile;
        QTest::newRow("no such row") << "delete from pliki where id = :id" << Config << TransferFlag::EmptyFile;
    }
    void failedRead()
    {
        QFETCH(QString, spoil);
        QFETCH(QStringList, config);
        QFETCH(TransferFlag, result);
        const QSqlDatabase db = m_db->database();
        TMemoryStream source(content(200000));
        const int id = m_files->InternalAddFileFromStream(&source, "a.bin", "A", 'D', makeOwner(db, 'D'));
        QVERIFY(id > 0);
        // replace() changes the string in place, so it works on a copy of the fetched value. ":id"
        // is filled in as text here and is not a bound parameter.
        if (!spoil.isEmpty())
            exec(db, QString(spoil).replace(":id", QString::number(id)));
        // The hash covers the whole row as text, so a change to any column would be seen. When the
        // row was deleted, both queries give the same bracketed text and still compare equal.
        const QString rowBefore =
            value(db, QStringLiteral("select md5(pliki::text) from pliki where id = %1").arg(id)).toString();

        // The row was written by m_files with the usual keys; this reader has the keys of the
        // case.
        StoredFiles reader(db, profilesOf(config), UserId);
        TMemoryStream target(QByteArray("poprzednia treść"));
        QString name = "x", description = "y";
        QVERIFY(!reader.InternalReadFileToStream('D', id, &target, name, description));
        QCOMPARE(reader.lastTransfer(), result);
        // An error text is expected for DecryptionError and for no other result here, as an empty
        // file is not a fault to explain.
        QCOMPARE(reader.lastError().isEmpty(), result != TransferFlag::DecryptionError);
        // The earlier bytes of the target must be gone, so a caller cannot take them for the file.
        // Name and description, in contrast, keep their old values.
        QCOMPARE(target.size(), 0);
        QCOMPARE(name, QStringLiteral("x"));
        QCOMPARE(description, QStringLiteral("y"));
        QCOMPARE(value(db, QStringLiteral("select md5(pliki::text) from pliki where id = %1").arg(id)).toString(),
                 rowBefore);
    }

    // A row coded under a certificate profile reads with that profile's key.
    void rowOfCertificateProfile()
    {
        const QSqlDatabase db = m_db->database();
        const QByteArray plain = content(5000);
        TECLMemoryStream container("certyfikat", ppmNormal);
        // Encryption is switched on before the content is loaded, so that the loaded bytes are
        // coded with the key given to the constructor.
        container.setEncrypted(true);
        TMemoryStream source(plain);
        container.LoadFromStream(source);
        TMemoryStream stored;
        container.compressedDataStream()->SaveToStream(stored);
        // The row is built by hand because the test needs one coded under a certificate profile.
        // transfer is 'no' so that it counts as finished.
        const int id = value(db, QStringLiteral("insert into pliki (dokument_id, nazwa_pliku, nazwa, transfer) values "
                                                "(%1, 'k.txt', 'K', 'no') returning id")
                                     .arg(makeOwner(db, 'D')))
                           .toInt();
        // The content is bound as a value, not written into the SQL text. cert_id 7 is the profile
        // whose key was used for the container above.
        exec(db, "update pliki set plik = ?, cert_id = 7 where id = ?", {stored.bytes(), id});

        TMemoryStream target;
        QString name, description;
        QVERIFY2(m_files->InternalReadFileToStream('D', id, &target, name, description),
                 qPrintable(m_files->lastError()));
        QVERIFY(target.bytes() == plain);
    }

    void readArguments()
    {
        TMemoryStream target;
        QString name, description;
        // An unknown symbol, an id of 0 and a null target are each refused. No row exists, but the
        // flag below shows that the search was not even started: a missing row would have given
        // EmptyFile.
        QVERIFY(!m_files->InternalReadFileToStream('X', 1, &target, name, description));
        QVERIFY(!m_files->InternalReadFileToStream('D', 0, &target, name, description));
        QVERIFY(!m_files->InternalReadFileToStream('D', 1, nullptr, name, description));
        QCOMPARE(m_files->lastTransfer(), TransferFlag::None);
    }

private:
    // m_files is declared after m_db and so is destroyed before it, the same order as in
    // cleanup().
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<StoredFiles> m_files;
};

QTEST_GUILESS_MAIN(TestStoredFiles)
#include "tst_storedfiles.moc"
