/*
 * Checks blockCrc() and TCipher_Rijndael, largely against known values. A password is turned into
 * code-page bytes, their RIPEMD-128 digest is the 16-byte AES key, and the key together with a
 * start vector codes a buffer in place. aesVector() covers the library alone, and pieceShapes()
 * then uses that library to rebuild the cipher's output by hand. Each piece is coded by a fresh
 * object or after resetVector(), so that it begins from the start vector.
 */
#include "storage/blockcrc.h"
#include "storage/cipher.h"

#include <QtTest>

#include <cryptopp/aes.h>
#include <cryptopp/ripemd.h>

using namespace arvena;

namespace {

QByteArray hex(const TCipher_Rijndael::Block &block)
{
    return QByteArray(reinterpret_cast<const char *>(block.data()), int(block.size())).toHex();
}

} // namespace

// Each test makes its own ciphers, so none depends on the order of the slots.
class TestBlockCrcCipher : public QObject {
    Q_OBJECT
private slots:
    void blockCrc_data();
    void blockCrc();
    void blockCrcContinues();
    void blockCrcOfNoBytesKeepsRegister();
    void ripemd128Vectors_data();
    void ripemd128Vectors();
    void aesVector();
    void configurationPasswordKey();
    void passwordBytes_data();
    void passwordBytes();
    void bestFitGivesTheSameKey();
    void roundTrip_data();
    void roundTrip();
    void pieceShapes();
    void samePrefixSameOutput();
    void wrongPasswordGivesOtherBytes();
};

void TestBlockCrcCipher::blockCrc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    QTest::newRow("abc") << QByteArray("abc") << quint32(0xCA6598D0);
    // The register starts at 0 and zero bytes leave it there, so this row and the next agree: the
    // CRC can't tell a run of zero bytes from no bytes, and a length has to be checked apart from
    // it.
    QTest::newRow("nothing") << QByteArray() << quint32(0);
    // Not the usual CRC-32 (0x352441C2 for "abc"): no initial or final complement.
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << quint32(0);
}

void TestBlockCrcCipher::blockCrc()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    // Qualified because the unqualified name would find the test method itself.
    QCOMPARE(arvena::blockCrc(data.constData(), size_t(data.size())), crc);
}

void TestBlockCrcCipher::blockCrcContinues()
{
    // The result for one piece is the start register for the next, with nothing to undo in
    // between: "ab" and then "c" gives the value of "abc".
    const uint32_t ab = arvena::blockCrc("ab", 2);
    QCOMPARE(arvena::blockCrc("c", 1, ab), quint32(0xCA6598D0));
}

void TestBlockCrcCipher::blockCrcOfNoBytesKeepsRegister()
{
    QCOMPARE(arvena::blockCrc(nullptr, 0), quint32(0));
    QCOMPARE(arvena::blockCrc(nullptr, 0, 0xCA6598D0u), quint32(0xCA6598D0));
}

void TestBlockCrcCipher::ripemd128Vectors_data()
{
    // Published test vectors of RIPEMD-128.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty") << QByteArray("") << QByteArray("cdf26213a150dc3ecb610f18f6b38b46");
    QTest::newRow("a") << QByteArray("a") << QByteArray("86be7afa339d0fc7cfc785e72f578d33");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("c14a12199c66e4ba84636b0f69144c77");
    QTest::newRow("message digest") << QByteArray("message digest") << QByteArray("9e327b3d6e523062afc1132d7df9d1b8");
}

void TestBlockCrcCipher::ripemd128Vectors()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, digest);
    // The key of a password is its digest.
    TCipher_Rijndael cipher(QString::fromLatin1(message));
    QCOMPARE(hex(cipher.key()), digest);
}

void TestBlockCrcCipher::aesVector()
{
    // FIPS-197 appendix C.1 (AES-128), through the library the cipher uses.
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    QByteArray block = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    CryptoPP::AES::Encryption aes(reinterpret_cast<const CryptoPP::byte *>(key.constData()), 16);
    aes.ProcessBlock(reinterpret_cast<CryptoPP::byte *>(block.data()));
    QCOMPARE(block.toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

// Pins the key and the start vector that one password yields. Content coded earlier can be read
// only while both stay the same.
void TestBlockCrcCipher::configurationPasswordKey()
{
    // Computed once with an independent RIPEMD-128 and `openssl enc -aes-128-ecb`.
    TCipher_Rijndael cipher(QStringLiteral("5E3F90B2C7A14D68E0B9F2A6D1C3E857"));
    QCOMPARE(hex(cipher.key()), QByteArray("f501a34b7195cb2021752c855d663935"));
    QCOMPARE(hex(cipher.vector()), QByteArray("6d559a1ddcd269cb1e09eacdae87e4ee"));
}

void TestBlockCrcCipher::passwordBytes_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("Abc123") << QByteArray("Abc123");
    // Windows-1250 bytes: ż is BF, ó is F3, ł is B3 and ć is E6, while z and a stay ASCII.
    QTest::newRow("polish") << QStringLiteral("zażółć") << QByteArray("za\xbf\xf3\xb3\xe6");
    QTest::newRow("latin-1 in code page") << QString(QChar(0xE9)) << QByteArray("\xe9");
    // The euro sign has the byte 80 and the Chinese character becomes a question mark. The literal
    // is in two parts because \x80b would be read as one hex escape.
    QTest::newRow("missing character") << QStringLiteral("a\u20ACb\u4E2D")
                                       << QByteArray("a\x80"
                                                     "b?");
    // Latin-1 characters that the code page lacks fall to a similar one, à to a and ½ to 1, or to
    // a question mark as Ð does; U+0090 keeps its value.
    QTest::newRow("latin-1 best fit") << QString::fromUcs4(U"\u00e0\u00c6\u00bd\u00d0\u0090") << QByteArray("aA1?\x90");
    QTest::newRow("control character") << QStringLiteral("\x1a") << QByteArray("\x1a");
    // One question mark stands for the whole character, not one for each half of the surrogate
    // pair.
    QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U0001F600x") << QByteArray("?x");
}

void TestBlockCrcCipher::passwordBytes()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, bytes);
    QCOMPARE(TCipher_Rijndael::passwordBytes(password).toHex(), bytes.toHex());
}

