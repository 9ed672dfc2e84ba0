/*
 * Checks how a document's files get from disk or an editor into the database, through the window
 * for one file and the list of files. Window tests pass a lambda to runFileWindow; it loads or
 * edits content held in MStream, and OK writes that content to the row. List tests embed the list
 * in a bare panel and call its handlers directly. Each test builds its own fixture, document and
 * file rows, then compares the stored bytes, names and message boxes. Answers, launchers and
 * signal connections must be in place before the call that uses them.
 */
#include "documents/core/filetransfer.h"
#include "documents/windows/edytor.h"
#include "documents/windows/plikidokumentuform.h"
#include "documents/windows/plikidokumentunowyform.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/documents/windows/filefixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace arvena;
using namespace arvena::documents;
using namespace arvena::test::documents;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;

namespace {

// Table name handed to the shared fixture helpers, which take the table as a parameter.
const QString kFiles = QStringLiteral("pliki");

// The name "Umowa" matters to textDocumentIsEditedInTheEditor, where the {document@name} marker
// must turn into it.
int addPlainDocument(FrameworkFixture &f)
{
    return addDocument(f, QStringLiteral("Umowa"), addType(f, QStringLiteral("Pismo")));
}

// Fixes the table and the name "skan.pdf"; tests that depend on another extension update
// nazwa_pliku afterwards. The call inside is fully qualified because this function hides the
// fixture's helper of the same name.
int addStoredFile(FrameworkFixture &f, int document, const QByteArray &content)
{
    return arvena::test::documents::addStoredFile(f, kFiles, document, QStringLiteral("skan.pdf"), content);
}

QByteArray storedContent(FrameworkFixture &f, int id)
{
    return arvena::test::documents::storedContent(f, kFiles, id);
}

// The fixture's helper hands its callback a TPlikiNowyForm pointer. It is ignored in favour of the
// local form, so tests can reach the members of TPlikiDokumentuNowyForm. The form lives until this
// function returns, so a test must not keep the pointer. Id 0 opens the window for a new file.
int runFileWindow(FrameworkFixture &f, int id, int document, const std::function<void(TPlikiDokumentuNowyForm *)> &act)
{
    TPlikiDokumentuNowyForm form(f.ctx, nullptr);
    return arvena::test::documents::runFileWindow(f, form, id, document, [&](TPlikiNowyForm *) { act(&form); });
}

} // namespace

