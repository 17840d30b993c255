// Generated routines run from the VU1 code window: a frame that calls an
// ms_abi C++ function, a loop closed by patched forward jumps, and a vector
// add in each encoding. Each also runs under a System V caller that checks
// every register the Windows x64 convention preserves.
#include "CodeRegion.h"
#include "EmitterTestSupport.h"

#include <cstring>

namespace {

using namespace x86Emitter;
using namespace emitter_test;

// uint32_t lyrRunWithRegisterCheck(entry, a, b, c, uint64_t* result): calls
// entry(a, b, c) with the Windows x64 convention after loading RBX, RBP,
// RSI, RDI, R12-R15 and XMM6-15 with known values; returns one bit per
// register that came back changed, in that order.
extern "C" uint32_t lyrRunWithRegisterCheck(const void* entry, uint64_t a, uint64_t b, uint64_t c,
                                            uint64_t* result);
// Seven pushes plus the return address take 64 bytes, so RSP is 16-byte aligned at the call even
// after the 32 bytes of shadow space. The seventh push saves the result pointer, because R8 is
// about to receive c. RCX must be copied to R8 before a replaces it; b is already in RDX. RAX is
// stored through the pointer before EAX is reused for the mask. Each XMM register gets its value
// in both halves and both are compared, since the convention preserves all 128 bits. RSI, RDI and
// XMM6-15 need no saving for a System V caller.
asm(
    ".text\n"
    ".p2align 4\n"
    ".type lyrRunWithRegisterCheck, @function\n"
    "lyrRunWithRegisterCheck:\n"
    "    push %rbp\n"
    "    push %rbx\n"
    "    push %r12\n"
    "    push %r13\n"
    "    push %r14\n"
    "    push %r15\n"
    "    push %r8\n"
    "    mov %rdi, %rax\n"
    "    mov %rcx, %r8\n"
    "    mov %rsi, %rcx\n"
    "    movabs $0x123456789abcdef, %rbx\n"
    "    movabs $0x1022446688aaccee, %rbp\n"
    "    movabs $0x232147658ba9cfed, %rsi\n"
    "    movabs $0x322046648aa8ceec, %rdi\n"
    "    movabs $0x452741638dafc9eb, %r12\n"
    "    movabs $0x542640628caec8ea, %r13\n"
    "    movabs $0x672543618fadcbe9, %r14\n"
    "    movabs $0x762442608eaccae8, %r15\n"
    "    movabs $0x892b4d6f81a3c5e7, %r10\n"
    "    movq %r10, %xmm6\n"
    "    punpcklqdq %xmm6, %xmm6\n"
    "    movabs $0x982a4c6e80a2c4e6, %r10\n"
    "    movq %r10, %xmm7\n"
    "    punpcklqdq %xmm7, %xmm7\n"
    "    movabs $0xab294f6d83a1c7e5, %r10\n"
    "    movq %r10, %xmm8\n"
    "    punpcklqdq %xmm8, %xmm8\n"
    "    movabs $0xba284e6c82a0c6e4, %r10\n"
    "    movq %r10, %xmm9\n"
    "    punpcklqdq %xmm9, %xmm9\n"
    "    movabs $0xcd2f496b85a7c1e3, %r10\n"
    "    movq %r10, %xmm10\n"
    "    punpcklqdq %xmm10, %xmm10\n"
    "    movabs $0xdc2e486a84a6c0e2, %r10\n"
    "    movq %r10, %xmm11\n"
    "    punpcklqdq %xmm11, %xmm11\n"
    "    movabs $0xef2d4b6987a5c3e1, %r10\n"
    "    movq %r10, %xmm12\n"
    "    punpcklqdq %xmm12, %xmm12\n"
    "    movabs $0xfe2c4a6886a4c2e0, %r10\n"
    "    movq %r10, %xmm13\n"
    "    punpcklqdq %xmm13, %xmm13\n"
    "    movabs $0x1133557799bbddff, %r10\n"
    "    movq %r10, %xmm14\n"
    "    punpcklqdq %xmm14, %xmm14\n"
    "    movabs $0x32547698badcfe, %r10\n"
    "    movq %r10, %xmm15\n"
    "    punpcklqdq %xmm15, %xmm15\n"
    "    sub $32, %rsp\n"
    "    call *%rax\n"
    "    add $32, %rsp\n"
    "    pop %r8\n"
    "    mov %rax, (%r8)\n"
    "    xor %eax, %eax\n"
    "    movabs $0x123456789abcdef, %r10\n"
    "    cmp %r10, %rbx\n"
    "    je 1f\n"
    "    or $0x1, %eax\n"
    "1:\n"
    "    movabs $0x1022446688aaccee, %r10\n"
    "    cmp %r10, %rbp\n"
    "    je 1f\n"
    "    or $0x2, %eax\n"
    "1:\n"
    "    movabs $0x232147658ba9cfed, %r10\n"
    "    cmp %r10, %rsi\n"
    "    je 1f\n"
    "    or $0x4, %eax\n"
    "1:\n"
    "    movabs $0x322046648aa8ceec, %r10\n"
    "    cmp %r10, %rdi\n"
    "    je 1f\n"
    "    or $0x8, %eax\n"
    "1:\n"
    "    movabs $0x452741638dafc9eb, %r10\n"
    "    cmp %r10, %r12\n"
    "    je 1f\n"
    "    or $0x10, %eax\n"
    "1:\n"
    "    movabs $0x542640628caec8ea, %r10\n"
    "    cmp %r10, %r13\n"
    "    je 1f\n"
    "    or $0x20, %eax\n"
    "1:\n"
    "    movabs $0x672543618fadcbe9, %r10\n"
    "    cmp %r10, %r14\n"
    "    je 1f\n"
    "    or $0x40, %eax\n"
    "1:\n"
    "    movabs $0x762442608eaccae8, %r10\n"
    "    cmp %r10, %r15\n"
    "    je 1f\n"
    "    or $0x80, %eax\n"
    "1:\n"
    "    movabs $0x892b4d6f81a3c5e7, %r10\n"
    "    movq %xmm6, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm6, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x100, %eax\n"
    "1:\n"
    "    movabs $0x982a4c6e80a2c4e6, %r10\n"
    "    movq %xmm7, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm7, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x200, %eax\n"
    "1:\n"
    "    movabs $0xab294f6d83a1c7e5, %r10\n"
    "    movq %xmm8, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm8, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x400, %eax\n"
    "1:\n"
    "    movabs $0xba284e6c82a0c6e4, %r10\n"
    "    movq %xmm9, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm9, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x800, %eax\n"
    "1:\n"
    "    movabs $0xcd2f496b85a7c1e3, %r10\n"
    "    movq %xmm10, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm10, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x1000, %eax\n"
    "1:\n"
    "    movabs $0xdc2e486a84a6c0e2, %r10\n"
    "    movq %xmm11, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm11, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x2000, %eax\n"
    "1:\n"
    "    movabs $0xef2d4b6987a5c3e1, %r10\n"
    "    movq %xmm12, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm12, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x4000, %eax\n"
    "1:\n"
    "    movabs $0xfe2c4a6886a4c2e0, %r10\n"
    "    movq %xmm13, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm13, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x8000, %eax\n"
    "1:\n"
    "    movabs $0x1133557799bbddff, %r10\n"
    "    movq %xmm14, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm14, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x10000, %eax\n"
    "1:\n"
    "    movabs $0x32547698badcfe, %r10\n"
    "    movq %xmm15, %r11\n"
    "    cmp %r10, %r11\n"
    "    jne 2f\n"
    "    pextrq $1, %xmm15, %r11\n"
    "    cmp %r10, %r11\n"
    "    je 1f\n"
    "2:  or $0x20000, %eax\n"
    "1:\n"
    "    pop %r15\n"
    "    pop %r14\n"
    "    pop %r13\n"
    "    pop %r12\n"
    "    pop %rbx\n"
    "    pop %rbp\n"
    "    ret\n"
    ".size lyrRunWithRegisterCheck, .-lyrRunWithRegisterCheck\n"
);

// The index is the bit number in the mask built by the assembly, from RBX at 0x1 to XMM15 at
// 0x20000. The two orders must change together.
constexpr const char* kCheckedRegisters[] = {"RBX",  "RBP",   "RSI",   "RDI",   "R12",   "R13",
                                             "R14",  "R15",   "XMM6",  "XMM7",  "XMM8",  "XMM9",
                                             "XMM10", "XMM11", "XMM12", "XMM13", "XMM14", "XMM15"};

// Turns a mask into names separated by spaces: 0x204 has bits 2 and 9 set and gives "RSI XMM7". A
// zero mask gives an empty string.
std::string Changed(uint32_t mask)
{
    std::string names;
    // The bound equals the number of names in the table and of bits the checker can set.
    for (int i = 0; i < 18; ++i)
        if (mask & (1u << i))
            names += std::string(names.empty() ? "" : " ") + kCheckedRegisters[i];
    return names;
}

// Slot 1 lies 8 bytes past the base, and its 1000 makes a load through the far base visible in the
// result.
uint64_t g_runRecord[4] = {0, 1000, 0, 0};
// The non-zero start makes the alignment check fail if the callee never runs.
uintptr_t g_calleeFrameAlignment = 1;

LYR_MS_ABI int64_t AddArguments(int64_t a, int64_t b)
{
    // With RSP 16-byte aligned at the CALL, the return address and the saved RBP bring the frame
    // address back to a multiple of 16, so 0 here means the generated frame kept the stack
    // aligned.
    g_calleeFrameAlignment = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & 15;
    return a + b;
}

// The tests write their routines at separate offsets of the code window, from 0 to 0x4000, so that
// they do not overlap.
class EmitterRunTest : public EmitterTest {
protected:
    // Moves the emitter to the given offset and returns that address as the entry point, so it
    // must be called before the first instruction is emitted.
    static uint8_t* Code(uint64_t offset)
    {
        uint8_t* code = CodeRegion::address(CodeRegion::kVu1CodeOffset + offset);
        xSetPtr(code);
        return code;
    }
    // The range ends at the emitter's current pointer. Call this after the last instruction and
    // before the pointer is moved elsewhere.
    static void Finish(uint8_t* code)
    {
        __builtin___clear_cache(reinterpret_cast<char*>(code), reinterpret_cast<char*>(xGetPtr()));
    }
    // Runs the routine with a, b and c in RCX, RDX and R8. The result is all of RAX, so a routine
    // returning 32 bits relies on writes to EAX clearing the upper half.
    static void ExpectPreserved(const void* entry, uint64_t a, uint64_t b, uint64_t c, uint64_t expected)
    {
        uint64_t result = 0;
        const uint32_t changed = lyrRunWithRegisterCheck(entry, a, b, c, &result);
        // On failure the message names the registers that were lost instead of showing a bare
        // mask.
        EXPECT_EQ(changed, 0u) << Changed(changed);
        EXPECT_EQ(result, expected);
    }
};

TEST_F(EmitterRunTest, AFrameCallsAnMsAbiFunctionAndKeepsEveryPreservedRegister)
{
    // Without a mapped region there is no address to write code to, so the test stops here.
    ASSERT_NE(CodeRegion::base(), nullptr);
    // The base must be set before any code is emitted, because the encoding of g_runRecord's
    // address depends on it.
    xSetFarBase(g_runRecord);
    uint8_t* code = Code(0);
    {
        // RBP is saved as well, since the body below overwrites it.
        xScopedStackFrame frame(false, true, 0);
        // RBX is left out of this list because the ADD after the call still needs it as the far
        // base.
        for (const xRegister& reg : {RBP, RSI, RDI, R12, R13, R14, R15})
            xEmitMovImm64(reg, 0x5A5A5A5A5A5A);
        // XMM6 to XMM15 are zeroed, so the epilogue has to restore them from the stack.
        for (int i = 6; i < 16; ++i)
            xEmitSimd(xPXOR, xRegisterXmm[i], xRegisterXmm[i]);
        // Arguments arrive as (RCX, RDX) and leave exchanged.
        xEmitCall(&AddArguments, RDX, RCX);
        // The far base: [RBX + 8].
        xEmitAlu(xADD, RAX, xPtr64(&g_runRecord[1]));
        // With the last use of the base done, RBX can be destroyed too, which makes its
        // restoration observable.
        xEmitMovImm(RBX, 0);
    }
    // The epilogue emitted at the end of the scope contains no RET, and returning earlier would
    // leave the frame on the stack.
    xEmitRet();
    Finish(code);
    ASSERT_TRUE(Reports().empty());

    using Entry = int64_t(LYR_MS_ABI*)(int64_t, int64_t);
    const Entry entry = reinterpret_cast<Entry>(code);
    // 20 + 22 from the callee plus 1000 from the record.
    EXPECT_EQ(entry(20, 22), 1042);
    EXPECT_EQ(g_calleeFrameAlignment, 0u);
    ExpectPreserved(code, 5, 7, 0, 1012);
}

// A checker that reported no change for everything would let the other tests pass, so this routine
// damages one integer and one vector register on purpose.
TEST_F(EmitterRunTest, TheCheckerSeesARegisterThatIsNotPreserved)
{
    uint8_t* code = Code(0x4000);
    // Writing ESI clears all of RSI, and there is no frame to bring the old value back.
    xEmitMovImm(ESI, 0);
    xEmitSimd(xPXOR, XMM7, XMM7);
    xEmitMovImm(EAX, 3);
    xEmitRet();
    Finish(code);
    uint64_t result = 0;
    EXPECT_EQ(Changed(lyrRunWithRegisterCheck(code, 0, 0, 0, &result)), "RSI XMM7");
    EXPECT_EQ(result, 3u);
}

// Sums n down to 1 with the counter in ECX. It touches just RAX and RCX, which a callee may
// overwrite, and therefore needs no frame.
TEST_F(EmitterRunTest, ALoopClosedByPatchedForwardJumps)
{
    uint8_t* code = Code(0x1000);
    xEmitMovImm(EAX, 0);
    uint8_t* loop = xGetPtr();
    // The loop starts at the compare, so the exit condition is tested before the first addition
    // and n <= 0 returns 0.
    xEmitAlu(xCMP, ECX, 0);
    // The exit lies after the loop body, so its address is still unknown; the body is short enough
    // for a one-byte displacement.
    const xForwardJumpRecord done = xEmitForwardJump(1, xLE);
    xEmitAlu(xADD, EAX, ECX);
    xEmitIncDec(xDEC, ECX);
    xEmitJump(xAlways, loop);
    // The exit lands here, just behind the backward jump.
    xSetForwardJumpTarget(done);
    // If this jump were patched wrongly and fell through, the next instruction would turn the sum
    // into -1.
    const xForwardJumpRecord skip = xEmitForwardJump(4, xAlways);
    xEmitMovImm(EAX, -1);
    xSetForwardJumpTarget(skip);
    xEmitRet();
    Finish(code);
    ASSERT_TRUE(Reports().empty());

    using Entry = int32_t(LYR_MS_ABI*)(int32_t);
    const Entry sum = reinterpret_cast<Entry>(code);
    EXPECT_EQ(sum(10), 55);
    EXPECT_EQ(sum(0), 0);
    EXPECT_EQ(sum(-3), 0);
    // 100 * 101 / 2 = 5050.
    ExpectPreserved(code, 100, 0, 0, 5050);
}

// out = a + b, through registers that force the automatic move (SSE) and
// the source exchange (VEX).
void EmitVectorAdd()
{
    // The frame is needed because XMM9 is a preserved register that the code below overwrites. The
    // caller emits the RET once the epilogue is out.
    xScopedStackFrame frame(false, false, 0);
    xEmitLoadVector(xMOVAPS_MOVUPS, XMM1, xPtr128(RDX));
    xEmitLoadVector(xMOVAPS_MOVUPS, XMM9, xPtr128(R8));
    // In SSE, XMM1 is first copied to XMM2, since ADDPS overwrites its first operand. In VEX the
    // sources trade places, so that XMM9 no longer forces the three-byte prefix.
    xEmitSimd(xADDPS, XMM2, XMM1, XMM9);
    xEmitStoreVector(xMOVAPS_MOVUPS, xPtr128(RCX), XMM2);
    // The epilogue follows this move and must leave EAX alone.
    xEmitMovImm(EAX, 1);
}

TEST_F(EmitterRunTest, VectorAddInBothEncodings)
{
    for (const bool vex : {false, true}) {
        SCOPED_TRACE(vex ? "VEX" : "SSE");
        // Running a VEX instruction on a processor without AVX raises an invalid opcode fault, so
        // that pass is left out.
        if (vex && !__builtin_cpu_supports("avx")) {
            std::puts("no AVX: the VEX vector add is skipped");
            continue;
        }
        // This global selects the encoding at the time of emission, so it must be set before the
        // routine is generated.
        xEmitUseVex = vex ? 1 : 0;
        uint8_t* code = Code(vex ? 0x3000 : 0x2000);
        EmitVectorAdd();
        xEmitRet();
        Finish(code);

        alignas(16) float a[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        alignas(16) float b[4] = {0.5f, -2.0f, 10.0f, 100.0f};
        alignas(16) float out[4] = {};
        using Entry = int32_t(LYR_MS_ABI*)(float*, const float*, const float*);
        EXPECT_EQ(reinterpret_cast<Entry>(code)(out, a, b), 1);
        // These sums are exact in binary floating point, and -2 + 2 gives +0, so comparing raw
        // bytes is valid.
        const float expected[4] = {1.5f, 0.0f, 13.0f, 104.0f};
        EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0) << out[0] << " " << out[1] << " " << out[2] << " "
                                                               << out[3];
        // Clearing the output keeps the second run from passing on the first run's values.
        std::memset(out, 0, sizeof(out));
        // The pointers take the integer slots in the same order: out in RCX, a in RDX and b in R8.
        ExpectPreserved(code, reinterpret_cast<uintptr_t>(out), reinterpret_cast<uintptr_t>(a),
                        reinterpret_cast<uintptr_t>(b), 1);
        EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0);
    }
    EXPECT_TRUE(Reports().empty());
}

} // namespace
