#include "containerfixture.h"

#include "storage/eclstream.h"

#include <QtTest>

#include <memory>

using namespace arvena;
using namespace arvena::test;

Q_DECLARE_METATYPE(arvena::TECLCompressionLevel)

namespace {

// One write of `bytes` at `position` (past the end: the gap fills with zeros).
struct Write {
    int64_t position;
    QByteArray bytes;
};
using Writes = QList<Write>;

// The stored bytes after the writes, coded on `threads` threads.
QByteArray storedAfter(const Writes &writes, const QString &password, TECLCompressionLevel level, int threads)
{
    TMemoryStream data;
    TECLStream ecl(&data, true, password, level);
    ecl.setCodingThreads(threads);
    for (const Write &w : writes) {
        ecl.seek(w.position, soBeginning);
        ecl.writeBuffer(w.bytes.constData(), w.bytes.size());
    }
    return data.bytes();
}

// The plain content of stored bytes, read whole on `threads` threads.
QByteArray readBack(const QByteArray &stored, const QString &password, int threads)
{
    TMemoryStream data(stored);
    TECLStream ecl(&data, false, password, zlibMax);
    ecl.setCodingThreads(threads);
    TMemoryStream plain;
    ecl.SaveToStream(plain);
    return plain.bytes();
}

// What the writes leave as plain content.
QByteArray expectedPlain(const Writes &writes)
{
    QByteArray plain;
    for (const Write &w : writes) {
        if (plain.size() < w.position + w.bytes.size())
            plain.resize(w.position + w.bytes.size(), '\0');
        plain.replace(w.position, w.bytes.size(), w.bytes);
    }
    return plain;
}

constexpr int64_t MiB = 1024 * 1024;

} // namespace

class TestParallelCoding : public QObject {
    Q_OBJECT
private slots:
    // The blocks of one write are coded on several threads; the container
    // must come out byte for byte as when they are coded one after another.
    void sameBytesAsSequential_data()
    {
        QTest::addColumn<TECLCompressionLevel>("level");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Writes>("writes");
        const QByteArray mixed = textBytes(2 * MiB + 100) + randomBytes(MiB + 777, 7);
        QTest::newRow("ppm, encrypted, text and noise in one write") << ppmNormal << "klucz" << Writes{{0, mixed}};
        QTest::newRow("zlib, plain, several writes")
            << zlibNormal << "" << Writes{{0, mixed}, {MiB + 5, textBytes(MiB)}};
        // Noise over text makes the blocks grow: the chain after them moves.
        QTest::newRow("bzip, encrypted, unaligned overwrite that moves the chain")
            << bzipFastest << "klucz" << Writes{{0, textBytes(6 * MiB)}, {MiB / 2 + 3, randomBytes(2 * MiB, 3)}};
        QTest::newRow("ppm, write past the end")
            << ppmFastest << "klucz" << Writes{{0, textBytes(MiB / 3)}, {3 * MiB + 11, mixed.left(2 * MiB)}};
    }
    void sameBytesAsSequential()
    {
        QFETCH(TECLCompressionLevel, level);
        QFETCH(QString, password);
        QFETCH(Writes, writes);
        const QByteArray sequential = storedAfter(writes, password, level, 1);
        QCOMPARE(storedAfter(writes, password, level, 8), sequential);
        const QByteArray plain = expectedPlain(writes);
        QVERIFY(readBack(sequential, password, 8) == plain);
        QVERIFY(readBack(sequential, password, 1) == plain);
    }

    // A damaged block in the middle of a large read fails the same way,
    // whether it is decoded alone or among others.
    void damagedBlockAmongOthers()
    {
        QByteArray stored = storedAfter({{0, textBytes(6 * MiB)}}, "klucz", zlibNormal, 1);
        TMemoryStream data(stored);
        TECLStream ecl(&data, false, "klucz", zlibNormal);
        const uint32_t third = ecl.headers().Positions(2) + 30;
        stored[qsizetype(third)] = char(stored[qsizetype(third)] ^ 0x5A);
        const QString alone = failure([&] { readBack(stored, "klucz", 1); });
        QVERIFY(!alone.isEmpty());
        QCOMPARE(failure([&] { readBack(stored, "klucz", 8); }), alone);

        // Errors ignored: the damaged block reads as zeros, the others as they were.
        TMemoryStream damaged(stored);
        TECLStream reader(&damaged, false, "klucz", zlibNormal);
        reader.setCodingThreads(8);
        TMemoryStream plain;
        reader.SaveToStream(plain, true);
        QByteArray expected = textBytes(6 * MiB);
        expected.replace(2 * MiB, MiB, QByteArray(MiB, '\0'));
        QVERIFY(plain.bytes() == expected);
    }
};

QTEST_GUILESS_MAIN(TestParallelCoding)
#include "tst_parallelcoding.moc"
