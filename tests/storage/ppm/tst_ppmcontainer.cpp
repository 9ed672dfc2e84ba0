/*
 * Writes generated text into a ppmNormal container, walks the block headers in the stored bytes
 * and then reads the text back through the same container. This checks the stored layout as well
 * as the round trip, so a change made alike to writing and reading would still be noticed.
 */
#include "storage/eclmemorystream.h"

#include <QRandomGenerator>
#include <QTest>

using namespace arvena;

// A stored file at the level the system writes blobs with: 2.5 MiB of
// document text in a ppmNormal container, coded block by block.
class TestPpmContainer : public QObject {
    Q_OBJECT

private slots:
    void ppmNormalContainerRoundTrip();
};

namespace {

QByteArray documentText(int size)
{
    static const char *const words[] = {"Umowa",  "nr",        "faktura", "kontrahent", "zażółć", "gęślą",  "jaźń",
                                        "termin", "płatności", "dni",     "PLN",        "netto",  "brutto", "\r\n"};
    // The fixed seed gives the same text on each run.
    QRandomGenerator rng(42);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        out += words[rng.bounded(int(std::size(words)))];
        out += rng.bounded(6) == 0 ? QByteArray::number(rng.bounded(10000)) + ' ' : QByteArray(" ");
    }
    // The last word may run past the size; the cut can split a UTF-8 letter, which doesn't matter
    // for bytes.
    out.truncate(size);
    return out;
}

uint32_t le32(const QByteArray &b, qsizetype at)
{
    // The top byte is cast before the shift, since shifting an int by 24 could reach the sign bit.
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

} // namespace

void TestPpmContainer::ppmNormalContainerRoundTrip()
{
    const QByteArray plain = documentText(0x280000);
    TECLMemoryStream container(QString(), ppmNormal);
    container.writeBuffer(plain.constData(), plain.size());
    QCOMPARE(container.size(), plain.size());

    TECLBaseStream *stored = container.compressedDataStream();
    QVERIFY(stored);
    QByteArray bytes(stored->size(), '\0');
    stored->setPosition(0);
    stored->readBuffer(bytes.data(), bytes.size());
    QVERIFY(bytes.startsWith("AACS"));
    QVERIFY(bytes.size() < plain.size() / 3);

    // Three blocks of 1 MiB, 1 MiB and 0.5 MiB, each a PPM payload of order 5 and 25 MiB.
    qsizetype header = 128;
    // They add up to 0x280000, the length of the plain text.
    const uint32_t trueSizes[] = {0x100000, 0x100000, 0x80000};
    for (uint32_t trueSize : trueSizes) {
        // Offsets within a block header: 4 holds the plain size, 12 the absolute position of the
        // next header, and 16 is where the payload starts with its parameter word.
        QCOMPARE(le32(bytes, header + 4), trueSize);
        QCOMPARE(bytes.mid(header + 16, 4), QByteArray::fromHex("84610000"));
        header = le32(bytes, header + 12);
    }
    // The last link points just past the final block, so nothing follows it.
    QCOMPARE(header, bytes.size());

    QByteArray back(plain.size(), '\0');
    // Writing left the position at the end, so it is set back before reading.
    container.setPosition(0);
    container.readBuffer(back.data(), back.size());
    QVERIFY(back == plain);
}

QTEST_GUILESS_MAIN(TestPpmContainer)
#include "tst_ppmcontainer.moc"
