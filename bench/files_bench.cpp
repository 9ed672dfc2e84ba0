// "files": a 100 MB file (half text, half incompressible) stored in the
// database and read back through the file transfer, beside 7-Zip's PPMd at
// order 5 with 25 MB on one thread over the same bytes, and psql storing as
// many bytes as a bytea; with the growth of the peak resident memory in each.
// Then the file-list worker: 200 files added through a document's file list,
// the largest opened for editing outside, a 200-page PDF's first preview page.
#include "bench/bench.h"
#include "buildconfig.h"
#include "documents/core/filetransfer.h"
#include "platform/db/blobtransfer.h"
#include "storage/eclstream.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/support/dbfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <optional>


namespace {

using namespace arvena;

// 104,857,600 bytes. The size must stay a multiple of 8, so that each half is a whole number of
// 32-bit words for the random fill: 52,428,800 bytes are 13,107,200 words.
constexpr qsizetype kSize = 100 * 1024 * 1024;

// The first half compresses well and the second hardly at all, so a coder meets both extremes in
// one file. Both halves come out the same on each run: the text depends only on the line number
// and the noise on a fixed seed.
QByteArray halfTextHalfNoise()
{
    QByteArray bytes;
    bytes.reserve(kSize);
    int n = 0;
    while (bytes.size() < kSize / 2) {
        ++n;
        bytes += QStringLiteral("%1. Umowa najmu lokalu użytkowego nr %2/2024 zawarta w Łodzi pomiędzy stronami.\n")
                     .arg(n)
                     .arg(n % 977)
                     .toUtf8();
    }
    // The loop overshoots the middle by up to one line. The cut may fall inside a UTF-8 character,
    // which does no harm because the content is handled as bytes from here on.
    bytes.truncate(kSize / 2);
    // Growing the array leaves the new half uninitialised; the random fill below writes over all
    // of it.
    bytes.resize(kSize);
    QRandomGenerator random(2024);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data() + kSize / 2), (kSize / 2) / sizeof(quint32));
    return bytes;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
long statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field from matching a longer name that starts the same way. A line "VmRSS:
    // 123456 kB" is cut after the prefix, trimmed and split, and 123456 / 1024 gives 120; a
    // missing file or field gives -1.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong() / 1024;
    return -1;
}

// The peak of one step: the kernel's high-water mark is set back to the
// resident size at the start.
class PeakGrowth {
public:
    // Build the object right before the step and after its input is in memory, otherwise the input
    // counts as growth. The small write is buffered and reaches the kernel at the latest when
    // `clear` closes at the end of the constructor.
    PeakGrowth()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        m_start = statusMb("VmRSS");
    }
    // The mark only rises until the next reset, so this must be read straight after the step,
    // before other work lifts it. Both figures are whole MB rounded down.
    long mb() const { return statusMb("VmHWM") - m_start; }

private:
    long m_start = 0;
};

// Wall time of a whole process, its start included. A program that can't be started, runs past ten
// minutes or exits with a code other than 0 gives no value, which the table later shows as "n/a"
// instead of ending the benchmark.
std::optional<double> runMs(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(program), p.readAllStandardError().constData());
        return std::nullopt;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return timer.nsecsElapsed() / 1e6;
}

// Server time of one bytea insert of the file's bytes through psql.
std::optional<double> psqlInsertMs(const QString &database, const QString &file, const QString &folder)
{
    const QString script = folder + QStringLiteral("/insert.sql");
    QFile sql(script);
    if (!sql.open(QIODevice::WriteOnly))
        return std::nullopt;
    // The hex dump is read into a psql variable before \timing is switched on, so the insert is
    // the only statement that prints a time. The temporary table goes away with the session,
    // leaving the test database as it was.
    sql.write(QStringLiteral("create temp table b (x bytea);\n"
                             "\\set content `xxd -p -c 0 %1`\n"
                             "\\timing on\n"
                             "insert into b values (decode(:'content', 'hex'));\n")
                  .arg(file)
                  .toUtf8());
    // Closing flushes the script, which psql opens by name in the next step.
    sql.close();
    QByteArray output;
    if (!runMs(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-U"), test::TesterRole,
                QStringLiteral("-d"), database, QStringLiteral("-f"), script},
               &output))
        return std::nullopt;
    static const QRegularExpression time(QStringLiteral("Time: ([0-9.]+) ms"));
    const auto m = time.match(QString::fromUtf8(output));
    return m.hasMatch() ? std::optional<double>(m.captured(1).toDouble()) : std::nullopt;
}

