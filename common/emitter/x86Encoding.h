// The emitter's write pointer and far base, and the encoding rules every
// instruction form shares: ModRM/SIB/displacement and the REX prefix.
#pragma once

#include "emitter/x86Operands.h"

#include <cstdint>
#include <cstring>

namespace x86Emitter {

// Where the next instruction byte goes; no bounds check (the code-cache
// owner keeps room).
extern constinit thread_local uint8_t* xEmitPtr;
// Null, or the address generated code keeps in RBX.
extern constinit thread_local const uint8_t* xFarBase;

inline void xSetPtr(void* ptr) { xEmitPtr = static_cast<uint8_t*>(ptr); }
inline uint8_t* xGetPtr() { return xEmitPtr; }
inline void xAdvancePtr(int32_t bytes) { xEmitPtr += bytes; }
inline void xSetFarBase(const void* ptr) { xFarBase = static_cast<const uint8_t*>(ptr); }
inline const uint8_t* xGetFarBase() { return xFarBase; }

template <typename T>
inline void xWriteValue(T value)
{
    std::memcpy(xEmitPtr, &value, sizeof(value));
    xEmitPtr += sizeof(value);
}
inline void xWrite8(uint8_t value) { *xEmitPtr++ = value; }
inline void xWrite16(uint16_t value) { xWriteValue(value); }
inline void xWrite32(uint32_t value) { xWriteValue(value); }
inline void xWrite64(uint64_t value) { xWriteValue(value); }

constexpr bool xFitsInt8(int64_t value) { return value >= -128 && value <= 127; }
constexpr bool xFitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// ModRM, SIB and displacement of a memory operand; immediateBytes follow the
// displacement and move the end of a RIP-relative instruction.
void xEmitModRM(uint32_t regField, const xIndirect& mem, int32_t immediateBytes);
inline void xEmitModRM(const xRegister& reg, const xIndirect& mem, int32_t immediateBytes)
{
    xEmitModRM(static_cast<uint32_t>(reg.id), mem, immediateBytes);
}
inline void xEmitModRMReg(uint32_t regField, const xRegister& rm)
{
    xWrite8(static_cast<uint8_t>(0xC0 | (regField & 7) << 3 | rm.low3()));
}
inline void xEmitModRMReg(const xRegister& reg, const xRegister& rm)
{
    xEmitModRMReg(static_cast<uint32_t>(reg.id), rm);
}

// REX.X and REX.B (bits 1 and 0) of a memory operand.
uint8_t xRexIndexBase(const xIndirect& mem);
// Writes 0x40 | bits unless that is 0x40 and no SPL..DIL operand asks for it.
inline void xEmitRexBits(uint8_t wrxb, bool byteRegisterOperand)
{
    if (wrxb != 0 || byteRegisterOperand)
        xWrite8(static_cast<uint8_t>(0x40 | wrxb));
}
// The general-purpose REX forms: W for a 64-bit register or memory operand.
void xEmitRex(const xIndirect& mem);
void xEmitRex(const xRegister& rm);
void xEmitRex(const xRegister& reg, const xRegister& rm);
void xEmitRex(const xRegister& reg, const xIndirect& mem);

// base + offset for a base pointer that may lie beyond 32-bit reach; may
// emit LEA temporary, [base].
xAddress xBasedAddress(const xRegister& temporary, const void* base, xAddress offset);

} // namespace x86Emitter
