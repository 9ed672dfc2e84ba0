#pragma once
#include "platform/office/officeerror.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace arvena::office {

// One part of a zip package as its central directory describes it.
struct ZipEntry {
    QString name;
    quint16 flags = 0;
    quint16 method = 0; // 0 stored, 8 deflated
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 size = 0;
    qint64 recordBegin = 0; // local header
    qint64 dataBegin = 0;
    qint64 recordEnd = 0;   // after the data and its descriptor
    QByteArray centralRecord; // the central directory record as read
};

// Reads a zip package held in memory. Every bound of OfficeLimits is checked
// before anything is inflated, and inflating stops at the declared size, so a
// package that lies about its sizes cannot make us allocate more.
class ZipReader {
public:
    ZipReader(QByteArray bytes, const OfficeLimits &limits);

    const std::vector<ZipEntry> &entries() const { return m_entries; }
    const ZipEntry *find(const QString &name) const;
    bool contains(const QString &name) const { return find(name) != nullptr; }
    QByteArray read(const QString &name) const; // an OfficeError when missing or damaged
    QByteArray read(const ZipEntry &entry) const;
    // The local header, data and descriptor of a part exactly as stored.
    QByteArray rawRecord(const ZipEntry &entry) const;

private:
    void readCentralDirectory();
    void readLocalHeader(ZipEntry &entry) const;

    QByteArray m_bytes;
    OfficeLimits m_limits;
    std::vector<ZipEntry> m_entries;
};

// Writes a zip package: new parts deflated, parts of a read package copied as
// they were stored. Times are fixed, so one content always gives one package.
class ZipWriter {
public:
    void add(const QString &name, const QByteArray &data);
    void copy(const ZipReader &reader, const ZipEntry &entry);
    QByteArray finish();

private:
    QByteArray m_bytes;
    QByteArray m_central;
    int m_count = 0;
};

} // namespace arvena::office
