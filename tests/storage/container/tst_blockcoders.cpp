/*
 * Checks CompressBlock() and DecompressBlock(), which turn one block of plain bytes into a coded
 * payload and back at a given level. Plain data goes through compressOk() to a payload, which a
 * test then inspects, shortens or decodes. The tests cover the round trip, the leading bytes of
 * each coder's output, refusal of damaged input and of levels without a coder, and decoding with a
 * wrong expected size. Checking the decoded length is left to the caller.
 */
#include "containerfixture.h"

#include "storage/blockcoders.h"

#include <QtTest>

#include <zlib.h>

using namespace arvena;
using arvena::test::randomBytes;
using arvena::test::textBytes;

Q_DECLARE_METATYPE(arvena::TECLCompressionLevel)

namespace {

// Ends the whole run through qFatal() when the coder refuses: QVERIFY returns without a value, so
// it can't be used in a function that returns the payload.
std::vector<uint8_t> compressOk(const QByteArray &plain, TECLCompressionLevel level)
{
    std::vector<uint8_t> payload;
    if (!CompressBlock(reinterpret_cast<const uint8_t *>(plain.constData()), uint32_t(plain.size()), level, payload))
        qFatal("compression failed");
    return payload;
}

QByteArray toBytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data fills the rows
// for the slot of the same name without the suffix, so the two names have to change together.
class TestBlockCoders : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void payloadFormat_data();
    void payloadFormat();
    void ppmLevels_data();
    void ppmLevels();
    void noCoder_data();
    void noCoder();
    void truncatedPayloadFails_data();
    void truncatedPayloadFails();
    void presetDictionaryFails();
    void longerThanExpected_data();
    void longerThanExpected();
    void shorterThanExpected();
    void garbageFails_data();
    void garbageFails();
};

void TestBlockCoders::roundTrip_data()
{
    QTest::addColumn<TECLCompressionLevel>("level");
    QTest::addColumn<QByteArray>("plain");
    const struct {
        const char *name;
        TECLCompressionLevel level;
    } levels[] = {{"zlibFastest", zlibFastest}, {"zlibNormal", zlibNormal}, {"zlibMax", zlibMax},
                  {"bzipFastest", bzipFastest}, {"bzipNormal", bzipNormal}, {"bzipMax", bzipMax}};
    for (const auto &l : levels) {
        QTest::addRow("%s zeros 1 MiB", l.name) << l.level << QByteArray(0x100000, '\0');
        QTest::addRow("%s random", l.name) << l.level << randomBytes(200000);
        QTest::addRow("%s text", l.name) << l.level << textBytes(300001);
        QTest::addRow("%s one byte", l.name) << l.level << QByteArray("x");
    }
}

void TestBlockCoders::roundTrip()
{
    QFETCH(TECLCompressionLevel, level);
    QFETCH(QByteArray, plain);
    const std::vector<uint8_t> payload = compressOk(plain, level);
    // Of the four inputs for a level, just the zeros have this size, so it serves as the row's
    // mark; 1,048,576 equal bytes must shrink below 10,000.
    if (plain.size() == 0x100000)
        QVERIFY(payload.size() < 10000);
    std::vector<uint8_t> decoded;
    QVERIFY(DecompressBlock(payload.data(), uint32_t(payload.size()), level, uint32_t(plain.size()), decoded));
    QCOMPARE(toBytes(decoded), plain);
}

void TestBlockCoders::payloadFormat_data()
{
    QTest::addColumn<TECLCompressionLevel>("level");
    QTest::addColumn<QByteArray>("prefix");
    // zlib header: deflate, window 2^15, level flags 0 (fastest), 2 (default), 3 (max).
    QTest::newRow("zlibFastest") << zlibFastest << QByteArray("\x78\x01");
    // 0x5E has 01 as its top two bits, level flag 1, which zlib writes for its levels 2 to 5. Read
    // as one number, 0x785E is 30814 = 31 x 994; the header check requires a multiple of 31.
    QTest::newRow("zlibNormal") << zlibNormal << QByteArray("\x78\x5e");
    QTest::newRow("zlibMax") << zlibMax << QByteArray("\x78\xda");
    // The digit after BZh is bzip2's block size in units of 100,000 bytes, so 2 means 200,000 and
    // 9 is the largest.
    QTest::newRow("bzipFastest") << bzipFastest << QByteArray("BZh2");
    QTest::newRow("bzipNormal") << bzipNormal << QByteArray("BZh6");
    QTest::newRow("bzipMax") << bzipMax << QByteArray("BZh9");
}

void TestBlockCoders::payloadFormat()
{
    QFETCH(TECLCompressionLevel, level);
    QFETCH(QByteArray, prefix);
    QVERIFY(toBytes(compressOk(textBytes(5000), level)).startsWith(prefix));
}

void TestBlockCoders::ppmLevels_data()
{
    QTest::addColumn<TECLCompressionLevel>("level");
    QTest::addColumn<QByteArray>("word");
    // The length 4 is given because the words contain zero bytes; without it QByteArray would stop
    // at the first zero and keep two bytes.
    QTest::newRow("ppmFastest") << ppmFastest << QByteArray("\x91\x60\x00\x00", 4);
    QTest::newRow("ppmNormal") << ppmNormal << QByteArray("\x84\x61\x00\x00", 4);
    QTest::newRow("ppmMax") << ppmMax << QByteArray("\x3c\x66\x00\x00", 4);
}

