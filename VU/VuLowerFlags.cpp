// The flag instructions: the status readers and FSSET, the MAC readers and
// the clip readers and FCSET, on the instances the flag-instance assignment
// chose for the pair.
#include "VuAnalysis.h"
#include "VuClamp.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "emitter/x86Emitter.h"
#include "graphics/VuInstructionFields.h"

namespace vuJit {

using namespace x86Emitter;

namespace {

enum class Kind { Status = 1, Mac = 2, Clip = 4 };

uint32_t* clipInstance(VuJitState& state, uint8_t slot)
{
    return slot > 3 ? &registersOf(state).vi[kViClipFlag].lane[0] : &state.clipFlagInstances[slot];
}

void entryWarning(VuJitState& state, Kind kind)
{
    const BlockAnalysis& a = state.analysis;
    if (a.count >= 4 || !a.currentBlock || (a.currentBlock->pState.exactMatch & int(kind)))
        return;
    const char* name = kind == Kind::Status ? "sFlag" : kind == Kind::Mac ? "mFlag" : "cFlag";
    devLog(2, "vuJit%d: pState's %s Info was expected to be set [%04x]", unitNumber(state), name, (a.pc * 4) & ~7u);
}

// Recent status writers also write the non-sticky bits (and the MAC flag for
// a MAC reader) so that the reader sees them.
void flagWalk(VuJitState& state, bool mac)
{
    BlockAnalysis& a = state.analysis;
    uint32_t j = 0, n = 0;
    uint32_t pc = a.pc;
    const MicroInstrInfo* p = &a.current();
    for (uint32_t k = 0; k < a.count; ++k) {
        const uint32_t stall = p->stallCycles;
        pc = (pc - 2) & state.progWordMask;
        MicroInstrInfo& previous = a.info[(pc >> 1) & (kMicroInstrInfoCount - 1)];
        p = &previous;
        if (n >= 4 && previous.upper.vfWrite.reg)
            break;
        j += stall;
        if (previous.sFlag.update && j >= 3) {
            previous.sFlag.updateNonSticky = true;
            if (mac)
                previous.mFlag.update = true;
            ++n;
        }
        j += 1;
    }
}

void analyseReader(VuJitState& state, Kind kind)
{
    MicroInstrInfo& pair = pairOf(state);
    pair.lower.readsFlags = true;
    if (kind == Kind::Mac)
        analyseViRead(state, uint32_t(vu_fields::is(state.code)), 0);
    if (vu_fields::it(state.code) == 0) {
        pair.lower.isNop = true;
        return;
    }
    analyseViWrite(state, uint32_t(vu_fields::it(state.code)), 1);
    pair.lowerFirst = true;
    flagWalk(state, kind == Kind::Mac);
    entryWarning(state, kind);
}

void analyseClipReader(VuJitState& state, bool writesVi1)
{
    MicroInstrInfo& pair = pairOf(state);
    pair.lowerFirst = true;
    pair.lower.readsFlags = true;
    entryWarning(state, Kind::Clip);
    if (writesVi1)
        analyseViWrite(state, 1, 1);
    else if (vu_fields::it(state.code))
        analyseViWrite(state, uint32_t(vu_fields::it(state.code)), 1);
}

// Pass 0 and 3 of a reader; true when the emit pass follows.
bool reader(VuJitState& state, int32_t pass, Kind kind)
{
    if (pass == kPassAnalyse)
        analyseReader(state, kind);
    else if (pass == kPassFlagLookAhead)
        state.analysis.pState().exactMatch |= uint8_t(kind);
    return pass == kPassEmit;
}

bool clipReader(VuJitState& state, int32_t pass, bool writesVi1)
{
    if (pass == kPassAnalyse)
        analyseClipReader(state, writesVi1);
    else if (pass == kPassFlagLookAhead)
        state.analysis.pState().exactMatch |= uint8_t(Kind::Clip);
    return pass == kPassEmit;
}

// The internal status word of the read instance as the VU's 12-bit flag.
void statusToVu(VuJitState& state, const xRegister& r)
{
    emitStatusToVu(r, EAX, statusRegister(pairOf(state).sFlag.readSlot));
}

// r = 1 exactly when r was 0.
void isZero(const xRegister& r)
{
    xEmitAlu(xSUB, r, 1);
    xEmitShift(xSHR, r, 31);
}

void checkNotices(const VuJitState& state, const char* name)
{
    const int32_t imm = vu_fields::imm12(state.code);
    if (imm & 0xC30)
        devLog(2, "vuJit_%s: Checking I/D/IS/DS Flags", name);
    if (imm & 0x30C)
        devLog(2, "vuJit_%s: Checking U/O/US/OS Flags", name);
}

void statusLogic(VuJitState& state, int32_t pass, bool isAnd)
{
    if (!reader(state, pass, Kind::Status))
        return;
    if (isAnd)
        checkNotices(state, "FSAND");
    const xRegister r = state.allocator->allocVI(-1, vu_fields::it(state.code), keepsViForBranch(state));
    statusToVu(state, r);
    xEmitAlu(isAnd ? xAND : xOR, r, vu_fields::imm12(state.code));
    state.allocator->clearNeededVI(r);
}

void macLogic(VuJitState& state, int32_t pass, bool isAnd)
{
    if (!reader(state, pass, Kind::Mac))
        return;
    xEmitMovExtend(EAX, xPtr16(&state.macFlagInstances[pairOf(state).mFlag.readSlot & 3]), false);
    const xRegister r =
        state.allocator->allocVI(vu_fields::is(state.code), vu_fields::it(state.code), keepsViForBranch(state));
    xEmitAlu(isAnd ? xAND : xOR, r, EAX);
    state.allocator->clearNeededVI(r);
}

// The clip readers that answer in VI1 from the clip value C and imm24.
template <typename Finish>
void clipToVi1(VuJitState& state, int32_t pass, Finish finish)
{
    if (!clipReader(state, pass, true))
        return;
    const xRegister r = state.allocator->allocVI(-1, 1, keepsViForBranch(state));
    xEmitMov(r, xPtr32(clipInstance(state, pairOf(state).cFlag.readSlot)));
    finish(r, vu_fields::imm24(state.code));
    state.allocator->clearNeededVI(r);
}

} // namespace

void vuJit_FSAND(VuJitState& state, int32_t pass) { statusLogic(state, pass, true); }
void vuJit_FSOR(VuJitState& state, int32_t pass) { statusLogic(state, pass, false); }

void vuJit_FSEQ(VuJitState& state, int32_t pass)
{
    if (!reader(state, pass, Kind::Status))
        return;
    checkNotices(state, "FSEQ");
    const int32_t imm = vu_fields::imm12(state.code);
    const int32_t shifted = imm << 14;
    const int32_t k = (imm & 1 ? 0x0F00 : 0) | (imm & 2 ? 0xF000 : 0) | (imm & 0x40 ? 0x000F : 0) |
                      (imm & 0x80 ? 0x00F0 : 0) | (shifted & 0x000F0000) | (shifted & 0x01C00000) |
                      (imm & 0x800 ? 0x02000000 : 0);
    const xRegister r = state.allocator->allocVI(-1, vu_fields::it(state.code), keepsViForBranch(state));
    xEmitMov(r, statusRegister(pairOf(state).sFlag.readSlot));
    for (int32_t group : {0x0F00, 0xF000, 0x000F, 0x00F0}) {
        xEmitTest(r, group);
        const xForwardJumpRecord clear = xEmitForwardJump(1, xE);
        xEmitAlu(xOR, r, group);
        xSetForwardJumpTarget(clear);
    }
    xEmitAlu(xXOR, r, k);
    isZero(r);
    state.allocator->clearNeededVI(r);
}

void vuJit_FSSET(VuJitState& state, int32_t pass)
{
    MicroInstrInfo& pair = pairOf(state);
    if (pass == kPassAnalyse) {
        pair.lower.isFsset = true;
        pair.lower.readsFlags = true;
        // FSSET carries the non-sticky bits of the status before its pair
        // into its own value, which a reader may see much later: the nearest
        // status write ahead of it in the block writes them in full.
        BlockAnalysis& a = state.analysis;
        uint32_t pc = a.pc;
        for (uint32_t k = 0; k < a.count; ++k) {
            pc = (pc - 2) & state.progWordMask;
            FlagInstance& s = a.info[(pc >> 1) & (kMicroInstrInfoCount - 1)].sFlag;
            if (s.update) {
                s.updateNonSticky = true;
                break;
            }
        }
        return;
    }
    if (pass == kPassFlagLookAhead) {
        // ... and from before the block, too.
        state.analysis.pState().exactMatch |= 1;
        return;
    }
    if (pass != kPassEmit)
        return;
    const int32_t imm = vu_fields::imm12(state.code);
    const int32_t k = (imm & 0x40 ? 0x000F : 0) | (imm & 0x80 ? 0x00F0 : 0) | ((imm << 14) & 0x01C00000) |
                      (imm & 0x800 ? 0x02000000 : 0);
    const xRegister w = statusRegister(pair.sFlag.writeSlot);
    // The status the upper of this pair wrote is cancelled, as the
    // interpreter has it: FSSET starts from the status before the pair (with
    // the division flags the pair merges).
    // A division landing with FSSET's write (four cycles on) lands after
    // it and keeps its sticky bits; one that landed earlier is replaced.
    const bool divisionHere = pair.divFlagHere && pair.divFlagDelay > 0;
    const bool divisionWithIt = pair.divFlagHere && pair.divFlagDelay >= 4;
    if (!divisionHere) {
        xEmitMov(w, statusRegister(pair.sFlag.latestSlot));
    } else if (pair.sFlag.update) {
        xEmitMov(w, statusRegister(pair.sFlag.latestSlot));
        xEmitAlu(xAND, w, kFdivFlagsClear);
        xEmitAlu(xOR, w, xPtr32(&state.fdivStatus));
    }
    xEmitAlu(xAND, w, 0xFFF00);
    if (k)
        xEmitAlu(xOR, w, k);
    if (divisionWithIt)
        xEmitAlu(xOR, w, xPtr32(&state.fdivStatus));
}

void vuJit_FMAND(VuJitState& state, int32_t pass) { macLogic(state, pass, true); }
void vuJit_FMOR(VuJitState& state, int32_t pass) { macLogic(state, pass, false); }

void vuJit_FMEQ(VuJitState& state, int32_t pass)
{
    if (!reader(state, pass, Kind::Mac))
        return;
    xEmitMovExtend(EAX, xPtr16(&state.macFlagInstances[pairOf(state).mFlag.readSlot & 3]), false);
    const xRegister r =
        state.allocator->allocVI(vu_fields::is(state.code), vu_fields::it(state.code), keepsViForBranch(state));
    // Only the VI value's 16 bits count, whatever the register holds above.
    xEmitMovExtend(r, r.as(2), false);
    xEmitAlu(xXOR, r, EAX);
    isZero(r);
    state.allocator->clearNeededVI(r);
}

void vuJit_FCEQ(VuJitState& state, int32_t pass)
{
    clipToVi1(state, pass, [](const xRegister& r, int32_t imm) {
        xEmitAlu(xXOR, r, imm);
        isZero(r);
    });
}

void vuJit_FCAND(VuJitState& state, int32_t pass)
{
    clipToVi1(state, pass, [](const xRegister& r, int32_t imm) {
        xEmitAlu(xAND, r, imm);
        xEmitAlu(xADD, r, 0xFFFFFF);
        xEmitShift(xSHR, r, 24);
    });
}

void vuJit_FCOR(VuJitState& state, int32_t pass)
{
    clipToVi1(state, pass, [](const xRegister& r, int32_t imm) {
        xEmitAlu(xOR, r, imm);
        xEmitAlu(xADD, r, 1);
        xEmitShift(xSHR, r, 24);
    });
}

void vuJit_FCGET(VuJitState& state, int32_t pass)
{
    if (!clipReader(state, pass, false))
        return;
    const xRegister r = state.allocator->allocVI(-1, vu_fields::it(state.code), keepsViForBranch(state));
    xEmitMov(r, xPtr32(clipInstance(state, pairOf(state).cFlag.readSlot)));
    xEmitAlu(xAND, r, 0xFFF);
    state.allocator->clearNeededVI(r);
}

void vuJit_FCSET(VuJitState& state, int32_t pass)
{
    MicroInstrInfo& pair = pairOf(state);
    if (pass == kPassAnalyse) {
        pair.cFlag.update = true;
        return;
    }
    if (pass != kPassEmit)
        return;
    xEmitMovImm(EAX, vu_fields::imm24(state.code));
    xEmitMov(xPtr32(clipInstance(state, pair.cFlag.writeSlot)), EAX);
}

} // namespace vuJit
