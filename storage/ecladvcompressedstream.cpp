#include "storage/ecladvcompressedstream.h"

namespace arvena {

TECLAdvCompressedStream::TECLAdvCompressedStream(TStream *dataStream) : TECLBaseCompressedStream(dataStream) {}

TECLAdvCompressedStream::~TECLAdvCompressedStream() = default;

TECLStream &TECLAdvCompressedStream::container()
{
    cStream->setOnProgress(FOnProgress);
    return *cStream;
}

int64_t TECLAdvCompressedStream::read(void *buffer, int64_t count)
{
    return container().read(buffer, count);
}

int64_t TECLAdvCompressedStream::write(const void *buffer, int64_t count)
{
    return container().write(buffer, count);
}

int64_t TECLAdvCompressedStream::seek(int64_t offset, TSeekOrigin origin)
{
    return cStream->seek(offset, origin);
}

int64_t TECLAdvCompressedStream::size()
{
    return cStream->size();
}

void TECLAdvCompressedStream::setSize(int64_t newSize)
{
    cStream->setSize(newSize);
}

void TECLAdvCompressedStream::saveToStream(TStream &stream, bool ignoreErrors)
{
    container().saveToStream(stream, ignoreErrors);
}

void TECLAdvCompressedStream::loadFromStream(TStream &stream)
{
    container().loadFromStream(stream);
}

void TECLAdvCompressedStream::saveToFile(const QString &fileName)
{
    container().saveToFile(fileName);
}

void TECLAdvCompressedStream::loadFromFile(const QString &fileName)
{
    container().loadFromFile(fileName);
}

int64_t TECLAdvCompressedStream::packedSize()
{
    return cStream->packedSize();
}

double TECLAdvCompressedStream::compressionRate()
{
    return cStream->compressionRate();
}

TECLCompressionLevel TECLAdvCompressedStream::compressionLevel()
{
    return cStream->compressionLevel();
}

bool TECLAdvCompressedStream::encrypted()
{
    return cStream->encrypted();
}

TECLBaseStream *TECLAdvCompressedStream::compressedDataStream()
{
    return cStream->compressedDataStream();
}

} // namespace arvena
