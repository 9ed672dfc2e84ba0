/*
 * Turns one block of plain bytes into a coded payload and back, using zlib, bzip2, PPM or a plain
 * copy as the level says. CompressBlock and DecompressBlock ask the level lookups in turn; each
 * lookup answers -1 or false for a level outside its own family, so the one enum picks both the
 * coder and its strength. Compression failures leave as exceptions, while DecompressBlock turns
 * every exception into false. Nothing is kept between calls, so the caller has to hold on to the
 * level and the plain size, which decoding needs again.
 */
#include "storage/blockcoders.h"

#include "storage/ppm/ppmd.h"

#include <bzlib.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

namespace arvena {

namespace {

struct PpmParams {
    int order;
    int memoryMiB;
};

// Leaves `params` untouched when it returns false. DecompressBlock uses it just to recognise the
// family, since ppm::decompress is given neither order nor memory.
bool ppmParams(TECLCompressionLevel level, PpmParams &params)
{
    switch (level) {
    case ppmFastest:
        params = {2, 10};
        return true;
    case ppmNormal:
        params = {5, 25};
        return true;
    case ppmMax:
        params = {13, 100};
        return true;
    default:
        return false;
    }
}

int zlibLevel(TECLCompressionLevel level)
{
    switch (level) {
    case zlibFastest:
        return 1;
    case zlibNormal:
        return 5;
    case zlibMax:
        return 9;
    default:
        return -1;
    }
}

int bzipBlockSize100k(TECLCompressionLevel level)
{
    switch (level) {
    case bzipFastest:
        return 2;
    case bzipNormal:
        return 6;
    case bzipMax:
        return 9;
    default:
        return -1;
    }
}

// 0 stays 0, 1 and 256 give 256, and 257 gives 512.
uint32_t roundUp256(uint64_t n)
{
    return static_cast<uint32_t>((n + 255) / 256 * 256);
}

void zlibCompress(const uint8_t *data, uint32_t size, int level, std::vector<uint8_t> &out)
{
    z_stream zs{};
    int rc = deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc < 0)
        throw ECompressionError(QStringLiteral("error %1").arg(rc));
    // A first guess with room for data that does not shrink: 1000 bytes give 1000 + 100 + 12 =
    // 1112, rounded up to 1280.
    out.resize(roundUp256(uint64_t(size) + size / 10 + 12));
    zs.next_in = const_cast<Bytef *>(data);
    zs.avail_in = size;
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH, a result of Z_OK means the output space ran out before the stream ended, so
    // the loop adds 256 bytes and carries on.
    while ((rc = deflate(&zs, Z_FINISH)) != Z_STREAM_END) {
        if (rc < 0) {
            deflateEnd(&zs);
            throw ECompressionError(QStringLiteral("error %1").arg(rc));
        }
        out.resize(out.size() + 256);
        // The resize may move the buffer, so the write position is rebuilt from the count of bytes
        // already produced.
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
}

// The output buffer grows by g (the payload length rounded up to 256) when
// it fills, but at most once past the expected size: longer output is a
// wrong size whatever its exact length.
bool zlibDecompress(const uint8_t *payload, uint32_t size, uint32_t expected, std::vector<uint8_t> &out)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    // An empty payload rounds to 0, and a growth of 0 would never enlarge the buffer, hence the
    // 256. For a 300-byte payload and 1000 expected bytes, growth is 512 and the limit 1512, so
    // the buffer goes from 1000 to 1512 and no further.
    const uint64_t growth = roundUp256(size) ? roundUp256(size) : 256;
    const uint64_t limit = uint64_t(expected) + growth;
    out.resize(expected);
    zs.next_in = const_cast<Bytef *>(payload);
    zs.avail_in = size;
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    bool ok = false;
    for (;;) {
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        // Input that ends early also lands here: with nothing left to read and room still in the
        // output, inflate returns Z_BUF_ERROR, which is negative.
        if (rc < 0 || rc == Z_NEED_DICT)
            break;
        if (zs.avail_out == 0) {
            if (out.size() >= limit) {
                ok = true; // longer than expected; the caller reports the size
                break;
            }
            out.resize(out.size() + growth);
            zs.next_out = out.data() + zs.total_out;
            zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        }
    }
    // Cuts the buffer to what was really decoded, so a stream that ends short shows its true
    // length to the caller.
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return ok;
}

void bzipCompress(const uint8_t *data, uint32_t size, int blockSize100k, std::vector<uint8_t> &out)
{
    // 1.01 x n rounded to the nearest integer, ties to even, plus 600.
    unsigned int destLen = static_cast<unsigned int>(std::nearbyint(1.01 * double(size))) + 600;
    // destLen goes in as the capacity and comes back as the coded length, which the last resize
    // applies. For 1000 bytes the capacity is 1010 + 600 = 1610.
    out.resize(destLen);
    const int rc =
        BZ2_bzBuffToBuffCompress(reinterpret_cast<char *>(out.data()), &destLen,
                                 const_cast<char *>(reinterpret_cast<const char *>(data)), size, blockSize100k, 0, 0);
    if (rc < 0)
        throw EBZCompressionError(QString::asprintf("error %d", rc));
    out.resize(destLen);
}

// Capacity starts at the expected size and grows by c while the output
// buffer is full, at most once past the expected size (as with zlib).
void bzipDecompress(const uint8_t *payload, uint32_t size, uint32_t expected, std::vector<uint8_t> &out)
{
    // Ten times the payload, rounded up to a multiple of 64 KiB: 10000 bytes give 100000, then
    // 131072.
    const uint64_t growth = (uint64_t(size) * 10 + 0xFFFF) & ~uint64_t(0xFFFF);
    uint64_t capacity = expected ? expected : growth;
    const uint64_t limit = uint64_t(expected) + growth;
    for (;;) {
        // Each round decodes the payload again from its start, because the one-call bzip2 function
        // keeps no state to resume from.
        out.resize(capacity);
        unsigned int destLen = static_cast<unsigned int>(capacity);
        const int rc =
            BZ2_bzBuffToBuffDecompress(reinterpret_cast<char *>(out.data()), &destLen,
                                       const_cast<char *>(reinterpret_cast<const char *>(payload)), size, 0, 0);
        if (rc == BZ_OK) {
            out.resize(destLen);
            return;
        }
        // bzip2 takes the capacity as a 32-bit number, so growth stops before it would pass
        // UINT32_MAX.
        if (rc == BZ_OUTBUFF_FULL && capacity < limit && capacity + growth <= UINT32_MAX) {
            capacity += growth;
            continue;
        }
        // The buffer keeps its full capacity as its size. A 100-byte payload with 1000 bytes
        // expected has a growth of 65536, so an overlong result comes back as 66536 bytes.
        if (rc == BZ_OUTBUFF_FULL)
            return; // longer than expected; the caller reports the size
        if (rc == BZ_CONFIG_ERROR || rc == BZ_SEQUENCE_ERROR)
            throw EBZip2Error(QString::asprintf("Compression Error %d", rc));
        throw EBZDecompressionError(QString::asprintf("error %d", rc));
    }
}

} // namespace

