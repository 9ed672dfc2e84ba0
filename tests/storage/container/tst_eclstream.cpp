/*
 * Checks TECLStream, which keeps compressed and optionally encrypted content in a data stream as a
 * 128-byte header, an optional custom area and a chain of blocks. Reads and writes use plain
 * positions, while headers() gives the index of the chain with each block's place, sizes and link.
 * Many tests write through a Container, take the bytes of its data stream, change some at a known
 * offset and open them in a second Container. They then check the content, the index, the stored
 * bytes or the error message.
 */
#include "containerfixture.h"

#include "storage/blockcrc.h"
#include "storage/eclstream.h"
#include "storage/filestream.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace arvena;
using namespace arvena::test;

Q_DECLARE_METATYPE(arvena::TECLCompressionLevel)

namespace {

// Moves the stream's position. The result is cut to what read() returned, so a chain that ends
// early shows as a shorter array, without an error.
QByteArray readAll(TECLStream &stream)
{
    QByteArray out(stream.size(), '\0');
    stream.seek(0, soBeginning);
    out.resize(stream.read(out.data(), out.size()));
    return out;
}

// QCOMPARE returns from this helper alone, so after a short write the failure is recorded and the
// calling test goes on. An exception passes through to the caller.
void writeAt(TECLStream &stream, int64_t position, const QByteArray &bytes)
{
    stream.seek(position, soBeginning);
    QCOMPARE(stream.write(bytes.constData(), bytes.size()), int64_t(bytes.size()));
}

// A container over its own memory stream.
struct Container {
    // Declared before ecl because the constructors give ecl its address, and members are destroyed
    // in reverse order: the TECLStream goes before the stream it works on.
    TMemoryStream data;
    std::unique_ptr<TECLStream> ecl;

    Container(const QString &password, TECLCompressionLevel level, int32_t customHeaderSize = 0)
        : ecl(std::make_unique<TECLStream>(&data, true, password, level, customHeaderSize))
    {}
    // Opens existing bytes without creating a header. zlibMax doesn't decide how they are read:
    // the level comes from the stored header, or is eclNone for raw bytes.
    Container(const QByteArray &stored, const QString &password) : data(stored)
    {
        ecl = std::make_unique<TECLStream>(&data, false, password, zlibMax);
    }
};

// Stored bytes of three blocks of 512 KiB at zlibFastest.
QByteArray threeBlocks(const QByteArray &middle)
{
    // The blocks fall on the three parts only if middle is exactly 0x80000 bytes, as it is in each
    // call.
    Container c(QString(), zlibFastest);
    writeAt(*c.ecl, 0, textBytes(0x80000) + middle + textBytes(0x80000));
    return c.data.bytes();
}

} // namespace

// Error messages are compared word for word, so rewording an exception in TECLStream breaks tests
// here.
class TestEclStream : public QObject {
    Q_OBJECT
private slots:
    void newHeader_data();
    void newHeader();
    void noneLevelWritesNothing();
    void encryptedHeaderCrcIsTheSame();
    void blocksOfExactSizes_data();
    void blocksOfExactSizes();
    void blockHeaderFields();
    void rewriteMiddleBlock_data();
    void rewriteMiddleBlock();
    void repairsShortChain();
    void passwordChecks_data();
    void passwordChecks();
    void rawStreams_data();
    void rawStreams();
    void damagedBlocks_data();
    void damagedBlocks();
    void absentBlockEndsRead();
    void ignoreErrorsReadsZeros();
    void hostileHeaders_data();
    void hostileHeaders();
    void linkPastTheEndRefusesWrite();
    void levelWithoutCoder();
    void shrink_data();
    void shrink();
    void customHeaderArea();
    void reloadsAfterOutsideChange();
    void tooLargeRefused();
    void createErrors();
    void headersArray();
};

void TestEclStream::newHeader_data()
{
    QTest::addColumn<TECLCompressionLevel>("level");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<QString>("password");
    // The block size follows the strength and not the coder: 0x80000 for fastest, 0x100000 for
    // normal and 0x180000 for max.
    QTest::newRow("zlibFastest") << zlibFastest << 0x80000 << QString();
    QTest::newRow("zlibNormal") << zlibNormal << 0x100000 << QString();
    QTest::newRow("ppmNormal") << ppmNormal << 0x100000 << QStringLiteral("p");
    QTest::newRow("ppmMax") << ppmMax << 0x180000 << QString();
    QTest::newRow("zlibMax") << zlibMax << 0x180000 << QStringLiteral("p");
    QTest::newRow("ppmFastest") << ppmFastest << 0x80000 << QString();
    QTest::newRow("bzipFastest") << bzipFastest << 0x80000 << QString();
    QTest::newRow("bzipNormal") << bzipNormal << 0x100000 << QString();
    QTest::newRow("bzipMax") << bzipMax << 0x180000 << QStringLiteral("p");
    QTest::newRow("level 12") << TECLCompressionLevel(12) << 0x100000 << QString();
}

