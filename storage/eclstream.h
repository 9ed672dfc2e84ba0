#pragma once
#include "storage/eclbasecompressedstream.h"
#include "storage/eclheaders.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace arvena {

class TCipher_Rijndael;

// The container: presents the blocks coded in an underlying stream as a
// seekable stream of plain bytes. The underlying stream is not owned.
class TECLStream : public TECLBaseCompressedStream {
public:
    // Largest block size a reader accepts; the levels use at most 1.5 MiB.
    static constexpr int32_t MaxBlockSize = 0x180000;

    TECLStream(TStream *dataStream, bool bCreate, const QString &password, TECLCompressionLevel compressLevel,
               int32_t customHeaderSize = 0);
    ~TECLStream() override;

    int64_t read(void *buffer, int64_t count) override;
    int64_t write(const void *buffer, int64_t count) override;
    int64_t seek(int64_t offset, TSeekOrigin origin) override;
    int64_t size() override;
    void setSize(int64_t newSize) override;

    int64_t packedSize() override;
    double compressionRate() override;
    // The level the blocks are coded with (eclNone for the raw form).
    TECLCompressionLevel compressionLevel() override;
    bool encrypted() override;
    TECLBaseStream *compressedDataStream() override { return m_file.get(); }
    int32_t customHeaderSize();

    // The in-memory header (control block in stored form) and block index.
    const TECLStreamHeader &streamHeader();
    const TECLHeadersArray &headers();

    // The fixed plain content of the control block of encrypted containers.
    static const uint8_t *checkPattern();

    // The most threads that code or decode the blocks of one write or read
    // (1: the calling thread alone); min(cores, 8) unless set. Blocks are
    // independent, so the stored bytes are the same whatever the number.
    // Whole-content copies move this many blocks at a time.
    void setCodingThreads(int threads);
    int codingThreads() const { return m_codingThreads; }

private:
    // One recoded block waiting to be written.
    struct PendingBlock {
        int32_t index = 0;
        uint32_t offset = 0;
        TECLHeader header;
        uint32_t oldPackedSize = 0;
        uint32_t trueSize = 0;
        const uint8_t *content = nullptr; // into the written data, or `plain`
        std::vector<uint8_t> plain;       // a block only partly written: old and new bytes
        std::vector<uint8_t> payload;
    };
    // A block decoded ahead of a read, or why it could not be.
    struct DecodedBlock {
        int32_t index = 0;
        bool present = false; // false: its payload is missing from the stream
        std::vector<uint8_t> payload;
        std::vector<uint8_t> plain;
        std::exception_ptr error;
    };

    bool isRaw() const { return m_compressionLevel == eclNone; }
    int32_t blockSize() const { return m_header.BlockSize; }
    uint32_t firstHeaderOffset() const;
    void createHeader(TECLCompressionLevel level, int32_t customHeaderSize);
    void emptyDataStream();
    void reloadIfModified();
    void loadHeaders(); // TECLStream.LoadHeaders
    // The checks after the signature, then the block chain.
    void checkHeaderAndReadChain(int64_t streamSize);
    void readChain(int64_t pos, int64_t streamSize);
    void cutChain(int64_t pos, int64_t streamSize, int32_t blocksRead);
    void checkPassword();
    void writeStreamHeader();
    // TECLStream.PrepareBufferForWriting
    void prepareBufferForWriting(const uint8_t *buffer, uint32_t size, TECLHeader &header,
                                 std::vector<uint8_t> &payload);
    bool loadBlock(int32_t index, std::vector<uint8_t> &plain); // TECLStream.LoadBlock
    // The block's payload as stored (still enciphered); false when the stream
    // does not hold it whole.
    bool fetchPayload(int32_t index, std::vector<uint8_t> &payload);
    // Deciphers (in place) and decodes a payload, checking size and CRC.
    void decodePayload(const TECLHeader &header, std::vector<uint8_t> &payload, std::vector<uint8_t> &plain,
                       TCipher_Rijndael &cipher) const;
    void codeBlock(PendingBlock &block, TCipher_Rijndael &cipher) const;
    // Codes blocks on up to codingThreads() threads; the first failure in
    // block order is thrown once all are done.
    void codeBlocks(PendingBlock *blocks, size_t count);
    // Decodes the blocks a read of `count` bytes will need, several at once.
    void decodeAhead(int64_t count);
    // What decodeAhead found for the block: nullopt when it did not take it.
    std::optional<bool> takeDecoded(int32_t index);
    // Decodes a block into the read buffer unless it is there already.
    bool cacheBlockForRead(int32_t index);
    TCipher_Rijndael &cipher();
    void cipherPiece(uint8_t *data, size_t size, bool encode);
    void extendTo(int64_t newSize);
    void placeBlocks(int64_t position, const uint8_t *data, int64_t count);
    const uint8_t *blockContent(int32_t index, int64_t position, const uint8_t *data, int64_t count, uint32_t trueSize,
                                bool existing, std::vector<uint8_t> &buffer);
    // Sets up the pending block for block `index` of a write.
    void preparePending(PendingBlock &block, int32_t index, int64_t position, const uint8_t *data, int64_t count,
                        int32_t newCount, int64_t newSize);
    void shrinkTo(int64_t newSize);
    void writeBlock(const PendingBlock &block);
    void finishOwnWrite();

    std::unique_ptr<TECLBaseStream> m_file;      // FFile
    std::unique_ptr<TECLHeadersArray> m_headers; // headers
    int64_t m_trueSize = 0;                      // FTrueSize
    int32_t m_currentHeader = 0;                 // FCurrentHeader
    int64_t m_currentPos = 0;                    // FCurrentPos
    TECLStreamHeader m_header;                   // FHeader
    std::unique_ptr<TCipher_Rijndael> m_cipher;
    // Reused buffers: the last block decoded for reading, the old and new
    // content of a block being rewritten, a payload being read, and the
    // blocks of one write.
    std::vector<uint8_t> m_readPlain;
    int32_t m_readBlock = -1;
    std::vector<uint8_t> m_oldPlain;
    std::vector<uint8_t> m_work;
    std::vector<uint8_t> m_payload;
    std::vector<PendingBlock> m_pending;
    std::vector<DecodedBlock> m_decoded; // of the read under way
    int m_codingThreads = 1;
};

} // namespace arvena
