/*
 * Checks TECLMemoryStream, whose own read, write and seek work on plain content while
 * compressedDataStream() gives the stored form of the same content. load() and plainOf() use the
 * plain side and storedOf() the stored side, so a test can put content in on one side and examine
 * it on the other. Encryption and level are also changed on filled streams, and the content has to
 * survive. Stored bytes are checked at fixed offsets: 4 for the block size, 12 for the block
 * count, 20 for the level and 22 for the encryption flag.
 */
#include "containerfixture.h"

#include "storage/eclmemorystream.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace arvena;
using namespace arvena::test;

Q_DECLARE_METATYPE(arvena::TECLCompressionLevel)

namespace {

QByteArray storedOf(TECLMemoryStream &stream)
{
    TMemoryStream out;
    stream.compressedDataStream()->SaveToStream(out);
    return out.bytes();
}

void load(TECLMemoryStream &stream, const QByteArray &plain)
{
    TMemoryStream source(plain);
    stream.LoadFromStream(source);
}

QByteArray plainOf(TECLMemoryStream &stream)
{
    TMemoryStream out;
    stream.SaveToStream(out);
    return out.bytes();
}

} // namespace

// Streams are local to each test, so none relies on another having run.
class TestEclMemoryStream : public QObject {
    Q_OBJECT
private slots:
    void newEncryptedIsHeaderOnly();
    void storeAndLoad_data();
    void storeAndLoad();
    void blocksOfLoadedContent();
    void readNearTheEnd();
    void plainTextPassesThrough();
    void otherPasswordFails();
    void encryptedSetting();
    void compressionLevelSetting_data();
    void compressionLevelSetting();
    void storedLevelGoverns();
    void seekBeyondEndThenWrite();
    void clearAndSetSize();
    void files();
    void progress();
};

void TestEclMemoryStream::newEncryptedIsHeaderOnly()
{
    // A password alone turns encryption on, without setEncrypted(). The header is written at once,
    // so an empty stream already stores 128 bytes.
    TECLMemoryStream stream(QStringLiteral("pw"), ppmNormal);
    QCOMPARE(stream.compressedDataStream()->size(), 128);
    QVERIFY(stream.encrypted());
    QCOMPARE(stream.size(), 0);
    QCOMPARE(stream.packedSize(), 128);
}

void TestEclMemoryStream::storeAndLoad_data()
{
    QTest::addColumn<TECLCompressionLevel>("level");
    QTest::addColumn<QString>("password");
    for (int l = zlibFastest; l <= bzipMax; ++l) {
        QTest::addRow("level %d encrypted", l)
            << TECLCompressionLevel(l) << QStringLiteral("5E3F90B2C7A14D68E0B9F2A6D1C3E857");
        QTest::addRow("level %d plain", l) << TECLCompressionLevel(l) << QString();
    }
}

void TestEclMemoryStream::storeAndLoad()
{
    QFETCH(TECLCompressionLevel, level);
    QFETCH(QString, password);
    // 700,000 bytes need two blocks where the block size is 0x80000 (524,288 + 175,712) and one
    // where it is larger, so both cases occur.
    const QByteArray plain = textBytes(400000) + randomBytes(300000, 11);
    const QByteArray stored = storeBytes(plain, password, level);
    QVERIFY(stored.size() < plain.size());
    // loadBytes() opens with its default level zlibMax whatever level was stored, so the header's
    // level has to win. Its setEncrypted(true) has no effect for the rows without a password.
    QCOMPARE(loadBytes(stored, password), plain);
}

