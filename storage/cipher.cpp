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
    Block iv{};       // FVector
    Block feedback{}; // FFeedback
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

TCipher_Rijndael::TCipher_Rijndael(const QString &password) : m_impl(std::make_unique<Impl>())
{
    const QByteArray bytes = passwordBytes(password);
    CryptoPP::RIPEMD128 hash;
    hash.CalculateDigest(m_impl->key.data(), reinterpret_cast<const CryptoPP::byte *>(bytes.constData()),
                         static_cast<size_t>(bytes.size()));
    m_impl->enc.SetKey(m_impl->key.data(), m_impl->key.size());
    m_impl->dec.SetKey(m_impl->key.data(), m_impl->key.size());
    Block ones;
    ones.fill(0xFF);
    m_impl->enc.ProcessBlock(ones.data(), m_impl->iv.data());
    m_impl->feedback = m_impl->iv;
}

TCipher_Rijndael::~TCipher_Rijndael() = default;

QByteArray TCipher_Rijndael::passwordBytes(const QString &password)
{
    return toAnsi(password);
}

void TCipher_Rijndael::resetVector()
{
    m_impl->feedback = m_impl->iv;
}

const TCipher_Rijndael::Block &TCipher_Rijndael::key() const
{
    return m_impl->key;
}

const TCipher_Rijndael::Block &TCipher_Rijndael::vector() const
{
    return m_impl->iv;
}

void TCipher_Rijndael::EncodeBuffer(void *data, size_t size)
{
    auto *p = static_cast<uint8_t *>(data);
    const size_t whole = size / BlockLen * BlockLen;
    for (size_t i = 0; i < whole; i += BlockLen) {
        xor16(p + i, p + i, m_impl->feedback.data());
        m_impl->enc.ProcessBlock(p + i);
        xor16(m_impl->feedback.data(), m_impl->feedback.data(), p + i);
    }
    if (size > whole)
        m_impl->codeTail(p + whole, size - whole);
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
            std::memcpy(m_impl->registers + i, m_impl->feedback.data(), BlockLen);
            xor16(m_impl->feedback.data(), m_impl->feedback.data(), batch + i);
        }
        m_impl->dec.AdvancedProcessBlocks(batch, m_impl->registers, batch, n, 0);
    }
    if (size > whole)
        m_impl->codeTail(p + whole, size - whole);
}

} // namespace arvena