// `payload` loses its old content first, even when the level turns out to have no coder. The
// negative answers of the lookups matter here: zlib and bzip2 are chosen by a value of 0 or more.
bool CompressBlock(const uint8_t *data, uint32_t size, TECLCompressionLevel level, std::vector<uint8_t> &payload)
{
    payload.clear();
    if (level == eclNone) {
        payload.assign(data, data + size);
    } else if (const int z = zlibLevel(level); z >= 0) {
        zlibCompress(data, size, z, payload);
    } else if (const int b = bzipBlockSize100k(level); b >= 0) {
        bzipCompress(data, size, b, payload);
    } else if (PpmParams p; ppmParams(level, p)) {
        payload = ppm::compress(data, size, p.order, p.memoryMiB);
    } else {
        return false;
    }
    return !payload.empty();
}

// True does not mean the length is right: eclNone copies the payload without looking at
// `expectedSize`, and a zlib or bzip2 stream may end short, so the caller must compare the size of
// `plain`. After false, `plain` may still hold partial output.
bool DecompressBlock(const uint8_t *payload, uint32_t size, TECLCompressionLevel level, uint32_t expectedSize,
                     std::vector<uint8_t> &plain)
{
    plain.clear();
    if (expectedSize < 1)
        return false;
    try {
        bool ok = false;
        if (level == eclNone) {
            plain.assign(payload, payload + size);
            ok = true;
        } else if (zlibLevel(level) >= 0) {
            ok = zlibDecompress(payload, size, expectedSize, plain);
        } else if (bzipBlockSize100k(level) >= 0) {
            bzipDecompress(payload, size, expectedSize, plain);
            ok = true;
        } else if (PpmParams p; ppmParams(level, p)) {
            ok = ppm::decompress(payload, size, expectedSize, plain);
        }
        return ok && !plain.empty();
    } catch (...) {
        return false;
    }
}

} // namespace arvena
