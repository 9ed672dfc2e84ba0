#include "storage/eclmemorystream.h"

namespace arvena {

TECLMemoryStream::TECLMemoryStream(const QString &password, TECLCompressionLevel level, int32_t customHeaderSize)
    : TECLMemoryStream(std::make_unique<TMemoryStream>(), password, level, customHeaderSize)
{}

TECLMemoryStream::TECLMemoryStream(std::unique_ptr<TMemoryStream> memory, const QString &password,
                                   TECLCompressionLevel level, int32_t customHeaderSize)
    : TECLAdvCompressedStream(memory.get()), m_memory(std::move(memory))
{
    m_password = password;
    m_compressionLevel = level;
    m_container = std::make_unique<TECLStream>(m_memory.get(), true, password, level, customHeaderSize);
}

TECLMemoryStream::~TECLMemoryStream()
{
    m_container.reset();
    m_memory.reset();
}

// The content is copied into a new container over a new memory stream; the
// old pair is dropped only once the copy has succeeded.
void TECLMemoryStream::replaceContainer(TECLCompressionLevel level, const QString &password)
{
    auto memory = std::make_unique<TMemoryStream>();
    auto stream = std::make_unique<TECLStream>(memory.get(), true, password, level, 0);
    const int64_t position = m_container->position();
    stream->CopyFrom(*m_container, 0);
    stream->seek(position, soBeginning);
    m_container = std::move(stream);
    m_memory = std::move(memory);
    m_stream = m_memory.get();
}

void TECLMemoryStream::setCompressionLevel(TECLCompressionLevel level)
{
    // Compared with the level the content is stored at, which may differ from
    // the one given at creation once stored bytes were loaded.
    if (level == m_container->compressionLevel())
        return;
    replaceContainer(level, m_password);
    m_compressionLevel = level;
}

void TECLMemoryStream::setEncrypted(bool value)
{
    const TECLCompressionLevel level = m_container->compressionLevel();
    if (value == m_container->encrypted() || level == eclNone)
        return;
    replaceContainer(level, value ? m_password : QString());
}

void TECLMemoryStream::setSize(int64_t newSize)
{
    m_container->setSize(newSize);
}

void TECLMemoryStream::Clear()
{
    m_container->setSize(0);
    m_container->seek(0, soBeginning);
}

} // namespace arvena
