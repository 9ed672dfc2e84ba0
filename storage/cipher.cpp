#include "storage/cipher.h"

#include <QStringEncoder>

#include <cryptopp/aes.h>
#include <cryptopp/ripemd.h>

#include <algorithm>
#include <cstring>

namespace arvena {

namespace {

constexpr size_t BlockLen = 16;
// Whole blocks decrypted per call into the library, so it can pipeline them.
constexpr size_t DecodeBatch = 256;

void xorInto(uint8_t *dst, const uint8_t *src, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] ^= src[i];
}

// dst = a xor b for one 16-byte block, in two 64-bit words.
void xor16(uint8_t *dst, const uint8_t *a, const uint8_t *b)
{
    uint64_t x[2], y[2];
    std::memcpy(x, a, BlockLen);
    std::memcpy(y, b, BlockLen);
    x[0] ^= y[0];
    x[1] ^= y[1];
    std::memcpy(dst, x, BlockLen);
}

// Best fits of the code page for the Latin-1 characters it lacks (the key
// profiles hold characters up to U+00FF); anything else becomes "?".
char bestFit(char16_t ch)
{
    static constexpr struct {
        char16_t from;
        char to;
    } table[] = {
        {0xa1, '!'}, {0xa2, 'c'}, {0xa3, 'L'}, {0xa5, 'Y'}, {0xaa, 'a'}, {0xaf, '\x97'}, {0xb2, '2'},
        {0xb3, '3'}, {0xb9, '1'}, {0xba, 'o'}, {0xbc, '1'}, {0xbd, '1'}, {0xbe, '3'}, {0xbf, '?'},
        {0xc0, 'A'}, {0xc3, 'A'}, {0xc5, 'A'}, {0xc6, 'A'}, {0xc8, 'E'}, {0xca, 'E'}, {0xcc, 'I'},
        {0xcf, 'I'}, {0xd1, 'N'}, {0xd2, 'O'}, {0xd5, 'O'}, {0xd8, 'O'}, {0xd9, 'U'}, {0xdb, 'U'},
        {0xe0, 'a'}, {0xe3, 'a'}, {0xe5, 'a'}, {0xe6, 'a'}, {0xe8, 'e'}, {0xea, 'e'}, {0xec, 'i'},
        {0xef, 'i'}, {0xf1, 'n'}, {0xf2, 'o'}, {0xf5, 'o'}, {0xf8, 'o'}, {0xf9, 'u'}, {0xfb, 'u'},
        {0xff, 'y'},
    };
    for (const auto &entry : table) {
        if (entry.from == ch)
            return entry.to;
    }
    return '?';
}

} // namespace

struct TCipher_Rijndael::Impl {
    Block key{};
    Block iv{};
    Block feedback{};
    CryptoPP::AES::Encryption enc;
    CryptoPP::AES::Decryption dec;
    // The chaining register before each block of a decoded batch.
    uint8_t registers[DecodeBatch * BlockLen];

    ~Impl()
    {
        std::fill(key.begin(), key.end(), 0);
        std::fill(feedback.begin(), feedback.end(), 0);
    }

    // The tail of a piece: S = E(F), xor, F ^= S.
    void codeTail(uint8_t *p, size_t r)
    {
        Block s;
        enc.ProcessBlock(feedback.data(), s.data());
        xorInto(p, s.data(), r);
        xorInto(feedback.data(), s.data(), BlockLen);
    }
};

TCipher_Rijndael::TCipher_Rijndael(const QString &password) : d(std::make_unique<Impl>())
{
    const QByteArray bytes = passwordBytes(password);
    CryptoPP::RIPEMD128 hash;
    hash.CalculateDigest(d->key.data(), reinterpret_cast<const CryptoPP::byte *>(bytes.constData()),
                         static_cast<size_t>(bytes.size()));
    d->enc.SetKey(d->key.data(), d->key.size());
    d->dec.SetKey(d->key.data(), d->key.size());
    Block ones;
    ones.fill(0xFF);
    d->enc.ProcessBlock(ones.data(), d->iv.data());
    d->feedback = d->iv;
}

TCipher_Rijndael::~TCipher_Rijndael() = default;

QByteArray TCipher_Rijndael::passwordBytes(const QString &password)
{
    // Windows-1250, the ANSI code page of the Polish systems the data is
    // written on. The converter marks characters it lacks with 0x1A; the
    // platform's conversion gives their best fit, or "?".
    QStringEncoder encoder("windows-1250");
    QByteArray bytes;
    bytes.reserve(password.size());
    for (qsizetype i = 0; i < password.size();) {
        const qsizetype n = password[i].isHighSurrogate() && i + 1 < password.size() ? 2 : 1;
        const QStringView ch = QStringView(password).mid(i, n);
        const QByteArray one = encoder.encode(ch);
        if (one == "\x1a" && ch != QStringView(u"\x1a"))
            bytes += bestFit(ch.front().unicode());
        else
            bytes += one;
        i += n;
    }
    return bytes;
}

void TCipher_Rijndael::resetVector()
{
    d->feedback = d->iv;
}

const TCipher_Rijndael::Block &TCipher_Rijndael::key() const
{
    return d->key;
}

const TCipher_Rijndael::Block &TCipher_Rijndael::vector() const
{
    return d->iv;
}

void TCipher_Rijndael::EncodeBuffer(void *data, size_t size)
{
    auto *p = static_cast<uint8_t *>(data);
    const size_t whole = size / BlockLen * BlockLen;
    for (size_t i = 0; i < whole; i += BlockLen) {
        xor16(p + i, p + i, d->feedback.data());
        d->enc.ProcessBlock(p + i);
        xor16(d->feedback.data(), d->feedback.data(), p + i);
    }
    if (size > whole)
        d->codeTail(p + whole, size - whole);
}

void TCipher_Rijndael::DecodeBuffer(void *data, size_t size)
{
    auto *p = static_cast<uint8_t *>(data);
    const size_t whole = size / BlockLen * BlockLen;
    // The register before block i is IV xor Y1 xor ... xor Y(i-1), known from
    // the input alone; so a batch is decrypted in one call that also applies
    // the registers.
    for (size_t start = 0; start < whole; start += DecodeBatch * BlockLen) {
        const size_t n = std::min(whole - start, DecodeBatch * BlockLen);
        uint8_t *batch = p + start;
        for (size_t i = 0; i < n; i += BlockLen) {
            std::memcpy(d->registers + i, d->feedback.data(), BlockLen);
            xor16(d->feedback.data(), d->feedback.data(), batch + i);
        }
        d->dec.AdvancedProcessBlocks(batch, d->registers, batch, n, 0);
    }
    if (size > whole)
        d->codeTail(p + whole, size - whole);
}

} // namespace arvena
