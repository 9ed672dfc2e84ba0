#pragma once
// The version record that the build places in a section of every program
// file, in place of a file version resource. The layout (little-endian):
//   "ARVNVER1", u32 size of the whole record,
//   fixed information: u32 0xFEEF04BD, u16[4] file version, u16[4] product
//   version, u32 file flags,
//   u16 count and (u16 language, u16 code page) pairs: the translation table,
//   u16 count of string tables, each: u16 language, u16 code page, u16 count
//   of values, each: u16 key length, key (UTF-8), u16 value length, value
//   (UTF-8) with its terminating NUL counted in the length.
// The writer is constexpr, so the record is a constant of the program file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace arvena::versionrecord {

inline constexpr char SectionName[] = ".arvena_version";
inline constexpr std::string_view Magic = "ARVNVER1";
inline constexpr std::uint32_t FixedSignature = 0xFEEF04BD;
inline constexpr std::size_t HeaderSize = 8 + 4;
inline constexpr std::size_t FixedSize = 4 + 8 + 8 + 4;
// No reader takes a record larger than this.
inline constexpr std::size_t MaxRecordSize = 64 * 1024;

// The file flags of the fixed information.
enum FileFlag : std::uint32_t {
    FlagDebug = 0x1,
    FlagPrerelease = 0x2,
    FlagPatched = 0x4,
    FlagPrivateBuild = 0x8,
    FlagSpecialBuild = 0x20
};

struct Translation {
    std::uint16_t language;
    std::uint16_t codePage;
};
struct StringValue {
    std::string_view key;
    std::string_view value;
    // A value stored without its terminating NUL (length 0): found, but
    // holding nothing. Only tests write such values.
    bool withoutNul = false;
};
struct StringTable {
    Translation translation;
    const StringValue *values;
    std::size_t count;
};
struct Description {
    std::array<std::uint16_t, 4> fileVersion;
    std::array<std::uint16_t, 4> productVersion;
    std::uint32_t fileFlags;
    const Translation *translations;
    std::size_t translationCount;
    const StringTable *tables;
    std::size_t tableCount;
};

constexpr std::size_t recordSize(const Description &d)
{
    std::size_t size = HeaderSize + FixedSize + 2 + 4 * d.translationCount + 2;
    for (std::size_t t = 0; t < d.tableCount; ++t) {
        size += 6;
        for (std::size_t v = 0; v < d.tables[t].count; ++v) {
            const StringValue &value = d.tables[t].values[v];
            size += 2 + value.key.size() + 2 + value.value.size() + (value.withoutNul ? 0 : 1);
        }
    }
    return size;
}

template <std::size_t N>
constexpr std::array<unsigned char, N> makeRecord(const Description &d)
{
    std::array<unsigned char, N> out{};
    std::size_t at = 0;
    auto put = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out[at++] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
    };
    auto putText = [&](std::string_view text) {
        for (char c : text)
            out[at++] = static_cast<unsigned char>(c);
    };
    putText(Magic);
    put(N, 4);
    put(FixedSignature, 4);
    for (std::uint16_t part : d.fileVersion)
        put(part, 2);
    for (std::uint16_t part : d.productVersion)
        put(part, 2);
    put(d.fileFlags, 4);
    put(d.translationCount, 2);
    for (std::size_t i = 0; i < d.translationCount; ++i) {
        put(d.translations[i].language, 2);
        put(d.translations[i].codePage, 2);
    }
    put(d.tableCount, 2);
    for (std::size_t t = 0; t < d.tableCount; ++t) {
        const StringTable &table = d.tables[t];
        put(table.translation.language, 2);
        put(table.translation.codePage, 2);
        put(table.count, 2);
        for (std::size_t v = 0; v < table.count; ++v) {
            const StringValue &value = table.values[v];
            put(value.key.size(), 2);
            putText(value.key);
            put(value.value.size() + (value.withoutNul ? 0 : 1), 2);
            putText(value.value);
            if (!value.withoutNul)
                put(0, 1);
        }
    }
    return out;
}

} // namespace arvena::versionrecord
