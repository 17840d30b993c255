// The known differences between the two VU engines on edge data, each with
// what removes it: a setting of the recompiler, or the input values that
// trigger it (docs/graphics.md, "Known differences on edge data"). A
// differing program runs again with the input changes applied one after
// another, each under the default settings, the VUOverflow fix and extra
// clamp; the first change (and setting) after which both engines agree
// names its class. A program that still differs in its sticky status bits
// alone is put in the class those bits belong to; anything else fits no
// known class.
#pragma once

#include "VuRandomMicroprogram.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace vu_test {

enum EdgeClass : uint32_t {
    kEdgeOverflowFix,    // the VUOverflow fix on: the recompiler sets O and OS too
    kEdgeExtraClamp,     // extra clamp on: the recompiler clamps every result too
    kEdgeNanAndInfinity, // NaN and infinity inputs as the largest finite value
    kEdgeRangeEnd,       // inputs from 2^124 up brought to [1, 2)
    kEdgeDenormals,      // denormal inputs as zero (the small integers kept)
    kEdgeTiny,           // inputs below 2^-48 raised by 2^64: products stay normal
    kEdgeIntegers,       // no FTOI, MFIR or ISW/ISWR result and no small integer in data read as a float
    kEdgeGrowth,         // every input in [2^-31, 2^32): results past the range come from the program's own growth
    kEdgeZeros,          // zero inputs as 1: no division by zero puts the largest value in Q
    kEdgeStickyUnderflow, // only US differs: an underflow the recompiler flushed
    kEdgeStickyOverflow,  // only OS differs
    kEdgeStickyBothEnds,  // only US and OS differ: values grown past both ends of the range
    kEdgeStickyProduct,   // only ZS or SS differ: MADD/MSUB's intermediate product
    kEdgeKickedStoredTag, // the interpreter halted at, or sent 16 KiB or more from, a kick of a tag a store wrote over
    kEdgeFlushedUnderflow, // agrees with the recompiler's FTZ and DAZ off: it flushed an underflow the program made
    kEdgeStoreBehindKick,  // agrees once the stores in the pairs right behind an XGKICK store nothing
    kEdgeClasses,
    kEdgeUnclassified = kEdgeClasses
};

inline const char* edgeClassName(uint32_t c)
{
    static const char* const kNames[kEdgeClasses + 1] = {
        "overflow-fix",   "extra-clamp",    "nan-infinity",     "range-end",       "denormals",    "tiny-values",
        "int-as-float",   "grown-values",   "zero-divisors",  "sticky-us-only", "sticky-os-only", "sticky-us-os", "sticky-zs-ss",    "kicked-stored-tag", "flushed-underflow", "store-behind-kick", "unclassified"};
    return c <= kEdgeClasses ? kNames[c] : "?";
}

