#include "emitter/x86General.h"

#include "emitter/x86Report.h"
#include "emitter/x86Simd.h"

namespace x86Emitter {

namespace {

constexpr int kAccumulatorId = 0;

void EmitOperandSize(int32_t width)
{
    if (width == 2)
        xWrite8(0x66);
}

// opcode8 for byte operands, opcode + 1 otherwise; reg in the ModRM reg field.
void EmitRegRm(uint8_t opcode8, const xRegister& reg, const xRegister& rm)
{
    EmitOperandSize(rm.width);
    xEmitRex(reg, rm);
    xWrite8(rm.width == 1 ? opcode8 : static_cast<uint8_t>(opcode8 + 1));
    xEmitModRMReg(reg, rm);
}

void EmitRegMem(uint8_t opcode8, const xRegister& reg, const xIndirect& mem)
{
    EmitOperandSize(reg.width);
    xEmitRex(reg, mem);
    xWrite8(reg.width == 1 ? opcode8 : static_cast<uint8_t>(opcode8 + 1));
    xEmitModRM(reg, mem, 0);
}

// A ModRM-digit form on a register: prefixes, opcode, 0xC0 | digit | rm.
void EmitDigitReg(uint8_t opcode, uint32_t digit, const xRegister& rm)
{
    EmitOperandSize(rm.width);
    xEmitRex(rm);
    xWrite8(opcode);
    xEmitModRMReg(digit, rm);
}

void EmitDigitMem(uint8_t opcode, uint32_t digit, const xIndirect& mem, int32_t immediateBytes)
{
    EmitOperandSize(mem.width);
    xEmitRex(mem);
    xWrite8(opcode);
    xEmitModRM(digit, mem, immediateBytes);
}

// An immediate of the operand width (4 bytes for 64-bit operands).
int32_t ImmediateBytes(int32_t width)
{
    return width == 1 ? 1 : width == 2 ? 2 : 4;
}

void WriteImmediate(int32_t width, int64_t value)
{
    if (width == 1)
        xWrite8(static_cast<uint8_t>(value));
    else if (width == 2)
        xWrite16(static_cast<uint16_t>(value));
    else
        xWrite32(static_cast<uint32_t>(value));
}

bool FitsRel32(int64_t displacement)
{
    if (xFitsInt32(displacement))
        return true;
    // A truncated displacement would leave the code region.
    LYR_EMITTER_REPORT("jump or call target beyond 32-bit reach");
    return false;
}

void WriteRel32(int64_t displacement)
{
    xWrite32(FitsRel32(displacement) ? static_cast<uint32_t>(displacement) : 0u);
}

int64_t Distance(const void* target, const uint8_t* end)
{
    return reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(end);
}

void EmitJumpForm(xCondition condition, const void* target, int64_t shortReduction)
{
    const int64_t shortDisplacement = Distance(target, xEmitPtr + 2) - shortReduction;
    if (xFitsInt8(shortDisplacement)) {
        xWrite8(condition == xAlways ? 0xEB : static_cast<uint8_t>(0x70 + condition));
        xWrite8(static_cast<uint8_t>(shortDisplacement));
        return;
    }
    if (condition == xAlways) {
        xWrite8(0xE9);
        WriteRel32(Distance(target, xEmitPtr + 4));
    } else {
        xWrite8(0x0F);
        xWrite8(static_cast<uint8_t>(0x80 + condition));
        WriteRel32(Distance(target, xEmitPtr + 4));
    }
}

} // namespace

void xEmitMov(const xRegister& to, const xRegister& from)
{
    if (to == from)
        return;
    EmitRegRm(0x88, from, to);
}

void xEmitMov(const xIndirect& to, const xRegister& from)
{
    EmitRegMem(0x88, from, to);
}

void xEmitMov(const xRegister& to, const xIndirect& from)
{
    EmitRegMem(0x8A, to, from);
}

void xEmitMov(const xIndirect& to, int32_t value)
{
    const int32_t immediateBytes = ImmediateBytes(to.width);
    EmitDigitMem(to.width == 1 ? 0xC6 : 0xC7, 0, to, immediateBytes);
    WriteImmediate(to.width, value);
}

void xEmitMovImm(const xRegister& to, int64_t value, bool preserveFlags)
{
    xRegister reg = to;
    if (to.width == 8) {
        if ((static_cast<uint64_t>(value) >> 32) != 0) {
            if (!xFitsInt32(value)) {
                // C7 would sign-extend the low half into another value.
                xEmitMovImm64(to, value);
                return;
            }
            xEmitRex(to);
            xWrite8(0xC7);
            xEmitModRMReg(0, to);
            xWrite32(static_cast<uint32_t>(value));
            return;
        }
        reg = to.as32();
    }
    if (value == 0 && !preserveFlags) {
        // The 32-bit XOR for full registers; a byte or word register keeps
        // the rest of its register (AH..BH would otherwise name ESP..EDI).
        EmitRegRm(0x30, reg, reg);
        return;
    }
    EmitOperandSize(reg.width);
    xEmitRex(reg);
    xWrite8(static_cast<uint8_t>((reg.width == 1 ? 0xB0 : 0xB8) + reg.low3()));
    WriteImmediate(reg.width, value);
}

void xEmitMovImm64(const xRegister& to, int64_t value)
{
    if (value >= INT32_MIN && value <= INT64_C(0xFFFFFFFF)) {
        xEmitMovImm(to, value, false);
        return;
    }
    xEmitRex(to.as64());
    xWrite8(static_cast<uint8_t>(0xB8 + to.low3()));
    xWrite64(static_cast<uint64_t>(value));
}

void xEmitMovExtend(const xRegister& to, const xRegister& from, bool signExtend)
{
    xEmitRex(to, from.as(2));
    xWrite8(0x0F);
    xWrite8(signExtend ? 0xBF : 0xB7);
    xEmitModRMReg(to, from);
}

void xEmitMovExtend(const xRegister& to, const xIndirect& from, bool signExtend)
{
    xEmitRex(to, from.withWidth(2));
    xWrite8(0x0F);
    xWrite8(signExtend ? 0xBF : 0xB7);
    xEmitModRM(to, from, 0);
}

void xEmitMovsxd(const xRegister& to, const xRegister& from)
{
    xEmitRex(to, from.as32());
    xWrite8(0x63);
    xEmitModRMReg(to, from);
}

void xEmitMovsxd(const xRegister& to, const xIndirect& from)
{
    xEmitRex(to, from.withWidth(4));
    xWrite8(0x63);
    xEmitModRM(to, from, 0);
}

void xEmitLea(const xRegister& to, const xIndirect& source, bool preserveFlags)
{
    const int64_t d = source.displacement;
    const bool hasBase = !source.base.isEmpty();
    const bool rspBase = hasBase && source.index.id == 4 && source.base.id == 4;
    if (!source.hasRegisters() && xFitsInt32(d)) {
        xEmitMovImm(to, d, preserveFlags);
        return;
    }
    if (source.hasRegisters() && xFitsInt32(d)) {
        const xRegister base = source.base.as(to.width);
        const xRegister index = source.index.as(to.width);
        if (!hasBase && source.scale == 0 && (d == 0 || !preserveFlags)) {
            xEmitMov(to, index);
            if (d != 0)
                xEmitAlu(xADD, to, static_cast<int32_t>(d));
            return;
        }
        if (!hasBase && source.scale != 0 && d == 0 && !preserveFlags) {
            xEmitMov(to, index);
            xEmitShift(xSHL, to, static_cast<uint8_t>(source.scale));
            return;
        }
        if (rspBase && (d == 0 || !preserveFlags)) {
            xEmitMov(to, base);
            if (d != 0)
                xEmitAlu(xADD, to, static_cast<int32_t>(d));
            return;
        }
        if (hasBase && !rspBase && source.scale == 0 && d == 0 && !preserveFlags && to.id != source.index.id) {
            xEmitMov(to, base);
            xEmitAlu(xADD, to, index);
            return;
        }
    }
    EmitOperandSize(to.width);
    xEmitRex(to, source.withWidth(0));
    xWrite8(0x8D);
    xEmitModRM(to, source, 0);
}

void xEmitAlu(const xAluKind& op, const xRegister& to, const xRegister& from)
{
    EmitRegRm(static_cast<uint8_t>(op.digit << 3), from, to);
}

void xEmitAlu(const xAluKind& op, const xIndirect& to, const xRegister& from)
{
    EmitRegMem(static_cast<uint8_t>(op.digit << 3), from, to);
}

void xEmitAlu(const xAluKind& op, const xRegister& to, const xIndirect& from)
{
    EmitRegMem(static_cast<uint8_t>(op.digit << 3 | 2), to, from);
}

void xEmitAlu(const xAluKind& op, const xRegister& to, int32_t value)
{
    if (to.width != 1 && xFitsInt8(value)) {
        EmitDigitReg(0x83, op.digit, to);
        xWrite8(static_cast<uint8_t>(value));
        return;
    }
    if (to.id == kAccumulatorId) {
        EmitOperandSize(to.width);
        xEmitRex(to);
        xWrite8(static_cast<uint8_t>(op.digit << 3 | (to.width == 1 ? 4 : 5)));
    } else {
        EmitDigitReg(to.width == 1 ? 0x80 : 0x81, op.digit, to);
    }
    WriteImmediate(to.width, value);
}

void xEmitAlu(const xAluKind& op, const xIndirect& to, int32_t value)
{
    if (to.width == 1) {
        EmitDigitMem(0x80, op.digit, to, 1);
        xWrite8(static_cast<uint8_t>(value));
    } else if (xFitsInt8(value)) {
        EmitDigitMem(0x83, op.digit, to, 1);
        xWrite8(static_cast<uint8_t>(value));
    } else {
        EmitDigitMem(0x81, op.digit, to, ImmediateBytes(to.width));
        WriteImmediate(to.width, value);
    }
}

void xEmitShift(const xShiftKind& op, const xRegister& reg, uint8_t count)
{
    if (count == 0)
        return;
    const bool byte = reg.width == 1;
    if (count == 1) {
        EmitDigitReg(byte ? 0xD0 : 0xD1, op.digit, reg);
        return;
    }
    EmitDigitReg(byte ? 0xC0 : 0xC1, op.digit, reg);
    xWrite8(count);
}

void xEmitGroup3(const xGroup3Kind& op, const xRegister& reg)
{
    EmitDigitReg(reg.width == 1 ? 0xF6 : 0xF7, op.digit, reg);
}

void xEmitTest(const xRegister& reg, int32_t value)
{
    if (reg.id == kAccumulatorId) {
        EmitOperandSize(reg.width);
        xEmitRex(reg);
        xWrite8(reg.width == 1 ? 0xA8 : 0xA9);
    } else {
        EmitDigitReg(reg.width == 1 ? 0xF6 : 0xF7, 0, reg);
    }
    WriteImmediate(reg.width, value);
}

void xEmitTest(const xIndirect& mem, int32_t value)
{
    EmitDigitMem(mem.width == 1 ? 0xF6 : 0xF7, 0, mem, ImmediateBytes(mem.width));
    WriteImmediate(mem.width, value);
}

void xEmitIncDec(const xIncDecKind& op, const xRegister& reg)
{
    EmitDigitReg(reg.width == 1 ? 0xFE : 0xFF, op.digit, reg);
}

void xEmitPush(const xRegister& reg64)
{
    if (reg64.isExtended())
        xWrite8(0x41);
    xWrite8(static_cast<uint8_t>(0x50 + reg64.low3()));
}

void xEmitPop(const xRegister& reg64)
{
    if (reg64.isExtended())
        xWrite8(0x41);
    xWrite8(static_cast<uint8_t>(0x58 + reg64.low3()));
}

// FF /2 and FF /4 take a 64-bit target without REX.W.
void xEmitCallIndirect(const xRegister& reg)
{
    EmitDigitReg(0xFF, 2, reg.as32());
}

void xEmitCallIndirect(const xIndirect& mem)
{
    EmitDigitMem(0xFF, 2, mem.withWidth(4), 0);
}

void xEmitJumpIndirect(const xRegister& reg)
{
    EmitDigitReg(0xFF, 4, reg.as32());
}

void xEmitJumpIndirect(const xIndirect& mem)
{
    EmitDigitMem(0xFF, 4, mem.withWidth(4), 0);
}

void xEmitJump(xCondition condition, const void* target)
{
    EmitJumpForm(condition, target, 0);
}

void xEmitJumpSlide(xCondition condition, const void* target, bool slide)
{
    EmitJumpForm(condition, target, slide ? (condition == xAlways ? 3 : 4) : 0);
}

uint8_t* xEmitJumpRel32(xCondition condition, int32_t displacement)
{
    if (condition == xAlways) {
        xWrite8(0xE9);
    } else {
        xWrite8(0x0F);
        xWrite8(static_cast<uint8_t>(0x80 + condition));
    }
    uint8_t* field = xEmitPtr;
    xWrite32(static_cast<uint32_t>(displacement));
    return field;
}

xForwardJumpRecord xEmitForwardJump(int32_t size, xCondition condition)
{
    if (size == 1) {
        xWrite8(condition == xAlways ? 0xEB : static_cast<uint8_t>(0x70 + condition));
    } else if (condition == xAlways) {
        xWrite8(0xE9);
    } else {
        xWrite8(0x0F);
        xWrite8(static_cast<uint8_t>(0x80 + condition));
    }
    xAdvancePtr(size);
    return {xEmitPtr, size};
}

void xSetForwardJumpTarget(const xForwardJumpRecord& record)
{
    const int64_t displacement = xEmitPtr - record.end;
    if (record.size == 1) {
        if (!xFitsInt8(displacement)) {
            // A truncated byte would send the jump somewhere else.
            LYR_EMITTER_REPORT("short forward jump beyond 127 bytes");
            return;
        }
        record.end[-1] = static_cast<uint8_t>(displacement);
        return;
    }
    const uint32_t value = FitsRel32(displacement) ? static_cast<uint32_t>(displacement) : 0u;
    std::memcpy(record.end - 4, &value, 4);
}

void xEmitCallDirect(int32_t kind, const void* target)
{
    if (kind == 1) {
        xEmitJump(xAlways, target);
        return;
    }
    xWrite8(0xE8);
    WriteRel32(Distance(target, xEmitPtr + 4));
}

namespace detail {

void xEmitCallArguments(const xRegister& first, const xRegister& second)
{
    if (first.isEmpty())
        return;
    const xRegister arg1 = xArgReg1.as(first.width);
    const xRegister arg2 = xArgReg2.as(first.width);
    if (!second.isEmpty() && second.id == xArgReg1.id) {
        if (first.id == xArgReg2.id) {
            // RDX -> RCX and RCX -> RDX: swap through the stack.
            xEmitPush(first.as64());
            xEmitMov(arg2, second.as(first.width));
            xEmitPop(xArgReg1);
        } else {
            xEmitMov(arg2, second.as(first.width));
            xEmitMov(arg1, first);
        }
        return;
    }
    xEmitMov(arg1, first);
    if (!second.isEmpty())
        xEmitMov(xArgReg2.as(second.width), second);
}

void xEmitCallArguments(int32_t first, const xRegister& second)
{
    if (!second.isEmpty())
        xEmitMov(xArgReg2, second.as64());
    xEmitMovImm(xArgReg1.as32(), first, false);
}

void xEmitCallArguments(const xIndirect& first)
{
    xEmitMov(xArgReg1.as32(), first.withWidth(4));
}

void xEmitCallAddress(const void* function)
{
    if (xFitsInt32(Distance(function, xEmitPtr + 5))) {
        xEmitCallDirect(0, function);
        return;
    }
    xEmitLea(RAX, xIndirect(function, 8));
    xEmitCallIndirect(RAX);
}

} // namespace detail

void xLoadAddress64(const xRegister& reg64, const void* address)
{
    const intptr_t target = reinterpret_cast<intptr_t>(address);
    const bool ripReach = xFitsInt32(target - reinterpret_cast<intptr_t>(xEmitPtr + 7));
    const bool baseReach = xFarBase && reg64.id != RBX.id && xFitsInt32(target - reinterpret_cast<intptr_t>(xFarBase));
    if (!ripReach && !baseReach) {
        xEmitMovImm64(reg64, target);
        return;
    }
    // RBX cannot address relative to itself while it is being loaded.
    const uint8_t* farBase = xFarBase;
    if (reg64.id == RBX.id)
        xFarBase = nullptr;
    xEmitLea(reg64, xIndirect(address, 8));
    xFarBase = farBase;
}

namespace {
constexpr int32_t kXmmSaveBytes = 160;
constexpr int32_t kShadowSpace = 32;
constexpr xRegister kSavedGprs[] = {RBX, R12, R13, R14, R15};
constexpr int32_t kFirstSavedXmm = 6;

int32_t StackPad(int32_t offset)
{
    return (-offset) & 15;
}
} // namespace

xScopedStackFrame::xScopedStackFrame(bool baseFrame, bool saveRbp, int32_t extraBytes)
    : m_baseFrame(baseFrame), m_saveRbp(saveRbp), m_offset(extraBytes + 8)
{
    if (m_baseFrame) {
        xEmitPush(RBP);
        xEmitMov(RBP, RSP);
    } else if (m_saveRbp) {
        xEmitPush(RBP);
    }
    if (m_baseFrame || m_saveRbp)
        m_offset += 8;
    for (const xRegister& reg : kSavedGprs)
        xEmitPush(reg);
    m_offset += 40;
    xEmitPush(RDI);
    xEmitPush(RSI);
    xEmitAlu(xADD, RSP, -StackPad(m_offset));
    m_offset += 16;
    xEmitAlu(xSUB, RSP, kXmmSaveBytes);
    for (int i = kFirstSavedXmm; i < 16; ++i)
        xEmitStoreVector(xMOVAPS, xPtr128(RSP + 16 * (i - kFirstSavedXmm)), xRegisterXmm[i]);
    xEmitAlu(xSUB, RSP, kShadowSpace);
    if (xFarBase)
        xLoadAddress64(RBX, xFarBase);
}

xScopedStackFrame::~xScopedStackFrame()
{
    xEmitAlu(xADD, RSP, kShadowSpace);
    for (int i = kFirstSavedXmm; i < 16; ++i)
        xEmitLoadVector(xMOVAPS, xRegisterXmm[i], xPtr128(RSP + 16 * (i - kFirstSavedXmm)));
    xEmitAlu(xADD, RSP, kXmmSaveBytes);
    xEmitAlu(xADD, RSP, StackPad(m_offset));
    xEmitPop(RSI);
    xEmitPop(RDI);
    for (int i = 4; i >= 0; --i)
        xEmitPop(kSavedGprs[i]);
    if (m_baseFrame)
        xWrite8(0xC9);
    else if (m_saveRbp)
        xEmitPop(RBP);
}

} // namespace x86Emitter
