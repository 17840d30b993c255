// The VU recompiler's register allocator: VF registers, ACC and I in
// XMM0-XMM14, VI registers in 32-bit general registers, with the loads,
// merges and write-backs that keep them coherent with VuRegisters; and the
// field-masked moves it and the load/store handlers share.
#pragma once

#include "emitter/x86Emitter.h"

#include <cstdint>

namespace vuJit {

inline constexpr int kVfAcc = 32;
inline constexpr int kVfI = 33;
inline constexpr int kVfSlotCount = 15;  // XMM15 holds Q and P
inline constexpr int kViSlotCount = 16;

// A block keeps the four status-flag instances in R12-R15.
inline x86Emitter::xRegister statusRegister(int instance)
{
    return x86Emitter::xRegister32[12 + (instance & 3)];
}
// A dest mask of one field, which the scalar (SS) forms handle.
inline bool singleField(int mask)
{
    return mask == 8 || mask == 4 || mask == 2 || mask == 1;
}

struct MicroVfSlot {
    int32_t vfIndex;    // -1 nothing or a temporary, 0 VF0, 1-31 VF, 32 ACC, 33 I
    int32_t dirtyMask;  // fields written and not stored; 0 a clean copy
    int32_t lastUse;
    bool needed;
    bool fromVf0;
};

struct MicroViSlot {
    int32_t viIndex;
    int32_t lastUse;
    bool needed;
    bool dirty;
    bool zeroExtended;
    bool usable;
};

class MicroRegAlloc {
public:
    explicit MicroRegAlloc(int vuIndex);

    void reset(bool macroMode = false);
    x86Emitter::xRegister allocVF(int loadVf = -1, int writeVf = -1, int mask = 0, bool cloneWrite = true);
    x86Emitter::xRegister allocTemp();
    void clearNeeded(const x86Emitter::xRegister& xmm);
    void writeBackReg(const x86Emitter::xRegister& xmm, bool invalidateCopies = true);
    void invalidateVF(int vf);
    int findFreeVfSlot(int vf);

    x86Emitter::xRegister allocVI(int loadVi = -1, int writeVi = -1, bool backup = false, bool zeroExtend = false);
    void clearNeededVI(const x86Emitter::xRegister& reg) { viSlots[reg.id & 15].needed = false; }
    int findFreeViSlot(int vi);
    void discardVI(int vi, bool& backup);
    // A write that sign-extends or fills 32 bits of a cached VI register.
    void markNotZeroExtended(const x86Emitter::xRegister& reg) { viSlots[reg.id & 15].zeroExtended = false; }

    void flushAll(bool clearState = true);
    void storeAllDirty();

    void emptyVfSlot(int slot);
    void emptyViSlot(int slot);
    void writeBackVi(int slot);

    MicroVfSlot vfSlots[kVfSlotCount];
    MicroViSlot viSlots[kViSlotCount];
    int32_t useCounter = 0;
    int32_t vuIndex;
    void* macroXmmTable = nullptr;
    bool macroMode = false;

private:
    void storeVfSlot(int slot);
    void loadIRegister(const x86Emitter::xRegister& xmm, int mask);
    [[noreturn]] void exhausted(const char* kind, int reg);
};

// Writes back and releases what a call out of generated code may clobber:
// XMM0-XMM5 and EAX, ECX, EDX, R8D-R11D (every callee is ms_abi).
void flushRegisters(MicroRegAlloc& allocator, bool releaseAll);

// Masked moves between an XMM register and a 16-byte-aligned VU vector.
void loadVfMasked(const x86Emitter::xRegister& xmm, const void* address, int mask);
void storeVfMasked(const x86Emitter::xRegister& xmm, const void* address, int mask, bool valueInLane0);
// The same at an address expression (a register base for data memory).
void loadVfMasked(const x86Emitter::xRegister& xmm, const x86Emitter::xAddress& address, int mask);
void storeVfMasked(const x86Emitter::xRegister& xmm, const x86Emitter::xAddress& address, int mask,
                   bool valueInLane0);
void mergeVfMasked(const x86Emitter::xRegister& dest, const x86Emitter::xRegister& src, int mask, bool valueInLane0);

} // namespace vuJit
