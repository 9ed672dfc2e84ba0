#pragma once
#include "platform/system/exception.h"

#include <cstdint>

namespace arvena {

// Failures of the exact reads and writes of a stream ("Stream read error",
// "Stream write error") and of opening a file.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    EReadError();
};
class EWriteError : public EStreamError {
public:
    EWriteError();
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum TSeekOrigin {
    soBeginning,
    soCurrent,
    soEnd
};

// A seekable byte stream: the base of memory, file and container streams.
class TStream {
public:
    TStream() = default;
    TStream(const TStream &) = delete;
    TStream &operator=(const TStream &) = delete;
    virtual ~TStream() = default;

    // Reads or writes up to `count` bytes at the position and advances it;
    // returns the number of bytes moved (0 for count <= 0).
    virtual int64_t read(void *buffer, int64_t count) = 0;
    virtual int64_t write(const void *buffer, int64_t count) = 0;
    // Returns the new position.
    virtual int64_t seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t size();
    virtual void setSize(int64_t newSize) = 0;

    int64_t position() { return seek(0, soCurrent); }
    void setPosition(int64_t pos) { seek(pos, soBeginning); }

    // Exact transfers: a short read or write raises EReadError / EWriteError.
    void readBuffer(void *buffer, int64_t count);
    void writeBuffer(const void *buffer, int64_t count);
};

} // namespace arvena
