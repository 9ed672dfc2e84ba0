// Benchmark "ppm": throughput and ratio of the PPM levels next to 7-Zip's PPMd
// (same order and memory, whole process timed) and to zlib -9 and bzip2 -9.
// Every time is the best of kRuns runs: noise on a shared machine only adds time.
#include "bench/bench.h"
#include "storage/ppm/ppmd.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// One coder's outcome. `ok` turns false when coding fails or, where the plain bytes are at hand,
// when they don't come back the same.
struct Result {
    QString coder;
    size_t packed = 0;
    double compressSeconds = 0;
    double decompressSeconds = 0;
    bool ok = true;
};

// `blockSize` is in bytes and used only for the run in separate blocks; order and memory are also
// handed to 7-Zip, so both sides work with the same settings.
struct PpmLevel {
    const char *name;
    int order;
    int memoryMiB;
    size_t blockSize;
};
constexpr PpmLevel kLevels[] = {
    {"ppmFastest", 2, 10, 0x80000}, {"ppmNormal", 5, 25, 0x100000}, {"ppmMax", 13, 100, 0x180000}};

// Judges a file by its first bytes. Bytes from 128 up count as printable, so UTF-8 text passes,
// while a single zero byte rules the file out. Of a full 4096-byte head at least 4015 bytes must
// be printable.
bool looksLikeText(const QByteArray &head)
{
    if (head.isEmpty() || head.contains('\0'))
        return false;
    const auto printable = std::count_if(head.begin(), head.end(), [](char c) {
        // Where char is signed, bytes above 127 would be negative and fail the comparison without
        // the cast.
        const auto u = static_cast<unsigned char>(c);
        return u >= 32 || c == '\n' || c == '\r' || c == '\t';
    });
    return printable * 100 >= head.size() * 98;
}

bool looksLikeElf(const QByteArray &head)
{
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    return head.startsWith("\x7f"
                           "ELF");
}

// Concatenates matching files of the folders, in sorted path order, up to `limit` bytes.
Bytes gather(const QStringList &roots, size_t limit, bool (*accept)(const QByteArray &))
{
    QStringList paths;
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    // The directory iterator promises no order, and the limit cuts the list off somewhere. Sorting
    // makes the same files give the same corpus on every run.
    paths.sort();
    Bytes out;
    out.reserve(limit);
    for (const QString &path : std::as_const(paths)) {
        QFile f(path);
        // The size is tested first, so no more files are opened once the corpus is full. peek
        // leaves the position at the start, and the read below still gets the whole file.
        if (out.size() >= limit || !f.open(QIODevice::ReadOnly) || !accept(f.peek(4096)))
            continue;
        // The last file is cut to the room left: with 19.5 of 20 MiB filled, it gives at most 0.5
        // MiB.
        const QByteArray content = f.read(qint64(limit - out.size()));
        out.insert(out.end(), content.begin(), content.end());
    }
    return out;
}

constexpr int kRuns = 3;

using Measure = std::function<Result()>;

// Runs the measurements in turn for kRuns rounds, so that a slow spell of the
// machine falls on all of them alike, and keeps each one's shortest times.
std::vector<Result> bestOfRounds(const std::vector<Measure> &measures)
{
    std::vector<Result> best;
    for (int run = 0; run < kRuns; ++run) {
        for (size_t i = 0; i < measures.size(); ++i) {
            const Result r = measures[i]();
            // The first round fills the list in the order of the measures, and later rounds rely
            // on those positions. Times shrink to the minimum, the packed size stays that of the
            // first round, and one failed round marks the coder as failed for good.
            if (run == 0) {
                best.push_back(r);
                continue;
            }
            best[i].ok = best[i].ok && r.ok;
            best[i].compressSeconds = std::min(best[i].compressSeconds, r.compressSeconds);
            best[i].decompressSeconds = std::min(best[i].decompressSeconds, r.decompressSeconds);
        }
    }
    return best;
}

