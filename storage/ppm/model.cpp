/*
 * Predicts each byte from the contexts of the bytes before it and codes it as a range of
 * frequencies. Coding starts in m_minContext; when the symbol is missing there, an escape is
 * coded, the symbols seen are masked and the next shorter context is tried. The found state then
 * drives updateModel, which adds the symbol to the contexts that escaped and links new ones
 * through makeRoot. Encoder and decoder must make the same updates in the same order, or their
 * tables part. Contexts live in the allocator's heap as offsets, with 0 for none.
 */
#include "storage/ppm/model.h"

#include <array>
#include <cstring>
#include <utility>

namespace arvena::ppm {

namespace {

constexpr int kMaxFreq = 124;
constexpr int kPeriodBits = 7;
constexpr int kInterval = 1 << 7;
constexpr uint32_t kBinScale = 1u << rc::kBinaryShift;

constexpr uint16_t kInitBinEsc[16] = {15581, 7999,  22975, 18675, 24571, 21829, 25553, 23965,
                                      25761, 23228, 26162, 24657, 26870, 21659, 27594, 15024};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Column of the binary table by the suffix's symbol count - 1.
constexpr std::array<uint8_t, 256> kNs2BsIndex = [] {
    std::array<uint8_t, 256> t{};
    // Values are even so that m_prevSuccess can pick the neighbouring column: a suffix with 3
    // symbols gives 4, or 5 after a success. The largest sum, 14 + 1, is the last of 16 columns.
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i < 6 ? 2 * i : i < 50 ? 12 : 14);
    return t;
}();

// Row of the escape estimators by the unmasked symbol count - 1.
constexpr std::array<uint8_t, 256> kNs2Index = [] {
    std::array<uint8_t, 256> t{};
    // Rows cover wider groups as counts grow: 1, 2, 4, then 8 counts each. 20 open symbols give 8
    // + (7 >> 2) = 9, and index 255 gives 42, the last of the 43 rows.
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i < 4 ? i : i < 12 ? 4 + ((i - 4) >> 1) : i < 44 ? 8 + ((i - 12) >> 2) : 16 + ((i - 44) >> 3));
    return t;
}();

constexpr int binaryMean(int p)
{
    // Adds a quarter of the divisor, not half, so the result rounds up only from three quarters.
    // For p = 8192 it is 64: a hit moves p to 8256, a miss to 8128. Hits stop raising p at 16352
    // and misses stop lowering it at 95.
    return (p + (1 << (kPeriodBits - 2))) >> kPeriodBits;
}

} // namespace

uint32_t Model::See::mean()
{
    // Takes the mean out of the sum; escaped() later adds the scale back in if the symbol escapes
    // here too. A sum of 80 with shift 3 yields 10 and leaves 70.
    const uint32_t r = summ >> shift;
    summ = uint16_t(summ - r);
    const uint32_t masked = r & 0x3FF;
    // An estimate of 0 would leave the escape an empty range that could not be coded.
    return masked ? masked : 1;
}

void Model::See::update()
{
    // Doubling the sum as the shift grows keeps the mean but makes it react more slowly. From
    // shift 3 and count 3, the third call gives shift 4 and count 24. At shift 7 adaptation stops,
    // which also keeps m_dummySee fixed here.
    if (shift < kPeriodBits && --count == 0) {
        summ = uint16_t(summ * 2);
        count = uint8_t(3 << shift++);
    }
}

Model::Model(int maxOrder, SubAllocator &allocator) : m_alloc(allocator), m_base(allocator.base()), m_maxOrder(maxOrder)
{
    // The upper bound also sizes the chain array in makeRoot; the lower one ensures that restart()
    // builds a context above the root.
    if (maxOrder < 1 || maxOrder > kMaxOrder)
        throw CoderError();
    m_dummySee = {0, kPeriodBits, 0};
    restart();
}

