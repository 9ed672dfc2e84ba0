/*
 * Presents plain content as a seekable stream while storing it in m_file as a chain of separately
 * compressed, optionally encrypted blocks; when isRaw() holds, reads and writes go straight
 * through. A read finds the block by dividing the position by the block size, then decodes it into
 * a one-block cache, with longer reads decoded ahead on several threads. A write codes all touched
 * blocks in memory, lays out their offsets, and only then stores blocks, index and stream header.
 * The index and header in memory mirror the stored bytes, so public calls that depend on them
 * first run reloadIfModified().
 */
#include "storage/eclstream.h"

#include "storage/blockcoders.h"
#include "storage/blockcrc.h"
#include "storage/cipher.h"
#include "storage/positionkeeper.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

namespace arvena {

namespace {

constexpr int64_t MaxPlainSize = std::numeric_limits<int32_t>::max();
// Block offsets and links are stored as 32-bit values, so no block may end beyond this.
constexpr int64_t MaxStoredOffset = std::numeric_limits<uint32_t>::max();

// 100 bytes, the same in every container of every program of the system.
constexpr char CheckPatternText[] =
    "Arvena ECL container control block: a fixed text whose CRC tells the right password from a wrong one";
// The subtracted byte is the terminating zero; createHeader copies exactly ControlBlockSize bytes
// from the text.
static_assert(sizeof(CheckPatternText) - 1 == TECLStreamHeader::ControlBlockSize);

// Called inside the base class initialiser, so a null stream throws before the base class or
// m_file is built on it.
TStream *checkedDataStream(TStream *stream)
{
    if (!stream)
        throw Exception(QStringLiteral("TECLStream.Create - data stream = nil."));
    return stream;
}

[[noreturn]] void failBlock(const char *text)
{
    throw Exception(QString::fromLatin1(text));
}

constexpr int MaxCodingThreads = 8;

int defaultCodingThreads()
{
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into
    // one thread.
    return std::clamp(int(std::thread::hardware_concurrency()), 1, MaxCodingThreads);
}

// Runs work(k, cipher) for every k below `count` on up to `threads` threads,
// each with a cipher keyed from `password` of its own (the coders share no
// state). A failure is kept for its item, never thrown across threads.
template <class Work>
void onThreads(size_t count, int threads, const QString &password, std::vector<std::exception_ptr> &errors, Work work)
{
    // One slot per item exists before any thread starts, so workers store failures without a lock.
    errors.assign(count, nullptr);
    std::atomic<size_t> next{0};
    auto worker = [&] {
        TCipher_Rijndael cipher(password);
        // The atomic increment hands each index to exactly one worker, whichever is free first.
        for (size_t k = next++; k < count; k = next++) {
            try {
                work(k, cipher);
            } catch (...) {
                errors[k] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread works too, so 5 items on 8 threads start 4 helpers. `count` must be at
    // least 1, or the unsigned subtraction would wrap.
    const size_t helperCount = std::min<size_t>(count, size_t(threads)) - 1;
    helpers.reserve(helperCount);
    for (size_t t = 0; t < helperCount; ++t)
        helpers.emplace_back(worker);
    worker();
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace

const uint8_t *TECLStream::checkPattern()
{
    return reinterpret_cast<const uint8_t *>(CheckPatternText);
}

TECLStream::TECLStream(TStream *dataStream, bool bCreate, const QString &password, TECLCompressionLevel compressLevel,
                       int32_t customHeaderSize)
    : TECLBaseCompressedStream(checkedDataStream(dataStream)),
      m_file(std::make_unique<TECLBaseStream>(dataStream)),
      m_headers(std::make_unique<TECLHeadersArray>()),
      m_codingThreads(defaultCodingThreads())
{
    // A whole-content copy moves as many chunks per call as there are threads, which gives
    // codeBlocks and decodeAhead several blocks to share out.
    m_chunksPerCopy = m_codingThreads;
    m_password = password;
    m_compressionLevel = compressLevel;
    if (bCreate)
        createHeader(compressLevel, customHeaderSize);
    m_currentPos = 0;
    m_trueSize = 0;
    // A new container is read back through the same path as an existing one, so the fields in
    // memory are set up in one place.
    loadHeaders();
    // The stored header has just been read; a flag left set would make the next call load it
    // again.
    m_file->setModified(false);
}

TECLStream::~TECLStream() = default;

// The first block follows the fixed header and the caller area: with a 32-byte area it starts at
// 160.
uint32_t TECLStream::firstHeaderOffset() const
{
    return static_cast<uint32_t>(TECLStreamHeader::Size + m_header.CustomHeaderSize);
}

// Level eclNone leaves the stream empty without any header, so loadHeaders() then finds no
// signature and treats it as raw.
void TECLStream::createHeader(TECLCompressionLevel level, int32_t customHeaderSize)
{
    emptyDataStream();
    if (level == eclNone)
        return;
    m_header = TECLStreamHeader();
    m_header.BlockSize = blockSizeForLevel(level);
    m_header.CustomHeaderSize = customHeaderSize;
    m_header.compressionLevel = level;
    if (!m_password.isEmpty()) {
        m_header.EncMethod = 1;
        std::memcpy(m_header.controlBlock, checkPattern(), TECLStreamHeader::ControlBlockSize);
        // The CRC has to be taken before the next line encrypts the pattern in place, because
        // checkPassword() compares it with the CRC of the decrypted bytes.
        m_header.Crc32 = static_cast<int32_t>(blockCrc(m_header.controlBlock, TECLStreamHeader::ControlBlockSize));
        cipherPiece(m_header.controlBlock, TECLStreamHeader::ControlBlockSize, true);
    }
    uint8_t bytes[TECLStreamHeader::Size];
    m_header.toBytes(bytes);
    m_file->seek(0, soBeginning);
    bool written = m_file->write(bytes, sizeof bytes) == sizeof bytes;
    // The caller area is laid down as zeros so that a reader finds it whole.
    if (written && customHeaderSize > 0) {
        const std::vector<uint8_t> area(static_cast<size_t>(customHeaderSize));
        written = m_file->write(area.data(), customHeaderSize) == customHeaderSize;
    }
    if (!written)
        throw Exception(
            QStringLiteral("TECLStream.Create - error writing to data stream. May be data stream in read only mode."));
}

void TECLStream::emptyDataStream()
{
    try {
        m_file->setSize(0);
    } catch (const EStreamError &) {
        throw Exception(
            QStringLiteral("TECLStream.Create - error writing to data stream. May be data stream in read only mode."));
    }
}

// The flag on m_file tells that stored bytes changed since the index was built. It is cleared only
// after loading succeeded, so a load that throws is tried again by the next call.
void TECLStream::reloadIfModified()
{
    if (m_file->modified()) {
        loadHeaders();
        m_file->setModified(false);
    }
}

void TECLStream::loadHeaders()
{
    PositionKeeper keep(*m_file);
    m_headers->SetSize(0);
    // The cached plain block belongs to the chain being replaced, and its number could match a
    // block of the new one.
    m_readBlock = -1;
    m_trueSize = 0;
    const int64_t streamSize = m_file->size();
    uint8_t bytes[TECLStreamHeader::Size];
    m_file->seek(0, soBeginning);
    const bool container = streamSize >= TECLStreamHeader::Size && m_file->read(bytes, sizeof bytes) == sizeof bytes
                           && TECLStreamHeader::fromBytes(bytes).hasSignature();
    // A stream that is too short or lacks the signature is plain data: its full length becomes the
    // content size and the level is eclNone.
    if (!container) {
        m_header = TECLStreamHeader();
        m_compressionLevel = eclNone;
        m_trueSize = streamSize;
        return;
    }
    m_header = TECLStreamHeader::fromBytes(bytes);
    checkHeaderAndReadChain(streamSize);
}

void TECLStream::checkHeaderAndReadChain(int64_t streamSize)
{
    // A caller area that is negative or runs past the end cannot be skipped.
    if (m_header.CustomHeaderSize < 0 || TECLStreamHeader::Size + int64_t(m_header.CustomHeaderSize) > streamSize)
        throw EReadError();
    // The password is checked before readChain(), which may truncate the stream and rewrite its
    // header; a wrong password therefore throws while the stored bytes are still untouched.
    if (m_header.EncMethod != 0)
        checkPassword();
    m_compressionLevel = static_cast<TECLCompressionLevel>(m_header.compressionLevel);
    if (isRaw()) {
        m_trueSize = streamSize;
        return;
    }
    // The block size is used as a divisor and as a buffer length, so zero, negative and oversized
    // values must be stopped here.
    if (m_header.BlockSize < 1 || m_header.BlockSize > MaxBlockSize)
        throw EReadError();
    // With chunks equal to blocks, a copy that starts at 0 reads and writes on block boundaries
    // and avoids recoding a block for each partial write.
    m_chunkSize = m_header.BlockSize;
    readChain(firstHeaderOffset(), streamSize);
}

void TECLStream::checkPassword()
{
    if (m_password.isEmpty())
        throw Exception(QStringLiteral("TECLStream.LoadHeaders - no password specified."));
    uint8_t plain[TECLStreamHeader::ControlBlockSize];
    // A copy is decrypted, because m_header must keep the encrypted bytes that writeStreamHeader()
    // stores again later.
    std::memcpy(plain, m_header.controlBlock, sizeof plain);
    cipherPiece(plain, sizeof plain, false);
    if (blockCrc(plain, sizeof plain) != static_cast<uint32_t>(m_header.Crc32))
        throw Exception(QStringLiteral("TECLStream.LoadHeaders - invalid password."));
}

void TECLStream::readChain(int64_t pos, int64_t streamSize)
{
    int64_t total = 0;
    for (int32_t i = 0; i < m_header.NumBlocks; ++i) {
        // `pos` comes from a stored link and may lie past the end; the signed difference is then
        // negative and also ends the chain here.
        if (streamSize - pos < TECLHeader::Size) {
            cutChain(pos, streamSize, i);
            break;
        }
        uint8_t bytes[TECLHeader::Size];
        m_file->seek(pos, soBeginning);
        m_file->readBuffer(bytes, sizeof bytes);
        const TECLHeader header = TECLHeader::fromBytes(bytes);
        // Headers follow their payloads in a well-formed chain and no block
        // holds more than BlockSize bytes; any other header would overlap
        // blocks, loop, or claim content that no block position can reach.
        total += header.trueSize;
        // A header at 128 with a 500-byte payload must link to 644 or later. A larger link is
        // accepted, since placeBlocks() leaves a gap when a rewritten block gets smaller and keeps
        // its place.
        if (int64_t(header.nextHeaderNo) < pos + TECLHeader::Size + int64_t(header.packedSize)
            || header.trueSize > uint32_t(blockSize()) || total > MaxPlainSize)
            throw EReadError();
        m_headers->AppendItem(header, static_cast<uint32_t>(pos));
        pos = header.nextHeaderNo;
    }
    m_trueSize = total;
}

// The header count claims more blocks than the stream holds: keep those read
// and write the corrected header back.
void TECLStream::cutChain(int64_t pos, int64_t streamSize, int32_t blocksRead)
{
    // Only a leftover piece shorter than a block header is cut off. If `pos` is past the end,
    // setting that size would lengthen the stream instead.
    if (pos < streamSize)
        m_file->setSize(pos);
    m_header.NumBlocks = blocksRead;
    writeStreamHeader();
}

void TECLStream::writeStreamHeader()
{
    uint8_t bytes[TECLStreamHeader::Size];
    m_header.toBytes(bytes);
    m_file->seek(0, soBeginning);
    m_file->writeBuffer(bytes, sizeof bytes);
}

// The cipher is keyed on first use and then kept, so it stays tied to the password held at that
// time. It serves the calling thread only; onThreads() workers build their own.
TCipher_Rijndael &TECLStream::cipher()
{
    if (!m_cipher)
        m_cipher = std::make_unique<TCipher_Rijndael>(m_password);
    return *m_cipher;
}

void TECLStream::cipherPiece(uint8_t *data, size_t size, bool encode)
{
    // One keyed cipher serves the whole container; every piece starts from
    // the IV, exactly as a freshly keyed cipher would.
    TCipher_Rijndael &c = cipher();
    c.resetVector();
    if (encode)
        c.EncodeBuffer(data, size);
    else
        c.DecodeBuffer(data, size);
}

// Both values change together so that copies keep handing over one chunk per thread. The range is
// 1 to 8: 0 becomes 1 and 20 becomes 8.
void TECLStream::setCodingThreads(int threads)
{
    m_codingThreads = std::clamp(threads, 1, MaxCodingThreads);
    m_chunksPerCopy = m_codingThreads;
}

// Codes a single block through codeBlock(). The payload vector is moved in and out rather than
// copied, so if coding throws, the caller's vector has already been given up.
void TECLStream::prepareBufferForWriting(const uint8_t *buffer, uint32_t size, TECLHeader &header,
                                         std::vector<uint8_t> &payload)
{
    PendingBlock block;
    block.header = header;
    block.content = buffer;
    block.trueSize = size;
    block.payload = std::move(payload);
    codeBlock(block, cipher());
    header = block.header;
    payload = std::move(block.payload);
}

// Touches nothing of the container but reads: several blocks are coded at once.
void TECLStream::codeBlock(PendingBlock &block, TCipher_Rijndael &blockCipher) const
{
    block.header.trueSize = block.trueSize;
    // The CRC covers the plain bytes, so on reading it checks decryption and decompression
    // together.
    block.header.Crc32 = blockCrc(block.content, block.trueSize);
    if (!CompressBlock(block.content, block.trueSize, m_compressionLevel, block.payload))
        throw Exception(QStringLiteral("TECLStream.PrepareBufferForWriting - compression error in PrepareBuffer."));
    block.header.packedSize = static_cast<uint32_t>(block.payload.size());
    if (m_header.EncMethod == 1) {
        // Starting each block from the IV lets blocks be decoded alone and in any order, and makes
        // a worker's own cipher produce the same bytes as the shared one.
        blockCipher.resetVector();
        blockCipher.EncodeBuffer(block.payload.data(), block.payload.size());
    }
}

void TECLStream::codeBlocks(PendingBlock *blocks, size_t count)
{
    if (count == 1 || m_codingThreads == 1) {
        for (size_t k = 0; k < count; ++k)
            codeBlock(blocks[k], cipher());
        return;
    }
    std::vector<std::exception_ptr> errors;
    onThreads(count, m_codingThreads, m_password, errors,
              [this, blocks](size_t k, TCipher_Rijndael &c) { codeBlock(blocks[k], c); });
    // The failure of the lowest-numbered block is thrown, the same one the sequential loop above
    // would meet first.
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
}

// False means that the payload is empty or reaches past the end of the stream. For a block at 128
// with 500 packed bytes the stream must be at least 644 bytes long.
bool TECLStream::fetchPayload(int32_t index, std::vector<uint8_t> &payload)
{
    const TECLHeader &header = m_headers->Items(index);
    const int64_t payloadPos = int64_t(m_headers->Positions(index)) + TECLHeader::Size;
    if (header.packedSize == 0 || m_file->size() - payloadPos < int64_t(header.packedSize))
        return false;
    payload.resize(header.packedSize);
    m_file->seek(payloadPos, soBeginning);
    m_file->readBuffer(payload.data(), header.packedSize);
    return true;
}

// Undoes codeBlock() in reverse order: decrypt, decompress, then compare size and CRC. Decryption
// overwrites `payload`, so it must be fetched again before another attempt. No member is changed,
// which lets several threads run this at once.
void TECLStream::decodePayload(const TECLHeader &header, std::vector<uint8_t> &payload, std::vector<uint8_t> &plain,
                               TCipher_Rijndael &blockCipher) const
{
    if (m_header.EncMethod == 1) {
        blockCipher.resetVector();
        blockCipher.DecodeBuffer(payload.data(), payload.size());
    }
    if (!DecompressBlock(payload.data(), header.packedSize, m_compressionLevel, header.trueSize, plain))
        failBlock("TECLStream.LoadBlock - decompression error.");
    if (plain.size() != header.trueSize)
        failBlock("TECLStream.LoadBlock - decompression error, invalid size.");
    if (blockCrc(plain.data(), plain.size()) != header.Crc32)
        failBlock("TECLStream.LoadBlock - decompression crc error.");
}

// False stands for a missing payload, an exception for one that is present but cannot be decoded;
// callers treat the two differently. `plain` must be a different vector from m_payload, which
// holds the packed bytes.
bool TECLStream::loadBlock(int32_t index, std::vector<uint8_t> &plain)
{
    if (!fetchPayload(index, m_payload))
        return false;
    decodePayload(m_headers->Items(index), m_payload, plain, cipher());
    return true;
}

// The payloads are read one after another (the stream has one position);
// only the decoding runs on several threads.
void TECLStream::decodeAhead(int64_t count)
{
    m_decoded.clear();
    const int64_t end = std::min(m_trueSize, m_currentPos + std::max<int64_t>(count, 0));
    if (m_codingThreads == 1 || end <= m_currentPos)
        return;
    // With blocks of 100 bytes and content of 1000, reading 300 bytes at 250 ends at 550 and
    // touches blocks 2 to 5.
    const int64_t first = m_currentPos / blockSize();
    const int64_t last = std::min<int64_t>((end - 1) / blockSize(), m_headers->ItemCount() - 1);
    const bool cached = m_readBlock >= first && m_readBlock <= last;
    // With fewer than two blocks left to decode there is nothing to share out, and
    // cacheBlockForRead() loads the block itself.
    if (last - first + 1 - (cached ? 1 : 0) < 2)
        return;
    for (int64_t i = first; i <= last; ++i) {
        if (i == m_readBlock)
            continue;
        DecodedBlock &block = m_decoded.emplace_back();
        block.index = static_cast<int32_t>(i);
        try {
            block.present = fetchPayload(block.index, block.payload);
        } catch (...) {
            block.error = std::current_exception(); // met when the read reaches this block
        }
        // A read stops at a missing block, so fetching further would be wasted. If it passes a
        // failed block because errors are ignored, the later ones are loaded singly.
        if (!block.present)
            break;
    }
    if (m_decoded.size() < 2) {
        m_decoded.clear();
        return;
    }
    std::vector<std::exception_ptr> errors;
    onThreads(m_decoded.size(), m_codingThreads, m_password, errors, [this](size_t k, TCipher_Rijndael &c) {
        DecodedBlock &block = m_decoded[k];
        if (block.present)
            decodePayload(m_headers->Items(block.index), block.payload, block.plain, c);
    });
    // A block whose fetch failed was skipped by the worker, so its slot is empty and the fetch
    // error stays in place.
    for (size_t k = 0; k < errors.size(); ++k)
        if (errors[k])
            m_decoded[k].error = errors[k];
}

// An empty result means the block was not decoded ahead, false that its payload is missing, and
// true that m_readPlain now holds it. A kept failure is thrown here, on the reading thread.
std::optional<bool> TECLStream::takeDecoded(int32_t index)
{
    for (DecodedBlock &block : m_decoded) {
        if (block.index != index)
            continue;
        if (block.error)
            std::rethrow_exception(block.error);
        // The swap saves a copy but leaves the old buffer in the entry, so a block must not be
        // taken twice. One read only moves forward and finds the current block in the cache, which
        // ensures this.
        if (block.present)
            m_readPlain.swap(block.plain);
        return block.present;
    }
    return std::nullopt;
}

bool TECLStream::cacheBlockForRead(int32_t index)
{
    if (m_readBlock == index)
        return true;
    // The old number is dropped before m_readPlain is touched; if loading fails, no half-filled
    // buffer can pass for a cached block.
    m_readBlock = -1;
    try {
        const std::optional<bool> decoded = takeDecoded(index);
        if (decoded ? !*decoded : !loadBlock(index, m_readPlain))
            return false;
    } catch (const Exception &) {
        if (!m_ignoreErrors)
            throw;
        // A block that cannot be decoded reads as zeros when errors are ignored.
        const int64_t start = int64_t(index) * blockSize();
        // The zeros match the block's share of the content: with 250 bytes in blocks of 100, block
        // 2 gets 50. A missing payload does not come here; it ends the read.
        m_readPlain.assign(static_cast<size_t>(std::clamp<int64_t>(m_trueSize - start, 0, blockSize())), 0);
    }
    m_readBlock = index;
    return true;
}

// Returns fewer bytes than asked for at the end of the content or at a missing block; the position
// advances by exactly the bytes copied.
int64_t TECLStream::read(void *buffer, int64_t count)
{
    reloadIfModified();
    if (isRaw())
        return m_file->read(buffer, count);
    auto *out = static_cast<uint8_t *>(buffer);
    int64_t copied = 0;
    decodeAhead(count);
    // The destructor drops the blocks decoded ahead on every exit, including a throw, so they
    // cannot outlive a later write.
    struct Forget {
        std::vector<DecodedBlock> &blocks;
        ~Forget() { blocks.clear(); }
    } forget{m_decoded};
    while (copied < count && m_currentPos < m_trueSize) {
        const int64_t block = m_currentPos / blockSize();
        const int64_t offset = m_currentPos % blockSize();
        if (block >= m_headers->ItemCount() || !cacheBlockForRead(static_cast<int32_t>(block)))
            break;
        const int64_t n = std::min({int64_t(m_readPlain.size()) - offset, count - copied, m_trueSize - m_currentPos});
        // A block may hold less than its place in the content calls for; without this stop the
        // loop would never advance.
        if (n <= 0)
            break;
        std::memcpy(out + copied, m_readPlain.data() + offset, static_cast<size_t>(n));
        copied += n;
        m_currentPos += n;
    }
    return copied;
}

int64_t TECLStream::write(const void *buffer, int64_t count)
{
    reloadIfModified();
    if (isRaw()) {
        const int64_t written = m_file->write(buffer, count);
        m_file->setModified(false);
        return written;
    }
    if (count <= 0)
        return 0;
    // Written as a subtraction so that a huge count cannot overflow the sum.
    if (m_currentPos > MaxPlainSize - count)
        throw EWriteError();
    // Writing after a seek past the end first fills the gap: content of 100 bytes and position 250
    // give 150 zero bytes.
    if (m_currentPos > m_trueSize)
        extendTo(m_currentPos);
    placeBlocks(m_currentPos, static_cast<const uint8_t *>(buffer), count);
    m_currentPos += count;
    // Reached only on success. If placeBlocks() throws after storing part of its blocks, a flag
    // set by those writes remains and the next call rebuilds the index from the stream.
    finishOwnWrite();
    return count;
}

int64_t TECLStream::seek(int64_t offset, TSeekOrigin origin)
{
    reloadIfModified();
    if (isRaw())
        return m_file->seek(offset, origin);
    int64_t base = 0;
    if (origin == soCurrent)
        base = m_currentPos;
    else if (origin == soEnd)
        base = m_trueSize;
    // Saturate instead of overflowing; positions past 2 GiB cannot be written.
    const int64_t target = offset > 0 && base > std::numeric_limits<int64_t>::max() - offset
                               ? std::numeric_limits<int64_t>::max()
                               : base + offset;
    // Positions before the start become 0. Those past the end are allowed: a read there returns 0
    // bytes, and a write fills the gap first.
    m_currentPos = std::max<int64_t>(target, 0);
    m_currentHeader = m_headers->FindPosition(static_cast<uint32_t>(std::min(m_currentPos, MaxStoredOffset)));
    return m_currentPos;
}

int64_t TECLStream::size()
{
    reloadIfModified();
    return isRaw() ? m_file->size() : m_trueSize;
}

// A negative size counts as 0. Growing leaves the position alone, while shrinking pulls it back to
// the new end.
void TECLStream::setSize(int64_t newSize)
{
    reloadIfModified();
    if (isRaw()) {
        m_file->setSize(newSize);
        m_file->setModified(false);
        return;
    }
    newSize = std::max<int64_t>(newSize, 0);
    if (newSize > MaxPlainSize)
        throw Exception(QStringLiteral("TECLStream.SetSize - error extending file. NewSize = %1, extSize = %2")
                            .arg(newSize)
                            .arg(newSize - m_trueSize));
    if (newSize > m_trueSize)
        extendTo(newSize);
    else if (newSize < m_trueSize)
        shrinkTo(newSize);
    finishOwnWrite();
}

void TECLStream::finishOwnWrite()
{
    m_file->setModified(false);
}

// Zero bytes are appended through the write step one block at a time, so a
// large extension never needs a buffer of its size.
void TECLStream::extendTo(int64_t newSize)
{
    const std::vector<uint8_t> zeros(static_cast<size_t>(blockSize()));
    while (m_trueSize < newSize) {
        // The first step fills the last block to its boundary: from 250 to 420 with blocks of 100
        // the steps are 50, 100 and 20. placeBlocks() advances m_trueSize, which ends the loop.
        const int64_t toBoundary = blockSize() - m_trueSize % blockSize();
        const int64_t n = std::min(toBoundary, newSize - m_trueSize);
        placeBlocks(m_trueSize, zeros.data(), n);
    }
}

// The plain bytes block `index` holds after a write of `count` bytes at
// `position`: taken straight from the written data when the write covers all
// `trueSize` bytes of it, else the old content widened to the block size with
// the written part copied in, in `buffer`.
const uint8_t *TECLStream::blockContent(int32_t index, int64_t position, const uint8_t *data, int64_t count,
                                        uint32_t trueSize, bool existing, std::vector<uint8_t> &buffer)
{
    // The result points into `data` or `buffer`, so both must stay unchanged until the block is
    // coded. With blocks of 100, a write of 200 bytes at 150 covers block 2 fully and returns data
    // + 50.
    const int64_t start = int64_t(index) * blockSize();
    if (position <= start && position + count >= start + trueSize)
        return data + (start - position);
    buffer.assign(static_cast<size_t>(blockSize()), 0);
    if (existing && loadBlock(index, m_oldPlain))
        std::memcpy(buffer.data(), m_oldPlain.data(), std::min(m_oldPlain.size(), buffer.size()));
    // Only the overlap is copied: 100 bytes written at 150 fill bytes 50 to 99 of block 1. For a
    // block that merely moves, `from` is not below `to` and the old content stays as it is.
    const int64_t from = std::max(position, start);
    const int64_t to = std::min(position + count, start + blockSize());
    if (from < to)
        std::memcpy(buffer.data() + (from - start), data + (from - position), static_cast<size_t>(to - from));
    return buffer.data();
}

void TECLStream::preparePending(PendingBlock &block, int32_t index, int64_t position, const uint8_t *data,
                                int64_t count, int32_t newCount, int64_t newSize)
{
    const int32_t bs = blockSize();
    const bool existing = index < m_headers->ItemCount();
    block.index = index;
    // The old header is copied for its link, which a block that stays in place keeps. Its packed
    // size is saved on the next line because codeBlock() overwrites it.
    block.header = existing ? m_headers->Items(index) : TECLHeader();
    block.oldPackedSize = block.header.packedSize;
    // Only the last block may be short: 250 bytes in blocks of 100 give block 2 a size of 50,
    // while 300 bytes leave it full.
    block.trueSize = index == newCount - 1 && newSize % bs != 0 ? uint32_t(newSize % bs) : uint32_t(bs);
    block.content = blockContent(index, position, data, count, block.trueSize, existing, block.plain);
}

// The blocks the write touches are coded together (on several threads);
// then the chain is laid out in order, and the blocks after them that have
// to move are recoded one by one.
void TECLStream::placeBlocks(int64_t position, const uint8_t *data, int64_t count)
{
    const int32_t bs = blockSize();
    const int32_t oldCount = m_headers->ItemCount();
    const int64_t first = position / bs;
    const int64_t last = (position + count - 1) / bs;
    const int32_t newCount = static_cast<int32_t>(std::max<int64_t>(oldCount, last + 1));
    const int64_t newSize = std::max(m_trueSize, position + count);
    const int32_t begin = static_cast<int32_t>(std::min<int64_t>(first, oldCount));
    // Once set, this is not cleared: from there on each block is laid directly behind the one
    // before, through to the end of the chain.
    bool moving = last >= oldCount;
    m_readBlock = -1;

    const size_t written = static_cast<size_t>(last - begin + 1);
    // Entries are kept between writes so that their buffers can be used again; preparePending()
    // refills each one before use.
    if (m_pending.size() < written)
        m_pending.resize(written);
    for (size_t k = 0; k < written; ++k)
        preparePending(m_pending[k], begin + int32_t(k), position, data, count, newCount, newSize);
    codeBlocks(m_pending.data(), written);

    size_t pending = 0;
    uint32_t offset = 0;
    int64_t streamEnd = m_file->size();
    for (int32_t i = begin; i < newCount && (i <= last || moving); ++i) {
        const bool existing = i < oldCount;
        // The first block handled starts where its predecessor links to, or behind the caller
        // area; later ones take the offset carried over from the previous pass.
        if (i == 0)
            offset = firstHeaderOffset();
        else if (pending == 0)
            offset = m_headers->Items(i - 1).nextHeaderNo;
        if (m_pending.size() <= pending)
            m_pending.emplace_back();
        PendingBlock &block = m_pending[pending++];
        if (i > last) {
            preparePending(block, i, position, data, count, newCount, newSize);
            codeBlock(block, cipher());
        }
        block.offset = offset;
        // Take a block at 128 with 500 packed bytes and a link to 644. Recoded to 480 bytes it
        // keeps the link and leaves a 20-byte gap; at 520 it ends at 664, so all later blocks must
        // move.
        if (block.header.packedSize > block.oldPackedSize)
            moving = true;
        // A block never starts beyond the end of the stream as it will be: only
        // a damaged chain (a link past the end) could ask for that.
        if (offset > streamEnd)
            throw EWriteError();
        const int64_t end = int64_t(offset) + TECLHeader::Size + block.header.packedSize;
        if (end > MaxStoredOffset)
            throw EWriteError();
        streamEnd = std::max(streamEnd, end);
        // The last block links to its own end, which is where a later append begins.
        if (i == newCount - 1 || moving || !existing)
            block.header.nextHeaderNo = static_cast<uint32_t>(end);
        offset = block.header.nextHeaderNo;
    }

    // Storing starts only now, when each moving block has been read and coded. Writing inside the
    // loop above would overwrite old payloads that blocks further on still have to be loaded from;
    // it also means a coding or layout failure leaves the stream unchanged.
    for (size_t k = 0; k < pending; ++k)
        writeBlock(m_pending[k]);
    m_headers->SetSize(newCount);
    for (size_t k = 0; k < pending; ++k) {
        m_headers->Items(m_pending[k].index) = m_pending[k].header;
        m_headers->Positions(m_pending[k].index) = m_pending[k].offset;
    }
    m_trueSize = newSize;
    m_header.NumBlocks = newCount;
    // The header goes last, so the stored count does not cover new blocks before they are written.
    writeStreamHeader();
}

void TECLStream::writeBlock(const PendingBlock &block)
{
    uint8_t bytes[TECLHeader::Size];
    block.header.toBytes(bytes);
    m_file->seek(block.offset, soBeginning);
    m_file->writeBuffer(bytes, sizeof bytes);
    // The payload relies on the position the header write has just left behind.
    m_file->writeBuffer(block.payload.data(), static_cast<int64_t>(block.payload.size()));
}

void TECLStream::shrinkTo(int64_t newSize)
{
    const int32_t bs = blockSize();
    // `k` blocks stay whole and `r` bytes remain of the next one: cutting to 250 with blocks of
    // 100 keeps two and recodes block 2 with 50 bytes, while cutting to 200 needs no recoding.
    const int64_t k = newSize / bs;
    const int64_t r = newSize % bs;
    const int32_t count = m_headers->ItemCount();
    m_readBlock = -1;
    if (k < count && r != 0) {
        const int32_t index = static_cast<int32_t>(k);
        m_work.assign(static_cast<size_t>(bs), 0);
        if (loadBlock(index, m_oldPlain))
            std::memcpy(m_work.data(), m_oldPlain.data(), std::min<size_t>(m_oldPlain.size(), size_t(r)));
        if (m_pending.empty())
            m_pending.emplace_back();
        PendingBlock &block = m_pending.front();
        block.index = index;
        block.offset = m_headers->Positions(index);
        block.header = m_headers->Items(index);
        // The shortened block is coded before the stream is cut, since its only stored copy goes
        // with the cut; a failure here leaves it in place.
        prepareBufferForWriting(m_work.data(), uint32_t(r), block.header, block.payload);
        block.header.nextHeaderNo = block.offset + TECLHeader::Size + block.header.packedSize;
        // Cutting at the block's own offset removes it and everything behind it, and writeBlock()
        // then appends the new form.
        m_file->setSize(block.offset);
        writeBlock(block);
        m_headers->Items(index) = block.header;
        m_headers->SetSize(index + 1);
    } else if (k < count) {
        m_headers->SetSize(static_cast<int32_t>(k));
    }
    m_trueSize = newSize;
    m_currentPos = std::min(m_currentPos, newSize);
    m_header.NumBlocks = m_headers->ItemCount();
    writeStreamHeader();
}

// Measures the whole underlying stream, with headers, caller area and gaps, so it needs no
// up-to-date index.
int64_t TECLStream::packedSize()
{
    return m_file->size();
}

// Gives the saving in percent, counting the stream header and payloads but not the block headers
// or caller area. Payloads of 372 bytes for 1000 plain bytes give 50; very small content gives a
// negative rate, as the 128-byte header outweighs it.
double TECLStream::compressionRate()
{
    reloadIfModified();
    if (isRaw() || m_trueSize == 0)
        return 0;
    double packed = TECLStreamHeader::Size;
    for (int32_t i = 0; i < m_headers->ItemCount(); ++i)
        packed += m_headers->Items(i).packedSize;
    m_compressionRate = (1.0 - packed / double(m_trueSize)) * 100.0;
    return m_compressionRate;
}

TECLCompressionLevel TECLStream::compressionLevel()
{
    reloadIfModified();
    return m_compressionLevel;
}

bool TECLStream::encrypted()
{
    reloadIfModified();
    return !isRaw() && m_header.EncMethod == 1;
}

int32_t TECLStream::customHeaderSize()
{
    reloadIfModified();
    return m_header.CustomHeaderSize;
}

const TECLStreamHeader &TECLStream::streamHeader()
{
    reloadIfModified();
    return m_header;
}

// The reference is to the live index, so later writes, size changes and reloads alter what the
// caller sees.
const TECLHeadersArray &TECLStream::headers()
{
    reloadIfModified();
    return *m_headers;
}

} // namespace arvena