// Seconds taken by one call. The callable's return value is dropped, so results leave it through
// captured references.
template <typename F>
double timed(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

// Codes the data in blocks with a separate compress call for each; a block size equal to the data
// size gives one stream. 2.5 MiB in 1 MiB blocks becomes 1, 1 and 0.5 MiB.
Result ppmBlocks(const Bytes &data, const PpmLevel &level, size_t blockSize, const QString &label)
{
    Result r{label};
    std::vector<Bytes> payloads;
    r.compressSeconds = timed([&] {
        for (size_t at = 0; at < data.size(); at += blockSize) {
            const size_t n = std::min(blockSize, data.size() - at);
            payloads.push_back(arvena::ppm::compress(data.data() + at, n, level.order, level.memoryMiB));
            r.packed += payloads.back().size();
        }
    });
    Bytes out;
    size_t at = 0;
    r.decompressSeconds = timed([&] {
        for (const Bytes &p : payloads) {
            // The decoder must be told the plain length, which isn't kept beside the payload, so
            // it is worked out by the same rule as when coding. The comparison with the input is
            // inside the timed part, and after a first mismatch no further block is decoded.
            const size_t n = std::min(blockSize, data.size() - at);
            r.ok = r.ok && arvena::ppm::decompress(p.data(), p.size(), n, out) && out.size() == n
                   && std::equal(out.begin(), out.end(), data.begin() + qsizetype(at));
            at += n;
        }
    });
    return r;
}

Result sevenZip(const QString &program, const QString &input, const PpmLevel &level)
{
    // A new folder for each run, because 7-Zip's "a" command would update an archive that already
    // exists.
    QTemporaryDir dir;
    const QString archive = dir.filePath("bench.7z");
    const auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    Result r{QStringLiteral("7-Zip PPMd")};
    const QString method = QStringLiteral("-m0=PPMd:o=%1:mem=%2m").arg(level.order).arg(level.memoryMiB);
    r.compressSeconds = timed([&] { r.ok = run({"a", "-bd", "-mmt1", method, archive, input}); });
    // Leaves the packed size at 0 and `ok` false, so the caller doesn't use this result as a
    // reference.
    if (!r.ok)
        return r;
    r.decompressSeconds = timed([&] { r.ok = run({"t", "-bd", archive}); });
    r.packed = size_t(QFileInfo(archive).size());
    return r;
}

Result zlib9(const Bytes &data)
{
    Result r{QStringLiteral("zlib -9")};
    // The worst-case size, so the output can't run out of room. The variable holds the capacity
    // going in and the real length coming out.
    uLongf packedSize = compressBound(uLong(data.size()));
    Bytes packed(packedSize);
    r.compressSeconds =
        timed([&] { r.ok = compress2(packed.data(), &packedSize, data.data(), uLong(data.size()), 9) == Z_OK; });
    r.packed = packedSize;
    Bytes out(data.size());
    uLongf outSize = uLongf(out.size());
    r.decompressSeconds =
        timed([&] { r.ok = r.ok && uncompress(out.data(), &outSize, packed.data(), packedSize) == Z_OK; });
    // Compared outside the timed part, so checking doesn't slow the reported speed.
    r.ok = r.ok && out == data;
    return r;
}

Result bzip9(const Bytes &data)
{
    Result r{QStringLiteral("bzip2 -9")};
    // Room for data that grows when coded: one percent and 600 bytes more, so 1,000,000 bytes get
    // 1,010,600.
    unsigned packedSize = unsigned(data.size() + data.size() / 100 + 600);
    Bytes packed(packedSize);
    // The bzip2 interface takes a non-const source pointer though it only reads from it.
    auto *in = reinterpret_cast<char *>(const_cast<uint8_t *>(data.data()));
    r.compressSeconds = timed([&] {
        r.ok = BZ2_bzBuffToBuffCompress(reinterpret_cast<char *>(packed.data()), &packedSize, in, unsigned(data.size()),
                                        9, 0, 0)
               == BZ_OK;
    });
    r.packed = packedSize;
    Bytes out(data.size());
    unsigned outSize = unsigned(out.size());
    r.decompressSeconds = timed([&] {
        r.ok = r.ok
               && BZ2_bzBuffToBuffDecompress(reinterpret_cast<char *>(out.data()), &outSize,
                                             reinterpret_cast<char *>(packed.data()), packedSize, 0, 0)
                      == BZ_OK;
    });
    r.ok = r.ok && out == data;
    return r;
}

// 20 MiB packed into 5 MiB shows as 25.00 % and 2.000 bits per byte. The comparison with 7-Zip is
// added only when a reference with a size above 0 is given, which also keeps the division valid.
void report(QTextStream &out, const Bytes &data, const Result &r, const Result *reference)
{
    const double mib = double(data.size()) / (1 << 20);
    out << QStringLiteral("  %1 %2% %3 %4 MiB/s %5 MiB/s")
               .arg(r.coder, -28)
               .arg(double(r.packed) * 100.0 / double(data.size()), 7, 'f', 2)
               .arg(QString::number(8.0 * double(r.packed) / double(data.size()), 'f', 3) + " bpc", 10)
               .arg(mib / r.compressSeconds, 8, 'f', 2)
               .arg(mib / r.decompressSeconds, 8, 'f', 2);
    if (reference && reference->packed) {
        out << QStringLiteral("  size x%1, time x%2 / x%3 of 7-Zip")
                   .arg(double(r.packed) / double(reference->packed), 0, 'f', 3)
                   .arg(r.compressSeconds / reference->compressSeconds, 0, 'f', 2)
                   .arg(r.decompressSeconds / reference->decompressSeconds, 0, 'f', 2);
    }
    out << (r.ok ? "" : "  FAILED") << "\n";
    out.flush();
}

bool benchmarkData(QTextStream &out, const QString &title, const Bytes &data, const QString &sevenZipProgram)
{
    out << title
        << QStringLiteral(": %1 bytes (columns: size %, bits per byte, compress, decompress)\n").arg(data.size());
    QTemporaryDir dir;
    const QString input = dir.filePath("input.bin");
    QFile f(input);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(reinterpret_cast<const char *>(data.data()), qint64(data.size())) != qint64(data.size()))
        return false;
    // 7-Zip reads this file by name, so the bytes must be flushed before the first measurement.
    f.close();
    bool ok = true;
    for (const PpmLevel &level : kLevels) {
        out << QStringLiteral(" %1 (order %2, %3 MiB)\n").arg(level.name).arg(level.order).arg(level.memoryMiB);
        // The order matters: index 0 is the single stream, 1 the blocks and 2, if present, 7-Zip.
        // The lambdas capture by reference and so must run within this pass of the loop.
        std::vector<Measure> measures{
            [&] { return ppmBlocks(data, level, data.size(), QStringLiteral("ours, one stream")); },
            [&] {
                return ppmBlocks(data, level, level.blockSize,
                                 QStringLiteral("ours, %1 KiB blocks").arg(level.blockSize >> 10));
            }};
        if (!sevenZipProgram.isEmpty())
            measures.push_back([&] { return sevenZip(sevenZipProgram, input, level); });
        const std::vector<Result> r = bestOfRounds(measures);
        const Result *reference = r.size() > 2 && r[2].ok ? &r[2] : nullptr;
        if (reference)
            report(out, data, *reference, nullptr);
        report(out, data, r[0], reference);
        report(out, data, r[1], nullptr);
        // A 7-Zip failure only removes the comparison; the result depends on our own coder, zlib
        // and bzip2.
        ok = ok && r[0].ok && r[1].ok;
    }
    const std::vector<Result> other = bestOfRounds({[&] { return zlib9(data); }, [&] { return bzip9(data); }});
    const Result &z = other[0];
    const Result &b = other[1];
    report(out, data, z, nullptr);
    report(out, data, b, nullptr);
    return ok && z.ok && b.ok;
}