void TestEclStream::newHeader()
{
    QFETCH(TECLCompressionLevel, level);
    QFETCH(int, blockSize);
    QFETCH(QString, password);
    Container c(password, level);
    const QByteArray h = c.data.bytes();
    QCOMPARE(h.size(), 128);
    QCOMPARE(h.left(4), QByteArray("AACS"));
    // Layout of the header: block size at 4, check CRC at 8, block count at 12, level at 20,
    // encryption flag at 22, custom area size at 23, and 100 control bytes from 28 up to the end
    // at 128.
    QCOMPARE(u32At(h, 4), quint32(blockSize));
    QCOMPARE(u32At(h, 12), 0u);
    QCOMPARE(u32At(h, 16), 0x40BD70A4u);
    QCOMPARE(quint8(h[20]), quint8(level));
    QCOMPARE(h[21], '\0');
    QCOMPARE(h[22], password.isEmpty() ? '\0' : '\1');
    QCOMPARE(u32At(h, 23), 0u);
    QCOMPARE(h[27], '\0');
    const QByteArray control = h.mid(28, 100);
    if (password.isEmpty()) {
        QCOMPARE(u32At(h, 8), 0u);
        QCOMPARE(control, QByteArray(100, '\0'));
    } else {
        // The CRC is that of the plain check pattern, whatever the password, while the control
        // bytes hold the pattern encrypted. Opening can thus tell a wrong password before any
        // block is read.
        QCOMPARE(u32At(h, 8), blockCrc(TECLStream::checkPattern(), 100));
        QVERIFY(control != QByteArray(reinterpret_cast<const char *>(TECLStream::checkPattern()), 100));
    }
    QCOMPARE(c.ecl->size(), 0);
    QCOMPARE(c.ecl->encrypted(), !password.isEmpty());
}

void TestEclStream::noneLevelWritesNothing()
{
    // Creating drops the old content. At this level there is no header, so the password goes
    // unused and later writes land in the data as they are.
    TMemoryStream data(QByteArray("old content"));
    TECLStream ecl(&data, true, QStringLiteral("p"), eclNone);
    QCOMPARE(data.size(), 0);
    QVERIFY(!ecl.encrypted());
    ecl.write("plain", 5);
    QCOMPARE(data.bytes(), QByteArray("plain"));
}

void TestEclStream::encryptedHeaderCrcIsTheSame()
{
    Container a(QStringLiteral("first"), zlibMax);
    Container b(QStringLiteral("second"), zlibMax);
    QCOMPARE(a.data.bytes().mid(8, 4), b.data.bytes().mid(8, 4));
    QVERIFY(a.data.bytes().mid(28, 100) != b.data.bytes().mid(28, 100));
}

void TestEclStream::blocksOfExactSizes_data()
{
    QTest::addColumn<int>("extra");
    QTest::newRow("2 x BlockSize") << 0;
    QTest::newRow("2 x BlockSize + 1") << 1;
}

void TestEclStream::blocksOfExactSizes()
{
    QFETCH(int, extra);
    Container c(QStringLiteral("pw"), zlibFastest);
    // With extra = 0 the data ends on a block boundary, and no empty third block may follow; with
    // 1 the third block holds a single byte. Hence 2 + extra is the block count.
    const QByteArray plain = randomBytes(2 * 0x80000 + extra, 3);
    writeAt(*c.ecl, 0, plain);
    const TECLHeadersArray &index = c.ecl->headers();
    QCOMPARE(index.ItemCount(), 2 + extra);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(index.Items(i).trueSize, 0x80000u);
    if (extra)
        QCOMPARE(index.Items(2).trueSize, 1u);
    QCOMPARE(u32At(c.data.bytes(), 12), quint32(2 + extra));
    // A contiguous chain that ends with the stream.
    for (int i = 0; i + 1 < index.ItemCount(); ++i)
        QCOMPARE(index.Positions(i + 1), index.Positions(i) + 16 + index.Items(i).packedSize);
    QCOMPARE(int64_t(index.Items(index.ItemCount() - 1).nextHeaderNo), c.data.size());
    QCOMPARE(readAll(*c.ecl), plain);
    QCOMPARE(Container(c.data.bytes(), QStringLiteral("pw")).ecl->size(), plain.size());
}