void TestBlockCrcCipher::bestFitGivesTheSameKey()
{
    // à is not in the code page and becomes a, so both passwords share a key; á has a byte of its
    // own, E1, and gives another key.
    QCOMPARE(TCipher_Rijndael(QString::fromUcs4(U"k\u00e0t")).key(), TCipher_Rijndael(QStringLiteral("kat")).key());
    QVERIFY(TCipher_Rijndael(QString::fromUcs4(U"k\u00e1t")).key() != TCipher_Rijndael(QStringLiteral("kat")).key());
}

void TestBlockCrcCipher::roundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("3 bytes, only a tail") << 3;
    QTest::newRow("16 bytes, no tail") << 16;
    // 35 is 2 x 16 + 3, so two whole blocks and a tail; 100 leaves a tail of 4 and 5000 a tail of
    // 8.
    QTest::newRow("35 bytes") << 35;
    QTest::newRow("100 bytes, the control block") << 100;
    QTest::newRow("5000 bytes, several batches") << 5000;
}

void TestBlockCrcCipher::roundTrip()
{
    QFETCH(int, size);
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7 + 3);
    QByteArray coded = data;
    TCipher_Rijndael(QStringLiteral("hasło")).EncodeBuffer(coded.data(), size_t(size));
    QCOMPARE(coded.size(), size);
    QVERIFY(coded != data);
    TCipher_Rijndael(QStringLiteral("hasło")).DecodeBuffer(coded.data(), size_t(size));
    QCOMPARE(coded, data);
}

void TestBlockCrcCipher::pieceShapes()
{
    // A tail is the exclusive-or with E(F): for a 3-byte piece that is E(IV).
    TCipher_Rijndael cipher(QStringLiteral("x"));
    QByteArray tail(3, '\0');
    cipher.EncodeBuffer(tail.data(), 3);
    // A copy, since ProcessBlock() encrypts in place. vector() is read after coding, here and
    // below, so it must give the start vector and not one that coding has reached.
    TCipher_Rijndael::Block iv = cipher.vector();
    CryptoPP::AES::Encryption aes(cipher.key().data(), 16);
    aes.ProcessBlock(iv.data());
    QCOMPARE(tail, QByteArray(reinterpret_cast<const char *>(iv.data()), 3));

    // A whole block is E(B xor IV).
    cipher.resetVector();
    QByteArray whole(16, '\x5a');
    cipher.EncodeBuffer(whole.data(), 16);
    TCipher_Rijndael::Block expected;
    for (int i = 0; i < 16; ++i)
        expected[size_t(i)] = uint8_t(0x5a ^ cipher.vector()[size_t(i)]);
    aes.ProcessBlock(expected.data());
    QCOMPARE(whole, QByteArray(reinterpret_cast<const char *>(expected.data()), 16));
}

void TestBlockCrcCipher::samePrefixSameOutput()
{
    QByteArray a = QByteArray(16, 'p') + "first";
    QByteArray b = QByteArray(16, 'p') + "second piece";
    TCipher_Rijndael(QStringLiteral("k")).EncodeBuffer(a.data(), size_t(a.size()));
    TCipher_Rijndael(QStringLiteral("k")).EncodeBuffer(b.data(), size_t(b.size()));
    QCOMPARE(a.left(16), b.left(16));
    // Both tails are combined with the same bytes, which follow from the equal first block, so
    // they differ just where the plain letters do: in all five places.
    QVERIFY(a.mid(16, 5) != b.mid(16, 5));
}

void TestBlockCrcCipher::wrongPasswordGivesOtherBytes()
{
    const QByteArray plain(100, 'z');
    QByteArray coded = plain;
    TCipher_Rijndael(QStringLiteral("right")).EncodeBuffer(coded.data(), 100);
    // Decoding with another key shows only in the bytes; the "invalid password" error belongs to
    // the container's header check.
    TCipher_Rijndael(QStringLiteral("wrong")).DecodeBuffer(coded.data(), 100);
    QVERIFY(coded != plain);
}

QTEST_GUILESS_MAIN(TestBlockCrcCipher)
#include "tst_blockcrc_cipher.moc"
