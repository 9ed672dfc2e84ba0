#pragma once
#include "storage/tstream.h"

#include <QByteArray>

namespace arvena {

// A stream over a byte buffer held in memory. Bytes between the old end and a
// write or size beyond it are zero.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    int64_t read(void *buffer, int64_t count) override;
    int64_t write(const void *buffer, int64_t count) override;
    int64_t seek(int64_t offset, TSeekOrigin origin) override;
    int64_t size() override { return m_bytes.size(); }
    void setSize(int64_t newSize) override;
    void clear();

    const QByteArray &bytes() const { return m_bytes; }
    char *data() { return m_bytes.data(); }
    const char *data() const { return m_bytes.constData(); }

private:
    void resizeZeroFilled(int64_t newSize);

    QByteArray m_bytes;
    int64_t m_position = 0;
};

} // namespace arvena
