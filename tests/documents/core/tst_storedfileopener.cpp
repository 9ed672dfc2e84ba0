/*
 * Checks how stored files leave the application: as read-only copies shown by the desktop, as
 * editable copies whose changes return to the database, and as plain saves to disk. Opening is
 * tested with a StoredFileOpener over a fake launcher, judged by the returned path, the error text
 * and what lies in the temporary folders. Viewing is observed through the URLs the dialog answerer
 * records, editing through the paths the launcher was asked to start. The round trip of an edit
 * runs against a test database and polls the edit look by look. Several tests expect the temporary
 * folders to start empty, so the setup and cleanup around each data row matter.
 */
#include "documents/core/storedfileopener.h"
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/services/storedfiles.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/db/functions/dbtest.h"
#include "tests/support/dialoganswerer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::value;

namespace {

// Plays the desktop's program: running for a number of looks, writing the
// copy the way an editor saves, keeping an office suite's lock file.
class FakeLauncher : public EditorLauncher {
public:
    // The handle keeps its counters in the launcher, so a test can set and read them without
    // reaching the handle. The launcher must therefore outlive each edit it started; the tests
    // declare it first.
    struct Program : Editor {
        explicit Program(FakeLauncher &launcher) : m_launcher(launcher) {}
        bool isRunning() override
        {
            ++m_launcher.looks;
            // The value is compared before it is decremented: 3 gives true for three looks and
            // false from the fourth on, 0 gives false at once. Going below zero does no harm, as
            // the answer stays false.
            return m_launcher.runningLooks-- > 0;
        }
        FakeLauncher &m_launcher;
    };
    std::unique_ptr<Editor> start(const QString &path) override
    {
        // Recorded before the failure check, so the list counts attempts and not successes.
        started << path;
        if (failures > 0) {
            --failures;
            return nullptr;
        }
        return std::make_unique<Program>(*this);
    }
    QStringList started;
    int runningLooks = 0;
    int looks = 0;
    int failures = 0; // the next starts that fail
};

// A failed check in here returns only from this helper: the test is marked as failed, yet its
// caller runs on. The content reaches the disk at the latest when the file object closes at the
// end of the function.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker text keeps a file that cannot be opened apart from an empty one in the
    // comparisons.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<brak>");
}

// The start of an ELF header, padded to 207 bytes. The literal is split after \x7f because the E
// that follows is a hexadecimal digit and would be read into the escape. Both lengths are
// explicit, so the zero bytes count as content.
const QByteArray ProgramBytes = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(200, '\0');

} // namespace

