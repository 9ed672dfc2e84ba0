#include "storage/eclbasestream.h"

#include "storage/filestream.h"
#include "storage/positionkeeper.h"

#include <algorithm>
#include <vector>

namespace arvena {

TECLBaseStream::TECLBaseStream(TStream *stream) : FStream(stream)
{
    if (!stream)
        throw Exception(QStringLiteral("TECLBaseStream.Create - Stream = nil."));
}

int64_t TECLBaseStream::read(void *buffer, int64_t count)
{
    return FStream->read(buffer, count);
}

int64_t TECLBaseStream::write(const void *buffer, int64_t count)
{
    const int64_t written = FStream->write(buffer, count);
    if (count > 0)
        FModified = true;
    return written;
}

int64_t TECLBaseStream::seek(int64_t offset, TSeekOrigin origin)
{
    return FStream->seek(offset, origin);
}

int64_t TECLBaseStream::size()
{
    return FStream->size();
}

void TECLBaseStream::setSize(int64_t newSize)
{
    if (newSize != FStream->size())
        FModified = true;
    FStream->setSize(newSize);
}

void TECLBaseStream::doProgress(double percentDone)
{
    if (FOnProgress && !FNoProgress)
        FOnProgress(this, percentDone);
}

void TECLBaseStream::saveToStream(TStream &stream, bool ignoreErrors)
{
    doProgress(0);
    {
        PositionKeeper ownPosition(*this);
        PositionKeeper destPosition(stream);
        FIgnoreErrors = ignoreErrors;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } resetIgnore{FIgnoreErrors};

        seek(0, soBeginning);
        const int64_t total = size();
        std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(FBlockSize, total)));
        for (int64_t done = 0; done < total;) {
            const int64_t n = std::min<int64_t>(FBlockSize, total - done);
            readBuffer(buffer.data(), n);
            stream.writeBuffer(buffer.data(), n);
            done += n;
            doProgress(100.0 * double(done) / double(total));
        }
    }
    doProgress(100);
}

void TECLBaseStream::loadFromStream(TStream &stream)
{
    FModified = true;
    {
        PositionKeeper ownPosition(*this);
        PositionKeeper sourcePosition(stream);
        setSize(0);
        copyFrom(stream, 0);
    }
    FModified = true;
}

void TECLBaseStream::saveToFile(const QString &fileName)
{
    TFileStream file(fileName, TFileStream::fmCreate);
    saveToStream(file);
}

void TECLBaseStream::loadFromFile(const QString &fileName)
{
    TFileStream file(fileName, TFileStream::fmOpenRead);
    loadFromStream(file);
}

int64_t TECLBaseStream::copyFrom(TStream &source, int64_t count)
{
    if (count == 0) {
        source.seek(0, soBeginning);
        count = source.size();
    }
    doProgress(0);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<int64_t>(count, 0, FBlockSize)));
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(FBlockSize, count - done);
        source.readBuffer(buffer.data(), n);
        writeBuffer(buffer.data(), n);
        done += n;
        doProgress(100.0 * double(done) / double(count));
    }
    doProgress(100);
    return count;
}

} // namespace arvena
