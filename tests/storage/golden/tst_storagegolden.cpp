/*
 * Holds the PPM coder, the cipher and the container against recorded data. The _data functions
 * turn the rows of table files into test rows, and the input names in them are resolved to bytes
 * by input(). Each test then works in both directions: PPM payloads and cipher pieces are coded,
 * compared and decoded again, while containers are first read and then, for the PPM levels,
 * written anew. Missing files end the run, so a test never passes for lack of data.
 */
#include "storage/cipher.h"
#include "storage/eclmemorystream.h"
#include "storage/ppm/ppmd.h"
#include "tests/support/testdata.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <map>

using namespace arvena;
using arvena::test::testDataPath;

// Recorded payloads, cipher vectors and containers (how each was obtained is
// in tests/data/storage/README.md): any change of the PPM model, the cipher's
// chaining or the container layout changes bytes that readers elsewhere
// depend on, so it must fail here.
class TestStorageGolden : public QObject {
    Q_OBJECT

private slots:
    void ppmPayloads_data();
    void ppmPayloads();
    void cipherKeyOfConfigurationPassword();
    void cipherPieces_data();
    void cipherPieces();
    void containers_data();
    void containers();
};

namespace {

// Shared by the cipher vectors and the containers whose names end in "-password"; the recordings
// hold only for this value.
const QString configPassword = QStringLiteral("5EC10D9C16CE0BE1078D59BB87F6D6C6");

// The model order and memory size given to ppm::compress; ppmNormal, for example, codes with order
// 5 and 25 MiB.
struct PpmLevel {
    int order;
    int memoryMiB;
};
const std::map<QString, PpmLevel> ppmLevels = {{"ppmFastest", {2, 10}}, {"ppmNormal", {5, 25}}, {"ppmMax", {13, 100}}};
// Keyed by the part of a container's name before its first hyphen; at() throws for a name that is
// not listed.
const std::map<QString, TECLCompressionLevel> containerLevels = {
    {"zlibFastest", zlibFastest}, {"zlibNormal", zlibNormal}, {"zlibMax", zlibMax},
    {"ppmFastest", ppmFastest},   {"ppmNormal", ppmNormal},   {"ppmMax", ppmMax},
    {"bzipFastest", bzipFastest}, {"bzipNormal", bzipNormal}, {"bzipMax", bzipMax}};

QByteArray dataFile(const QString &relative)
{
    QFile file(testDataPath(QStringLiteral("storage/") + relative));
    // Aborts the whole program, so that a missing file is not mistaken for an empty one.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(file.fileName()));
    return file.readAll();
}

// The recorded lines of a table file, split at blanks; "#" starts a comment.
QList<QList<QByteArray>> tableRows(const QString &relative)
{
    QList<QList<QByteArray>> rows;
    for (const QByteArray &line : dataFile(relative).split('\n')) {
        // simplified() folds runs of blanks and drops a trailing carriage return. An empty line
        // still splits into one empty field, so first() is valid below.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (!fields.first().isEmpty() && !fields.first().startsWith('#'))
            rows.append(fields);
    }
    return rows;
}

// text.txt repeated to 1 MiB, with byte i replaced by 7i mod 256 wherever the
// top byte of i * 2654435761 (mod 2^32) is 0: long repeats with sparse noise.
QByteArray mixedBlock(const QByteArray &text)
{
    QByteArray out(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        // The product must wrap at 32 bits, hence the unsigned types. Index 0 gives 0 and is
        // noise; index 1 has the top byte 0x9E and keeps its text byte; index 233 is noise again
        // and becomes 1631 mod 256 = 95. The text must not be empty, since its size is the
        // divisor.
        const bool noise = (uint32_t(i) * 2654435761u) >> 24 == 0;
        out[i] = noise ? char((i * 7) & 0xFF) : text.at(i % text.size());
    }
    return out;
}

QByteArray input(const QByteArray &name)
{
    // Built once, on the first call, and shared by all later rows.
    static const std::map<QByteArray, QByteArray> inputs = [] {
        const QByteArray text = dataFile("inputs/text.txt");
        return std::map<QByteArray, QByteArray>{{"one-byte", "a"},
                                                {"short", "abracadabra"},
                                                {"text", text},
                                                {"binary", dataFile("inputs/binary.bin")},
                                                {"mixed-1mib", mixedBlock(text)}};
    }();
    const auto it = inputs.find(name);
    // An unknown name gives an empty array, which ppmPayloads rejects before coding.
    return it == inputs.end() ? QByteArray() : it->second;
}

QByteArray asBytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

} // namespace

void TestStorageGolden::ppmPayloads_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("level");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QByteArray>("sha256");
    // The fields are input name, level name, payload size and SHA-256 in hex.
    for (const QList<QByteArray> &f : tableRows("ppm-sha256.txt"))
        QTest::addRow("%s %s", f[0].constData(), f[1].constData())
            << f[0] << QString::fromLatin1(f[1]) << qsizetype(f[2].toLongLong()) << f[3];
}

