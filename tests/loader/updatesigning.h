#pragma once
// A publisher for tests: the publisher's signing with a key made from a fixed seed.
#include "loader/publisher/updatepublisher.h"

#include <QByteArray>

namespace arvena::test {

class TestPublisher {
public:
    explicit TestPublisher(char seed)
        : m_publisher(loader::UpdatePublisher::fromSecret(QByteArray(loader::UpdatePublisher::SecretSize, seed)))
    {
    }
    QByteArray publicKey() const { return m_publisher->publicKey(); }
    QByteArray sign(int release, const QByteArray &installer) const { return m_publisher->sign(release, installer); }

private:
    std::unique_ptr<loader::UpdatePublisher> m_publisher;
};

} // namespace arvena::test