void TestEclStream::blockHeaderFields()
{
    Container c(QString(), zlibMax);
    writeAt(*c.ecl, 0, "abc");
    const QByteArray bytes = c.data.bytes();
    // The first block header is at 128: packed size, then plain size at 132, CRC at 136 and link
    // at 140, with the payload from 144. The CRC is that of the plain "abc", not of the payload.
    const quint32 packed = u32At(bytes, 128);
    QCOMPARE(u32At(bytes, 132), 3u);
    QCOMPARE(u32At(bytes, 136), 0xCA6598D0u);
    QCOMPARE(u32At(bytes, 140), 144 + packed);
    QCOMPARE(bytes.size(), qsizetype(144 + packed));
    QCOMPARE(bytes.mid(144, 2), QByteArray("\x78\xda"));
}

void TestEclStream::rewriteMiddleBlock_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("moves");
    // Random bytes outgrow the space that the text's payload took, so the third block has to move.
    // In the next row the new payload is smaller, and the third block stays where it is, with a
    // gap before it.
    QTest::newRow("compresses worse") << textBytes(0x80000) << randomBytes(0x80000, 5) << true;
    QTest::newRow("compresses better") << randomBytes(0x80000, 5) << QByteArray(0x80000, 'q') << false;
}

void TestEclStream::rewriteMiddleBlock()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, moves);
    Container c(threeBlocks(before), QString());
    const uint32_t thirdBefore = c.ecl->headers().Positions(2);
    writeAt(*c.ecl, 0x80000, after);
    const TECLHeadersArray &index = c.ecl->headers();
    QCOMPARE(index.ItemCount(), 3);
    QCOMPARE(index.Positions(2) != thirdBefore, moves);
    const uint32_t endOfSecond = index.Positions(1) + 16 + index.Items(1).packedSize;
    if (moves)
        QCOMPARE(index.Positions(2), endOfSecond);
    else
        QVERIFY(index.Positions(2) > endOfSecond); // a gap
    const QByteArray expected = textBytes(0x80000) + after + textBytes(0x80000);
    QCOMPARE(readAll(*c.ecl), expected);
    // Opening the bytes anew shows that the stored links, not only the index in memory, lead over
    // the gap.
    QCOMPARE(readAll(*Container(c.data.bytes(), QString()).ecl), expected);
}

void TestEclStream::repairsShortChain()
{
    QByteArray stored = threeBlocks(textBytes(0x80000));
    const qsizetype end = stored.size();
    // The header now claims four blocks. The third block's link leads to end, where the four junk
    // bytes are too few for a header.
    setU32At(stored, 12, 4);
    stored += "junk"; // fewer than 16 bytes where the fourth header should be
    Container c(stored, QString());
    QCOMPARE(c.ecl->headers().ItemCount(), 3);
    QCOMPARE(c.ecl->size(), 3 * 0x80000);
    // Opening alone changes the data stream: the remains are cut off and the count of 3 is written
    // back.
    QCOMPARE(c.data.size(), end);
    QCOMPARE(u32At(c.data.bytes(), 12), 3u);
    QCOMPARE(readAll(*c.ecl), textBytes(0x80000).repeated(3));
}

void TestEclStream::passwordChecks_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong") << QStringLiteral("other") << QStringLiteral("TECLStream.LoadHeaders - invalid password.");
    QTest::newRow("empty") << QString() << QStringLiteral("TECLStream.LoadHeaders - no password specified.");
    // failure() returns an empty string when nothing is thrown, so an empty message stands for
    // success.
    QTest::newRow("right") << QStringLiteral("secret") << QString();
}

void TestEclStream::passwordChecks()
{
    QFETCH(QString, password);
    QFETCH(QString, message);
    Container c(QStringLiteral("secret"), bzipFastest);
    writeAt(*c.ecl, 0, "content");
    QCOMPARE(failure([&] { Container(c.data.bytes(), password); }), message);
}

void TestEclStream::rawStreams_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short AACS") << QByteArray("AACS and less than 128 bytes");
    QTest::newRow("127 bytes") << randomBytes(127);
    QTest::newRow("plain text") << textBytes(5000);
    // Long enough and signed, but the level byte at 20 is 0, so the bytes are read raw, signature
    // included.
    QTest::newRow("AACS with level 0") << QByteArray("AACS") + QByteArray(200, '\0');
}

