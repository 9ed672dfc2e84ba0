#pragma once
#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace arvena {

// AES-128 keyed from a password (RIPEMD-128 of its Windows-1250 bytes) in the
// container's own cmCTS chaining. The chaining register starts at the IV;
// resetVector() makes the object equivalent to a freshly keyed one.
class TCipher_Rijndael {
public:
    using Block = std::array<uint8_t, 16>;

    explicit TCipher_Rijndael(const QString &password);
    ~TCipher_Rijndael();
    TCipher_Rijndael(const TCipher_Rijndael &) = delete;
    TCipher_Rijndael &operator=(const TCipher_Rijndael &) = delete;

    // In place over the whole piece; the length is kept (no padding).
    void EncodeBuffer(void *data, size_t size);
    void DecodeBuffer(void *data, size_t size);
    void resetVector();

    const Block &key() const;
    const Block &vector() const;

    // The password as the 8-bit bytes the key is derived from.
    static QByteArray passwordBytes(const QString &password);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace arvena
