// Operand analysis of the VU instruction pairs: what each slot reads and
// writes, its unit class and latency, the cross-slot facts the run loop needs,
// and the cache of decoded pairs keyed on the micro memory and its generation.
#include "VUInterpreter.h"

#include "PS2Memory.h"
#include "VuInstructionFields.h"
#include "common/UnalignedWords.h"

#include <algorithm>
#include <cstring>

using namespace vu_fields;

namespace {

constexpr uint8_t kFmacLatency = 4;
constexpr uint8_t kXyz = 0xE;
constexpr uint8_t kXyzw = 0xF;

// Sources fill the two slots in call order, so callers add fs before ft. An empty mask takes no
// slot, since no component would be waited on, and a third source is dropped to stay inside the
// two-entry arrays.
void addVfSource(VuSlotInfo& info, uint32_t reg, uint32_t mask)
{
    if (mask == 0 || info.vfSourceCount >= 2)
        return;
    info.vfSource[info.vfSourceCount] = uint8_t(reg);
    info.vfSourceMask[info.vfSourceCount] = uint8_t(mask);
    ++info.vfSourceCount;
}

// The 0xFFFE mask drops VI00, which is constant zero, so it never creates a dependency: register 5
// sets 0x0020, register 0 sets nothing. writeVi does the same for destinations.
void readVi(VuSlotInfo& info, uint32_t reg) { info.viSourceMask |= uint16_t((1u << reg) & 0xFFFE); }
void writeVi(VuSlotInfo& info, uint32_t reg) { info.viDestMask |= uint16_t((1u << reg) & 0xFFFE); }

// Register 0 leaves vfDest at 0, which means no destination, even though the mask is still stored.
// Test vfDest, not the mask, to see whether there is a write.
void writeVf(VuSlotInfo& info, uint32_t reg, uint32_t mask)
{
    info.vfDest = uint8_t(reg);
    info.vfDestMask = uint8_t(mask);
}

void setUnit(VuSlotInfo& info, uint8_t unitClass, uint8_t latency)
{
    info.unitClass = unitClass;
    info.latency = latency;
}

// What a lower instruction reads and writes: the flags of its row.
enum LowerOperand : uint32_t {
    kReadIs = 1u << 0,
    kReadIt = 1u << 1,
    kWriteIs = 1u << 2,
    kWriteIt = 1u << 3,
    kWriteId = 1u << 4,
    kWriteVi1 = 1u << 5,   // the clip-flag tests answer in VI01
    kFsDest = 1u << 6,     // VF[fs] under the dest mask
    kFsRotated = 1u << 7,  // MR32: each dest field waits on the field it takes
    kFsField = 1u << 8,    // the one component of VF[fs] that fsf names
    kFsFixed = 1u << 9,    // VF[fs] under the row's own mask
    kFtField = 1u << 10,   // the one component of VF[ft] that ftf names
    kWriteFt = 1u << 11,   // VF[ft] under the dest mask
    kIntegerWrite = 1u << 12,
    kViLatencyOne = 1u << 13,
    kWaitsQ = 1u << 14,
    kWaitsP = 1u << 15,
    kReserved = 1u << 16,
};

// fsMask comes last with a default, so just the rows flagged kFsFixed need to give it.
struct LowerRow {
    uint8_t unitClass;
    uint8_t latency;
    uint32_t operands;
    uint8_t fsMask = 0;  // with kFsFixed
};

// The fallback of all three lookups below. It carries kReserved, so applyLowerRow marks the slot
// invalid and records no operands.
constexpr LowerRow kInvalidRow{kVuClassNone, 0, kReserved};

LowerRow lowerOpcodeRow(uint32_t opcode)
{
    switch (opcode) {
    case kLq: return {kVuClassLoadStore, 4, kReadIs | kWriteFt};
    // The store's address register is it and its data is VF[fs], the reverse of the load above,
    // where is holds the address and ft receives the data. Stores have latency 0 because no
    // register result comes back.
    case kSq: return {kVuClassLoadStore, 0, kReadIt | kFsDest};
    case kIlw: return {kVuClassLoadStore, 4, kReadIs | kWriteIt};
    case kIsw: return {kVuClassLoadStore, 0, kReadIs | kReadIt};
    case kIaddiu:
    case kIsubiu: return {kVuClassInteger, 1, kReadIs | kWriteIt | kIntegerWrite};
    case kFceq:
    case kFcand:
    case kFcor: return {kVuClassInteger, 1, kWriteVi1};
    // These set flags and touch no VF or VI register, so the operand set is empty.
    case kFcset:
    case kFsset: return {kVuClassFmac, 4, 0};
    case kFseq:
    case kFsand:
    case kFsor:
    case kFcget: return {kVuClassInteger, 1, kWriteIt};
    case kFmeq:
    case kFmand:
    case kFmor: return {kVuClassInteger, 1, kReadIs | kWriteIt};
    case kB: return {kVuClassBranch, 0, 0};
    case kBal: return {kVuClassBranch, 1, kWriteIt};
    case kJr: return {kVuClassBranch, 0, kReadIs};
    case kJalr: return {kVuClassBranch, 1, kReadIs | kWriteIt};
    case kIbeq:
    case kIbne: return {kVuClassBranch, 0, kReadIs | kReadIt};
    case kIbltz:
    case kIbgtz:
    case kIblez:
    case kIbgez: return {kVuClassBranch, 0, kReadIs};
    default: return kInvalidRow;
    }
}

// The 0x40 group below its extended functions.
LowerRow lowerGroupRow(uint32_t function)
{
    switch (function) {
    case kIadd:
    case kIsub:
    case kIand:
    case kIor: return {kVuClassInteger, 1, kReadIs | kReadIt | kWriteId | kIntegerWrite};
    case kIaddi: return {kVuClassInteger, 1, kReadIs | kWriteIt | kIntegerWrite};
    default: return kInvalidRow;
    }
}

LowerRow lowerExtendedRow(uint32_t code)
{
    switch (code) {
    case kMove: return {kVuClassFmac, 4, kFsDest | kWriteFt};
    case kMr32: return {kVuClassFmac, 4, kFsRotated | kWriteFt};
    case kLqi:
    // Two results with different delays: the loaded VF register takes the row's 4 cycles, while
    // the stepped address register is flagged kViLatencyOne so that it does not inherit them.
    case kLqd: return {kVuClassLoadStore, 4, kViLatencyOne | kReadIs | kWriteIs | kWriteFt | kIntegerWrite};
    case kSqi:
    case kSqd: return {kVuClassLoadStore, 0, kViLatencyOne | kReadIt | kWriteIt | kFsDest | kIntegerWrite};
    case kDiv: return {kVuClassFdiv, kDivLatency, kFsField | kFtField};
    case kSqrt: return {kVuClassFdiv, kSqrtLatency, kFtField};
    case kRsqrt: return {kVuClassFdiv, kRsqrtLatency, kFsField | kFtField};
    case kWaitq: return {kVuClassFdiv, 0, kWaitsQ};
    case kMtir: return {kVuClassInteger, 1, kFsField | kWriteIt | kIntegerWrite};
    case kMfir: return {kVuClassFmac, 4, kReadIs | kWriteFt};
    case kIlwr: return {kVuClassLoadStore, 4, kReadIs | kWriteIt};
    case kIswr: return {kVuClassLoadStore, 0, kReadIs | kReadIt};
    case kRnext:
    case kRget:
    case kMfp: return {kVuClassFmac, 4, kWriteFt};
    case kRinit:
    // R has no field in VuSlotInfo, so its write is not recorded here; only the source component
    // is.
    case kRxor: return {kVuClassInteger, 1, kFsField};
    case kXtop:
    case kXitop: return {kVuClassInteger, 1, kWriteIt};
    case kXgkick: return {kVuClassXgkick, 2, kReadIs};
    case kEsadd:
    case kErsadd:
    case kEleng:
    case kErleng: return {kVuClassEfu, efuLatency(code), kFsFixed, kXyz};
    // Mask 0xC is x and y (8 + 4); 0xA in the next row is x and z (8 + 2).
    case kEatanxy: return {kVuClassEfu, efuLatency(code), kFsFixed, 0xC};
    case kEatanxz: return {kVuClassEfu, efuLatency(code), kFsFixed, 0xA};
    case kEsum: return {kVuClassEfu, efuLatency(code), kFsFixed, kXyzw};
    case kEsqrt:
    case kErsqrt:
    case kErcpr:
    case kEsin:
    case kEatan:
    case kEexp: return {kVuClassEfu, efuLatency(code), kFsField};
    case kWaitp: return {kVuClassEfu, 0, kWaitsP};
    default: return kInvalidRow;
    }
}

// Expects a cleared info, because the VI masks are ORed in and the source count is incremented.
// decodeLowerOperands clears it first.
void applyLowerRow(uint32_t lower, const LowerRow& row, VuSlotInfo& info)
{
    const uint32_t o = row.operands;
    if (o & kReserved) {
        info.invalid = 1;
        return;
    }
    const uint32_t mask = dest(lower);
    setUnit(info, row.unitClass, row.latency);
    if (o & kReadIs)
        readVi(info, is(lower));
    if (o & kReadIt)
        readVi(info, it(lower));
    if (o & kWriteIs)
        writeVi(info, is(lower));
    if (o & kWriteIt)
        writeVi(info, it(lower));
    if (o & kWriteId)
        writeVi(info, id(lower));
    if (o & kWriteVi1)
        writeVi(info, 1);
    // fs takes the first source slot, ft the second.
    if (o & kFsDest)
        addVfSource(info, fs(lower), mask);
    // Each field takes its neighbour: x from y, y from z, z from w and w from x. For a dest mask
    // of 0x9 (x and w), 0x9 >> 1 gives 0x4 and 0x9 << 3 gives 0x48, which together cut to four
    // bits make 0xC, so y and x are waited on.
    if (o & kFsRotated)
        addVfSource(info, fs(lower), ((mask >> 1) | (mask << 3)) & kXyzw);
    if (o & kFsField)
        addVfSource(info, fs(lower), fsfMask(lower));
    if (o & kFsFixed)
        addVfSource(info, fs(lower), row.fsMask);
    if (o & kFtField)
        addVfSource(info, ft(lower), ftfMask(lower));
    if (o & kWriteFt)
        writeVf(info, ft(lower), mask);
    info.integerWrite = (o & kIntegerWrite) ? 1 : 0;
    info.viLatencyOverride = (o & kViLatencyOne) ? 1 : 0;
    info.waitQ = (o & kWaitsQ) ? 1 : 0;
    info.waitP = (o & kWaitsP) ? 1 : 0;
}

}  // namespace