// The container's share of the work: coding and decoding the same bytes in
// memory, with the stored-file key and level, on `threads` threads.
struct CodingTimes {
    double codeMs = 0;
    double decodeMs = 0;
};
// Coding and decoding go through two containers over one stream: the first, opened with true,
// takes the plain bytes in and writes coded ones; the second, opened with false, gives the plain
// bytes back. No database is involved, so the difference from the FileTransfer times shows what
// the rest costs.
CodingTimes codingAlone(const QByteArray &plain, int threads)
{
    QElapsedTimer timer;
    timer.start();
    TMemoryStream stored;
    {
        TECLStream container(&stored, true, QStringLiteral(ARVENA_BINARY_DATA_PASSWORD), ppmNormal);
        container.setCodingThreads(threads);
        TMemoryStream source(plain);
        container.LoadFromStream(source);
    }
    CodingTimes times;
    times.codeMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    TECLStream container(&stored, false, QStringLiteral(ARVENA_BINARY_DATA_PASSWORD), ppmNormal);
    container.setCodingThreads(threads);
    TMemoryStream target;
    container.SaveToStream(target);
    times.decodeMs = timer.nsecsElapsed() / 1e6;
    return times;
}

QString ms(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', 0) : QStringLiteral("n/a");
}

// Fails only when the database can't be prepared, a file step goes wrong, the bytes read back
// differ or the worker reports an error. Missing outside programs and missed goals leave the
// result at 0.
int runFiles(const QStringList &, QTextStream &out)
{
    test::TestDatabase database;
    if (!database.isValid()) {
        out << "no test database: " << database.error() << "\n";
        return 1;
    }
    const QSqlDatabase db = database.database();
    QSqlQuery owner(db);
    if (!owner.exec(QStringLiteral("insert into dokumenty (nazwa) values ('Umowa') returning id")) || !owner.next())
        return 1;
    QSqlQuery fileRow(db);
    if (!fileRow.exec(QStringLiteral("insert into pliki (dokument_id, nazwa_pliku, nazwa, sys_deleted) values (%1, "
                                 "'duzy.bin', 'Duży plik', 'no') returning id")
                      .arg(owner.value(0).toInt()))
        || !fileRow.next())
        return 1;
    const int id = fileRow.value(0).toInt();
    TMemIniFile noConfig;
    documents::EventLoopWaiter waiter;
    documents::FileTransfer transfer(db, KeyProfiles(noConfig), waiter);
    documents::TransferFlags flags;

    TMemoryStream source(halfTextHalfNoise());
    const QByteArray &plain = source.bytes();
    QElapsedTimer timer;
    // Created after `source` is filled, so the 100 MB input is part of the starting size and not
    // of the growth.
    const PeakGrowth storeGrowth;
    timer.start();
    const TransferFlag storing = transfer.save(documents::TransferMember::MainSaveFile, id, 0, source, flags);
    const double storeMs = timer.nsecsElapsed() / 1e6;
    const long storePeak = storeGrowth.mb();
    if (storing != TransferFlag::FileTransferFinished) {
        out << "store failed: " << transfer.lastError() << "\n";
        return 1;
    }
    QSqlQuery size(db);
    size.exec(QStringLiteral("select length(plik) from pliki where id = %1").arg(id));
    const qint64 storedBytes = size.next() ? size.value(0).toLongLong() : 0;

    // The database's share: the stored bytes inserted once more as they are.
    double bareInsertMs = 0;
    {
        // The already coded bytes are fetched first and the timer restarted after that, so only
        // the insert is timed. The block also lets go of the fetched data before the read's memory
        // growth is measured.
        const db::BinaryResult row =
            db::executeBinary(db, QStringLiteral("select plik from pliki where id = $1"), {id}, db::Access::Read);
        const QByteArray stored = row.bytes(0, 0).toByteArray();
        timer.restart();
        db::executeBinary(db,
                          QStringLiteral("insert into pliki (dokument_id, nazwa_pliku, nazwa, plik) "
                                         "values ($1, 'kopia', 'kopia', $2)"),
                          {owner.value(0).toInt(), stored});
        bareInsertMs = timer.nsecsElapsed() / 1e6;
    }

    TMemoryStream target;
    // `target` is still empty here, so unlike the store, the read's growth includes the 100 MB it
    // produces.
    const PeakGrowth readGrowth;
    timer.restart();
    const TransferFlag read = transfer.load(documents::TransferMember::MainLoadFile, id, 0, target, flags);
    const double readMs = timer.nsecsElapsed() / 1e6;
    const long readPeak = readGrowth.mb();
    // A finished transfer isn't enough: the content is compared byte for byte with what was
    // stored.
    const bool same = read == TransferFlag::FileTransferFinished && target.bytes() == plain;
    target.clear();

    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("duzy.bin"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(plain) != plain.size())
        return 1;
    // 7-Zip and the psql script open this file by name, so its buffered bytes must be on disk
    // first.
    file.close();
    const auto sevenZipMs = runMs(QStringLiteral("7zz"),
                                  {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-m0=PPMd:o=5:mem=25m"),
                                   QStringLiteral("-mmt=1"), dir.filePath("duzy.7z"), input});
    // The "t" command decodes the archive without writing files. If the archive wasn't made, this
    // step fails too and shows "n/a".
    const auto sevenZipReadMs =
        runMs(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-bd"), dir.filePath("duzy.7z")});
    const auto byteaMs = psqlInsertMs(database.name(), input, dir.path());
    TMemoryStream empty;
    // A throwaway container is asked for its default thread count, so that the parallel figure and
    // its label use the same number.
    const int threads = TECLStream(&empty, true, QString(), ppmNormal).codingThreads();
    const CodingTimes parallel = codingAlone(plain, threads);
    const CodingTimes single = codingAlone(plain, 1);

    out << "step\tms\n";
    out << "store through FileTransfer (Main.TSaveFile)\t" << ms(storeMs) << "\n";
    out << "read through FileTransfer (Main.TLoadFile)\t" << ms(readMs) << (same ? "" : " (content differs!)") << "\n";
    out << "7-Zip PPMd o=5 mem=25m, one thread, compress\t" << ms(sevenZipMs) << "\n";
    out << "7-Zip test (decompress)\t" << ms(sevenZipReadMs) << "\n";
    out << "psql bytea insert of " << kSize / (1024 * 1024) << " MB\t" << ms(byteaMs) << "\n";
    out << "binary bytea insert of the " << storedBytes / (1024 * 1024) << " MB stored\t" << ms(bareInsertMs) << "\n";
    out << "container coding alone, " << threads << " threads / 1 thread\t" << ms(parallel.codeMs) << " / "
        << ms(single.codeMs) << "\n";
    out << "container decoding alone, " << threads << " threads / 1 thread\t" << ms(parallel.decodeMs) << " / "
        << ms(single.decodeMs) << "\n";
    // Tests that both times exist, not that they are above zero. With 20,000 ms for 7-Zip and
    // 3,000 ms for the bytea insert the goal is 0.5 * 20,000 + 3,000 = 13,000 ms.
    if (sevenZipMs && byteaMs)
        out << "goal: store at most\t" << ms(0.5 * *sevenZipMs + *byteaMs) << "\n";
    out << "stored size\t" << storedBytes / (1024 * 1024) << " MB of " << kSize / (1024 * 1024) << " MB\n";
    // The memory goal works out as 2.5 * 100 + 100 = 350 MB; it is printed for comparison and not
    // enforced.
    out << "peak resident memory growth of the store / the read\t" << storePeak << " MB / " << readPeak
        << " MB (goal: at most " << 2.5 * kSize / (1024 * 1024) + 100 << " MB)\n";
    const int listing = bench::runWorker(QStringLiteral("arvena-files-bench"), {}, out);
    return same && listing == 0 ? 0 : 1;
}

} // namespace

ARVENA_BENCHMARK("files",
                 "store and read back a 100 MB file vs 7-Zip PPMd and a psql bytea insert; 200 files through a "
                 "file list, opening the largest outside, a 200-page PDF's first preview page",
                 runFiles);