void TestEclStream::rawStreams()
{
    QFETCH(QByteArray, bytes);
    Container c(bytes, QStringLiteral("any"));
    QCOMPARE(c.ecl->compressionLevel(), eclNone);
    QVERIFY(!c.ecl->encrypted());
    QCOMPARE(c.ecl->size(), bytes.size());
    QCOMPARE(readAll(*c.ecl), bytes);
    QCOMPARE(c.ecl->compressionRate(), 0.0);
}

void TestEclStream::damagedBlocks_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("message");
    // One block of "abc" x 1000 at zlibMax: header at 128, payload at 144.
    QTest::newRow("trueSize") << 132 << 2999u
                              << QStringLiteral("TECLStream.LoadBlock - decompression error, invalid size.");
    QTest::newRow("Crc32") << 136 << 12345u << QStringLiteral("TECLStream.LoadBlock - decompression crc error.");
    // Offset 146 is just behind the two-byte zlib header. In 0xFF the block-type bits of deflate
    // are 11, a reserved type, so decoding fails at once.
    QTest::newRow("payload") << 146 << 0xFFFFFFFFu << QStringLiteral("TECLStream.LoadBlock - decompression error.");
}

void TestEclStream::damagedBlocks()
{
    QFETCH(int, offset);
    QFETCH(quint32, value);
    QFETCH(QString, message);
    Container c(QString(), zlibMax);
    writeAt(*c.ecl, 0, QByteArray("abc").repeated(1000));
    QByteArray stored = c.data.bytes();
    setU32At(stored, offset, value);
    // Opened outside failure(): block damage has to show at the first read, and an exception from
    // opening would escape the test.
    Container damaged(stored, QString());
    char buf[10];
    QCOMPARE(failure([&] { damaged.ecl->read(buf, 10); }), message);
}

void TestEclStream::absentBlockEndsRead()
{
    QByteArray stored = threeBlocks(textBytes(0x80000));
    Container full(stored, QString());
    const uint32_t third = full.ecl->headers().Positions(2);
    // 16 bytes of block header and 4 of payload remain. Opening still counts the block, so size()
    // covers it, but read() stops before it without an error, while SaveToStream() throws and
    // restores the position.
    stored.truncate(third + 20); // header whole, payload cut
    Container c(stored, QString());
    QCOMPARE(c.ecl->size(), 3 * 0x80000);
    QCOMPARE(readAll(*c.ecl), textBytes(0x80000).repeated(2));
    TMemoryStream out;
    c.ecl->seek(7, soBeginning);
    QCOMPARE(failure([&] { c.ecl->SaveToStream(out); }), QStringLiteral("Stream read error"));
    QCOMPARE(c.ecl->position(), 7);
}

void TestEclStream::ignoreErrorsReadsZeros()
{
    QByteArray stored = threeBlocks(textBytes(0x80000));
    Container full(stored, QString());
    // The CRC field is 8 bytes into the block header. The plain size stays intact, so the block
    // can be replaced by as many zeros and the third block keeps its place.
    setU32At(stored, qsizetype(full.ecl->headers().Positions(1)) + 8, 1); // Crc32 of block 1
    Container c(stored, QString());
    TMemoryStream out;
    c.ecl->SaveToStream(out, true);
    QCOMPARE(out.bytes(), textBytes(0x80000) + QByteArray(0x80000, '\0') + textBytes(0x80000));
    QVERIFY(!failure([&] { c.ecl->SaveToStream(out); }).isEmpty());
}

void TestEclStream::hostileHeaders_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("message");
    const QString readError = QStringLiteral("Stream read error");
    QTest::newRow("BlockSize 0") << 4 << 0u << readError;
    QTest::newRow("BlockSize negative") << 4 << 0xFFFFFFF0u << readError;
    QTest::newRow("BlockSize 2 GiB") << 4 << 0x7FFFFFFFu << readError;
    // This is -128 as a signed number: added to the 128 header bytes it would put the first block
    // at 0, on top of the signature.
    QTest::newRow("CustomHeaderSize negative") << 23 << 0xFFFFFF80u << readError;
    QTest::newRow("CustomHeaderSize past the end") << 23 << 0x7FFFFFF0u << readError;
    // 128 is the block's own header, so following the link would not end.
    QTest::newRow("chain loops back") << 140 << 128u << readError;
    QTest::newRow("next header inside payload") << 140 << 150u << readError;
    QTest::newRow("trueSize beyond BlockSize") << 132 << 0x100001u << readError;
    // A wrong count is no error, in contrast to the rows above; repairsShortChain() shows how
    // opening corrects a count that the chain doesn't bear out.
    QTest::newRow("NumBlocks huge") << 12 << 0x7FFFFFFFu << QString();
    QTest::newRow("NumBlocks negative") << 12 << 0x80000000u << QString();
}

