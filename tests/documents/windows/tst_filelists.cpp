/*
 * Runs the file lists and file windows of documents, contractors and templates against a real
 * fixture database, checking what ends up stored, which boxes appear and what the widgets show.
 * The free functions at the top insert owners, dock a list in a panel and imitate drops, and each
 * test then reads the rows back with liveFiles and storedContent. Windows are driven through
 * runFileWindow or runWindow, whose callback acts as the user while the window is open. Answers to
 * questions are queued before the click that raises them, and hooks, coders and limits are set
 * before the transfer they affect.
 */
#include "documents/core/filetransfer.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/edytor.h"
#include "documents/windows/plikidokumentupage.h"
#include "documents/windows/plikidokumentuform.h"
#include "documents/windows/plikidokumentunowyform.h"
#include "documents/windows/plikikontrahentaform.h"
#include "documents/windows/plikikontrahentanowyform.h"
#include "documents/windows/plikiszablonuform.h"
#include "documents/windows/plikiszablonunowyform.h"
#include "documents/windows/szablonydokumentownowyform.h"
#include "shell/core/services/storedcontent.h"
#include "framework/scripthost/scripthost.h"
#include "platform/office/richdocument.h"
#include "shell/core/helpers/formatsettings.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/documents/windows/filefixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

using namespace arvena;
using namespace arvena::documents;
using namespace arvena::test::documents;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;

namespace {

// An owner row of the table's files.
int addOwner(FrameworkFixture &f, const QString &table)
{
    // A table that matches neither comparison falls through to a document of type "Pismo", so
    // kFileTemplates would also get a document here. Tests of file templates therefore do not call
    // this and use owner 0.
    if (table == kContractorFiles.table)
        return f.insert(QStringLiteral("insert into kontrahenci (nazwa, sys_user) values ('Firma', 0) returning id"));
    if (table == kTemplateFiles.table)
        return f.insert(
            QStringLiteral("insert into szablony_postepowan (nazwa, sys_user) values ('Wzór', 0) returning id"));
    return addDocument(f, QStringLiteral("Umowa"), addType(f, QStringLiteral("Pismo")));
}

// Ids come back in ascending order, so first() is the oldest row and last() the newest one. The
// tests rely on this to match rows with the order in which files were added. Rows marked as
// deleted are left out.
QList<int> liveFiles(FrameworkFixture &f, const QString &table, int owner)
{
    QList<int> ids;
    QSqlQuery q(f.db());
    // Table and column names cannot be bound in a prepared statement, so they are put into the
    // text with arg, and the owner's id alone is bound.
    q.prepare(QStringLiteral("select id from %1 where %2 = ? and sys_deleted = 'no' order by id")
                  .arg(table, fileTable(table).ownerColumn));
    q.addBindValue(owner);
    q.exec();
    while (q.next())
        ids.append(q.value(0).toInt());
    return ids;
}

// The list of `table`'s files of `owner`, docked in `panel` as its owner docks it.
TPlikiForm *dockList(FrameworkFixture &f, QWidget &panel, const QString &table, int owner)
{
    // The layout and the list are both children of the panel and are deleted with it, so callers
    // get a plain pointer they must not delete. The panel has to be declared after the fixture, so
    // that the list goes before the database it uses.
    new QVBoxLayout(&panel);
    TPlikiForm *list = nullptr;
    if (table == kContractorFiles.table)
        list = new TPlikiKontrahentaForm(f.ctx, &panel);
    else if (table == kTemplateFiles.table)
        list = new TPlikiSzablonuForm(f.ctx, &panel);
    else
        list = new TPlikiDokumentuForm(f.ctx, &panel);
    // The last argument makes the list writable, as drops and copies need. The test of a read-only
    // list passes false and so docks its list without this helper.
    list->embedIn(&panel, owner, true);
    list->LocalQueryRefresh();
    return list;
}

std::unique_ptr<TPlikiNowyForm> fileWindow(FrameworkFixture &f, const QString &table)
{
    // Unlike addOwner and dockList, this also knows kFileTemplates, because a file template has
    // its own window but belongs to no owner's list. The window has no parent, so the returned
    // pointer is its sole owner.
    if (table == kContractorFiles.table)
        return std::make_unique<TPlikiKontrahentaNowyForm>(f.ctx, nullptr);
    if (table == kTemplateFiles.table)
        return std::make_unique<TPlikiSzablonuNowyForm>(f.ctx, nullptr);
    if (table == kFileTemplates.table)
        return std::make_unique<TSzablonyDokumentowNowyForm>(f.ctx, nullptr);
    return std::make_unique<TPlikiDokumentuNowyForm>(f.ctx, nullptr);
}

// Drags `mime` over `list` and drops it there, as the desktop does.
void dropOn(QWidget *list, QMimeData &mime)
{
    // The enter event comes first, as a widget may accept or refuse a drag before any drop.
    // sendEvent delivers synchronously, so the handler has returned when dropOn returns, and the
    // events merely point at `mime`, which the caller keeps alive that long.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &drop);
}

// The document behind the markers, as the document window provides it.
class FakeMarkers : public TemplateMarkerSource {
public:
    // No menu is needed, since these tests fill markers from values() and never pick one by hand.
    Menus menus() override { return {}; }
    office::MarkerValues values() override
    {
        // The names match the braces in kTemplateText and the texts match kFilledText, so a change
        // to any one of the three needs the other two changed. The second group of values stays
        // empty.
        return {{{QStringLiteral("nazwa_dokumentu"), QStringLiteral("Umowa najmu")},
                 {QStringLiteral("kontrahent"), QStringLiteral("Zakład Łódź")}},
                {}};
    }
};

// The two texts are one case before and after filling: {nazwa_dokumentu} becomes "Umowa najmu" and
// {kontrahent} becomes "Zakład Łódź". The Polish letters also show that filling keeps UTF-8
// intact.
const QByteArray kTemplateText("Dotyczy: {nazwa_dokumentu} dla {kontrahent}.");
const QByteArray kFilledText("Dotyczy: Umowa najmu dla Zakład Łódź.");

// `fill` is the column's own text, "yes" or "no", and decides whether a file made from this
// template asks for its markers to be filled. The content goes in first with owner 0, then the
// update adds the fields the windows copy into a new file.
int addFileTemplate(FrameworkFixture &f, const QString &fileName, const QString &fill)
{
    const int id = addStoredFile(f, kFileTemplates.table, 0, fileName, kTemplateText);
    f.exec(QStringLiteral("update szablony_dokumentow set nazwa = 'Pismo przewodnie', opis = 'Wzór pisma', "
                          "wypelnij_dokument = ? where id = ?"),
           {fill, id});
    return id;
}

// The container's coding, slowed down, noting the thread it runs on.
class SlowCoder : public ContentCoder {
public:
    // The count rises before the sleep, so a value of 2 means the second file is being coded right
    // now, with up to 150 ms left to act in. The cancel test depends on this order.
    QByteArray code(const QByteArray &plain, const QString &key) const override
    {
        ++calls;
        // The application object lives on the GUI thread, so its thread() is what to compare with.
        // The flag is never cleared, and a single call on the GUI thread is enough to fail a test.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            onGuiThread = true;
        QThread::msleep(150);
        return ContentCoder::code(plain, key);
    }
    // Both members are mutable because code() is const, and atomic because the worker writes them
    // while the test's timer reads them on the GUI thread.
    mutable std::atomic<int> calls{0};
    mutable std::atomic<bool> onGuiThread{false};
};

// Each file holds its own name as content, so a stored row can be traced to its source: the row
// for "drugi.pdf" must contain "drugi.pdf". Paths keep the order of `names`.
QStringList writeFiles(const QTemporaryDir &dir, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(writeFile(dir, name, name.toUtf8()));
    return paths;
}

// `mime` lives on this stack frame, which is enough because the drop is handled before dropOn
// returns. Callers read the stored rows straight afterwards and so expect the drop to wait for its
// transfer.
void dropPaths(QWidget *list, const QStringList &paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    dropOn(list, mime);
}

} // namespace

