#pragma once
#include "storage/tstream.h"

#include <QFile>

namespace arvena {

// A stream over a file. fmOpenRead opens an existing file read-only;
// fmCreate creates the file or empties it.
class TFileStream : public TStream {
public:
    enum Mode {
        fmOpenRead,
        fmOpenReadWrite,
        fmCreate
    };

    // Raises EFOpenError when the file cannot be opened or created.
    TFileStream(const QString &fileName, Mode mode);

    int64_t read(void *buffer, int64_t count) override;
    int64_t write(const void *buffer, int64_t count) override;
    int64_t seek(int64_t offset, TSeekOrigin origin) override;
    int64_t size() override;
    void setSize(int64_t newSize) override;

    // Hands what is still buffered to the system and closes the file;
    // raises EWriteError when either fails, so a writer learns that its bytes
    // never arrived. A stream destroyed without close() closes unchecked.
    void close();

private:
    QFile m_file;
};

} // namespace arvena