Context *Model::suffixOf(const Context *c) const
{
    // Offset 0 means no suffix, so following it would treat the start of the heap as a context.
    if (!c->suffix)
        throw CoderError();
    return context(c->suffix);
}

// Every symbol of a context is also in its suffix, so the search ends inside
// the array; the bound only keeps a broken model from running past it.
State *Model::findState(Context *c, int symbol) const
{
    // The symbol is not compared: by the suffix rule, the only state must be the one looked for.
    if (c->numStats == 1)
        return &c->oneState();
    State *s = states(c);
    for (State *end = s + c->numStats; s != end; ++s) {
        if (s->symbol == symbol)
            return s;
    }
    throw CoderError();
}

// Masks only live while one symbol escapes from context to context: a symbol
// that is found ends them, so they are set afresh at each first escape. (The
// usual escape counter that ages marks out gives the very same masks.)
void Model::unmaskAll()
{
    std::memset(m_charMask, 0xFF, sizeof(m_charMask));
}

void Model::restart()
{
    m_alloc.init();
    unmaskAll();
    m_prevSuccess = 0;
    m_orderFall = 1;

    Context *root = context(m_alloc.allocContext());
    root->numStats = 256;
    // 256 symbols of frequency 1 plus 1 left for the escape.
    root->summFreq = 257;
    root->suffix = 0;
    root->stats = m_alloc.allocUnits(256 / 2);
    if (!root->stats)
        throw CoderError();
    State *s = states(root);
    for (int i = 0; i < 256; ++i)
        s[i] = State{uint8_t(i), 1, 0, 0};

    // A chain of contexts that predict byte 0 up to a pending one of the top order.
    Context *top = root;
    for (int order = 1;; ++order) {
        const uint32_t offset = m_alloc.allocContext();
        Context *child = context(offset);
        child->numStats = 1;
        child->suffix = offsetOf(top);
        s->setSuccessor(offset);
        top = child;
        if (order == m_maxOrder)
            break;
        s = &child->oneState();
        s->symbol = 0;
        s->freq = 1;
    }
    top->numStats = 0;
    // Coding starts one order below the pending context, which matches m_orderFall = 1. With a top
    // order of 3, orders 1 and 2 are real, order 3 is pending and m_minContext is order 2.
    m_maxContext = top;
    m_minContext = m_medContext = context(top->suffix);

    for (int i = 0; i < 128; ++i) {
        // The escape's share shrinks as the state's frequency grows: in column 0 it is 15581 / 2 =
        // 7790 for frequency 1 and 15581 / 4 = 3895 for frequency 3.
        for (int k = 0; k < 16; ++k)
            m_binSumm[i][k] = uint16_t(kBinScale - kInitBinEsc[k] / (i + 2));
    }
    for (int i = 0; i < 43; ++i) {
        for (int k = 0; k < 8; ++k)
            m_see[i][k] = {uint16_t((4 * i + 10) << 3), 3, 3};
    }
}

uint16_t &Model::binaryProbability(Context *c)
{
    const State &rs = c->oneState();
    const Context *suffix = suffixOf(c);
    // Reads m_prevSuccess, so it must run before binaryHit or binaryMiss changes it. The caller
    // codes with the returned entry first and adapts it afterwards.
    return m_binSumm[(rs.freq - 1) & 127][m_prevSuccess + kNs2BsIndex[(suffix->numStats - 1) & 255]];
}

void Model::binaryHit(State &rs, uint16_t &p)
{
    m_foundState = &rs;
    // Stops at 128, the last frequency with a row of its own in m_binSumm.
    if (rs.freq < 128)
        ++rs.freq;
    p = uint16_t(p + kInterval - binaryMean(p));
    m_prevSuccess = 1;
}

void Model::binaryMiss(const State &rs, uint16_t &p)
{
    unmaskAll();
    m_charMask[rs.symbol] = 0;
    p = uint16_t(p - binaryMean(p));
    // Derived from the lowered p and kept until addSymbolTo gives this context a second symbol,
    // where it becomes part of the escape share.
    m_initEsc = kExpEscape[p >> 10];
    m_numMasked = 1;
    m_prevSuccess = 0;
    m_foundState = nullptr;
}

