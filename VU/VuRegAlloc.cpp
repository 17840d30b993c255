// The register allocator and the field-masked moves.
#include "VuRegAlloc.h"
#include "VuAnalysis.h"
#include "VuJitState.h"

#include "Assertions.h"

#include <cstdio>

namespace vuJit {

using namespace x86Emitter;

namespace {

// Tracks, while a block is compiled, which guest register each host register holds, and emits the
// moves that keep the two in step. allocVF and allocVI reuse a cached copy or evict the least
// recently used slot after writing it back, and mark the result needed; the caller emits its
// operation and then releases the register with clearNeeded or clearNeededVI. A partly written VF
// result waits in its slot until clearNeeded merges it into another cached copy or stores it. The
// slot records describe the point reached in the emitted code, so they change at compile time, not
// when the block runs.
constexpr int kMaskX = 8, kMaskY = 4, kMaskZ = 2, kMaskW = 1;

xIndirect vector(const xAddress& address) { return xIndirect(address, 16); }
xIndirect field(const xAddress& address, int byteOffset) { return xIndirect(address + byteOffset, 4); }
xIndirect vector(const void* address) { return vector(xAddress(address)); }

// The same slot search over both register files; VI slots the block keeps
// for itself are never handed out.
bool usable(const MicroVfSlot&) { return true; }
bool usable(const MicroViSlot& s) { return s.usable; }
int32_t heldRegister(const MicroVfSlot& s) { return s.vfIndex; }
int32_t heldRegister(const MicroViSlot& s) { return s.viIndex; }

// The least recently used slot that is not needed now; -1 none.
template <typename Slot, int N>
int leastRecentSlot(const Slot (&slots)[N])
{
    int best = -1;
    // The <= makes a tie go to the higher slot.
    for (int i = 0; i < N; ++i)
        if (usable(slots[i]) && !slots[i].needed && (best < 0 || slots[i].lastUse <= slots[best].lastUse))
            best = i;
    return best;
}

// An empty slot, else the least recently used one.
template <typename Slot, int N>
int freeOrLeastRecentSlot(const Slot (&slots)[N])
{
    // A released temporary holds no register, so it counts as empty here.
    for (int i = 0; i < N; ++i)
        if (usable(slots[i]) && !slots[i].needed && heldRegister(slots[i]) < 0)
            return i;
    return leastRecentSlot(slots);
}

// The single-field PSHUFD that brings a field into lane 0, 0 for none.
uint8_t toLane0Shuffle(int mask)
{
    // 0x03 selects lane 3 for lane 0 and old lane 0 for the rest. The default covers x, which is
    // in lane 0 already, and masks of several fields, which stay in their own lanes.
    switch (mask) {
    case kMaskW: return 0x03;
    case kMaskZ: return 0x02;
    case kMaskY: return 0x01;
    default: return 0;
    }
}

// Some fields written but not all four: such a slot cannot stand for the whole register.
bool partialWrite(int dirtyMask) { return dirtyMask >= 1 && dirtyMask <= 14; }

} // namespace

MicroRegAlloc::MicroRegAlloc(int index) : vuIndex(index)
{
    // Slots left false are not handed out: R12-R15 carry the status-flag instances and 4 is the
    // stack pointer.
    for (int i = 0; i < kViSlotCount; ++i)
        viSlots[i].usable = false;
    for (int id : {2, 5, 6, 7, 8, 9, 10, 11})  // EDX, EBP, ESI, EDI, R8D-R11D
        viSlots[id].usable = true;
    // Must follow the loops above, which would otherwise overwrite the choice reset makes for slot
    // 3.
    reset(false);
}

void MicroRegAlloc::reset(bool macro)
{
    for (int i = 0; i < kVfSlotCount; ++i)
        emptyVfSlot(i);
    for (int i = 0; i < kViSlotCount; ++i)
        emptyViSlot(i);
    useCounter = 0;
    macroMode = macro;
    // RBX carries the far base while there is one.
    viSlots[3].usable = xGetFarBase() == nullptr;
    // The EE recompiler's fast memory access, which takes EBP in macro mode,
    // does not exist here.
    viSlots[5].usable = true;
}

// Forgets the slot without emitting a store; dirty fields are lost unless they were written back
// first.
void MicroRegAlloc::emptyVfSlot(int slot)
{
    vfSlots[slot] = {-1, 0, 0, false, false};
}

// Leaves usable alone, since that belongs to the host register and not to the value in it.
void MicroRegAlloc::emptyViSlot(int slot)
{
    MicroViSlot& s = viSlots[slot];
    s.viIndex = -1;
    s.lastUse = 0;
    s.needed = s.dirty = s.zeroExtended = false;
}

[[noreturn]] void MicroRegAlloc::exhausted(const char* kind, int reg)
{
    char message[96];
    std::snprintf(message, sizeof(message), "vuJit%d: every %s slot is needed (allocating %s%d)", vuIndex, kind,
                  kind, reg);
    ReportAssertionFailure(__FILE__, __LINE__, __func__, message);
    // Going on would hand a held register out twice and corrupt the block.
    AbortAfterFailedCheck();
}

// The slot returned may still hold a dirty value, so the caller has to write it back before
// loading over it. vf serves only the failure message.
int MicroRegAlloc::findFreeVfSlot(int vf)
{
    const int slot = freeOrLeastRecentSlot(vfSlots);
    if (slot < 0)
        exhausted("VF", vf);
    return slot;
}

void MicroRegAlloc::loadIRegister(const xRegister& xmm, int mask)
{
    xEmitMovssLoad(xmm, xPtr32(&vuRegs[vuIndex].vi[kViI].lane[0]));
    if (toLane0Shuffle(mask) == 0 && mask != kMaskX)
        xEmitShufps(xmm, xmm, xmm, 0x00);
}

// With writeVf below 0 the register is for reading. Otherwise it starts with loadVf's value and is
// booked as writeVf with the mask's fields dirty, a single field sitting in lane 0. A writeVf of 0
// gives a scratch copy, because VF0 is never stored. A loadVf of -1 loads nothing.
xRegister MicroRegAlloc::allocVF(int loadVf, int writeVf, int mask, bool cloneWrite)
{
    ++useCounter;
    VuRegisters& regs = vuRegs[vuIndex];
    int cached = -1;
    if (loadVf >= 0) {
        // A slot can be the source only if it holds all four fields: clean, or dirty in every one.
        // A dirty VF0 slot is somebody's scratch copy and may no longer hold VF0's value.
        for (int i = 0; i < kVfSlotCount; ++i) {
            const MicroVfSlot& s = vfSlots[i];
            if (s.vfIndex == loadVf && (s.dirtyMask == 0 || (s.dirtyMask == 0xF && loadVf != 0))) {
                cached = i;
                break;
            }
        }
    }
    if (cached >= 0 && writeVf < 0) {
        vfSlots[cached].lastUse = useCounter;
        vfSlots[cached].needed = true;
        return xRegisterXmm[cached];
    }
    if (cached >= 0) {
        int z = cached;
        const uint8_t shuffle = toLane0Shuffle(mask);
        if (cloneWrite) {
            // The cached slot is not marked needed, so the search may return that very slot. The
            // write-back then stores its value but leaves the XMM contents intact, and the copy is
            // skipped.
            z = findFreeVfSlot(writeVf);
            writeBackReg(xRegisterXmm[z], true);
            if (shuffle)
                xEmitSimd(xPSHUFD, xRegisterXmm[z], xRegisterXmm[cached], shuffle);
            else if (z != cached)
                xEmitMovaps(xRegisterXmm[z], xRegisterXmm[cached]);
            vfSlots[cached].lastUse = useCounter;
        } else if (!(loadVf == writeVf && mask == 0xF)) {
            // The slot is taken over in place, so a pending value is stored before it changes. The
            // condition skips this when all four fields of the same register are rewritten, as
            // with ACC in a full update, because the old value is then superseded.
            writeBackReg(xRegisterXmm[z], true);
            if (shuffle)
                xEmitSimd(xPSHUFD, xRegisterXmm[z], xRegisterXmm[z], shuffle);
        }
        // A write with an empty mask changes nothing: its slot caches no
        // register (mask 0 would read as a clean copy of writeVf).
        vfSlots[z] = {mask ? writeVf : -1, mask, useCounter, true, loadVf == 0};
        return xRegisterXmm[z];
    }

    const int x = findFreeVfSlot(writeVf >= 0 ? writeVf : loadVf);
    const xRegister xmm = xRegisterXmm[x];
    writeBackReg(xmm, true);
    if (writeVf >= 0) {
        // VF0's w is 1.0, so a mask that includes w has to load from memory.
        if (loadVf == 0 && !(mask & kMaskW))
            xEmitSimd(xPXOR, xmm, xmm);  // VF0's x, y and z are 0.0
        else if (loadVf == kVfI)
            loadIRegister(xmm, mask);
        else if (loadVf == kVfAcc)
            loadVfMasked(xmm, &regs.acc, mask);
        else if (loadVf >= 0)
            loadVfMasked(xmm, &regs.vf[loadVf & 31], mask);
        vfSlots[x].vfIndex = mask ? writeVf : -1;
        vfSlots[x].dirtyMask = mask;
    } else {
        if (loadVf == kVfI)
            loadIRegister(xmm, 0xF);
        else if (loadVf == kVfAcc)
            xEmitLoadVector(xMOVAPS, xmm, vector(&regs.acc));
        else if (loadVf >= 0)
            xEmitLoadVector(xMOVAPS, xmm, vector(&regs.vf[loadVf & 31]));
        vfSlots[x].vfIndex = loadVf;
        vfSlots[x].dirtyMask = 0;
    }
    vfSlots[x].fromVf0 = loadVf == 0;
    vfSlots[x].lastUse = useCounter;
    vfSlots[x].needed = true;
    return xmm;
}

// The contents are undefined. With no register and no dirty fields recorded, clearNeeded frees the
// slot without a store.
xRegister MicroRegAlloc::allocTemp()
{
    ++useCounter;
    const int x = findFreeVfSlot(-1);
    writeBackReg(xRegisterXmm[x], true);
    vfSlots[x] = {-1, 0, useCounter, true, false};
    return xRegisterXmm[x];
}

// Passes valueInLane0 because allocVF keeps a single written field in lane 0. The slot's record is
// left for the caller to update.
void MicroRegAlloc::storeVfSlot(int slot)
{
    const MicroVfSlot& s = vfSlots[slot];
    VuRegisters& regs = vuRegs[vuIndex];
    const xRegister xmm = xRegisterXmm[slot];
    if (s.vfIndex == kVfI)
        xEmitMovssStore(xPtr32(&regs.vi[kViI].lane[0]), xmm);
    else if (s.vfIndex == kVfAcc)
        storeVfMasked(xmm, &regs.acc, s.dirtyMask, true);
    else
        storeVfMasked(xmm, &regs.vf[s.vfIndex & 31], s.dirtyMask, true);
}

void MicroRegAlloc::writeBackReg(const xRegister& xmm, bool invalidateCopies)
{
    // XMM15 has no slot: it holds Q and P and is passed here as an ordinary operand at times, so
    // it is ignored.
    const int slot = xmm.id;
    if (slot < 0 || slot >= kVfSlotCount)
        return;
    MicroVfSlot& s = vfSlots[slot];
    if (s.vfIndex >= 1 && s.dirtyMask != 0) {
        storeVfSlot(slot);
        if (invalidateCopies) {
            // Other copies are stale once memory has the new value. Needed ones stay, as an
            // instruction being compiled still uses them.
            for (int i = 0; i < kVfSlotCount; ++i) {
                if (i == slot || vfSlots[i].needed || vfSlots[i].vfIndex != s.vfIndex)
                    continue;
                if (partialWrite(vfSlots[i].dirtyMask))
                    devLog(2, "vuJit Error: writeBackReg() [%d]", s.vfIndex);
                emptyVfSlot(i);
            }
        }
        // A fully written register remains as a clean copy, but loses its needed mark, so a caller
        // that goes on using it must set the mark again. After a partial write the other lanes are
        // not the register's fields, and the slot is dropped.
        if (s.dirtyMask == 0xF) {
            s.dirtyMask = 0;
            s.lastUse = useCounter;
            s.needed = false;
        } else {
            emptyVfSlot(slot);
        }
    } else if (s.dirtyMask != 0) {
        // A scratch copy of VF0 or a slot without a register: its contents are discarded, never
        // stored.
        emptyVfSlot(slot);
    }
}

// Releases a register and settles what was written to it. A clean copy just stays cached, and a
// full write stays dirty in its slot, to be stored on eviction or flush.
void MicroRegAlloc::clearNeeded(const xRegister& xmm)
{
    const int slot = xmm.id;
    if (slot < 0 || slot >= kVfSlotCount)
        return;
    MicroVfSlot& s = vfSlots[slot];
    s.needed = false;
    if (s.dirtyMask == 0)
        return;
    if (s.vfIndex < 1) {
        emptyVfSlot(slot);
        return;
    }
    // Only a partial write needs a home now. Say y of VF5 was written in slot 3 while slot 1
    // caches VF5: lane 0 of XMM3 goes into lane 1 of XMM1, slot 1 becomes dirty 0xF and slot 3 is
    // emptied.
    bool pending = s.dirtyMask != 0xF;
    bool merged = false;
    for (int j = 0; j < kVfSlotCount; ++j) {
        if (j == slot || vfSlots[j].vfIndex != s.vfIndex)
            continue;
        if (partialWrite(vfSlots[j].dirtyMask))
            devLog(2, "vuJit Error: clearNeeded() [%d]", s.vfIndex);
        if (pending) {
            mergeVfMasked(xRegisterXmm[j], xmm, s.dirtyMask, true);
            vfSlots[j].dirtyMask = 0xF;
            vfSlots[j].lastUse = useCounter;
            pending = false;
            merged = true;
        } else {
            // Stale: either this slot has the full new value, or an earlier copy has taken the
            // merge.
            emptyVfSlot(j);
        }
    }
    if (merged)
        emptyVfSlot(slot);
    else if (pending)
        writeBackReg(xmm, true);
}

// Drops the cached copies without storing them, dirty ones included.
void MicroRegAlloc::invalidateVF(int vf)
{
    for (int i = 0; i < kVfSlotCount; ++i)
        if (vfSlots[i].vfIndex == vf)
            emptyVfSlot(i);
}

int MicroRegAlloc::findFreeViSlot(int vi)
{
    const int slot = freeOrLeastRecentSlot(viSlots);
    if (slot < 0)
        exhausted("VI", vi);
    return slot;
}

void MicroRegAlloc::writeBackVi(int slot)
{
    MicroViSlot& s = viSlots[slot];
    if (!s.dirty)
        return;
    // Stores 16 bits, the width of a VI register, so whatever arithmetic left in the upper half
    // does not reach memory. The slot stays cached as clean.
    if (s.viIndex >= 0 && s.viIndex <= 15)
        xEmitMov(xPtr16(&vuRegs[vuIndex].vi[s.viIndex].lane[0]), xRegister32[slot].as(2));
    s.dirty = false;
}

// Forgets a register about to be overwritten, without storing it. If a backup is wanted, the old
// value goes to branchViBackup first and the flag is cleared, so that the caller does not back up
// again.
void MicroRegAlloc::discardVI(int vi, bool& backup)
{
    for (int i = 0; i < kViSlotCount; ++i) {
        MicroViSlot& s = viSlots[i];
        if (s.viIndex != vi)
            continue;
        if (backup) {
            xEmitMov(xPtr32(&vuJitStates[vuIndex].branchViBackup), xRegister32[i]);
            backup = false;
        }
        if (s.needed) {
            // Still in use by the instruction being compiled: the slot loses its identity but
            // stays reserved.
            s.viIndex = -1;
            s.dirty = s.zeroExtended = false;
        } else {
            emptyViSlot(i);
        }
        // allocVI keeps a VI register in one slot at most, so the first match is the whole search.
        return;
    }
}

// Follows allocVF's convention for loadVi and writeVi. For a write, backup asks that the value
// writeVi held before it be kept in branchViBackup. zeroExtend asks for clear upper 16 bits when
// the value is read from a cached register.
xRegister MicroRegAlloc::allocVI(int loadVi, int writeVi, bool backup, bool zeroExtend)
{
    ++useCounter;
    VuRegisters& regs = vuRegs[vuIndex];
    uint32_t* backupWord = &vuJitStates[vuIndex].branchViBackup;
    auto viWord = [&regs](int vi) { return xPtr16(&regs.vi[vi & 15].lane[0]); };

    // Writes to VI0 must have no effect. The caller gets a zeroed register with no identity and no
    // dirty mark, so its result is never stored.
    if (writeVi == 0) {
        const int x = findFreeViSlot(-1);
        writeBackVi(x);
        xEmitAlu(xXOR, xRegister32[x], xRegister32[x]);
        MicroViSlot& s = viSlots[x];
        s.viIndex = -1;
        s.lastUse = useCounter;
        s.needed = true;
        s.dirty = false;
        s.zeroExtended = true;
        return xRegister32[x];
    }

    if (loadVi >= 0) {
        int i = -1;
        for (int k = 0; k < kViSlotCount; ++k)
            if (viSlots[k].viIndex == loadVi) {
                i = k;
                break;
            }
        if (i >= 0) {
            // Refreshed before the search below, which makes the source the last candidate for
            // eviction.
            viSlots[i].lastUse = useCounter;
            int result = i;
            if (writeVi < 0) {
                if (zeroExtend && !viSlots[i].zeroExtended) {
                    xEmitMovExtend(xRegister32[i], xRegister32[i].as(2), false);
                    viSlots[i].zeroExtended = true;
                }
            } else if (writeVi == loadVi) {
                // The caller updates the register in place and 32-bit arithmetic can pass bit 15:
                // 0xFFFF + 1 leaves 0x10000.
                viSlots[i].zeroExtended = false;
            } else {
                discardVI(writeVi, backup);
                const int y = findFreeViSlot(writeVi);
                writeBackVi(y);
                // Still set only if discardVI found writeVi in no slot, so its old value is in
                // memory. The new register carries it across before receiving loadVi.
                if (backup) {
                    xEmitMovExtend(xRegister32[y], viWord(writeVi), false);
                    xEmitMov(xPtr32(backupWord), xRegister32[y]);
                    backup = false;
                }
                if (zeroExtend)
                    xEmitMovExtend(xRegister32[y], xRegister32[i].as(2), false);
                else
                    xEmitMov(xRegister32[y], xRegister32[i]);
                viSlots[y].zeroExtended = zeroExtend;
                viSlots[y].lastUse = useCounter;
                result = y;
            }
            if (writeVi >= 0) {
                viSlots[result].viIndex = writeVi;
                viSlots[result].dirty = true;
            }
            viSlots[result].needed = true;
            if (backup)
                xEmitMov(xPtr32(backupWord), xRegister32[result]);
            return xRegister32[result];
        }
    }

    // Dropping the old copy first also frees its slot for the search that follows, unless it is
    // needed.
    if (writeVi >= 0)
        discardVI(writeVi, backup);
    const int x = findFreeViSlot(loadVi);
    const xRegister r = xRegister32[x];
    MicroViSlot& s = viSlots[x];
    writeBackVi(x);
    // The register is free until loadVi is loaded, so it carries writeVi's old value to the backup
    // word.
    if (writeVi > 0 && loadVi >= 0 && loadVi != writeVi && backup) {
        xEmitMovExtend(r, viWord(writeVi), false);
        xEmitMov(xPtr32(backupWord), r);
        backup = false;
    }
    if (loadVi > 0) {
        xEmitMovExtend(r, viWord(loadVi), false);
    } else if (loadVi == 0) {
        xEmitAlu(xXOR, r, r);
    }
    s.viIndex = loadVi;
    // MOVZX and XOR both clear the upper half.
    s.zeroExtended = loadVi >= 0;
    s.dirty = false;
    if (writeVi >= 0) {
        s.viIndex = writeVi;
        s.dirty = true;
        s.zeroExtended = false;
        if (backup) {
            // With no load the register does not yet hold writeVi's old value and has to fetch it.
            // When loadVi equals writeVi the load above has done so.
            if (loadVi < 0 && writeVi > 0)
                xEmitMovExtend(r, viWord(writeVi), false);
            xEmitMov(xPtr32(backupWord), r);
        }
    }
    s.lastUse = useCounter;
    s.needed = true;
    return r;
}

// Without clearState, whole registers stay cached as clean copies; partly written ones are dropped
// by the write-back anyway.
void MicroRegAlloc::flushAll(bool clearState)
{
    for (int i = 0; i < kVfSlotCount; ++i) {
        writeBackReg(xRegisterXmm[i], true);
        if (clearState)
            emptyVfSlot(i);
    }
    for (int i = 0; i < kViSlotCount; ++i) {
        writeBackVi(i);
        if (clearState)
            emptyViSlot(i);
    }
}

// Emits the stores but leaves the slots marked dirty, so a later flush stores the same registers
// again.
void MicroRegAlloc::storeAllDirty()
{
    for (int i = 0; i < kVfSlotCount; ++i)
        if (vfSlots[i].vfIndex >= 1 && vfSlots[i].dirtyMask != 0)
            storeVfSlot(i);
    for (int i = 0; i < kViSlotCount; ++i) {
        const MicroViSlot& s = viSlots[i];
        if (s.dirty && s.viIndex >= 0 && s.viIndex <= 15)
            xEmitMov(xPtr16(&vuRegs[vuIndex].vi[s.viIndex].lane[0]), xRegister32[i].as(2));
    }
}

// XMM6-XMM14, EBX, EBP, ESI and EDI are left out because an ms_abi callee preserves them. Without
// releaseAll a slot still needed after its write-back keeps its record, and its register must then
// survive the call by the caller's means.
void flushRegisters(MicroRegAlloc& allocator, bool releaseAll)
{
    for (int i = 0; i <= 5; ++i) {
        allocator.writeBackReg(xRegisterXmm[i], true);
        if (releaseAll || !allocator.vfSlots[i].needed)
            allocator.emptyVfSlot(i);
    }
    for (int i : {0, 1, 2, 8, 9, 10, 11}) {
        allocator.writeBackVi(i);
        if (releaseAll || !allocator.viSlots[i].needed)
            allocator.emptyViSlot(i);
    }
}

void loadVfMasked(const xRegister& xmm, const void* address, int mask)
{
    loadVfMasked(xmm, xAddress(address), mask);
}

void storeVfMasked(const xRegister& xmm, const void* address, int mask, bool valueInLane0)
{
    storeVfMasked(xmm, xAddress(address), mask, valueInLane0);
}

// One field lands in lane 0 with the other lanes zeroed. Other masks load the full vector,
// unwanted fields included, so the mask has to be applied again on storing.
void loadVfMasked(const xRegister& xmm, const xAddress& address, int mask)
{
    switch (mask) {
    case kMaskX: xEmitMovssLoad(xmm, field(address, 0)); break;
    case kMaskY: xEmitMovssLoad(xmm, field(address, 4)); break;
    case kMaskZ: xEmitMovssLoad(xmm, field(address, 8)); break;
    case kMaskW: xEmitMovssLoad(xmm, field(address, 12)); break;
    default: xEmitLoadVector(xMOVAPS, xmm, vector(address)); break;
    }
}

// valueInLane0 matters only for y, z or w alone. With several fields each is taken from its own
// lane. The shuffles work on xmm itself, so its lanes may be rearranged afterwards.
void storeVfMasked(const xRegister& xmm, const xAddress& address, int mask, bool valueInLane0)
{
    auto single = [&](uint8_t shuffle, int offset) {
        if (!valueInLane0)
            xEmitSimd(xPSHUFD, xmm, xmm, shuffle);
        xEmitMovssStore(field(address, offset), xmm);
    };
    auto lowPair = [&](int offset) { xEmitSimdStore(xMOVLPS, xIndirect(address + offset, 8), xmm); };
    auto highPair = [&]() { xEmitSimdStore(xMOVHPS, xIndirect(address + 8, 8), xmm); };
    auto extract = [&](int lane) { xEmitExtractps(field(address, lane * 4), xmm, static_cast<uint8_t>(lane)); };
    switch (mask & 0xF) {
    // An empty mask stores the full vector, so callers that mean to write nothing must not come
    // here.
    case 0x0:
    case 0xF: xEmitStoreVector(xMOVAPS, vector(address), xmm); break;
    case 0x8: xEmitMovssStore(field(address, 0), xmm); break;
    case 0x4: single(0x55, 4); break;
    case 0x2: single(0xAA, 8); break;
    case 0x1: single(0xFF, 12); break;
    case 0xC: lowPair(0); break;
    case 0x3: highPair(); break;
    case 0x5: extract(1); extract(3); break;
    case 0x6:
        // Brings y and z into lanes 0 and 1 so that one 8-byte store at offset 4 covers both.
        xEmitSimd(xPSHUFD, xmm, xmm, 0xC9);
        lowPair(4);
        break;
    case 0x7: highPair(); extract(1); break;
    case 0x9: xEmitMovssStore(field(address, 0), xmm); extract(3); break;
    case 0xA: xEmitMovssStore(field(address, 0), xmm); extract(2); break;
    case 0xB: xEmitMovssStore(field(address, 0), xmm); highPair(); break;
    case 0xD: lowPair(0); extract(3); break;
    case 0xE: lowPair(0); extract(2); break;
    }
}

void mergeVfMasked(const xRegister& dest, const xRegister& src, int mask, bool valueInLane0)
{
    mask &= 0xF;
    if (dest == src || mask == 0)
        return;
    if (mask == 0xF) {
        xEmitMovaps(dest, src);
    } else if (mask == kMaskX) {
        xEmitMovss(dest, dest, src);
    } else if (valueInLane0 && (mask == kMaskY || mask == kMaskZ || mask == kMaskW)) {
        // Bits 4-5 of the INSERTPS immediate name the destination lane and bits 6-7 the source
        // lane, here 0: 0x20 puts lane 0 of src into z.
        const uint8_t imm = mask == kMaskY ? 0x10 : mask == kMaskZ ? 0x20 : 0x30;
        xEmitInsertps(dest, dest, src, imm);
    } else {
        // The VU mask's bit order is x=8 .. w=1; BLENDPS's is lane 0 = bit 0.
        const uint8_t imm = static_cast<uint8_t>(((mask & 8) >> 3) | ((mask & 4) >> 1) | ((mask & 2) << 1) | ((mask & 1) << 3));
        xEmitSimd(xBLENDPS, dest, dest, src, imm);
    }
}

} // namespace vuJit
