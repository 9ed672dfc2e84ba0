/*
 * Tests the PPM coder at three settings with generated text, binary records, zeros and noise. Data
 * passes through compress and decompress, and besides the round trip the tests check the parameter
 * word at the front of the payload, the refusal of bad arguments and foreign variants, damaged
 * input, model restarts and use from several threads. The last test runs the range coder alone,
 * below the model. The generators use fixed seeds, so a failing case can be repeated.
 */
#include "platform/system/exception.h"
#include "storage/ppm/ppmd.h"
#include "storage/ppm/rangecoder.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <thread>

using Bytes = std::vector<uint8_t>;
// Registers the vector type with Qt so that it can be a test data column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Bytes)

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the address sanitizer, while Clang answers through __has_feature. The
// second check is nested because a preprocessor without __has_feature could not parse the call.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A name for the row tags and the two parameters passed to compress: the model order and the heap
// size in MiB.
struct Level {
    const char *name;
    int order;
    int memoryMiB;
};
constexpr Level kLevels[] = {{"ppmFastest", 2, 10}, {"ppmNormal", 5, 25}, {"ppmMax", 13, 100}};

// Text with a real vocabulary and some numbers, so that high orders have
// something to learn and the heap fills as it would with documents.
Bytes text(size_t size, quint32 seed = 1)
{
    static const char *const words[] = {"faktura", "umowa",        "kontrahent", "the",   "document", "of",
                                        "and",     "postępowanie", "zażółć",     "gęślą", "jaźń",     "record",
                                        "index",   "\r\n",         "name",       "value", "<p>",      "</p>",
                                        "int",     "return",       "{",          "}",     ";"};
    QRandomGenerator rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        std::string w = words[rng.bounded(int(std::size(words)))];
        // About one word in eight gets a number appended, which the model cannot foresee from the
        // vocabulary.
        if (rng.bounded(8) == 0)
            w += std::to_string(rng.bounded(100000));
        w += ' ';
        out.insert(out.end(), w.begin(), w.end());
    }
    // Cuts off what the last word added beyond the size.
    out.resize(size);
    return out;
}

// Noise that hardly compresses, used to check that such data survives and to upset a trained
// model.
Bytes randomBytes(size_t size, quint32 seed = 7)
{
    QRandomGenerator rng(seed);
    Bytes out(size);
    for (auto &b : out)
        b = uint8_t(rng.generate());
    return out;
}

// Structured binary: little-endian records with counters, floats and padding.
Bytes binary(size_t size)
{
    Bytes out;
    out.reserve(size + 16);
    QRandomGenerator rng(3);
    for (uint32_t i = 0; out.size() < size; ++i) {
        // A record takes 16 bytes. For i = 2 the fields are 2, 13, a random value below 256, and
        // 0.
        const uint32_t fields[4] = {i, i * 3 + 7, rng.bounded(256u), 0};
        const auto *p = reinterpret_cast<const uint8_t *>(fields);
        out.insert(out.end(), p, p + sizeof(fields));
    }
    out.resize(size);
    return out;
}

Bytes compress(const Bytes &in, int order, int memoryMiB)
{
    return arvena::ppm::compress(in.data(), in.size(), order, memoryMiB);
}

// The expected size is an upper limit for the output, and the result tells whether decoding
// succeeded.
bool decompress(const Bytes &payload, size_t expected, Bytes &out)
{
    return arvena::ppm::decompress(payload.data(), payload.size(), expected, out);
}

} // namespace

class TestPpmd : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void parameterWord_data();
    void parameterWord();
    void otherVariantFails_data();
    void otherVariantFails();
    void refusesMoreThanExpected();
    void invalidArgumentsFailCompression();
    void truncatedPayloadFails();
    void damagedPayloadFails();
    void smallHeapRestartsModel_data();
    void smallHeapRestartsModel();
    void concurrentCodingMatchesSequential();
    void storedPayloadDecodes();
    void rangeCoderRoundTrip();
};

