#pragma once
#include "storage/eclstream.h"

namespace arvena {

// A compressed stream that passes everything to the container it owns
// (owned), handing it its own progress handler first.
class TECLAdvCompressedStream : public TECLBaseCompressedStream {
public:
    explicit TECLAdvCompressedStream(TStream *dataStream);
    ~TECLAdvCompressedStream() override;

    int64_t read(void *buffer, int64_t count) override;
    int64_t write(const void *buffer, int64_t count) override;
    int64_t seek(int64_t offset, TSeekOrigin origin) override;
    int64_t size() override;
    void setSize(int64_t newSize) override;
    void SaveToStream(TStream &stream, bool ignoreErrors = false) override;
    void LoadFromStream(TStream &stream) override;
    void SaveToFile(const QString &fileName) override;
    void LoadFromFile(const QString &fileName) override;

    int64_t packedSize() override;
    double compressionRate() override;
    TECLCompressionLevel compressionLevel() override;
    bool encrypted() override;
    TECLBaseStream *compressedDataStream() override;

protected:
    // The container, after handing it this stream's progress handler.
    TECLStream &containerWithProgress();

    std::unique_ptr<TECLStream> m_container; // cStream
    bool m_readOnly = false;                 // bReadOnly
};

} // namespace arvena
