#pragma once
#include "storage/tstream.h"

namespace arvena {

// Puts a stream's position back when a scope ends, also on an exception.
class PositionKeeper {
public:
    explicit PositionKeeper(TStream &stream) : m_stream(stream), m_position(stream.position()) {}
    ~PositionKeeper()
    {
        try {
            m_stream.seek(m_position, soBeginning);
        } catch (...) {
            // The scope's own exception, if any, is the one to report.
        }
    }
    PositionKeeper(const PositionKeeper &) = delete;
    PositionKeeper &operator=(const PositionKeeper &) = delete;

private:
    TStream &m_stream;
    int64_t m_position;
};

} // namespace arvena