// Every test slot builds its own FrameworkFixture and shares no state with the others. A slot
// whose name has a twin ending in _data runs once per row of that twin, and its QFETCH types must
// equal the column types declared there.
class TestFileLists : public QObject {
    Q_OBJECT

private slots:
    // Files dropped on any of the three lists are stored in order, each a
    // row of its owner, with progress over all of them; one that cannot be
    // read is skipped without a message.
    void severalDroppedFilesAreStored_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("document") << kDocumentFiles.table;
        QTest::newRow("contractor") << kContractorFiles.table;
        QTest::newRow("proceeding template") << kTemplateFiles.table;
    }
    void severalDroppedFilesAreStored()
    {
        QFETCH(QString, table);
        FrameworkFixture f(kModule);
        const int owner = addOwner(f, table);
        QTemporaryDir dir;
        // The contents differ in length and text, so a mix-up between the two stored rows would
        // show. Between them the drop below names "brak.txt", which is never created.
        const QString first = writeFile(dir, QStringLiteral("pierwszy.txt"), "1");
        const QString third = writeFile(dir, QStringLiteral("trzeci_plik.pdf"), "333");
        QWidget panel;
        TPlikiForm *list = dockList(f, panel, table, owner);
        // Collects the first number of each progress report, and the later comparison with 1, 2, 3
        // shows that the unreadable second file still counts as a step although it gives no row.
        QList<int> progress;
        connect(list, &TPlikiForm::addProgress, this, [&](int done, int) { progress.append(done); });
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(dir.filePath(QStringLiteral("brak.txt"))),
                      QUrl::fromLocalFile(third)});
        dropOn(list, mime);
        const QList<int> ids = liveFiles(f, table, owner);
        QCOMPARE(ids.size(), 2);
        QCOMPARE(progress, (QList<int>{1, 2, 3}));
        QVERIFY(f.answerer.boxes().isEmpty());
        QCOMPARE(list->GetRecordsCount(), 2);
        // The list ends on the file added last, so the user sees the newest row selected and not
        // the one that was current before the drop.
        QCOMPARE(list->GetSelectedID(), ids.last());
        QCOMPARE(storedContent(f, table, ids.first()), QByteArray("1"));
        QCOMPARE(storedContent(f, table, ids.last()), QByteArray("333"));
        // The row's name is derived from the file's name: the extension goes and underscores
        // become spaces, so "trzeci_plik.pdf" is shown as "trzeci plik".
        QCOMPARE(f.value(QStringLiteral("select nazwa from %1 where id = ?").arg(table), {ids.last()}).toString(),
                 QStringLiteral("trzeci plik"));
    }

    // Several dropped files are read and coded by the transfer worker, not
    // on the GUI thread, whose event loop keeps turning meanwhile.
    void droppedFilesAreStoredByTheWorker()
    {
        FrameworkFixture f(kModule);
        const int document = addOwner(f, kDocumentFiles.table);
        QTemporaryDir dir;
        const QStringList paths = writeFiles(dir, {"pierwszy.txt", "drugi.pdf", "trzeci.odt"});
        QWidget panel;
        TPlikiForm *list = dockList(f, panel, kDocumentFiles.table, document);
        SlowCoder coder;
        // The coder is set before the drop, since the transfer has to find it when the first file
        // is coded.
        list->transfer().setCoder(&coder);
        int ticks = 0;
        QTimer timer;
        // The timer measures whether the event loop turns. Three files take 3 x 150 = 450 ms to
        // code, which leaves room for about 45 ticks of 10 ms. A blocked loop would give next to
        // none, and the bound of 20 allows for a slow machine.
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start();
        dropPaths(list, paths);
        timer.stop();
        const QList<int> ids = liveFiles(f, kDocumentFiles.table, document);
        QCOMPARE(ids.size(), 3);
        QCOMPARE(coder.calls.load(), 3);
        QVERIFY(!coder.onGuiThread);
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks))); // 450 ms of coding
        // Index 1 is the second file dropped, which checks that order and content survive the trip
        // through the worker.
        QCOMPARE(storedContent(f, kDocumentFiles.table, ids.at(1)), QByteArray("drugi.pdf"));
        QCOMPARE(list->GetRecordsCount(), 3);
    }

    // Cancelling the progress while the second of four files is coded keeps
    // the first, writes nothing of the second and codes no other; the list
    // shows what is stored.
    void cancelMidwayKeepsTheStoredFiles()
    {
        FrameworkFixture f(kModule);
        const int document = addOwner(f, kDocumentFiles.table);
        QTemporaryDir dir;
        const QStringList paths = writeFiles(dir, {"a.txt", "b.txt", "c.txt", "d.txt"});
        QWidget panel;
        TPlikiForm *list = dockList(f, panel, kDocumentFiles.table, document);
        SlowCoder coder;
        list->transfer().setCoder(&coder);
        // This timer plays the user. It fires inside the event loop that turns during the drop, as
        // nothing else in the test can run until dropPaths returns.
        QTimer user;
        user.setInterval(5);
        connect(&user, &QTimer::timeout, this, [&] {
            // The dialog may not exist on early ticks, hence the null check. With a tick every 5
            // ms and 150 ms of coding, the condition is met well before the second file is
            // finished.
            if (auto *progress = list->findChild<QProgressDialog *>(); progress && coder.calls == 2)
                progress->cancel();
        });
        user.start();
        dropPaths(list, paths);
        user.stop();
        const QList<int> ids = liveFiles(f, kDocumentFiles.table, document);
        QCOMPARE(ids.size(), 1);
        // "a.txt" and "b.txt" were coded, "c.txt" and "d.txt" were not: cancelling discards the
        // result of the file in work and stops the queue.
        QCOMPARE(coder.calls.load(), 2);
        // This count includes rows marked as deleted, which liveFiles would hide, so it proves
        // that the cancelled file left no row behind at all.
        QCOMPARE(f.count(QStringLiteral("select count(*) from pliki where dokument_id = ?"), {document}), 1);
        QCOMPARE(storedContent(f, kDocumentFiles.table, ids.first()), QByteArray("a.txt"));
        QCOMPARE(list->GetRecordsCount(), 1);
        QCOMPARE(list->GetSelectedID(), ids.first());
        QVERIFY(f.answerer.boxes().isEmpty());
    }

    // A chosen file that cannot be stored is skipped with its reason; one
    // above the size limit is refused before it is read or coded.
    void chosenFileRefusedWithItsReason_data()
    {
        // `coded` is how often the file under test reaches the coder, 0 or 1. The file chosen
        // after it is not included in the number.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size"); // -1: no such file
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("coded");
        // The limit is set to 10 bytes in the test, so these two rows sit on either side of it: 10
        // bytes are still accepted and 11 are refused.
        QTest::newRow("at the limit") << "maly.bin" << 10 << "" << 1;
        QTest::newRow("above the limit") << "duzy.bin" << 11
                                         << QStringLiteral("Nie zapisano pliku \"duzy.bin\". ") + fileTooLargeMessage(10)
                                         << 0;
        QTest::newRow("unreadable") << "brak.txt" << -1
                                    << "Wystąpił błąd przy odczycie pliku \"brak.txt\". Upewnij się czy nie jest "
                                       "używany przez inną aplikację."
                                    << 0;
    }
    void chosenFileRefusedWithItsReason()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QString, warning);
        QFETCH(int, coded);
        FrameworkFixture f(kModule);
        const int document = addOwner(f, kDocumentFiles.table);
        QTemporaryDir dir;
        // A negative size gives just a path in the folder without creating the file, which makes
        // the read fail.
        const QString path = size < 0 ? dir.filePath(name) : writeFile(dir, name, QByteArray(size, 'x'));
        // The second file has 5 bytes, under the limit, and must be stored in each row. It shows
        // that a refused file does not end the batch.
        const QString next = writeFile(dir, QStringLiteral("nastepny.txt"), "dalej");
        QWidget panel;
        TPlikiForm *list = dockList(f, panel, kDocumentFiles.table, document);
        SlowCoder coder;
        list->transfer().setCoder(&coder);
        list->transfer().setSizeLimit(10);
        // The chooser stands in for the file dialog and returns both paths in order. It must be
        // set before the click, which would otherwise wait for a real dialog.
        list->setFilesChooser([&](QWidget *) { return QStringList{path, next}; });
        list->WczytajWielePlikowClick();
        QCOMPARE(boxTexts(f), warning.isEmpty() ? QStringList() : QStringList{warning});
        // The added one is "nastepny.txt". At the limit this gives 1 + 1 = 2 codings and 2 rows,
        // and for a refused file 0 + 1 = 1 of each.
        QCOMPARE(coder.calls.load(), coded + 1);
        QCOMPARE(liveFiles(f, kDocumentFiles.table, document).size(), coded + 1);
    }

    // Each file the document's list adds, copies or makes from a template
    // raises the type script's "OnLoadFile" once, with the file's name and
    // "D#" + its id.
    void listFilesRaiseOnLoadFile_data()
    {
        QTest::addColumn<QString>("way");
        // The number of files expected on the target document. The copy gives 2 because the source
        // document gets two files below.
        QTest::addColumn<int>("files");
        QTest::newRow("a new file") << "add" << 1;
        QTest::newRow("a drop of three") << "drop" << 3;
        QTest::newRow("a copy of another document's files") << "copy" << 2;
        QTest::newRow("a file template") << "template" << 1;
    }
    void listFilesRaiseOnLoadFile()
    {
        QFETCH(QString, way);
        QFETCH(int, files);
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Pismo"));
        // The script's ErrorMessage surfaces as a message box, so the test can observe each event
        // as a box text. The "plik: " in front tells these boxes from others.
        f.exec(QStringLiteral("update typy_dokumentow set skrypt = ?, skrypt_aktywny = 'yes' where id = ?"),
               {QStringLiteral("begin if sysEvent = 'OnLoadFile' then ErrorMessage := 'plik: ' + "
                               "sysLastEditedFileName + ' ' + sysLastEditedFileIdentifier; end."),
                type});
        f.grant(f.userId, QStringLiteral("dokument_dane_uzupelniajace"));
        f.signIn(f.userId);
        const int document = addDocument(f, QStringLiteral("Umowa"), type);
        const int source = addDocument(f, QStringLiteral("Wzór"), type);
        addStoredFile(f, kDocumentFiles.table, source, QStringLiteral("umowa.pdf"), "1");
        addStoredFile(f, kDocumentFiles.table, source, QStringLiteral("aneks.docx"), "2");
        const int fileTemplate = addFileTemplate(f, QStringLiteral("pismo.txt"), QStringLiteral("no"));
        QTemporaryDir dir;
        const QStringList paths = writeFiles(dir, {"pierwszy.txt", "drugi_plik.pdf", "trzeci.odt"});
        DocumentHooks hooks;
        installFilesPage(hooks);
        runWindow(
            f, document,
            [&](TDokumentyNowyForm *w) {
                auto *list = w->findChild<TPlikiDokumentuForm *>();
                QVERIFY(list);
                if (way == QLatin1String("drop")) {
                    dropPaths(list, paths);
                } else if (way == QLatin1String("copy")) {
                    // The copy goes through the same event as an added file, once for each of the
                    // source's two files.
                    QVERIFY(list->copyFrom(source));
                } else {
                    // The handler is registered before AddButtonClick, because that click opens
                    // the file window and does not return until it closes. The handler's return
                    // value becomes the window's result, with -1 for a step that went wrong.
                    f.answerer.answerWindow([&](QObject *opened) {
                        auto *window = qobject_cast<TPlikiDokumentuNowyForm *>(opened);
                        // Takes away the pause between the transfer's steps, which would just slow
                        // the test.
                        window->transfer().setPauseMs(0);
                        if (!contract::showAndActivate(window))
                            return -1;
                        if (way == QLatin1String("add"))
                            window->loadFromDisk(paths.first());
                        else
                            window->loadFromTemplate(fileTemplate);
                        window->OkButtonClick();
                        // A window still visible after OK has refused to save, and its result
                        // would then mean nothing, so -1 is reported instead.
                        return window->isVisible() ? -1 : window->result();
                    });
                    list->AddButtonClick();
                }
                // The document window is cancelled on purpose: files are stored as soon as they
                // are added, so their rows are still there when they are read below.
                w->CancelButton->click();
            },
            {}, hooks);
        // Keeps the script's boxes and cuts off the 6 characters of "plik: ", so "plik:
        // pierwszy.txt D#7" becomes "pierwszy.txt D#7".
        QStringList raised;
        for (const QString &text : boxTexts(f))
            if (text.startsWith(QLatin1String("plik: ")))
                raised.append(text.mid(6));
        // The expected texts come from the stored rows in order of id, so the comparison checks
        // the names, the ids and the order of the events together.
        QStringList expected;
        for (const int id : liveFiles(f, kDocumentFiles.table, document))
            expected.append(f.value(QStringLiteral("select nazwa_pliku from pliki where id = ?"), {id}).toString()
                            + QStringLiteral(" D#%1").arg(id));
        // Checked first, because two empty lists would be equal and hide that nothing was added.
        QCOMPARE(expected.size(), files);
        QCOMPARE(raised, expected);
    }

    // Choosing another key profile in the combo stores the content encrypted
    // under that profile, and the row names it.
    void keyProfileChosenPerFile()
    {
        FrameworkFixture f(kModule);
        TMemIniFile ini;
        // One profile is defined, with id 5 and the name "Kadry". The id differs from its position
        // in the combo, so storing the position by mistake would be noticed.
        ini.SetStrings({QStringLiteral("[Certificates]"), QStringLiteral("Count=1"), QStringLiteral("Id1=5"),
                        QStringLiteral("Key1=6B6C75637A2D6B61647279"), QStringLiteral("Name1=Kadry")});
        const auto profiles = std::make_shared<KeyProfiles>(ini);
        // The profiles are put into the script host's context before the window is built, so that
        // its combo can offer them. They are held by a shared pointer, and the test keeps its own
        // share for the reader below.
        scripthost::scriptHostOf(f.ctx).context().keyProfiles = profiles;
        const int owner = addOwner(f, kContractorFiles.table);
        const int id = addStoredFile(f, kContractorFiles.table, owner, QStringLiteral("umowa.pdf"), "poufne");
        TPlikiKontrahentaNowyForm window(f.ctx, nullptr);
        const int result = runFileWindow(f, window, id, owner, [&](TPlikiNowyForm *) {
            QVERIFY(window.Certyfikat->isVisible());
            // The stored file has no profile yet, which is index 0. Index 1 is the profile defined
            // above.
            QCOMPARE(window.Certyfikat->currentIndex(), 0);
            window.Certyfikat->setCurrentIndex(1);
            window.OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The row keeps the profile's id, 5, and not the combo's index, 1.
        QCOMPARE(f.value(QStringLiteral("select cert_id from kontrahenci_pliki where id = ?"), {id}).toInt(), 5);
        EventLoopWaiter waiter;
        // A separate transfer reads the content back, so the check does not rest on anything the
        // window still holds in memory.
        FileTransfer reader(f.db(), *profiles, waiter);
        reader.setPauseMs(0);
        TransferFlags flags;
        TMemoryStream content;
        QCOMPARE(reader.load(TransferMember::PlikiKontrahentaNowyLoadFile, id, 5, content, flags),
                 TransferFlag::FileTransferFinished);
        QCOMPARE(content.bytes(), QByteArray("poufne"));
        // Reading with profile 0 has to fail. Without this check, content stored plain but
        // labelled with id 5 might go unnoticed.
        QCOMPARE(reader.load(TransferMember::PlikiKontrahentaNowyLoadFile, id, 0, content, flags),
                 TransferFlag::DecryptionError);
    }

    // A read-only list takes no drop.
    void readOnlyListRefusesDrop()
    {
        FrameworkFixture f(kModule);
        const int owner = addOwner(f, kContractorFiles.table);
        QTemporaryDir dir;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(writeFile(dir, QStringLiteral("a.txt"), "a"))});
        QWidget panel;
        new QVBoxLayout(&panel);
        auto *list = new TPlikiKontrahentaForm(f.ctx, &panel);
        // False docks the list as read-only. The drop is sent straight to the widget, so the list
        // itself has to refuse it.
        list->embedIn(&panel, owner, false);
        dropOn(list, mime);
        QVERIFY(liveFiles(f, kContractorFiles.table, owner).isEmpty());
    }

    // The files of one document are copied to another with their stored
    // containers byte for byte, dated today; a source with a file in transfer
    // is refused for a plain user and copied after an administrator's Yes.
    void copyBetweenDocuments_data()
    {
        // `boxes` is the number of messages shown: none for a normal copy, one refusal for a plain
        // user, and two for an administrator, who is asked and goes on.
        QTest::addColumn<QString>("transfer");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("copied");
        QTest::addColumn<int>("boxes");
        QTest::newRow("stored") << "no" << false << 2 << 0;
        QTest::newRow("in transfer, plain user") << "yes" << false << 0 << 1;
        QTest::newRow("in transfer, administrator") << "yes" << true << 2 << 2;
    }
    void copyBetweenDocuments()
    {
        QFETCH(QString, transfer);
        QFETCH(bool, admin);
        QFETCH(int, copied);
        QFETCH(int, boxes);
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int source = addDocument(f, QStringLiteral("Źródło"), type);
        const int target = addDocument(f, QStringLiteral("Cel"), type);
        addStoredFile(f, kDocumentFiles.table, source, QStringLiteral("a.txt"), "pierwszy");
        const int second = addStoredFile(f, kDocumentFiles.table, source, QStringLiteral("b.txt"), "drugi");
        // One file alone gets the transfer flag, which is enough to hold back the whole source.
        // Its old date makes the later check for today's date meaningful.
        f.exec(QStringLiteral("update pliki set transfer = ?, data_dodania = '2020-01-01' where id = ?"),
               {transfer, second});
        if (admin)
            f.signIn(f.adminId);
        // Answers are queued in the order the boxes appear. The administrator's case uses both,
        // the plain user's case one, and the normal copy neither.
        f.answerer.answer(DialogService::Ok);
        f.answerer.answer(DialogService::Yes);
        QWidget panel;
        // The cast is valid because dockList builds a TPlikiDokumentuForm for the documents'
        // table, and copyFrom belongs to that class.
        auto *list = static_cast<TPlikiDokumentuForm *>(dockList(f, panel, kDocumentFiles.table, target));
        // copyFrom returns true when files were copied and false when the source was refused.
        QCOMPARE(list->copyFrom(source), copied > 0);
        const QList<int> ids = liveFiles(f, kDocumentFiles.table, target);
        QCOMPARE(ids.size(), copied);
        QCOMPARE(f.answerer.boxes().size(), boxes);
        QCOMPARE(list->GetRecordsCount(), copied);
        if (copied == 0)
            return;
        // Joins the copies to the source rows on the container's bytes. With two different
        // contents each copy finds exactly one partner, which gives 2. A container coded again
        // could differ from its source and drop out of the count.
        QCOMPARE(f.value(QStringLiteral("select count(*) from pliki P join pliki S on S.plik = P.plik and "
                                        "S.dokument_id = ? where P.dokument_id = ?"),
                         {source, target})
                     .toInt(),
                 2);
        // The last id is the copy of "b.txt", whose source is dated 2020-01-01, so today's date
        // can only have been set by the copying.
        QCOMPARE(f.value(QStringLiteral("select data_dodania::date from pliki where id = ?"), {ids.last()}).toDate(),
                 f.value(QStringLiteral("select current_date")).toDate());
        QCOMPARE(storedContent(f, kDocumentFiles.table, ids.first()), QByteArray("pierwszy"));
    }

    // A document's files are never copied from itself nor from a running proceeding.
    void copyRefusesItselfAndRunningProceeding()
    {
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int target = addDocument(f, QStringLiteral("Cel"), type);
        // The fourth argument puts the document into the state "run", which is what makes it a
        // running proceeding for copyFrom.
        const int running = addDocument(f, QStringLiteral("Postępowanie"), type, QStringLiteral("run"));
        addStoredFile(f, kDocumentFiles.table, target, QStringLiteral("a.txt"), "a");
        addStoredFile(f, kDocumentFiles.table, running, QStringLiteral("b.txt"), "b");
        QWidget panel;
        auto *list = static_cast<TPlikiDokumentuForm *>(dockList(f, panel, kDocumentFiles.table, target));
        QVERIFY(!list->copyFrom(target));
        QVERIFY(!list->copyFrom(running));
        // The one file left is the target's own: neither refusal added a row, and the attempt to
        // copy from itself did not double it.
        QCOMPARE(liveFiles(f, kDocumentFiles.table, target).size(), 1);
    }

    // Duplicating gives a second row with the same content and key profile,
    // dated today; a file in transfer is not duplicated.
    void duplicateCopiesTheSelectedFile_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("transfer");
        QTest::newRow("document") << kDocumentFiles.table << "no";
        QTest::newRow("proceeding template") << kTemplateFiles.table << "no";
        QTest::newRow("in transfer") << kDocumentFiles.table << "yes";
    }
    void duplicateCopiesTheSelectedFile()
    {
        QFETCH(QString, table);
        QFETCH(QString, transfer);
        FrameworkFixture f(kModule);
        const int owner = addOwner(f, table);
        const int id = addStoredFile(f, table, owner, QStringLiteral("umowa.odt"), "treść umowy");
        // The old date lets the test tell a date set by the duplication from one carried over from
        // the original.
        f.exec(QStringLiteral("update %1 set transfer = ?, cert_id = 0, data_dodania = '2020-01-01' where id = ?")
                   .arg(table),
               {transfer, id});
        QWidget panel;
        TPlikiForm *list = dockList(f, panel, table, owner);
        // The duplicate is made from the selected row, so one has to be selected first.
        list->GridGoFirst();
        // Returns the id of the new row, or 0 when nothing was duplicated.
        const int copy = list->PowielPlikClick();
        if (transfer == QLatin1String("yes")) {
            QCOMPARE(copy, 0);
            QCOMPARE(boxTexts(f), QStringList{QStringLiteral("Nie możesz skopiować pliku, ponieważ jest aktualnie "
                                                             "przesyłany na serwer. Spróbuj później.")});
            return;
        }
        QVERIFY(copy > id);
        QCOMPARE(list->GetSelectedID(), copy);
        f.exec(QStringLiteral("update %1 set transfer = 'no' where id = ?").arg(table), {id});
        QCOMPARE(storedContent(f, table, copy), QByteArray("treść umowy"));
        // One text checks three columns together: the file name, the key profile and whether the
        // date is today's. A null in any of them would make the whole expression null and fail the
        // comparison.
        QCOMPARE(f.value(QStringLiteral("select nazwa_pliku || '/' || cert_id || '/' || (data_dodania::date = "
                                        "current_date) from %1 where id = ?")
                             .arg(table),
                         {copy})
                     .toString(),
                 QStringLiteral("umowa.odt/0/true"));
    }

    // The contractor's and the template's file windows read a disk file under
    // its plain name and refuse a name that reduces to none.
    void addFromDiskWithHostileNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("diskName");
        // An empty name here means that the window must refuse the file. Otherwise it is the name
        // expected in the row.
        QTest::addColumn<QString>("storedFileName");
        // The same four names are tried on both tables, and the table's name in front keeps the
        // row tags unique. The tag may be a temporary, as newRow copies it.
        for (const QString &table : {kContractorFiles.table, kTemplateFiles.table}) {
            const QByteArray t = table.toUtf8();
            QTest::newRow((t + ": polish").constData()) << table << "Zażółć_gęślą.pdf"
                                                        << "Zażółć_gęślą.pdf";
            // The name on disk is a\b.txt. Everything up to the backslash is treated as a folder
            // and dropped, which leaves "b.txt", even on a system where a backslash is an ordinary
            // character.
            QTest::newRow((t + ": backslash").constData()) << table << "a\\b.txt"
                                                           << "b.txt";
            // The escape ends after 01, because "p" is not a hexadecimal digit, so the name holds
            // one control character followed by "plik.txt".
            QTest::newRow((t + ": control character").constData()) << table << "zły\x01plik.txt"
                                                                   << "";
            QTest::newRow((t + ": parent folder").constData()) << table << ".."
                                                               << "";
        }
    }
    void addFromDiskWithHostileNames()
    {
        QFETCH(QString, table);
        QFETCH(QString, diskName);
        QFETCH(QString, storedFileName);
        FrameworkFixture f(kModule);
        const int owner = addOwner(f, table);
        QTemporaryDir dir;
        // A file named ".." cannot be created, so that row points at the parent folder, which
        // exists. The other rows write a real file under the given name.
        const QString path =
            diskName == QLatin1String("..") ? dir.path() + QStringLiteral("/..") : writeFile(dir, diskName, "treść");
        QVERIFY(!path.isEmpty());
        auto window = fileWindow(f, table);
        const int result = runFileWindow(f, *window, 0, owner, [&](TPlikiNowyForm *w) {
            w->loadFromDisk(path);
            w->OkButtonClick();
            // A refused OK leaves the window open, and it has to be closed here for runFileWindow
            // to return. This also gives the Rejected result checked below.
            if (w->isVisible())
                w->reject();
        });
        const QList<int> ids = liveFiles(f, table, owner);
        if (storedFileName.isEmpty()) {
            QCOMPARE(result, int(QDialog::Rejected));
            QVERIFY(ids.isEmpty());
            // Two boxes are expected on refusal, and the last one is OK complaining that there is
            // no content to store.
            QCOMPARE(f.answerer.boxes().size(), 2);
            QVERIFY(boxTexts(f).last().startsWith(QStringLiteral("Plik nie został zdefiniowany lub jest pusty.")));
            return;
        }
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(ids.size(), 1);
        QCOMPARE(
            f.value(QStringLiteral("select nazwa_pliku from %1 where id = ?").arg(table), {ids.first()}).toString(),
            storedFileName);
        QCOMPARE(storedContent(f, table, ids.first()), QByteArray("treść"));
    }

    // "Nowy plik Microsoft Word" gives an empty .docx that the editor reads,
    // and drops what a file template brought.
    void newWordFileIsAnEmptyDocx()
    {
        FrameworkFixture f(kModule);
        const int document = addOwner(f, kDocumentFiles.table);
        // The template asks to be filled, so a fill flag left over after the change to a Word file
        // would raise a question at OK.
        const int fileTemplate = addFileTemplate(f, QStringLiteral("pismo.txt"), QStringLiteral("yes"));
        TPlikiDokumentuNowyForm window(f.ctx, nullptr);
        const int result = runFileWindow(f, window, 0, document, [&](TPlikiNowyForm *) {
            QVERIFY(window.loadFromTemplate(fileTemplate));
            window.PustyWordBtnClick();
            QCOMPARE(window.DBnazwa_pliku->text(), QStringLiteral("dokument.docx"));
            window.OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(f.answerer.boxes().isEmpty()); // no question about filling the template's markers
        const QByteArray stored =
            storedContent(f, kDocumentFiles.table, liveFiles(f, kDocumentFiles.table, document).value(0));
        // A .docx is a zip archive, which starts with the letters PK. The reader below then
        // confirms that it is a valid document with no text in it.
        QVERIFY(stored.startsWith("PK"));
        office::RichDocument read;
        read.load(stored, office::TextFormat::Docx);
        QVERIFY(read.document()->isEmpty());
    }

    // A new contractor document starts with the date check off and keeps
    // the kind and dates chosen.
    void contractorFileKeepsKindAndDates()
    {
        FrameworkFixture f(kModule);
        const int owner = addOwner(f, kContractorFiles.table);
        const int kind = f.insert(QStringLiteral("insert into kontrahenci_rodzaje_dokumentow (nazwa, ordering) "
                                                 "values ('KRS', 1) returning id"));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("odpis.pdf"), "krs");
        TPlikiKontrahentaNowyForm window(f.ctx, nullptr);
        const int result = runFileWindow(f, window, 0, owner, [&](TPlikiNowyForm *) {
            // The combo keeps the ids as item data, so the row is looked up by id and does not
            // depend on sorting.
            window.DBrodzaj_pliku_id->setCurrentIndex(window.DBrodzaj_pliku_id->findData(kind));
            // The field takes text in the client's own short date format, while the row is
            // compared in ISO form, so this also checks the conversion in between.
            window.DBdata_waznosci->setText(QDate(2030, 1, 31).toString(CurrentFormatSettings().shortDateFormat));
            window.loadFromDisk(path);
            window.OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        const int id = liveFiles(f, kContractorFiles.table, owner).value(0);
        // The last part is the date check, which the test never touches: "no" shows that a new
        // document starts with it off.
        QCOMPARE(f.value(QStringLiteral("select rodzaj_pliku_id || '/' || data_waznosci || '/' || przypomnienie "
                                        "from kontrahenci_pliki where id = ?"),
                         {id})
                     .toString(),
                 QStringLiteral("%1/2030-01-31/no").arg(kind));
    }

    // "Edytuj plik" of a contractor's text document opens it in the client's
    // editor without markers, and OK stores what the editor saved; any other
    // file goes to the desktop's program.
    void contractorTextFileInTheEditor_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("inEditor");
        // A real .docx is produced with the text "Umowa", because the editor has to be able to
        // read it. The other rows can do with a few literal bytes.
        office::RichDocument letter;
        QTextCursor(letter.document()).insertText(QStringLiteral("Umowa"));
        QTest::newRow("docx") << "umowa.docx" << letter.saveAsDocx() << true;
        QTest::newRow("rtf") << "umowa.rtf" << QByteArray("{\\rtf1\\ansi Umowa}") << true;
        QTest::newRow("txt") << "umowa.txt" << QByteArray("Umowa") << true;
        // The choice of program must ignore the case of the extension.
        QTest::newRow("extension in capitals") << "UMOWA.TXT" << QByteArray("Umowa") << true;
        // No converter reads these bytes as a .doc: the editor says so.
        QTest::newRow("doc") << "umowa.doc" << QByteArray("to nie jest .doc") << true;
        // An .odt goes to the desktop's program although it is a text document, so "text" here
        // means the formats the editor takes: .docx, .rtf, .txt and .doc.
        QTest::newRow("odt") << "umowa.odt" << QByteArray("PK\x03\x04 umowa") << false;
        QTest::newRow("pdf") << "odpis.pdf" << QByteArray("%PDF-1.4") << false;
        QTest::newRow("xlsx") << "cennik.xlsx" << QByteArray("PK\x03\x04 cennik") << false;
    }
    void contractorTextFileInTheEditor()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, inEditor);
        FrameworkFixture f(kModule);
        const int owner = addOwner(f, kContractorFiles.table);
        const int id = addStoredFile(f, kContractorFiles.table, owner, fileName, content);
        FakeLauncher launcher;
        QStringList editors; // the name shown by each editor opened, "+markers" when it offered any
        TPlikiKontrahentaNowyForm window(f.ctx, nullptr);
        const int result = runFileWindow(f, window, id, owner, [&](TPlikiNowyForm *) {
            window.setEditorLauncher(&launcher);
            // Registered before the click on edit, which opens the editor and waits for it. A
            // window of any other kind is closed with 0.
            f.answerer.answerWindow([&](QObject *opened) {
                auto *editor = qobject_cast<TEdytorMSWordForm *>(opened);
                if (!editor)
                    return 0;
                editors << editor->windowTitle() + (editor->ParentForm ? QStringLiteral("+markers") : QString());
                // The cursor is moved to the end, so the text becomes "Umowa" + " najmu" = "Umowa
                // najmu", the value compared at the end of the test.
                QTextCursor end(editor->document().document());
                end.movePosition(QTextCursor::End);
                end.insertText(QStringLiteral(" najmu"));
                editor->SaveDocument();
                return 1;
            });
            window.EdytujBtnClick();
            if (!inEditor) {
                // The desktop's program gets a file whose name keeps the original extension, by
                // which the system picks the program.
                QVERIFY(QFileInfo(launcher.opened).fileName().endsWith(QFileInfo(fileName).suffix()));
                // Simulates the user closing that program. The timer's slot is called directly, so
                // the window notices this without waiting for a real tick.
                launcher.running = false;
                window.CheckFileTimerTimer();
            }
            window.OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        const QByteArray stored = storedContent(f, kContractorFiles.table, id);
        if (!inEditor) {
            QVERIFY(editors.isEmpty());
            QCOMPARE(stored, content);
            return;
        }
        QVERIFY(launcher.opened.isEmpty());
        // The editor is chosen for a .doc, but loading fails with one message, and the stored
        // bytes must come through OK unchanged.
        if (fileName.endsWith(QLatin1String(".doc"))) {
            QCOMPARE(f.told, QStringList{QStringLiteral("Błąd podczas wczytywania pliku.")});
            QCOMPARE(stored, content);
            return;
        }
        // Exactly one editor was opened, titled with the file's name and without "+markers", so a
        // contractor's file offers no document markers.
        QCOMPARE(editors, QStringList{fileName});
        // Compared as plain text, because saving .docx or .rtf again may give other bytes for the
        // same text.
        office::RichDocument read;
        read.load(stored, office::textFormatOf(fileName));
        QCOMPARE(read.document()->toPlainText(), QStringLiteral("Umowa najmu"));
    }

    // What the editor saved and the store refused leaves the stored bytes
    // as they were; the window stays open with the edited content, and the
    // next OK stores it.
    void contractorEditFailedStoreKeepsOldContent()
    {
        FrameworkFixture f(kModule);
        const int owner = addOwner(f, kContractorFiles.table);
        const int id = addStoredFile(f, kContractorFiles.table, owner, QStringLiteral("umowa.txt"), "Umowa");
        TPlikiKontrahentaNowyForm window(f.ctx, nullptr);
        const int result = runFileWindow(f, window, id, owner, [&](TPlikiNowyForm *) {
            f.answerer.answerWindow([&](QObject *opened) {
                auto *editor = qobject_cast<TEdytorMSWordForm *>(opened);
                if (!editor)
                    return 0;
                // A new cursor stands at the start of the document, so the text is inserted in
                // front and gives "Nowa Umowa".
                QTextCursor(editor->document().document()).insertText(QStringLiteral("Nowa "));
                editor->SaveDocument();
                return 1;
            });
            window.EdytujBtnClick();
            // The edited bytes are in the window's stream before OK, but not yet in the database.
            // A second attempt after a failed store can use them because of this.
            QCOMPARE(window.MStream.bytes(), QByteArray("Nowa Umowa"));
            const qint64 limit = window.transfer().sizeLimit();
            // "Nowa Umowa" has 10 bytes, so a limit of 4 makes the store refuse it. The old limit
            // is kept to be put back for the second OK.
            window.transfer().setSizeLimit(4);
            window.OkButtonClick();
            QVERIFY(window.isVisible());
            QCOMPARE(storedContent(f, kContractorFiles.table, id), QByteArray("Umowa"));
            window.transfer().setSizeLimit(limit);
            window.OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The one box belongs to the first OK. The second one succeeds without a message.
        QCOMPARE(boxTexts(f), QStringList{QStringLiteral("Błąd przy zapisie pliku.")});
        QCOMPARE(storedContent(f, kContractorFiles.table, id), QByteArray("Nowa Umowa"));
    }

    // A contractor's document is red once its signal date has come or after its expiry date.
    void contractorFileDue_data()
    {
        QTest::addColumn<QVariant>("signal");
        QTest::addColumn<QVariant>("expiry");
        QTest::addColumn<bool>("due");
        // A fixed day keeps the rows independent of the clock. It has to be the same day that
        // contractorFileDue passes to isDue.
        const QDate today(2026, 5, 10);
        QTest::newRow("no dates") << QVariant() << QVariant() << false;
        // The expiry day itself still counts as valid. With today at 10 May, an expiry on 10 May
        // is not due and one on 9 May is.
        QTest::newRow("expires today") << QVariant() << QVariant(today) << false;
        QTest::newRow("expired yesterday") << QVariant() << QVariant(today.addDays(-1)) << true;
        // The signal date alone is enough: it has been reached, although the document stays valid
        // for another 30 days. In the next row neither condition holds, as the signal is for 11
        // May and the expiry is today.
        QTest::newRow("signal today") << QVariant(today) << QVariant(today.addDays(30)) << true;
        QTest::newRow("signal tomorrow") << QVariant(today.addDays(1)) << QVariant(today) << false;
    }
    void contractorFileDue()
    {
        QFETCH(QVariant, signal);
        QFETCH(QVariant, expiry);
        QFETCH(bool, due);
        QCOMPARE(TPlikiKontrahentaForm::isDue(signal, expiry, QDate(2026, 5, 10)), due);
    }

    // A new document file taken from a file template gets the template's
    // content, name and description; when the template asks for it and the
    // user agrees, its markers are filled with the document's data before it
    // is stored. Answered No, the file is stored as it is and marked to fill.
    void fileTemplateFilledIntoNewFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("templateFills");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("marked");
        QTest::newRow("filled") << "pismo.txt"
                                << "yes" << int(DialogService::Yes) << kFilledText << "no";
        QTest::newRow("fill later") << "pismo.txt"
                                    << "yes" << int(DialogService::No) << kTemplateText << "yes";
        // Here and in the next row Yes is queued although no question is expected. If one were
        // asked by mistake, the content would be filled and the comparison would fail.
        QTest::newRow("template without fill") << "pismo.txt"
                                               << "no" << int(DialogService::Yes) << kTemplateText << "no";
        // The template asks to be filled, but a spreadsheet is not a text the markers can be
        // filled in, so the new row is also not marked to be filled later.
        QTest::newRow("not a text document") << "arkusz.xlsx"
                                             << "yes" << int(DialogService::Yes) << kTemplateText << "no";
    }
    void fileTemplateFilledIntoNewFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, templateFills);
        QFETCH(int, answer);
        QFETCH(QByteArray, stored);
        QFETCH(QString, marked);
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("ustawienia_szablony_dokumentow"));
        f.signIn(f.userId);
        const int document = addOwner(f, kDocumentFiles.table);
        const int fileTemplate = addFileTemplate(f, fileName, templateFills);
        // Declared before the window, which keeps a pointer to it, so that the markers outlive the
        // window.
        FakeMarkers markers;
        TPlikiDokumentuNowyForm window(f.ctx, nullptr);
        window.MarkerSource = &markers;
        window.setTemplateChooser([&](QWidget *) { return fileTemplate; });
        // The answer is queued before the window runs, since the question comes up inside
        // OkButtonClick.
        f.answerer.answer(DialogService::Button(answer));
        const int result = runFileWindow(f, window, 0, document, [&](TPlikiNowyForm *) {
            QVERIFY(window.WczytajZSzablonuBtn->isEnabled());
            window.WczytajZSzablonuBtnClick();
            QCOMPARE(window.DBnazwa->text(), QStringLiteral("Pismo przewodnie"));
            QCOMPARE(window.DBnazwa_pliku->text(), fileName);
            window.OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // value(0) gives 0 for an empty list, so a file that was not stored fails the comparisons
        // below and does not crash the test.
        const int id = liveFiles(f, kDocumentFiles.table, document).value(0);
        QCOMPARE(storedContent(f, kDocumentFiles.table, id), stored);
        QCOMPARE(
            f.value(QStringLiteral("select wypelnij_dokument || '/' || opis from pliki where id = ?"), {id}).toString(),
            marked + QStringLiteral("/Wzór pisma"));
    }

    // A file template whose content is in transfer gives no content.
    void fileTemplateInTransferGivesNothing()
    {
        FrameworkFixture f(kModule);
        const int document = addOwner(f, kDocumentFiles.table);
        const int fileTemplate = addFileTemplate(f, QStringLiteral("pismo.txt"), QStringLiteral("yes"));
        // Just the flag is changed. The template's content is in place, so it is the flag that
        // makes loading fail.
        f.exec(QStringLiteral("update szablony_dokumentow set transfer = 'yes' where id = ?"), {fileTemplate});
        TPlikiDokumentuNowyForm window(f.ctx, nullptr);
        runFileWindow(f, window, 0, document, [&](TPlikiNowyForm *) {
            QVERIFY(!window.loadFromTemplate(fileTemplate));
            // A failed load must leave no partial content, and with an empty stream there is
            // nothing to edit.
            QCOMPARE(window.MStream.size(), 0);
            QVERIFY(!window.EdytujBtn->isEnabled());
            window.reject();
        });
        QCOMPARE(boxTexts(f),
                 QStringList{QStringLiteral("Wybrany plik jest aktualnie przesyłany na serwer. Spróbuj później.")});
    }

    // A file taken from a file template shows the proceeding template the
    // file template names; clearing the link keeps the content's fill flag
    // but applies no template, and content from elsewhere drops both.
    void templateLinkFollowsTheContent_data()
    {
        // The words are searched for in the text and carried out in the fixed order template,
        // clear, disk, word, whatever their order here. "bare template" contains "template" and so
        // loads it too, but without a link.
        QTest::addColumn<QString>("steps"); // "template", "bare template", "clear", "disk", "word"
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("linkButtons"); // edit and clear enabled
        QTest::addColumn<bool>("applied");     // the proceeding template applied after OK
        QTest::addColumn<QString>("marked");   // wypelnij_dokument stored, the fill answered No
        const QString none = QStringLiteral("(brak przypisanego szablonu)");
        QTest::newRow("a disk file") << "disk" << false << none << false << false << "no";
        QTest::newRow("a linked template") << "template" << true << "Umowa \"najmu\"" << true << true << "yes";
        QTest::newRow("a template without a link") << "bare template" << true << none << false << false << "yes";
        QTest::newRow("the link cleared") << "template clear" << true << none << false << false << "yes";
        QTest::newRow("a disk file after a template") << "template disk" << false << none << false << false << "no";
        QTest::newRow("a new Word file after a template")
            << "template word" << false << none << false << false << "no";
    }
    void templateLinkFollowsTheContent()
    {
        QFETCH(QString, steps);
        QFETCH(bool, shown);
        QFETCH(QString, name);
        QFETCH(bool, linkButtons);
        QFETCH(bool, applied);
        QFETCH(QString, marked);
        FrameworkFixture f(kModule);
        const int document = addOwner(f, kDocumentFiles.table);
        // The name is stored with its quotes as &#34; and must be shown as plain quotes, as the
        // row "a linked template" expects.
        const int proceeding = f.insert(QStringLiteral("insert into szablony_postepowan (nazwa, sys_user) values "
                                                       "('Umowa &#34;najmu&#34;', 0) returning id"));
        const int fileTemplate = addFileTemplate(f, QStringLiteral("pismo.txt"), QStringLiteral("yes"));
        if (!steps.startsWith(QLatin1String("bare")))
            f.exec(QStringLiteral("update szablony_dokumentow set szablon_postepowania_id = ? where id = ?"),
                   {proceeding, fileTemplate});
        QTemporaryDir dir;
        const QString disk = writeFile(dir, QStringLiteral("skan.pdf"), "%PDF");
        TPlikiDokumentuNowyForm window(f.ctx, nullptr);
        QList<int> appliedIds;
        window.ApplyProceedingTemplate = [&](int id) { appliedIds.append(id); };
        // An empty function still counts as a hook, and the edit button is offered only when one
        // is set.
        window.EditProceedingTemplate = [](QWidget *, int) {};
        // With No the markers stay unfilled, so the stored flag shows whether the content still
        // came from the template. Rows that end with other content never ask and leave the answer
        // unused.
        f.answerer.answer(DialogService::No); // not filled now
        const int result = runFileWindow(f, window, 0, document, [&](TPlikiNowyForm *) {
            QVERIFY(!window.NazwaSzablonu->isVisible());
            // The description field gives up height to the link: 120 while the link is hidden and
            // 62 once it is shown.
            QCOMPARE(window.DBopis->maximumHeight(), 120);
            if (steps.contains(QLatin1String("template")))
                QVERIFY(window.loadFromTemplate(fileTemplate));
            if (steps.contains(QLatin1String("clear")))
                window.WyczyscSzablonBtn->click();
            if (steps.contains(QLatin1String("disk")))
                window.loadFromDisk(disk);
            if (steps.contains(QLatin1String("word")))
                window.PustyWordBtnClick();
            QCOMPARE(window.NazwaSzablonu->isVisible(), shown);
            QCOMPARE(window.Label3->isVisible(), shown);
            QCOMPARE(window.DBopis->maximumHeight(), shown ? 62 : 120);
            QCOMPARE(window.NazwaSzablonu->text(), name);
            QCOMPARE(window.EdytujSzablonBtn->isEnabled(), linkButtons);
            QCOMPARE(window.WyczyscSzablonBtn->isEnabled(), linkButtons);
            window.OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The template is applied once, at OK, with the id of the linked proceeding template. A
        // cleared or replaced link must not reach the hook.
        QCOMPARE(appliedIds, applied ? QList<int>{proceeding} : QList<int>{});
        const int id = liveFiles(f, kDocumentFiles.table, document).value(0);
        QCOMPARE(f.value(QStringLiteral("select wypelnij_dokument from pliki where id = ?"), {id}).toString(), marked);
    }

    // The link's edit button is offered only where the proceedings side
    // opens templates; afterwards the link shows the template's new name.
    void editingTheLinkedTemplate()
    {
        FrameworkFixture f(kModule);
        const int document = addOwner(f, kDocumentFiles.table);
        const int proceeding = f.insert(
            QStringLiteral("insert into szablony_postepowan (nazwa, sys_user) values ('Wzór', 0) returning id"));
        // A spreadsheet with the fill flag off raises no question about markers, so no answer has
        // to be queued.
        const int fileTemplate = addFileTemplate(f, QStringLiteral("arkusz.xlsx"), QStringLiteral("no"));
        f.exec(QStringLiteral("update szablony_dokumentow set szablon_postepowania_id = ? where id = ?"),
               {proceeding, fileTemplate});
        // The hook is set on a new window each time and before it is shown, as it decides whether
        // the button appears.
        for (const bool withHook : {false, true}) {
            TPlikiDokumentuNowyForm window(f.ctx, nullptr);
            QList<int> edited;
            if (withHook)
                window.EditProceedingTemplate = [&](QWidget *owner, int id) {
                    QCOMPARE(owner, &window);
                    edited.append(id);
                    // Renames the template in the database as a real editor would. The window has
                    // to read the name again after the hook returns for its label to change.
                    f.exec(QStringLiteral("update szablony_postepowan set nazwa = 'Wzór nowy' where id = ?"), {id});
                };
            runFileWindow(f, window, 0, document, [&](TPlikiNowyForm *) {
                window.loadFromTemplate(fileTemplate);
                QCOMPARE(window.EdytujSzablonBtn->isVisible(), withHook);
                if (withHook)
                    window.EdytujSzablonBtn->click();
                window.reject();
            });
            QCOMPARE(edited, withHook ? QList<int>{proceeding} : QList<int>{});
            // The label can still be read after the window has closed, since the object lives
            // until the end of the loop body.
            if (withHook)
                QCOMPARE(window.NazwaSzablonu->text(), QStringLiteral("Wzór nowy"));
        }
    }

    // The list fills every marked file of the document at once, after one
    // question, and unmarks them.
    void bulkFillFillsMarkedFiles()
    {
        FrameworkFixture f(kModule);
        const int document = addOwner(f, kDocumentFiles.table);
        // Both files have the same content and differ only in the flag set below, so the flag
        // alone decides which one is filled.
        const int marked = addStoredFile(f, kDocumentFiles.table, document, QStringLiteral("pismo.txt"), kTemplateText);
        const int plain = addStoredFile(f, kDocumentFiles.table, document, QStringLiteral("inne.txt"), kTemplateText);
        f.exec(QStringLiteral("update pliki set wypelnij_dokument = 'yes' where id = ?"), {marked});
        FakeMarkers markers;
        QWidget panel;
        auto *list = static_cast<TPlikiDokumentuForm *>(dockList(f, panel, kDocumentFiles.table, document));
        list->MarkerSource = &markers;
        f.answerer.answer(DialogService::Yes);
        // Returns how many files were filled. A single Yes is queued, whatever the number of
        // marked files.
        QCOMPARE(list->FillDocumentsButtonClick(), 1);
        QCOMPARE(storedContent(f, kDocumentFiles.table, marked), kFilledText);
        QCOMPARE(storedContent(f, kDocumentFiles.table, plain), kTemplateText);
        QCOMPARE(f.value(QStringLiteral("select wypelnij_dokument from pliki where id = ?"), {marked}).toString(),
                 QStringLiteral("no"));
        // The filling must not leave any file with an edit user set, which would keep it looking
        // as if someone were editing it. Null and 0 both mean no user.
        QCOMPARE(f.count(QStringLiteral("select count(*) from pliki where coalesce(sys_edit_user, 0) <> 0")), 0);
    }

    // OK asks before a document is saved whose files still wait for their
    // template fields; No keeps the window open on its files.
    void okAsksAboutUnfilledFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("saved");
        // The rows that expect no question have No queued, so a question asked by mistake would
        // stop the save and fail the test.
        QTest::newRow("no file to fill") << "filled" << int(DialogService::No) << false << true;
        QTest::newRow("a file to fill, Yes") << "to fill" << int(DialogService::Yes) << true << true;
        QTest::newRow("a file to fill, No") << "to fill" << int(DialogService::No) << true << false;
        QTest::newRow("a deleted file to fill") << "deleted" << int(DialogService::No) << false << true;
        QTest::newRow("another document's file") << "other" << int(DialogService::No) << false << true;
    }
    void okAsksAboutUnfilledFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, saved);
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int document = addDocument(f, QStringLiteral("Umowa"), type);
        link(f, document, addCategory(f, QStringLiteral("Korespondencja")));
        const int other = addDocument(f, QStringLiteral("Wzór"), type);
        const int id = addStoredFile(f, kDocumentFiles.table, file == QLatin1String("other") ? other : document,
                                     QStringLiteral("pismo.txt"), kTemplateText);
        // Every case but "filled" marks its file to be filled. The deleted file and the other
        // document's file keep that mark and must still not count.
        f.exec(QStringLiteral("update pliki set wypelnij_dokument = ?, sys_deleted = ? where id = ?"),
               {file == QLatin1String("filled") ? QStringLiteral("no") : QStringLiteral("yes"),
                file == QLatin1String("deleted") ? QStringLiteral("yes") : QStringLiteral("no"), id});
        DocumentHooks hooks;
        installFilesPage(hooks);
        QString shownPage;
        bool stayedOpen = false;
        runWindow(
            f, document,
            [&](TDokumentyNowyForm *w) {
                // Starts from the first page, so that ending up on the files page can only be the
                // work of the refused OK.
                w->PC->setCurrentIndex(0);
                w->Metryczka->DBnazwa->setText(QStringLiteral("Umowa najmu"));
                f.answerer.answer(DialogService::Button(answer));
                w->OkButton->click();
                // OK has been handled completely when click() returns, so a visible window means
                // that saving was stopped. The page is read before Cancel closes the window.
                stayedOpen = w->isVisible();
                shownPage = w->PC->tabText(w->PC->currentIndex());
                if (stayedOpen)
                    w->CancelButton->click();
            },
            {}, hooks);
        QCOMPARE(boxTexts(f).size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(boxTexts(f).constFirst(),
                     QStringLiteral("Część plików składowych dokumentu nie została wypełniona danymi. Czy mimo to "
                                    "chcesz kontynuować?"));
            QCOMPARE(f.answerer.boxes().constFirst().caption, QStringLiteral("Potwierdź"));
        }
        QCOMPARE(stayedOpen, !saved);
        if (!saved)
            QCOMPARE(shownPage, QStringLiteral("Pliki składowe dokumentu"));
        // The new name typed in the window serves as proof: it is in the database after a save,
        // and "Umowa" is still there when the user answered No.
        QCOMPARE(f.value(QStringLiteral("select nazwa from dokumenty where id = ?"), {document}).toString(),
                 saved ? QStringLiteral("Umowa najmu") : QStringLiteral("Umowa"));
    }

    // A new file template is stored with its content, type and fill flag;
    // OK without content is refused.
    void fileTemplateWindowStoresTemplate()
    {
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("ustawienia_szablony_dokumentow"));
        const int type = addType(f, QStringLiteral("Pismo"));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("wzór_pisma.txt"), kTemplateText);
        TSzablonyDokumentowNowyForm window(f.ctx, nullptr);
        const int result = runFileWindow(f, window, 0, 0, [&](TPlikiNowyForm *) {
            // The first OK comes before any content is loaded. It must show one message and leave
            // the window open for the steps that follow.
            window.OkButtonClick();
            QVERIFY(window.isVisible());
            window.loadFromDisk(path);
            // The fill flag can be set once a text file is loaded, as markers can be filled in it.
            QVERIFY(window.DBwypelnij_dokument->isEnabled());
            window.DBwypelnij_dokument->setChecked(true);
            window.DBtyp_dokumentu_id->setCurrentIndex(window.DBtyp_dokumentu_id->findData(type));
            window.OkButtonClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(boxTexts(f), QStringList{QStringLiteral(
                                  "Przed zapisaniem szablonu należy wczytać plik z dysku lub utworzyć nowy.")});
        // The window does not hand over the new id, so the highest live id is taken. The fixture's
        // count() serves here to read a single number.
        const int id = f.count(QStringLiteral("select max(id) from szablony_dokumentow where sys_deleted = 'no'"));
        // Checks the derived name too: "wzór_pisma.txt" gives "wzór pisma".
        QCOMPARE(f.value(QStringLiteral("select nazwa || '/' || wypelnij_dokument || '/' || typ_dokumentu_id from "
                                        "szablony_dokumentow where id = ?"),
                         {id})
                     .toString(),
                 QStringLiteral("wzór pisma/yes/%1").arg(type));
        QCOMPARE(storedContent(f, kFileTemplates.table, id), kTemplateText);
    }
};

// Provides a main() with a QApplication, which the widgets need. The include after it brings in
// the meta-object code for the class, as a Q_OBJECT class declared in a .cpp file requires.
QTEST_MAIN(TestFileLists)
#include "tst_filelists.moc"
