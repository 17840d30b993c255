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

void addVfSource(VuSlotInfo& info, uint32_t reg, uint32_t mask)
{
    if (mask == 0 || info.vfSourceCount >= 2)
        return;
    info.vfSource[info.vfSourceCount] = uint8_t(reg);
    info.vfSourceMask[info.vfSourceCount] = uint8_t(mask);
    ++info.vfSourceCount;
}

void readVi(VuSlotInfo& info, uint32_t reg) { info.viSourceMask |= uint16_t((1u << reg) & 0xFFFE); }
void writeVi(VuSlotInfo& info, uint32_t reg) { info.viDestMask |= uint16_t((1u << reg) & 0xFFFE); }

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

}  // namespace

void VUInterpreter::decodeUpperOperands(uint32_t upper, VuSlotInfo& info) const
{
    info = {};
    const uint32_t mask = dest(upper);
    const uint32_t opcode = upperOpcode(upper);
    setUnit(info, kVuClassFmac, kFmacLatency);

    UpperForm form{};
    bool accForm = false;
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
        if ((code >= kItof0 && code < kItof0 + 8) || code == kAbs) {
            addVfSource(info, fs(upper), mask);
            writeVf(info, ft(upper), mask);
            return;
        }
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
        form = upperForm(code);
        accForm = true;
    }

    if (form.op == UpperOp::Opmsub) {
        addVfSource(info, fs(upper), mask & kXyz);
        addVfSource(info, ft(upper), mask & kXyz);
    } else {
        addVfSource(info, fs(upper), mask);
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
    const uint32_t mask = dest(lower);
    const uint32_t opcode = lowerOpcode(lower);
    switch (opcode) {
    case kLq:
        setUnit(info, kVuClassLoadStore, 4);
        readVi(info, is(lower));
        writeVf(info, ft(lower), mask);
        return;
    case kSq:
        setUnit(info, kVuClassLoadStore, 0);
        readVi(info, it(lower));
        addVfSource(info, fs(lower), mask);
        return;
    case kIlw:
        setUnit(info, kVuClassLoadStore, 4);
        readVi(info, is(lower));
        writeVi(info, it(lower));
        return;
    case kIsw:
        setUnit(info, kVuClassLoadStore, 0);
        readVi(info, is(lower));
        readVi(info, it(lower));
        return;
    case kIaddiu:
    case kIsubiu:
        setUnit(info, kVuClassInteger, 1);
        readVi(info, is(lower));
        writeVi(info, it(lower));
        info.integerWrite = 1;
        return;
    case kFceq:
    case kFcand:
    case kFcor:
        setUnit(info, kVuClassInteger, 1);
        writeVi(info, 1);
        return;
    case kFcset:
    case kFsset:
        setUnit(info, kVuClassFmac, 4);
        return;
    case kFseq:
    case kFsand:
    case kFsor:
    case kFcget:
        setUnit(info, kVuClassInteger, 1);
        writeVi(info, it(lower));
        return;
    case kFmeq:
    case kFmand:
    case kFmor:
        setUnit(info, kVuClassInteger, 1);
        readVi(info, is(lower));
        writeVi(info, it(lower));
        return;
    case kB:
        setUnit(info, kVuClassBranch, 0);
        return;
    case kBal:
        setUnit(info, kVuClassBranch, 1);
        writeVi(info, it(lower));
        return;
    case kJr:
        setUnit(info, kVuClassBranch, 0);
        readVi(info, is(lower));
        return;
    case kJalr:
        setUnit(info, kVuClassBranch, 1);
        readVi(info, is(lower));
        writeVi(info, it(lower));
        return;
    case kIbeq:
    case kIbne:
        setUnit(info, kVuClassBranch, 0);
        readVi(info, is(lower));
        readVi(info, it(lower));
        return;
    case kIbltz:
    case kIbgtz:
    case kIblez:
    case kIbgez:
        setUnit(info, kVuClassBranch, 0);
        readVi(info, is(lower));
        return;
    case kLowerGroup:
        break;
    default:
        info.invalid = 1;
        return;
    }

    const uint32_t function = lowerFunction(lower);
    switch (function) {
    case kIadd:
    case kIsub:
    case kIand:
    case kIor:
        setUnit(info, kVuClassInteger, 1);
        readVi(info, is(lower));
        readVi(info, it(lower));
        writeVi(info, id(lower));
        info.integerWrite = 1;
        return;
    case kIaddi:
        setUnit(info, kVuClassInteger, 1);
        readVi(info, is(lower));
        writeVi(info, it(lower));
        info.integerWrite = 1;
        return;
    default:
        if (function < 0x3C) {
            info.invalid = 1;
            return;
        }
        break;
    }

    const uint32_t code = extendedCode(lower);
    const bool vu1Only = code == kMfp || code == kXgkick || (code >= kEsadd && code <= kEexp);
    if (vu1Only && unitNumber != 1) {
        info.invalid = 1;
        return;
    }
    const uint32_t fsComponent = componentBit(fsf(lower));
    const uint32_t ftComponent = componentBit(ftf(lower));
    switch (code) {
    case kMove:
        setUnit(info, kVuClassFmac, 4);
        addVfSource(info, fs(lower), mask);
        writeVf(info, ft(lower), mask);
        return;
    case kMr32:
        setUnit(info, kVuClassFmac, 4);
        // Each dest field waits on the field it takes: x on y, y on z, z on
        // w, w on x.
        addVfSource(info, fs(lower), ((mask >> 1) | (mask << 3)) & kXyzw);
        writeVf(info, ft(lower), mask);
        return;
    case kLqi:
    case kLqd:
        setUnit(info, kVuClassLoadStore, 4);
        info.viLatencyOverride = 1;
        readVi(info, is(lower));
        writeVi(info, is(lower));
        writeVf(info, ft(lower), mask);
        info.integerWrite = 1;
        return;
    case kSqi:
    case kSqd:
        setUnit(info, kVuClassLoadStore, 0);
        info.viLatencyOverride = 1;
        readVi(info, it(lower));
        writeVi(info, it(lower));
        addVfSource(info, fs(lower), mask);
        info.integerWrite = 1;
        return;
    case kDiv:
        setUnit(info, kVuClassFdiv, kDivLatency);
        addVfSource(info, fs(lower), fsComponent);
        addVfSource(info, ft(lower), ftComponent);
        return;
    case kSqrt:
        setUnit(info, kVuClassFdiv, kSqrtLatency);
        addVfSource(info, ft(lower), ftComponent);
        return;
    case kRsqrt:
        setUnit(info, kVuClassFdiv, kRsqrtLatency);
        addVfSource(info, fs(lower), fsComponent);
        addVfSource(info, ft(lower), ftComponent);
        return;
    case kWaitq:
        setUnit(info, kVuClassFdiv, 0);
        info.waitQ = 1;
        return;
    case kMtir:
        setUnit(info, kVuClassInteger, 1);
        addVfSource(info, fs(lower), fsComponent);
        writeVi(info, it(lower));
        info.integerWrite = 1;
        return;
    case kMfir:
        setUnit(info, kVuClassFmac, 4);
        readVi(info, is(lower));
        writeVf(info, ft(lower), mask);
        return;
    case kIlwr:
        setUnit(info, kVuClassLoadStore, 4);
        readVi(info, is(lower));
        writeVi(info, it(lower));
        return;
    case kIswr:
        setUnit(info, kVuClassLoadStore, 0);
        readVi(info, is(lower));
        readVi(info, it(lower));
        return;
    case kRnext:
    case kRget:
    case kMfp:
        setUnit(info, kVuClassFmac, 4);
        writeVf(info, ft(lower), mask);
        return;
    case kRinit:
    case kRxor:
        setUnit(info, kVuClassInteger, 1);
        addVfSource(info, fs(lower), fsComponent);
        return;
    case kXtop:
    case kXitop:
        setUnit(info, kVuClassInteger, 1);
        writeVi(info, it(lower));
        return;
    case kXgkick:
        setUnit(info, kVuClassXgkick, 2);
        readVi(info, is(lower));
        return;
    case kEsadd:
    case kErsadd:
    case kEleng:
    case kErleng:
        setUnit(info, kVuClassEfu, efuLatency(code));
        addVfSource(info, fs(lower), kXyz);
        return;
    case kEatanxy:
        setUnit(info, kVuClassEfu, efuLatency(code));
        addVfSource(info, fs(lower), 0xC);
        return;
    case kEatanxz:
        setUnit(info, kVuClassEfu, efuLatency(code));
        addVfSource(info, fs(lower), 0xA);
        return;
    case kEsum:
        setUnit(info, kVuClassEfu, efuLatency(code));
        addVfSource(info, fs(lower), kXyzw);
        return;
    case kEsqrt:
    case kErsqrt:
    case kErcpr:
    case kEsin:
    case kEatan:
    case kEexp:
        setUnit(info, kVuClassEfu, efuLatency(code));
        addVfSource(info, fs(lower), fsComponent);
        return;
    case kWaitp:
        setUnit(info, kVuClassEfu, 0);
        info.waitP = 1;
        return;
    default:
        info.invalid = 1;
        return;
    }
}