void TestEclStream::hostileHeaders()
{
    QFETCH(int, offset);
    QFETCH(quint32, value);
    QFETCH(QString, message);
    Container c(QString(), zlibNormal);
    writeAt(*c.ecl, 0, textBytes(3000));
    QByteArray stored = c.data.bytes();
    setU32At(stored, offset, value);
    // Opening and reading are both inside, so a row passes whichever of the two throws.
    QCOMPARE(failure([&] {
                 Container damaged(stored, QString());
                 readAll(*damaged.ecl);
             }),
             message);
}

void TestEclStream::linkPastTheEndRefusesWrite()
{
    Container c(QString(), zlibNormal);
    // Fills the block exactly, so the write at 0x100000 needs a new block, whose header would go
    // where the last link points. Reading has no block to follow and still works; the refused
    // write must leave the stored bytes unchanged.
    writeAt(*c.ecl, 0, QByteArray(0x100000, 'a'));
    QByteArray stored = c.data.bytes();
    setU32At(stored, 140, 0x7FFFFFF0); // the last block's link, far past the end
    Container damaged(stored, QString());
    QCOMPARE(readAll(*damaged.ecl), QByteArray(0x100000, 'a'));
    QCOMPARE(failure([&] { writeAt(*damaged.ecl, 0x100000, "b"); }), QStringLiteral("Stream write error"));
    QCOMPARE(damaged.data.bytes(), stored);
}

void TestEclStream::levelWithoutCoder()
{
    Container c(QString(), zlibNormal);
    writeAt(*c.ecl, 0, "abc");
    QByteArray stored = c.data.bytes();
    // Opening accepts the unknown level; the error comes when a block is decoded or coded. The
    // write replaces all three bytes and reports the compression error, and the stored bytes stay
    // unchanged.
    stored[20] = char(42);
    Container other(stored, QString());
    char buf[3];
    QCOMPARE(failure([&] { other.ecl->read(buf, 3); }), QStringLiteral("TECLStream.LoadBlock - decompression error."));
    QCOMPARE(failure([&] { writeAt(*other.ecl, 0, "xyz"); }),
             QStringLiteral("TECLStream.PrepareBufferForWriting - compression error in PrepareBuffer."));
    QCOMPARE(other.data.bytes(), stored);
}

void TestEclStream::shrink_data()
{
    QTest::addColumn<int>("newSize");
    QTest::addColumn<bool>("truncates");
    QTest::newRow("inside block 1") << 0x80000 + 100 << true;
    // On a boundary just the block count shrinks and the old blocks stay behind in the data.
    // Inside a block, the last one is stored anew and the data is cut after it.
    QTest::newRow("block boundary") << 0x80000 << false;
    QTest::newRow("to nothing") << 0 << false;
}

void TestEclStream::shrink()
{
    QFETCH(int, newSize);
    QFETCH(bool, truncates);
    const QByteArray plain = textBytes(0x80000) + randomBytes(0x80000) + textBytes(0x80000);
    Container c(QStringLiteral("pw"), zlibFastest);
    writeAt(*c.ecl, 0, plain);
    const int64_t storedBefore = c.data.size();
    c.ecl->seek(0, soEnd);
    c.ecl->setSize(newSize);
    QCOMPARE(c.ecl->position(), newSize);
    QCOMPARE(c.ecl->size(), newSize);
    const TECLHeadersArray &index = c.ecl->headers();
    // Rounds up: 0x80000 + 100 gives 2 blocks, 0x80000 gives 1 and 0 gives none.
    QCOMPARE(index.ItemCount(), (newSize + 0x80000 - 1) / 0x80000);
    QCOMPARE(u32At(c.data.bytes(), 12), quint32(index.ItemCount()));
    if (truncates)
        QCOMPARE(c.data.size(), int64_t(index.Items(index.ItemCount() - 1).nextHeaderNo));
    else
        QCOMPARE(c.data.size(), storedBefore);
    // On reopening, the count has to end the chain even where a link still leads to a block that
    // was dropped.
    QCOMPARE(readAll(*Container(c.data.bytes(), QStringLiteral("pw")).ecl), plain.left(newSize));
}

