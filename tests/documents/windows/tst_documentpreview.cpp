/*
 * Tests the document preview panel: what it shows for each kind of file, its page, rotate, save
 * and print buttons, its cache, and its behaviour when a load fails, is slow or has to wait. Files
 * prepares a document and stores real content through FileTransfer; Panel then builds a visible
 * preview that reads it back from the database into a temporary cache folder. Loading ends after
 * the call that starts it, so tests start a load inside Panel::shown(), which waits for
 * previewFinished. Save, print and open go to replaceable functions or to the fixture's answerer,
 * so no dialog waits for a user.
 */
#include "documents/core/filetransfer.h"
#include "documents/windows/additionalfieldspage.h"
#include "documents/windows/documentpreview.h"
#include "framework/core/filetransferdisplay.h"
#include "documents/windows/documentpreviewpage.h"
#include "documents/windows/edytor.h"
#include "platform/office/richdocument.h"
#include "shell/core/services/storedfiles.h"
#include "platform/db/connection.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/documents/windows/documentfixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <thread>

using namespace arvena;
using namespace arvena::documents;
using namespace arvena::test::documents;
using arvena::test::FrameworkFixture;

namespace {

// Used both for storing files and for reading them in the preview, so the two sides work with the
// same profiles.
const KeyProfiles Profiles{TMemIniFile()};

// Makes a real PDF with one line of text per page, such as "Strona 1 z 2", so the viewer under
// test has something to load and count.
QByteArray pdfOfPages(int pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // The writer starts with its first page open, so a page is added from the second one on;
        // adding one every time would leave a blank page in front.
        if (page > 1)
            writer.newPage();
        painter.drawText(200, 200, QStringLiteral("Strona %1 z %2").arg(page).arg(pages));
    }
    // Ending the painter finishes the PDF. The buffer must not be read before that, or the
    // document would be incomplete.
    painter.end();
    return buffer.data();
}

