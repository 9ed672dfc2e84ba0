/*
 * Exercises the plain memory and file streams, then TECLBaseStream and TECLMemoryStream on top of
 * them. Every test builds its own streams, so the order of the tests does not matter. The base
 * stream tests wrap a TMemoryStream and then look at its bytes directly, which shows what really
 * reached the wrapped stream. The last test runs twice, with a small and a large size, to meet
 * write errors at different moments.
 */
#include "storage/eclbasestream.h"
#include "storage/eclmemorystream.h"
#include "storage/streams.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace arvena;

class TestStreams : public QObject {
    Q_OBJECT
private slots:
    void memoryStreamZeroFillsGaps();
    void memoryStreamSeekOrigins();
    void exactTransfersRaise();
    void fileStream();
    void fileStreamMissingFile();
    void baseStreamNeedsStream();
    void baseStreamCopiesKeepPositions();
    void baseStreamModified();
    void baseStreamFiles();
    void saveToFullDiskRaises_data();
    void saveToFullDiskRaises();
};

void TestStreams::memoryStreamZeroFillsGaps()
{
    TMemoryStream stream(QByteArray("abc"));
    // Seeking past the end does not grow the stream; the write at 6 does, and bytes 3 to 5 become
    // zeros.
    stream.seek(6, soBeginning);
    QCOMPARE(stream.write("z", 1), 1);
    QCOMPARE(stream.bytes(), QByteArray("abc\0\0\0z", 7));
    stream.setSize(9);
    QCOMPARE(stream.bytes(), QByteArray("abc\0\0\0z\0\0", 9));
    // The position stood at 7 after the write, so cutting the stream to 2 bytes must pull it back
    // to the new end.
    stream.setSize(2);
    QCOMPARE(stream.position(), 2);
    QCOMPARE(stream.bytes(), QByteArray("ab"));
}

void TestStreams::memoryStreamSeekOrigins()
{
    TMemoryStream stream(QByteArray("0123456789"));
    QCOMPARE(stream.seek(-3, soEnd), 7);
    QCOMPARE(stream.seek(2, soCurrent), 9);
    // 9 - 20 would be negative, so the position stops at 0.
    QCOMPARE(stream.seek(-20, soCurrent), 0);
    char buf[20];
    stream.seek(8, soBeginning);
    // Only bytes 8 and 9 are left: read returns the short count, and 0 at the end, without
    // raising.
    QCOMPARE(stream.read(buf, 20), 2);
    QCOMPARE(stream.read(buf, 20), 0);
}

void TestStreams::exactTransfersRaise()
{
    TMemoryStream stream(QByteArray("abc"));
    char buf[4];
    try {
        // readBuffer wants all 4 bytes and only 3 exist, so it raises where read would return 3.
        stream.readBuffer(buf, 4);
        QFAIL("no exception");
    } catch (const EReadError &e) {
        QCOMPARE(e.message(), QStringLiteral("Stream read error"));
    }
    QCOMPARE(EWriteError().message(), QStringLiteral("Stream write error"));
}

void TestStreams::fileStream()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("a.bin");
    {
        // The inner scope destroys the writer before the same file is opened for reading.
        TFileStream out(name, TFileStream::fmCreate);
        out.writeBuffer("hello", 5);
        out.seek(8, soBeginning);
        out.writeBuffer("!", 1);
        QCOMPARE(out.size(), 9);
    }
    TFileStream in(name, TFileStream::fmOpenRead);
    QByteArray buf(9, 'x');
    in.readBuffer(buf.data(), 9);
    QCOMPARE(buf, QByteArray("hello\0\0\0!", 9));
    // A plain write to a stream opened for reading reports 0 bytes instead of raising.
    QCOMPARE(in.write("x", 1), 0);
}

void TestStreams::fileStreamMissingFile()
{
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(EFOpenError, TFileStream(dir.filePath("missing"), TFileStream::fmOpenRead));
}

