#pragma once
#include "storage/tstream.h"

#include <QString>

namespace arvena {

// A stream over a file. fmOpenRead opens an existing file read-only, with a
// shared lock that keeps cooperating writers out; fmCreate creates or empties it.
class TFileStream : public TStream {
public:
    enum Mode { fmOpenRead, fmOpenReadWrite, fmCreate };

    TFileStream(const QString &fileName, Mode mode);
    ~TFileStream() override;

    int64_t read(void *buffer, int64_t count) override;
    int64_t write(const void *buffer, int64_t count) override;
    int64_t seek(int64_t offset, TSeekOrigin origin) override;
    int64_t size() override;
    void setSize(int64_t newSize) override;

    const QString &fileName() const { return m_fileName; }

private:
    QString m_fileName;
    int m_fd = -1;
};

} // namespace arvena