void TestPpmd::roundTrip_data()
{
    QTest::addColumn<Bytes>("data");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("memoryMiB");
    const size_t mib = size_t(1) << 20;
    for (const Level &l : kLevels) {
        const auto row = [&](const char *what, const Bytes &data) {
            // The tag starts with the level name and ends with the kind of data; roundTrip looks
            // for "random" in it.
            QTest::addRow("%s %s", l.name, what) << data << l.order << l.memoryMiB;
        };
        row("text", text(100000));
        row("binary", binary(100000));
        row("zeros", Bytes(200000, 0));
        row("random", randomBytes(50000));
        // The smallest inputs, with one printable and one zero byte, leave the model next to
        // nothing to learn.
        row("one byte", Bytes{'A'});
        row("byte 0", Bytes{0});
        // The big blocks are slow under the sanitizers; one level keeps them there.
        if (!kSanitized || l.order == 5) {
            row("1 MiB text", text(mib));
            row("1 MiB zeros", Bytes(mib, 0));
        }
    }
}

void TestPpmd::roundTrip()
{
    QFETCH(Bytes, data);
    QFETCH(int, order);
    QFETCH(int, memoryMiB);
    const Bytes payload = compress(data, order, memoryMiB);
    Bytes out;
    QVERIFY(decompress(payload, data.size(), out));
    QCOMPARE(out.size(), data.size());
    QVERIFY(out == data);
    // Noise is left out of the size check, and so are the tiny inputs, where the parameter word
    // and the final flush outweigh the data.
    const bool compressible = QByteArray(QTest::currentDataTag()).contains("random") == false;
    if (compressible && data.size() > 1000)
        QVERIFY2(payload.size() < data.size() / 2, qPrintable(QString::number(payload.size())));
}

void TestPpmd::parameterWord_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("memoryMiB");
    QTest::addColumn<QByteArray>("word");
    // The word is stored low byte first: order minus 1 in the low 4 bits, memory minus 1 in the
    // next 8, and the variant, 6, in the 4 above. For order 5 and 25 MiB that is 4 + 24 * 16 =
    // 0x184, with the variant 0x6184, so the bytes are 84 61.
    QTest::newRow("ppmFastest") << 2 << 10 << QByteArray::fromHex("91600000");
    QTest::newRow("ppmNormal") << 5 << 25 << QByteArray::fromHex("84610000");
    QTest::newRow("ppmMax") << 13 << 100 << QByteArray::fromHex("3C660000");
}

void TestPpmd::parameterWord()
{
    QFETCH(int, order);
    QFETCH(int, memoryMiB);
    QFETCH(QByteArray, word);
    const Bytes payload = compress(text(1000), order, memoryMiB);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(payload.data()), 4), word);
}

void TestPpmd::otherVariantFails_data()
{
    QTest::addColumn<uint32_t>("word");
    // Order and memory stay those of 0x6184; only the variant field or a bit in the upper half
    // changes. Those upper 16 bits have to be zero.
    QTest::newRow("variant H") << uint32_t(0x7184);
    QTest::newRow("variant F") << uint32_t(0x5184);
    QTest::newRow("bit 16") << uint32_t(0x16184);
    QTest::newRow("bit 31") << uint32_t(0x80006184);
}

void TestPpmd::otherVariantFails()
{
    QFETCH(uint32_t, word);
    const Bytes data = text(5000);
    Bytes payload = compress(data, 5, 25);
    // Overwrites just the parameter word, low byte first. The coded data behind it stays valid, so
    // the refusal can come only from the word.
    for (int i = 0; i < 4; ++i)
        payload[i] = uint8_t(word >> (8 * i));
    // Filled beforehand, so that an empty result proves that a failed call clears it.
    Bytes out{1, 2, 3};
    QVERIFY(!decompress(payload, data.size(), out));
    QVERIFY(out.empty());
}

void TestPpmd::refusesMoreThanExpected()
{
    const Bytes data = text(1000);
    const Bytes payload = compress(data, 5, 25);
    Bytes out;
    // One byte too few is enough for a failure, and no partial output may be left behind.
    QVERIFY(!decompress(payload, data.size() - 1, out));
    QVERIFY(out.empty());
    QVERIFY(!decompress(payload, 0, out));
    // A larger expectation is only a limit: the end mark ends the output.
    QVERIFY(decompress(payload, data.size() * 2, out));
    QVERIFY(out == data);
}

