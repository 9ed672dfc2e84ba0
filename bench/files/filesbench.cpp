// The file-list worker of "arvena-bench files", without a screen: 200 files
// of 50 kB to 5 MB added through a document's file list, the largest read
// and opened for editing outside (the desktop's program faked), and the
// first page of a 200-page PDF from its bytes in memory until the preview
// has painted it (best of five), beside QtPdf's load and render alone.
#include "bench/workerstart.h"
#include "documents/core/filetransfer.h"
#include "documents/core/storedfileopener.h"
#include "documents/windows/documentpreview.h"
#include "documents/windows/plikidokumentuform.h"
#include "platform/db/connection.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>

using namespace arvena;

namespace {

constexpr int FileCount = 200;
// Decimal units, as in the report: 50,000 bytes are 50 kB and 5,000,000 are 5 MB.
constexpr qint64 Smallest = 50 * 1000;
constexpr qint64 Largest = 5 * 1000 * 1000;
constexpr int PdfPages = 200;
constexpr int Runs = 5;

// Wall-clock milliseconds with their fraction, waiting included.
double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The highest resident memory the process has had so far, from Linux's status file, which gives it
// in kB: "VmHWM: 204800 kB" gives 200. Without that file or that line the answer is -1.
long peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Reads everything at once, because files under /proc report a size of zero and cannot be read
    // by their length.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return -1;
}

// Gives the first column of the first row, so it also serves for a select of one id. No row gives
// 0.
int insertId(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = db::execute(db, sql);
    return q.next() ? q.value(0).toInt() : 0;
}

// Half office text, half incompressible, as scans beside letters are.
QByteArray fileContent(qint64 size, quint32 seed)
{
    // The sentence is a little longer than 60 bytes in UTF-8, so dividing by 60 gives more than
    // enough copies, and the added one covers the rounding. For 50,000 bytes 417 copies are made
    // and then cut to 25,000.
    QByteArray bytes = QByteArray("Pismo w sprawie umowy najmu lokalu użytkowego w Łodzi, strona. ")
                           .repeated(int(size / 2 / 60 + 1));
    bytes.truncate(size / 2);
    const qsizetype half = bytes.size();
    bytes.resize(size);
    // The seed is the file's number, so the random halves differ between files but repeat from one
    // run of the benchmark to the next.
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data() + half), (size - half) / 4);
    return bytes;
}

// Any file that cannot be written in full empties the result, which the caller notices by the
// count.
QStringList writeFiles(const QTemporaryDir &dir, qint64 &total)
{
    QStringList paths;
    total = 0;
    for (int i = 0; i < FileCount; ++i) {
        const double share = double(i) / (FileCount - 1);
        // Sizes grow by a constant factor, not a constant step: file 0 has 50,000 bytes, file 100
        // about 506,000 and file 199 the full 5,000,000. Small files are therefore as common as in
        // a real folder of letters, and the last path is the largest, which the reading step
        // relies on.
        const qint64 size = qint64(Smallest * std::pow(double(Largest) / Smallest, share));
        const QString path = dir.filePath(QStringLiteral("pismo_%1.docx").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(fileContent(size, quint32(i))) != size)
            return {};
        total += size;
        paths << path;
    }
    return paths;
}

QByteArray pdfOfPages(int pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        // The writer starts on its first page by itself, so a new one is asked for from the second
        // on.
        if (page > 1)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            painter.drawText(300, 400 + line * 300,
                             QStringLiteral("Strona %1, wiersz %2: umowa najmu lokalu użytkowego.").arg(page).arg(line));
    }
    // The PDF is complete only once painting has ended, so the bytes are taken after this.
    painter.end();
    return buffer.data();
}

// The desktop's program, started at once and done at once.
class InstantLauncher : public documents::EditorLauncher {
public:
    // Reports the program as already ended, so the time of opening holds no waiting for an editor.
    class Done : public Editor {
    public:
        bool isRunning() override { return false; }
    };
    std::unique_ptr<Editor> start(const QString &) override { return std::make_unique<Done>(); }
};

// The preview's bytes from memory.
class MemorySource : public documents::PreviewSource {
public:
    explicit MemorySource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    Row fileParams(int) override
    {
        Row row;
        row.found = true;
        row.fileName = QStringLiteral("raport.pdf");
        row.storedSize = m_bytes.size();
        return row;
    }
    bool keyKnown(int) override { return true; }
    QByteArray storedBytes(int) override { return m_bytes; }
    QByteArray decode(int, const QByteArray &stored) override { return stored; }

private:
    QByteArray m_bytes;
};

