#pragma once
// The storage layer: byte streams, the container stream over them and, in
// ini/, the INI files kept in memory or encrypted on disk.
//
// Errors: every failure throws from the arvena::Exception family
// (platform/system/exception.h): EStreamError and its subclasses for short
// reads and writes and files that cannot be opened, the coder exceptions of
// coderexceptions.h, and Exception itself with the container's own texts.
// Only the block coders' bool results (documented in blockcoders.h) report a
// failure by value, and the container turns them into exceptions.
//
// Names: the operations of the stored format keep their established spelling
// (SaveToStream, LoadFromStream, CopyFrom, EncodeBuffer, ...); properties are
// accessor pairs (compressionLevel() / setCompressionLevel()); the stream
// primitives are those of TStream (read, write, seek, size, setSize).
#include "storage/filestream.h"
#include "storage/memorystream.h"
#include "storage/tstream.h"
