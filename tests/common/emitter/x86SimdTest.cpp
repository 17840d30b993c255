// SSE and VEX forms of the one SIMD encoder, as byte tables.
#include "EmitterTestSupport.h"

namespace {

using namespace x86Emitter;
using namespace emitter_test;

// The alignment gives both cases that absolute addresses need: g_vector is 16-byte aligned, and
// g_vector + 1 is 4 bytes off.
alignas(16) float g_vector[8];

class SimdTest : public EmitterTest {
protected:
    // The SSE tests do not call this, so they need the flag to be 0 when they start.
    static void UseVex(bool on) { xEmitUseVex = on ? 1 : 0; }
};

TEST_F(SimdTest, VexFollowsTheVectorIsaLevel)
{
    // SSE4.1 is the one level here that selects the legacy encoding; AVX and the levels above it
    // select VEX.
    const struct {
        uint32_t level;
        uint8_t vex;
    } cases[] = {{VectorIsaSse41, 0}, {VectorIsaAvx, 1}, {VectorIsaAvx2, 1}, {VectorIsaAvx512f, 1}};
    for (const auto& c : cases) {
        VectorIsaInfo isa;
        isa.level = c.level;
        xEmitChooseEncoding(isa);
        EXPECT_EQ(xEmitUseVex, c.vex) << c.level;
    }
}

// A legacy SSE instruction overwrites its first operand. A three-operand request whose destination
// differs from the first source therefore needs a register move in front.
TEST_F(SimdTest, SseThreeOperandFormsMoveTheFirstSource)
{
    // When the destination is the second source, ADDPS swaps its operands instead of moving, as in
    // 1, 2, 1. The inserted move follows the data type: MOVAPS for ADDPS, MOVAPD for MINPD, MOVDQA
    // for PADDD. PSHUFD has a single source and needs none. MOVSS replaces just the lowest lane,
    // so with both sources equal to XMM2 the result is simply XMM2 and one MOVAPS is enough.
    // VZEROUPPER has no legacy form and keeps its VEX bytes here.
    ExpectBytes({
        {"ADDPS 1, 2, 3", [] { xEmitSimd(xADDPS, XMM1, XMM2, XMM3); }, {0x0F, 0x28, 0xCA, 0x0F, 0x58, 0xCB}},
        {"ADDPS 1, 2, 1 exchanges", [] { xEmitSimd(xADDPS, XMM1, XMM2, XMM1); }, {0x0F, 0x58, 0xCA}},
        {"ADDPS 1, 1, 3", [] { xEmitSimd(xADDPS, XMM1, XMM3); }, {0x0F, 0x58, 0xCB}},
        {"MINPD moves as double", [] { xEmitSimd(xMINPD, XMM1, XMM2, XMM3); },
         {0x66, 0x0F, 0x28, 0xCA, 0x66, 0x0F, 0x5D, 0xCB}},
        {"PADDD moves as integer", [] { xEmitSimd(xPADDD, XMM9, XMM2, XMM3); },
         {0x66, 0x44, 0x0F, 0x6F, 0xCA, 0x66, 0x44, 0x0F, 0xFE, 0xCB}},
        {"PMINSD 0F 38", [] { xEmitSimd(xPMINSD, XMM1, XMM10); }, {0x66, 0x41, 0x0F, 0x38, 0x39, 0xCA}},
        {"PSHUFD single source", [] { xEmitSimd(xPSHUFD, XMM0, XMM1, uint8_t{0x1B}); },
         {0x66, 0x0F, 0x70, 0xC1, 0x1B}},
        {"PSRLD 2, 3, 4", [] { xEmitSimdShift(xPSRLD, XMM2, XMM3, 4); },
         {0x66, 0x0F, 0x6F, 0xD3, 0x66, 0x0F, 0x72, 0xD2, 0x04}},
        {"PSLLQ by register", [] { xEmitSimdShift(xPSLLQ, XMM2, XMM2, XMM3); }, {0x66, 0x0F, 0xF3, 0xD3}},
        {"MOVQ XMM0, RAX", [] { xEmitMovq(XMM0, RAX); }, {0x66, 0x48, 0x0F, 0x6E, 0xC0}},
        {"MOVD EAX, XMM1", [] { xEmitMovd(EAX, XMM1); }, {0x66, 0x0F, 0x7E, 0xC8}},
        {"MOVD XMM1, [RAX]", [] { xEmitMovd(XMM1, xPtr32(RAX)); }, {0x66, 0x0F, 0x6E, 0x08}},
        {"MOVQ [RAX], XMM1", [] { xEmitMovq(xPtr64(RAX), XMM1); }, {0x66, 0x48, 0x0F, 0x7E, 0x08}},
        {"MOVAPS 0, 8", [] { xEmitMovaps(XMM0, XMM8); }, {0x41, 0x0F, 0x28, 0xC0}},
        {"MOVAPS 1, 1", [] { xEmitMovaps(XMM1, XMM1); }, {}},
        {"MOVSS 1, 2, 3", [] { xEmitMovss(XMM1, XMM2, XMM3); }, {0x0F, 0x28, 0xCA, 0xF3, 0x0F, 0x10, 0xCB}},
        {"MOVSS 1, 2, 2 is a full move", [] { xEmitMovss(XMM1, XMM2, XMM2); }, {0x0F, 0x28, 0xCA}},
        {"CMPLTPS", [] { xEmitCmpps(XMM1, XMM1, XMM2, xCmpLT); }, {0x0F, 0xC2, 0xCA, 0x01}},
        {"MOVMSKPS R8D, XMM1", [] { xEmitMovmskps(R8D, XMM1); }, {0x44, 0x0F, 0x50, 0xC1}},
        {"EXTRACTPS [RAX], XMM1, 2", [] { xEmitExtractps(xPtr32(RAX), XMM1, 2); },
         {0x66, 0x0F, 0x3A, 0x17, 0x08, 0x02}},
        {"LDMXCSR [RAX]", [] { xEmitLdmxcsr(xPtr32(RAX)); }, {0x0F, 0xAE, 0x10}},
        {"VZEROUPPER", [] { xEmitVzeroupper(); }, {0xC5, 0xF8, 0x77}},
    });
    EXPECT_TRUE(Reports().empty());
}

TEST_F(SimdTest, SseMemoryForms)
{
    const uint8_t* at = g_emitBuffer;
    // ADDPS is commutative, so the memory operand is loaded into XMM1 and XMM2 is added. SUBPS is
    // not, so XMM2 is copied first and memory subtracted from it. For PSHUFD the RIP displacement
    // counts from the end of the whole instruction: 4 bytes, 4 of displacement and the trailing
    // immediate make 9.
    ExpectBytes({
        {"ADDPS 1, 2, [RAX] loads first", [] { xEmitSimd(xADDPS, XMM1, XMM2, xPtr128(RAX)); },
         {0x0F, 0x28, 0x08, 0x0F, 0x58, 0xCA}},
        {"SUBPS 1, 2, [RAX] moves first", [] { xEmitSimd(xSUBPS, XMM1, XMM2, xPtr128(RAX)); },
         {0x0F, 0x28, 0xCA, 0x0F, 0x5C, 0x08}},
        {"PSHUFD RIP-relative with imm", [] { xEmitSimd(xPSHUFD, XMM0, xPtr128(g_vector), uint8_t{0x1B}); },
         Concat(Concat({0x66, 0x0F, 0x70, 0x05}, Rel32(g_vector, at + 9)), {0x1B})},
    });
}

// The single-precision moves are used for integer and double records too, because they move the
// same 128 bits and are one byte shorter without the 0x66 prefix.
TEST_F(SimdTest, SseLoadsAndStoresUseMovapsOrMovups)
{
    const uint8_t* at = g_emitBuffer;
    // A record that names both forms picks by address: the aligned move for an absolute address
    // divisible by 16, the unaligned one for a misaligned address or one based on a register,
    // whose value is unknown at emission. A record that names one form is followed as it is, so
    // MOVDQU stays unaligned even on g_vector, and MOVAPD stays aligned on RSP + 16.
    ExpectBytes({
        {"MOVDQA record", [] { xEmitLoadVector(xMOVDQA, XMM1, xPtr128(RAX)); }, {0x0F, 0x28, 0x08}},
        {"MOVAPS/MOVUPS record, register-based", [] { xEmitLoadVector(xMOVAPS_MOVUPS, XMM1, xPtr128(RAX)); },
         {0x0F, 0x10, 0x08}},
        {"MOVDQA/MOVDQU record, aligned absolute",
         [] { xEmitLoadVector(xMOVDQA_MOVDQU, XMM1, xPtr128(g_vector)); },
         Concat({0x0F, 0x28, 0x0D}, Rel32(g_vector, at + 7))},
        {"MOVAPS/MOVUPS record, misaligned absolute",
         [] { xEmitLoadVector(xMOVAPS_MOVUPS, XMM1, xPtr128(g_vector + 1)); },
         Concat({0x0F, 0x10, 0x0D}, Rel32(g_vector + 1, at + 7))},
        {"MOVDQU record stays unaligned", [] { xEmitLoadVector(xMOVDQU, XMM1, xPtr128(g_vector)); },
         Concat({0x0F, 0x10, 0x0D}, Rel32(g_vector, at + 7))},
        {"store, register-based", [] { xEmitStoreVector(xMOVDQA_MOVDQU, xPtr128(RAX), XMM9); },
         {0x44, 0x0F, 0x11, 0x08}},
        {"store, MOVAPD record", [] { xEmitStoreVector(xMOVAPD, xPtr128(RSP + 16), XMM6); },
         {0x0F, 0x29, 0x74, 0x24, 0x10}},
        {"MOVSS load", [] { xEmitMovssLoad(XMM1, xPtr32(RAX)); }, {0xF3, 0x0F, 0x10, 0x08}},
        {"MOVSS store", [] { xEmitMovssStore(xPtr32(RAX), XMM1); }, {0xF3, 0x0F, 0x11, 0x08}},
        {"MOVHPS store", [] { xEmitSimdStore(xMOVHPS, xPtr64(RAX), XMM1); }, {0x0F, 0x17, 0x08}},
    });
}

// For XMM1 = XMM2 - XMM1, copying XMM2 into XMM1 first would lose the value to be subtracted, and
// subtraction does not allow the operands to be exchanged.
TEST_F(SimdTest, SseReportsAMoveThatWouldDestroyTheSecondSource)
{
    Emit([] { xEmitSimd(xSUBPS, XMM1, XMM2, XMM1); });
    // The reference below needs one report to exist, so a missing one stops the test here.
    ASSERT_EQ(Reports().size(), 1u);
    const std::string& text = Reports()[0];
    EXPECT_NE(text.find("SSE4 auto mov would destroy the second source!"), std::string::npos) << text;
    EXPECT_NE(text.find("common/emitter/x86Simd.cpp"), std::string::npos) << text;
    EXPECT_NE(text.find("EmitSIMDImpl"), std::string::npos) << text;
}

// VEX instructions name a separate destination, so the extra moves of the SSE forms disappear and
// the interest shifts to prefix length.
TEST_F(SimdTest, VexFormsTakeThreeOperandsAndPreferTheTwoBytePrefix)
{
    UseVex(true);
    // The two-byte prefix C5 can extend the ModRM reg field but not rm, so XMM9 as last operand
    // would need C4. ADDPS avoids that by exchanging its sources, while SUBPS cannot. MOVAPS 0, 8
    // and MOVSS 1, 2, 9 use the store opcode, which puts the high register in reg. PMINSD, in the
    // 0F 38 map, and the 64-bit MOVQ need C4 in any case. YMM operands differ by the length bit,
    // as in EC against E8 for ADDPS.
    ExpectBytes({
        {"ADDPS 1, 2, 3", [] { xEmitSimd(xADDPS, XMM1, XMM2, XMM3); }, {0xC5, 0xE8, 0x58, 0xCB}},
        {"ADDPS 1, 2, 9 exchanges", [] { xEmitSimd(xADDPS, XMM1, XMM2, XMM9); }, {0xC5, 0xB0, 0x58, 0xCA}},
        {"SUBPS 1, 2, 9 cannot", [] { xEmitSimd(xSUBPS, XMM1, XMM2, XMM9); }, {0xC4, 0xC1, 0x68, 0x5C, 0xC9}},
        {"SUBPS 1, 2, 1 needs no move", [] { xEmitSimd(xSUBPS, XMM1, XMM2, XMM1); }, {0xC5, 0xE8, 0x5C, 0xC9}},
        {"PMINSD 0F 38", [] { xEmitSimd(xPMINSD, XMM1, XMM2, XMM3); }, {0xC4, 0xE2, 0x69, 0x39, 0xCB}},
        {"PSHUFD", [] { xEmitSimd(xPSHUFD, XMM0, XMM1, uint8_t{0x1B}); }, {0xC5, 0xF9, 0x70, 0xC1, 0x1B}},
        {"PSRLD 2, 3, 4", [] { xEmitSimdShift(xPSRLD, XMM2, XMM3, 4); }, {0xC5, 0xE9, 0x72, 0xD3, 0x04}},
        {"MOVQ XMM0, RAX", [] { xEmitMovq(XMM0, RAX); }, {0xC4, 0xE1, 0xF9, 0x6E, 0xC0}},
        {"MOVD XMM0, EAX", [] { xEmitMovd(XMM0, EAX); }, {0xC5, 0xF9, 0x6E, 0xC0}},
        {"MOVAPS 0, 8 stores", [] { xEmitMovaps(XMM0, XMM8); }, {0xC5, 0x78, 0x29, 0xC0}},
        {"MOVAPS 8, 0 loads", [] { xEmitMovaps(XMM8, XMM0); }, {0xC5, 0x78, 0x28, 0xC0}},
        {"MOVAPS YMM1, YMM2", [] { xEmitMovaps(YMM1, YMM2); }, {0xC5, 0xFC, 0x28, 0xCA}},
        {"MOVSS 1, 2, 3", [] { xEmitMovss(XMM1, XMM2, XMM3); }, {0xC5, 0xEA, 0x10, 0xCB}},
        {"MOVSS 1, 2, 9 stores", [] { xEmitMovss(XMM1, XMM2, XMM9); }, {0xC5, 0x6A, 0x11, 0xC9}},
        {"ADDPS YMM", [] { xEmitSimd(xADDPS, YMM1, YMM2, YMM3); }, {0xC5, 0xEC, 0x58, 0xCB}},
        {"ADDPS [R8]", [] { xEmitSimd(xADDPS, XMM1, XMM2, xPtr128(R8)); }, {0xC4, 0xC1, 0x68, 0x58, 0x08}},
        {"MOVDQA record keeps its form", [] { xEmitLoadVector(xMOVDQA, XMM1, xPtr128(RAX)); },
         {0xC5, 0xF9, 0x6F, 0x08}},
        {"MOVDQA/MOVDQU store, register-based", [] { xEmitStoreVector(xMOVDQA_MOVDQU, xPtr128(RAX), XMM1); },
         {0xC5, 0xFA, 0x7F, 0x08}},
        {"LDMXCSR", [] { xEmitLdmxcsr(xPtr32(RAX)); }, {0xC5, 0xF8, 0xAE, 0x10}},
    });
    EXPECT_TRUE(Reports().empty());
}

} // namespace
