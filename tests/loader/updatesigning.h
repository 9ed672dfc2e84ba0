#pragma once
// A publisher for tests: signs installers the way the update server's
// publisher does, with a key made from a fixed seed.
#include "loader/core/updateclient.h"

#include <QByteArray>

#include <cryptopp/osrng.h>
#include <cryptopp/xed25519.h>

namespace arvena::test {

class TestPublisher {
public:
    explicit TestPublisher(char seed)
    {
        CryptoPP::byte secret[CryptoPP::ed25519PrivateKey::SECRET_KEYLENGTH];
        for (auto &b : secret)
            b = CryptoPP::byte(seed);
        m_signer = CryptoPP::ed25519Signer(secret);
        const CryptoPP::ed25519Verifier verifier(m_signer);
        const auto &key = static_cast<const CryptoPP::ed25519PublicKey &>(verifier.GetPublicKey());
        m_publicKey = QByteArray(reinterpret_cast<const char *>(key.GetPublicKeyBytePtr()),
                                 CryptoPP::ed25519PublicKey::PUBLIC_KEYLENGTH);
    }
    QByteArray publicKey() const { return m_publicKey; }
    QByteArray sign(int release, const QByteArray &installer) const
    {
        const QByteArray message = loader::UpdateSignedData(release, installer);
        QByteArray signature(int(m_signer.MaxSignatureLength()), '\0');
        CryptoPP::AutoSeededRandomPool rng;
        const size_t size =
            m_signer.SignMessage(rng, reinterpret_cast<const CryptoPP::byte *>(message.constData()),
                                 size_t(message.size()), reinterpret_cast<CryptoPP::byte *>(signature.data()));
        signature.resize(qsizetype(size));
        return signature;
    }

private:
    CryptoPP::ed25519Signer m_signer;
    QByteArray m_publicKey;
};

} // namespace arvena::test
