#pragma once
#include "storage/ppm/rangecoder.h"
#include "storage/ppm/suballocator.h"

#include <cstdint>

namespace arvena::ppm {

// One symbol of a context: 6 bytes, so that two fit into a heap unit.
struct State {
    uint8_t symbol;
    uint8_t freq;
    uint16_t successorLow;
    uint16_t successorHigh;

    uint32_t successor() const { return successorLow | uint32_t(successorHigh) << 16; }
    void setSuccessor(uint32_t offset)
    {
        successorLow = uint16_t(offset);
        successorHigh = uint16_t(offset >> 16);
    }
};

// One context: one heap unit. A context with one symbol keeps that state in
// place of summFreq and stats; a context with no symbols is a successor not
// yet made real, whose inline state records the symbol that followed.
struct Context {
    uint16_t numStats;
    uint16_t summFreq;
    uint32_t stats;
    uint32_t suffix;

    State &oneState() { return *reinterpret_cast<State *>(&summFreq); }
};

static_assert(sizeof(State) == 6 && sizeof(Context) == SubAllocator::kUnitSize);

// The PPMd variant G model driven symbol by symbol by either side of the coder.
// Both sides must run exactly the same steps, so every update lives here once.
class Model {
public:
    static constexpr int kMaxOrder = 16;

    Model(int maxOrder, SubAllocator &allocator);

    // Codes a byte, or the end mark when symbol is -1. Returns false once the
    // end mark has escaped out of the order-0 context.
    bool encode(RangeEncoder &coder, int symbol);
    // Returns the next byte, or -1 for the end mark.
    int decode(RangeDecoder &coder);

private:
    struct See {
        uint16_t summ;
        uint8_t shift;
        uint8_t count;
        uint32_t mean();
        void update();
    };

    Context *context(uint32_t offset) const { return reinterpret_cast<Context *>(m_base + offset); }
    uint32_t offsetOf(const void *p) const { return uint32_t(static_cast<const uint8_t *>(p) - m_base); }
    State *states(const Context *c) const { return reinterpret_cast<State *>(m_base + c->stats); }
    Context *suffixOf(const Context *c) const;
    // The found symbol's successor is read next and is rarely in cache.
    void prefetchSuccessor(const State &s) const { __builtin_prefetch(m_base + s.successor()); }
    State *findState(Context *c, int symbol) const;
    // The state's frequency while its symbol is open, else 0.
    uint32_t unmaskedFreq(const State &s) const { return s.freq & m_charMask[s.symbol]; }

    // Also what a full heap leads to: the model starts again from scratch.
    void restart();
    void unmaskAll();
    uint16_t &binaryProbability(Context *c);
    See *escapeEstimator(Context *c, uint32_t &escFreq);

    void binaryHit(State &rs, uint16_t &p);
    void binaryMiss(const State &rs, uint16_t &p);
    void firstHit(Context *c, State *s);
    void update1(Context *c, State *s);
    void update2(Context *c, State *s);
    void maskAll(Context *c);
    void maskStates(const Context *c);
    void rescale(Context *c);

    void escaped(Context *c, See *see, uint32_t scale);
    bool escapeToSuffix();
    void afterSymbol();
    void updateModel();
    bool addSymbolTo(Context *c, const State &fs, uint32_t successor, int minStats, uint32_t s0);
    bool makeRoot(int skip, State *suffixState);

    SubAllocator &m_alloc;
    uint8_t *m_base;
    int m_maxOrder;

    Context *m_minContext = nullptr;
    Context *m_medContext = nullptr;
    Context *m_maxContext = nullptr;
    State *m_foundState = nullptr;
    int m_numMasked = 0;
    int m_initEsc = 0;
    int m_orderFall = 0;
    uint8_t m_prevSuccess = 0;
    // 0xFF for symbols still open to the current symbol, 0 for those that a
    // longer context already offered (ANDed with frequencies).
    uint8_t m_charMask[256];
    uint16_t m_binSumm[128][16];
    See m_see[43][8];
    See m_dummySee;
};

} // namespace arvena::ppm