VuDecodedPair VUInterpreter::decodePair(const uint8_t* micro, uint32_t microSize, uint32_t pc) const
{
    VuDecodedPair pair{};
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

const VuDecodedPair& VUInterpreter::fetchDecodedPair(const uint8_t* micro, uint32_t microSize, uint32_t pc)
{
    const uint8_t* unitMicro = nullptr;
    uint64_t generation = 0;
    if (memory_) {
        unitMicro = unitNumber == 1 ? memory_->vu1Code : memory_->vu0Code;
        generation = unitNumber == 1 ? memory_->vu1CodeGeneration.load(std::memory_order_relaxed)
                                     : memory_->vu0CodeGeneration.load(std::memory_order_relaxed);
    }
    if ((pc & 7) == 0 && memory_ && micro == unitMicro) {
        if (!cacheValid_ || cacheMicro_ != micro || cacheMemory_ != memory_ || cacheSize_ != microSize ||
            cacheGeneration_ != generation) {
            const uint32_t pairs = std::min(microSize / 8, kCachedPairs);
            for (uint32_t n = 0; n < pairs; ++n)
                cache_[n] = decodePair(micro, microSize, n * 8);
            cacheMicro_ = micro;
            cacheMemory_ = memory_;
            cacheSize_ = microSize;
            cacheGeneration_ = generation;
            cacheValid_ = true;
        }
        if (pc / 8 < std::min(microSize / 8, kCachedPairs))
            return cache_[pc / 8];
    }
    scratchPair_ = decodePair(micro, microSize, pc);
    return scratchPair_;
}