namespace edge_detail {

// Every float input of a program: VF1-31, ACC, I, Q, P, data memory (the GIF
// tag aside) and the I values of I-bit pairs.
template <class F> void eachInput(Microprogram& m, F&& f)
{
    for (uint32_t r = 1; r < 32; ++r)
        for (uint32_t& field : m.vf[r])
            field = f(field);
    for (uint32_t& field : m.acc)
        field = f(field);
    m.i = f(m.i);
    m.q = f(m.q);
    m.p = f(m.p);
    for (size_t k = 0; k + 4 <= m.data.size(); k += 4) {
        if (k / 16 == kPacketQuadword)
            continue;
        uint32_t w;
        std::memcpy(&w, &m.data[k], 4);
        w = f(w);
        std::memcpy(&m.data[k], &w, 4);
    }
    for (GenPair& g : m.pairs)
        if (g.upper & vu::kI)
            g.lower = f(g.lower);
}

inline uint32_t exponentOf(uint32_t w) { return w >> 23 & 0xFF; }

// The input change of class c (from kEdgeNanAndInfinity on) to one program.
inline void changeInputs(uint32_t c, Microprogram& m)
{
    switch (c) {
    case kEdgeNanAndInfinity:
        eachInput(m, [](uint32_t w) { return exponentOf(w) == 0xFF ? (w & 0x80000000u) | 0x7F7FFFFFu : w; });
        break;
    case kEdgeRangeEnd:
        eachInput(m, [](uint32_t w) { return exponentOf(w) >= 0xFB ? (w & 0x807FFFFFu) | 0x3F800000u : w; });
        break;
    case kEdgeDenormals:
        // The small integers data words hold for ILW and addresses stay.
        eachInput(m, [](uint32_t w) { return exponentOf(w) == 0 && (w & 0x7FFFFF) >= 0x400 ? w & 0x80000000u : w; });
        break;
    case kEdgeTiny:
        eachInput(m, [](uint32_t w) { return exponentOf(w) && exponentOf(w) < 0x50 ? w + (0x40u << 23) : w; });
        break;
    case kEdgeIntegers:
        for (GenPair& g : m.pairs) {
            if (g.text.rfind("FTOI", 0) == 0)
                g.upper = (g.upper & 0xF8000000u) | vu::kUpperNop;
            if (!(g.upper & vu::kI) && (g.text.find("| MFIR") != std::string::npos ||
                                        g.text.find("| ISW") != std::string::npos))
                g.lower = vu::kLowerNop;
        }
        eachInput(m, [](uint32_t w) { return w < 0x400 ? 0u : w; });
        // The GIF tag's unused bits make its words floats in range, as on
        // normal data (the packet XGKICK sends stays the same).
        if (m.data.size() >= kPacketQuadword * 16 + 16) {
            uint64_t tag, regs;
            std::memcpy(&tag, &m.data[kPacketQuadword * 16], 8);
            std::memcpy(&regs, &m.data[kPacketQuadword * 16 + 8], 8);
            tag |= 0x3F80ull << 16 | 7ull << 55;
            regs |= 0x3F8000003F800000ull;
            std::memcpy(&m.data[kPacketQuadword * 16], &tag, 8);
            std::memcpy(&m.data[kPacketQuadword * 16 + 8], &regs, 8);
        }
        break;
    case kEdgeGrowth:
        eachInput(m, [](uint32_t w) {
            return w && (exponentOf(w) < 0x60 || exponentOf(w) >= 0x9F) ? (w & 0x807FFFFFu) | 0x3F800000u : w;
        });
        break;
    case kEdgeZeros:
        eachInput(m, [](uint32_t w) { return (w & 0x7FFFFFFFu) == 0 ? w | 0x3F800000u : w; });
        break;
    default: break;
    }
}

// Every store in a pair right behind an XGKICK pair stores nothing (an empty
// dest; SQI and SQD still step their base): the recompiler sends a packet
// one instruction after its kick, behind that pair's store, the interpreter
// a cycle before the store lands. Whether any store was emptied.
inline bool emptyStoresBehindKicks(Microprogram& m)
{
    // The opcode of a lower word: bits 31..25, and the extended code for
    // the group at 0x40.
    auto opcode = [](uint32_t w) { return w >> 25 == 0x40 ? w & 0xFE0007FFu : w & 0xFE000000u; };
    const uint32_t kick = opcode(lowerWord("XGKICK", 0, 0, 0));
    bool emptied = false;
    for (size_t k = 1; k < m.pairs.size(); ++k) {
        const GenPair& before = m.pairs[k - 1];
        GenPair& g = m.pairs[k];
        if ((before.upper & vu::kI) || opcode(before.lower) != kick || (g.upper & vu::kI))
            continue;
        for (const char* store : {"SQ", "SQI", "SQD", "ISW", "ISWR"}) {
            if (opcode(g.lower) == opcode(lowerWord(store, 0, 0, 0)) && (g.lower & 15u << 21)) {
                g.lower &= ~(15u << 21);
                emptied = true;
            }
        }
    }
    return emptied;
}

// A difference as the run found it, after a continue too (VU_CONTINUES).
inline std::string withoutContinue(const std::string& difference)
{
    const std::string continued = " continue:";
    return difference.rfind(continued, 0) == 0 ? difference.substr(continued.size()) : difference;
}

// The sticky status bits (ZS to DS) that differ, when nothing else does.
inline uint32_t stickyOnly(const Verdict& v)
{
    const std::string text = withoutContinue(v.difference);
    unsigned a = 0, b = 0;
    if (v.jitHang || v.oracleHang || std::sscanf(text.c_str(), " sticky status: %x vs %x;", &a, &b) != 2 ||
        text.find(';') + 1 != text.size())
        return 0;
    return (a ^ b) & 0xFC0;
}

} // namespace edge_detail

// VU1's clamp options and the game fixes, restored when it goes.
class EdgeSettings {
public:
    EdgeSettings()
        : options(EmuConfig.RecompilerOptions[1]), fixes(EmuConfig.VuFixes), sse(EmuConfig.SseControl),
          vu1Sse(EmuConfig.Vu1SseControl)
    {
    }
    ~EdgeSettings() { set(0); }
    EdgeSettings(const EdgeSettings&) = delete;
    EdgeSettings& operator=(const EdgeSettings&) = delete;