class TestStoredFileOpener : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_temp.isValid());
        // TMPDIR is where Qt looks for the temporary folder on Unix. It is set before the reset,
        // so that the private folder asked for afterwards lies below m_temp and not in the user's
        // real one.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        ResetPrivateTempFolder();
    }
    void cleanup()
    {
        // Runs after failed rows too, so a copy left by one row cannot upset the folder listings
        // of the next.
        DeleteFilesFromTempDir();
        ResetPrivateTempFolder();
    }

    // Whatever the stored name, the copy is a plain, unforeseeable name in
    // the private preview folder, readable by the user only.
    void viewingCopies_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("stem"); // of the copy's name; empty: refused
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "umowa.pdf" << "umowa." << ".pdf";
        QTest::newRow("Polish letters") << "Zażółć gęślą jaźń.docx" << "Zażółć gęślą jaźń." << ".docx";
        // Only the last part of a stored path may survive: "../x.txt" becomes a name starting with
        // "x.". The backslash row expects the same of a Windows separator, which is an ordinary
        // character in Unix file names.
        QTest::newRow("parent folder") << "../x.txt" << "x." << ".txt";
        QTest::newRow("backslash") << "a\\b.png" << "b." << ".png";
        QTest::newRow("absolute") << "/etc/cron.d/zadanie.csv" << "zadanie." << ".csv";
        // A leading dot would hide the copy, so an underscore is expected in its place.
        QTest::newRow("hidden") << ".umowa.pdf" << "_umowa." << ".pdf";
        QTest::newRow("control character") << "umowa\r.pdf" << "" << "";
        // The last part here is "..", which leaves no file name to use, so the row is refused like
        // an empty name.
        QTest::newRow("parent folder only") << "a/.." << "" << "";
        QTest::newRow("empty") << "" << "" << "";
    }
    void viewingCopies()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, stem);
        QFETCH(QString, suffix);
        test::DialogAnswerer desktop;
        FakeLauncher launcher;
        StoredFileOpener opener(launcher);
        const StoredFileOpener::Opened first = opener.openForViewing(storedName, "treść");
        if (stem.isEmpty()) {
            QVERIFY(first.path.isEmpty());
            QCOMPARE(first.error, QString("Nazwa pliku jest nieprawidłowa."));
            // An unusable name offers no save to disk, unlike the refused types below, which do.
            QVERIFY(!first.canSaveToDisk);
            QVERIFY(desktop.openedUrls().isEmpty());
            return;
        }
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        const QFileInfo copy(first.path);
        QCOMPARE(copy.absolutePath(), QDir(tempFolderPath(TempFolder::Previews)).absolutePath());
        QVERIFY(copy.absolutePath().startsWith(QDir(PrivateTempFolder()).absolutePath()));
        QVERIFY2(copy.fileName().startsWith(stem) && copy.fileName().endsWith(suffix), qPrintable(copy.fileName()));
        // The User bits tell what the running account may do and so depend on who runs the test;
        // they are masked out. What remains must be exactly ReadOwner: a write, execute, group or
        // other bit fails the comparison.
        QCOMPARE(copy.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), QFile::ReadOwner);
        QCOMPARE(QFileInfo(PrivateTempFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        QCOMPARE(readFile(first.path), QByteArray("treść"));
        QCOMPARE(desktop.openedUrls(), QList<QUrl>{QUrl::fromLocalFile(first.path)});
        // The same name again is another file.
        const StoredFileOpener::Opened second = opener.openForViewing(storedName, "inna");
        // The same stored name must give a different path, which shows that part of the name
        // varies. The first copy keeps its content, so a document already on screen is not
        // overwritten.
        QVERIFY(second.path != first.path);
        QCOMPARE(readFile(first.path), QByteArray("treść"));
    }

    // Only document and image types reach the desktop; a program wearing a
    // document's name neither. The reason offers a save to disk.
    void refusedTypes_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("program") << "setup.exe" << QByteArray("MZ") << "\".exe\"";
        QTest::newRow("shell script") << "start.sh" << QByteArray("#!/bin/sh\n") << "\".sh\"";
        QTest::newRow("desktop entry") << "umowa.desktop" << QByteArray("[Desktop Entry]") << "\".desktop\"";
        QTest::newRow("macros") << "arkusz.xlsm" << QByteArray("PK") << "\".xlsm\"";
        // Without an extension the message quotes the whole name instead.
        QTest::newRow("no extension") << "README" << QByteArray("x") << "\"README\"";
        // The extension is an accepted one in this row and the next, so only a look at the content
        // can refuse them.
        QTest::newRow("program named a document") << "faktura.pdf" << ProgramBytes << "zawiera program";
        QTest::newRow("script named a document") << "notatka.txt" << QByteArray("#!/bin/sh\nrm -rf ~\n")
                                                 << "zawiera program";
    }
    void refusedTypes()
    {
        QFETCH(QString, storedName);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        test::DialogAnswerer desktop;
        FakeLauncher launcher;
        StoredFileOpener opener(launcher);
        std::unique_ptr<OutsideEdit> edit;
        // Both calls run, viewing first, before the first check, because the braced list is built
        // completely before the loop starts. The two ways of opening must refuse alike.
        for (const StoredFileOpener::Opened &opened :
             {opener.openForViewing(storedName, content), opener.openForEditing(storedName, content, edit)}) {
            QVERIFY(opened.path.isEmpty());
            QVERIFY2(opened.error.contains(reason), qPrintable(opened.error));
            QVERIFY(opened.error.contains("zapisać plik na dysku"));
            QVERIFY(opened.canSaveToDisk);
        }
        QVERIFY(!edit);
        QVERIFY(desktop.openedUrls().isEmpty());
        QVERIFY(launcher.started.isEmpty());
        // Hidden entries are listed as well, so a copy left under a dotted name would also be
        // found.
        QCOMPARE(QDir(tempFolderPath(TempFolder::Previews)).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(tempFolderPath(TempFolder::Editing)).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // No program took the file: the user is told and no copy stays behind;
    // the next attempt that succeeds opens a fresh copy.
    void desktopDeclines()
    {
        test::DialogAnswerer desktop;
        desktop.setOpenResult(false);
        FakeLauncher launcher;
        // Serves the editing attempts only. Viewing is declined through the answerer above and
        // does not use up one of these failures.
        launcher.failures = 3;
        StoredFileOpener opener(launcher);
        std::unique_ptr<OutsideEdit> edit;
        QCOMPARE(opener.openForViewing("umowa.pdf", "x").error, QString("Nie można otworzyć pliku w programie domyślnym."));
        for (int attempt = 0; attempt < 3; ++attempt) {
            const StoredFileOpener::Opened opened = opener.openForEditing("umowa.docx", "x", edit);
            QVERIFY(opened.path.isEmpty());
            QCOMPARE(opened.error, QString("Nie można otworzyć pliku w programie domyślnym."));
            QVERIFY(!edit);
        }
        QCOMPARE(QDir(tempFolderPath(TempFolder::Previews)).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(tempFolderPath(TempFolder::Editing)).entryList(QDir::Files), QStringList());
        // The three failures are used up by the loop, so this start succeeds and its copy must be
        // the only file in the folder.
        const StoredFileOpener::Opened opened = opener.openForEditing("umowa.docx", "x", edit);
        QVERIFY(edit && opened.error.isEmpty());
        QCOMPARE(QDir(tempFolderPath(TempFolder::Editing)).entryList(QDir::Files),
                 QStringList{QFileInfo(opened.path).fileName()});
        // Three refused starts and one accepted. The viewing attempt adds none, as it does not go
        // through the launcher.
        QCOMPARE(launcher.started.size(), 4);
    }

    // An edited copy goes back to the database once the program is done with
    // it, and only when its content changed: one new version per change.
    void outsideEditStoredBack_data()
    {
        QTest::addColumn<int>("runningLooks"); // the program still runs for that many looks
        QTest::addColumn<bool>("lockFile");
        QTest::addColumn<bool>("changed");
        QTest::newRow("closed at once, changed") << 0 << false << true;
        QTest::newRow("running for three looks") << 3 << false << true;
        QTest::newRow("office lock file kept") << 0 << true << true;
        QTest::newRow("closed without a change") << 2 << false << false;
    }
    void outsideEditStoredBack()
    {
        QFETCH(int, runningLooks);
        QFETCH(bool, lockFile);
        QFETCH(bool, changed);
        test::TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        TMemIniFile config;
        config.SetStrings({"[Database]", "BinaryDataPassword=#4B6C75637A"});
        EventLoopWaiter waiter;
        FileTransfer transfer(db, KeyProfiles(config), waiter);
        transfer.setPauseMs(0);
        const int document = value(db, "insert into dokumenty (nazwa) values ('Umowa') returning id").toInt();
        const int id = value(db, "insert into pliki (dokument_id, nazwa_pliku, sys_deleted) "
                                 "values (?, 'umowa.docx', 'no') returning id",
                             {document})
                           .toInt();
        TransferFlags flags;
        const TransferMember save = TransferMember::PlikiDokumentuNowySaveFile;
        // The first save makes version 1. Its content equals what openForEditing receives below,
        // so the edit starts level with the database.
        QCOMPARE(transfer.save(save, id, 0, TMemoryStream("pierwsza"), flags), TransferFlag::FileTransferFinished);

        FakeLauncher launcher;
        launcher.runningLooks = runningLooks;
        StoredFileOpener opener(launcher);
        std::unique_ptr<OutsideEdit> edit;
        const StoredFileOpener::Opened opened = opener.openForEditing("umowa.docx", "pierwsza", edit);
        QVERIFY2(edit, qPrintable(opened.error));
        QCOMPARE(QFileInfo(opened.path).absolutePath(), QDir(tempFolderPath(TempFolder::Editing)).absolutePath());
        // Unlike the viewing copy, this one is not required to be read-only, since the user has to
        // write to it.
        QCOMPARE(QFileInfo(opened.path).permissions() & (QFile::ExeOwner | QFile::ReadOther | QFile::ReadGroup), 0);
        QCOMPARE(launcher.started, QStringList{opened.path});
        // The name LibreOffice gives its lock file: ".~lock.", the document's file name and "#",
        // in the same folder.
        const QString lock = QFileInfo(opened.path).path() + "/.~lock." + QFileInfo(opened.path).fileName() + "#";
        if (lockFile)
            writeFile(lock, "anna");
        if (changed)
            writeFile(opened.path, "druga");

        int stored = 0;
        // Three looks more than the program runs. With runningLooks at 3, looks 0 to 2 must give
        // None and looks 3 to 5 are free to store. With the lock file, look 0 is blocked and looks
        // 1 and 2 remain.
        for (int look = 0; look < runningLooks + 3; ++look) {
            QString error;
            const TransferFlag result = edit->storeBack(transfer, save, id, 0, flags, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // Adds one for each look that finished a transfer, so a second store of the same
            // change would show up as 2.
            stored += result == TransferFlag::FileTransferFinished;
            if (look < runningLooks || (lockFile && look == runningLooks))
                QCOMPARE(result, TransferFlag::None); // still open: nothing read
            // The lock goes only after its look was checked, so the next look is the first that
            // finds the copy released.
            if (lockFile && look == runningLooks)
                QFile::remove(lock);
        }
        QCOMPARE(stored, changed ? 1 : 0);
        // Counted in the database as well: a change raises the version from 1 to 2, an untouched
        // copy leaves it at 1.
        QCOMPARE(value(db, "select wersja from pliki where id = ?", {id}).toInt(), changed ? 2 : 1);
        TMemoryStream target;
        QCOMPARE(transfer.load(TransferMember::PlikiDokumentuNowyLoadFile, id, 0, target, flags),
                 TransferFlag::FileTransferFinished);
        QCOMPARE(target.bytes(), changed ? QByteArray("druga") : QByteArray("pierwsza"));
        // The path is taken before the reset, as the edit is gone afterwards and its copy must go
        // with it.
        const QString path = edit->path();
        edit.reset();
        QVERIFY(!QFile::exists(path));
    }

    // A copy grown beyond what the store carries is refused before it is read.
    void outsideCopyTooLarge()
    {
        FakeLauncher launcher;
        StoredFileOpener opener(launcher);
        std::unique_ptr<OutsideEdit> edit;
        opener.openForEditing("skan.pdf", "mały", edit);
        QVERIFY(edit);
        // One byte above the first limit of 100. The second call allows exactly 101, which shows
        // that the limit itself is still accepted.
        writeFile(edit->path(), QByteArray(101, 'x'));
        QString error;
        QVERIFY(!edit->changedContent(100, &error));
        QVERIFY2(error.startsWith("Plik jest zbyt duży"), qPrintable(error));
        QVERIFY(edit->changedContent(101, &error));
        // The same string held the message of the refused call, so a successful call must clear
        // it.
        QVERIFY(error.isEmpty());
    }

    // Saving to disk tells every failure.
    void saveToDisk_data()
    {
        QTest::addColumn<QString>("target"); // relative to a temporary folder
        QTest::addColumn<bool>("written");
        QTest::newRow("new file") << "Umowa najmu.docx" << true;
        QTest::newRow("missing folder") << "brak/umowa.docx" << false;
        // "plik" is created as an ordinary file and "folder" as a directory, so these two rows
        // meet a path of the wrong kind.
        QTest::newRow("a file for a folder") << "plik/umowa.docx" << false;
        QTest::newRow("a folder in the way") << "folder" << false;
        QTest::newRow("a file system that takes none") << "/proc/umowa.docx" << false;
    }
    void saveToDisk()
    {
        QFETCH(QString, target);
        QFETCH(bool, written);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        writeFile(dir.filePath("plik"), "x");
        // The /proc row is absolute and must not be placed below the temporary folder.
        const QString path = target.startsWith('/') ? target : dir.filePath(target);
        const QString error = StoredFileOpener::saveToDisk("zawartość", path);
        if (written) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(readFile(path), QByteArray("zawartość"));
        } else {
            QVERIFY2(error.startsWith("Nie można zapisać pliku \"" + path + "\": "), qPrintable(error));
            // The fixed text around the path takes 28 characters, so a length above path + 30
            // leaves at least three for the reason, its full stop included. A message with an
            // empty reason would fail.
            QVERIFY2(error.endsWith('.') && error.size() > path.size() + 30, qPrintable(error));
        }
    }

private:
    // One folder for the whole run, removed with the test object; the rows share it and cleanup
    // empties what they put there.
    QTemporaryDir m_temp;
};

QTEST_GUILESS_MAIN(TestStoredFileOpener)
#include "tst_storedfileopener.moc"
