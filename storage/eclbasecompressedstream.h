#pragma once
#include "storage/compressionlevel.h"
#include "storage/eclbasestream.h"

namespace arvena {

// A stream of plain bytes kept in coded form; the property accessors below
// are overridden by the container classes.
class TECLBaseCompressedStream : public TECLBaseStream {
public:
    using TECLBaseStream::TECLBaseStream;

    virtual int64_t packedSize() { return FPackedSize; }
    virtual double compressionRate() { return FCompressionRate; }
    virtual TECLCompressionLevel compressionLevel() { return FCompressionLevel; }
    virtual void setCompressionLevel(TECLCompressionLevel level) { FCompressionLevel = level; }
    virtual bool encrypted() { return false; }
    virtual void setEncrypted(bool) {}
    // The stored bytes; ask again after the level or encryption changed.
    virtual TECLBaseStream *compressedDataStream() { return nullptr; }
    const QString &password() const { return FPassword; }

protected:
    int64_t FPackedSize = 0;
    TECLCompressionLevel FCompressionLevel = eclNone;
    double FCompressionRate = 0;
    QString FPassword;
};

} // namespace arvena