void TestEclStream::customHeaderArea()
{
    Container c(QString(), zlibMax, 16);
    QCOMPARE(c.data.size(), 144);
    writeAt(*c.ecl, 0, "payload");
    // 128 header bytes and 16 custom bytes. The custom size is stored, so the reopened stream
    // finds the block without being told it.
    QCOMPARE(c.ecl->headers().Positions(0), 144u);
    Container reopened(c.data.bytes(), QString());
    QCOMPARE(reopened.ecl->customHeaderSize(), 16);
    QCOMPARE(readAll(*reopened.ecl), QByteArray("payload"));
}

void TestEclStream::reloadsAfterOutsideChange()
{
    Container c(QString(), zlibMax);
    writeAt(*c.ecl, 0, "first");
    const QByteArray other = storeBytes("second content", QString(), bzipNormal);
    TMemoryStream source(other);
    // The data under the container is replaced by another container's bytes, so the index and
    // level held in memory must be read again.
    c.ecl->compressedDataStream()->LoadFromStream(source);
    QCOMPARE(c.ecl->compressionLevel(), bzipNormal);
    QCOMPARE(readAll(*c.ecl), QByteArray("second content"));
}

void TestEclStream::tooLargeRefused()
{
    Container c(QString(), zlibMax);
    // The seek itself is allowed. One byte written there would make the size 0x80000000, beyond
    // the signed 32-bit range.
    c.ecl->seek(0x7FFFFFFF, soBeginning);
    QCOMPARE(failure([&] { c.ecl->write("x", 1); }), QStringLiteral("Stream write error"));
    QCOMPARE(failure([&] { c.ecl->setSize(int64_t(0x80000000)); }),
             QStringLiteral("TECLStream.SetSize - error extending file. NewSize = 2147483648, extSize = 2147483648"));
    QCOMPARE(c.ecl->size(), 0);
}

void TestEclStream::createErrors()
{
    QCOMPARE(failure([] { TECLStream(nullptr, true, QString(), zlibMax); }),
             QStringLiteral("TECLStream.Create - data stream = nil."));
    QTemporaryDir dir;
    const QString name = dir.filePath("readonly.dat");
    {
        // Leaving this scope closes the file, so its bytes are written before the stream below
        // opens it.
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("existing bytes");
    }
    TFileStream readOnly(name, TFileStream::fmOpenRead);
    QCOMPARE(failure([&] { TECLStream(&readOnly, true, QString(), zlibMax); }),
             QStringLiteral("TECLStream.Create - error writing to data stream. May be data stream in read only mode."));
    // Opening without creating reads what is there.
    TECLStream existing(&readOnly, false, QString(), zlibMax);
    QCOMPARE(readAll(existing), QByteArray("existing bytes"));
}

void TestEclStream::headersArray()
{
    TECLHeadersArray index;
    // FindPosition() gives the last entry that starts at or before the position, but also 0 for an
    // empty array and for a position before the first entry, so 0 alone doesn't mean that an entry
    // was found.
    QCOMPARE(index.FindPosition(500), 0);
    for (uint32_t i = 0; i < 250; ++i)
        index.AppendItem(TECLHeader{i, i, i, i}, 128 + 100 * i);
    QCOMPARE(index.ItemCount(), 250);
    QVERIFY(index.AllocItemCount() >= 250);
    QCOMPARE(index.FindPosition(0), 0);
    QCOMPARE(index.FindPosition(128), 0);
    QCOMPARE(index.FindPosition(227), 0);
    // Entry i starts at 128 + 100 * i, so 227 still belongs to entry 0 and 228 is the start of
    // entry 1.
    QCOMPARE(index.FindPosition(228), 1);
    QCOMPARE(index.FindPosition(1000000), 249);
    index.SetSize(10);
    QCOMPARE(index.ItemCount(), 10);
    // Entry 11 held values before the cut to 10, so growing has to clear it rather than bring them
    // back.
    index.SetSize(12);
    QCOMPARE(index.Items(11).packedSize, 0u); // new entries are zero
    QCOMPARE(index.Positions(11), 0u);
    QCOMPARE(index.Items(9).trueSize, 9u);
    index.SetSize(0);
    QCOMPARE(index.AllocItemCount(), 0);
}

QTEST_GUILESS_MAIN(TestEclStream)
#include "tst_eclstream.moc"