void Model::firstHit(Context *c, State *s)
{
    // Compared before the increments: 60 out of 110 counts as a success, since 120 > 110.
    m_prevSuccess = 2 * s->freq > c->summFreq;
    m_foundState = s;
    s->freq += 4;
    c->summFreq += 4;
    if (s->freq > kMaxFreq)
        rescale(c);
}

void Model::update1(Context *c, State *s)
{
    prefetchSuccessor(*s);
    m_prevSuccess = 0;
    s->freq += 4;
    c->summFreq += 4;
    // Callers pass a state past the first, so s[-1] exists. Only a state that moves up needs the
    // limit check: one that stays is no more frequent than its predecessor, which is already
    // within kMaxFreq.
    if (s[0].freq > s[-1].freq) {
        std::swap(s[0], s[-1]);
        m_foundState = --s;
        if (s->freq > kMaxFreq)
            rescale(c);
    } else {
        m_foundState = s;
    }
}

void Model::update2(Context *c, State *s)
{
    prefetchSuccessor(*s);
    m_foundState = s;
    s->freq += 4;
    c->summFreq += 4;
    if (s->freq > kMaxFreq)
        rescale(c);
}

void Model::maskAll(Context *c)
{
    unmaskAll();
    maskStates(c);
    m_foundState = nullptr;
}

void Model::maskStates(const Context *c)
{
    // Bounds held in locals: byte stores to the masks could alias the context.
    const int n = c->numStats;
    for (const State *s = states(c), *end = s + n; s != end; ++s)
        m_charMask[s->symbol] = 0;
    // Holds for later escapes as well: a suffix contains the symbols of the longer context, so its
    // own count covers the marks set before.
    m_numMasked = n;
}

Model::See *Model::escapeEstimator(Context *c, uint32_t &escFreq)
{
    // With all 256 symbols present, only the end mark can still escape, so a fixed frequency of 1
    // is enough.
    if (c->numStats == 256) {
        escFreq = 1;
        return &m_dummySee;
    }
    const int n = c->numStats;
    const int diff = n - m_numMasked;
    const Context *suffix = suffixOf(c);
    // For 12 symbols with 4 masked, a suffix of 30 and summFreq 100, 8 are open: row 5. The column
    // is 1 (8 < 18) + 2 (100 < 132) + 0 (4 is not above 8) = 3. escapeToSuffix ensures at least
    // one open symbol.
    See *see = &m_see[kNs2Index[(diff - 1) & 255]][(diff < suffix->numStats - n ? 1 : 0)
                                                   + (c->summFreq < 11 * n ? 2 : 0) + (m_numMasked > diff ? 4 : 0)];
    escFreq = see->mean();
    return see;
}

