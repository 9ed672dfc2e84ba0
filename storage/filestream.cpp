/*
 * Adapts a QFile to the stream interface: the constructor opens the file or throws, and reads,
 * writes and seeks then share its single position. Failed transfers come back as smaller counts,
 * while close and setSize throw.
 */
#include "storage/filestream.h"

#include <algorithm>

namespace arvena {

TFileStream::TFileStream(const QString &fileName, Mode mode) : m_file(fileName)
{
    QIODevice::OpenMode flags = QIODevice::ReadOnly;
    if (mode == fmOpenReadWrite)
        flags = QIODevice::ReadWrite;
    else if (mode == fmCreate)
        flags = QIODevice::ReadWrite | QIODevice::Truncate;
    // QFile would create a missing file when opened for reading and writing, so a missing one is
    // refused first.
    if (mode != fmCreate && !m_file.exists())
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, QStringLiteral("No such file or directory")));
    if (!m_file.open(flags)) {
        const QString text = mode == fmCreate ? QStringLiteral("Cannot create file \"%1\". %2")
                                              : QStringLiteral("Cannot open file \"%1\". %2");
        throw EFOpenError(text.arg(fileName, m_file.errorString()));
    }
}

int64_t TFileStream::read(void *buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // QFile returns -1 on an error; callers get 0 for that, the same as at the end of the file.
    return std::max<int64_t>(0, m_file.read(static_cast<char *>(buffer), count));
}

int64_t TFileStream::write(const void *buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    return std::max<int64_t>(0, m_file.write(static_cast<const char *>(buffer), count));
}

int64_t TFileStream::seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == soCurrent)
        base = m_file.pos();
    else if (origin == soEnd)
        base = m_file.size();
    // A target before the start becomes 0: in a file of 100 bytes, soEnd with -120 lands on 0.
    m_file.seek(std::max<int64_t>(0, base + offset));
    return m_file.pos();
}

int64_t TFileStream::size()
{
    return m_file.size();
}

void TFileStream::close()
{
    // Flushed separately because QFile::close() does not report a failed flush.
    const bool flushed = m_file.flush();
    m_file.close();
    if (!flushed || m_file.error() != QFileDevice::NoError)
        throw EWriteError();
}

void TFileStream::setSize(int64_t newSize)
{
    if (!m_file.resize(std::max<int64_t>(0, newSize)))
        throw EWriteError();
}

} // namespace arvena
