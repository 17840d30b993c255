// The cycle model of the analysis pass: stalls, latency merging, the Q and P
// instance flips, the points where a division flag or a delayed XGKICK
// becomes due, the relaxation at block end and branch marking.
#include "VuAnalysis.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"

#include "EmuLog.h"
#include "graphics/VuInstructionFields.h"

#include <algorithm>
#include <cstdarg>

namespace vuJit {

namespace {

uint8_t saturatingSub(uint32_t value, uint32_t n) { return static_cast<uint8_t>(value > n ? value - n : 0); }

uint16_t advanceNibbles(uint16_t delays, uint32_t n)
{
    uint16_t out = 0;
    for (int field = 0; field < 4; ++field)
        out |= static_cast<uint16_t>(saturatingSub((delays >> (field * 4)) & 0xF, n) << (field * 4));
    return out;
}

uint16_t maxNibbles(uint16_t a, uint16_t b)
{
    uint16_t out = 0;
    for (int field = 0; field < 4; ++field) {
        const int shift = field * 4;
        out |= static_cast<uint16_t>(std::max((a >> shift) & 0xF, (b >> shift) & 0xF) << shift);
    }
    return out;
}

// Field bytes of an access as the x=8 .. w=1 mask, any nonzero byte counting.
uint32_t fieldMask(const VfAccess& access)
{
    return (access.x ? 8u : 0u) | (access.y ? 4u : 0u) | (access.z ? 2u : 0u) | (access.w ? 1u : 0u);
}

bool anyFieldShared(const VfAccess& written, const VfAccess (&reads)[2])
{
    for (const VfAccess& read : reads)
        if (read.reg == written.reg && (fieldMask(written) & fieldMask(read)))
            return true;
    return false;
}

} // namespace

void advanceCycles(VuJitState& state, uint32_t n)
{
    BlockAnalysis& analysis = state.analysis;
    PipelineState& pState = analysis.pState();
    MicroInstrInfo& pair = analysis.current();
    analysis.cycles += n;
    for (uint16_t& delays : pState.vfDelay)
        delays = advanceNibbles(delays, n);
    for (uint8_t& delay : pState.viDelay)
        delay = saturatingSub(delay, n);

    if (const uint32_t old = pState.qDelay) {
        pState.qDelay = saturatingSub(old, n);
        if (old > 4 && pState.qDelay <= 4)
            pair.divFlagHere = true;
        // The division flags are not due yet, nor is Q.
        const bool stillFar = old > 4 && pState.qDelay > 4;
        if (!stillFar && n >= old)
            state.qInstance ^= 1;
    }
    if (const uint32_t old = pState.pDelay) {
        pState.pDelay = saturatingSub(old, n);
        if (n >= old || analysis.pending.pLatency)
            state.pInstance ^= 1;
    }
    if (const uint32_t old = pState.xgkickDelay) {
        pState.xgkickDelay = saturatingSub(old, n);
        if (n >= old) {
            pair.kickHere = true;
            pair.kickPc = (analysis.pc & ~1u) * 4;
        }
    }
    pState.rDelay = saturatingSub(pState.rDelay, n);
}

void applyPairLatencies(VuJitState& state)
{
    BlockAnalysis& analysis = state.analysis;
    MicroInstrInfo& pair = analysis.current();
    const PendingLatencies& pending = analysis.pending;
    advanceCycles(state, pair.stallCycles);
    if (pair.divFlagHere)
        pair.divFlagDelay = analysis.pState().qDelay;

    // Both halves write one register: the lower's write is dropped, and
    // leaves no field busy.
    const bool lowerWriteDropped = pending.vfUpperReg && pending.vfUpperReg == pending.vfLowerReg;
    if (lowerWriteDropped) {
        if (pending.viLatency || pending.rLatency)
            pair.lower.skipVfWrite = true;
        else
            pair.lower.isNop = true;
    }
    const VfAccess& upperWrite = pair.upper.vfWrite;
    if (upperWrite.reg && anyFieldShared(upperWrite, pair.lower.vfRead))
        pair.lowerFirst = true;
    const VfAccess& lowerWrite = pair.lower.vfWrite;
    if (pair.lowerFirst && lowerWrite.reg && anyFieldShared(lowerWrite, pair.upper.vfRead))
        pair.vfBackup = true;

    PipelineState& pState = analysis.pState();
    pState.vfDelay[pending.vfUpperReg & 31] = maxNibbles(pState.vfDelay[pending.vfUpperReg & 31], pending.vfUpper);
    if (!lowerWriteDropped)
        pState.vfDelay[pending.vfLowerReg & 31] = maxNibbles(pState.vfDelay[pending.vfLowerReg & 31], pending.vfLower);
    uint8_t& viDelay = pState.viDelay[pending.viReg & 15];
    viDelay = std::max(viDelay, pending.viLatency);
    pState.qDelay = std::max(pState.qDelay, pending.qLatency);
    pState.pDelay = std::max(pState.pDelay, pending.pLatency);
    pState.rDelay = std::max(pState.rDelay, pending.rLatency);
    pState.xgkickDelay = std::max(pState.xgkickDelay, pending.xgkickLatency);
}

void relaxEndState(VuJitState& state)
{
    PipelineState& pState = state.analysis.pState();
    for (uint16_t& delays : pState.vfDelay)
        for (int shift = 0; shift < 16; shift += 4)
            if (((delays >> shift) & 0xF) == 1)
                delays = static_cast<uint16_t>(delays & ~(0xF << shift));
    for (uint8_t& delay : pState.viDelay)
        if (delay == 1)
            delay = 0;
    if (pState.qDelay == 1) {
        pState.qDelay = 0;
        state.qInstance ^= 1;
    }
    if (pState.pDelay == 1) {
        pState.pDelay = 0;
        state.pInstance ^= 1;
    }
    pState.rDelay = 0;
}

void markBranch(VuJitState& state, int pass, uint32_t kind, uint32_t linkReg)
{
    BlockAnalysis& analysis = state.analysis;
    const uint32_t mask = state.progWordMask;
    // A branch in this one's delay-slot position: the pair two words back,
    // which belongs to this block only past its first pair. The single-pair
    // block of an evil branch stands in a slot by construction. The flag
    // look-ahead walks other code than this block's: it says itself.
    const bool inEvilBlock = analysis.currentBlock && analysis.currentBlock->pState.endKind == 2;
    const bool previousIsBranch =
        pass == kPassFlagLookAhead
            ? analysis.walkInSlot
            : inEvilBlock || (analysis.count > 0 &&
                              analysis.info[((analysis.pc - 2) & mask) >> 1].lower.branchKind != kBranchNone);
    const uint8_t* micro = registersOf(state).micro;
    bool tBit = false;
    if (micro) {
        const auto* words = reinterpret_cast<const uint32_t*>(micro);
        state.code = words[analysis.pc & mask & ~1u];
        tBit = (words[(analysis.pc & mask) | 1u] & vu_fields::kTBit) != 0;
    }
    // A branch to the pair right after its delay slot goes nowhere, unless
    // its T bit must stop the program after the delay slot.
    const bool dropped = linkReg == 0 && vu_fields::imm11(state.code) == 1 && !previousIsBranch && !tBit;

    switch (pass) {
    case 0:
        if (dropped) {
            devLog(2, "vuJit%d: Branch Optimization", unitNumber(state));
            analysis.current().lower.isNop = true;
            return;
        }
        analysis.branchKind = static_cast<uint8_t>(kind);
        analysis.current().lower.branchKind = kind;
        return;
    case 1:
    case 3:
        if (!dropped)
            analysis.branchKind = static_cast<uint8_t>(kind);
        return;
    case 2:
        analysis.branchKind = static_cast<uint8_t>(kind);
        return;
    default:
        return;
    }
}

void analyseViRead(VuJitState& state, uint32_t reg, int slot)
{
    reg &= 15;
    if (!reg)
        return;
    MicroInstrInfo& pair = state.analysis.current();
    pair.stallCycles = std::max(pair.stallCycles, state.analysis.pState().viDelay[reg]);
    pair.lower.viRead[slot] = {static_cast<uint8_t>(reg), 1};
}

void analyseViWrite(VuJitState& state, uint32_t reg, uint8_t latency)
{
    reg &= 15;
    if (!reg)
        return;
    state.analysis.viConst[reg].valid = 0;
    state.analysis.pending.viLatency = latency;
    state.analysis.pending.viReg = static_cast<uint8_t>(reg);
    state.analysis.current().lower.viWrite = {static_cast<uint8_t>(reg), latency};
}

namespace {

// Field bit (x = 8 .. w = 1) to its nibble in vfDelay (x in bits 0-3).
int nibbleOf(int fieldBit) { return fieldBit == 8 ? 0 : fieldBit == 4 ? 1 : fieldBit == 2 ? 2 : 3; }

VfAccess accessOf(int reg, int fields, uint8_t value)
{
    return {uint8_t(reg), uint8_t(fields & 8 ? value : 0), uint8_t(fields & 4 ? value : 0),
            uint8_t(fields & 2 ? value : 0), uint8_t(fields & 1 ? value : 0)};
}

} // namespace

void analyseVfRead(VuJitState& state, int reg, int fields, VfAccess& access)
{
    if (!reg)
        return;
    MicroInstrInfo& pair = state.analysis.current();
    const uint16_t delays = state.analysis.pState().vfDelay[reg & 31];
    for (int bit = 8; bit; bit >>= 1)
        if (fields & bit)
            pair.stallCycles = std::max<uint8_t>(pair.stallCycles, (delays >> (4 * nibbleOf(bit))) & 0xF);
    access = accessOf(reg, fields, 1);
}

namespace {

// A slot's VF write: the register, the FMAC latency of 4 in each written
// field's nibble for the pipeline, and the access for the pair.
void noteVfWrite(int reg, int fields, uint8_t& pendingReg, uint16_t& pendingLatencies, VfAccess& access)
{
    if (!reg)
        return;
    uint16_t latencies = 0;
    for (int bit = 8; bit; bit >>= 1)
        if (fields & bit)
            latencies |= uint16_t(4 << (4 * nibbleOf(bit)));
    pendingReg = uint8_t(reg);
    pendingLatencies = latencies;
    access = accessOf(reg, fields, 4);
}

} // namespace

void analyseUpperVfWrite(VuJitState& state, int reg, int fields)
{
    PendingLatencies& pending = state.analysis.pending;
    noteVfWrite(reg, fields, pending.vfUpperReg, pending.vfUpper, state.analysis.current().upper.vfWrite);
}

void analyseLowerVfWrite(VuJitState& state, int reg, int fields)
{
    PendingLatencies& pending = state.analysis.pending;
    noteVfWrite(reg, fields, pending.vfLowerReg, pending.vfLower, state.analysis.current().lower.vfWrite);
}

void devLog(int colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    EmuLog::writeFormat(4, colour, format, args);
    va_end(args);
}

} // namespace vuJit
