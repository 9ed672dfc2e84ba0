#pragma once
#include <QByteArray>

#include <memory>

namespace arvena::loader {

// The publisher's side of an update: signs an installer for a release so that
// the launcher's VerifyUpdate accepts it. The secret is the 32-byte Ed25519
// seed; it lives in a file of the publisher's, never in the program.
class UpdatePublisher {
public:
    static constexpr int SecretSize = 32;
    // A new random secret.
    static QByteArray newSecret();
    // Nothing when `secret` is not a 32-byte seed.
    static std::unique_ptr<UpdatePublisher> fromSecret(const QByteArray &secret);
    ~UpdatePublisher();

    // The public key the installations are configured with (32 bytes).
    QByteArray publicKey() const;
    // The detached signature over (release, installer); the update server
    // sends it base64-encoded in the download's signature header.
    QByteArray sign(int release, const QByteArray &installer) const;

private:
    struct Keys;
    explicit UpdatePublisher(std::unique_ptr<Keys> keys);
    std::unique_ptr<Keys> m_keys;
};

} // namespace arvena::loader
