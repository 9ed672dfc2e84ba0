#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace arvena::ppm {

// Raised inside the coder when the model or the coded data cannot go on;
// the public entry points turn it into their own failure.
class CoderError : public std::runtime_error {
public:
    CoderError() : std::runtime_error("PPM coder error") {}
};

// Carry-less range coder: 32-bit low and range; a byte leaves whenever the top
// byte of the interval is settled or the range has become too small.
namespace rc {
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;
constexpr int kBinaryShift = 14;

// The interval both sides keep: the decoder follows the encoder's low and
// range exactly, so it shifts at the same moments.
struct Interval {
    uint32_t low = 0;
    uint32_t range = 0xFFFFFFFFu;

    // Narrows to [lowCount, highCount) of the current unit, then calls
    // shiftOut(top byte of low) for every byte that leaves.
    template <typename ShiftOut>
    void narrow(uint32_t lowCount, uint32_t highCount, ShiftOut shiftOut)
    {
        low += lowCount * range;
        range *= highCount - lowCount;
        while ((low ^ (low + range)) < kTop || (range < kBottom && ((range = (0 - low) & (kBottom - 1)), true))) {
            shiftOut(uint8_t(low >> 24));
            range <<= 8;
            low <<= 8;
        }
    }
};
} // namespace rc

class RangeEncoder {
public:
    // Appends to `out` from its current size on; the buffer grows as needed.
    explicit RangeEncoder(std::vector<uint8_t> &out) : m_out(out), m_pos(out.size())
    {
        if (m_out.size() == m_out.capacity())
            m_out.reserve(m_out.size() * 2 + 64);
        m_out.resize(m_out.capacity());
    }

    void encode(uint32_t lowCount, uint32_t highCount, uint32_t scale)
    {
        if (scale > m_iv.range)
            throw CoderError();
        m_iv.range /= scale;
        code(lowCount, highCount);
    }

    void encodeBinary(uint32_t lowCount, uint32_t highCount)
    {
        m_iv.range >>= rc::kBinaryShift;
        code(lowCount, highCount);
    }

    // Writes the last four bytes and trims the buffer to what was written.
    void flush()
    {
        for (int i = 0; i < 4; ++i) {
            put(uint8_t(m_iv.low >> 24));
            m_iv.low <<= 8;
        }
        m_out.resize(m_pos);
    }

private:
    void code(uint32_t lowCount, uint32_t highCount)
    {
        m_iv.narrow(lowCount, highCount, [this](uint8_t byte) { put(byte); });
    }

    void put(uint8_t byte)
    {
        if (m_pos == m_out.size())
            m_out.resize(m_out.size() * 2);
        m_out[m_pos++] = byte;
    }

    std::vector<uint8_t> &m_out;
    size_t m_pos;
    rc::Interval m_iv;
};

class RangeDecoder {
public:
    RangeDecoder(const uint8_t *data, const uint8_t *end) : m_data(data), m_end(end)
    {
        for (int i = 0; i < 4; ++i)
            m_code = (m_code << 8) | next();
    }

    // The count of the coded symbol within `scale`; data that points outside
    // the scale cannot come from the encoder and fails.
    uint32_t count(uint32_t scale)
    {
        setScale(scale);
        return currentCount(scale);
    }

    // count() in two steps, so that a test of the first symbol can come
    // between them: setScale(scale), then countBelow(high) and, only when
    // that fails, currentCount(scale).
    void setScale(uint32_t scale)
    {
        if (scale > m_iv.range)
            throw CoderError();
        m_iv.range /= scale;
    }
    uint32_t currentCount(uint32_t scale) const { return checked(offset() / m_iv.range, scale); }
    // Whether the count is below `high`: a product in place of the quotient.
    bool countBelow(uint32_t high) const { return offset() < uint64_t(high) * m_iv.range; }

    uint32_t countBinary()
    {
        m_iv.range >>= rc::kBinaryShift;
        return currentCount(1u << rc::kBinaryShift);
    }

    // countBinary() < p, with products in place of the quotient.
    bool binaryCountBelow(uint32_t p)
    {
        m_iv.range >>= rc::kBinaryShift;
        if (countBelow(p))
            return true;
        if (countBelow(1u << rc::kBinaryShift))
            return false;
        throw CoderError();
    }

    void decode(uint32_t lowCount, uint32_t highCount)
    {
        m_iv.narrow(lowCount, highCount, [this](uint8_t) { m_code = (m_code << 8) | next(); });
    }

private:
    static uint32_t checked(uint32_t count, uint32_t scale)
    {
        if (count >= scale)
            throw CoderError();
        return count;
    }

    uint32_t offset() const { return m_code - m_iv.low; }

    // Past the end of the data every byte reads as all ones, which fills the
    // whole code register with ones.
    uint32_t next() { return m_data < m_end ? *m_data++ : 0xFFFFFFFFu; }

    const uint8_t *m_data;
    const uint8_t *m_end;
    uint32_t m_code = 0;
    rc::Interval m_iv;
};

} // namespace arvena::ppm