void TestStorageGolden::ppmPayloads()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, level);
    QFETCH(qsizetype, size);
    QFETCH(QByteArray, sha256);
    // The fetched variable hides the function of the same name, so the call needs the global
    // scope.
    const QByteArray plain = ::input(input);
    QVERIFY(!plain.isEmpty());
    const PpmLevel &l = ppmLevels.at(level);

    const QByteArray payload = asBytes(ppm::compress(reinterpret_cast<const uint8_t *>(plain.constData()),
                                                     size_t(plain.size()), l.order, l.memoryMiB));
    QCOMPARE(payload.size(), size);
    // toHex() writes lower-case digits, so the table must hold them in lower case as well.
    QCOMPARE(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex(), sha256);

    std::vector<uint8_t> decoded;
    // The decoder gets the plain size but neither order nor memory, so it must manage without
    // being told the level.
    QVERIFY(ppm::decompress(reinterpret_cast<const uint8_t *>(payload.constData()), size_t(payload.size()),
                            size_t(plain.size()), decoded));
    QCOMPARE(asBytes(decoded), plain);

    const QString file = QStringLiteral("ppm/%1-%2.ppm").arg(QString::fromLatin1(input), level);
    // Where the payload is also stored whole, it is compared byte by byte; the other rows rest on
    // size and hash.
    if (QFile::exists(testDataPath(QStringLiteral("storage/") + file)))
        QCOMPARE(payload, dataFile(file));
}

void TestStorageGolden::cipherKeyOfConfigurationPassword()
{
    std::map<QByteArray, QByteArray> values;
    // The table mixes two kinds of rows: "key" and "iv" with one value each, and pieces with three
    // fields. All go into the map, but only the first two are looked up.
    for (const QList<QByteArray> &f : tableRows("cipher-vectors.txt"))
        values[f[0]] = f[1];
    const TCipher_Rijndael cipher(configPassword);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(cipher.key().data()), 16).toHex(), values.at("key"));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(cipher.vector().data()), 16).toHex(), values.at("iv"));
}

void TestStorageGolden::cipherPieces_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("coded");
    for (const QList<QByteArray> &f : tableRows("cipher-vectors.txt")) {
        // Three fields mark a piece: its label, the plain bytes and the coded bytes, both in hex.
        // This leaves out the key and iv rows.
        if (f.size() == 3)
            QTest::addRow("%s bytes", f[0].constData()) << QByteArray::fromHex(f[1]) << QByteArray::fromHex(f[2]);
    }
}

void TestStorageGolden::cipherPieces()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, coded);
    QByteArray bytes = plain;
    // Coding works in place and keeps the length. Each direction uses a new cipher object, so
    // decoding starts from the same state as encoding did.
    TCipher_Rijndael(configPassword).EncodeBuffer(bytes.data(), size_t(bytes.size()));
    QCOMPARE(bytes.toHex(), coded.toHex());
    TCipher_Rijndael(configPassword).DecodeBuffer(bytes.data(), size_t(bytes.size()));
    QCOMPARE(bytes.toHex(), plain.toHex());
}

void TestStorageGolden::containers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");
    for (const QList<QByteArray> &f : tableRows("containers.txt"))
        QTest::newRow(f[0].constData()) << QString::fromLatin1(f[0]) << f[1];
}

// Every recorded container reads back to its plain content; those of the PPM
// levels, whose coder is ours, are also written again byte for byte (zlib and
// bzip2 payloads are the system libraries' to choose).
void TestStorageGolden::containers()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    const QByteArray stored = dataFile(QStringLiteral("containers/%1.ecl").arg(name));
    const QByteArray plain = ::input(input);
    const QString password = name.endsWith(QStringLiteral("-password")) ? configPassword : QString();
    const QString levelName = name.section(u'-', 0, 0);
    const TECLCompressionLevel level = containerLevels.at(levelName);

    TECLMemoryStream reader(password, level);
    TMemoryStream storedStream(stored);
    // Loading through the compressed stream takes the stored bytes as they are; LoadFromStream on
    // the container itself, as used by the writer below, would code them as plain content.
    reader.compressedDataStream()->LoadFromStream(storedStream);
    QCOMPARE(reader.compressionLevel(), level);
    QCOMPARE(reader.encrypted(), !password.isEmpty());
    TMemoryStream readBack;
    reader.SaveToStream(readBack);
    QCOMPARE(readBack.bytes(), plain);

    if (!levelName.startsWith(QStringLiteral("ppm")))
        return;
    TECLMemoryStream writer(password, level);
    // Set before the content is loaded, because the loading codes it. It is set for containers
    // without a password too, whose reader must report encrypted() as false.
    writer.setEncrypted(true);
    TMemoryStream source(plain);
    writer.LoadFromStream(source);
    TMemoryStream written;
    // The compressed stream gives out the coded bytes, where saving the container itself would
    // give the plain content.
    writer.compressedDataStream()->SaveToStream(written);
    QCOMPARE(written.bytes(), stored);
}

QTEST_GUILESS_MAIN(TestStorageGolden)
#include "tst_storagegolden.moc"