    // 0 the defaults, 1 the VUOverflow fix, 2 extra clamp, 3 the SSE control
    // words without flush-to-zero and denormals-are-zero (the runner loads
    // the main word, the dispatchers VU1's when it differs).
    void set(uint32_t variant)
    {
        EmuConfig.RecompilerOptions[1] = variant == 2 ? uint8_t(options | 0x30) : options;
        EmuConfig.VuFixes = variant == 1 ? fixes | 1u << 14 : fixes;
        constexpr uint32_t kFlushBits = 0x8040;
        EmuConfig.SseControl = variant == 3 ? sse & ~kFlushBits : sse;
        EmuConfig.Vu1SseControl = variant == 3 ? vu1Sse & ~kFlushBits : vu1Sse;
    }

private:
    uint8_t options;
    uint32_t fixes;
    uint32_t sse;
    uint32_t vu1Sse;
};

// The class of a differing program (`before`: the program the recompiler ran
// first, changed under its cache). With `unclassified`, a program of no
// class comes back shrunk with every input change applied.
inline uint32_t classifyEdgeDifference(const Microprogram& program, const Microprogram* before,
                                       std::string* unclassified = nullptr)
{
    using namespace edge_detail;
    EdgeSettings settings;
    Microprogram m = program;
    Microprogram previous = before ? *before : Microprogram{};
    Microprogram* changed = before ? &previous : nullptr;
    Verdict last;
    for (uint32_t c = kEdgeExtraClamp; c <= kEdgeZeros; ++c) {
        if (c > kEdgeExtraClamp) {
            changeInputs(c, m);
            if (changed)
                changeInputs(c, *changed);
        }
        for (uint32_t variant = 0; variant < 3; ++variant) {
            settings.set(variant);
            const Verdict v = runOnBoth(m, changed);
            if (variant == 0)
                last = v;
            if (!v.differs())
                return c > kEdgeExtraClamp ? c : variant == 1 ? kEdgeOverflowFix : variant == 2 ? kEdgeExtraClamp : c;
        }
    }
    settings.set(0);
    // What is left differs in the sticky bits alone, or does once shrunk: a
    // value grown past the range from a zero divisor the inputs cannot
    // remove (a zero field of VF0, a computed zero) ends with OS on the
    // interpreter only, and the values it reaches are clamped on one engine;
    // fields squared in a loop run off both ends of the range (OS for one,
    // US for another, which the recompiler flushes), even from inputs the
    // growth change kept.
    auto stickyClass = [](const Verdict& v) {
        const uint32_t sticky = stickyOnly(v);
        return sticky == 0x100                   ? kEdgeStickyUnderflow
               : sticky == 0x200                 ? kEdgeStickyOverflow
               : sticky == 0x300                 ? kEdgeStickyBothEnds
               : sticky && !(sticky & ~0xC0u)    ? kEdgeStickyProduct
                                                 : kEdgeUnclassified;
    };
    // A store base SQD steps past 0 or SQI up reaches the packet's tag: a
    // kick of what it stored there (FLG 3, a packet past the buffer) halts
    // the interpreter and the recompiler runs on, or the interpreter sends a
    // packet of 16 KiB or more and the recompiler none. No input change
    // removes it.
    if (last.oracleKickFault)
        return kEdgeKickedStoredTag;
    if (const uint32_t c = stickyClass(last); c != kEdgeUnclassified)
        return c;
    // A store right behind a kick into its packet: a store base SQD or SQI
    // steps through data memory in a continued loop reaches the packet. No
    // input change removes it. Only the packet may differ: an emptied store
    // also changes what later loads read, so a difference through the
    // stored words elsewhere would agree too.
    if (!last.jitHang && !last.oracleHang && withoutContinue(last.difference) == " path1 bytes differ;") {
        Microprogram empty = m;
        Microprogram emptyBefore = previous;
        emptyStoresBehindKicks(emptyBefore);
        if (emptyStoresBehindKicks(empty) && !runOnBoth(empty, changed ? &emptyBefore : nullptr).differs())
            return kEdgeStoreBehindKick;
    }
    const Microprogram small = shrink(m, last, changed);
    const Verdict w = runOnBoth(small, changed);
    if (w.oracleKickFault)
        return kEdgeKickedStoredTag;
    if (const uint32_t c = stickyClass(w); c != kEdgeUnclassified)
        return c;
    // The interpreter keeps a denormal step (of an EFU series, say) that
    // the recompiler's SSE word flushes; from inputs no change touches, as
    // a tiny value the program computed itself.
    settings.set(3);
    if (!runOnBoth(m, changed).differs() || !runOnBoth(small, changed).differs())
        return kEdgeFlushedUnderflow;
    settings.set(0);
    if (unclassified)
        *unclassified = w.difference + "\n" + listing(small);
    return kEdgeUnclassified;
}

} // namespace vu_test