void VUInterpreter::decodeUpperOperands(uint32_t upper, VuSlotInfo& info) const
{
    info = {};
    const uint32_t mask = dest(upper);
    const uint32_t opcode = upperOpcode(upper);
    // Set before the early returns, so a reserved encoding also carries the FMAC class and must be
    // recognised by invalid, not by its class. A NOP resets the class but keeps the latency.
    setUnit(info, kVuClassFmac, kFmacLatency);

    UpperForm form{};
    bool accForm = false;
    // Opcodes below 0x30 name the operation directly, 0x30 to 0x3B are reserved, and from 0x3C the
    // operation is in the extended code.
    if (opcode < 0x30) {
        form = upperForm(opcode);
    } else if (opcode < 0x3C) {
        info.invalid = 1;
        return;
    } else {
        const uint32_t code = extendedCode(upper);
        if (code == kUpperNop || code == kUpperNop2) {
            info.unitClass = kVuClassNone;
            return;
        }
        if (code > kUpperNop2 || code == 0x2B) {
            info.invalid = 1;
            return;
        }
        // Conversions and ABS have one source and write ft rather than fd.
        if ((code >= kItof0 && code < kItof0 + 8) || code == kAbs) {
            addVfSource(info, fs(upper), mask);
            writeVf(info, ft(upper), mask);
            return;
        }
        // Compares xyz of fs against w of ft whatever the dest field says. The outcome goes to the
        // clip flags, so no destination is recorded.
        if (code == kClip) {
            addVfSource(info, fs(upper), kXyz);
            addVfSource(info, ft(upper), 1);
            return;
        }
        if (code == kOpmula) {
            // The outer product waits on the dest fields of its sources, as
            // every FMAC form does (xyz in every real program).
            addVfSource(info, fs(upper), mask & kXyz);
            addVfSource(info, ft(upper), mask & kXyz);
            info.accDestMask = uint8_t(mask);
            return;
        }
        // The accumulator forms share the form table with the plain ones; accForm only redirects
        // the result from VF[fd] to ACC.
        form = upperForm(code);
        accForm = true;
    }

    if (form.op == UpperOp::Opmsub) {
        addVfSource(info, fs(upper), mask & kXyz);
        addVfSource(info, ft(upper), mask & kXyz);
    } else {
        addVfSource(info, fs(upper), mask);
        // A broadcast waits on just the one ft component that bc selects, however many fields dest
        // names. The remaining operand kinds add no second VF source.
        if (form.operand == UpperOperand::Ft)
            addVfSource(info, ft(upper), mask);
        else if (form.operand == UpperOperand::Broadcast)
            addVfSource(info, ft(upper), componentBit(bc(upper)));
    }
    if (readsAcc(form.op))
        info.accSourceMask = uint8_t(mask);
    if (accForm)
        info.accDestMask = uint8_t(mask);
    else
        writeVf(info, fd(upper), mask);
}