// Halves all frequencies (keeping the found symbol first), drops the symbols
// that fall to zero and shrinks the array to match.
void Model::rescale(Context *c)
{
    State *s = states(c);
    const int oldCount = c->numStats;
    for (State *p = m_foundState; p != s; --p)
        std::swap(p[0], p[-1]);
    s[0].freq += 4;
    c->summFreq += 4;
    // Subtracting the old frequencies in the loop leaves the escape's share. Take 126, 10 and 1
    // with summFreq 144 and no adder: after the +4 the share is 148 - 141 = 7, and the halves are
    // 65, 5 and 0. The dropped symbol makes it 8, so summFreq ends at 70 + 4 = 74.
    int escFreq = c->summFreq;
    // With the adder a frequency of 1 stays 1; without it, in the top order, such a symbol falls
    // to 0 and is dropped.
    const int adder = m_orderFall != 0 ? 1 : 0;
    int sum = 0;
    for (int i = 0; i < oldCount; ++i) {
        escFreq -= s[i].freq;
        s[i].freq = uint8_t((s[i].freq + adder) >> 1);
        sum += s[i].freq;
        // Restores descending order, which gathers the zeros at the end. The found symbol exceeded
        // kMaxFreq, so no other can pass it and it stays first.
        if (i > 0 && s[i].freq > s[i - 1].freq) {
            const State moved = s[i];
            int j = i;
            do {
                s[j] = s[j - 1];
            } while (--j > 0 && moved.freq > s[j - 1].freq);
            s[j] = moved;
        }
    }
    if (s[oldCount - 1].freq == 0) {
        int zeros = 0;
        while (zeros < oldCount && s[oldCount - 1 - zeros].freq == 0)
            ++zeros;
        escFreq += zeros;
        c->numStats = uint16_t(oldCount - zeros);
        if (c->numStats == 1) {
            // Copied out before the inline state overwrites summFreq and stats; the array must
            // also be freed while c->stats still holds its offset.
            State only = s[0];
            do {
                only.freq = uint8_t((only.freq + 1) >> 1);
                escFreq >>= 1;
            } while (escFreq > 1);
            m_alloc.freeUnits(c->stats, (oldCount + 1) >> 1);
            m_foundState = &c->oneState();
            *m_foundState = only;
            return;
        }
        const int n0 = (oldCount + 1) >> 1;
        const int n1 = (c->numStats + 1) >> 1;
        // Two states share a unit, so going from 3 symbols to 2 frees one unit, while going from 4
        // to 3 frees none.
        if (n0 != n1)
            c->stats = m_alloc.shrinkUnits(c->stats, n0, n1);
    }
    c->summFreq = uint16_t(sum + ((escFreq + 1) >> 1));
    m_foundState = states(c);
}

bool Model::escapeToSuffix()
{
    Context *c = m_minContext;
    do {
        // Counts skipped contexts too, since m_orderFall measures the distance from the top order.
        // A context whose symbols are all masked has nothing new to offer and gets no escape
        // coded.
        ++m_orderFall;
        if (!c->suffix)
            return false;
        c = context(c->suffix);
    } while (c->numStats == m_numMasked);
    m_minContext = c;
    return true;
}

bool Model::encode(RangeEncoder &coder, int symbol)
{
    Context *c = m_minContext;
    if (c->numStats != 1) {
        State *s = states(c);
        // The first state is the likeliest: its successor's fetch starts now.
        prefetchSuccessor(*s);
        const uint32_t scale = c->summFreq;
        if (s->symbol == symbol) {
            coder.encode(0, s->freq, scale);
            firstHit(c, s);
        } else {
            // Ranges follow the order of the states: frequencies 3, 2 and 1 with scale 8 give the
            // third symbol 5 to 6 and the escape 6 to 8. The end mark, -1, matches no state and so
            // escapes everywhere.
            uint32_t low = s->freq;
            const State *end = s + c->numStats;
            for (++s; s != end && s->symbol != symbol; ++s)
                low += s->freq;
            if (s != end) {
                coder.encode(low, low + s->freq, scale);
                update1(c, s);
            } else {
                coder.encode(low, scale, scale);
                m_prevSuccess = 0;
                maskAll(c);
            }
        }
    } else {
        State &rs = c->oneState();
        // Fetched alongside the suffix that the probability needs.
        prefetchSuccessor(rs);
        uint16_t &p = binaryProbability(c);
        if (rs.symbol == symbol) {
            coder.encodeBinary(0, p);
            binaryHit(rs, p);
        } else {
            coder.encodeBinary(p, kBinScale);
            binaryMiss(rs, p);
        }
    }
    while (!m_foundState) {
        // Past the root only the end mark is left; the model is not updated for it.
        if (!escapeToSuffix())
            return false;
        c = m_minContext;
        uint32_t escFreq;
        See *see = escapeEstimator(c, escFreq);
        // One pass: the found symbol's low count and the total of the unmasked.
        State *s = states(c);
        const State *end = s + c->numStats;
        State *found = nullptr;
        uint32_t low = 0;
        uint32_t total = 0;
        for (; s != end; ++s) {
            // Low is taken before the symbol's own frequency is added. A masked state adds 0, and
            // the symbol itself cannot be masked, or a longer context would have found it.
            if (s->symbol == symbol) {
                found = s;
                low = total;
            }
            total += unmaskedFreq(*s);
        }
        const uint32_t scale = total + escFreq;
        if (found) {
            coder.encode(low, low + found->freq, scale);
            see->update();
            update2(c, found);
        } else {
            coder.encode(total, scale, scale);
            escaped(c, see, scale);
        }
    }
    afterSymbol();
    return true;
}