void TestEclMemoryStream::blocksOfLoadedContent()
{
    const QByteArray plain = randomBytes(0x280000, 4);
    TECLMemoryStream stream(QStringLiteral("pw"), zlibNormal);
    stream.setEncrypted(true);
    load(stream, plain);
    const QByteArray stored = storedOf(stream);
    // Walk the chain: 1 MiB, 1 MiB, 0.5 MiB, each header right after the payload before it.
    qsizetype pos = 128;
    const quint32 sizes[] = {0x100000, 0x100000, 0x80000};
    for (quint32 trueSize : sizes) {
        // Fields of a block header, counted from pos: packed size at 0, plain size at 4, position
        // of the next header at 12; the payload starts at 16.
        QCOMPARE(u32At(stored, pos + 4), trueSize);
        const quint32 next = u32At(stored, pos + 12);
        QCOMPARE(next, quint32(pos + 16 + u32At(stored, pos)));
        pos = next;
    }
    QCOMPARE(pos, stored.size());
    QCOMPARE(u32At(stored, 12), 3u);

    TMemoryStream dest(QByteArray("xy"));
    // Saving starts at the destination's position and then puts the position back: the x stays,
    // the y is overwritten, and the position is 1 again.
    dest.seek(1, soBeginning);
    stream.SaveToStream(dest);
    QCOMPARE(dest.position(), 1);
    QCOMPARE(dest.bytes(), QByteArray("x") + plain);
}

void TestEclMemoryStream::readNearTheEnd()
{
    TECLMemoryStream stream(QString(), zlibMax);
    load(stream, textBytes(1000));
    stream.seek(-4, soEnd);
    QByteArray buf(10, '#');
    QCOMPARE(stream.read(buf.data(), 10), 4);
    QCOMPARE(buf, textBytes(1000).right(4) + QByteArray(6, '#'));
    QCOMPARE(stream.read(buf.data(), 10), 0);
}

void TestEclMemoryStream::plainTextPassesThrough()
{
    // Bytes without the container's signature are taken as plain content, even when a password is
    // set.
    const QByteArray text = textBytes(3000);
    QCOMPARE(loadBytes(text, QStringLiteral("pw")), text);
}

void TestEclMemoryStream::otherPasswordFails()
{
    const QByteArray stored = storeBytes("secret", QStringLiteral("one"), zlibMax);
    try {
        loadBytes(stored, QStringLiteral("two"));
        QFAIL("no exception");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), QStringLiteral("TECLStream.LoadHeaders - invalid password."));
    }
}

void TestEclMemoryStream::encryptedSetting()
{
    TECLMemoryStream noPassword(QString(), bzipNormal);
    load(noPassword, "text");
    noPassword.setEncrypted(true);
    // Without a password the request is dropped silently, and level and content stay as they were.
    QVERIFY(!noPassword.encrypted());
    QCOMPARE(noPassword.compressionLevel(), bzipNormal);
    QCOMPARE(plainOf(noPassword), QByteArray("text"));

    TECLMemoryStream stream(QStringLiteral("pw"), zlibMax);
    load(stream, "content");
    // Switching rewrites what is stored. The object keeps its password, so encryption can be
    // turned on again without giving it anew.
    stream.setEncrypted(false);
    QVERIFY(!stream.encrypted());
    QCOMPARE(storedOf(stream)[22], '\0');
    QCOMPARE(plainOf(stream), QByteArray("content"));
    stream.setEncrypted(true);
    QVERIFY(stream.encrypted());
    QCOMPARE(loadBytes(storedOf(stream), QStringLiteral("pw")), QByteArray("content"));
}

void TestEclMemoryStream::compressionLevelSetting_data()
{
    QTest::addColumn<TECLCompressionLevel>("from");
    QTest::addColumn<TECLCompressionLevel>("to");
    QTest::newRow("zlibNormal to bzipMax") << zlibNormal << bzipMax;
    QTest::newRow("bzipFastest to zlibMax") << bzipFastest << zlibMax;
    QTest::newRow("zlibMax to none") << zlibMax << eclNone;
}

void TestEclMemoryStream::compressionLevelSetting()
{
    QFETCH(TECLCompressionLevel, from);
    QFETCH(TECLCompressionLevel, to);
    // One byte over 2 MiB, so the blocks must be cut anew: zlibNormal needs three of up to
    // 0x100000 bytes, bzipMax two of up to 0x180000.
    const QByteArray plain = textBytes(0x200001);
    TECLMemoryStream stream(QStringLiteral("pw"), from);
    load(stream, plain);
    stream.setCompressionLevel(to);
    QCOMPARE(stream.compressionLevel(), to);
    const QByteArray stored = storedOf(stream);
    // Without compression there is no header, hence no level byte to look at.
    if (to == eclNone)
        QCOMPARE(stored, plain);
    else
        QCOMPARE(quint8(stored[20]), quint8(to));
    QCOMPARE(plainOf(stream), plain);
}

