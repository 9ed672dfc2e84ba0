#pragma once
#include "storage/tstream.h"

#include <QString>

#include <functional>

namespace arvena {

class TECLBaseStream;
// Progress of a whole-content copy, 0 to 100.
using TECLProgressEvent = std::function<void(TECLBaseStream *sender, double percentDone)>;

// A stream over an underlying stream (not owned); it adds whole-content copies
// in chunks, progress and a modified flag.
class TECLBaseStream : public TStream {
public:
    explicit TECLBaseStream(TStream *stream);

    int64_t read(void *buffer, int64_t count) override;
    int64_t write(const void *buffer, int64_t count) override;
    int64_t seek(int64_t offset, TSeekOrigin origin) override;
    int64_t size() override;
    void setSize(int64_t newSize) override;

    // Copies the whole content into `stream` at its position; both positions
    // are put back afterwards.
    virtual void SaveToStream(TStream &stream, bool ignoreErrors = false);
    // Replaces the whole content by all of `stream`.
    virtual void LoadFromStream(TStream &stream);
    virtual void SaveToFile(const QString &fileName);
    virtual void LoadFromFile(const QString &fileName);
    // Count 0 copies all of `source` from its start; returns the bytes copied.
    int64_t CopyFrom(TStream &source, int64_t count);

    const TECLProgressEvent &onProgress() const { return m_onProgress; }
    void setOnProgress(TECLProgressEvent handler) { m_onProgress = std::move(handler); }
    bool modified() const { return m_modified; }
    void setModified(bool value) { m_modified = value; }

protected:
    void doProgress(double percentDone);
    // The bytes one read or write of a whole-content copy moves.
    int64_t copyStep() const;
    void progressThrough(int64_t &done, int64_t end, int64_t total);

    TStream *m_stream;              // FStream
    int32_t m_chunkSize = 0x100000; // FBlockSize: the chunk of whole-content copies
    // Chunks moved by one read or write of a whole-content copy (progress
    // still steps chunk by chunk).
    int32_t m_chunksPerCopy = 1;
    TECLProgressEvent m_onProgress; // FOnProgress
    bool m_modified = false;        // FModified
    bool m_ignoreErrors = false;    // FIgnoreErrors
    bool m_noProgress = false;      // FNoProgress
};

} // namespace arvena