int Model::decode(RangeDecoder &coder)
{
    Context *c = m_minContext;
    if (c->numStats != 1) {
        State *s = states(c);
        prefetchSuccessor(*s);
        const uint32_t scale = c->summFreq;
        coder.setScale(scale);
        uint32_t high = s->freq;
        if (coder.countBelow(high)) {
            coder.decode(0, high);
            firstHit(c, s);
        } else {
            const uint32_t count = coder.currentCount(scale);
            const State *end = s + c->numStats;
            // Stops at the state whose upper bound exceeds the count; if none does, high has
            // become the sum of all frequencies, where the escape's range begins.
            for (++s; s != end && (high += s->freq) <= count; ++s) {
            }
            if (s != end) {
                coder.decode(high - s->freq, high);
                update1(c, s);
            } else {
                coder.decode(high, scale);
                m_prevSuccess = 0;
                maskAll(c);
            }
        }
    } else {
        State &rs = c->oneState();
        prefetchSuccessor(rs);
        uint16_t &p = binaryProbability(c);
        if (coder.binaryCountBelow(p)) {
            coder.decode(0, p);
            binaryHit(rs, p);
        } else {
            coder.decode(p, kBinScale);
            binaryMiss(rs, p);
        }
    }
    while (!m_foundState) {
        if (!escapeToSuffix())
            return -1;
        c = m_minContext;
        uint32_t escFreq;
        See *see = escapeEstimator(c, escFreq);
        // Counts first and walks again only up to the symbol found: a masked
        // state adds nothing, so the state that passes the count is unmasked.
        State *s = states(c);
        uint32_t total = 0;
        for (const State *p = s, *end = s + c->numStats; p != end; ++p)
            total += unmaskedFreq(*p);
        const uint32_t scale = total + escFreq;
        const uint32_t count = coder.count(scale);
        // A count below the total lies inside some open state's range, so the walk that follows
        // ends within the array.
        if (count < total) {
            uint32_t high = unmaskedFreq(*s);
            while (high <= count)
                high += unmaskedFreq(*++s);
            coder.decode(high - s->freq, high);
            see->update();
            update2(c, s);
        } else {
            coder.decode(total, scale);
            escaped(c, see, scale);
        }
    }
    // Read before afterSymbol(), which may restart the model and rebuild the heap this state lies
    // in.
    const int symbol = m_foundState->symbol;
    afterSymbol();
    return symbol;
}

// After an escape from a context: all its symbols are masked from now on.
void Model::escaped(Context *c, See *see, uint32_t scale)
{
    // Escapes raise the estimate by the scale just used, while a find only ages it through
    // See::update().
    see->summ = uint16_t(see->summ + scale);
    maskStates(c);
}

void Model::afterSymbol()
{
    const uint32_t successor = m_foundState->successor();
    // The quick path: at the top order with a real successor, no context needs a new symbol or
    // link.
    if (m_orderFall == 0 && successor && context(successor)->numStats != 0) {
        m_minContext = m_medContext = context(successor);
        return;
    }
    updateModel();
}

