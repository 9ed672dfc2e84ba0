/*
 * Wraps another stream, forwards reading, writing, seeking and sizing to it, and adds a modified
 * flag, progress reports and copying in steps. SaveToStream and CopyFrom move at most copyStep
 * bytes at a time and then let progressThrough report them chunk by chunk. Loading empties the
 * stream and runs CopyFrom, and the file methods open a file and use the stream methods.
 */
#include "storage/eclbasestream.h"

#include "storage/filestream.h"
#include "storage/positionkeeper.h"

#include <algorithm>
#include <vector>

namespace arvena {

TECLBaseStream::TECLBaseStream(TStream *stream) : m_stream(stream)
{
    if (!stream)
        throw Exception(QStringLiteral("TECLBaseStream.Create - Stream = nil."));
}

int64_t TECLBaseStream::read(void *buffer, int64_t count)
{
    return m_stream->read(buffer, count);
}

// The flag follows the request, not the result: a short write still sets it, but an exception from
// the inner stream leaves it as it was.
int64_t TECLBaseStream::write(const void *buffer, int64_t count)
{
    const int64_t written = m_stream->write(buffer, count);
    if (count > 0)
        m_modified = true;
    return written;
}

int64_t TECLBaseStream::seek(int64_t offset, TSeekOrigin origin)
{
    return m_stream->seek(offset, origin);
}

int64_t TECLBaseStream::size()
{
    return m_stream->size();
}

void TECLBaseStream::setSize(int64_t newSize)
{
    // Compared before resizing, since afterwards the two sizes would agree and the change would go
    // unnoticed.
    if (newSize != m_stream->size())
        m_modified = true;
    m_stream->setSize(newSize);
}

void TECLBaseStream::doProgress(double percentDone)
{
    if (m_onProgress && !m_noProgress)
        m_onProgress(this, percentDone);
}

int64_t TECLBaseStream::copyStep() const
{
    return int64_t(m_chunkSize) * std::max(m_chunksPerCopy, 1);
}

// One progress step per chunk copied, from `done` up to `end`.
void TECLBaseStream::progressThrough(int64_t &done, int64_t end, int64_t total)
{
    while (done < end) {
        done = std::min<int64_t>(end, done + m_chunkSize);
        doProgress(100.0 * double(done) / double(total));
    }
}

void TECLBaseStream::SaveToStream(TStream &stream, bool ignoreErrors)
{
    doProgress(0);
    {
        PositionKeeper ownPosition(*this);
        PositionKeeper destPosition(stream);
        m_ignoreErrors = ignoreErrors;
        // Clears the flag even when the copy throws, so ignoring errors lasts for this one save.
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } resetIgnore{m_ignoreErrors};

        seek(0, soBeginning);
        const int64_t total = size();
        // No larger than the stream itself; an empty one skips the loop and reports just 0 and
        // 100.
        std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(copyStep(), total)));
        for (int64_t done = 0; done < total;) {
            const int64_t n = std::min<int64_t>(copyStep(), total - done);
            readBuffer(buffer.data(), n);
            stream.writeBuffer(buffer.data(), n);
            progressThrough(done, done + n, total);
        }
    }
    doProgress(100);
}

void TECLBaseStream::LoadFromStream(TStream &stream)
{
    // Set before anything is touched, so a load that fails halfway still counts as a change.
    m_modified = true;
    {
        PositionKeeper ownPosition(*this);
        PositionKeeper sourcePosition(stream);
        setSize(0);
        CopyFrom(stream, 0);
    }
    m_modified = true;
}

void TECLBaseStream::SaveToFile(const QString &fileName)
{
    TFileStream file(fileName, TFileStream::fmCreate);
    SaveToStream(file);
    file.close();
}

void TECLBaseStream::LoadFromFile(const QString &fileName)
{
    TFileStream file(fileName, TFileStream::fmOpenRead);
    LoadFromStream(file);
}

// A count of 0 means the whole source from its beginning; any other count starts at the source's
// current position. A negative count copies nothing and is returned unchanged, the clamp keeping
// the buffer size from going below 0.
int64_t TECLBaseStream::CopyFrom(TStream &source, int64_t count)
{
    if (count == 0) {
        source.seek(0, soBeginning);
        count = source.size();
    }
    doProgress(0);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<int64_t>(count, 0, copyStep())));
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(copyStep(), count - done);
        source.readBuffer(buffer.data(), n);
        writeBuffer(buffer.data(), n);
        progressThrough(done, done + n, count);
    }
    doProgress(100);
    return count;
}

} // namespace arvena