void TestPpmd::invalidArgumentsFailCompression()
{
    const Bytes data = text(100);
    // True only when the coder's own exception with exactly this message arrives; no exception at
    // all gives false.
    const auto failsWith = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const arvena::Exception &e) {
            return e.message() == QLatin1String("PPM Compression error");
        }
        return false;
    };
    // In turn: empty input, order below and above the range, memory below and above it. The upper
    // limits follow from the field widths: 4 bits hold orders up to 16 and 8 bits hold up to 256
    // MiB.
    QVERIFY(failsWith([&] { arvena::ppm::compress(data.data(), 0, 5, 25); }));
    QVERIFY(failsWith([&] { arvena::ppm::compress(data.data(), data.size(), 1, 25); }));
    QVERIFY(failsWith([&] { arvena::ppm::compress(data.data(), data.size(), 17, 25); }));
    QVERIFY(failsWith([&] { arvena::ppm::compress(data.data(), data.size(), 5, 0); }));
    QVERIFY(failsWith([&] { arvena::ppm::compress(data.data(), data.size(), 5, 257); }));
}

void TestPpmd::truncatedPayloadFails()
{
    const Bytes data = text(20000);
    const Bytes payload = compress(data, 5, 25);
    // Cutting only into the final flush may leave the last symbols decodable.
    for (size_t cut = 0; cut + 5 < payload.size(); cut += 1 + cut / 3) {
        // Keeps the first "cut" bytes. The steps grow with the length (0, 1, 2, 3, 5, 7, 10, ...),
        // so short payloads are tried closely and long ones sparsely.
        const Bytes shorter(payload.begin(), payload.begin() + cut);
        Bytes out;
        const bool ok = decompress(shorter, data.size(), out);
        // A result of true is accepted as long as the output differs from the original.
        QVERIFY2(!ok || out != data, qPrintable(QString::number(cut)));
        QVERIFY(out.size() <= data.size());
    }
}

void TestPpmd::damagedPayloadFails()
{
    const Bytes data = text(20000);
    const Bytes payload = compress(data, 13, 100);
    QRandomGenerator rng(11);
    int failures = 0;
    // Each round decodes with a 100 MiB model, so fewer are run under the sanitizer.
    const int rounds = kSanitized ? 40 : 200;
    for (int round = 0; round < rounds; ++round) {
        Bytes damaged = payload;
        // Spares the parameter word and the last four bytes: the position runs from 4 to size - 5.
        const size_t at = 4 + rng.bounded(quint32(payload.size() - 8));
        // The mask lies between 1 and 255, never 0, so the byte really changes.
        damaged[at] ^= uint8_t(1 + rng.bounded(255));
        Bytes out;
        const bool ok = decompress(damaged, data.size(), out);
        QVERIFY(out.size() <= data.size());
        QVERIFY2(!ok || out != data, qPrintable(QString::number(at)));
        failures += ok ? 0 : 1;
    }
    // Without a checksum some damage decodes to other bytes; most of it fails outright.
    QVERIFY(failures > rounds / 2);
}

void TestPpmd::smallHeapRestartsModel_data()
{
    QTest::addColumn<int>("order");
    QTest::newRow("order 13") << 13;
    QTest::newRow("order 5") << 5;
}

// A 1 MiB heap runs out several times on this input, so the model is rebuilt
// on both sides in the middle of the block.
void TestPpmd::smallHeapRestartsModel()
{
    QFETCH(int, order);
    Bytes data = text(kSanitized ? 400000 : 1200000, 5);
    const Bytes noise = randomBytes(60000);
    // The noise goes in after a third of the text, when the model is already trained, and fills
    // the small heap with contexts that are of no use later.
    data.insert(data.begin() + data.size() / 3, noise.begin(), noise.end());
    const Bytes small = compress(data, order, 1);
    Bytes out;
    QVERIFY(decompress(small, data.size(), out));
    QVERIFY(out == data);
    QCOMPARE(small[1] >> 4, 0x6); // memory field 0 = 1 MiB
    // The low 4 bits of the memory field, which are 0 for 1 MiB.
    QCOMPARE(small[0] >> 4, 0);
    // Restarts throw away what was learned, so the same data must come out larger than with a 100
    // MiB heap.
    QVERIFY(small.size() > compress(data, order, 100).size());
}

