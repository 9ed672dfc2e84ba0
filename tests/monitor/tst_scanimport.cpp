// The scan import of one workstation against a test database and a loopback
// OCR service: files become queue rows and documents, once and whole.
#include "monitor/core/scanimport.h"
#include "storage/ini/meminifile.h"
#include "tests/db/functions/dbtest.h"
#include "tests/support/loopbackhttpserver.h"

#include <QTemporaryDir>

#include <unistd.h>
#include <QtTest>

using namespace arvena;
using namespace arvena::monitor;
using namespace arvena::test;
using Reply = LoopbackHttpServer::Reply;

namespace {

// A read invoice whose number holds a single quote.
const QByteArray ReadDocument =
    "[{\"id\":12,\"state\":2,\"type\":\"1\",\"attributes\":{\"NrFaktury\":\"F\x27" "1\"}}]";

} // namespace

// A test prepares the scan folder, the queue table or the OCR replies, gets an import from
// importer() and calls Run(), ScanFileTransfer() or ProcessImportedFile() itself, so no timer is
// involved. The outcome is read with SQL through db(), from the files left on disk and from the
// requests that the loopback server recorded.
class TestScanImport : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned by the test object as its parent, yet deleted in cleanup() so that replies and
    // recorded requests do not reach the next test. Deleting a child takes it off its parent's
    // list, so it is not freed twice.
    LoopbackHttpServer *m_ocr = nullptr;
    // Comes from the sign-in in init() and is bound to the connections that the import opens.
    QString m_token;
    // The import's clock. ocrResults() moves it forward and init() does not turn it back, so a
    // test may rely on intervals but not on the hour set here.
    QDateTime m_now = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    int m_ewa = 0;

    QSqlDatabase db() const { return m_db->database(); }
    QString scans() const { return m_dir->filePath("skany"); }

    // The default mode replaces the file's content; Append lets a test make an existing file grow.
    // A failed QVERIFY leaves this helper only, not the calling test.
    void writeFile(const QString &name, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile f(QDir(scans()).filePath(name));
        QVERIFY(f.open(mode));
        f.write(bytes);
    }
    // Writes a configuration with one enabled rule and builds an import on it. The rule argument
    // is added at the end of section [1], so it must be whole "Key=value" lines; an empty one
    // gives a rule without OCR.
    std::unique_ptr<ScanImport> importer(const QByteArray &rule)
    {
        QFile ini(m_dir->filePath("import.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Import]\r\nEnabled=1\r\nCount=1\r\n[1]\r\nPath=" + scans().toUtf8()
                  + "\r\nDocumentType=Skan\r\nInitiator=ewa\r\n" + rule);
        // Closing flushes the text to disk before the import gets the file's name.
        ini.close();
        ScanImport::Context c;
        c.importIni = ini.fileName();
        c.computerNameUpper = "SKANER";
        c.dataKey = "klucz";
        c.ocrService = m_ocr->baseUrl();
        // The rules in these tests name no key of their own, so this one is sent at sign-in, which
        // ocrResults() checks.
        c.defaultOcrApiKey = "deployment-key";
        const db::ConnectionSettings settings = m_db->settings();
        const QString token = m_token;
        // Settings and token are captured as copies, while the clock below captures the test
        // object, so that a later change of m_now is seen by an import already built.
        c.openConnection = [settings, token](QSqlDatabase &conn) {
            db::openDatabase(conn, settings, settings.database);
            // Binds the new connection to ewa's session before the import uses it.
            db::execute(conn, "select dbo.app_bind(?)", {token});
        };
        c.now = [this] { return m_now; };
        return std::make_unique<ScanImport>(c);
    }
    int count(const QString &sql) { return value(db(), sql).toInt(); }

private slots:
    // The order matters: the digest is made from the user's id, so the user must exist before the
    // password is set, and the password before the sign-in that yields the token.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(scans()));
        m_ocr = new LoopbackHttpServer(this);
        m_ewa = addUser(db(), "ewa");
        run(db(), "select dbo.app_set_password(?, ?)", {m_ewa, digestOf(m_ewa, "Haslo#2024")});
        // The sign-in runs on a connection of its own rather than on db(), which the tests use for
        // setup and checks.
        MemberConnection client(*m_db);
        m_token = value(client.db(), "select monitor_token from dbo.app_sign_in('ewa', ?, 'SKANER')",
                        {digestOf(m_ewa, "Haslo#2024")})
                      .toString();
        QVERIFY(!m_token.isEmpty());
        // The name matches DocumentType in importer()'s rule. With this format the first document
        // of a year gets a number such as S/001/2026.
        run(db(), "insert into typy_dokumentow (nazwa, format_numeracji) values ('Skan', 'S/{N3}/{RRRR}')");
    }
    void cleanup()
    {
        delete m_ocr;
        m_dir.reset();
        m_db.reset();
    }

    // The first run only notes the file, the second queues it, makes the document and removes the
    // file, and the third finds nothing more to do.
    void aStableFileBecomesADocumentOnce()
    {
        writeFile("a.pdf", "%PDF skan");
        auto import = importer("");
        import->Run();
        QCOMPARE(count("select count(*) from sys_imported_files"), 0); // seen once: may still be written
        import->Run();
        QCOMPARE(count("select count(*) from sys_imported_files where status = 'processed'"), 1);
        // The year is compared with the real date, since the number does not follow the import's
        // clock m_now.
        QCOMPARE(value(db(), "select nr_rejestracyjny from dokumenty").toString(),
                 QString("S/001/%1").arg(QDate::currentDate().year()));
        QCOMPARE(value(db(), "select sys_user from dokumenty").toInt(), m_ewa);
        // Joining on the blob shows that the document's file has the same content reference as the
        // queue row and keeps its original name.
        QCOMPARE(count("select count(*) from pliki P join sys_imported_files Q on Q.file_blob = P.plik "
                       "where P.nazwa_pliku = 'a.pdf'"),
                 1);
        QVERIFY(!QFile::exists(QDir(scans()).filePath("a.pdf")));
        import->Run();
        QCOMPARE(count("select count(*) from dokumenty"), 1);
    }

    // A file must look the same in two runs in a row. Here run 1 sees 4 bytes and run 2 sees the
    // longer file, which starts the wait again; run 3 finds no change and queues it.
    void aGrowingFileWaitsUntilItStopsChanging()
    {
        writeFile("a.pdf", "%PDF");
        auto import = importer("");
        import->Run();
        writeFile("a.pdf", " dalszy ciąg", QIODevice::Append);
        import->Run();
        QCOMPARE(count("select count(*) from sys_imported_files"), 0);
        import->Run();
        QCOMPARE(count("select count(*) from sys_imported_files"), 1);
        QCOMPARE(value(db(), "select file_name from sys_imported_files").toString(), QString("a.pdf"));
    }

    // The two-run rule holds for empty files too: after one run the file is still there, as a
    // scanner may have just created it, and the second run deletes it.
    void anEmptyFileIsDeletedWithoutARow()
    {
        writeFile("pusty.pdf", "");
        auto import = importer("");
        import->Run();
        QVERIFY(QFile::exists(QDir(scans()).filePath("pusty.pdf")));
        import->Run();
        QVERIFY(!QFile::exists(QDir(scans()).filePath("pusty.pdf")));
        QCOMPARE(count("select count(*) from sys_imported_files"), 0);
    }

    void anUnreadableFileGoesToQuarantine()
    {
        // Permissions do not stop root: a write-only kernel file does.
        const QString path = QDir(scans()).filePath("zly.pdf");
        if (::geteuid() != 0) {
            writeFile("zly.pdf", "%PDF");
            // Without the read permission opening fails, but moving the file still works, because
            // a rename needs rights on the folder and not on the file.
            QFile::setPermissions(path, QFileDevice::WriteOwner);
        } else if (!QFile::link("/sys/bus/pci/rescan", path)) {
            QSKIP("no unreadable file can be made here");
        }
        auto import = importer("");
        import->Run();
        import->Run();
        QCOMPARE(count("select count(*) from sys_imported_files"), 0);
        QVERIFY(!QFile::exists(QDir(scans()).filePath("zly.pdf")));
        // The quarantine is a folder beside the scan folder, named after it with ".kwarantanna"
        // added, so its files are not picked up as new scans.
        QCOMPARE(QDir(scans() + ".kwarantanna").entryList(QDir::Files).size(), 1);
    }

    void aFileThatCannotBeDeletedIsNotQueuedTwice()
    {
        if (::geteuid() == 0)
            QSKIP("root deletes files from read-only folders");
        writeFile("a.pdf", "%PDF");
        // Read and execute rights let the import list and read the files, while the missing write
        // right makes deleting them fail.
        QFile::setPermissions(scans(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        auto import = importer("");
        // Two runs are enough to queue the file; the other two meet the same file again and must
        // not add a second row or document.
        for (int i = 0; i < 4; ++i)
            import->Run();
        // Restored before the checks, because a failed check leaves the function at once and the
        // temporary directory could then not be removed.
        QFile::setPermissions(scans(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(count("select count(*) from sys_imported_files"), 1);
        QCOMPARE(count("select count(*) from dokumenty"), 1);
    }

    // The service offers the same read document 12 in each case; what differs is the queue row and
    // the time that passes between two transfers. An empty rowState means that no row is inserted.
    // Without a row the document is kept after 10 minutes and deleted after 16, so the time-out
    // lies between them.
    void ocrResults_data()
    {
        QTest::addColumn<QString>("rowState"); // the queue row of service document 12
        QTest::addColumn<int>("minutesLater");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("waiting row takes the result") << "sent" << 0 << "read" << true;
        QTest::newRow("late result for a processed row") << "processed" << 0 << "processed" << true;
        QTest::newRow("no row: kept at the service") << "" << 10 << "" << false;
        QTest::newRow("no row after the time-out: deleted") << "" << 16 << "" << true;
    }
    void ocrResults()
    {
        QFETCH(QString, rowState);
        QFETCH(int, minutesLater);
        QFETCH(QString, status);
        QFETCH(bool, deleted);
        // The row belongs to device INNY while the import runs as SKANER: a result is matched by
        // the service's document id, not by the workstation that sent the file.
        if (!rowState.isEmpty())
            run(db(),
                "insert into sys_imported_files (file_blob, file_name, ocr, ocr_engine, device_name, status, "
                "ocr_file_id, rule_number) values ('\\x00', 'f.pdf', 'yes', 'EST', 'INNY', ?, 12, 1)",
                {rowState});
        m_ocr->setReply("/api/auth", Reply::text(R"({"msg":"Authorization correct","code":"10","token":"T"})"));
        m_ocr->setReply("/api/document/mode/search",
                        Reply::text(ReadDocument));
        m_ocr->setReply("/api/document", Reply::text(R"({"msg":"Document deleted"})"));
        auto import = importer("OCR=1\r\nOCR.Engine=EST\r\nOCR.Email=biuro@example.pl\r\n");
        import->ScanFileTransfer();
        // The import built above reads m_now through its clock, so the second transfer sees the
        // later time, 960 seconds on for the 16-minute case.
        m_now = m_now.addSecs(minutesLater * 60);
        import->ScanFileTransfer();
        if (!status.isEmpty())
            QCOMPARE(value(db(), "select status from sys_imported_files").toString(), status);
        // The scan folder is empty, so nothing is uploaded and a request to this path can only be
        // the deletion. The search has a longer path and is not counted here.
        const bool wasDeleted = !m_ocr->requestsTo("/api/document").isEmpty();
        QCOMPARE(wasDeleted, deleted);
        QCOMPARE(m_ocr->requestsTo("/api/auth")[0].field("apikey"), QString("deployment-key"));
        // The invoice number F'1 has to be stored as F&#39;1, with the rest of the reply
        // unchanged.
        if (status == "read")
            QCOMPARE(value(db(), "select ocr_data from sys_imported_files").toString(),
                     QString::fromUtf8(ReadDocument).replace(QChar(0x27), "&#39;"));
    }

    void aNotYetReadDocumentChangesNothing()
    {
        m_ocr->setReply("/api/auth", Reply::text(R"({"msg":"Authorization correct","code":"10","token":"T"})"));
        // State 1 and no attributes, where the documents that other tests treat as read have state
        // 2.
        m_ocr->setReply("/api/document/mode/search", Reply::text(R"([{"id":12,"state":1,"type":"1"}])"));
        auto import = importer("OCR=1\r\nOCR.Engine=EST\r\n");
        import->ScanFileTransfer();
        QVERIFY(m_ocr->requestsTo("/api/document").isEmpty());
    }

    // The first run notes the file and the second uploads it. The search answers with an empty
    // list, so the row stays at "sent" and no document is made yet.
    void anUploadedScanIsSentAndItsFileGoesAfterTheCommit()
    {
        m_ocr->setReply("/api/auth", Reply::text(R"({"msg":"Authorization correct","code":"10","token":"T"})"));
        m_ocr->setReply("/api/document/mode/search", Reply::text("[]"));
        m_ocr->setReply("/api/document", Reply::text(R"({"good-uploads":[{"doc_id":" 77 "}]})"));
        writeFile("f.pdf", "%PDF faktura");
        auto import = importer("OCR=1\r\nOCR.Engine=EST\r\nFileType=sales_invoice\r\n");
        import->Run();
        import->Run();
        // The service gives the id as " 77 "; the blanks must be gone, or later results could not
        // be matched by number.
        QCOMPARE(value(db(), "select status || ':' || ocr_file_id from sys_imported_files").toString(),
                 QString("sent:77"));
        QCOMPARE(m_ocr->requestsTo("/api/document")[0].method, QByteArray("POST"));
        QVERIFY(!QFile::exists(QDir(scans()).filePath("f.pdf")));
        // Not processed before the OCR result or its time-out.
        QCOMPARE(count("select count(*) from dokumenty"), 0);
    }

    // "PL 123-456-78-90" comes down to 1234567890, the contractor's tax id, and must link. "4567"
    // occurs inside that number but is not equal to it, so it must not link.
    void aReadInvoiceBecomesADocumentWithItsData_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<bool>("linked");
        QTest::newRow("prefix, blanks and dashes") << "PL 123-456-78-90" << true;
        QTest::newRow("a part of the tax id") << "4567" << false;
    }
    // Begins with a queue row that already holds its OCR result, so ProcessImportedFile() is
    // tested without the service. A value travels by name: InvoiceNumber=NrFaktury in the rule
    // leads to the app_fields row NrFaktury, and that to the column dokumenty.nr_faktury.
    void aReadInvoiceBecomesADocumentWithItsData()
    {
        QFETCH(QString, taxId);
        QFETCH(bool, linked);
        const int contractor =
            insertId(db(), "insert into kontrahenci (nazwa, nip, miasto) values ('Firma', '1234567890', 'Gdańsk')");
        run(db(), "insert into kategorie_dokumentow (nazwa) values ('Faktury')");
        QVERIFY(db::execute(db(), "select dbo.add_field('dokumenty', 'nr_faktury', 'T', 20)").isActive());
        QVERIFY(db::execute(db(), "select dbo.add_field('dokumenty', 'brutto', 'R', 0)").isActive());
        QVERIFY(db::execute(db(), "select dbo.add_field('dokumenty', 'miasto', 'T', 50)").isActive());
        QVERIFY(run(db(), "insert into app_fields (nazwa_systemowa, table_name, field_name) values "
                          "('NrFaktury', 'dokumenty', 'nr_faktury'), ('Brutto', 'dokumenty', 'brutto'), "
                          "('Miasto', 'dokumenty', 'miasto')"));
        // The dataset is registered first, then its table is created, and only then can a field be
        // added to datasets_ext_pozycje.
        QVERIFY(run(db(), "insert into datasets (name, system_name) values ('Pozycje', 'pozycje')"));
        QVERIFY(db::execute(db(), "select dbo.create_dataset_table('pozycje')").isActive());
        QVERIFY(db::execute(db(), "select dbo.add_field('datasets_ext_pozycje', 'towar', 'T', 50)").isActive());
        QVERIFY(run(db(), "insert into app_fields (nazwa_systemowa, table_name, field_name) values "
                          "('Towar', 'datasets_ext_pozycje', 'towar')"));
        const QString data = QString::fromUtf8(
            R"([{"id":3,"state":2,"type":"1","attributes":{"NrFaktury":"FV/7","RazemBrutto":"123.45",)"
            R"("NabywcaMiejscowosc":"Sopot","NabywcaNip":"%1"},"positions":[{"Name":"Papier"},{"Name":"Toner"}]}])")
                                 .arg(taxId);
        // Status, device and rule number fit the import built below: "read", SKANER and section
        // [1].
        run(db(),
            "insert into sys_imported_files (file_blob, file_name, file_type, ocr, ocr_engine, device_name, "
            "document_type, status, rule_number, ocr_data) "
            "values ('\\x01', 'fv.pdf', 'sales_invoice', 'yes', 'EST', 'SKANER', 'Skan', 'read', 1, ?)",
            {data});
        auto import = importer("OCR=1\r\nOCR.Engine=EST\r\nDocumentCategory=Faktury\r\nInvoiceNumber=NrFaktury\r\n"
                               "TotalGross=Brutto\r\nCustomerCity=Miasto\r\nInvoiceItemsDataset=pozycje\r\n"
                               "InvoiceItemName=Towar\r\n");
        import->ProcessImportedFile();
        QCOMPARE(value(db(), "select status from sys_imported_files").toString(), QString("processed"));
        // In SQL a null operand makes the whole concatenation null, so one missing field fails the
        // check. A linked contractor's city, Gdańsk, wins over Sopot from the invoice.
        QCOMPARE(value(db(), "select nr_faktury || ':' || brutto || ':' || miasto from dokumenty").toString(),
                 QString("FV/7:123.45:%1").arg(linked ? "Gdańsk" : "Sopot"));
        QCOMPARE(count("select count(*) from dokumenty_kontrahenci where kontrahent_id = " + QString::number(contractor)),
                 linked ? 1 : 0);
        // Ordering by id shows that the items are stored in the invoice's order.
        QCOMPARE(value(db(), "select string_agg(towar, ',' order by id) from datasets_ext_pozycje").toString(),
                 QString("Papier,Toner"));
        QCOMPARE(count("select count(*) from dokumenty_kategorie"), 1);
    }

    void disabledImportReadsNothing()
    {
        writeFile("a.pdf", "%PDF");
        QFile ini(m_dir->filePath("import.ini"));
        auto import = importer("");
        // Opened after importer() has written its own version, so that Enabled=0 is what stays in
        // the file.
        ini.open(QIODevice::WriteOnly);
        ini.write("[Import]\r\nEnabled=0\r\nCount=1\r\n[1]\r\nPath=" + scans().toUtf8() + "\r\nOCR=1\r\nOCR.Engine=EST\r\n");
        ini.close();
        ScanImport::Context c;
        c.importIni = ini.fileName();
        c.ocrService = m_ocr->baseUrl();
        // Fails the test if the disabled import opens a connection at all.
        c.openConnection = [](QSqlDatabase &) { QFAIL("no connection expected"); };
        ScanImport off(c);
        QVERIFY(!off.enabled());
        // Two runs, because an enabled import would leave a new file alone in the first one
        // anyway.
        off.Run();
        off.Run();
        QVERIFY(m_ocr->requests().isEmpty());
        QVERIFY(QFile::exists(QDir(scans()).filePath("a.pdf")));
    }
};

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestScanImport)
#include "tst_scanimport.moc"
