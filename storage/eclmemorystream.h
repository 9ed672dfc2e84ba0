#pragma once
#include "storage/ecladvcompressedstream.h"
#include "storage/memorystream.h"

namespace arvena {

// A container whose stored bytes are kept in memory. Stored bytes go in and
// out through compressedDataStream(), plain bytes through the stream itself.
class TECLMemoryStream : public TECLAdvCompressedStream {
public:
    TECLMemoryStream(const QString &password, TECLCompressionLevel level, int32_t customHeaderSize = 0);
    ~TECLMemoryStream() override;

    // Recode the whole content at another level / with or without the
    // password; compressedDataStream() must be asked for again afterwards.
    void setCompressionLevel(TECLCompressionLevel level) override;
    void setEncrypted(bool value) override;
    void setSize(int64_t newSize) override;
    void Clear();

private:
    TECLMemoryStream(std::unique_ptr<TMemoryStream> memory, const QString &password, TECLCompressionLevel level,
                     int32_t customHeaderSize);
    void replaceContainer(TECLCompressionLevel level, const QString &password);

    std::unique_ptr<TMemoryStream> m_memory; // mStream
};

} // namespace arvena
