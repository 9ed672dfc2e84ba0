/*
 * Finds the version record in a 64-bit little-endian ELF file and answers path queries on it.
 * ReadVersionSection walks the section headers to the named section; TVerInfo keeps its bytes only
 * once validHeader accepts them, then picks one language and code page pair from the translation
 * list. The string getters build a path from that pair and go through VerQueryValue, which parses
 * the record afresh on each call. Sizes and offsets come from the file, so reads are bounded by
 * the file or the buffer.
 */
#include "loader/core/version.h"

#include "platform/system/dialogservice.h"
#include "platform/system/versionrecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <memory>

namespace arvena::loader {

namespace {

namespace vr = arvena::versionrecord;

// Little-endian reads that never pass the end of their bytes.
class Cursor {
public:
    // Keeps a reference, so the byte array must outlive the cursor.
    explicit Cursor(const QByteArray &bytes, qsizetype at = 0) : m_bytes(bytes), m_at(at) {}
    bool read(quint64 &value, int size)
    {
        // Compares with what is left instead of adding to m_at, so a huge size cannot overflow. On
        // failure neither the value nor the position changes.
        if (size > m_bytes.size() - m_at || m_at < 0)
            return false;
        value = 0;
        // The lowest byte comes first: the bytes 15 04 give 0x15 | 0x04 << 8 = 0x0415.
        for (int i = 0; i < size; ++i)
            value |= quint64(quint8(m_bytes[m_at + i])) << (8 * i);
        m_at += size;
        return true;
    }
    bool u16(quint16 &value)
    {
        quint64 v = 0;
        const bool ok = read(v, 2);
        value = quint16(v);
        return ok;
    }
    bool bytes(qsizetype size, QByteArray &out)
    {
        if (size < 0 || size > m_bytes.size() - m_at)
            return false;
        out = m_bytes.mid(m_at, size);
        m_at += size;
        return true;
    }
    bool skip(qsizetype size) { return size >= 0 && size <= m_bytes.size() - m_at && ((m_at += size), true); }

private:
    const QByteArray &m_bytes;
    qsizetype m_at;
};

// A read out of range gives 0, just like a stored zero; a caller that must tell them apart has to
// check the size first.
quint64 le(const QByteArray &bytes, qsizetype at, int size)
{
    quint64 value = 0;
    Cursor(bytes, at).read(value, size);
    return value;
}

bool readAt(QIODevice &file, qint64 offset, qint64 size, QByteArray &out)
{
    // The offset is tested before the subtraction, so the rest cannot be negative. Unsigned file
    // offsets beyond the qint64 range arrive here as negative numbers and are refused.
    if (offset < 0 || size < 0 || offset > file.size() || size > file.size() - offset || !file.seek(offset))
        return false;
    out = file.read(size);
    return out.size() == size;
}

// The record's parts after its header and fixed information.
bool validHeader(const QByteArray &record)
{
    // The total stored at byte 8 must equal the record's size exactly, so a truncated record and
    // one with trailing bytes both fail.
    return record.size() >= qsizetype(vr::HeaderSize + vr::FixedSize)
           && record.startsWith(QByteArray(vr::Magic.data(), qsizetype(vr::Magic.size())))
           && le(record, 8, 4) == quint64(record.size()) && le(record, 12, 4) == vr::FixedSignature;
}

// The translation list starts here: a 16-bit count, then 4 bytes for each language and code page
// pair. The string tables follow it.
constexpr qsizetype TranslationsAt = qsizetype(vr::HeaderSize + vr::FixedSize);

bool findString(const QByteArray &record, const QString &tableName, const QString &key, QByteArray &value)
{
    Cursor c(record, TranslationsAt);
    quint16 count = 0;
    // The count is used twice: first for the translations, which are skipped, then for the string
    // tables.
    if (!c.u16(count) || !c.skip(qsizetype(count) * 4) || !c.u16(count))
        return false;
    const QByteArray wantedKey = key.toUtf8();
    for (quint16 t = 0; t < count; ++t) {
        quint16 language = 0, codePage = 0, values = 0;
        if (!c.u16(language) || !c.u16(codePage) || !c.u16(values))
            return false;
        // The table name is eight hex digits: language 0x0415 with code page 1250 gives 041504e2.
        const bool thisTable =
            QString::asprintf("%.4x%.4x", unsigned(language), unsigned(codePage)) == tableName.toLower();
        for (quint16 v = 0; v < values; ++v) {
            quint16 keySize = 0, valueSize = 0;
            QByteArray name, text;
            // Entries of other tables are read too, because only their sizes lead to the next
            // table.
            if (!c.u16(keySize) || !c.bytes(keySize, name) || !c.u16(valueSize) || !c.bytes(valueSize, text))
                return false;
            if (thisTable && name == wantedKey) {
                value = text;
                return true;
            }
        }
    }
    return false;
}

struct LanguageId {
    QLocale::Language language;
    quint16 id;
};
constexpr LanguageId kLanguageIds[] = {
    {QLocale::Polish, 0x0415},    {QLocale::English, 0x0409}, {QLocale::German, 0x0407}, {QLocale::French, 0x040C},
    {QLocale::Spanish, 0x0C0A},   {QLocale::Italian, 0x0410}, {QLocale::Czech, 0x0405},  {QLocale::Slovak, 0x041B},
    {QLocale::Ukrainian, 0x0422}, {QLocale::Russian, 0x0419}, {QLocale::C, 1033},
};

} // namespace

std::optional<QByteArray> ReadVersionSection(QIODevice &file)
{
    QByteArray header;
    // Byte 4 is the ELF class (2 is 64-bit) and byte 5 the byte order (1 is little-endian); the
    // field offsets below hold for that layout only.
    if (!readAt(file, 0, 64, header)
        || !header.startsWith("\x7F"
                              "ELF")
        || header[4] != 2 || header[5] != 1)
        return std::nullopt;
    const qint64 sectionsAt = qint64(le(header, 0x28, 8));
    const quint64 entrySize = le(header, 0x3A, 2);
    const quint64 count = le(header, 0x3C, 2);
    const quint64 namesIndex = le(header, 0x3E, 2);
    // An entry must hold the 64 bytes of an ELF64 section header. With at most 4096 entries and a
    // 16-bit entry size, the table read below stays under 256 MiB.
    if (entrySize < 64 || count == 0 || count > 4096 || namesIndex >= count || sectionsAt < 0)
        return std::nullopt;
    QByteArray sections;
    if (!readAt(file, sectionsAt, qint64(entrySize * count), sections))
        return std::nullopt;
    auto field = [&](quint64 index, int at, int size) { return le(sections, qsizetype(index * entrySize) + at, size); };
    // In a section header, 0x18 is the section's file offset and 0x20 its size.
    const quint64 namesSize = field(namesIndex, 0x20, 8);
    QByteArray names;
    if (namesSize > 1024 * 1024 || !readAt(file, qint64(field(namesIndex, 0x18, 8)), qint64(namesSize), names))
        return std::nullopt;
    // The closing NUL makes the whole name count; without it a longer name with the same beginning
    // would match.
    const QByteArray wanted = QByteArray(vr::SectionName) + '\0';
    for (quint64 i = 0; i < count; ++i) {
        const quint64 nameAt = field(i, 0, 4);
        if (nameAt >= quint64(names.size()) || names.mid(qsizetype(nameAt), wanted.size()) != wanted)
            continue;
        const quint64 size = field(i, 0x20, 8);
        QByteArray record;
        // The first section of that name decides: if it is too large or unreadable, the search
        // does not go on.
        if (size > vr::MaxRecordSize || !readAt(file, qint64(field(i, 0x18, 8)), qint64(size), record))
            return std::nullopt;
        return record;
    }
    return std::nullopt;
}

bool VerQueryValue(const QByteArray &record, const QString &path, QByteArray &value)
{
    if (!validHeader(record))
        return false;
    if (path == QLatin1String("\\")) {
        value = record.mid(qsizetype(vr::HeaderSize), qsizetype(vr::FixedSize));
        return true;
    }
    if (path.compare(QLatin1String("\\VarFileInfo\\Translation"), Qt::CaseInsensitive) == 0) {
        Cursor c(record, TranslationsAt);
        quint16 count = 0;
        return c.u16(count) && c.bytes(qsizetype(count) * 4, value);
    }
    const QString prefix = QStringLiteral("\\StringFileInfo\\");
    if (!path.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    const QString rest = path.mid(prefix.size());
    // In 041504e2\FileVersion the backslash is at index 8 and the key starts at 9.
    const qsizetype slash = rest.indexOf(u'\\');
    if (slash != 8)
        return false;
    return findString(record, rest.left(8), rest.mid(9), value);
}

quint16 SystemLanguageId()
{
    const QLocale::Language language = QLocale::system().language();
    for (const LanguageId &l : kLanguageIds)
        if (l.language == language)
            return l.id;
    return 0;
}

TVerInfo::TVerInfo(const QString &fileName, bool required, quint16 systemLanguage)
{
    QFile file(fileName);
    std::optional<QByteArray> record;
    int code = 0; // the file was read: what is missing is the record
    // Cleared so that an older error is not reported for this file; ENOENT stands in when a failed
    // open leaves errno at 0.
    errno = 0;
    if (file.open(QIODevice::ReadOnly))
        record = ReadVersionSection(file);
    else
        code = errno != 0 ? errno : ENOENT;
    if (record && validHeader(*record)) {
        m_data = *record;
        chooseStringTable(systemLanguage);
        return;
    }
    if (!required)
        return;
    QString message = QStringLiteral("Błąd ładowania informacji o wersji.\r\nPlik: %1").arg(fileName);
    if (code != 0)
        message += QStringLiteral("\r\n") + QString::fromLocal8Bit(std::strerror(code));
    throw EVerInfoError(message, code);
}

void TVerInfo::chooseStringTable(quint16 systemLanguage)
{
    QByteArray table;
    if (!VerQueryValue(m_data, QStringLiteral("\\VarFileInfo\\Translation"), table) || table.size() / 4 == 0)
        return;
    // The first pair is the fallback. With the pairs 0409 and 0415, a Polish system stops at
    // offset 4 and a French one keeps offset 0.
    qsizetype chosen = 0;
    for (qsizetype at = 0; at + 4 <= table.size(); at += 4)
        if (le(table, at, 2) == systemLanguage) {
            chosen = at;
            break;
        }
    m_langId = quint16(le(table, chosen, 2));
    m_charSet = quint16(le(table, chosen + 2, 2));
}

bool TVerInfo::GetStringInfoEx(const QString &keyName, QString &value) const
{
    value.clear();
    QByteArray found;
    const QString path =
        QString::asprintf("\\StringFileInfo\\%.4x%.4x\\", unsigned(m_langId), unsigned(m_charSet)) + keyName;
    if (!VerQueryValue(m_data, path, found))
        return false;
    // Drops one closing NUL. A key with an empty text still returns true, which tells it from a
    // missing key; stringInfo gives empty text for both.
    if (found.size() > 0)
        value = QString::fromUtf8(found.left(found.endsWith('\0') ? found.size() - 1 : found.size()));
    return true;
}

QString TVerInfo::stringInfo(const QString &key) const
{
    QString value;
    GetStringInfoEx(key, value);
    return value;
}

std::optional<FixedFileInfo> TVerInfo::FixedInfo() const
{
    QByteArray fixed;
    if (!VerQueryValue(m_data, QStringLiteral("\\"), fixed))
        return std::nullopt;
    FixedFileInfo info;
    info.signature = quint32(le(fixed, 0, 4));
    // The fixed part holds the signature at 0, four 16-bit file version numbers from 4, four
    // product version numbers from 12 and the flags at 20.
    for (int i = 0; i < 4; ++i) {
        info.fileVersion[i] = quint16(le(fixed, 4 + 2 * i, 2));
        info.productVersion[i] = quint16(le(fixed, 12 + 2 * i, 2));
    }
    info.fileFlags = quint32(le(fixed, 20, 4));
    return info;
}

TVerFileFlags TVerInfo::FileFlegs() const
{
    const std::optional<FixedFileInfo> info = FixedInfo();
    TVerFileFlags flags;
    if (!info)
        return flags;
    const struct {
        quint32 bit;
        TVerFileFlag flag;
    } map[] = {{vr::FlagDebug, vffDebug},
               {vr::FlagPatched, vffPatched},
               {vr::FlagPrerelease, vffPrerelease},
               {vr::FlagPrivateBuild, vffPrivateBuild},
               {vr::FlagSpecialBuild, vffSpecialBuild}};
    for (const auto &m : map)
        if (info->fileFlags & m.bit)
            flags |= m.flag;
    return flags;
}

TAppVerInfo::TAppVerInfo(bool required) : TVerInfo(QCoreApplication::applicationFilePath(), required) {}

const TAppVerInfo &AppVerInfo()
{
    // Built once, on the first call. The path comes from QCoreApplication, so the application
    // object must exist by then; a missing record leaves the reader empty instead of throwing.
    static const TAppVerInfo shared(false);
    return shared;
}

QString GetFileVersion(const QString &fileName, const QString &caption)
{
    try {
        // A valid record without a FileVersion string also gives empty text, but shows no box.
        return TVerInfo(fileName, true).FileVersion();
    } catch (const EVerInfoError &e) {
        DialogService::instance().messageBox(e.message(), caption, DialogService::Error, DialogService::Ok);
        return {};
    }
}

} // namespace arvena::loader
