/*
 * Writes the REX, ModRM, SIB and displacement bytes of register and memory operands at a
 * per-thread write position. xRexIndexBase mirrors the branches of xEmitModRM, so a change to
 * where one places a register needs the same change in the other. While xFarBase is set, the
 * generated code must run with RBX holding that address.
 */
#include "emitter/x86Encoding.h"

#include "emitter/x86General.h"
#include "emitter/x86Report.h"

namespace x86Emitter {

constinit thread_local uint8_t* xEmitPtr = nullptr;
constinit thread_local const uint8_t* xFarBase = nullptr;

namespace {

constexpr uint8_t kRmSib = 0b100;
constexpr uint8_t kRmRipOrNoBase = 0b101;
constexpr uint8_t kRmRbx = 0b011;

// regField may be a full register number, whose high bit travels in REX; rm must already be 0 to
// 7.
void WriteModRM(uint8_t mod, uint32_t regField, uint8_t rm)
{
    xWrite8(static_cast<uint8_t>(mod << 6 | (regField & 7) << 3 | rm));
}

// A memory operand with no register: absolute address.
void EmitAbsolute(uint32_t regField, int64_t address, int32_t immediateBytes)
{
    // Forms are tried in order of size: RBX with disp8 takes 2 bytes from ModRM on, RIP-relative
    // 5, RBX with disp32 5, and SIB 6.
    const int64_t fromBase = xFarBase ? address - reinterpret_cast<intptr_t>(xFarBase) : 0;
    if (xFarBase && xFitsInt8(fromBase)) {
        WriteModRM(1, regField, kRmRbx);
        xWrite8(static_cast<uint8_t>(fromBase));
        return;
    }
    // RIP counts from the end of the instruction, so the ModRM byte, four displacement bytes and
    // the immediate are added. With ModRM at 0x1000 and a one-byte immediate, target 0x1100 gets
    // 0x1100 - 0x1006 = 0xFA.
    const int64_t fromRip = address - (reinterpret_cast<intptr_t>(xEmitPtr) + 5 + immediateBytes);
    if (xFitsInt32(fromRip)) {
        WriteModRM(0, regField, kRmRipOrNoBase);
        xWrite32(static_cast<uint32_t>(fromRip));
        return;
    }
    if (xFarBase && xFitsInt32(fromBase)) {
        WriteModRM(2, regField, kRmRbx);
        xWrite32(static_cast<uint32_t>(fromBase));
        return;
    }
    // SIB 0x25 addresses a sign-extended disp32, so only the low 2 GiB and
    // the top 2 GiB are reachable this way. Anything else would silently
    // address another byte: refuse and encode [0], which faults if run.
    if (!xFitsInt32(address)) {
        LYR_EMITTER_REPORT("absolute address beyond 32-bit reach");
        address = 0;
    }
    WriteModRM(0, regField, kRmSib);
    xWrite8(0x25);
    xWrite32(static_cast<uint32_t>(address));
}

} // namespace

// immediateBytes is the size of the immediate that follows the operand; it matters only to the
// RIP-relative form.
void xEmitModRM(uint32_t regField, const xIndirect& mem, int32_t immediateBytes)
{
    if (!mem.hasRegisters()) {
        EmitAbsolute(regField, mem.displacement, immediateBytes);
        return;
    }
    int64_t displacement = mem.displacement;
    if (!xFitsInt32(displacement)) {
        LYR_EMITTER_REPORT("displacement beyond 32 bits");
        displacement = 0;
    }
    const bool hasBase = !mem.base.isEmpty();
    // Without a base, this form carries a four-byte displacement even when it is 0.
    if (!hasBase && mem.scale != 0) {
        WriteModRM(0, regField, kRmSib);
        xWrite8(static_cast<uint8_t>(mem.scale << 6 | mem.index.low3() << 3 | kRmRipOrNoBase));
        xWrite32(static_cast<uint32_t>(displacement));
        return;
    }
    // RBP and R13 as base (or lone register) have no zero-displacement form.
    const xRegister& addressed = hasBase ? mem.base : mem.index;
    uint8_t mod = displacement == 0 ? 0 : xFitsInt8(displacement) ? 1 : 2;
    if (mod == 0 && addressed.low3() == kRmRipOrNoBase)
        mod = 1;
    if (hasBase) {
        WriteModRM(mod, regField, kRmSib);
        xWrite8(static_cast<uint8_t>(mem.scale << 6 | mem.index.low3() << 3 | mem.base.low3()));
    } else if (mem.index.low3() == kRmSib) {
        // A lone R12: rm 100 means SIB, so it is written as base R12, no index.
        WriteModRM(mod, regField, kRmSib);
        xWrite8(0x24);
    } else {
        WriteModRM(mod, regField, mem.index.low3());
    }
    if (mod == 1)
        xWrite8(static_cast<uint8_t>(displacement));
    else if (mod == 2)
        xWrite32(static_cast<uint32_t>(displacement));
}

// A lone unscaled register sits in the index slot but is encoded in rm or as the SIB base, so its
// high bit goes to B (1) instead of X (2).
uint8_t xRexIndexBase(const xIndirect& mem)
{
    if (!mem.hasRegisters())
        return 0;
    if (!mem.base.isEmpty())
        return static_cast<uint8_t>((mem.index.isExtended() ? 2 : 0) | (mem.base.isExtended() ? 1 : 0));
    if (mem.scale != 0)
        return mem.index.isExtended() ? 2 : 0;
    return mem.index.isExtended() ? 1 : 0;
}

void xEmitRex(const xIndirect& mem)
{
    xEmitRexBits(static_cast<uint8_t>((mem.width == 8 ? 8 : 0) | xRexIndexBase(mem)), false);
}

// SPL, BPL, SIL and DIL need a REX prefix even with no bit set, since without one the same numbers
// mean AH, CH, DH and BH.
void xEmitRex(const xRegister& rm)
{
    xEmitRexBits(static_cast<uint8_t>((rm.width == 8 ? 8 : 0) | (rm.isExtended() ? 1 : 0)), rm.needsByteRex());
}

void xEmitRex(const xRegister& reg, const xRegister& rm)
{
    const bool wide = reg.width == 8 || rm.width == 8;
    xEmitRexBits(static_cast<uint8_t>((wide ? 8 : 0) | (reg.isExtended() ? 4 : 0) | (rm.isExtended() ? 1 : 0)),
                 reg.needsByteRex() || rm.needsByteRex());
}

void xEmitRex(const xRegister& reg, const xIndirect& mem)
{
    const bool wide = reg.width == 8 || mem.width == 8;
    xEmitRexBits(static_cast<uint8_t>((wide ? 8 : 0) | (reg.isExtended() ? 4 : 0) | xRexIndexBase(mem)),
                 reg.needsByteRex());
}

// Uses the temporary only when neither a 32-bit displacement nor RBX reaches the base. That last
// case emits an LEA that overwrites it, so offset must not use the temporary, and the call must
// come before any byte of the instruction that takes the result.
xAddress xBasedAddress(const xRegister& temporary, const void* base, xAddress offset)
{
    const int64_t address = reinterpret_cast<intptr_t>(base);
    if (xFitsInt32(address))
        return offset + address;
    if (xFarBase) {
        const int64_t fromBase = address - reinterpret_cast<intptr_t>(xFarBase);
        if (xFitsInt32(fromBase))
            return xAddRegister(offset, RBX) + fromBase;
    }
    xEmitLea(temporary.as64(), xIndirect(base, 8));
    return xAddRegister(offset, temporary.as64());
}

} // namespace x86Emitter
