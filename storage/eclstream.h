#pragma once
#include "storage/eclbasecompressedstream.h"
#include "storage/eclheaders.h"

#include <memory>
#include <vector>

namespace arvena {

class TCipher_Rijndael;

// The container: presents the blocks coded in an underlying stream as a
// seekable stream of plain bytes. The underlying stream is not owned.
class TECLStream : public TECLBaseCompressedStream {
public:
    TECLStream(TStream *dataStream, bool bCreate, const QString &password,
               TECLCompressionLevel compressLevel, int32_t customHeaderSize = 0);
    ~TECLStream() override;

    int64_t read(void *buffer, int64_t count) override;
    int64_t write(const void *buffer, int64_t count) override;
    int64_t seek(int64_t offset, TSeekOrigin origin) override;
    int64_t size() override;
    void setSize(int64_t newSize) override;
    void saveToStream(TStream &stream, bool ignoreErrors = false) override;
    void loadFromStream(TStream &stream) override;

    int64_t packedSize() override;
    double compressionRate() override;
    bool encrypted() override;
    TECLBaseStream *compressedDataStream() override { return FFile.get(); }
    int32_t customHeaderSize();

    // The in-memory header (control block in stored form) and block index.
    const TECLStreamHeader &streamHeader();
    const TECLHeadersArray &headers();

private:
    bool isRaw() const { return FCompressionLevel == eclNone; }
    int32_t blockSize() const { return FHeader.BlockSize; }
    uint32_t firstHeaderOffset() const;
    void createHeader(TECLCompressionLevel level, int32_t customHeaderSize);
    void reloadIfModified();
    void LoadHeaders();
    void readChain(int64_t pos);
    void cutChain(int64_t pos, int32_t blocksRead);
    void checkPassword();
    void writeStreamHeader();
    void PrepareBufferForWriting(const uint8_t *buffer, uint32_t size, TECLHeader &header,
                                 std::vector<uint8_t> &payload);
    bool LoadBlock(int32_t index, std::vector<uint8_t> &plain);
    void cipherPiece(uint8_t *data, size_t size, bool encode);
    void extendTo(int64_t newSize);
    void placeBlocks(int64_t position, const uint8_t *data, int64_t count);
    void shrinkTo(int64_t newSize);
    void writeBlock(uint32_t offset, const TECLHeader &header, const std::vector<uint8_t> &payload);
    void updateRate();

    std::unique_ptr<TECLBaseStream> FFile;
    std::unique_ptr<TECLHeadersArray> m_headers;
    int64_t FTrueSize = 0;
    int32_t FCurrentHeader = 0;
    int64_t FCurrentPos = 0;
    TECLStreamHeader FHeader;
    std::unique_ptr<TCipher_Rijndael> m_cipher;
    std::vector<uint8_t> m_plain;
};

} // namespace arvena