// arvena-bench ppm [MiB of text, default 20; binary takes half of it plus one]
// A small corpus (1 or 2) makes a quick run.
int ppmBenchmark(const QStringList &args, QTextStream &out)
{
    // 0, a negative number or text gives 1 MiB.
    const size_t mib = args.isEmpty() ? 20 : size_t(std::max(1, args.first().toInt()));
    QString sevenZip = QStandardPaths::findExecutable("7zz");
    if (sevenZip.isEmpty())
        sevenZip = QStandardPaths::findExecutable("7z");
    if (sevenZip.isEmpty())
        out << "7-Zip (7zz or 7z) not found: install the Debian package 7zip for the comparison\n";
    const Bytes text = gather({"/usr/share/doc", "/usr/include", "/usr/share/perl", "/usr/share/common-licenses"},
                              mib << 20, looksLikeText);
    // The default of 20 gives 20 / 2 + 1 = 11 MiB of binaries; an argument of 1 still gives 1 MiB.
    const Bytes binary = gather({"/usr/lib/x86_64-linux-gnu", "/usr/bin"}, (mib / 2 + 1) << 20, looksLikeElf);
    // A single & evaluates both sides, so one corpus is measured even if the other failed.
    const bool ok = benchmarkData(out, "text", text, sevenZip) & benchmarkData(out, "binary", binary, sevenZip);
    return ok ? 0 : 1;
}

} // namespace

ARVENA_BENCHMARK("ppm", "PPM levels against 7-Zip PPMd, zlib -9 and bzip2 -9: speed and ratio", ppmBenchmark);
