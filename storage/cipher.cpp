#include "storage/cipher.h"

#include "storage/ansicodepage.h"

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
    return ToAnsi(password);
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
