#pragma once
#include "storage/compressionlevel.h"
#include "storage/eclbasestream.h"

namespace arvena {

// A stream of plain bytes kept in coded form; the property accessors below
// are overridden by the container classes.
class TECLBaseCompressedStream : public TECLBaseStream {
public:
    using TECLBaseStream::TECLBaseStream;

    virtual int64_t packedSize() { return m_packedSize; }
    virtual double compressionRate() { return m_compressionRate; }
    virtual TECLCompressionLevel compressionLevel() { return m_compressionLevel; }
    virtual void setCompressionLevel(TECLCompressionLevel level) { m_compressionLevel = level; }
    virtual bool encrypted() { return false; }
    virtual void setEncrypted(bool) {}
    // The stored bytes; ask again after the level or encryption changed.
    virtual TECLBaseStream *compressedDataStream() { return nullptr; }
    const QString &password() const { return m_password; }

protected:
    int64_t m_packedSize = 0;                          // FPackedSize
    TECLCompressionLevel m_compressionLevel = eclNone; // FCompressionLevel
    double m_compressionRate = 0;                      // FCompressionRate
    QString m_password;                                // FPassword
};

} // namespace arvena