void TestEclMemoryStream::storedLevelGoverns()
{
    const QByteArray stored = storeBytes(textBytes(0x90000), QStringLiteral("pw"), zlibFastest);
    TECLMemoryStream stream(QStringLiteral("pw"), bzipMax);
    TMemoryStream source(stored);
    stream.compressedDataStream()->LoadFromStream(source);
    QCOMPARE(stream.compressionLevel(), zlibFastest);
    QCOMPARE(plainOf(stream), textBytes(0x90000));
    // Further writes keep the stored level and block size.
    stream.seek(0, soEnd);
    stream.write("tail", 4);
    QCOMPARE(quint8(storedOf(stream)[20]), quint8(zlibFastest));
    QCOMPARE(u32At(storedOf(stream), 4), 0x80000u);
}

void TestEclMemoryStream::seekBeyondEndThenWrite()
{
    TECLMemoryStream stream(QStringLiteral("pw"), zlibFastest);
    load(stream, "abc");
    // The seek may go past the end. After the write, positions 3 to 12 hold zeros and the size is
    // 14.
    QCOMPARE(stream.seek(stream.size() + 10, soBeginning), 13);
    QCOMPARE(stream.write("z", 1), 1);
    QCOMPARE(stream.size(), 14);
    QCOMPARE(plainOf(stream), QByteArray("abc") + QByteArray(10, '\0') + "z");

    // Across blocks as well.
    stream.seek(0x80000 * 2 + 5, soBeginning);
    stream.write("y", 1);
    QCOMPARE(plainOf(stream),
             QByteArray("abc") + QByteArray(10, '\0') + "z" + QByteArray(0x100000 + 5 - 14, '\0') + "y");
}

void TestEclMemoryStream::clearAndSetSize()
{
    TECLMemoryStream stream(QString(), zlibMax);
    load(stream, textBytes(5000));
    stream.setSize(10);
    QCOMPARE(plainOf(stream), textBytes(10));
    // Growing again must give zeros, not the text that stood there before the cut.
    stream.setSize(20);
    QCOMPARE(plainOf(stream), textBytes(10) + QByteArray(10, '\0'));
    stream.Clear();
    QCOMPARE(stream.size(), 0);
    QCOMPARE(stream.position(), 0);
}

void TestEclMemoryStream::files()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("config.dat");
    {
        TECLMemoryStream stream(QStringLiteral("pw"), zlibMax);
        stream.setEncrypted(true);
        load(stream, "[Database]\r\nServer=x\r\n");
        // This writes the stored form, whereas SaveToFile() of the stream itself, used below,
        // writes plain text.
        stream.compressedDataStream()->SaveToFile(name);
    }
    TECLMemoryStream stream(QStringLiteral("pw"), zlibMax);
    stream.compressedDataStream()->LoadFromFile(name);
    QCOMPARE(plainOf(stream), QByteArray("[Database]\r\nServer=x\r\n"));
    stream.SaveToFile(dir.filePath("plain.ini"));
    TECLMemoryStream again(QString(), eclNone);
    again.LoadFromFile(dir.filePath("plain.ini"));
    QCOMPARE(plainOf(again), QByteArray("[Database]\r\nServer=x\r\n"));
}

void TestEclMemoryStream::progress()
{
    TECLMemoryStream stream(QString(), zlibFastest);
    QList<double> steps;
    stream.setOnProgress([&](TECLBaseStream *, double percent) { steps << percent; });
    load(stream, textBytes(0x180000));
    QCOMPARE(steps.first(), 0.0);
    QCOMPARE(steps.last(), 100.0);
    // Percentages must not go back, though equal neighbours are allowed.
    QVERIFY(std::is_sorted(steps.begin(), steps.end()));
    QVERIFY(steps.size() >= 5); // start, three chunks of one block, end
}

QTEST_GUILESS_MAIN(TestEclMemoryStream)
#include "tst_eclmemorystream.moc"
