// Clamping, the clamped SSE operations, the ordered MAX/MINI, the exponent-gap
// add of the VuAddSub fix, and the MAC/status flag update.
#include "VuClamp.h"
#include "VuJitState.h"
#include "VuRegAlloc.h"

#include "Config.h"
#include "graphics/VuInstructionFields.h"

namespace vuJit {

using namespace x86Emitter;

// Emits the SSE code around VU float arithmetic: capping infinities and NaNs at the largest finite
// value, doing the operation, and deriving the MAC and status flags from the result. The setting
// queries are asked while emitting, so each choice is fixed in the generated code. clampedOp
// brackets an arithmetic instruction with clampOperand and clampResult, which both ask clampable
// whether the register needs it. Callers can reach the operations through two tables indexed by
// FMAC type. updateFmacFlags starts a new status instance, and updateProductFlags then adds to it.
bool overflowClamp(const VuJitState& s) { return s.index ? EmuConfig.vu1OverflowClamp() : EmuConfig.vu0OverflowClamp(); }
bool extraClamp(const VuJitState& s) { return s.index ? EmuConfig.vu1ExtraClamp() : EmuConfig.vu0ExtraClamp(); }
bool signClamp(const VuJitState& s) { return s.index ? EmuConfig.vu1SignClamp() : EmuConfig.vu0SignClamp(); }

namespace {

// Emitted instructions address these fields directly, so the object must outlive the generated
// code. Legacy SSE memory operands need 16-byte alignment, which every field keeps because each is
// a multiple of 16 bytes long.
struct alignas(16) Constants {
    uint32_t maxVals[4] = {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF};
    uint32_t minVals[4] = {0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF};
    // Row 0 serves a single field: its lanes 1 to 3 hold the largest signed integer (the largest
    // unsigned one in the table below), so an integer minimum leaves those lanes unchanged. Row 1
    // caps all four.
    uint32_t signedMaxVals[2][4] = {{0x7F7FFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
                                    {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF}};
    uint32_t unsignedMinVals[2][4] = {{0xFF7FFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                                      {0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF}};
    uint32_t addGapMask[4] = {0x80000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t absMask[4] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
};
const Constants kConstants;

// The I register was clamped when loaded, a VF0 copy needs none; XMM15
// always does.
bool clampable(const VuJitState& state, const xRegister& reg)
{
    if (reg.id == 15)
        return true;
    // Registers without an allocator slot have no record to consult and are left unclamped. XMM15
    // is answered above, before this range test.
    if (reg.id < 0 || reg.id >= kVfSlotCount)
        return false;
    const MicroVfSlot& slot = state.allocator->vfSlots[reg.id];
    if (slot.vfIndex == kVfI && !EmuConfig.iBitFix())
        return false;
    return !slot.fromVf0;
}

} // namespace

void clampedOp(VuJitState& state, SimdOpInfo op, bool scalar, const xRegister& to, const xRegister& from)
{
    // The clamp helpers use the mask only to choose between one-lane and four-lane forms; 8 is a
    // single field. They clamp in place, so `from` can come back changed as well as `to`.
    const int mask = scalar ? 8 : 0xF;
    const bool extra = extraClamp(state);
    if (extra && clampable(state, to))
        clampOperand(state, to, mask, true);
    if (extra && clampable(state, from))
        clampOperand(state, from, mask, true);
    xEmitSimd(op, to, from);
    if (extra && !signClamp(state) && clampable(state, to))
        clampResult(state, to, mask, true);
}

namespace {

// Temporaries taken here are released before the emitter returns.
class TempScope {
public:
    // An empty `given` means the caller supplied no register: one is taken from the allocator, and
    // the destructor releases only that one. A supplied register stays the caller's.
    TempScope(VuJitState& state, const xRegister& given) : m_state(state), m_taken(given.isEmpty())
    {
        reg = m_taken ? state.allocator->allocTemp() : given;
    }
    ~TempScope()
    {
        if (m_taken)
            m_state.allocator->clearNeeded(reg);
    }
    xRegister reg;

private:
    VuJitState& m_state;
    bool m_taken;
};

// Ordering keys: negative patterns get their magnitude bits inverted and one
// added, so that signed integer order is the numeric order with -0.0 equal to
// +0.0 (the interpreter's choice; equal keys give `from`, as it does), and
// exponent-255 patterns order by their magnitude.
void minMaxKeys(VuJitState& state, const xRegister& to, const xRegister& from, bool isMin, const xRegister& temp1,
                const xRegister& temp2)
{
    TempScope t1(state, temp1), t2(state, temp2), t3(state, xNoRegister);
    auto key = [&t1](const xRegister& out, const xRegister& value) {
        // The sign is spread to all ones or zero. Halved, it is 0x7FFFFFFF, which flips just the
        // magnitude bits, and subtracting all ones adds one. So -2.0 (0xC0000000) keys to
        // 0xC0000000, -1.0 (0xBF800000) to the greater 0xC0800000, and -0.0 to 0xFFFFFFFF + 1 = 0,
        // the key of +0.0.
        xEmitMovaps(t1.reg, value);
        xEmitSimdShift(xPSRAD, t1.reg, t1.reg, 31);
        xEmitMovaps(out, t1.reg);
        xEmitSimdShift(xPSRLD, out, out, 1);
        xEmitSimd(xPXOR, out, value);
        xEmitSimd(xPSUBD, out, t1.reg);
    };
    key(t3.reg, to);
    key(t2.reg, from);
    // PCMPGTD overwrites its first operand, so the key that must be greater for `to` to win
    // becomes the mask: that of `from` for a minimum, that of `to` for a maximum. The blend below
    // keeps `to` where the mask is set and takes `from` elsewhere.
    const xRegister& mask = isMin ? t2.reg : t3.reg;
    xEmitSimd(xPCMPGTD, mask, isMin ? t3.reg : t2.reg);
    xEmitSimd(xPAND, to, mask);
    xEmitSimd(xPANDN, mask, from);
    xEmitSimd(xPOR, to, mask);
}

void minMaxPacked(VuJitState& state, const xRegister& to, const xRegister& from, const xRegister& temp1,
                  const xRegister& temp2, bool isMin)
{
    minMaxKeys(state, to, from, isMin, temp1, temp2);
}

// Lane 0 by the same keys (a double-precision compare would order -0.0
// below +0.0, which the interpreter does not).
void minMaxScalar(VuJitState& state, const xRegister& to, const xRegister& from, const xRegister& temp1, bool isMin)
{
    // The key code works on four lanes, so lanes 1 to 3 of `to` are rewritten too, unlike with
    // ADDSS.
    minMaxKeys(state, to, from, isMin, temp1, xNoRegister);
}

// When the exponents are 25 or more apart, the smaller operand is cut to a signed zero before
// adding. For 2^25 + 1.0 they are 152 and 127, a gap of -25, so 1.0 becomes +0.0; at -24 both are
// added whole. EAX and ECX are overwritten, and `from` may be.
void addScalarExponentGap(const xRegister& to, const xRegister& from)
{
    xEmitMovd(EAX, to);
    xEmitMovd(ECX, from);
    xEmitShift(xSHR, EAX, 23);
    xEmitShift(xSHR, ECX, 23);
    xEmitAlu(xAND, EAX, 0xFF);
    xEmitAlu(xAND, ECX, 0xFF);
    xEmitAlu(xSUB, ECX, EAX);
    xEmitAlu(xCMP, ECX, -25);
    const xForwardJumpRecord fromSmall = xEmitForwardJump(1, xLE);
    xEmitAlu(xCMP, ECX, 25);
    const xForwardJumpRecord near1 = xEmitForwardJump(1, xL);
    xEmitSimd(xPAND, to, xPtr128(kConstants.addGapMask));
    const xForwardJumpRecord done = xEmitForwardJump(1, xAlways);
    xSetForwardJumpTarget(fromSmall);
    xEmitSimd(xPAND, from, xPtr128(kConstants.addGapMask));
    xSetForwardJumpTarget(near1);
    xSetForwardJumpTarget(done);
    xEmitSimd(xADDSS, to, from);
}

} // namespace

// With extra clamping on, only forced calls emit anything; with it off, the overflow setting
// decides and `forced` has no effect.
void clampResult(VuJitState& state, const xRegister& reg, int mask, bool forced)
{
    if (!(extraClamp(state) ? forced : overflowClamp(state)) || !clampable(state, reg))
        return;
    const bool single = singleField(mask);
    // The minimum must come first. MINPS returns its second operand for a NaN, so a NaN of either
    // sign becomes 0x7F7FFFFF and the maximum leaves it there; in the other order it would end as
    // 0xFF7FFFFF.
    xEmitSimd(single ? xMINSS : xMINPS, reg, xPtr128(kConstants.maxVals));
    xEmitSimd(single ? xMAXSS : xMAXPS, reg, xPtr128(kConstants.minVals));
}

void clampOperand(VuJitState& state, const xRegister& reg, int mask, bool forced)
{
    if (signClamp(state) && (!extraClamp(state) || forced) && clampable(state, reg)) {
        const int i = singleField(mask) ? 0 : 1;
        // Integer minimums keep the sign, even of a NaN. The signed one caps positive patterns
        // (0x7FC00000 becomes 0x7F7FFFFF) and passes negative ones as smaller; the unsigned one
        // caps negative patterns (0xFFC00000 becomes 0xFF7FFFFF) and passes positive ones.
        xEmitSimd(xPMINSD, reg, xPtr128(kConstants.signedMaxVals[i]));
        xEmitSimd(xPMINUD, reg, xPtr128(kConstants.unsignedMinVals[i]));
        return;
    }
    clampResult(state, reg, mask, forced);
}

void maxPacked(VuJitState& s, const xRegister& to, const xRegister& from, const xRegister& t1, const xRegister& t2)
{
    minMaxPacked(s, to, from, t1, t2, false);
}
void minPacked(VuJitState& s, const xRegister& to, const xRegister& from, const xRegister& t1, const xRegister& t2)
{
    minMaxPacked(s, to, from, t1, t2, true);
}
void maxScalar(VuJitState& s, const xRegister& to, const xRegister& from, const xRegister& t1, const xRegister&)
{
    minMaxScalar(s, to, from, t1, false);
}
void minScalar(VuJitState& s, const xRegister& to, const xRegister& from, const xRegister& t1, const xRegister&)
{
    minMaxScalar(s, to, from, t1, true);
}
// The exponent-gap form emits no clamps, so with the fix on the clamp settings do not affect this
// addition.
void addScalarFix(VuJitState& s, const xRegister& to, const xRegister& from, const xRegister& t1, const xRegister& t2)
{
    if (EmuConfig.vuAddSubFix())
        addScalarExponentGap(to, from);
    else
        clampedAddSS(s, to, from, t1, t2);
}

const std::array<ClampedOp, 6> scalarOpTable = {clampedAddSS, clampedSubSS, clampedMulSS,
                                                &maxScalar,   &minScalar,   &addScalarFix};
// Entry 5 is the ordinary packed addition, since the exponent-gap form handles lane 0 alone.
const std::array<ClampedOp, 6> packedOpTable = {clampedAddPS, clampedSubPS, clampedMulPS,
                                                &maxPacked,   &minPacked,   clampedAddPS};

namespace {
constexpr uint8_t kFlipMask[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
} // namespace

// Running this before updateFmacFlags would lose its bits, because that function begins by
// overwriting the same status register.
void updateProductFlags(VuJitState& state, const xRegister& product)
{
    const FlagInstance& s = state.analysis.current().sFlag;
    if (!s.update)
        return;
    const int dest = static_cast<int>(vu_fields::dest(state.code));
    const int32_t fields = singleField(dest) ? 1 : kFlipMask[dest];
    TempScope t(state, xNoRegister);
    xEmitMovmskps(EAX, product);
    xEmitSimd(xXORPS, t.reg, t.reg);
    xEmitCmpps(t.reg, t.reg, product, xCmpEQ);
    xEmitMovmskps(ECX, t.reg);
    xEmitAlu(xAND, EAX, fields);
    xEmitShift(xSHL, EAX, 4);
    xEmitAlu(xAND, ECX, fields);
    xEmitAlu(xOR, EAX, ECX);
    xEmitAlu(xOR, statusRegister(s.writeSlot), EAX);
}

// `result` is cleared before `status` is read, so they must be different registers. Each nibble of
// the low half collapses to one flag: 0x0101 gives 0x1 from bit 8 and 0x40 from bit 0, together
// 0x41.
void emitStatusToVu(const xRegister& result, const xRegister& scratch, const xRegister& status)
{
    xEmitAlu(xXOR, result, result);
    xEmitMov(scratch, status);
    const struct {
        int32_t mask, value;
    } groups[] = {{0x0F00, 0x1}, {0xF000, 0x2}, {0x000F, 0x40}, {0x00F0, 0x80}};
    for (const auto& g : groups) {
        xEmitTest(scratch, g.mask);
        const xForwardJumpRecord clear = xEmitForwardJump(1, xE);
        xEmitAlu(xOR, result, g.value);
        xSetForwardJumpTarget(clear);
    }
    // The upper half needs no collapsing and just moves down 14 places, so 0x820000 becomes 0x208.
    xEmitAlu(xAND, scratch, static_cast<int32_t>(0xFFFF0000));
    xEmitShift(xSHR, scratch, 14);
    xEmitAlu(xOR, result, scratch);
}

void updateFmacFlags(VuJitState& state, const xRegister& reg, const xRegister& temp1, const xRegister& temp2)
{
    const MicroInstrInfo& pair = state.analysis.current();
    const FlagInstance& s = pair.sFlag;
    const FlagInstance& m = pair.mFlag;
    if (!s.update && !m.update)
        return;
    const int dest = static_cast<int>(vu_fields::dest(state.code));
    const bool single = singleField(dest);
    TempScope t1(state, temp1);
    // MOVMSKPS puts lane 0 in bit 0, but in dest the first field is bit 3. Reversing the lanes
    // makes the bits match the MAC layout. Status alone needs no shuffle, since its nibbles are
    // only tested for any set bit.
    const bool reversed = m.update && !single;
    TempScope t2(state, reversed ? temp2 : reg);
    if (reversed)
        xEmitSimd(xPSHUFD, t2.reg, reg, 0x1B);
    const xRegister status = statusRegister(s.writeSlot);
    if (s.update) {
        // The new instance starts from the latest one so that sticky bits carry over; the mask
        // then drops bits 8 to 17, which describe a single result.
        xEmitMov(status, statusRegister(s.latestSlot));
        if (s.updateNonSticky)
            xEmitAlu(xAND, status, static_cast<int32_t>(0xFFFC00FF));
    }
    xEmitMovmskps(EAX, t2.reg);
    xEmitSimd(xXORPS, t1.reg, t1.reg);
    xEmitCmpps(t1.reg, t1.reg, t2.reg, xCmpEQ);
    xEmitMovmskps(ECX, t1.reg);
    const int32_t fields = single ? 1 : (m.update ? dest : kFlipMask[dest]);
    xEmitAlu(xAND, EAX, fields);
    xEmitShift(xSHL, EAX, 4);
    xEmitAlu(xAND, ECX, fields);
    xEmitAlu(xOR, EAX, ECX);
    if (s.update && EmuConfig.vuOverflowFix()) {
        xEmitSimd(xANDPS, t1.reg, t2.reg, xPtr128(kConstants.absMask));
        // "Not less than" is true for the largest finite value, for infinity and for a NaN. The
        // AND below also sets the zero flag the jump reads, so no flag-changing instruction may
        // come between them.
        xEmitSimd(xCMPPS, t1.reg, xPtr128(kConstants.maxVals), static_cast<uint8_t>(xCmpNLT));
        xEmitMovmskps(ECX, t1.reg);
        xEmitAlu(xAND, ECX, fields);
        const xForwardJumpRecord none = xEmitForwardJump(4, xE);
        xEmitAlu(xOR, status, 0x820000);
        if (m.update) {
            xEmitShift(xSHL, ECX, 12);
            xEmitAlu(xOR, EAX, ECX);
        }
        xSetForwardJumpTarget(none);
    }
    if (m.update) {
        // A single field sits in lane 0, so its flags move to its own place: with dest 4, a
        // negative result's 0x10 becomes 0x40.
        if (single && dest != 1)
            xEmitShift(xSHL, EAX, static_cast<uint8_t>(dest == 8 ? 3 : dest == 4 ? 2 : 1));
        if (m.writeSlot > 3)
            xEmitMov(xPtr32(&registersOf(state).vi[kViMacFlag].lane[0]), EAX);
        else
            xEmitMov(xPtr32(&state.macFlagInstances[m.writeSlot]), EAX);
    }
    if (s.update) {
        // Overflow bits 12 to 15 belong to the MAC value alone and must go before the merge. The
        // low byte is ORed in as sticky bits, then again 8 places higher as the current result's.
        xEmitAlu(xAND, EAX, 0xFF);
        xEmitAlu(xOR, status, EAX);
        if (s.updateNonSticky) {
            xEmitShift(xSHL, EAX, 8);
            xEmitAlu(xOR, status, EAX);
        }
    }
}

} // namespace vuJit