int benchmark(QTextStream &out, const QSqlDatabase &db)
{
    const int user = insertId(db, QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, "
                                                 "sys_user) values ('anna', 'Anna Nowak', 'yes', 0) returning id"));
    const int document = insertId(db, QStringLiteral("insert into dokumenty (nazwa, sys_user) values "
                                                     "('Umowa najmu', 0) returning id"));
    // Granted before the user signs in below, so the session starts with the right to the files
    // page.
    db::execute(db, QStringLiteral("update uprawnienia set dostepne = 'yes' where nazwa_systemowa = "
                                   "'okno_dokumentu_pliki'"));
    bench::SignedIn signedIn(db, user);
    fw::FrameworkContext &ctx = signedIn.ctx;

    QTemporaryDir dir;
    qint64 total = 0;
    const QStringList paths = writeFiles(dir, total);
    // Without all the files the figures would mean nothing, so the benchmark ends before timing.
    if (paths.size() != FileCount) {
        out << "the files could not be written\n";
        return 1;
    }
    QWidget host;
    auto *list = documents::TPlikiDokumentuForm::embed(ctx, &host, document, true, QStringLiteral("bench"));
    QList<int> ids;
    // Taken after the files are written and the list is built. The peak never falls, so the
    // difference is only what adding raised above the earlier high, and 0 if it stayed below that.
    const long peakBefore = peakMb();
    const double addMs = timed([&] { ids = list->addFiles(paths, false); });
    const long addPeak = peakMb() - peakBefore;

    // The largest: read through the transfer, then handed to the (fake) program.
    documents::EventLoopWaiter waiter;
    documents::FileTransfer transfer(db, KeyProfiles(TMemIniFile()), waiter);
    documents::TransferFlags flags;
    TMemoryStream content;
    const double readMs = timed([&] {
        // Takes the last id for the largest file, which relies on addFiles() returning ids in the
        // order of the paths. If fewer came back, value() gives 0 instead of reading past the end.
        transfer.load(documents::TransferMember::DokumentyNowyLoadFile, ids.value(FileCount - 1), 0, content, flags);
    });
    InstantLauncher launcher;
    documents::StoredFileOpener opener(launcher);
    std::unique_ptr<documents::OutsideEdit> edit;
    documents::StoredFileOpener::Opened opened;
    // Uses the bytes the transfer has just loaded, so reading has to come first and is not counted
    // again here.
    const double openMs = timed([&] { opened = opener.openForEditing(QFileInfo(paths.last()).fileName(), content.bytes(), edit); });

    // The first page of a 200-page PDF, bytes in memory, until painted.
    const QByteArray pdf = pdfOfPages(PdfPages);
    // The inner call inserts the document and its id goes into the file's row. The row carries a
    // name but no content, as the preview gets its bytes from MemorySource.
    const int pdfRow = insertId(db, QStringLiteral("insert into pliki (nazwa, nazwa_pliku, dokument_id, sys_deleted, "
                                                   "sys_user) values ('Raport', 'raport.pdf', %1, 'no', 0) "
                                                   "returning id")
                                        .arg(insertId(db, QStringLiteral("insert into dokumenty (nazwa, sys_user) "
                                                                         "values ('Raport', 0) returning id"))));
    const int pdfDocument = insertId(db, QStringLiteral("select dokument_id from pliki where id = %1").arg(pdfRow));
    documents::TPreviewPanel preview(ctx);
    // The captured byte array is shared, not copied, so making a source costs next to nothing.
    preview.setSourceFactory([pdf] { return std::make_unique<MemorySource>(pdf); });
    preview.setCache(documents::PreviewCache(QString())); // no cache: from the bytes every time
    preview.resize(800, 1000);
    preview.show();
    double previewMs = -1, bareMs = -1;
    int pages = 0;
    for (int i = 0; i < Runs; ++i) {
        const double shown = timed([&] {
            QEventLoop loop;
            QObject::connect(&preview, &documents::TPreviewPanel::previewFinished, &loop, &QEventLoop::quit);
            // Ends the wait after 20 seconds if the preview does not report that it has finished.
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            preview.showDocument(pdfDocument);
            loop.exec();
            preview.repaint();
        });
        pages = preview.PageCount;
        const double bare = timed([&] {
            // Declared before the PDF document, which reads from it, so it is destroyed after it.
            QBuffer buffer;
            buffer.setData(pdf);
            buffer.open(QIODevice::ReadOnly);
            QPdfDocument alone;
            alone.load(&buffer);
            const QImage page = alone.render(0, QSize(780, 1103));
            if (page.isNull())
                pages = -1;
        });
        previewMs = previewMs < 0 ? shown : std::min(previewMs, shown);
        bareMs = bareMs < 0 ? bare : std::min(bareMs, bare);
    }

    out << "step\tms\n";
    // Bytes divided by 1000 and by milliseconds are MB/s: 200,000,000 bytes in 4,000 ms give 50.0.
    out << "add " << FileCount << " files of 50 kB-5 MB (" << total / 1000000 << " MB) through the file list\t"
        << QString::number(addMs, 'f', 0) << " (" << QString::number(total / 1e3 / addMs, 'f', 1)
        << " MB/s; stored " << ids.size() << "; peak resident growth " << addPeak << " MB)\n";
    out << "read the largest (" << content.size() / 1000 << " kB) through the transfer\t"
        << QString::number(readMs, 'f', 0) << "\n";
    out << "open it for editing outside (private copy, fake program)\t" << QString::number(openMs, 'f', 1)
        << (opened.error.isEmpty() ? QString() : QStringLiteral(" (refused: %1)").arg(opened.error)) << "\n";
    out << "first page of a " << pages << "-page PDF (" << pdf.size() / 1000
        << " kB) in the preview, bytes in memory to painted, best of " << Runs << "\t"
        << QString::number(previewMs, 'f', 1) << " (goal: under 100)\n";
    out << "the same page by QtPdf alone (load and render)\t" << QString::number(bareMs, 'f', 1) << "\n";
    // Success depends on the number of files stored, the opening not being refused and the page
    // count, not on any of the times.
    const bool ok = ids.size() == FileCount && opened.error.isEmpty() && pages == PdfPages;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runOnTestDatabase(argc, argv, benchmark);
}