void Model::updateModel()
{
    // A copy, because makeRoot may replace the found state's successor while the old one is still
    // needed here.
    const State fs = *m_foundState;
    State *suffixState = nullptr;
    Context *const minContext = m_minContext;

    // Symbols that are still rare are counted in the next shorter context too. The state found
    // there is passed to makeRoot, which saves it a second search.
    if (fs.freq < kMaxFreq / 4 && minContext->suffix) {
        Context *c = context(minContext->suffix);
        if (c->numStats != 1) {
            State *s = states(c);
            if (s->symbol != fs.symbol) {
                s = findState(c, fs.symbol);
                if (s[0].freq >= s[-1].freq) {
                    std::swap(s[0], s[-1]);
                    --s;
                }
            }
            if (s->freq < 7 * kMaxFreq / 8) {
                s->freq += 2;
                c->summFreq += 2;
            }
            suffixState = s;
        } else {
            suffixState = &c->oneState();
            if (suffixState->freq < 32)
                ++suffixState->freq;
        }
    }

    uint32_t successor;
    int skip = 0;
    if (m_orderFall == 0) {
        if (!fs.successor())
            throw CoderError();
        if (!makeRoot(2, nullptr))
            return restart();
        m_minContext = m_medContext = context(fs.successor());
        return;
    }
    // One order below the top, the longer context shares the found state's successor; further
    // down, a new pending record is made for the position after this symbol.
    if (--m_orderFall == 0) {
        successor = fs.successor();
        skip = 1;
    } else {
        successor = m_alloc.allocContext();
        if (!successor)
            return restart();
        Context *pending = context(successor);
        pending->numStats = 0;
        pending->suffix = 0;
    }
    if (!successor)
        throw CoderError();

    // The pending record of the previous position learns which symbol followed; makeRoot later
    // turns this into the first state of the new contexts.
    if (m_maxContext->numStats == 0) {
        m_maxContext->oneState().symbol = fs.symbol;
        m_maxContext->oneState().setSuccessor(successor);
    }

    const int minStats = minContext->numStats;
    // The weight in minContext beyond this symbol and one count for each other symbol. If nothing
    // escaped, the loop below does not run and the value goes unused, so an inline state
    // overlaying summFreq does no harm.
    const uint32_t s0 = uint32_t(minContext->summFreq - minStats - (fs.freq - 1));
    for (Context *c = m_medContext; c != minContext; c = suffixOf(c)) {
        if (!addSymbolTo(c, fs, successor, minStats, s0))
            return restart();
    }

    if (fs.successor()) {
        if (context(fs.successor())->numStats == 0 && !makeRoot(skip, suffixState))
            return restart();
        m_minContext = context(m_foundState->successor());
    } else {
        m_foundState->setSuccessor(successor);
        // The next symbol starts from the same context again, so the order step taken off above is
        // given back.
        ++m_orderFall;
    }
    m_medContext = m_minContext;
    m_maxContext = context(successor);
}

// Adds the coded symbol to a context that escaped to a shorter one.
bool Model::addSymbolTo(Context *c, const State &fs, uint32_t successor, int minStats, uint32_t s0)
{
    const int n = c->numStats;
    if (n != 1) {
        // An even count fills its units completely: 4 states occupy 2 units and a fifth needs
        // another, while an odd count has a free slot.
        if ((n & 1) == 0) {
            const uint32_t stats = m_alloc.expandUnits(c->stats, n >> 1);
            if (!stats)
                return false;
            c->stats = stats;
        }
        if (4 * n <= minStats && c->summFreq <= 8 * n)
            c->summFreq += 2;
        if (2 * n < minStats)
            ++c->summFreq;
    } else {
        const uint32_t stats = m_alloc.allocUnits(1);
        if (!stats)
            return false;
        State *s = reinterpret_cast<State *>(m_base + stats);
        *s = c->oneState();
        // Written only after the copy, since stats and summFreq overlay the inline state.
        c->stats = stats;
        s->freq = s->freq < kMaxFreq / 4 - 1 ? uint8_t(s->freq * 2) : uint8_t(kMaxFreq - 4);
        c->summFreq = uint16_t(s->freq + m_initEsc + (minStats > 3 ? 1 : 0));
    }
    // Weighs the symbol's share in the shorter context against this one. With frequency 3,
    // summFreq 10 and s0 20, cf is 96 and sf 30, so the new state starts at 1 + 1 + 0 = 2 and
    // summFreq becomes 13. The highest start is 7.
    const uint32_t cf = 2 * uint32_t(fs.freq) * (c->summFreq + 6);
    const uint32_t sf = s0 + c->summFreq;
    uint32_t freq;
    if (cf < 6 * sf) {
        freq = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
        c->summFreq += 3;
    } else {
        freq = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
        c->summFreq = uint16_t(c->summFreq + freq);
    }
    // Looked up again because expanding may have moved the array.
    State &added = states(c)[n];
    added.symbol = fs.symbol;
    added.freq = uint8_t(freq);
    added.setSuccessor(successor);
    c->numStats = uint16_t(n + 1);
    return true;
}