void VUInterpreter::decodeLowerOperands(uint32_t lower, VuSlotInfo& info) const
{
    info = {};
    if (lower == 0 || lower == kLowerNop)
        return;
    if (lower > kLowerHighest) {
        info.invalid = 1;
        return;
    }
    const uint32_t opcode = lowerOpcode(lower);
    const uint32_t function = lowerFunction(lower);
    LowerRow row = kInvalidRow;
    if (opcode != kLowerGroup) {
        row = lowerOpcodeRow(opcode);
    } else if (function < 0x3C) {
        row = lowerGroupRow(function);
    } else {
        const uint32_t code = extendedCode(lower);
        // On VU0 these codes keep kInvalidRow and so decode as reserved.
        const bool vu1Only = code == kMfp || code == kXgkick || (code >= kEsadd && code <= kEexp);
        if (!vu1Only || unitNumber == 1)
            row = lowerExtendedRow(code);
    }
    applyLowerRow(lower, row, info);
}

VuDecodedPair VUInterpreter::decodePair(const uint8_t* micro, uint32_t microSize, uint32_t pc) const
{
    VuDecodedPair pair{};
    // The sum is widened because a 32-bit one could wrap: pc 0xFFFFFFFC + 8 would become 4 and
    // pass. Out of range or without micro memory, the result is an all-zero pair with no operands
    // and no stop bits.
    if (!micro || uint64_t(pc) + 8 > microSize)
        return pair;
    pair.lower = loadWord(micro, pc);
    pair.upper = loadWord(micro, pc + 4);
    decodeUpperOperands(pair.upper, pair.upperInfo);
    pair.iBit = (pair.upper & kIBit) != 0;
    pair.eBit = (pair.upper & kEBit) != 0;
    pair.mBit = (pair.upper & kMBit) != 0;
    pair.dBit = (pair.upper & kDBit) != 0;
    pair.tBit = (pair.upper & kTBit) != 0;
    if (!pair.iBit)
        decodeLowerOperands(pair.lower, pair.lowerInfo);

    const VuSlotInfo& up = pair.upperInfo;
    const VuSlotInfo& lo = pair.lowerInfo;
    // Compares register numbers only, not components: an upper write of VF05.x and a lower read of
    // VF05.w still give crossRead 5. The outer test excludes VF00, so two slots without a
    // destination never count as a match.
    if (up.vfDest) {
        bool reads = false;
        for (uint32_t s = 0; s < lo.vfSourceCount; ++s)
            if (lo.vfSource[s] == up.vfDest && lo.vfSourceMask[s])
                reads = true;
        const bool writes = lo.vfDest == up.vfDest;
        if (reads || writes)
            pair.crossRead = up.vfDest;
        if (writes)
            pair.crossWrite = up.vfDest;
    }
    return pair;
}

