/*
 * Creates Ed25519 seeds, derives the public key from a seed and signs installers with it.
 * fromSecret is the way to an instance, so each one holds a signer built from a seed of the right
 * length. The Crypto++ types stay behind Keys, out of the header.
 */
#include "loader/publisher/updatepublisher.h"

#include "loader/core/updateclient.h"

#include <cryptopp/osrng.h>
#include <cryptopp/xed25519.h>

namespace arvena::loader {

struct UpdatePublisher::Keys {
    CryptoPP::ed25519Signer signer;
};

// The signer's constructor takes a bare pointer without a length, so the size that fromSecret
// checks must be the one Crypto++ reads.
static_assert(UpdatePublisher::SecretSize == CryptoPP::ed25519PrivateKey::SECRET_KEYLENGTH);

QByteArray UpdatePublisher::newSecret()
{
    QByteArray secret(SecretSize, '\0');
    CryptoPP::AutoSeededRandomPool rng;
    rng.GenerateBlock(reinterpret_cast<CryptoPP::byte *>(secret.data()), size_t(secret.size()));
    return secret;
}

std::unique_ptr<UpdatePublisher> UpdatePublisher::fromSecret(const QByteArray &secret)
{
    if (secret.size() != SecretSize)
        return nullptr;
    auto keys = std::make_unique<Keys>();
    keys->signer = CryptoPP::ed25519Signer(reinterpret_cast<const CryptoPP::byte *>(secret.constData()));
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<UpdatePublisher>(new UpdatePublisher(std::move(keys)));
}

UpdatePublisher::UpdatePublisher(std::unique_ptr<Keys> keys) : m_keys(std::move(keys)) {}

// Defaulted here because unique_ptr needs the complete Keys to delete it.
UpdatePublisher::~UpdatePublisher() = default;

QByteArray UpdatePublisher::publicKey() const
{
    const CryptoPP::ed25519Verifier verifier(m_keys->signer);
    const auto &key = static_cast<const CryptoPP::ed25519PublicKey &>(verifier.GetPublicKey());
    return QByteArray(reinterpret_cast<const char *>(key.GetPublicKeyBytePtr()),
                      CryptoPP::ed25519PublicKey::PUBLIC_KEYLENGTH);
}

QByteArray UpdatePublisher::sign(int release, const QByteArray &installer) const
{
    const QByteArray message = UpdateSignedData(release, installer);
    // Sized for the longest signature, then cut to the length SignMessage returns.
    QByteArray signature(int(m_keys->signer.MaxSignatureLength()), '\0');
    CryptoPP::AutoSeededRandomPool rng;
    const size_t size = m_keys->signer.SignMessage(rng, reinterpret_cast<const CryptoPP::byte *>(message.constData()),
                                                   size_t(message.size()),
                                                   reinterpret_cast<CryptoPP::byte *>(signature.data()));
    signature.resize(qsizetype(size));
    return signature;
}

} // namespace arvena::loader
