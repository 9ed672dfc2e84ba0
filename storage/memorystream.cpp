/*
 * Implements stream access over one byte array and a position that may lie beyond its end. Reads
 * there return 0, while a write first fills the gap with zeros through resizeZeroFilled, which
 * setSize shares.
 */
#include "storage/memorystream.h"

#include <algorithm>
#include <cstring>

namespace arvena {

int64_t TMemoryStream::read(void *buffer, int64_t count)
{
    const int64_t available = m_bytes.size() - m_position;
    if (count <= 0 || available <= 0)
        return 0;
    const int64_t n = std::min(count, available);
    std::memcpy(buffer, m_bytes.constData() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t TMemoryStream::write(const void *buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // Keeps the end position from overflowing; nothing is written and the position stays.
    if (count > INT64_MAX - m_position)
        return 0;
    const int64_t end = m_position + count;
    if (end > m_bytes.size())
        resizeZeroFilled(end);
    std::memcpy(m_bytes.data() + m_position, buffer, static_cast<size_t>(count));
    m_position = end;
    return count;
}

int64_t TMemoryStream::seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == soCurrent)
        base = m_position;
    else if (origin == soEnd)
        base = m_bytes.size();
    // The base is not negative, so only a positive offset can overflow; a result below zero is
    // clamped to 0 instead.
    if ((offset > 0 && base > INT64_MAX - offset))
        return m_position;
    m_position = std::max<int64_t>(0, base + offset);
    return m_position;
}

void TMemoryStream::setSize(int64_t newSize)
{
    resizeZeroFilled(std::max<int64_t>(0, newSize));
    m_position = std::min(m_position, newSize < 0 ? 0 : newSize);
}

void TMemoryStream::clear()
{
    m_bytes.clear();
    m_position = 0;
}

void TMemoryStream::resizeZeroFilled(int64_t newSize)
{
    const qsizetype old = m_bytes.size();
    // Growing by at least half keeps repeated small appends cheap: at a full 1000 bytes, writing
    // 10 more reserves 1500.
    if (newSize > old && newSize > m_bytes.capacity())
        m_bytes.reserve(std::max<qsizetype>(newSize, old + old / 2));
    m_bytes.resize(newSize);
    if (newSize > old)
        std::memset(m_bytes.data() + old, 0, static_cast<size_t>(newSize - old));
}

} // namespace arvena