// The reference points into the cache or at scratchPair_, so a refill or the next scratch decode
// overwrites what it refers to. An unaligned pc bypasses the cache, whose index is pc / 8.
const VuDecodedPair& VUInterpreter::fetchDecodedPair(const uint8_t* micro, uint32_t microSize, uint32_t pc)
{
    if (memory_ && (pc & 7) == 0) {
        const bool vu1 = unitNumber == 1;
        if (micro == (vu1 ? memory_->vu1Code : memory_->vu0Code)) {
            const uint64_t generation = (vu1 ? memory_->vu1CodeGeneration : memory_->vu0CodeGeneration)
                                            .load(std::memory_order_relaxed);
            // Any difference in the key refills the whole cache before the lookup. The generation
            // catches code rewritten in place, where pointer and size stay the same.
            if (!cacheValid_ || cacheMicro_ != micro || cacheMemory_ != memory_ || cacheSize_ != microSize ||
                cacheGeneration_ != generation) [[unlikely]]
                refillDecodeCache(micro, microSize, generation);
            // A size of 0x4000 covers 2048 pairs, the last at pc 0x3FF8. A pc beyond the cached
            // range falls through to the scratch decode, which does its own bounds check.
            if (pc / 8 < std::min(microSize / 8, kCachedPairs))
                return cache_[pc / 8];
        }
    }
    return decodeScratchPair(micro, microSize, pc);
}

// Out of line, so that the cached fetch above keeps a small frame.
void VUInterpreter::refillDecodeCache(const uint8_t* micro, uint32_t microSize, uint64_t generation)
{
    // The cap keeps the loop within the cache for larger memories. Decoding everything at once
    // leaves later fetches with just a key comparison and an index.
    const uint32_t pairs = std::min(microSize / 8, kCachedPairs);
    for (uint32_t n = 0; n < pairs; ++n)
        cache_[n] = decodePair(micro, microSize, n * 8);
    cacheMicro_ = micro;
    cacheMemory_ = memory_;
    cacheSize_ = microSize;
    cacheGeneration_ = generation;
    cacheValid_ = true;
}

const VuDecodedPair& VUInterpreter::decodeScratchPair(const uint8_t* micro, uint32_t microSize, uint32_t pc)
{
    scratchPair_ = decodePair(micro, microSize, pc);
    return scratchPair_;
}
