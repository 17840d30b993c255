// General-purpose instruction forms, jumps, calls and the entry-point frame
// of the emitter. Each operation appends one instruction (or a short fixed
// sequence) at xEmitPtr.
#pragma once

#include "MsAbi.h"
#include "emitter/x86Encoding.h"
#include "emitter/x86SimdInfo.h"

#include <cstdint>

namespace x86Emitter {

// Instruction kinds: the opcode digit, and for ADD, SUB, AND, OR and XOR the
// packed and scalar SSE forms of the same operation.
struct xAluKind {
    uint8_t digit;
    xSimdFamily simd;
};
inline constexpr xAluKind xADD{0, {xADDPS, xADDPD, xADDSS, xADDSD}};
inline constexpr xAluKind xOR{1, {xORPS, xORPD, 0, 0}};
inline constexpr xAluKind xADC{2, {}};
inline constexpr xAluKind xSBB{3, {}};
inline constexpr xAluKind xAND{4, {xANDPS, xANDPD, 0, 0}};
inline constexpr xAluKind xSUB{5, {xSUBPS, xSUBPD, xSUBSS, xSUBSD}};
inline constexpr xAluKind xXOR{6, {xXORPS, xXORPD, 0, 0}};
inline constexpr xAluKind xCMP{7, {}};

struct xShiftKind {
    uint8_t digit;
};
inline constexpr xShiftKind xROL{0}, xROR{1}, xRCL{2}, xRCR{3}, xSHL{4}, xSHR{5}, xSAR{7};

struct xGroup3Kind {
    uint8_t digit;
};
inline constexpr xGroup3Kind xNOT{2}, xNEG{3}, xMUL{4}, xDIV{6}, xIDIV{7};

struct xIncDecKind {
    uint8_t digit;
};
inline constexpr xIncDecKind xINC{0}, xDEC{1};

// The processor's condition codes; -1 is an unconditional jump.
enum xCondition : int32_t {
    xAlways = -1,
    xO = 0, xNO = 1, xB = 2, xAE = 3, xE = 4, xNE = 5, xBE = 6, xA = 7,
    xS = 8, xNS = 9, xP = 10, xNP = 11, xL = 12, xGE = 13, xLE = 14, xG = 15,
};
constexpr xCondition xInvertCondition(xCondition c)
{
    return c == xAlways ? xAlways : static_cast<xCondition>(c ^ 1);
}

// A jump whose target is still open.
struct xForwardJumpRecord {
    uint8_t* end;  // first byte after the jump
    int32_t size;  // displacement bytes: 1 or 4
};

void xEmitMov(const xRegister& to, const xRegister& from);
void xEmitMov(const xIndirect& to, const xRegister& from);
void xEmitMov(const xRegister& to, const xIndirect& from);
// Width from the operand; a 64-bit store sign-extends the 32-bit immediate.
void xEmitMov(const xIndirect& to, int32_t value);
void xEmitMovImm(const xRegister& to, int64_t value, bool preserveFlags = false);
void xEmitMovImm64(const xRegister& to, int64_t value);
// MOVZX / MOVSX from a 16-bit source.
void xEmitMovExtend(const xRegister& to, const xRegister& from, bool signExtend);
void xEmitMovExtend(const xRegister& to, const xIndirect& from, bool signExtend);
void xEmitMovsxd(const xRegister& to, const xRegister& from);
void xEmitMovsxd(const xRegister& to, const xIndirect& from);
void xEmitLea(const xRegister& to, const xIndirect& source, bool preserveFlags = false);

void xEmitAlu(const xAluKind& op, const xRegister& to, const xRegister& from);
void xEmitAlu(const xAluKind& op, const xIndirect& to, const xRegister& from);
void xEmitAlu(const xAluKind& op, const xRegister& to, const xIndirect& from);
void xEmitAlu(const xAluKind& op, const xRegister& to, int32_t value);
void xEmitAlu(const xAluKind& op, const xIndirect& to, int32_t value);
void xEmitShift(const xShiftKind& op, const xRegister& reg, uint8_t count);
void xEmitGroup3(const xGroup3Kind& op, const xRegister& reg);
void xEmitTest(const xRegister& reg, int32_t value);
void xEmitTest(const xIndirect& mem, int32_t value);
void xEmitIncDec(const xIncDecKind& op, const xRegister& reg);
void xEmitPush(const xRegister& reg64);
void xEmitPop(const xRegister& reg64);
inline void xEmitRet() { xWrite8(0xC3); }
void xEmitCallIndirect(const xRegister& reg);
void xEmitCallIndirect(const xIndirect& mem);
void xEmitJumpIndirect(const xRegister& reg);
void xEmitJumpIndirect(const xIndirect& mem);

void xEmitJump(xCondition condition, const void* target);
// slide: the target was computed as if the long form followed, so the short
// form's displacement shrinks by the bytes it saves.
void xEmitJumpSlide(xCondition condition, const void* target, bool slide);
// Returns the address of the displacement field.
uint8_t* xEmitJumpRel32(xCondition condition, int32_t displacement);
inline uint8_t* xEmitJeRel32(int32_t displacement) { return xEmitJumpRel32(xE, displacement); }
inline uint8_t* xEmitJneRel32(int32_t displacement) { return xEmitJumpRel32(xNE, displacement); }
xForwardJumpRecord xEmitForwardJump(int32_t size, xCondition condition);
void xSetForwardJumpTarget(const xForwardJumpRecord& record);
// kind 1: a jump; any other kind: CALL rel32.
void xEmitCallDirect(int32_t kind, const void* target);

// Calls into C++: arguments to ECX/EDX (RCX/RDX for 64-bit registers); the
// caller's frame holds the shadow space. Only ms_abi functions are accepted,
// so the untyped halves below stay out of reach.
namespace detail {
void xEmitCallAddress(const void* function);
void xEmitCallArguments(const xRegister& first, const xRegister& second);
void xEmitCallArguments(int32_t first, const xRegister& second);
void xEmitCallArguments(const xIndirect& first);
} // namespace detail

template <typename R, typename... A>
void xEmitCall(R(LYR_MS_ABI* function)(A...))
{
    detail::xEmitCallAddress(reinterpret_cast<const void*>(function));
}
template <typename R, typename... A>
void xEmitCall(R(LYR_MS_ABI* function)(A...), const xRegister& first, const xRegister& second = xNoRegister)
{
    detail::xEmitCallArguments(first, second);
    detail::xEmitCallAddress(reinterpret_cast<const void*>(function));
}
template <typename R, typename... A>
void xEmitCall(R(LYR_MS_ABI* function)(A...), int32_t first, const xRegister& second = xNoRegister)
{
    detail::xEmitCallArguments(first, second);
    detail::xEmitCallAddress(reinterpret_cast<const void*>(function));
}
template <typename R, typename... A>
void xEmitCall(R(LYR_MS_ABI* function)(A...), const xIndirect& first)
{
    detail::xEmitCallArguments(first);
    detail::xEmitCallAddress(reinterpret_cast<const void*>(function));
}

void xLoadAddress64(const xRegister& reg64, const void* address);

// The prologue of an entry point from C++ (constructor) and its epilogue
// (destructor, no RET): saves every register the Windows x64 and System V
// conventions preserve, XMM6-15 included, and leaves RSP 16-byte aligned
// with 32 bytes of shadow space.
class xScopedStackFrame {
public:
    xScopedStackFrame(bool baseFrame, bool saveRbp, int32_t extraBytes);
    ~xScopedStackFrame();
    xScopedStackFrame(const xScopedStackFrame&) = delete;
    xScopedStackFrame& operator=(const xScopedStackFrame&) = delete;

    int32_t offset() const { return m_offset; }

private:
    bool m_baseFrame;
    bool m_saveRbp;
    int32_t m_offset;
};

} // namespace x86Emitter
