// Random VU1 microprograms for the recompiler-against-interpreter
// differential: bounded (nested) loops, forward branches of every condition,
// BAL/JALR subroutines left by JR, E/T/D/M/I bits, every upper and lower
// instruction with random dest masks (0 included), on data of one kind. Both
// engines start from the same state; whatever either leaves visible is
// compared, and a failing program is shrunk pair by pair.
#pragma once

#include "VuBackEnds.h"

#include "Config.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vu_test {

namespace vu = lyr::test::vu;

// A lower word with VI it, VI is and an immediate.
inline uint32_t lowerWord(const char* mnemonic, uint32_t it, uint32_t is, int32_t imm)
{
    vu::Op op;
    op.ft = it;
    op.fs = is;
    op.imm = imm;
    return vu::lower(mnemonic, op);
}

enum Family : uint32_t {
    kFamFmac,
    kFamConvert,
    kFamClip,
    kFamOuter,
    kFamInteger,
    kFamLoadStore,
    kFamMove,
    kFamFdiv,
    kFamEfu,
    kFamFlag,
    kFamRandom,
    kFamXtop,
    kFamXgkick,
    kFamBranch,
    kFamLoop,
    kFamEBit,
    kFamTBit,
    kFamDBit,
    kFamMBit,
    kFamIBit,
    kFamEmptyDest,
    kFamSeam,
    kFamilies
};

inline const char* familyName(uint32_t f)
{
    static const char* const kNames[kFamilies] = {
        "fmac", "convert", "clip", "outer-product", "integer", "load-store", "move", "fdiv", "efu", "flag", "random",
        "xtop-xitop", "xgkick", "branch", "loop", "e-bit", "t-bit", "d-bit", "m-bit", "i-bit", "empty-dest",
        "seam"};
    return f < kFamilies ? kNames[f] : "?";
}

enum class DataKind { Normal, Edge };

struct GenPair {
    uint32_t lower = vu::kLowerNop;
    uint32_t upper = vu::kUpperNop;
    uint32_t families = 0;
    bool structural = false;  // loop control, branch, call or end: kept by the shrinker's first passes
    std::string text;
};

struct Microprogram {
    uint32_t base = 0;  // pair index of the first pair
    uint32_t entry = 0; // pair index (relative to base) the run starts at
    std::vector<GenPair> pairs;
    uint16_t vi[16] = {};
    uint32_t vf[32][4] = {};
    uint32_t acc[4] = {};
    uint32_t i = 0, q = 0, p = 0, r = 0x3F800000;
    std::vector<uint8_t> data;
    bool tEnable = false;
    // Continued once (MSCNT) where its end or T stop left it, on both
    // engines, and compared again.
    bool continued = false;

    uint32_t families() const
    {
        uint32_t all = 0;
        for (const GenPair& g : pairs)
            all |= g.families;
        return all;
    }
    size_t livePairs() const
    {
        size_t n = 0;
        for (const GenPair& g : pairs)
            n += g.lower != vu::kLowerNop || (g.upper & 0x07FFFFFF) != vu::kUpperNop || (g.upper >> 27) != 0;
        return n;
    }
};

// Registers with a fixed role, so that every program ends and stays in its
// memory: VI9-11 point stores below the GIF packet, VI12 at it, VI13-14
// count loops and VI15 is the link. Random integer writes go to VI1-8.
inline constexpr uint32_t kStoreBase = 9, kKickReg = 12, kOuterCounter = 13, kInnerCounter = 14, kLinkReg = 15;
inline constexpr uint32_t kPacketQuadword = 0x3E0;
// VU1 micro memory: 16 KiB of pairs.
inline constexpr uint32_t kMicroPairs = 0x800;
// On normal data the EATAN forms read this register, one of the never
// written VF24-27 with positive fields: their series runs on t = (a - 1) /
// (a + 1) or (y - x) / (y + x), which for a near -1 or y near -x leaves
// [-1, 1] and grows past the single range, as edge data do.
inline constexpr uint32_t kArctangentSource = 27;

class MicroprogramGenerator {
public:
    // `exclude`: families left out of the program (a mask of Family bits).
    // `seams`: producers and their readers placed across block edges too
    // (see seam()); without it every seed builds the program it always did.
    // `slotBranches`: forward branches with another branch in their delay
    // slot too (slotBranchPair()); the same holds without it. `wideBranches`:
    // taken backward branches, JR and JALR in the delay slots of forward
    // branches and E bits in their slots too (wideBranch()); again the same.
    // `wraps`: the program is placed across the end of micro memory, its
    // pairs running on from pair 0 (now and then its end pair the last
    // pair); again the same programs otherwise, only placed elsewhere.
    // `entries`: the run starts at a subroutine's first pair or at a pair of
    // the main program (`entry`); the same programs otherwise. `slotIBits`:
    // a quarter of the delay slots of branches, jumps and E bits hold an I
    // bit (slotPair()); the same programs otherwise. `slotLinks`: a BAL, JR
    // or JALR with another branch in its delay slot, and BAL in the slots of
    // forward branches (slotLinkPair()); the same programs otherwise.
    // `slotEnds`: of those two branches in a row (slotBranchPair(),
    // slotLinkPair(), and a jump in a forward branch's slot in wideBranch())
    // a sixth have the E bit on the second, a twelfth on the first
    // (slotEndBit()); the same programs otherwise.
    MicroprogramGenerator(uint64_t seed, DataKind kind, uint32_t exclude = 0, bool seams = false,
                          bool slotBranches = false, bool wideBranches = false, bool wraps = false,
                          bool entries = false, bool slotIBits = false, bool slotLinks = false,
                          bool slotEnds = false)
        : rng(uint32_t(seed ^ (seed >> 32)) * 2654435761u + 17),
          shapeRng(uint32_t(seed ^ (seed >> 32)) * 2246822519u + 613),
          kind(kind),
          exclude(exclude),
          seams(seams),
          slotBranches(slotBranches),
          wideBranches(wideBranches),
          wraps(wraps),
          entries(entries),
          slotIBits(slotIBits),
          slotLinks(slotLinks),
          slotEnds(slotEnds)
    {
    }