// A width × height picture whose last row is red, the rest white.
QByteArray pngWithRedLastRow(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The coloured edge makes the direction of a turn visible: a quarter turn clockwise takes the
    // last row to the first column.
    for (int x = 0; x < width; ++x)
        image.setPixel(x, height - 1, qRgb(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The document's files as the file window leaves them: a row, then its content stored.
class Files {
public:
    // Gives the right to the files, signs the user in and creates the document that later rows
    // belong to. Tests make this object before the panel, so the preview starts with a signed-in
    // user.
    explicit Files(FrameworkFixture &f) : m_f(f)
    {
        f.grant(f.userId, QStringLiteral("okno_dokumentu_pliki"));
        f.signIn(f.userId);
        document = addDocument(f, QStringLiteral("Umowa"), addType(f, QStringLiteral("Pismo")));
    }

    // Without content just the row is made. The time limit test relies on this, because its bytes
    // come from FakeSource.
    int add(const QString &description, const QString &fileName, const QByteArray &content = {})
    {
        const int id = m_f.insert(QStringLiteral("insert into pliki (nazwa, nazwa_pliku, dokument_id, sys_deleted, "
                                                 "sys_user) values (?, ?, ?, 'no', 0) returning id"),
                                  {description, fileName, document});
        if (!content.isEmpty())
            store(id, content);
        return id;
    }
    // Saves through the same transfer the program uses. Calling it again for the same id gives the
    // file a new version, which is how the cache test replaces a file.
    void store(int id, const QByteArray &content)
    {
        EventLoopWaiter waiter;
        FileTransfer transfer(m_f.db(), Profiles, waiter);
        // Removes the pause built into the transfer, so storing does not slow the tests down.
        transfer.setPauseMs(0);
        TransferFlags flags;
        // A failed comparison is recorded against the running test, but it returns from this
        // helper and not from the test function.
        QCOMPARE(transfer.save(TransferMember::PlikiDokumentuNowySaveFile, id, 0, TMemoryStream(content), flags),
                 TransferFlag::FileTransferFinished);
    }

    // The id that tests pass to the panel.
    int document = 0;

private:
    FrameworkFixture &m_f;
};

// Stands in for the database: every file's stored bytes are its content;
// loading `slowId` waits until it is released.
class FakeSource : public PreviewSource {
public:
    // Bytes by file id; an id that is missing here is reported as not found.
    QHash<int, QByteArray> contents;
    int slowId = 0;
    // Shared by pointer because the factory copies the whole source for a load. Through it the
    // test's own object can release a copy that is already waiting.
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

    Row fileParams(int id) override
    {
        // Sleeps in steps of 10 ms until released, for at most 10 000 ms, so a test that fails
        // before releasing cannot leave the load blocked for good. Other ids pass straight
        // through.
        for (int waited = 0; id == slowId && !*released && waited < 10000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Row row;
        row.found = contents.contains(id);
        row.fileName = QStringLiteral("skan.png");
        row.storedSize = contents.value(id).size();
        return row;
    }
    // Keys are reported as known and decoding returns its input, so neither can influence what the
    // tests see.
    bool keyKnown(int) override { return true; }
    QByteArray storedBytes(int id) override { return contents.value(id); }
    QByteArray decode(int, const QByteArray &stored) override { return stored; }
};

// A visible preview wired to the fixture's database, with a cache folder of its own.
struct Panel {
    explicit Panel(FrameworkFixture &f, TPreviewPanel::Place place = TPreviewPanel::Place::DocumentWindow)
        : preview(f.ctx, nullptr, place)
    {
        const QString token = f.database.issueToken(0);
        const QString connection = f.db().connectionName();
        // The connection name and the token are captured by value, so a source can be made without
        // reaching into the fixture. The connection handed to the callback is bound with the token
        // through app_bind, which has to happen on that connection itself.
        preview.setSourceFactory([connection, token] {
            return std::make_unique<DatabasePreviewSource>(connection, Profiles, [token](const QSqlDatabase &own) {
                db::execute(own, QStringLiteral("select dbo.app_bind(?)"), {token});
            });
        });
        // A fresh temporary folder means the entries a test counts were written by its own panel.
        preview.setCache(PreviewCache(cacheDir.path()));
        // Wide enough for the buttons that the register's panel hides at 450.
        preview.resize(600, 700);
        preview.show();
    }
    // Shows the document (or the tab) and waits until the load ends.
    bool shown(const std::function<void()> &start)
    {
        // wait() reports a signal that arrives while it runs, so start() must leave the end of the
        // load to the event loop. It gives up after ten seconds and returns false, which callers
        // check. The signal also comes when a load ended in an error or was given up, so true does
        // not mean that a picture is shown.
        QSignalSpy finished(&preview, &TPreviewPanel::previewFinished);
        start();
        return finished.wait(10000);
    }
    bool shows(int document)
    {
        return shown([&] { preview.showDocument(document); });
    }
    QStringList cacheEntries() const { return QDir(cacheDir.path()).entryList(QDir::Files, QDir::Name); }

    // Declared before the preview, so it is destroyed after it and the folder is still there while
    // the panel shuts down.
    QTemporaryDir cacheDir;
    TPreviewPanel preview;
};

// The main window's transfer display, showing a transfer while `busy`.
class BusyDisplay : public fw::FileTransferDisplay {
public:
    void showTransfer(const QString &) override { busy = true; }
    void endTransfer() override { busy = false; }
    bool transferShown() const override { return busy; }
    bool busy = false;
};

// The order is first, previous, next, last; the expected lists in pdfPageButtons_data are written
// the same way.
QList<bool> pageButtons(const TPreviewPanel &p)
{
    return {p.FirstPageBtn->isEnabled(), p.PrevPageBtn->isEnabled(), p.NextPageBtn->isEnabled(),
            p.LastPageBtn->isEnabled()};
}

} // namespace

// Slots with a companion ending in _data run once per row of that table; the others run once.
class TestDocumentPreview : public QObject {
    Q_OBJECT

private slots:
    // A page count of 0 stands for a picture, which goes to the image view. "pdfPreview" is true
    // for the kinds that must be converted to PDF before they can be shown, the text and the RTF
    // file.
    void filesShownByKind_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("pdfPreview");
        QTest::newRow("picture") << "skan.png" << pngWithRedLastRow(20, 10) << 0 << false;
        QTest::newRow("pdf") << "umowa.pdf" << pdfOfPages(2) << 2 << false;
        QTest::newRow("text converted") << "notatka.txt"
                                        << QByteArray("Notatka ze spotkania w sprawie najmu lokalu w Łodzi.") << 1
                                        << true;
        QTest::newRow("rtf converted") << "pismo.rtf" << QByteArray("{\\rtf1\\ansi Pismo przewodnie.\\par}") << 1
                                       << true;
    }
    void filesShownByKind()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(int, pages);
        QFETCH(bool, pdfPreview);
        FrameworkFixture f(kModule);
        Files files(f);
        files.add(QStringLiteral("Plik"), fileName, content);
        Panel panel(f);
        QVERIFY(panel.shows(files.document));
        QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.boxes().value(0).text));
        QCOMPARE(panel.preview.PreviewTab->count(), 1);
        QCOMPARE(panel.preview.PageCount, pages);
        // What has pages is shown in the PDF viewer, including the converted text files; a picture
        // leaves the viewer hidden.
        QCOMPARE(panel.preview.PDFViewer->isVisible(), pages > 0);
        QVERIFY(!panel.preview.currentImage().isNull());
        QVERIFY(panel.preview.RotateBtn->isEnabled());
        QVERIFY(panel.preview.ExecuteFileBtn->isEnabled());
        QCOMPARE(panel.preview.PDFPreviewBtn->isEnabled(), pdfPreview);

        // Opening hands over the stored file and not the PDF made for the preview, which is why
        // the bytes are compared with the original content for the converted kinds too.
        panel.preview.ExecuteFileBtnClick();
        QCOMPARE(f.answerer.openedUrls().size(), 1);
        QFile opened(f.answerer.openedUrls().constFirst().toLocalFile());
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), content);
    }

    // Without Word a Word document opens read-only in the client's editor,
    // and its copy is gone afterwards.
    void wordDocumentOpensInTheEditor()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        // Saved by the office code as a real docx, so the editor has a readable document to open.
        office::RichDocument letter;
        letter.document()->setPlainText(QStringLiteral("Pismo przewodnie do umowy najmu."));
        files.add(QStringLiteral("Pismo"), QStringLiteral("pismo.docx"), letter.saveAsDocx());
        Panel panel(f);
        QVERIFY(panel.shows(files.document));
        QVERIFY(panel.preview.PDFPreviewBtn->isEnabled());
        QString shownText;
        bool readOnly = false;
        // Runs while the editor is open. Text and state are copied out here because the window is
        // not available once the click returns. If no editor comes up, shownText stays empty and
        // the check below fails.
        f.answerer.answerWindow([&](QObject *window) {
            auto *editor = qobject_cast<TEdytorMSWordForm *>(window);
            if (editor) {
                shownText = editor->RichEditControl->toPlainText();
                readOnly = editor->RichEditControl->isReadOnly();
            }
            return 0;
        });
        panel.preview.ExecuteFileBtnClick();
        // The document went to the editor, so nothing may have been handed to the desktop as well.
        QVERIFY(f.answerer.openedUrls().isEmpty());
        QVERIFY2(shownText.contains(QStringLiteral("Pismo przewodnie do umowy najmu.")), qPrintable(shownText));
        QVERIFY(readOnly);
        // Looks for leftover temporary copies by their prefix in the previews folder; the message
        // lists the folder if something remains.
        const QDir previews(tempFolderPath(TempFolder::Previews));
        QVERIFY2(previews.entryList({QStringLiteral("arvntmp*")}, QDir::Files).isEmpty(),
                 qPrintable(previews.entryList().join(u',')));
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
    }

    void documentWithoutPreviewableFiles()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        files.add(QStringLiteral("Archiwum"), QStringLiteral("archiwum.zip"), QByteArray("PK"));
        files.add(QStringLiteral("Zestawienie"), QStringLiteral("dane.csv"), QByteArray("a;b"));
        Panel panel(f);
        // Called directly and not through shows(): no file here is loaded, so waiting for
        // previewFinished would just run into the timeout.
        panel.preview.showDocument(files.document);
        QCOMPARE(panel.preview.PreviewTab->count(), 0);
        QVERIFY(!panel.preview.isLoading());
        for (QToolButton *b : {panel.preview.FirstPageBtn, panel.preview.NextPageBtn, panel.preview.RotateBtn,
                               panel.preview.ExecuteFileBtn, panel.preview.PDFPreviewBtn})
            QVERIFY(!b->isEnabled());
        // Refresh stays available without a file, so the list can be read again after files are
        // added to the document.
        QVERIFY(panel.preview.PreviewRefreshBtn->isEnabled());
    }

    void pdfPageButtons_data()
    {
        QTest::addColumn<int>("pages");
        // The lists give the buttons' state on the first and on the last page, in the order of
        // pageButtons(). With one page both ends are the same page, so the four buttons stay
        // disabled throughout.
        QTest::addColumn<QList<bool>>("atFirst");
        QTest::addColumn<QList<bool>>("atLast");
        QTest::newRow("one page") << 1 << QList<bool>{false, false, false, false}
                                  << QList<bool>{false, false, false, false};
        QTest::newRow("three pages") << 3 << QList<bool>{false, false, true, true}
                                     << QList<bool>{true, true, false, false};
    }
    void pdfPageButtons()
    {
        QFETCH(int, pages);
        QFETCH(QList<bool>, atFirst);
        QFETCH(QList<bool>, atLast);
        FrameworkFixture f(kModule);
        Files files(f);
        files.add(QStringLiteral("Umowa"), QStringLiteral("umowa.pdf"), pdfOfPages(pages));
        Panel panel(f);
        QVERIFY(panel.shows(files.document));
        QCOMPARE(panel.preview.PageCount, pages);
        QCOMPARE(panel.preview.CurrentPage, 1);
        QCOMPARE(pageButtons(panel.preview), atFirst);
        panel.preview.LastPageBtnClick();
        QCOMPARE(panel.preview.CurrentPage, pages);
        QCOMPARE(pageButtons(panel.preview), atLast);
        // From page 3 of 3 this goes to page 2. With a single page there is nowhere to go, so the
        // handler, called despite its disabled button, must stay on page 1.
        panel.preview.PrevPageBtnClick();
        QCOMPARE(panel.preview.CurrentPage, std::max(1, pages - 1));
        panel.preview.FirstPageBtnClick();
        QCOMPARE(panel.preview.CurrentPage, 1);
        QCOMPARE(pageButtons(panel.preview), atFirst);
    }

    void rotation()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        // The picture becomes the tab at index 0 and the PDF the one at index 1, which the switch
        // below relies on.
        files.add(QStringLiteral("A skan"), QStringLiteral("skan.png"), pngWithRedLastRow(200, 100));
        files.add(QStringLiteral("B umowa"), QStringLiteral("umowa.pdf"), pdfOfPages(1));
        Panel panel(f);
        QVERIFY(panel.shows(files.document));
        QCOMPARE(panel.preview.currentImage().size(), QSize(200, 100));
        panel.preview.RotateBtnClick();
        const QImage turned = panel.preview.currentImage();
        // A clockwise quarter turn swaps the sides: the pixel at (x, 99) moves to (0, x), so 200
        // by 100 becomes 100 by 200.
        QCOMPARE(turned.size(), QSize(100, 200));
        for (int y = 0; y < 200; y += 50) // the first column is the former last row
            QCOMPARE(turned.pixelColor(0, y), QColor(Qt::red));
        // Column 99 holds the former first row, which was white. Together with the red column this
        // rules out a turn the other way.
        QCOMPARE(turned.pixelColor(99, 0), QColor(Qt::white));

        // Changing the tab starts a new load, so it is done inside shown() to wait for the PDF.
        QVERIFY(panel.shown([&] { panel.preview.PreviewTab->setCurrentIndex(1); }));
        const QImage portrait = panel.preview.currentImage();
        QVERIFY(portrait.height() > portrait.width());
        // Turning must work for a PDF page as well: the upright A4 page becomes wider than it is
        // high.
        panel.preview.RotateBtnClick();
        const QImage landscape = panel.preview.currentImage();
        QVERIFY2(landscape.width() > landscape.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(landscape.width()).arg(landscape.height())));
    }

    // A new version is never shown from the old version's cache entry.
    void changedVersionIsFetchedAgain()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        const int id = files.add(QStringLiteral("Skan"), QStringLiteral("skan.png"), pngWithRedLastRow(200, 100));
        Panel panel(f);
        QVERIFY(panel.shows(files.document));
        const int version = panel.preview.files().value(0).Version;
        // An entry's name is built from the file's id and version, so a new version looks for a
        // different entry and cannot hit the old one.
        QCOMPARE(panel.cacheEntries(), QStringList{QStringLiteral("%1_%2.cache").arg(id).arg(version)});

        // Other dimensions are used on purpose: 30 by 60 cannot be mistaken for the first picture,
        // turned or not.
        files.store(id, pngWithRedLastRow(30, 60));
        QVERIFY(panel.shows(files.document));
        QCOMPARE(panel.preview.currentImage().size(), QSize(30, 60));
        // The new version gets an entry beside the old one, which is not removed at this point.
        QCOMPARE(panel.cacheEntries().size(), 2);
    }

    // Ids and versions repeat from one database to another (here one made
    // again after the first was dropped): the cache keeps each database's
    // entries apart, so a preview never shows another database's file.
    void cacheKeepsDatabasesApart()
    {
        // Lives outside the loop so that both databases write into the same folder, each through a
        // fixture and a panel of its own.
        QTemporaryDir cacheDir;
        const QList<QByteArray> contents{"Plik pierwszej bazy.", "Plik drugiej bazy."};
        QList<QByteArray> opened;
        QList<int> ids;
        for (const QByteArray &content : contents) {
            FrameworkFixture f(kModule);
            Files files(f);
            ids << files.add(QStringLiteral("Notatka"), QStringLiteral("notatka.txt"), content);
            Panel panel(f);
            // Replaces the private cache that Panel set up with the shared folder. Here the
            // preview works out for itself where the entries of its database belong.
            panel.preview.setCacheFolder(cacheDir.path());
            QVERIFY(panel.shows(files.document));
            panel.preview.ExecuteFileBtnClick();
            QCOMPARE(f.answerer.openedUrls().size(), 1);
            QFile copy(f.answerer.openedUrls().constFirst().toLocalFile());
            QVERIFY(copy.open(QIODevice::ReadOnly));
            opened << copy.readAll();
        }
        // The test depends on this: with different ids the entries would be apart anyway, and the
        // remaining checks would prove nothing.
        QCOMPARE(ids.value(0), ids.value(1));
        QCOMPARE(opened, contents);
        // One entry per database, although the file ids are equal.
        QCOMPARE(QDir(cacheDir.path()).entryList(QDir::Files).size(), 2);
    }

    void truncatedCacheEntryIsFetchedAgain()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        files.add(QStringLiteral("Skan"), QStringLiteral("skan.png"), pngWithRedLastRow(200, 100));
        Panel panel(f);
        QVERIFY(panel.shows(files.document));
        QFile entry(panel.cacheDir.filePath(panel.cacheEntries().value(0)));
        const qint64 whole = entry.size();
        // Half an entry imitates a write that was cut short. The entry still has the right name,
        // so the damage has to be noticed from its content or size.
        QVERIFY(entry.resize(whole / 2));
        QVERIFY(panel.shows(files.document));
        QCOMPARE(panel.preview.currentImage().size(), QSize(200, 100));
        // The entry is back at its former size, so it was written again and not merely passed
        // over, and the user saw no message about it.
        QCOMPARE(entry.size(), whole);
        QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.boxes().value(0).text));
    }

    // While the main window shows a file being read for the user, the
    // preview waits and builds its tabs at a tick after the transfer ended.
    void waitsForAShownTransfer()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        files.add(QStringLiteral("Skan"), QStringLiteral("skan.png"), pngWithRedLastRow(20, 10));
        BusyDisplay display;
        // Set before the panel is built, with the transfer already marked as shown before the
        // document is requested.
        f.ctx.fileTransfers = &display;
        display.showTransfer(QStringLiteral("Pobieranie pliku..."));
        Panel panel(f);
        panel.preview.showDocument(files.document);
        QCOMPARE(panel.preview.PreviewTab->count(), 0);
        // The running timer is what brings the panel back to the waiting document, since nothing
        // else tells it that the transfer ended.
        QVERIFY(panel.preview.PreviewTimer->isActive());
        QTest::qWait(1200); // a tick while the transfer goes on changes nothing
        QCOMPARE(panel.preview.PreviewTab->count(), 0);
        QVERIFY(panel.preview.PreviewTimer->isActive());
        display.endTransfer();
        // There is nothing to start here: the next tick finds the display idle and begins the load
        // by itself, and shown() just waits for its end.
        QVERIFY(panel.shown([] {}));
        QCOMPARE(panel.preview.PreviewTab->count(), 1);
        QCOMPARE(panel.preview.currentImage().size(), QSize(20, 10));
    }

    void tooLargeShowsTheNoticeAndOpens()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        // Content of exactly the limit's size must already count as too large. Random bytes hardly
        // compress, so the stored form does not shrink below the limit either.
        QByteArray noise(PreviewSizeLimit, Qt::Uninitialized);
        // fillRange writes 32-bit words, hence a quarter of the byte count. The fixed seed gives
        // the same bytes on every run.
        QRandomGenerator(29).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        files.add(QStringLiteral("Duży skan"), QStringLiteral("skan.png"), noise);
        Panel panel(f);
        QVERIFY(panel.shows(files.document));
        // The notice takes the picture's place, the usual open button is off and nothing is
        // cached.
        QVERIFY(panel.preview.ResizePanel->isVisible());
        QVERIFY(!panel.preview.ImgView->isVisible());
        QVERIFY(!panel.preview.ExecuteFileBtn->isEnabled());
        QVERIFY(panel.cacheEntries().isEmpty());
        // The notice's own button fetches the file in spite of the limit, and the opened copy must
        // have the full size.
        panel.preview.OpenFileBtnClick();
        QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.boxes().value(0).text));
        QCOMPARE(f.answerer.openedUrls().size(), 1);
        QFile opened(f.answerer.openedUrls().constFirst().toLocalFile());
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.size(), noise.size());
    }

    void damagedPictureIsAFormatError()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        // The name promises a picture but the bytes are not one, so the fault shows up in decoding
        // and not in loading. The load still ends with previewFinished, a single message and no
        // image to rotate.
        files.add(QStringLiteral("Skan"), QStringLiteral("skan.png"), QByteArray("to nie jest obraz PNG"));
        Panel panel(f);
        QVERIFY(panel.shows(files.document));
        QCOMPARE(f.answerer.boxes().size(), 1);
        QCOMPARE(f.answerer.boxes().constFirst().text, QStringLiteral("Wadliwy format pliku."));
        QVERIFY(panel.preview.currentImage().isNull());
        QVERIFY(!panel.preview.RotateBtn->isEnabled());
    }

    // A load past the time limit is given up with a message; the panel goes
    // on with the next tab, and the late result is dropped.
    void timeLimit()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        // Both rows are made without content: the panel takes its tabs from them, and FakeSource
        // supplies the bytes.
        const int slow = files.add(QStringLiteral("A wolny"), QStringLiteral("a.png"));
        const int quick = files.add(QStringLiteral("B szybki"), QStringLiteral("b.png"));
        Panel panel(f);
        auto source = std::make_shared<FakeSource>();
        source->contents = {{slow, pngWithRedLastRow(50, 50)}, {quick, pngWithRedLastRow(80, 20)}};
        source->slowId = slow;
        // Each source is a copy of the object above, so contents and slowId must be set before the
        // first load; the release flag stays shared.
        panel.preview.setSourceFactory([source] { return std::make_unique<FakeSource>(*source); });
        // 300 ms is far below the ten seconds the slow file may wait, so the limit is certain to
        // be reached first.
        panel.preview.setLoadTimeLimit(300);

        QVERIFY(panel.shows(files.document));
        QVERIFY(!panel.preview.isLoading());
        QCOMPARE(panel.preview.notice(),
                 QStringLiteral("Wczytywanie pliku trwa zbyt długo. Podgląd niedostępny; spróbuj go odświeżyć."));
        QVERIFY(panel.preview.PreviewRefreshBtn->isEnabled());

        // The slow load is still blocked at this point, so the second tab shows that a new load
        // does not queue up behind one that was given up.
        QVERIFY(panel.shown([&] { panel.preview.PreviewTab->setCurrentIndex(1); }));
        QCOMPARE(panel.preview.currentImage().size(), QSize(80, 20));
        QVERIFY(panel.preview.notice().isEmpty());
        *source->released = true;
        // The released load checks its flag every 10 ms, so 200 ms leaves it time to come back.
        // Its 50 by 50 picture must not replace the 80 by 20 one on screen, nor raise a message.
        QTest::qWait(200);
        QCOMPARE(panel.preview.currentImage().size(), QSize(80, 20));
        QVERIFY(f.answerer.boxes().isEmpty());
    }

    void documentWindowCarriesThePreview()
    {
        FrameworkFixture f(kModule);
        Files files(f);
        DocumentHooks hooks;
        // The page is added to the hooks before the window is built, because the window receives
        // them in its constructor.
        installPreviewPage(hooks);
        TDokumentyNowyForm form(f.ctx, nullptr, {}, hooks);
        auto *preview = form.findChild<TPreviewPanel *>();
        QVERIFY(preview);
        // The preview has to sit in the space the additional fields page keeps for it, not merely
        // somewhere in the window.
        QCOMPARE(preview->parentWidget(), form.PolaDodatkowe->PreviewPanel);
        QCOMPARE(form.PolaDodatkowe->Splitter->sizes().value(1), 0); // the preview starts collapsed
    }

    // The register's save and print buttons: enabled by what is shown, and
    // absent from the document window's preview.
    void registerButtonsFollowTheFile_data()
    {
        // Saving as PDF is offered for a file that was converted, while a file that is a PDF
        // already can just be saved. Printing needs pages, so it is on for both and off for the
        // picture.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("saveAsPdf");
        QTest::addColumn<bool>("print");
        QTest::newRow("picture") << "skan.png" << pngWithRedLastRow(20, 10) << false << false;
        QTest::newRow("pdf") << "umowa.pdf" << pdfOfPages(2) << false << true;
        QTest::newRow("text") << "notatka.txt" << QByteArray("Notatka.") << true << true;
    }
    void registerButtonsFollowTheFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, saveAsPdf);
        QFETCH(bool, print);
        FrameworkFixture f(kModule);
        Files files(f);
        files.add(QStringLiteral("Plik"), fileName, content);
        Panel inRegister(f, TPreviewPanel::Place::Register);
        const TPreviewPanel &p = inRegister.preview;
        QVERIFY(p.SaveFileBtn->isVisible() && p.SaveAsPDFBtn->isVisible() && p.PrintBtn->isVisible());
        // Before a document is shown the three buttons are visible but disabled.
        QVERIFY(!p.SaveFileBtn->isEnabled() && !p.SaveAsPDFBtn->isEnabled() && !p.PrintBtn->isEnabled());
        QVERIFY(inRegister.shows(files.document));
        // Saving the file itself is offered for each of the kinds tested, whatever the other two
        // buttons do.
        QVERIFY(p.SaveFileBtn->isEnabled());
        QCOMPARE(p.SaveAsPDFBtn->isEnabled(), saveAsPdf);
        QCOMPARE(p.PrintBtn->isEnabled(), print);
        // Narrow, the register's panel keeps only what fits.
        inRegister.preview.resize(450, 700);
        QVERIFY(!p.NextPageBtn->isVisible() && !p.RotateBtn->isVisible());
        inRegister.preview.resize(600, 700);
        QVERIFY(p.NextPageBtn->isVisible() && p.RotateBtn->isVisible());

        // The default place is the document window, where the same file must not bring the
        // register's buttons up.
        Panel inWindow(f);
        QVERIFY(inWindow.shows(files.document));
        QVERIFY(!inWindow.preview.SaveFileBtn->isVisible());
        QVERIFY(!inWindow.preview.PrintBtn->isVisible());
    }

    // "Zapisz plik na dysku" writes the stored file's bytes, "Zapisz jako PDF"
    // the PDF shown; a write that fails is told and leaves nothing behind.
    void saveWritesWhatIsShown_data()
    {
        QTest::addColumn<bool>("asPdf");
        QTest::addColumn<bool>("failing");
        QTest::newRow("file") << false << false;
        QTest::newRow("as pdf") << true << false;
        QTest::newRow("file, folder missing") << false << true;
        QTest::newRow("as pdf, folder missing") << true << true;
    }
    void saveWritesWhatIsShown()
    {
        QFETCH(bool, asPdf);
        QFETCH(bool, failing);
        FrameworkFixture f(kModule);
        Files files(f);
        const QByteArray content("Notatka ze spotkania w sprawie najmu lokalu.");
        // The stored name carries a parent-folder part. The name proposed for saving must be
        // reduced to the bare file name, so it cannot point to another folder.
        files.add(QStringLiteral("Notatka"), QStringLiteral("../notatka.txt"), content);
        Panel panel(f, TPreviewPanel::Place::Register);
        QVERIFY(panel.shows(files.document));
        QTemporaryDir disk;
        // The folder "brak" is not created, so writing into it fails. The other target has no
        // extension, and the file is expected under exactly that path.
        const QString target = disk.filePath(failing ? QStringLiteral("brak/plik") : QStringLiteral("zapis"));
        QString proposed, filter;
        // Takes the place of the save dialog. It records the proposed name and the filter, then
        // returns the target as if the user had chosen it.
        panel.preview.chooseSavePath = [&](const QString &name, const QString &types, const QString &) {
            proposed = name;
            filter = types;
            return target;
        };
        if (asPdf)
            panel.preview.SaveAsPDFBtnClick();
        else
            panel.preview.SaveFileBtnClick();
        QCOMPARE(proposed, asPdf ? QStringLiteral("notatka.pdf") : QStringLiteral("notatka.txt"));
        // The filter is built from the type being saved: txt gives "Pliki TXT (*.txt)", while
        // saving as PDF uses the PDF filter whatever the source was.
        QCOMPARE(filter, asPdf ? QStringLiteral("Pliki PDF (*.pdf)") : QStringLiteral("Pliki TXT (*.txt)"));
        QFile written(target);
        if (failing) {
            QVERIFY(!written.exists());
            QCOMPARE(f.answerer.boxes().size(), 1);
            // The message has to contain the path, so the user can see which place could not be
            // written.
            QVERIFY2(f.answerer.boxes().constFirst().text.contains(QStringLiteral("brak/plik")),
                     qPrintable(f.answerer.boxes().constFirst().text));
            return;
        }
        QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.boxes().value(0).text));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        if (!asPdf) {
            QCOMPARE(bytes, content);
            return;
        }
        // A converted PDF has no fixed bytes to compare with, so it is loaded and checked by page
        // count and text. The buffer is declared before the document that reads from it and so
        // outlives it.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument pdf;
        pdf.load(&buffer);
        QCOMPARE(pdf.pageCount(), 1);
        QVERIFY(pdf.getAllText(0).text().contains(QStringLiteral("Notatka ze spotkania")));
    }

    // "Wydrukuj dokument" prints the range chosen in the print dialog, page
    // for page; a cancelled dialog prints nothing; a printer that cannot
    // start is reported.
    void printPrintsTheChosenPages_data()
    {
        // A "from" of 0 leaves the printer's range untouched, which means the whole document;
        // otherwise both ends are included, so 2 to 3 prints two pages.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("printed"); // -1: cancelled, -2: the printer fails
        QTest::newRow("all") << 0 << 0 << 3;
        QTest::newRow("2-3") << 2 << 3 << 2;
        QTest::newRow("cancelled") << 0 << 0 << -1;
        QTest::newRow("printer fails") << 0 << 0 << -2;
    }
    void printPrintsTheChosenPages()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, printed);
        FrameworkFixture f(kModule);
        Files files(f);
        files.add(QStringLiteral("Umowa"), QStringLiteral("umowa.pdf"), pdfOfPages(3));
        Panel panel(f, TPreviewPanel::Place::Register);
        QVERIFY(panel.shows(files.document));
        QTemporaryDir disk;
        // For the failing printer the output lies in a folder that does not exist, so printing
        // cannot start although the dialog was accepted.
        const QString output = disk.filePath(printed == -2 ? QStringLiteral("brak/wydruk.pdf") : QStringLiteral("wydruk.pdf"));
        int offeredFrom = 0, offeredTo = 0;
        // Takes the place of the print dialog: it notes the range offered, then sets up the
        // printer as the user would. Returning false means cancelled.
        panel.preview.choosePrinter = [&](QPrinter &printer) {
            offeredFrom = printer.fromPage();
            offeredTo = printer.toPage();
            // Printing into a PDF file lets the test count the printed pages and measure them
            // without a real printer.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(output);
            if (from > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(from, to);
            }
            return printed != -1;
        };
        panel.preview.PrintBtnClick();
        // The dialog opens with the full range of the three-page document already filled in,
        // whatever is chosen afterwards.
        QCOMPARE(offeredFrom, 1);
        QCOMPARE(offeredTo, 3);
        if (printed == -2) {
            QCOMPARE(f.told, QStringList{"Błąd podczas generowania podglądu wydruku."});
            return;
        }
        QVERIFY(f.told.isEmpty());
        if (printed == -1) {
            // A cancelled dialog must not even leave an empty output file.
            QVERIFY(!QFile::exists(output));
            return;
        }
        QPdfDocument pdf;
        QCOMPARE(pdf.load(output), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), printed);
        // The printed page must keep the size of the original. Both sizes are in points, and a
        // difference below 2 is allowed for rounding.
        const QSizeF a4 = QPageSize(QPageSize::A4).sizePoints();
        QVERIFY(qAbs(pdf.pagePointSize(0).width() - a4.width()) < 2);
        QVERIFY(qAbs(pdf.pagePointSize(0).height() - a4.height()) < 2);
    }
};

QTEST_MAIN(TestDocumentPreview)
#include "tst_documentpreview.moc"
