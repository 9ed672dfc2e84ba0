#include "storage/eclmemorystream.h"

namespace arvena {

TECLMemoryStream::TECLMemoryStream(const QString &password, TECLCompressionLevel level, int32_t customHeaderSize)
    : TECLMemoryStream(std::make_unique<TMemoryStream>(), password, level, customHeaderSize)
{}

TECLMemoryStream::TECLMemoryStream(std::unique_ptr<TMemoryStream> memory, const QString &password,
                                   TECLCompressionLevel level, int32_t customHeaderSize)
    : TECLAdvCompressedStream(memory.get()), mStream(std::move(memory))
{
    FPassword = password;
    FCompressionLevel = level;
    cStream = std::make_unique<TECLStream>(mStream.get(), true, password, level, customHeaderSize);
}

TECLMemoryStream::~TECLMemoryStream()
{
    cStream.reset();
    mStream.reset();
}

// The content is copied into a new container over a new memory stream; the
// old pair is dropped only once the copy has succeeded.
void TECLMemoryStream::replaceContainer(TECLCompressionLevel level, const QString &password)
{
    auto memory = std::make_unique<TMemoryStream>();
    auto stream = std::make_unique<TECLStream>(memory.get(), true, password, level, 0);
    const int64_t position = cStream->position();
    stream->copyFrom(*cStream, 0);
    stream->seek(position, soBeginning);
    cStream = std::move(stream);
    mStream = std::move(memory);
    FStream = mStream.get();
}

void TECLMemoryStream::setCompressionLevel(TECLCompressionLevel level)
{
    // Compared with the level the content is stored at, which may differ from
    // the one given at creation once stored bytes were loaded.
    if (level == cStream->compressionLevel())
        return;
    replaceContainer(level, FPassword);
    FCompressionLevel = level;
}

void TECLMemoryStream::setEncrypted(bool value)
{
    const TECLCompressionLevel level = cStream->compressionLevel();
    if (value == cStream->encrypted() || level == eclNone)
        return;
    replaceContainer(level, value ? FPassword : QString());
}

void TECLMemoryStream::setSize(int64_t newSize)
{
    cStream->setSize(newSize);
}

void TECLMemoryStream::clear()
{
    cStream->setSize(0);
    cStream->seek(0, soBeginning);
}

} // namespace arvena