    Microprogram build()
    {
        Microprogram m;
        calls.clear();
        jumps.clear();
        memoryUse_ = MemoryUse::Any;
        for (uint32_t r = 1; r < 9; ++r)
            m.vi[r] = uint16_t(pick(4) == 0 ? rng() : (pick(3) == 0 ? 0 : pick(8)));
        for (uint32_t r = kStoreBase; r < kStoreBase + 3; ++r)
            m.vi[r] = uint16_t(0x40 + pick(0x1C0));
        m.vi[kKickReg] = kPacketQuadword;
        for (uint32_t r = 1; r < 32; ++r)
            for (uint32_t& field : m.vf[r])
                field = value();
        // On normal data VF28-31 hold small integers (-64 to 64): ITOF of
        // them, at every scale, stays well inside the single range.
        if (kind == DataKind::Normal)
            for (uint32_t r = 28; r < 32; ++r)
                for (uint32_t& field : m.vf[r])
                    field = uint32_t(int32_t(pick(129)) - 64);
        // On normal data VF27 is positive: the arctangent forms read it (see
        // the EFU operands below).
        if (kind == DataKind::Normal)
            for (uint32_t& field : m.vf[kArctangentSource])
                field &= 0x7FFFFFFFu;
        for (uint32_t& field : m.acc)
            field = value();
        m.i = value();
        m.q = value();
        m.p = value();
        m.r = 0x3F800000 | (rng() & 0x7FFFFF);
        m.data.assign(0x4000, 0);
        // On normal data every word a load can reach is a normal float (the
        // packet's tag aside): the words after the packet too.
        const uint32_t filled = kind == DataKind::Normal ? 0x400 * 4 : 0x3E0 * 4;
        for (uint32_t k = 0; k < filled; ++k) {
            const uint32_t v = kind == DataKind::Edge && pick(6) == 0 ? uint32_t(pick(0x400)) : value();
            std::memcpy(&m.data[k * 4], &v, 4);
        }
        // The packet XGKICK sends: a PACKED tag with EOP, three loops of one
        // register (0x40 bytes in all).
        // On normal data the tag's unused bits make its words floats in
        // range where they can (the second word stays tiny: NREG 1).
        const bool normal = kind == DataKind::Normal;
        const uint64_t tag = 3 | (1ull << 15) | (1ull << 60) | (normal ? 0x3F80ull << 16 | 7ull << 55 : 0);
        std::memcpy(&m.data[kPacketQuadword * 16], &tag, 8);
        const uint64_t regs = normal ? 0x3F8000003F80000Eull : 0xE;
        std::memcpy(&m.data[kPacketQuadword * 16 + 8], &regs, 8);
        for (uint32_t k = 0; k < 12; ++k) {
            const uint32_t v = normal ? value() : rng();
            std::memcpy(&m.data[kPacketQuadword * 16 + 16 + k * 4], &v, 4);
        }
        m.tEnable = pick(2) == 0;

        out = &m.pairs;
        const uint32_t subs = allowed(kFamBranch) ? pick(3) : 0;
        // Main: a body with loops and calls, then the end and its delay slot.
        inMain = subs > 0;
        body(0, 10 + pick(50), subs > 0);
        inMain = false;
        const uint32_t endAt = uint32_t(out->size());
        GenPair endPair;
        endPair.upper = vu::kUpperNop | vu::kE;
        endPair.structural = true;
        endPair.text = "end";
        out->push_back(endPair);
        out->push_back(slotPair());
        std::vector<uint32_t> subStarts;
        for (uint32_t s = 0; s < subs; ++s) {
            subStarts.push_back(uint32_t(out->size()));
            // With seams, a subroutine starts by reading what each caller
            // left in flight, and its return's delay slot sets off more.
            const bool withSeam = seams && allowed(kFamSeam);
            if (withSeam)
                out->push_back(seamReader());
            body(1, 3 + pick(10), false);
            GenPair jr;
            jr.lower = lower("JR", 0, kLinkReg, 0);
            jr.families = 1u << kFamBranch;
            jr.structural = true;
            jr.text = "JR vi15";
            out->push_back(jr);
            out->push_back(withSeam ? seamProducer() : slotPair());
        }
        m.base = pick(4) == 0 ? 0 : pick(0x300);
        // Across the end: a quarter with the end pair last, its delay slot
        // at pair 0; the others split anywhere.
        if (wraps) {
            const uint32_t last = shapeRng() % 4 == 0 ? endAt : uint32_t(shapeRng() % (out->size() - 1));
            m.base = kMicroPairs - 1 - last;
            // A JR before any call (in a continue) goes to the main
            // program's start, as it reaches it over the empty pairs from 0
            // otherwise: pair 0 may be a subroutine's, which would run for
            // the whole budget returning to itself.
            m.vi[kLinkReg] = uint16_t(m.base);
        }
        // Another start into the same code: a subroutine's first pair (a JR
        // before any call goes on at pair 0) or any pair of the main program.
        if (entries)
            m.entry = !subStarts.empty() && shapeRng() % 2 == 0 ? subStarts[shapeRng() % subStarts.size()]
                                                               : uint32_t(shapeRng() % (endAt + 1));
        for (const Call& c : calls) {
            GenPair& g = (*out)[c.at];
            if (subStarts.empty()) {  // no subroutine: the call is dropped
                g.lower = vu::kLowerNop;
                g.text += " | NOP";
                continue;
            }
            const uint32_t target = subStarts[c.sub % subStarts.size()];
            if (c.load < 0) {
                g.lower = lower("BAL", kLinkReg, 0, int32_t(target) - int32_t(c.at + 1));
                g.text += " | BAL vi15 -> " + std::to_string(target);
            } else {
                // JALR's register holds the absolute pair address.
                GenPair& load = (*out)[uint32_t(c.load)];
                const uint32_t at = (m.base + target) % kMicroPairs;
                load.lower = lower("IADDIU", c.reg, 0, int32_t(at));
                load.text += " | IADDIU vi" + std::to_string(c.reg) + " = " + std::to_string(at);
                if (c.again)
                    (*out)[uint32_t(c.load) + 1].lower = load.lower;
                g.lower = lower("JALR", kLinkReg, c.reg, 0);
                g.text += " | JALR vi15, vi" + std::to_string(c.reg) + " -> " + std::to_string(target);
            }
        }
        // A jump in a slot: its register holds the absolute pair address.
        for (const SlotJump& j : jumps) {
            GenPair& load = (*out)[j.load];
            const uint32_t at = (m.base + j.target) % kMicroPairs;
            load.lower = lower("IADDIU", j.reg, 0, int32_t(at));
            load.text += " | IADDIU vi" + std::to_string(j.reg) + " = " + std::to_string(at);
            // A start past the load, up to the jump two pairs on, finds the
            // register as the load leaves it. With its preset value the jump
            // lands anywhere: often on a pair with a T bit that then runs in
            // the slot branch's delay slot (an enabled T stop in a delay slot
            // is a known difference of the engines, and the random programs
            // put no T bit in a slot otherwise), or out of the program into
            // pairs that loop for the whole budget. Both shapes that jump
            // (slot links and wide branches) place the jump two pairs on.
            if ((slotLinks || wideBranches) && entries && m.entry > j.load && m.entry <= j.load + 2)
                m.vi[j.reg] = uint16_t(at);
        }
        out = nullptr;
        return m;
    }

    // One random instruction pair for a pair that is not structural (used for
    // the modified rerun too).
    GenPair plain(bool bits = true)
    {
        GenPair g;
        randomUpper(g);
        if (bits && pick(5) == 0 && allowed(kFamIBit)) {
            g.lower = value();
            g.upper |= vu::kI;
            g.families |= 1u << kFamIBit;
            g.text += " | I=" + hex(g.lower);
        } else {
            randomLower(g);
        }
        if (bits) {
            if (pick(16) == 0)
                addBit(g, vu::kT, kFamTBit, " T");
            if (pick(20) == 0)
                addBit(g, vu::kD, kFamDBit, " D");
            if (pick(20) == 0)
                addBit(g, vu::kM, kFamMBit, " M");
        }
        return g;
    }

private:
    uint32_t pick(uint32_t n) { return n ? rng() % n : 0; }

    // A delay slot's pair: plain, without bits; with slotIBits a quarter
    // take an I bit, its value (of the data kind) drawn apart from the other
    // draws. A T bit there is a stop on one engine only.
    GenPair slotPair()
    {
        GenPair g = plain(false);
        if (!slotIBits || !allowed(kFamIBit) || shapeRng() % 4 != 0)
            return g;
        const uint32_t sign = (shapeRng() & 1) << 31;
        g.lower = kind == DataKind::Normal ? sign | (0x3F000000u + shapeRng() % 0x1000000u) : shapeRng();
        g.upper |= vu::kI;
        g.families |= 1u << kFamIBit;
        g.text = g.text.substr(0, g.text.find(" |")) + " | I=" + hex(g.lower);
        return g;
    }