void TestStreams::baseStreamNeedsStream()
{
    try {
        TECLBaseStream stream(nullptr);
        QFAIL("no exception");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), QStringLiteral("TECLBaseStream.Create - Stream = nil."));
    }
}

void TestStreams::baseStreamCopiesKeepPositions()
{
    TMemoryStream data(QByteArray("0123456789"));
    TECLBaseStream stream(&data);
    stream.seek(4, soBeginning);
    TMemoryStream dest(QByteArray("ab"));
    dest.seek(1, soBeginning);
    // The whole content is saved although the stream stands at 4. It lands at dest's position 1,
    // over the "b", and both positions are then put back.
    stream.SaveToStream(dest);
    QCOMPARE(dest.bytes(), QByteArray("a0123456789"));
    QCOMPARE(dest.position(), 1);
    QCOMPARE(stream.position(), 4);

    TMemoryStream source(QByteArray("xyz"));
    source.seek(2, soBeginning);
    // Loading replaces the content, so the ten old bytes shrink to three, and it takes the source
    // from its start, not from position 2.
    stream.LoadFromStream(source);
    QCOMPARE(data.bytes(), QByteArray("xyz"));
    QCOMPARE(source.position(), 2);

    TMemoryStream more(QByteArray("0123"));
    more.seek(3, soBeginning);
    stream.seek(0, soEnd);
    // A count of 0 means the whole source from its beginning, so 4 bytes are copied although the
    // source stands at 3. They go to the current position, hence the seek to the end before.
    QCOMPARE(stream.CopyFrom(more, 0), 4);
    QCOMPARE(data.bytes(), QByteArray("xyz0123"));
}

void TestStreams::baseStreamModified()
{
    TMemoryStream data;
    TECLBaseStream stream(&data);
    QVERIFY(!stream.modified());
    stream.write("a", 0);
    QVERIFY(!stream.modified());
    stream.write("a", 1);
    QVERIFY(stream.modified());
    stream.setModified(false);
    // The size is already 1, so nothing changes and the flag must stay clear.
    stream.setSize(1);
    QVERIFY(!stream.modified());
    stream.setSize(0);
    QVERIFY(stream.modified());
}

void TestStreams::baseStreamFiles()
{
    QTemporaryDir dir;
    TMemoryStream data(QByteArray("file content"));
    TECLBaseStream stream(&data);
    QList<double> progress;
    // Only the first and last reports are fixed; the steps between are left open.
    stream.setOnProgress([&](TECLBaseStream *, double p) { progress << p; });
    stream.SaveToFile(dir.filePath("f"));
    QCOMPARE(progress.first(), 0.0);
    QCOMPARE(progress.last(), 100.0);
    TMemoryStream other;
    TECLBaseStream reader(&other);
    reader.LoadFromFile(dir.filePath("f"));
    QCOMPARE(other.bytes(), QByteArray("file content"));
}

void TestStreams::saveToFullDiskRaises_data()
{
    QTest::addColumn<int>("size");
    // Small enough to wait in the file's buffer until the closing flush, and
    // large enough to be written at once.
    QTest::newRow("buffered") << 100;
    QTest::newRow("written through") << (3 << 20);
}

void TestStreams::saveToFullDiskRaises()
{
    QFETCH(int, size);
    // Writes to this device fail as on a full disk, and not every system has it.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    TMemoryStream data(bytes);
    TECLBaseStream stream(&data);
    QVERIFY_THROWS_EXCEPTION(EWriteError, stream.SaveToFile(QStringLiteral("/dev/full")));

    TECLMemoryStream container(QStringLiteral("x"), zlibFastest);
    container.LoadFromStream(data);
    // The container's own save and that of its compressed stream must report the failure too.
    QVERIFY_THROWS_EXCEPTION(EWriteError, container.SaveToFile(QStringLiteral("/dev/full")));
    QVERIFY_THROWS_EXCEPTION(EWriteError, container.compressedDataStream()->SaveToFile(QStringLiteral("/dev/full")));
}

QTEST_GUILESS_MAIN(TestStreams)
#include "tst_streams.moc"
