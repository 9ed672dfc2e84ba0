/*
 * Forwards stream calls to the owned container, so the plain bytes, the position and the size are
 * the container's. Reading, writing, loading and saving go through containerWithProgress, which
 * hands over the current handler each time; a handler changed between calls therefore takes effect
 * at the next such call. Seeking, sizing and the property queries go to the container directly.
 * The constructor leaves m_container empty and the forwarding methods dereference it unchecked, so
 * it must be set before the first of them is called.
 */
#include "storage/ecladvcompressedstream.h"

namespace arvena {

TECLAdvCompressedStream::TECLAdvCompressedStream(TStream *dataStream) : TECLBaseCompressedStream(dataStream) {}

TECLAdvCompressedStream::~TECLAdvCompressedStream() = default;

TECLStream &TECLAdvCompressedStream::containerWithProgress()
{
    m_container->setOnProgress(m_onProgress);
    return *m_container;
}

int64_t TECLAdvCompressedStream::read(void *buffer, int64_t count)
{
    return containerWithProgress().read(buffer, count);
}

int64_t TECLAdvCompressedStream::write(const void *buffer, int64_t count)
{
    return containerWithProgress().write(buffer, count);
}

int64_t TECLAdvCompressedStream::seek(int64_t offset, TSeekOrigin origin)
{
    return m_container->seek(offset, origin);
}

int64_t TECLAdvCompressedStream::size()
{
    return m_container->size();
}

void TECLAdvCompressedStream::setSize(int64_t newSize)
{
    m_container->setSize(newSize);
}

void TECLAdvCompressedStream::SaveToStream(TStream &stream, bool ignoreErrors)
{
    containerWithProgress().SaveToStream(stream, ignoreErrors);
}

void TECLAdvCompressedStream::LoadFromStream(TStream &stream)
{
    containerWithProgress().LoadFromStream(stream);
}

void TECLAdvCompressedStream::SaveToFile(const QString &fileName)
{
    containerWithProgress().SaveToFile(fileName);
}

void TECLAdvCompressedStream::LoadFromFile(const QString &fileName)
{
    containerWithProgress().LoadFromFile(fileName);
}

// This and the queries below answer from the container, so the values in the inherited
// m_packedSize, m_compressionRate and m_compressionLevel are not what callers see.
int64_t TECLAdvCompressedStream::packedSize()
{
    return m_container->packedSize();
}

double TECLAdvCompressedStream::compressionRate()
{
    return m_container->compressionRate();
}

TECLCompressionLevel TECLAdvCompressedStream::compressionLevel()
{
    return m_container->compressionLevel();
}

bool TECLAdvCompressedStream::encrypted()
{
    return m_container->encrypted();
}

TECLBaseStream *TECLAdvCompressedStream::compressedDataStream()
{
    return m_container->compressedDataStream();
}

} // namespace arvena
