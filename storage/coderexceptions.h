/*
 * Gives the zlib and bzip2 coders separate exception families, so a handler can catch a whole
 * family by its base or one kind of failure by its derived type.
 */
#pragma once
#include "platform/system/exception.h"

namespace arvena {

// Failures of the zlib and bzip2 block coders.
class EZlibError : public Exception {
public:
    using Exception::Exception;
};
class ECompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
};
class EBZip2Error : public Exception {
public:
    using Exception::Exception;
};
class EBZCompressionError : public EBZip2Error {
public:
    using EBZip2Error::EBZip2Error;
};
class EBZDecompressionError : public EBZip2Error {
public:
    using EBZip2Error::EBZip2Error;
};

} // namespace arvena