// Turns the pending successor of the found state into real contexts: one for
// each suffix whose state still leads to the same pending record.
bool Model::makeRoot(int skip, State *suffixState)
{
    Context *c = m_minContext;
    const uint32_t upBranch = m_foundState->successor();
    State *chain[kMaxOrder + 2];
    int n = 0;
    const auto push = [&](State *s) {
        if (n == kMaxOrder + 2)
            throw CoderError();
        chain[n++] = s;
    };

    bool walk = true;
    // With skip 1 or 2 the found state is left out of the chain, as the pending record itself
    // becomes its context. Skip 2 also passes over the suffix, whose state shares that record at
    // the top order.
    if (skip == 0) {
        push(m_foundState);
        walk = c->suffix != 0;
    } else if (skip == 2) {
        c = suffixOf(c);
    }
    if (walk && suffixState) {
        c = suffixOf(c);
        // A different successor is the context that the new chain hangs from, so the walk ends
        // there; otherwise it goes on down to the root.
        if (suffixState->successor() != upBranch) {
            c = context(suffixState->successor());
            walk = false;
        } else {
            push(suffixState);
            walk = c->suffix != 0;
        }
    }
    while (walk) {
        c = suffixOf(c);
        State *s = findState(c, m_foundState->symbol);
        if (s->successor() != upBranch) {
            c = context(s->successor());
            break;
        }
        push(s);
        walk = c->suffix != 0;
    }

    Context *up = context(upBranch);
    State upState = up->oneState();
    if (c->numStats == 0)
        throw CoderError();
    if (c->numStats != 1) {
        const State *s = findState(c, upState.symbol);
        // Estimates the first frequency from the parent context. Frequency 11 with summFreq 30 and
        // 5 symbols gives cf 10 and s0 15, so 1 + (20 + 45 - 1) / 30 = 3.
        const int cf = s->freq - 1;
        const int s0 = c->summFreq - c->numStats - cf;
        if (2 * cf <= s0) {
            upState.freq = uint8_t(5 * cf > s0 ? 2 : 1);
        } else {
            if (s0 <= 0)
                throw CoderError();
            upState.freq = uint8_t(1 + (2 * cf + 3 * s0 - 1) / (2 * s0));
        }
    } else {
        upState.freq = c->oneState().freq;
    }
    up->oneState().freq = upState.freq;

    // Runs from the shortest context to the longest, so c holds the suffix that the next one
    // needs. On a full heap the half-built chain is dropped by the caller's restart().
    for (int i = n - 1; i >= 0; --i) {
        const uint32_t offset = m_alloc.allocContext();
        if (!offset)
            return false;
        Context *child = context(offset);
        child->numStats = 1;
        child->oneState() = upState;
        child->suffix = offsetOf(c);
        chain[i]->setSuccessor(offset);
        c = child;
    }
    // At the top order the pending record becomes a real context itself: its inline state is
    // already filled, so a count of 1 and a suffix complete it.
    if (m_orderFall == 0) {
        up->numStats = 1;
        up->suffix = offsetOf(c);
    }
    return true;
}

} // namespace arvena::ppm