    static std::string hex(uint32_t v)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%x", v);
        return text;
    }

    static uint32_t lower(const char* mnemonic, uint32_t it, uint32_t is, int32_t imm)
    {
        return lowerWord(mnemonic, it, is, imm);
    }

    void addBit(GenPair& g, uint32_t bit, uint32_t family, const char* text)
    {
        if (!allowed(family))
            return;
        g.upper |= bit;
        g.families |= 1u << family;
        g.text += text;
    }

    // A float of the program's data kind.
    uint32_t value()
    {
        const uint32_t sign = (rng() & 1) << 31;
        if (kind == DataKind::Normal)
            return sign | (0x3F000000u + (rng() % 0x1000000u));  // [0.5, 2)
        switch (pick(10)) {
        case 0: return sign;                                         // zero
        case 1: return sign | (1 + rng() % 0x7FFFFF);               // denormal
        case 2: return sign | 0x7F800000u;                           // infinity
        case 3: {                                                    // NaN patterns
            static const uint32_t kNan[] = {0x7FC00000, 0x7F800001, 0x7FFFFFFF, 0x7FA00000};
            return sign | kNan[pick(4)];
        }
        case 4: return sign | (0x7F000000u + rng() % 0x800000u);    // near overflow
        case 5: return sign | 0x7F7FFFFFu;
        case 6: {  // smallest normals
            // The exponent is drawn before the mantissa, in a statement of
            // its own: the operands of | may come in either order.
            const uint32_t exponent = 1 + pick(3);
            return sign | exponent << 23 | (rng() & 0x7FFFFF);
        }
        default: {
            const uint32_t exponent = 0x30 + pick(0x20);
            return sign | exponent << 23 | (rng() & 0x7FFFFF);
        }
        }
    }

    uint32_t randomDest(GenPair& g)
    {
        const uint32_t dest = pick(10) == 0 ? 0 : 1 + pick(15);
        if (dest == 0)
            g.families |= 1u << kFamEmptyDest;
        return dest;
    }

    // An instruction of an allowed family (or none).
    void randomUpper(GenPair& g) { firstAllowed(g, &MicroprogramGenerator::randomUpperOnce, "NOP"); }
    void randomLower(GenPair& g) { firstAllowed(g, &MicroprogramGenerator::randomLowerOnce, " | NOP"); }
    void firstAllowed(GenPair& g, void (MicroprogramGenerator::*once)(GenPair&), const char* none)
    {
        for (int tries = 0; tries < 32; ++tries) {
            GenPair t = g;
            (this->*once)(t);
            if (!(t.families & exclude)) {
                g = t;
                return;
            }
        }
        g.text += none;
    }

    void randomUpperOnce(GenPair& g)
    {
        static const char* const kUpper[] = {
            "ADDbc", "SUBbc",  "MADDbc", "MSUBbc", "MAXbc",  "MINIbc", "MULbc",  "MULq",    "MAXi",    "MULi",
            "MINIi", "ADDq",   "MADDq",  "ADDi",   "MADDi",  "SUBq",   "MSUBq",  "SUBi",    "MSUBi",   "ADD",
            "MADD",  "MUL",    "MAX",    "SUB",    "MSUB",   "MINI",   "ADDAbc", "SUBAbc",  "MADDAbc", "MSUBAbc",
            "MULAbc", "MULAq", "ADDAq",  "MADDAq", "ADDAi",  "MADDAi", "SUBAq",  "MSUBAq",  "SUBAi",   "MSUBAi",
            "ADDA",  "MADDA",  "MULA",   "SUBA",   "MSUBA",  "MULAi",  "ITOF0",  "ITOF4",   "ITOF12",  "ITOF15",
            "FTOI0", "FTOI4",  "FTOI12", "FTOI15", "ABS",    "CLIP",   "OPMULA", "OPMSUB",  "NOP",     "NOP"};
        upperNamed(g, kUpper[pick(std::size(kUpper))]);
    }

    void upperNamed(GenPair& g, const std::string& name)
    {
        if (name == "NOP") {
            g.text = "NOP";
            return;
        }
        vu::Op op;
        op.dest = randomDest(g);
        op.fd = writtenReg();
        op.fs = floatReg();
        // On normal data a product's second factor is one no instruction
        // writes: a loop-carried product (VF7 = VF7 * VF7 + ACC) would grow
        // past the single range, which is edge data.
        const bool product = name.find("MUL") != std::string::npos || name.find("MADD") != std::string::npos ||
                             name.find("MSUB") != std::string::npos;
        op.ft = kind == DataKind::Normal && product ? fixedReg() : pick(6) == 0 ? op.fs : floatReg();
        op.bc = pick(4);
        uint32_t family = kFamFmac;
        if (name.rfind("ITOF", 0) == 0 || name.rfind("FTOI", 0) == 0 || name == "ABS")
            family = kFamConvert;
        if (name.rfind("FTOI", 0) == 0) {
            op.ft = intReg();  // integers as floats are edge data
        } else if (name.rfind("ITOF", 0) == 0 || name == "ABS") {
            if (name != "ABS")
                op.fs = pick(2) || kind == DataKind::Normal ? intReg() : floatReg();
            if (kind == DataKind::Normal)
                op.ft = writtenReg();
        } else if (name == "CLIP") {
            family = kFamClip;
            op.dest = vu::XYZ;
            g.families &= ~(1u << kFamEmptyDest);
        } else if (name.rfind("OPM", 0) == 0) {
            family = kFamOuter;
            if (op.dest)
                op.dest = vu::XYZ;
        }
        g.upper = vu::upper(name, op);
        g.families |= 1u << family;
        g.text = name + "." + std::to_string(op.dest) + " vf" + std::to_string(op.fd) + ", vf" + std::to_string(op.fs) +
                 ", vf" + std::to_string(op.ft) + " bc" + std::to_string(op.bc);
    }

    uint32_t generalVi() { return 1 + pick(8); }
    // On normal data integer results (FTOI, MFIR) live in VF28-31, which
    // only ITOF, moves among them, stores and MTIR read.
    uint32_t floatReg() { return kind == DataKind::Normal ? pick(28) : pick(32); }
    // On normal data VF24-27 keep their normal starting values: no float
    // result is written there, so they are divisors that are never zero.
    uint32_t writtenReg() { return kind == DataKind::Normal ? pick(24) : pick(32); }
    uint32_t fixedReg() { return 24 + pick(4); }
    uint32_t intReg() { return kind == DataKind::Normal ? 28 + pick(4) : pick(32); }
    uint32_t anyVi() { return pick(16); }
    uint32_t storeVi() { return kStoreBase + pick(3); }
    uint32_t oneField() { return 8u >> pick(4); }

    // On normal data a program either loads floats (LQ, LQI, LQD) or stores
    // integers (ISW, ISWR), whichever it draws first: a word an integer
    // store wrote is a denormal or zero as a float, which MAX, MINI and ABS
    // take as it stands on the recompiler (they compare and mask its bits),
    // the other FMAC forms as the SSE control word says (zero under its
    // default DAZ bit), and the interpreter as zero: edge data, the
    // integers-as-floats class (kEdgeIntegers). The other kind keeps its
    // draw but moves nothing (an empty dest).
    enum class MemoryUse { Any, FloatLoads, IntegerStores };
    uint32_t memoryUse(MemoryUse use, uint32_t dest, GenPair& g)
    {
        if (kind != DataKind::Normal)
            return dest;
        if (memoryUse_ == MemoryUse::Any)
            memoryUse_ = use;
        if (memoryUse_ == use)
            return dest;
        g.families |= 1u << kFamEmptyDest;
        return 0;
    }

    void randomLowerOnce(GenPair& g)
    {
        static const char* const kLower[] = {
            "LQ",    "SQ",    "ILW",    "ISW",    "IADDIU", "ISUBIU", "FCEQ",    "FCSET",   "FCAND", "FCOR",
            "FSEQ",  "FSSET", "FSAND",  "FSOR",   "FMEQ",   "FMAND",  "FMOR",    "FCGET",   "IADD",  "ISUB",
            "IADDI", "IAND",  "IOR",    "MOVE",   "MR32",   "LQI",    "SQI",     "LQD",     "SQD",   "DIV",
            "SQRT",  "RSQRT", "WAITQ",  "MTIR",   "MFIR",   "ILWR",   "ISWR",    "RNEXT",   "RGET",  "RINIT",
            "RXOR",  "MFP",   "XTOP",   "XITOP",  "XGKICK", "ESADD",  "ERSADD",  "ELENG",   "ERLENG", "EATANxy",
            "EATANxz", "ESUM", "ESQRT", "ERSQRT", "ERCPR",  "WAITP",  "ESIN",    "EATAN",   "EEXP",  "NOP",
            "NOP",   "NOP"};
        lowerNamed(g, kLower[pick(std::size(kLower))]);
    }

    void lowerNamed(GenPair& g, const std::string& name)
    {
        vu::Op op;
        uint32_t family = kFamInteger;
        std::string operands;
        auto vf = [](uint32_t r) { return " vf" + std::to_string(r); };
        auto vi = [](uint32_t r) { return " vi" + std::to_string(r); };
        if (name == "NOP") {
            g.text += " | NOP";
            return;
        }
        if (name == "LQ" || name == "LQI" || name == "LQD") {
            family = kFamLoadStore;
            op.dest = randomDest(g);
            op.ft = writtenReg();
            op.fs = name == "LQ" ? anyVi() : generalVi();
            op.imm = int32_t(pick(64)) - 32;
            op.dest = memoryUse(MemoryUse::FloatLoads, op.dest, g);
            operands = vf(op.ft) + "," + vi(op.fs) + " " + std::to_string(op.imm);
        } else if (name == "SQ" || name == "SQI" || name == "SQD") {
            family = kFamLoadStore;
            op.dest = randomDest(g);
            op.fs = floatReg();
            op.ft = storeVi();
            op.imm = int32_t(pick(32));
            operands = vf(op.fs) + "," + vi(op.ft) + " " + std::to_string(op.imm);
        } else if (name == "ILW" || name == "ILWR") {
            family = kFamLoadStore;
            op.dest = oneField();
            op.ft = generalVi();
            op.fs = anyVi();
            op.imm = int32_t(pick(64)) - 32;
            operands = vi(op.ft) + "," + vi(op.fs) + " " + std::to_string(op.imm);
        } else if (name == "ISW" || name == "ISWR") {
            family = kFamLoadStore;
            op.dest = pick(8) == 0 ? 0 : 1 + pick(15);
            op.ft = anyVi();
            op.fs = storeVi();
            op.imm = int32_t(pick(32));
            op.dest = memoryUse(MemoryUse::IntegerStores, op.dest, g);
            operands = vi(op.ft) + "," + vi(op.fs) + " " + std::to_string(op.imm);
        } else if (name == "IADDIU" || name == "ISUBIU") {
            op.ft = generalVi();
            op.fs = anyVi();
            op.imm = int32_t(pick(4) == 0 ? rng() & 0x7FFF : pick(16));
            operands = vi(op.ft) + "," + vi(op.fs) + " " + std::to_string(op.imm);
        } else if (name == "IADDI") {
            op.ft = generalVi();
            op.fs = anyVi();
            op.imm = int32_t(pick(32));
            operands = vi(op.ft) + "," + vi(op.fs) + " " + std::to_string(op.imm);
        } else if (name == "IADD" || name == "ISUB" || name == "IAND" || name == "IOR") {
            op.fd = generalVi();
            op.fs = anyVi();
            op.ft = anyVi();
            operands = vi(op.fd) + "," + vi(op.fs) + "," + vi(op.ft);
        } else if (name.rfind("FC", 0) == 0 || name.rfind("FS", 0) == 0 || name.rfind("FM", 0) == 0) {
            family = kFamFlag;
            op.ft = generalVi();
            op.fs = anyVi();
            op.imm = int32_t(rng() & (name.rfind("FS", 0) == 0 ? 0xFFF : 0xFFFFFF));
            operands = vi(op.ft) + "," + vi(op.fs) + " " + hex(uint32_t(op.imm));
        } else if (name == "MOVE" || name == "MR32" || name == "MFIR" || name == "MTIR" || name == "MFP") {
            family = kFamMove;
            op.dest = randomDest(g);
            op.ft = name == "MTIR" ? generalVi() : name == "MFIR" ? intReg() : writtenReg();
            op.fs = name == "MFIR" ? anyVi() : name == "MTIR" ? pick(32) : floatReg();
            if ((name == "MOVE" || name == "MR32") && pick(4) == 0) {
                op.fs = intReg();
                op.ft = intReg();
            }
            op.fsf = pick(4);
            operands = std::to_string(op.ft) + "," + std::to_string(op.fs) + "." + std::to_string(op.fsf);
        } else if (name == "DIV" || name == "SQRT" || name == "RSQRT" || name == "WAITQ") {
            family = kFamFdiv;
            // On normal data Q is a quotient of never-written registers: Q
            // is the second factor of the q forms, and a numerator the
            // program grows (VF11 = ACC + VF4 * Q, Q = VF11 / ...) would
            // carry a product past the single range.
            op.fs = kind == DataKind::Normal ? fixedReg() : floatReg();
            op.ft = kind == DataKind::Normal ? fixedReg() : pick(32);  // never zero on normal data
            op.fsf = pick(4);
            op.ftf = pick(4);
            operands = vf(op.fs) + "." + std::to_string(op.fsf) + "," + vf(op.ft) + "." + std::to_string(op.ftf);
        } else if (name[0] == 'R') {
            family = kFamRandom;
            op.dest = randomDest(g);
            op.ft = writtenReg();
            op.fs = floatReg();
            op.fsf = pick(4);
            operands = std::to_string(op.ft) + "," + std::to_string(op.fs) + "." + std::to_string(op.fsf);
        } else if (name == "XTOP" || name == "XITOP") {
            family = kFamXtop;
            op.ft = generalVi();
            operands = vi(op.ft);
        } else if (name == "XGKICK") {
            family = kFamXgkick;
            op.fs = kKickReg;
            operands = vi(op.fs);
        } else {
            family = kFamEfu;
            // The register is drawn either way: the rest of the program
            // stays as its seed had it.
            const uint32_t drawn = floatReg();
            // On normal data the square sums and the sine read a
            // never-written register: one MFP filled with the sum ESADD (or
            // its reciprocal ERSADD) left in P would be squared again on
            // every pass of a loop, and the sine's series, outside its
            // quarter turn, takes a P of 7 to 32, 8.8e7 and the largest
            // value in three passes.
            const bool growsInALoop = name == "ESADD" || name == "ERSADD" || name == "ESIN";
            op.fs = kind != DataKind::Normal     ? drawn
                    : name.rfind("EATAN", 0) == 0 ? kArctangentSource
                    : growsInALoop                ? 24 + drawn % 4
                                                  : drawn;
            // The vector forms carry the fields they read, as assembled:
            // xyz for the square sums, xy or xz for EATAN, xyzw for ESUM.
            if (name == "ESUM")
                op.dest = vu::XYZW;
            else if (name == "EATANxy")
                op.dest = vu::X | vu::Y;
            else if (name == "EATANxz")
                op.dest = vu::X | vu::Z;
            else if (name == "ESADD" || name == "ERSADD" || name == "ELENG" || name == "ERLENG")
                op.dest = vu::XYZ;
            else
                op.fsf = pick(4);
            operands = vf(op.fs) + "." + std::to_string(op.dest ? op.dest : op.fsf);
        }
        g.lower = vu::lower(name, op);
        g.families |= 1u << family;
        g.text += " | " + name + "." + std::to_string(op.dest) + operands;
    }

    GenPair branchPair(const char* branch, uint32_t it, uint32_t is, int32_t offset, const std::string& text,
                       bool bits = true)
    {
        GenPair g;
        randomUpper(g);
        g.lower = lower(branch, it, is, offset);
        g.families |= 1u << kFamBranch;
        g.structural = true;
        g.text += " | " + text;
        if (bits && pick(12) == 0)
            addBit(g, vu::kT, kFamTBit, " T");
        return g;
    }

    const char* forwardBranchName() { return pick(4) == 0 ? "B" : kConditional[pick(6)]; }

    GenPair forwardBranch(const char* branch, uint32_t skip, bool bits)
    {
        const uint32_t it = generalVi(), is = generalVi();
        return branchPair(branch, it, is, int32_t(skip),
                          std::string(branch) + " vi" + std::to_string(is) + ", vi" + std::to_string(it) + " +" +
                              std::to_string(skip),
                          bits);
    }

    // A forward branch at A with another in its delay slot: taken, the pair
    // at its target T1 is the second branch's delay slot, then the second
    // goes to T2 past T1 (or on from T1); not taken, the second is a plain
    // branch with A + 2 as its slot. Neither slot holds a branch or an E
    // bit, and neither branch a T bit (with `slotEnds` either may have the
    // E bit). Now and then the second goes to the
    // pair right after its own slot, A + 3, short of T1: in a slot it is no
    // dropped branch, and the pairs from A + 3 run again. Returns the pairs
    // added.
    uint32_t slotBranchPair(uint32_t remaining)
    {
        const uint32_t first = 1 + pick(std::min(remaining - 4, 4u));  // T1 = A + 1 + first
        const uint32_t second = first + pick(3);                       // T2 = A + 2 + second
        const bool toAfterSlot = first >= 2 && shapeRng() % 3 == 0;
        out->push_back(forwardBranch(forwardBranchName(), first, false));
        out->push_back(forwardBranch(forwardBranchName(), toAfterSlot ? 1 : second, false));
        slotEndBit();
        for (uint32_t k = 0; k < second; ++k)
            out->push_back(k == 0 || k + 1 == first ? plain(false) : plain());
        return second + 2;
    }

    // A branch that links or jumps with another in its delay slot, laid out
    // as slotBranchPair() lays two branches: the first at A is a BAL, a JR
    // (its register loaded two pairs ahead) or a JALR going to T1 = A + 1 +
    // first, or a forward branch; the second, in its slot, a BAL or a
    // forward branch going to T2 = A + 2 + second past T1 (or to A + 3), a
    // sixth of the time with the E bit on T1. The first is never a forward
    // branch with a forward branch in its slot: slotBranchPair() makes
    // those. Links go to VI1-8. Returns the pairs added.
    uint32_t slotLinkPair(uint32_t remaining)
    {
        const size_t start = out->size();
        const uint32_t first = 1 + pick(std::min(remaining - 6, 4u));
        const uint32_t second = first + pick(3);
        const bool toAfterSlot = first >= 2 && pick(3) == 0;
        const uint32_t shape = pick(4);  // 0 BAL, 1 JR, 2 JALR, 3 a forward branch
        const bool secondLinks = shape == 3 || pick(2) == 0;
        if (shape == 1 || shape == 2) {
            SlotJump j;
            j.load = uint32_t(out->size());
            j.reg = generalVi();
            out->push_back(upperOnly());
            out->push_back(upperOnly());  // no VI write between the load and the jump
            j.target = uint32_t(out->size()) + 1 + first;
            jumps.push_back(j);
            GenPair jump = upperOnly();
            jump.families |= 1u << kFamBranch;
            const uint32_t linkReg = generalVi();
            jump.lower = shape == 2 ? lower("JALR", linkReg, j.reg, 0) : lower("JR", 0, j.reg, 0);
            jump.text += (shape == 2 ? " | JALR vi" + std::to_string(linkReg) + ", vi" : " | JR vi") +
                         std::to_string(j.reg) + " -> " + std::to_string(j.target);
            out->push_back(jump);
        } else if (shape == 0) {
            const uint32_t linkReg = generalVi();
            out->push_back(branchPair("BAL", linkReg, 0, int32_t(first),
                                      "BAL vi" + std::to_string(linkReg) + " +" + std::to_string(first), false));
        } else {
            out->push_back(forwardBranch(forwardBranchName(), first, false));
        }
        const uint32_t offset = toAfterSlot ? 1 : second;
        if (secondLinks) {
            const uint32_t linkReg = generalVi();
            out->push_back(branchPair("BAL", linkReg, 0, int32_t(offset),
                                      "BAL vi" + std::to_string(linkReg) + " +" + std::to_string(offset), false));
        } else {
            out->push_back(forwardBranch(forwardBranchName(), offset, false));
        }
        slotEndBit();
        // T1 runs as the second branch's delay slot; at times with the E
        // bit, so T2's pair runs as the end's.
        const bool endAtFirstTarget = allowed(kFamEBit) && pick(6) == 0;
        for (uint32_t k = 0; k < second; ++k) {
            out->push_back(k == 0 || k + 1 == first ? plain(false) : plain());
            if (k + 1 == first && endAtFirstTarget)
                addBit(out->back(), vu::kE, kFamEBit, " E");
        }
        return uint32_t(out->size() - start);
    }

    // With `slotEnds`, the E bit now and then on the last two pairs, a
    // branch and another in its delay slot: on the second, the first
    // branch's target (or the pair after the slot) is the delay slot of both
    // the end and the second branch, and the program ends where the second
    // leaves the pc; on the first, its slot is the end's and the branch
    // there is dropped, link and all.
    void slotEndBit()
    {
        if (!slotEnds || !allowed(kFamEBit))
            return;
        const uint32_t roll = pick(12);
        if (roll < 2)
            addBit((*out)[out->size() - 1], vu::kE, kFamEBit, " E");
        else if (roll == 2)
            addBit((*out)[out->size() - 2], vu::kE, kFamEBit, " E");
    }

    // One of the wider branch shapes; returns the pairs added. A taken
    // backward branch: A -> X (or on), Y: pairs, B -> Z, X: pairs, a branch
    // back to Y (or on to Z), Z; each part runs once. A JR or JALR in the
    // delay slot of a forward branch, its register loaded two pairs ahead,
    // as slotBranchPair() places a branch there (with `slotEnds` either may
    // have the E bit). A forward branch with an E
    // bit in its delay slot: the pair at its target (or the one after the
    // slot) runs as the E bit's delay slot, and the target is a plain pair.
    uint32_t wideBranch(int depth, uint32_t remaining)
    {
        const size_t first = out->size();
        const uint32_t shape = pick(3);
        if (shape == 0) {
            const uint32_t y = 1 + pick(3), x = 1 + pick(3);
            const uint32_t a = uint32_t(out->size());
            const uint32_t yAt = a + 2, bAt = yAt + y, xAt = bAt + 2, backAt = xAt + x, zAt = backAt + 2;
            const char* into = forwardBranchName();
            const uint32_t it = generalVi(), is = generalVi();
            out->push_back(branchPair(into, it, is, int32_t(xAt - a - 1),
                                      std::string(into) + " vi" + std::to_string(is) + ", vi" + std::to_string(it) +
                                          " -> " + std::to_string(xAt)));
            out->push_back(plain(false));
            for (uint32_t k = 0; k < y; ++k)
                out->push_back(plain());
            out->push_back(branchPair("B", 0, 0, int32_t(zAt - bAt - 1), "B -> " + std::to_string(zAt)));
            out->push_back(plain(false));
            for (uint32_t k = 0; k < x; ++k)
                out->push_back(k == 0 ? plain(false) : plain());
            const char* back = forwardBranchName();
            const uint32_t bit = generalVi(), bis = generalVi();
            out->push_back(branchPair(back, bit, bis, int32_t(yAt) - int32_t(backAt + 1),
                                      std::string(back) + " vi" + std::to_string(bis) + ", vi" +
                                          std::to_string(bit) + " -> " + std::to_string(yAt)));
            out->push_back(plain(false));
        } else if (shape == 1) {
            const uint32_t firstSkip = 1 + pick(std::min(remaining - 5, 4u));  // T1 = A + 1 + firstSkip
            const uint32_t second = firstSkip + pick(3);                     // T2 = A + 2 + second
            const bool link = pick(2) == 0;
            SlotJump j;
            j.load = uint32_t(out->size());
            j.reg = generalVi();
            out->push_back(upperOnly());
            const uint32_t a = uint32_t(out->size());
            j.target = a + 2 + second;
            jumps.push_back(j);
            out->push_back(forwardBranch(forwardBranchName(), firstSkip, false));
            GenPair jump = upperOnly();
            jump.families |= 1u << kFamBranch;
            const uint32_t linkReg = generalVi();
            jump.lower = link ? lower("JALR", linkReg, j.reg, 0) : lower("JR", 0, j.reg, 0);
            jump.text += (link ? " | JALR vi" + std::to_string(linkReg) + ", vi" : " | JR vi") + std::to_string(j.reg) +
                         " -> " + std::to_string(j.target);
            out->push_back(jump);
            slotEndBit();
            for (uint32_t k = 0; k < second; ++k)
                out->push_back(k == 0 || k + 1 == firstSkip ? plain(false) : plain());
        } else {
            const uint32_t skip = 1 + pick(std::min(remaining - 3, 6u));
            out->push_back(forwardBranch(forwardBranchName(), skip, false));
            GenPair slot = plain(false);
            if (depth == 0)
                addBit(slot, vu::kE, kFamEBit, " E");
            out->push_back(slot);
            for (uint32_t k = 1; k < skip; ++k)
                out->push_back(plain());
            out->push_back(plain(false));  // the target
        }
        return uint32_t(out->size() - first);
    }

    // Pairs of plain instructions with forward branches, loops (depth 0 and
    // 1 only) and calls in them.
    void body(int depth, uint32_t length, bool withCalls)
    {
        uint32_t remaining = length;
        while (remaining > 0) {
            if (seams && remaining > 6 && allowed(kFamSeam) && allowed(kFamBranch) && pick(5) == 0) {
                remaining -= std::min(remaining, seam());
                continue;
            }
            const uint32_t roll = pick(24);
            if (roll == 0 && depth < 2 && remaining > 4 && allowed(kFamLoop)) {
                loop(depth);
                remaining -= std::min(remaining, 4u);
                continue;
            }
            if (roll == 1 && withCalls && allowed(kFamBranch)) {
                // BAL, or JALR through a register loaded in the pair before
                // it or the one before that.
                Call c;
                c.sub = pick(3);
                if (pick(2) == 0) {
                    // Right before the jump, the register is written once
                    // more with the same value: a jump reads it from
                    // before that write.
                    c.load = int32_t(out->size());
                    c.reg = generalVi();
                    c.again = pick(3) == 0;
                    out->push_back(upperOnly());
                    out->push_back(upperOnly());
                }
                c.at = uint32_t(out->size());
                GenPair g = upperOnly();
                g.families |= 1u << kFamBranch;
                out->push_back(g);
                calls.push_back(c);
                out->push_back(slotPair());  // delay slot
                remaining -= std::min(remaining, 2u);
                // With seams, the return lands on a reader.
                if (seams && allowed(kFamSeam))
                    out->push_back(seamReader());
                continue;
            }
            if (wideBranches && roll < 5 && remaining > 7 && allowed(kFamBranch) && pick(3) == 0) {
                remaining -= std::min(remaining, wideBranch(depth, remaining));
                continue;
            }
            if (slotLinks && roll < 5 && remaining > 7 && allowed(kFamBranch) && pick(3) == 0) {
                remaining -= std::min(remaining, slotLinkPair(remaining));
                continue;
            }
            if (roll < 5 && remaining > 5 && slotBranches && allowed(kFamBranch) && pick(3) == 0) {
                remaining -= std::min(remaining, slotBranchPair(remaining));
                continue;
            }
            if (roll < 5 && remaining > 3 && allowed(kFamBranch)) {
                const char* branch = forwardBranchName();
                const uint32_t skip = 1 + pick(std::min(remaining - 2, 6u));
                out->push_back(forwardBranch(branch, skip, true));
                out->push_back(slotPair());
                // The pairs jumped over are plain; the target is never a delay slot.
                for (uint32_t k = 1; k < skip; ++k)
                    out->push_back(plain());
                remaining -= std::min(remaining, skip + 1);
                continue;
            }
            GenPair g = plain();
            if (pick(40) == 0 && depth == 0 && !(g.upper & vu::kT))
                addBit(g, vu::kE, kFamEBit, " E");
            out->push_back(g);
            --remaining;
            if (g.upper & vu::kE) {
                out->push_back(slotPair());  // the end's delay slot
                remaining -= std::min(remaining, 1u);
            }
        }
    }

    // counter = n; top: body; ISUBIU counter; [pairs]; IBNE counter, VI0, top
    // (IBGTZ counter, top on normal data).
    void loop(int depth)
    {
        const uint32_t counter = depth == 0 ? kOuterCounter : kInnerCounter;
        const uint32_t count = 1 + pick(4);
        // With seams, a third of the loops count up from -count to 0 and
        // branch back on IBLTZ.
        const bool up = seams && allowed(kFamSeam) && pick(3) == 0;
        GenPair init = upperOnly();
        init.lower = lower(up ? "ISUBIU" : "IADDIU", counter, 0, int32_t(count));
        init.families |= 1u << kFamLoop;
        init.structural = true;
        init.text = init.text.substr(0, init.text.find(" |")) + (up ? " | ISUBIU vi" : " | IADDIU vi") +
                    std::to_string(counter) + " = " + (up ? "-" : "") + std::to_string(count);
        out->push_back(init);
        const uint32_t top = uint32_t(out->size());
        // With seams, the top reads what the pass before (or the code
        // before the loop) left in flight.
        if (seams && allowed(kFamSeam))
            out->push_back(seamReader());
        // With seams, the main program's loops call subroutines too: each
        // pass enters them with what the pass before left in flight.
        body(depth + 1, 2 + pick(10), seams && depth == 0 && inMain);
        GenPair dec = upperOnly();
        dec.lower = lower(up ? "IADDIU" : "ISUBIU", counter, counter, 1);
        dec.structural = true;
        dec.families |= 1u << kFamLoop;
        dec.text = dec.text.substr(0, dec.text.find(" |")) + (up ? " | IADDIU vi" : " | ISUBIU vi") +
                   std::to_string(counter);
        out->push_back(dec);
        // Between the decrement and the branch: nothing (the branch reads a
        // register written right before it), or a pair or two, one of them
        // perhaps with a T bit.
        const uint32_t between = pick(3);
        for (uint32_t k = 0; k < between; ++k) {
            GenPair g = plain(false);
            if (pick(4) == 0)
                addBit(g, vu::kT, kFamTBit, " T");
            out->push_back(g);
        }
        const uint32_t at = uint32_t(out->size());
        // A branch right behind the decrement reads the count from before
        // it, one that stalls the count after it: a pass of each can step
        // over 0, and IBNE then runs 65,536 passes, in which a value growing
        // by a constant factor leaves the single range. On normal data the
        // loop ends there instead (IBGTZ).
        const char* backBranch = up ? "IBLTZ" : kind == DataKind::Normal ? "IBGTZ" : "IBNE";
        GenPair back = branchPair(backBranch, 0, counter, int32_t(top) - int32_t(at + 1),
                                  std::string(backBranch) + " vi" + std::to_string(counter) + " -> " +
                                      std::to_string(top));
        back.families |= 1u << kFamLoop;
        out->push_back(back);
        // With seams, the delay slot sets off what the top reads.
        out->push_back(seams && allowed(kFamSeam) ? seamProducer() : slotPair());
    }

    // A pair whose lower leaves something in flight past its pair (Q, P, a
    // loaded VI, a flag write), beside an FMAC or CLIP writing the flags.
    GenPair seamProducer()
    {
        static const char* const kInFlight[] = {"DIV",  "SQRT", "RSQRT", "ESQRT", "ERSQRT", "ERCPR", "ESIN", "EEXP",
                                                "EATAN", "ESUM", "ELENG", "ILW",   "ILWR",   "MTIR",  "FSSET", "FCSET",
                                                "XGKICK"};
        return seamPair(pick(4) == 0 ? "CLIP" : nullptr, kInFlight, std::size(kInFlight));
    }

    // A pair reading what a producer left: the flags, Q or P (a wait, a move
    // or a q form), ITOP, or a write beside the flags' pending instances.
    GenPair seamReader()
    {
        static const char* const kReaders[] = {"FMAND", "FMEQ", "FMOR",  "FSAND", "FSEQ", "FSOR",  "FCAND", "FCEQ",  "FCOR",
                                               "FCGET", "FSSET", "FCSET", "WAITQ", "MFP",  "WAITP", "MFIR",  "XITOP",
                                               "XGKICK"};
        static const char* const kQForms[] = {"MULq", "ADDq", "MADDq", "SUBq", "MULAq"};
        return seamPair(pick(3) == 0 ? kQForms[pick(std::size(kQForms))] : nullptr, kReaders, std::size(kReaders));
    }

    // The upper named (a random one without a name) and one of the lowers.
    GenPair seamPair(const char* upper, const char* const* lowers, size_t count)
    {
        GenPair g;
        if (upper)
            upperNamed(g, upper);
        else
            randomUpper(g);
        lowerNamed(g, lowers[pick(uint32_t(count))]);
        g.families |= 1u << kFamSeam;
        if (g.families & exclude)
            return plain(false);
        return g;
    }

    // A producer and its readers across a block's edge: the producer, up to
    // two pairs, perhaps a flag read the branch then decides on, the branch
    // (its delay slot a reader or not), the pairs it jumps over and a reader
    // at its target and one behind it. What is in flight at a block's start
    // is where the recompiler's entry states differ. Returns the pairs
    // added.
    uint32_t seam()
    {
        static const char* const kFlagReads[] = {"FMAND", "FMEQ", "FMOR", "FSAND", "FSEQ",
                                                 "FSOR",  "FCAND", "FCEQ", "FCOR", "FCGET"};
        const size_t first = out->size();
        out->push_back(seamProducer());
        for (uint32_t gap = pick(3); gap > 0; --gap)
            out->push_back(plain(false));
        const char* branch = pick(5) == 0 ? "B" : kConditional[pick(6)];
        uint32_t it = generalVi(), is = generalVi();
        if (pick(2) == 0) {
            // The branch decides on a flag read right ahead of it.
            GenPair read;
            randomUpper(read);
            const std::string name = kFlagReads[pick(std::size(kFlagReads))];
            lowerNamed(read, name);
            read.families |= 1u << kFamSeam;
            if (!(read.families & exclude)) {
                // FCAND, FCEQ and FCOR write VI1; the others their it field.
                is = name.rfind("FC", 0) == 0 && name != "FCGET" ? 1 : read.lower >> 16 & 31;
                it = pick(2) == 0 ? 0 : generalVi();
                if (branch[1] == 0)
                    branch = "IBNE";
                out->push_back(read);
            }
        }
        const uint32_t skip = 1 + pick(3);
        out->push_back(branchPair(branch, it, is, int32_t(skip),
                                  std::string(branch) + " vi" + std::to_string(is) + ", vi" + std::to_string(it) + " +" +
                                      std::to_string(skip)));
        out->back().families |= 1u << kFamSeam;
        const uint32_t slot = pick(3);
        out->push_back(slot == 0 ? seamReader() : slot == 1 ? seamProducer() : plain(false));
        for (uint32_t k = 1; k < skip; ++k)
            out->push_back(plain());
        out->push_back(seamReader());
        out->push_back(seamReader());
        return uint32_t(out->size() - first);
    }

    struct Call {
        uint32_t at = 0;   // the BAL or JALR pair
        int32_t load = -1; // JALR: the pair loading its register
        uint32_t reg = 0;
        uint32_t sub = 0;
        bool again = false;
    };

    GenPair upperOnly()
    {
        GenPair g;
        randomUpper(g);
        g.structural = true;
        return g;
    }

    bool allowed(uint32_t family) const { return !(exclude >> family & 1); }

    static constexpr const char* kConditional[] = {"IBEQ", "IBNE", "IBLTZ", "IBGTZ", "IBLEZ", "IBGEZ"};

    std::mt19937 rng;
    // Draws that leave the programs of the other draws as they were; its
    // seed keeps the programs of the seeds kept as test rows.
    std::mt19937 shapeRng;
    DataKind kind;
    uint32_t exclude;
    bool seams;
    bool slotBranches;
    bool wideBranches;
    bool wraps;
    bool entries;
    bool slotIBits;
    bool slotLinks;
    bool slotEnds;
    MemoryUse memoryUse_ = MemoryUse::Any;
    bool inMain = false;  // building the main program's body, with subroutines to call
    std::vector<Call> calls;
    struct SlotJump {
        uint32_t load = 0;    // the pair loading the register
        uint32_t reg = 0;
        uint32_t target = 0;  // pair index
    };
    std::vector<SlotJump> jumps;
    std::vector<GenPair>* out = nullptr;
};

} // namespace vu_test