void TestBlockCoders::ppmLevels()
{
    QFETCH(TECLCompressionLevel, level);
    QFETCH(QByteArray, word);
    const QByteArray plain = textBytes(20000);
    std::vector<uint8_t> payload;
    QVERIFY(
        CompressBlock(reinterpret_cast<const uint8_t *>(plain.constData()), uint32_t(plain.size()), level, payload));
    QVERIFY(toBytes(payload).startsWith(word));
    std::vector<uint8_t> decoded;
    QVERIFY(DecompressBlock(payload.data(), uint32_t(payload.size()), level, uint32_t(plain.size()), decoded));
    QCOMPARE(toBytes(decoded), plain);
}

void TestBlockCoders::noCoder_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("10") << 10;
    QTest::newRow("255") << 255;
}

void TestBlockCoders::noCoder()
{
    QFETCH(int, level);
    const auto l = static_cast<TECLCompressionLevel>(level);
    std::vector<uint8_t> out;
    QVERIFY(!CompressBlock(reinterpret_cast<const uint8_t *>("abc"), 3, l, out));
    QVERIFY(!DecompressBlock(reinterpret_cast<const uint8_t *>("abc"), 3, l, 3, out));
}

void TestBlockCoders::truncatedPayloadFails_data()
{
    QTest::addColumn<TECLCompressionLevel>("level");
    QTest::addColumn<int>("cut");
    // Cutting 2 bytes leaves the deflate data whole and breaks just the 4-byte Adler-32 trailer,
    // so the decoder has to insist on the end of the stream, not merely on enough bytes.
    QTest::newRow("zlib, trailer cut") << zlibMax << 2;
    QTest::newRow("zlib, half cut") << zlibNormal << 2000;
    QTest::newRow("bzip2, end cut") << bzipNormal << 3;
}

void TestBlockCoders::truncatedPayloadFails()
{
    QFETCH(TECLCompressionLevel, level);
    QFETCH(int, cut);
    // The 8000 random bytes hardly compress, so the payload stays far longer than the largest cut;
    // a cut above its size would wrap the unsigned subtraction below.
    const QByteArray plain = randomBytes(8000, 7) + textBytes(8000);
    std::vector<uint8_t> payload = compressOk(plain, level);
    payload.resize(payload.size() - size_t(cut));
    std::vector<uint8_t> decoded;
    QVERIFY(!DecompressBlock(payload.data(), uint32_t(payload.size()), level, uint32_t(plain.size()), decoded));
}

void TestBlockCoders::presetDictionaryFails()
{
    z_stream zs{};
    QCOMPARE(deflateInit(&zs, 9), Z_OK);
    const char dict[] = "dictionary";
    // Has to come between deflateInit() and the first deflate(). It sets the preset-dictionary
    // flag in the zlib header, and inflate() then asks for a dictionary, which DecompressBlock()
    // has no argument for.
    deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(dict), sizeof dict);
    std::vector<uint8_t> payload(200);
    const char text[] = "dictionary words";
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text));
    zs.avail_in = sizeof text;
    zs.next_out = payload.data();
    zs.avail_out = uInt(payload.size());
    QCOMPARE(deflate(&zs, Z_FINISH), Z_STREAM_END);
    payload.resize(zs.total_out);
    deflateEnd(&zs);
    std::vector<uint8_t> decoded;
    QVERIFY(!DecompressBlock(payload.data(), uint32_t(payload.size()), zlibMax, sizeof text, decoded));
}

void TestBlockCoders::longerThanExpected_data()
{
    QTest::addColumn<TECLCompressionLevel>("level");
    QTest::newRow("zlib") << zlibNormal;
    QTest::newRow("bzip2") << bzipNormal;
}

void TestBlockCoders::longerThanExpected()
{
    // A payload expanding far beyond the expected size stops soon after it:
    // the caller sees a wrong length, and memory stays near the expected size.
    QFETCH(TECLCompressionLevel, level);
    const QByteArray plain(0x180000, '\0');
    const std::vector<uint8_t> payload = compressOk(plain, level);
    std::vector<uint8_t> decoded;
    // Success doesn't mean that the length is right: 1000 bytes were expected and more arrive, so
    // a caller must compare the sizes itself.
    QVERIFY(DecompressBlock(payload.data(), uint32_t(payload.size()), level, 1000, decoded));
    QVERIFY(decoded.size() > 1000);
    QVERIFY(decoded.size() < 0x180000);
}

// A payload that ends early is no failure either: 100 bytes come back though 200 were expected. An
// expected size of 0 is refused, however valid the payload.
void TestBlockCoders::shorterThanExpected()
{
    const std::vector<uint8_t> payload = compressOk(QByteArray(100, 'a'), zlibNormal);
    std::vector<uint8_t> decoded;
    QVERIFY(DecompressBlock(payload.data(), uint32_t(payload.size()), zlibNormal, 200, decoded));
    QCOMPARE(decoded.size(), size_t(100));
    QVERIFY(!DecompressBlock(payload.data(), uint32_t(payload.size()), zlibNormal, 0, decoded));
}

void TestBlockCoders::garbageFails_data()
{
    QTest::addColumn<TECLCompressionLevel>("level");
    QTest::newRow("zlib") << zlibFastest;
    QTest::newRow("bzip2") << bzipMax;
}

void TestBlockCoders::garbageFails()
{
    QFETCH(TECLCompressionLevel, level);
    // The fixed seed gives the same junk in each run, so the result can't vary by chance.
    const QByteArray junk = randomBytes(3000, 99);
    std::vector<uint8_t> decoded;
    QVERIFY(!DecompressBlock(reinterpret_cast<const uint8_t *>(junk.constData()), uint32_t(junk.size()), level, 5000,
                             decoded));
}

QTEST_GUILESS_MAIN(TestBlockCoders)
#include "tst_blockcoders.moc"
