#pragma once
// Fakes and files for the loader's tests: a process launcher that records
// what it starts, a clock that does not wait, and small ELF files carrying a
// version record.
#include "loader/core/platformservices.h"
#include "platform/system/versionrecord.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>

namespace arvena::test {

class FakeLauncher : public loader::ProcessLauncher {
public:
    QString start(const QString &program, const QStringList &arguments) override
    {
        started.append({program, arguments});
        if (onStart)
            onStart();
        return error;
    }
    QList<QPair<QString, QStringList>> started;
    QString error; // what the system says when the start fails
    std::function<void()> onStart;
};

class FakeClock : public loader::Clock {
public:
    QDate today() const override { return date; }
    void sleep(int milliseconds) override
    {
        sleeps.append(milliseconds);
        if (onSleep)
            onSleep();
    }
    QDate date{2026, 3, 7};
    QList<int> sleeps;
    std::function<void()> onSleep;
};

// A minimal 64-bit little-endian ELF file with one section of the given name.
inline QByteArray elfWithSection(const QByteArray &name, const QByteArray &content)
{
    const QByteArray names = QByteArray("\0.shstrtab\0", 11) + name + '\0';
    const quint64 namesAt = 64, contentAt = namesAt + quint64(names.size());
    const quint64 sectionsAt = contentAt + quint64(content.size());
    QByteArray file(64, '\0');
    std::memcpy(file.data(),
                "\x7F"
                "ELF\x02\x01\x01",
                7);
    auto put = [](QByteArray &bytes, qsizetype at, quint64 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    put(file, 0x28, sectionsAt, 8);
    put(file, 0x3A, 64, 2);
    put(file, 0x3C, 3, 2);
    put(file, 0x3E, 1, 2);
    file += names + content;
    QByteArray sections(3 * 64, '\0');
    put(sections, 64 + 0, 1, 4); // ".shstrtab"
    put(sections, 64 + 0x18, namesAt, 8);
    put(sections, 64 + 0x20, quint64(names.size()), 8);
    put(sections, 128 + 0, 11, 4); // the named section
    put(sections, 128 + 0x18, contentAt, 8);
    put(sections, 128 + 0x20, quint64(content.size()), 8);
    return file + sections;
}

template <std::size_t N>
QByteArray recordBytes(const std::array<unsigned char, N> &record)
{
    return QByteArray(reinterpret_cast<const char *>(record.data()), qsizetype(N));
}

// A program file whose version record says `fileVersion` (four numbers).
inline bool writeProgram(const QString &path, const QByteArray &record)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(elfWithSection(versionrecord::SectionName, record)) > 0;
}

// The account service's reply to an account check: the envelope with the
// code, and the database connection of release `release`.
inline QByteArray checkAccountReply(int apiCode, const QByteArray &release = "57")
{
    return R"({"code": "200", "message": "Check Account", "apiCode": )" + QByteArray::number(apiCode)
           + R"(, "data": {"db_server": "tcp:db7.example,5433", "db_name": "firma", "db_user": "u7",
                "db_password": "p7", "release_version": ")"
           + release + R"("}})";
}

// The record of an installed client of build 1.0.6.57.
inline QByteArray clientRecord57()
{
    using namespace versionrecord;
    static constexpr StringValue values[] = {{"CompanyName", "Vantorel"}, {"FileVersion", "1.0.6.57"}};
    static constexpr Translation translations[] = {{0x0415, 65001}};
    static constexpr StringTable tables[] = {{translations[0], values, 2}};
    static constexpr Description d{{1, 0, 6, 57}, {1, 0, 6, 57}, 0, translations, 1, tables, 1};
    static constexpr auto record = makeRecord<recordSize(d)>(d);
    return recordBytes(record);
}

} // namespace arvena::test