namespace vu_test {

// Both engines over one program: the recompiler twice (the second run comes
// from its program cache) and the interpreter once; with `before`, the
// recompiler has run that program first, so its cache must see the change.
struct Verdict {
    std::string difference;  // empty: the same visible state
    bool jitHang = false;    // ran out of cycles where the interpreter ended
    bool oracleHang = false; // the interpreter ran out of cycles, the recompiler ended
    bool bothHang = false;
    uint32_t jitPc = 0, oraclePc = 0;  // where each engine stopped (a hang: where it was looping)
    // The interpreter halted with a stored value over the kicked GIF tag, or
    // sent a packet from it too large for the recompiler: its kick faults on
    // FLG 3 or on a size past its buffer and sends up to 64 KiB, the
    // recompiler sends what it measures (nothing past 16 KiB) and runs on.
    bool oracleKickFault = false;
    bool differs() const { return !difference.empty() || jitHang || oracleHang; }
};

inline constexpr uint32_t kOracleBudget = 1'000'000;

// A seed's program as the campaign runs it: on even seeds one plain pair is
// changed under the program cache, which ran the program as built first.
// A program with another entry (`entries`) runs after the same words started
// at their first pair, on every seed: the cache holds the program, not the
// blocks of that start.
struct SeedRun {
    Microprogram built;
    Microprogram run;
    bool changed = false;
    bool warmed = false;  // the recompiler ran `built` first
    const Microprogram* before() const { return changed || warmed ? &built : nullptr; }
};

inline SeedRun seedRun(uint64_t seed, DataKind kind, uint32_t exclude, bool seams, bool slotBranches,
                       bool wideBranches, bool wraps = false, bool entries = false, bool slotIBits = false,
                       bool slotLinks = false, bool slotEnds = false)
{
    MicroprogramGenerator generator(seed, kind, exclude, seams, slotBranches, wideBranches, wraps, entries,
                                    slotIBits, slotLinks, slotEnds);
    SeedRun s;
    s.built = generator.build();
    s.run = s.built;
    if (entries) {
        s.built.entry = 0;
        s.warmed = true;
    }
    if (seed % 2 == 0) {
        std::vector<size_t> plain;
        for (size_t k = 0; k < s.built.pairs.size(); ++k)
            if (!s.built.pairs[k].structural && !(s.built.pairs[k].upper & vu::kE))
                plain.push_back(k);
        if (!plain.empty()) {
            GenPair& g = s.run.pairs[plain[seed / 2 % plain.size()]];
            const uint32_t bits = g.upper & 0xF8000000 & ~vu::kI;
            g = generator.plain(false);
            g.upper |= bits;
            s.changed = true;
        }
    }
    return s;
}

inline void loadMicroprogram(VuBackEnds& both, const Microprogram& m)
{
    both.program() = vu::Program{};
    // A program past the end of micro memory goes on at pair 0.
    const size_t pairs = std::min<size_t>(m.base + m.pairs.size(), kMicroPairs);
    std::vector<std::pair<uint32_t, uint32_t>> memory(pairs, {vu::kUpperNop, vu::kLowerNop});
    for (size_t k = 0; k < m.pairs.size(); ++k)
        memory[(m.base + k) % kMicroPairs] = {m.pairs[k].upper, m.pairs[k].lower};
    for (const auto& [upper, lower] : memory)
        both.program().pair(upper, lower);
    for (uint32_t r = 1; r < 16; ++r)
        both.presetVi(r, m.vi[r]);
    for (uint32_t r = 1; r < 32; ++r)
        both.presetVf(r, m.vf[r]);
    both.presetAcc(m.acc);
    both.presetI(m.i);
    both.presetQ(m.q);
    both.presetP(m.p);
    both.presetR(m.r);
    both.presetData(m.data);
}

// What differs in the visible state: the cycle counts are no part of it,
// the sticky status bits are (the MAC flag and the status flag's other bits
// after the end are not: the recompiler updates them only where the program
// reads them again).
inline std::string visibleDifference(VuOutcome a, VuOutcome b, uint32_t statusA, uint32_t statusB)
{
    a.cycles = b.cycles = 0;
    a.running = b.running = false;
    std::string text = a == b ? std::string() : differences(a, b);
    if ((statusA ^ statusB) & 0xFC0) {
        char line[64];
        std::snprintf(line, sizeof(line), " sticky status: %x vs %x;", statusA & 0xFC0, statusB & 0xFC0);
        text += line;
    }
    return text;
}

// Whether the interpreter's last run left another tag than the program's
// at the kick's address, and halted or sent a packet of 16 KiB or more,
// which the recompiler does not measure: a store wrote over the tag, and
// the kick of it faulted (FLG 3, or a packet past the buffer) or sent a
// packet that wraps data memory.
inline bool kickedAStoredTag(VuBackEnds& both, const VuOutcome& oracle)
{
    constexpr uint32_t kRecompilerPacketLimit = 0x4000;
    const std::vector<uint8_t>& preset = both.presetDataBytes;
    const bool tooLargeForTheRecompiler = both.oracleLargestPacket >= kRecompilerPacketLimit;
    if (!(both.rig.vu->halted() || tooLargeForTheRecompiler) || oracle.data.size() != preset.size() ||
        preset.size() < 16)
        return false;
    const size_t at = (size_t(oracle.vi[kKickReg]) * 16) % preset.size();
    return std::memcmp(&oracle.data[at], &preset[at], 16) != 0;
}

// The continue of a program both engines ended alike: what differs after it
// (a continue only one engine ends in its budget included).
inline std::string continuedDifference(VuBackEnds& both, bool& oracleKickFault)
{
    const VuOutcome jit = both.continueJit();
    const uint32_t jitStatus = both.jitStatus;
    const uint64_t jitBudget = uint64_t(kVu1SliceCycles) * kVu1MaxSlices;
    const bool jitRanOut = jit.cycles >= jitBudget;
    // The interpreter counts the cycles of what lands after a stop too.
    const uint32_t budget = jitRanOut ? kOracleBudget : uint32_t(std::min(jitBudget, kOracleBudget + 2 * jit.cycles));
    const VuOutcome oracle = both.continueInterpreter(budget);
    oracleKickFault = kickedAStoredTag(both, oracle);
    if (jitRanOut || oracle.running)
        return jitRanOut == oracle.running ? ""
               : jitRanOut                 ? " continue: the recompiler alone ran out of cycles"
                                           : " continue: the interpreter alone ran out of cycles";
    const std::string text = visibleDifference(jit, oracle, jitStatus, both.oracleStatus);
    return text.empty() ? text : " continue:" + text;
}

inline Verdict runOnBoth(const Microprogram& m, const Microprogram* before = nullptr)
{
    VuBackEnds both;
    if (before) {
        loadMicroprogram(both, *before);
        (void)both.runJit((before->base + before->entry) % kMicroPairs * 8, before->tEnable);
    }
    loadMicroprogram(both, m);
    const uint32_t pc = (m.base + m.entry) % kMicroPairs * 8;
    const VuOutcome jit = both.runJit(pc, m.tEnable);
    const uint32_t jitStatus = both.jitStatus;
    // The runner stops a program after its last slice; a program that ran
    // out is not run again from the cache (a hang costs all eight slices).
    const bool jitRanOut = jit.cycles >= uint64_t(kVu1SliceCycles) * kVu1MaxSlices;
    const VuOutcome again = jitRanOut ? jit : both.runJit(pc, m.tEnable);
    const uint32_t againStatus = jitRanOut ? jitStatus : both.jitStatus;
    // A program the recompiler ended past the interpreter's usual budget
    // (a loop counter that wrapped through 0) gets the recompiler's whole
    // budget there too: it is no hang of the interpreter.
    const uint32_t oracleBudget =
        !jitRanOut && jit.cycles >= kOracleBudget / 2 ? kVu1SliceCycles * kVu1MaxSlices : kOracleBudget;
    const VuOutcome oracle = both.runInterpreter(pc, oracleBudget, m.tEnable);
    Verdict v;
    v.jitPc = jit.pc;
    v.oraclePc = oracle.pc;
    v.oracleKickFault = kickedAStoredTag(both, oracle);
    v.bothHang = oracle.running && jitRanOut;
    v.oracleHang = oracle.running && !jitRanOut;
    v.jitHang = !oracle.running && jitRanOut;
    if (oracle.running || jitRanOut)
        return v;
    v.difference = visibleDifference(jit, oracle, jitStatus, both.oracleStatus);
    if (v.difference.empty()) {
        const std::string rerun = visibleDifference(again, jit, againStatus, jitStatus);
        if (!rerun.empty())
            v.difference = " second recompiler run:" + rerun;
    }
    if (v.difference.empty() && m.continued)
        v.difference = continuedDifference(both, v.oracleKickFault);
    return v;
}

// Drops what the failure does not need: upper and lower instructions and
// pair bits, pair by pair (the ends, loop control and calls last), as long as the program still differs the same way
// (a hang on one engine stays one on that engine).
inline Microprogram shrink(Microprogram m, const Verdict& first, const Microprogram* before = nullptr,
                           uint32_t maxRuns = 4000)
{
    uint32_t runs = 0;
    auto stillFails = [&](const Microprogram& candidate) {
        ++runs;
        const Verdict v = runOnBoth(candidate, before);
        return !v.bothHang && v.jitHang == first.jitHang && v.oracleHang == first.oracleHang && v.differs();
    };
    for (bool changed = true, structuralToo = false; runs < maxRuns;) {
        if (!changed) {
            if (structuralToo)
                break;
            structuralToo = true;
        }
        changed = false;
        for (size_t k = m.pairs.size(); k-- > 0 && runs < maxRuns;) {
            GenPair& g = m.pairs[k];
            const GenPair kept = g;
            auto attempt = [&](auto&& change) {
                change(g);
                if (g.upper == kept.upper && g.lower == kept.lower)
                    return;
                if (stillFails(m))
                    changed = true;
                else
                    g = kept;
            };
            attempt([](GenPair& p) {
                if ((p.upper & 0x07FFFFFF) != vu::kUpperNop) {
                    p.upper = (p.upper & 0xF8000000) | vu::kUpperNop;
                    p.text = "NOP" + p.text.substr(std::min(p.text.find(" |"), p.text.size()));
                }
            });
            // Loop control, calls and ends go last, once nothing else can.
            attempt([&](GenPair& p) {
                if (p.lower != vu::kLowerNop && (!p.structural || structuralToo)) {
                    p.lower = vu::kLowerNop;
                    p.upper &= ~vu::kI;
                    p.text = p.text.substr(0, p.text.find(" |")) + " | NOP";
                }
            });
            attempt([](GenPair& p) { p.upper &= ~(vu::kT | vu::kD | vu::kM); });
        }
    }
    return m;
}

inline std::string listing(const Microprogram& m)
{
    std::string text;
    char line[64];
    std::snprintf(line, sizeof(line), "base pair %u, entry %u, T %s%s\n", m.base, m.entry,
                  m.tEnable ? "enabled" : "disabled", m.continued ? ", continued once" : "");
    text += line;
    for (size_t k = 0; k < m.pairs.size(); ++k) {
        const GenPair& g = m.pairs[k];
        if (g.lower == vu::kLowerNop && g.upper == vu::kUpperNop)
            continue;
        std::snprintf(line, sizeof(line), "%4zu %08x %08x %s%s%s%s%s  ", k, g.upper, g.lower, g.upper & vu::kI ? "I" : "",
                      g.upper & vu::kE ? "E" : "", g.upper & vu::kM ? "M" : "", g.upper & vu::kD ? "D" : "",
                      g.upper & vu::kT ? "T" : "");
        text += line + g.text + "\n";
    }
    return text;
}

// Shared settings of a differential run: the status-flag speed hack drops
// status writes no reader is near, so it is off while the flags are compared.
class DifferentialSettings {
public:
    DifferentialSettings() : saved(EmuConfig.SpeedHacks) { EmuConfig.SpeedHacks &= ~(1u << 3); }
    ~DifferentialSettings() { EmuConfig.SpeedHacks = saved; }
    DifferentialSettings(const DifferentialSettings&) = delete;
    DifferentialSettings& operator=(const DifferentialSettings&) = delete;

private:
    decltype(EmuConfig.SpeedHacks) saved;
};

} // namespace vu_test
