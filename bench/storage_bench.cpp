// Container throughput: plain content into stored bytes (LoadFromStream) and
// back (SaveToStream) at each zlib and bzip2 level, with and without the
// password. arvena-bench storage [MiB [runs]]: each figure is the best of
// `runs` runs, which steadies it on a busy machine.
#include "bench/bench.h"

#include "storage/eclmemorystream.h"

#include <QElapsedTimer>

using namespace arvena;

namespace {

// Half text-like (words of a small vocabulary), half random, in alternating
// 64 KiB pieces; a fixed seed makes every run code the same bytes.
QByteArray mixedContent(qsizetype size)
{
    static const char *const words[] = {"pismo ",    "teczka ",       "kontrahent ", "umowa ",
                                        "faktura ",  "postepowanie ", "etap ",       "zadanie ",
                                        "2024/117 ", "Warszawa, ",    "sp. z o.o. ", "\r\n"};
    QByteArray bytes;
    // The last word can run past the size by up to 12 bytes, as the longest has 13. The spare room
    // avoids a reallocation for it.
    bytes.reserve(size + 16);
    // A 64-bit linear congruential generator; the unsigned product wraps by design. The picks
    // below use its upper bits, as the low bits of such a generator repeat after short periods.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    while (bytes.size() < size) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The piece number is the length so far divided by 65536, and even pieces are text: at
        // 70000 bytes it is 1, so random bytes follow.
        if ((bytes.size() >> 16) % 2 == 0)
            bytes += words[(state >> 33) % (sizeof words / sizeof *words)];
        else
            bytes += char(state >> 56);
    }
    // Cuts off what the last word added beyond the size.
    bytes.truncate(size);
    return bytes;
}

// 64 MiB in 500,000,000 ns give 128 MiB/s. A time of 0 counts as 1 ns, so there is no division by
// zero.
double mibPerSecond(qsizetype bytes, qint64 nanoseconds)
{
    return double(bytes) / (1024.0 * 1024.0) / (double(std::max<qint64>(nanoseconds, 1)) / 1e9);
}

// A read of -1 marks content that did not come back intact.
struct Result {
    double write = 0;
    double read = 0;
    qsizetype stored = 0;
};

// One round trip. The first stream compresses the content, its stored bytes are taken out, and a
// second stream with the same password and level decodes them. With an object of its own the
// reader can use nothing that the writer still holds.
Result measureOnce(const QByteArray &plain, TECLCompressionLevel level, const QString &password)
{
    Result r;
    TECLMemoryStream stream(password, level);
    stream.setEncrypted(true);
    TMemoryStream source(plain);
    QElapsedTimer timer;
    timer.start();
    stream.LoadFromStream(source);
    r.write = mibPerSecond(plain.size(), timer.nsecsElapsed());
    TMemoryStream stored;
    stream.compressedDataStream()->SaveToStream(stored);
    r.stored = stored.bytes().size();

    TECLMemoryStream reader(password, level);
    reader.compressedDataStream()->LoadFromStream(stored);
    TMemoryStream out;
    // Handing over the stored bytes is not timed, only decoding them.
    timer.restart();
    reader.SaveToStream(out);
    r.read = mibPerSecond(plain.size(), timer.nsecsElapsed());
    // Compared after the time is taken, so the check costs the read figure nothing.
    if (out.bytes() != plain)
        r.read = -1;
    return r;
}

// Write and read keep their maxima separately, so they may come from different runs. A failed read
// stays: 300 followed by -1 gives -1, and no later success lifts it.
void keepBest(Result &best, const Result &r)
{
    best.write = std::max(best.write, r.write);
    best.read = (best.read < 0 || r.read < 0) ? -1 : std::max(best.read, r.read);
    best.stored = r.stored;
}

// Plain and encrypted runs alternate, so that the machine's drift weighs on
// both sides of the ratio alike.
std::pair<Result, Result> measure(const QByteArray &plain, TECLCompressionLevel level, const QString &password,
                                  int runs)
{
    // The first pair of runs sets the starting values, so the loop counts from 1: three runs are
    // this one and two more. A failed round trip on either side ends the loop early.
    Result plainBest = measureOnce(plain, level, QString());
    Result encBest = measureOnce(plain, level, password);
    for (int i = 1; i < runs && plainBest.read >= 0 && encBest.read >= 0; ++i) {
        keepBest(plainBest, measureOnce(plain, level, QString()));
        keepBest(encBest, measureOnce(plain, level, password));
    }
    return {plainBest, encBest};
}

int storageBenchmark(const QStringList &args, QTextStream &out)
{
    // No argument means 64 MiB; text that is not a number converts to 0 and is raised to 1.
    const int mib = args.isEmpty() ? 64 : std::max(1, args.first().toInt());
    const int runs = args.size() < 2 ? 3 : std::max(1, args.at(1).toInt());
    // Widened before multiplying, as 2048 MiB would already overflow a 32-bit int.
    const QByteArray plain = mixedContent(qsizetype(mib) * 1024 * 1024);
    const struct {
        const char *name;
        TECLCompressionLevel level;
    } levels[] = {{"zlibFastest", zlibFastest}, {"zlibNormal", zlibNormal}, {"zlibMax", zlibMax},
                  {"bzipFastest", bzipFastest}, {"bzipNormal", bzipNormal}, {"bzipMax", bzipMax}};
    out << mib << " MiB of mixed content; MiB/s of plain bytes, best of " << runs << "\n";
    // The widths are those of the result rows below; change both together.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
               .arg("level", -12)
               .arg("write", 8)
               .arg("write+enc", 10)
               .arg("ratio", 6)
               .arg("read", 8)
               .arg("read+enc", 9)
               .arg("ratio", 6)
               .arg("stored %", 8);
    int rc = 0;
    // A level that fails is reported and the rest are still measured, but the exit code stays 1.
    for (const auto &l : levels) {
        const auto [plainRun, encRun] =
            measure(plain, l.level, QStringLiteral("5E3F90B2C7A14D68E0B9F2A6D1C3E857"), runs);
        if (plainRun.read < 0 || encRun.read < 0) {
            out << l.name << ": content differs after the round trip\n";
            rc = 1;
            continue;
        }
        // The ratios divide plain by encrypted speed, so 200 against 100 MiB/s prints 2.00. The
        // stored share is that of the encrypted run, in percent of the plain size.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                   .arg(l.name, -12)
                   .arg(plainRun.write, 8, 'f', 1)
                   .arg(encRun.write, 10, 'f', 1)
                   .arg(plainRun.write / encRun.write, 6, 'f', 2)
                   .arg(plainRun.read, 8, 'f', 1)
                   .arg(encRun.read, 9, 'f', 1)
                   .arg(plainRun.read / encRun.read, 6, 'f', 2)
                   .arg(100.0 * double(encRun.stored) / double(plain.size()), 8, 'f', 1);
        // Shows each level as soon as it is measured.
        out.flush();
    }
    return rc;
}

} // namespace

ARVENA_BENCHMARK("storage", "container write/read throughput per level, plain and encrypted [MiB]", storageBenchmark);