// Checks inside a window lambda leave just that lambda when they fail, so the results are compared
// again after the window has closed.
class TestDocumentFiles : public QObject {
    Q_OBJECT

private slots:
    // A file read from disk is stored under its plain name; its display
    // name comes from the file name unless one was typed.
    void addFromDiskStoresPlainName_data()
    {
        QTest::addColumn<QString>("diskName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("storedFileName");
        QTest::addColumn<QString>("storedName");
        // The display name drops the extension and turns underscores into spaces, while the stored
        // file name keeps both.
        QTest::newRow("underscores") << "Umowa_najmu_2024.docx"
                                     << ""
                                     << "Umowa_najmu_2024.docx"
                                     << "Umowa najmu 2024";
        QTest::newRow("typed name stays") << "Umowa_najmu_2024.docx"
                                          << "Najem"
                                          << "Umowa_najmu_2024.docx"
                                          << "Najem";
        QTest::newRow("polish") << "Zażółć gęślą jaźń.odt"
                                << ""
                                << "Zażółć gęślą jaźń.odt"
                                << "Zażółć gęślą jaźń";
        // The backslash counts as a folder separator, so "a\b.txt" is cut to "b.txt" and the
        // display name to "b".
        QTest::newRow("backslash") << "a\\b.txt"
                                   << ""
                                   << "b.txt"
                                   << "b";
    }
    void addFromDiskStoresPlainName()
    {
        QFETCH(QString, diskName);
        QFETCH(QString, typed);
        QFETCH(QString, storedFileName);
        QFETCH(QString, storedName);
        FrameworkFixture f(kModule);
        const int document = addPlainDocument(f);
        QTemporaryDir dir;
        // The length is given in UTF-8 bytes: twelve characters with spaces, two more bytes for ś
        // and ć, and the two control bytes make 16. The control bytes show that content is stored
        // as binary and not as text.
        const QByteArray content("treść pliku \x01\x02", 16);
        const QString path = writeFile(dir, diskName, content);
        QVERIFY(!path.isEmpty());
        const int result = runFileWindow(f, 0, document, [&](TPlikiDokumentuNowyForm *w) {
            // The name is typed before loading because loading fills the display name when it is
            // empty; an empty typed value leaves it to the file name.
            w->DBnazwa->setText(typed);
            w->loadFromDisk(path);
            w->OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The window does not hand back the new id, so the test takes the highest live one of this
        // document, which has no other file.
        const int id = f.count(QStringLiteral("select max(id) from pliki where dokument_id = ? and sys_deleted = 'no'"),
                               {document});
        QCOMPARE(f.value(QStringLiteral("select nazwa_pliku from pliki where id = ?"), {id}).toString(),
                 storedFileName);
        QCOMPARE(f.value(QStringLiteral("select nazwa from pliki where id = ?"), {id}).toString(), storedName);
        QCOMPARE(storedContent(f, id), content);
    }

    // A disk name that reduces to no plain name (a control character, a
    // parent folder) is refused with a message; OK then refuses an empty file.
    void addFromDiskRefusesHostileNames_data()
    {
        QTest::addColumn<QString>("diskName");
        // The hex escape ends after 01 because the next letter, p, is not a hex digit.
        QTest::newRow("control character") << QStringLiteral("zły\x01plik.txt");
        QTest::newRow("parent folder") << QStringLiteral("..");
    }
    void addFromDiskRefusesHostileNames()
    {
        QFETCH(QString, diskName);
        FrameworkFixture f(kModule);
        const int document = addPlainDocument(f);
        QTemporaryDir dir;
        // A file cannot be created under the name "..", so this row points at the parent of the
        // temporary folder instead of calling writeFile.
        const QString path =
            diskName == QLatin1String("..") ? dir.path() + QStringLiteral("/..") : writeFile(dir, diskName, "abc");
        QVERIFY(!path.isEmpty());
        const int result = runFileWindow(f, 0, document, [&](TPlikiDokumentuNowyForm *w) {
            w->loadFromDisk(path);
            // A refused name must leave neither bytes nor a file name behind, so that OK finds an
            // empty file and refuses as well.
            QCOMPARE(w->MStream.size(), 0);
            QVERIFY(w->DBnazwa_pliku->text().isEmpty());
            w->OkButtonClick();
            // The refused OK leaves the window open, and reject() ends it.
            w->reject();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        // One box comes from the refused load and one from the refused OK; the text checked next
        // belongs to the second.
        QCOMPARE(f.answerer.boxes().size(), 2);
        QVERIFY(boxTexts(f).last().startsWith(QStringLiteral("Plik nie został zdefiniowany lub jest pusty.")));
        QCOMPARE(f.count(QStringLiteral("select count(*) from pliki where sys_deleted = 'no'")), 0);
    }

    // An existing file is loaded into the window; a save that fails keeps the
    // stored bytes and version, and the window stays open for another OK.
    void failedSaveKeepsOldContent()
    {
        FrameworkFixture f(kModule);
        const int document = addPlainDocument(f);
        const int id = addStoredFile(f, document, "stara treść");
        // The version is read before the window opens, so a failed save that still raised it would
        // be noticed.
        const int version = f.count(QStringLiteral("select wersja from pliki where id = ?"), {id});
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("nowy.txt"), "nowa, znacznie dłuższa treść");
        const int result = runFileWindow(f, id, document, [&](TPlikiDokumentuNowyForm *w) {
            // Opening an existing file brings its stored bytes into MStream before the user does
            // anything.
            QCOMPARE(w->MStream.bytes(), QByteArray("stara treść"));
            QVERIFY(w->EdytujBtn->isEnabled());
            w->loadFromDisk(path);
            // The limit of 4 is far below the length of the new text, which makes the save fail.
            // It is set after the load, with the new content already in the window.
            w->transfer().setSizeLimit(4);
            w->OkButtonClick();
            QVERIFY(w->isVisible());
            QVERIFY(w->OkButton->isEnabled());
            w->reject();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(boxTexts(f).contains(QStringLiteral("Błąd przy zapisie pliku.")));
        QCOMPARE(storedContent(f, id), QByteArray("stara treść"));
        QCOMPARE(f.count(QStringLiteral("select wersja from pliki where id = ?"), {id}), version);
        // The window held "nowy.txt" by then, so the old name shows that the row was left alone
        // together with its bytes.
        QCOMPARE(f.value(QStringLiteral("select nazwa_pliku from pliki where id = ?"), {id}).toString(),
                 QStringLiteral("skan.pdf"));
    }

    // A text document is edited in the client's editor with the document's
    // markers; what the editor saved is stored on OK.
    void textDocumentIsEditedInTheEditor()
    {
        FrameworkFixture f(kModule);
        const int document = addPlainDocument(f);
        const int id = addStoredFile(f, document, "Dotyczy: {document@name}");
        // The .txt name sends the file to the client's own editor; the .odt file in
        // editOutsideStoresTheEditedCopy goes to a launcher instead.
        f.exec(QStringLiteral("update pliki set nazwa_pliku = 'pismo.txt' where id = ?"), {id});
        const int result = runFileWindow(f, id, document, [&](TPlikiDokumentuNowyForm *w) {
            // The handler is queued first because the editor opens inside EdytujBtnClick. It
            // returns 0 for an unexpected window and leaves the text untouched, so the MStream
            // check after it fails.
            f.answerer.answerWindow([](QObject *window) {
                auto *editor = qobject_cast<TEdytorMSWordForm *>(window);
                if (!editor || !editor->ParentForm || editor->windowTitle() != QStringLiteral("pismo.txt"))
                    return 0;
                // The markers are filled before saving; the other way round, the saved text would
                // still contain {document@name}.
                editor->FillVariables();
                editor->SaveDocument();
                return 1;
            });
            w->EdytujBtnClick();
            // The edited text is already in MStream at this point, but it reaches the database
            // with the OK that follows.
            QCOMPARE(w->MStream.bytes(), QByteArray("Dotyczy: Umowa"));
            w->OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(storedContent(f, id), QByteArray("Dotyczy: Umowa"));
    }

    // A file edited in the desktop's program keeps OK disabled while the
    // program runs; what the program saved is stored on OK.
    void editOutsideStoresTheEditedCopy()
    {
        FrameworkFixture f(kModule);
        const int document = addPlainDocument(f);
        const int id = addStoredFile(f, document, "pierwsza wersja");
        f.exec(QStringLiteral("update pliki set nazwa_pliku = 'umowa.odt' where id = ?"), {id});
        // The launcher is declared outside the lambda, so it outlives the window that holds a
        // pointer to it. It records the opened path, and its running flag decides whether the
        // program counts as still open.
        FakeLauncher launcher;
        const int result = runFileWindow(f, id, document, [&](TPlikiDokumentuNowyForm *w) {
            w->setEditorLauncher(&launcher);
            w->EdytujBtnClick();
            QVERIFY(!launcher.opened.isEmpty());
            // The temporary copy keeps the extension, by which a desktop picks the program.
            QVERIFY(QFileInfo(launcher.opened).fileName().endsWith(QStringLiteral(".odt")));
            QVERIFY(!w->OkButton->isEnabled());
            // The test plays the outside program by overwriting the copy. Truncate matters because
            // the new text is shorter than the old one, and close() puts the bytes on disk before
            // the window looks at them.
            QFile copy(launcher.opened);
            QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
            copy.write("druga wersja");
            copy.close();
            // The timer's handler is called directly, so the test need not wait. While the program
            // runs, a changed copy is not enough to enable OK.
            w->CheckFileTimerTimer();
            QVERIFY(!w->OkButton->isEnabled());
            // Once the program has ended, the next check takes in the copy and releases OK.
            launcher.running = false;
            w->CheckFileTimerTimer();
            QVERIFY(w->OkButton->isEnabled());
            w->OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(storedContent(f, id), QByteArray("druga wersja"));
    }

    // A file whose content is in transfer opens read-only, without loading.
    void fileInTransferOpensReadOnly()
    {
        FrameworkFixture f(kModule);
        const int document = addPlainDocument(f);
        const int id = addStoredFile(f, document, "treść");
        f.exec(QStringLiteral("update pliki set transfer = 'yes' where id = ?"), {id});
        runFileWindow(f, id, document, [&](TPlikiDokumentuNowyForm *w) {
            QVERIFY(!w->FormEditable());
            // The row has content, but MStream stays empty: nothing is loaded during a transfer,
            // and there is nothing to edit.
            QCOMPARE(w->MStream.size(), 0);
            QVERIFY(!w->EdytujBtn->isEnabled());
            w->reject();
        });
        QCOMPARE(boxTexts(f),
                 QStringList{QStringLiteral("Wybrany plik jest aktualnie przesyłany na serwer. Spróbuj później.")});
    }

    // Dropped files are stored in order, each a row; one that cannot be read
    // is skipped without a message.
    void droppedFilesAreStored()
    {
        FrameworkFixture f(kModule);
        const int document = addPlainDocument(f);
        QTemporaryDir dir;
        // "brak.txt" is never created, so the middle path of the three given to addFiles cannot be
        // read.
        const QString first = writeFile(dir, QStringLiteral("pierwszy.txt"), "1");
        const QString third = writeFile(dir, QStringLiteral("trzeci_plik.txt"), "333");
        QWidget panel;
        // The panel owns the layout, which has to be there before the list is embedded.
        new QVBoxLayout(&panel);
        TPlikiDokumentuForm *list = TPlikiDokumentuForm::embed(f.ctx, &panel, document, true, QString());
        list->SearchButtonClick();
        QStringList added;
        // The connection is made before addFiles, because signals sent during that call would
        // otherwise be missed.
        connect(list, &TPlikiDokumentuForm::fileAdded, this, [&](const QString &name, int) { added.append(name); });
        const QList<int> ids = list->addFiles({first, dir.filePath(QStringLiteral("brak.txt")), third}, false);
        // Three paths give two ids: a skipped file adds no entry, so positions in the result need
        // not match positions in the input.
        QCOMPARE(ids.size(), 2);
        QCOMPARE(added, (QStringList{"pierwszy.txt", "trzeci_plik.txt"}));
        QVERIFY(f.answerer.boxes().isEmpty());
        QCOMPARE(list->GetRecordsCount(), 2);
        // The list ends up on the last stored file. That file also shows that dropped files get
        // the same display name rule: "trzeci_plik.txt" becomes "trzeci plik".
        QCOMPARE(list->GetSelectedID(), ids.last());
        QCOMPARE(storedContent(f, ids.last()), QByteArray("333"));
        QCOMPARE(f.value(QStringLiteral("select nazwa from pliki where id = ?"), {ids.last()}).toString(),
                 QStringLiteral("trzeci plik"));
    }

    // A file in transfer is not deleted for a plain user; another one is.
    void deleteRefusesFileInTransfer_data()
    {
        QTest::addColumn<QString>("transfer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("in transfer") << "yes" << false;
        QTest::newRow("stored") << "no" << true;
    }
    void deleteRefusesFileInTransfer()
    {
        QFETCH(QString, transfer);
        QFETCH(bool, deleted);
        FrameworkFixture f(kModule);
        const int document = addPlainDocument(f);
        const int id = addStoredFile(f, document, "treść");
        f.exec(QStringLiteral("update pliki set transfer = ? where id = ?"), {transfer, id});
        QWidget panel;
        new QVBoxLayout(&panel);
        TPlikiDokumentuForm *list = TPlikiDokumentuForm::embed(f.ctx, &panel, document, true, QString());
        // Deleting works on the selected row, so the list is loaded and moved to its first row,
        // and the selection is checked before the click.
        list->LocalQueryRefresh();
        list->GridGoFirst();
        QCOMPARE(list->GetSelectedID(), id);
        list->DeleteButtonClick();
        // A deleted file keeps its row with sys_deleted set to "yes", which is why it can still be
        // read by id.
        QCOMPARE(f.value(QStringLiteral("select sys_deleted from pliki where id = ?"), {id}).toString(),
                 deleted ? QStringLiteral("yes") : QStringLiteral("no"));
        if (!deleted)
            QCOMPARE(boxTexts(f), QStringList{QStringLiteral("Nie możesz usunąć pliku, ponieważ jest aktualnie "
                                                             "przesyłany na serwer. Spróbuj później.")});
    }
};

// The moc output is included because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDocumentFiles)
#include "tst_documentfiles.moc"
