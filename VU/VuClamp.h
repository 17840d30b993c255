// Clamping and the clamped SSE operations the upper, FDIV and EFU emitters
// share, and the MAC/status flag update of the upper instructions. All
// settings are decided while emitting.
#pragma once

#include "emitter/x86Emitter.h"

#include <array>
#include <cstdint>

namespace vuJit {

struct VuJitState;

// The clamp settings of the unit being compiled.
bool overflowClamp(const VuJitState& state);
bool extraClamp(const VuJitState& state);
bool signClamp(const VuJitState& state);

void clampResult(VuJitState& state, const x86Emitter::xRegister& reg, int mask, bool forced);
void clampOperand(VuJitState& state, const x86Emitter::xRegister& reg, int mask, bool forced);

// (state, to, from, temp1, temp2): to = to op from; empty temporaries are
// taken from the allocator when needed.
using ClampedOp = void (*)(VuJitState& state, const x86Emitter::xRegister& to, const x86Emitter::xRegister& from,
                           const x86Emitter::xRegister& temp1, const x86Emitter::xRegister& temp2);

// to = to op from for one SSE arithmetic form (scalar: lane 0 alone); with
// extra clamping the operands are clamped first (but a VF0 copy, or the I
// register without the I-bit fix), and without sign clamping the result after.
void clampedOp(VuJitState& state, x86Emitter::SimdOpInfo op, bool scalar, const x86Emitter::xRegister& to,
               const x86Emitter::xRegister& from);

template <x86Emitter::SimdOpInfo Op, bool Scalar>
void clampedForm(VuJitState& state, const x86Emitter::xRegister& to, const x86Emitter::xRegister& from,
                 const x86Emitter::xRegister&, const x86Emitter::xRegister&)
{
    clampedOp(state, Op, Scalar, to, from);
}

inline constexpr ClampedOp clampedAddPS = &clampedForm<x86Emitter::xADDPS, false>;
inline constexpr ClampedOp clampedAddSS = &clampedForm<x86Emitter::xADDSS, true>;
inline constexpr ClampedOp clampedSubPS = &clampedForm<x86Emitter::xSUBPS, false>;
inline constexpr ClampedOp clampedSubSS = &clampedForm<x86Emitter::xSUBSS, true>;
inline constexpr ClampedOp clampedMulPS = &clampedForm<x86Emitter::xMULPS, false>;
inline constexpr ClampedOp clampedMulSS = &clampedForm<x86Emitter::xMULSS, true>;
inline constexpr ClampedOp clampedDivSS = &clampedForm<x86Emitter::xDIVSS, true>;
void maxPacked(VuJitState&, const x86Emitter::xRegister&, const x86Emitter::xRegister&,
               const x86Emitter::xRegister&, const x86Emitter::xRegister&);
void minPacked(VuJitState&, const x86Emitter::xRegister&, const x86Emitter::xRegister&,
               const x86Emitter::xRegister&, const x86Emitter::xRegister&);
void maxScalar(VuJitState&, const x86Emitter::xRegister&, const x86Emitter::xRegister&,
               const x86Emitter::xRegister&, const x86Emitter::xRegister&);
void minScalar(VuJitState&, const x86Emitter::xRegister&, const x86Emitter::xRegister&,
               const x86Emitter::xRegister&, const x86Emitter::xRegister&);
void addScalarFix(VuJitState&, const x86Emitter::xRegister&, const x86Emitter::xRegister&,
                  const x86Emitter::xRegister&, const x86Emitter::xRegister&);

// Indexed by the FMAC operation type: 0 ADD, 1 SUB, 2 MUL, 3 MAX, 4 MINI, 5 ADD2.
extern const std::array<ClampedOp, 6> scalarOpTable;
extern const std::array<ClampedOp, 6> packedOpTable;

// The MAC and status flags of an upper result (a single field in lane 0),
// into the instances the pair's records name.
void updateFmacFlags(VuJitState& state, const x86Emitter::xRegister& reg, const x86Emitter::xRegister& temp1,
                     const x86Emitter::xRegister& temp2);

// Clears the I and D bits of an internal status word, before the FDIV
// unit's flags are merged in.
inline constexpr int32_t kFdivFlagsClear = static_cast<int32_t>(0xFFF3FFFF);

// The internal status word in `status` as the VU's status flag in `result`
// (cleared first); `scratch` is overwritten.
void emitStatusToVu(const x86Emitter::xRegister& result, const x86Emitter::xRegister& scratch,
                    const x86Emitter::xRegister& status);

// Sixteen bytes of one 32-bit pattern, for the handlers' constants.
struct alignas(16) ConstantLanes {
    uint32_t v[4];
};
constexpr ConstantLanes splatBits(uint32_t bits) { return {{bits, bits, bits, bits}}; }

// The multiply-adds' product (a single field in lane 0) into the sticky
// zero and sign bits of the status instance the pair writes, as the
// interpreter judges them; after updateFmacFlags.
void updateProductFlags(VuJitState& state, const x86Emitter::xRegister& product);

} // namespace vuJit