void TestPpmd::concurrentCodingMatchesSequential()
{
    // Even entries are binary and odd ones text, spread over the three levels, so different orders
    // and heap sizes run at the same time. Any state shared between calls would show as a
    // difference from the sequential results.
    std::vector<Bytes> inputs;
    for (int i = 0; i < 6; ++i)
        inputs.push_back(i % 2 ? text(150000, quint32(i)) : binary(100000 + 1000 * size_t(i)));
    std::vector<Bytes> sequential;
    for (size_t i = 0; i < inputs.size(); ++i)
        sequential.push_back(compress(inputs[i], kLevels[i % 3].order, kLevels[i % 3].memoryMiB));

    // The result vectors get their full size before the threads start. Each thread writes only its
    // own elements, so no lock is needed and nothing is reallocated.
    std::vector<Bytes> parallel(inputs.size());
    std::vector<Bytes> decoded(inputs.size());
    // char and not bool, because vector<bool> packs several flags into one byte and neighbouring
    // threads would write to the same memory.
    std::vector<char> decodedOk(inputs.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // The index is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            parallel[i] = compress(inputs[i], kLevels[i % 3].order, kLevels[i % 3].memoryMiB);
            decodedOk[i] = decompress(sequential[i], inputs[i].size(), decoded[i]);
        });
    }
    // Joining comes before the checks: a failing QVERIFY returns from the function, and destroying
    // a thread that is still joinable ends the program.
    for (auto &t : threads)
        t.join();
    for (size_t i = 0; i < inputs.size(); ++i) {
        QVERIFY(parallel[i] == sequential[i]);
        QVERIFY(decodedOk[i]);
        QVERIFY(decoded[i] == inputs[i]);
    }
}

// A payload written by an earlier build: the format must never drift.
void TestPpmd::storedPayloadDecodes()
{
    const QByteArray plain = "Zażółć gęślą jaźń. Zażółć gęślą jaźń! Faktura nr 1/2024, faktura nr 2/2024.";
    // Starts with the word for order 5 and 25 MiB, the settings used to compress the text again
    // below.
    const QByteArray stored = QByteArray::fromHex("84610000b0c841ff9f4215462d2909db0df9baa2bb2026816ce917c174feae1e7b"
                                                  "955e4970d4d51d675ded3073fb141be38c6ed67461ad9fc20fb22c670c00");
    const Bytes payload(stored.begin(), stored.end());
    Bytes out;
    QVERIFY(decompress(payload, size_t(plain.size()), out));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size())), plain);
    // The encoder must give the very same bytes, which is stricter than staying decodable.
    const Bytes again = compress(Bytes(plain.begin(), plain.end()), 5, 25);
    QVERIFY(again == payload);
}

// The coder alone, from an empty buffer that has to grow many times, with
// skewed and tiny intervals that force the small-range path.
void TestPpmd::rangeCoderRoundTrip()
{
    // One coded symbol: the interval from low up to but not including high, out of scale.
    struct Step {
        uint32_t low, high, scale;
        bool binary;
    };
    QRandomGenerator rng(9);
    std::vector<Step> steps;
    for (int i = 0; i < 200000; ++i) {
        const bool binary = rng.bounded(3) == 0;
        // Binary steps have a fixed total of 2^14, which is why encodeBinary takes no scale. The
        // others use 1 to 2^15.
        const uint32_t scale = binary ? 1u << 14 : 1 + rng.bounded(1u << 15);
        // A quarter of the steps get width 1, the narrowest interval there is.
        const uint32_t width = rng.bounded(4) == 0 ? 1 : 1 + rng.bounded(scale);
        // Keeps the interval inside the scale: with scale 10 and width 4, low is 0 to 6 and high
        // at most 10.
        const uint32_t low = rng.bounded(scale - width + 1);
        steps.push_back({low, low + width, scale, binary});
    }
    std::vector<uint8_t> out;
    arvena::ppm::RangeEncoder encoder(out);
    for (const Step &s : steps) {
        if (s.binary)
            encoder.encodeBinary(s.low, s.high);
        else
            encoder.encode(s.low, s.high, s.scale);
    }
    // Writes out what the encoder still holds; without it the decoder would lack the last bytes.
    // Pointers into the buffer are taken only afterwards, because growing moves it.
    encoder.flush();

    arvena::ppm::RangeDecoder decoder(out.data(), out.data() + out.size());
    for (const Step &s : steps) {
        // The decoder gives some value inside the interval, not its bounds. decode must then be
        // told the bounds before the next count, and the steps must follow in the order and kind
        // used for encoding.
        const uint32_t count = s.binary ? decoder.countBinary() : decoder.count(s.scale);
        QVERIFY(count >= s.low && count < s.high);
        decoder.decode(s.low, s.high);
    }
}

QTEST_GUILESS_MAIN(TestPpmd)
#include "tst_ppmd.moc"
