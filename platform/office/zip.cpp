/*
 * Reads and writes ZIP packages held wholly in memory. ZipReader's constructor finds the end
 * record, walks the central directory and checks sizes against the limits, so that read() later
 * unpacks parts whose positions and claimed sizes have been tested. ZipWriter appends local
 * records to m_bytes and collects the matching directory records in m_central, either compressing
 * new data with add() or carrying a packed record over with copy(). finish() joins the two and
 * adds the end record, so it comes after the last part.
 */
#include "platform/office/zip.h"
#include "platform/office/littleendian.h"

#include <utility>

#include <zlib.h>

#include <limits>

namespace arvena::office {

namespace {

constexpr quint32 LocalSignature = 0x04034b50;
constexpr quint32 CentralSignature = 0x02014b50;
constexpr quint32 EndSignature = 0x06054b50;
constexpr quint32 DescriptorSignature = 0x08074b50;
constexpr int LocalHeaderSize = 30;
constexpr int CentralHeaderSize = 46;
constexpr int EndSize = 22;
// The bits hold years since 1980, month and day, giving 33. A constant date and a zero time keep
// the clock out of the output.
constexpr quint16 FixedDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01

// No bounds are checked here or in u32(); callers establish the range first. The bytes are little
// endian, so 50 4b 03 04 read by u32() gives LocalSignature.
quint16 u16(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void set32(QByteArray &b, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

[[noreturn]] void damaged()
{
    throw OfficeError(damagedPackageMessage());
}

void need(const QByteArray &b, qint64 at, qint64 size)
{
    // Subtracting instead of testing at + size keeps the sum from overflowing, and the earlier at
    // > b.size() test keeps the difference from going negative.
    if (at < 0 || size < 0 || at > b.size() || size > b.size() - at)
        damaged();
}

QByteArray deflateRaw(const QByteArray &data)
{
    z_stream s{};
    // Negative window bits select raw deflate, without the zlib header and checksum, which is the
    // form ZIP stores. read() inflates with the same setting.
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw OfficeError(QStringLiteral("Brak pamięci do zapisania skoroszytu."));
    // deflateBound() gives the worst-case size, so one deflate() call with Z_FINISH has room to
    // complete; the buffer is then cut to what was written.
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    if (rc != Z_STREAM_END)
        throw OfficeError(QStringLiteral("Nie udało się skompresować części skoroszytu."));
    return out;
}

} // namespace

QString damagedPackageMessage()
{
    return QStringLiteral("Plik jest uszkodzony albo nie jest skoroszytem.");
}

ZipReader::ZipReader(QByteArray bytes, const OfficeLimits &limits) : m_bytes(std::move(bytes)), m_limits(limits)
{
    readCentralDirectory();
}

void ZipReader::readCentralDirectory()
{
    // The end record is within the last 22 + 65535 bytes (its comment).
    qint64 end = -1;
    // Searches backwards from the last place where a 22-byte record fits, so the match nearest the
    // end wins. A file shorter than 22 bytes never enters the loop and is reported as damaged.
    for (qint64 at = m_bytes.size() - EndSize; at >= 0 && at >= m_bytes.size() - EndSize - 0xffff; --at) {
        if (u32(m_bytes, at) == EndSignature) {
            end = at;
            break;
        }
    }
    if (end < 0)
        damaged();
    const int count = u16(m_bytes, end + 10);
    const qint64 size = u32(m_bytes, end + 12);
    const qint64 offset = u32(m_bytes, end + 16);
    // These filled fields mark values that are kept in a ZIP64 record instead.
    if (count == 0xffff || offset == 0xffffffff)
        throw OfficeError(QStringLiteral("Pakiety ZIP64 nie są obsługiwane."));
    if (count > m_limits.maxEntries)
        throw OfficeError(QStringLiteral("Plik zawiera zbyt wiele części (%1, dopuszczalne %2).")
                              .arg(count)
                              .arg(m_limits.maxEntries));
    need(m_bytes, offset, size);
    qint64 at = offset;
    qint64 total = 0;
    m_entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Each record is checked twice: the fixed 46 bytes before its lengths are read, then the
        // full size once name, extra field and comment are known.
        need(m_bytes, at, CentralHeaderSize);
        if (u32(m_bytes, at) != CentralSignature)
            damaged();
        ZipEntry e;
        e.flags = u16(m_bytes, at + 8);
        e.method = u16(m_bytes, at + 10);
        e.crc = u32(m_bytes, at + 16);
        e.compressedSize = u32(m_bytes, at + 20);
        e.size = u32(m_bytes, at + 24);
        const int nameLength = u16(m_bytes, at + 28);
        const int extraLength = u16(m_bytes, at + 30);
        const int commentLength = u16(m_bytes, at + 32);
        e.recordBegin = u32(m_bytes, at + 42);
        const qint64 recordSize = CentralHeaderSize + nameLength + extraLength + commentLength;
        need(m_bytes, at, recordSize);
        e.name = QString::fromUtf8(m_bytes.constData() + at + CentralHeaderSize, nameLength);
        e.centralRecord = m_bytes.mid(at, recordSize);
        at += recordSize;
        // The claimed sizes are limited here, before read() allocates a buffer of e.size. The
        // total grows inside the condition, so many acceptable parts can still exceed the limit
        // together.
        if (e.size > m_limits.maxEntrySize || (total += e.size) > m_limits.maxUncompressed)
            throw OfficeError(QStringLiteral("Plik po rozpakowaniu przekracza dopuszczalny rozmiar."));
        // Multiplying avoids dividing by a compressed size of zero. Parts up to ratioFloor are
        // exempt, whatever their ratio.
        if (e.size > m_limits.ratioFloor && e.size > e.compressedSize * m_limits.maxRatio)
            throw OfficeError(QStringLiteral("Plik ma podejrzanie wysoki stopień kompresji i nie zostanie otwarty."));
        readLocalHeader(e);
        m_entries.push_back(std::move(e));
    }
}

void ZipReader::readLocalHeader(ZipEntry &e) const
{
    need(m_bytes, e.recordBegin, LocalHeaderSize);
    if (u32(m_bytes, e.recordBegin) != LocalSignature)
        damaged();
    // The name and extra lengths come from the local header, as its extra field may differ from
    // the central one. A record at 100 with a 19-byte name and no extra field has its data at 149.
    e.dataBegin = e.recordBegin + LocalHeaderSize + u16(m_bytes, e.recordBegin + 26) + u16(m_bytes, e.recordBegin + 28);
    need(m_bytes, e.dataBegin, e.compressedSize);
    e.recordEnd = e.dataBegin + e.compressedSize;
    // Flag 0x08 means a data descriptor follows the data: 12 bytes, or 16 with the optional
    // signature. It is counted into recordEnd so that rawRecord() takes it along.
    if (e.flags & 0x08) {
        const bool signed_ = e.recordEnd + 4 <= m_bytes.size() && u32(m_bytes, e.recordEnd) == DescriptorSignature;
        e.recordEnd = std::min<qint64>(m_bytes.size(), e.recordEnd + (signed_ ? 16 : 12));
    }
}

// Names must match exactly; with duplicates, the first in directory order is returned. The pointer
// refers into m_entries, so it must not outlive the reader.
const ZipEntry *ZipReader::find(const QString &name) const
{
    for (const ZipEntry &e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

QByteArray ZipReader::read(const QString &name) const
{
    const ZipEntry *e = find(name);
    if (!e)
        throw OfficeError(QStringLiteral("W pliku brakuje części %1.").arg(name));
    return read(*e);
}

QByteArray ZipReader::read(const ZipEntry &e) const
{
    if (e.flags & 0x01)
        throw OfficeError(QStringLiteral("Zaszyfrowane skoroszyty nie są obsługiwane."));
    QByteArray out;
    if (e.method == 0) {
        if (e.compressedSize != e.size)
            damaged();
        out = m_bytes.mid(e.dataBegin, e.size);
    } else if (e.method == 8) {
        out = QByteArray(qsizetype(e.size), Qt::Uninitialized);
        z_stream s{};
        if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
            damaged();
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_bytes.constData() + e.dataBegin));
        s.avail_in = uInt(e.compressedSize);
        // One spare byte shows a stream longer than it claims.
        char spare = 0;
        // A part claiming zero bytes still needs output space for inflate() to work with, so it
        // gets the spare byte.
        s.next_out = reinterpret_cast<Bytef *>(e.size ? out.data() : &spare);
        s.avail_out = uInt(e.size ? e.size : 1);
        int rc = inflate(&s, Z_FINISH);
        // The buffer is full but the stream has not ended. If 10 bytes are claimed and 11 come
        // out, the last lands in spare, total_out becomes 11 and the size test below rejects the
        // part.
        if (rc != Z_STREAM_END && s.avail_out == 0 && e.size) {
            s.next_out = reinterpret_cast<Bytef *>(&spare);
            s.avail_out = 1;
            rc = inflate(&s, Z_FINISH);
        }
        const qint64 produced = qint64(s.total_out);
        inflateEnd(&s);
        if (rc != Z_STREAM_END || produced != e.size)
            damaged();
    } else {
        throw OfficeError(QStringLiteral("Nieobsługiwana metoda kompresji części %1.").arg(e.name));
    }
    // Covers stored and inflated parts alike, against the checksum from the central directory.
    if (crc32(0, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())) != e.crc)
        damaged();
    return out;
}

// Returns the local header, packed data and any descriptor as they stand, without unpacking or
// checking the checksum. The entry must come from this reader, as its offsets apply to these
// bytes.
QByteArray ZipReader::rawRecord(const ZipEntry &e) const
{
    return m_bytes.mid(e.recordBegin, e.recordEnd - e.recordBegin);
}

void ZipWriter::add(const QString &name, const QByteArray &data)
{
    const QByteArray utf8Name = name.toUtf8();
    const QByteArray packed = deflateRaw(data);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    // Taken before anything is appended, as the directory must point to the start of the local
    // header.
    const quint32 offset = quint32(m_bytes.size());
    // These 26 bytes are the same in both headers. With its signature the local header comes to 30
    // bytes, and the central one, with its further fields, to 46.
    auto common = [&](QByteArray &b) {
        put16(b, 20);     // version needed
        put16(b, 0x0800); // names are UTF-8
        put16(b, 8);
        put16(b, 0);      // time
        put16(b, FixedDate);
        put32(b, crc);
        put32(b, quint32(packed.size()));
        put32(b, quint32(data.size()));
        put16(b, quint16(utf8Name.size()));
        put16(b, 0); // extra
    };
    put32(m_bytes, LocalSignature);
    common(m_bytes);
    m_bytes += utf8Name;
    m_bytes += packed;

    put32(m_central, CentralSignature);
    put16(m_central, 20); // made by
    common(m_central);
    put16(m_central, 0); // comment
    put16(m_central, 0); // disk
    put16(m_central, 0); // internal attributes
    put32(m_central, 0); // external attributes
    put32(m_central, offset);
    m_central += utf8Name;
    ++m_count;
}

void ZipWriter::copy(const ZipReader &reader, const ZipEntry &entry)
{
    QByteArray central = entry.centralRecord;
    // Only the offset at byte 42 changes, and it must be set before the record is appended. Sizes,
    // checksum and flags stay valid because the packed bytes are unchanged. Writing to the local
    // copy leaves entry.centralRecord as it was.
    set32(central, 42, quint32(m_bytes.size()));
    m_bytes += reader.rawRecord(entry);
    m_central += central;
    ++m_count;
}

QByteArray ZipWriter::finish()
{
    // The directory starts where the local records end, so the offset is taken before m_central is
    // appended.
    const quint32 offset = quint32(m_bytes.size());
    m_bytes += m_central;
    put32(m_bytes, EndSignature);
    put16(m_bytes, 0);
    put16(m_bytes, 0);
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single-disk package.
    put16(m_bytes, quint16(m_count));
    put16(m_bytes, quint16(m_count));
    put32(m_bytes, quint32(m_central.size()));
    put32(m_bytes, offset);
    put16(m_bytes, 0);
    // Hands over the bytes and leaves m_bytes empty, while m_central and m_count keep their
    // values, so a writer serves for one package.
    return std::exchange(m_bytes, {});
}

} // namespace arvena::office
