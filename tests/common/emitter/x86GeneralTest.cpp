// General-purpose forms, jumps, calls and the entry frame, as byte tables.
#include "EmitterTestSupport.h"

namespace {

using namespace x86Emitter;
using namespace emitter_test;

// Only the address of this buffer is used here. It serves as the far base and as a data address
// close to the near code buffer.
alignas(16) uint8_t g_record[256];

// Its address supplies the target of the expected CALL displacements in the argument and far-call
// tables.
LYR_MS_ABI int32_t Callee(int32_t a, int32_t b)
{
    return a - b;
}

// Each row holds a label, a lambda that emits one form, and the exact bytes expected. An empty
// byte list means the emitter must write nothing at all, as for a MOV of a register onto itself.
TEST_F(EmitterTest, MovesAndImmediates)
{
    // The immediate rows pin the shortest encoding that is still correct. Zero becomes XOR, which
    // changes flags, so the third argument forces the five-byte MOV. For RAX, -1 uses the
    // sign-extended imm32, while 0x80000000 uses the 32-bit MOV because sign extension would fill
    // the upper half with ones. 2^33 fits neither and takes all eight bytes. AH is cleared with a
    // byte XOR, since a wider one would also wipe the rest of EAX. SIL needs the bare 0x40 prefix,
    // because without it the same opcode names DH.
    ExpectBytes({
        {"MOV EAX, EAX is omitted", [] { xEmitMov(EAX, EAX); }, {}},
        {"MOV RAX, RCX", [] { xEmitMov(RAX, RCX); }, {0x48, 0x89, 0xC8}},
        {"MOV [RAX], CL", [] { xEmitMov(xPtr8(RAX), CL); }, {0x88, 0x08}},
        {"MOV AX, [RAX]", [] { xEmitMov(AX, xPtr16(RAX)); }, {0x66, 0x8B, 0x00}},
        {"MOV BYTE [RAX], 5", [] { xEmitMov(xPtr8(RAX), 5); }, {0xC6, 0x00, 0x05}},
        {"MOV WORD [RAX], 0x1234", [] { xEmitMov(xPtr16(RAX), 0x1234); }, {0x66, 0xC7, 0x00, 0x34, 0x12}},
        {"MOV DWORD [R8], 7", [] { xEmitMov(xPtr32(R8), 7); }, {0x41, 0xC7, 0x00, 7, 0, 0, 0}},
        {"MOV QWORD [RAX], -1", [] { xEmitMov(xPtr64(RAX), -1); }, {0x48, 0xC7, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"MovImm EAX, 0", [] { xEmitMovImm(EAX, 0); }, {0x31, 0xC0}},
        {"MovImm EAX, 0 keeping flags", [] { xEmitMovImm(EAX, 0, true); }, {0xB8, 0, 0, 0, 0}},
        {"MovImm RAX, -1", [] { xEmitMovImm(RAX, -1); }, {0x48, 0xC7, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"MovImm RAX, 0x80000000", [] { xEmitMovImm(RAX, 0x80000000); }, {0xB8, 0, 0, 0, 0x80}},
        {"MovImm R9, 0", [] { xEmitMovImm(R9, 0); }, {0x45, 0x31, 0xC9}},
        {"MovImm AH, 0 clears AH only", [] { xEmitMovImm(AH, 0); }, {0x30, 0xE4}},
        {"MovImm SIL, 5", [] { xEmitMovImm(SIL, 5); }, {0x40, 0xB6, 0x05}},
        {"MovImm R10W, 0x1234", [] { xEmitMovImm(R10W, 0x1234); }, {0x66, 0x41, 0xBA, 0x34, 0x12}},
        {"MovImm RAX, 2^33 takes 8 bytes", [] { xEmitMovImm(RAX, INT64_C(1) << 33); },
         {0x48, 0xB8, 0, 0, 0, 0, 2, 0, 0, 0}},
        {"MovImm64 RAX, 2^33", [] { xEmitMovImm64(RAX, INT64_C(1) << 33); }, {0x48, 0xB8, 0, 0, 0, 0, 2, 0, 0, 0}},
        {"MovImm64 R9, 0xFFFFFFFF", [] { xEmitMovImm64(R9, 0xFFFFFFFF); }, {0x41, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"MovImm64 RAX, -2^31", [] { xEmitMovImm64(RAX, INT32_MIN); }, {0x48, 0xC7, 0xC0, 0, 0, 0, 0x80}},
        {"MOVZX EAX, CX", [] { xEmitMovExtend(EAX, CX, false); }, {0x0F, 0xB7, 0xC1}},
        {"MOVZX RAX, CX", [] { xEmitMovExtend(RAX, CX, false); }, {0x48, 0x0F, 0xB7, 0xC1}},
        {"MOVSX R8D, WORD [RAX]", [] { xEmitMovExtend(R8D, xPtr16(RAX), true); }, {0x44, 0x0F, 0xBF, 0x00}},
        {"MOVSXD RAX, ECX", [] { xEmitMovsxd(RAX, ECX); }, {0x48, 0x63, 0xC1}},
        {"MOVSXD R9, [RAX]", [] { xEmitMovsxd(R9, xPtr32(RAX)); }, {0x4C, 0x63, 0x08}},
    });
}

// By default a LEA may be replaced by MOV, ADD or SHL, which overwrite flags. A caller that emits
// LEA between a compare and its branch must pass true as the last argument.
TEST_F(EmitterTest, LeaIsRewrittenWhenFlagsMayChange)
{
    // For [RCX + 4] the default is MOV EAX, ECX then ADD EAX, 4; keeping flags gives the real LEA,
    // 8D 41 04. A plain [RCX] can be a MOV in both modes because MOV leaves flags alone. RCX + RAX
    // into RCX collapses to one ADD, while with RAX, the index, as destination the LEA stays. RAX
    // x 3 is encoded as RAX + RAX x 2, since an index scale can only be 1, 2, 4 or 8.
    ExpectBytes({
        {"[RCX + 4]", [] { xEmitLea(EAX, xPtr32(RCX + 4)); }, {0x89, 0xC8, 0x83, 0xC0, 0x04}},
        {"[RCX + 4] keeping flags", [] { xEmitLea(EAX, xPtr32(RCX + 4), true); }, {0x8D, 0x41, 0x04}},
        {"[RCX] keeping flags", [] { xEmitLea(EAX, xPtr32(RCX), true); }, {0x89, 0xC8}},
        {"[RCX + RAX] into RCX", [] { xEmitLea(RCX, xPtr64(RCX + RAX)); }, {0x48, 0x01, 0xC1}},
        {"[RCX + RAX] into RAX stays", [] { xEmitLea(RAX, xPtr64(RCX + RAX)); }, {0x48, 0x8D, 0x04, 0x01}},
        {"[RCX x 4]", [] { xEmitLea(EAX, xPtr32(RCX * 4)); }, {0x89, 0xC8, 0xC1, 0xE0, 0x02}},
        {"[RSP + 16]", [] { xEmitLea(RAX, xPtr64(RSP + 16)); }, {0x48, 0x89, 0xE0, 0x48, 0x83, 0xC0, 0x10}},
        {"[RSP + 16] keeping flags", [] { xEmitLea(RAX, xPtr64(RSP + 16), true); },
         {0x48, 0x8D, 0x44, 0x24, 0x10}},
        {"[RSP] keeping flags", [] { xEmitLea(RAX, xPtr64(RSP), true); }, {0x48, 0x89, 0xE0}},
        {"[0x1000]", [] { xEmitLea(EAX, xPtr32(reinterpret_cast<void*>(0x1000))); }, {0xB8, 0x00, 0x10, 0, 0}},
        {"[RAX x 3]", [] { xEmitLea(EAX, xPtr32(RAX * 3)); }, {0x8D, 0x04, 0x40}},
    });
}

// The rows cover the choice between imm8, accumulator and full immediate forms, because several
// encodings of the same operation are valid and just one of them is accepted here.
TEST_F(EmitterTest, AluShiftGroup3TestAndIncDec)
{
    // An immediate from -128 to 127 uses the sign-extended byte form: 32 fits, but 160 (0xA0)
    // would be read back as -96 and so takes four bytes. Larger values on AL, AX, EAX or RAX use
    // the accumulator opcode without a ModRM byte. ADC EAX, -1 still prefers the three-byte imm8
    // form over the five-byte accumulator one. TEST has no sign-extended byte form, so TEST ECX, 1
    // carries a full imm32. A shift by 0 emits nothing, and a shift by 1 has its own opcode
    // without a count byte.
    ExpectBytes({
        {"ADD RSP, 32", [] { xEmitAlu(xADD, RSP, 32); }, {0x48, 0x83, 0xC4, 0x20}},
        {"SUB RSP, 160", [] { xEmitAlu(xSUB, RSP, 160); }, {0x48, 0x81, 0xEC, 0xA0, 0, 0, 0}},
        {"CMP EAX, 0x1000", [] { xEmitAlu(xCMP, EAX, 0x1000); }, {0x3D, 0x00, 0x10, 0, 0}},
        {"CMP RAX, 0x1000", [] { xEmitAlu(xCMP, RAX, 0x1000); }, {0x48, 0x3D, 0x00, 0x10, 0, 0}},
        {"OR AX, 0x1000", [] { xEmitAlu(xOR, AX, 0x1000); }, {0x66, 0x0D, 0x00, 0x10}},
        {"ADD AL, 5", [] { xEmitAlu(xADD, AL, 5); }, {0x04, 0x05}},
        {"AND CL, 0x7F", [] { xEmitAlu(xAND, CL, 0x7F); }, {0x80, 0xE1, 0x7F}},
        {"XOR R8, 0x1000", [] { xEmitAlu(xXOR, R8, 0x1000); }, {0x49, 0x81, 0xF0, 0x00, 0x10, 0, 0}},
        {"ADC EAX, -1", [] { xEmitAlu(xADC, EAX, -1); }, {0x83, 0xD0, 0xFF}},
        {"ADD ECX, EDX", [] { xEmitAlu(xADD, ECX, EDX); }, {0x01, 0xD1}},
        {"SBB R9, RAX", [] { xEmitAlu(xSBB, R9, RAX); }, {0x49, 0x19, 0xC1}},
        {"SUB EAX, [RCX]", [] { xEmitAlu(xSUB, EAX, xPtr32(RCX)); }, {0x2B, 0x01}},
        {"ADD [RCX], EAX", [] { xEmitAlu(xADD, xPtr32(RCX), EAX); }, {0x01, 0x01}},
        {"CMP DWORD [RAX], 1", [] { xEmitAlu(xCMP, xPtr32(RAX), 1); }, {0x83, 0x38, 0x01}},
        {"CMP BYTE [RAX], 1", [] { xEmitAlu(xCMP, xPtr8(RAX), 1); }, {0x80, 0x38, 0x01}},
        {"ADD DWORD [RAX], 0x1000", [] { xEmitAlu(xADD, xPtr32(RAX), 0x1000); }, {0x81, 0x00, 0x00, 0x10, 0, 0}},
        {"SHL EAX, 0", [] { xEmitShift(xSHL, EAX, 0); }, {}},
        {"SHL EAX, 1", [] { xEmitShift(xSHL, EAX, 1); }, {0xD1, 0xE0}},
        {"SHR CL, 1", [] { xEmitShift(xSHR, CL, 1); }, {0xD0, 0xE9}},
        {"SAR R9, 3", [] { xEmitShift(xSAR, R9, 3); }, {0x49, 0xC1, 0xF9, 0x03}},
        {"ROL AX, 4", [] { xEmitShift(xROL, AX, 4); }, {0x66, 0xC1, 0xC0, 0x04}},
        {"NEG EAX", [] { xEmitGroup3(xNEG, EAX); }, {0xF7, 0xD8}},
        {"NOT R8B", [] { xEmitGroup3(xNOT, R8B); }, {0x41, 0xF6, 0xD0}},
        {"IDIV ECX", [] { xEmitGroup3(xIDIV, ECX); }, {0xF7, 0xF9}},
        {"TEST EAX, 0x10", [] { xEmitTest(EAX, 0x10); }, {0xA9, 0x10, 0, 0, 0}},
        {"TEST AL, 1", [] { xEmitTest(AL, 1); }, {0xA8, 0x01}},
        {"TEST ECX, 1", [] { xEmitTest(ECX, 1); }, {0xF7, 0xC1, 0x01, 0, 0, 0}},
        {"TEST RDX, 1", [] { xEmitTest(RDX, 1); }, {0x48, 0xF7, 0xC2, 0x01, 0, 0, 0}},
        {"TEST BYTE [RAX], 1", [] { xEmitTest(xPtr8(RAX), 1); }, {0xF6, 0x00, 0x01}},
        {"INC EAX", [] { xEmitIncDec(xINC, EAX); }, {0xFF, 0xC0}},
        {"DEC CL", [] { xEmitIncDec(xDEC, CL); }, {0xFE, 0xC9}},
        {"INC R12", [] { xEmitIncDec(xINC, R12); }, {0x49, 0xFF, 0xC4}},
        {"PUSH RBX", [] { xEmitPush(RBX); }, {0x53}},
        {"PUSH R12", [] { xEmitPush(R12); }, {0x41, 0x54}},
        {"POP R15", [] { xEmitPop(R15); }, {0x41, 0x5F}},
        {"RET", [] { xEmitRet(); }, {0xC3}},
        {"CALL RAX", [] { xEmitCallIndirect(RAX); }, {0xFF, 0xD0}},
        {"JMP R11", [] { xEmitJumpIndirect(R11); }, {0x41, 0xFF, 0xE3}},
        {"CALL [RAX]", [] { xEmitCallIndirect(xPtr64(RAX)); }, {0xFF, 0x10}},
        {"JMP [RCX + 8]", [] { xEmitJumpIndirect(xPtr64(RCX + 8)); }, {0xFF, 0x61, 0x08}},
    });
}

TEST_F(EmitterTest, JumpsChooseTheShortFormWhenItReaches)
{
    // Starting 256 bytes in keeps the backward target at -200 inside the buffer.
    uint8_t* at = g_emitBuffer + 256;
    // Displacements count from the end of the instruction. JMP +100 is two bytes long, so it
    // stores 98 (0x62). JMP +200 would need 198, beyond a signed byte, so it takes the five-byte
    // form and stores 195 (0xC3); the six-byte JE stores 194 (0xC2). A slid jump lowers the short
    // displacement by the bytes saved over the near form: 98 - 3 = 0x5F for JMP and 98 - 4 = 0x5E
    // for JE.
    ExpectBytes(
        {
            {"JMP +100", [&] { xEmitJump(xAlways, at + 100); }, {0xEB, 0x62}},
            {"JMP +200", [&] { xEmitJump(xAlways, at + 200); }, {0xE9, 0xC3, 0, 0, 0}},
            {"JE +100", [&] { xEmitJump(xE, at + 100); }, {0x74, 0x62}},
            {"JE +200", [&] { xEmitJump(xE, at + 200); }, {0x0F, 0x84, 0xC2, 0, 0, 0}},
            {"JNE -10", [&] { xEmitJump(xNE, at - 10); }, {0x75, 0xF4}},
            {"JMP -200", [&] { xEmitJump(xAlways, at - 200); }, {0xE9, 0x33, 0xFF, 0xFF, 0xFF}},
            {"slid JMP +100", [&] { xEmitJumpSlide(xAlways, at + 100, true); }, {0xEB, 0x5F}},
            {"slid JE +100", [&] { xEmitJumpSlide(xE, at + 100, true); }, {0x74, 0x5E}},
            {"JMP via CallDirect", [&] { xEmitCallDirect(1, at + 100); }, {0xEB, 0x62}},
            {"CALL +200", [&] { xEmitCallDirect(0, at + 200); }, {0xE8, 0xC3, 0, 0, 0}},
            {"JE rel32", [] { xEmitJeRel32(0x11223344); }, {0x0F, 0x84, 0x44, 0x33, 0x22, 0x11}},
            {"JNE rel32", [] { xEmitJneRel32(0); }, {0x0F, 0x85, 0, 0, 0, 0}},
            {"JMP rel32", [] { xEmitJumpRel32(xAlways, -5); }, {0xE9, 0xFB, 0xFF, 0xFF, 0xFF}},
            {"short forward JMP", [] {
                 // The target is not known yet, so the displacement is patched once three one-byte
                 // NOPs have been written, which gives 3.
                 const xForwardJumpRecord jump = xEmitForwardJump(1, xAlways);
                 xWrite8(0x90);
                 xWrite8(0x90);
                 xWrite8(0x90);
                 xSetForwardJumpTarget(jump);
             },
             {0xEB, 0x03, 0x90, 0x90, 0x90}},
            {"long forward JNE", [] {
                 // Size 4 reserves a 32-bit displacement. One NOP follows the jump, so the patched
                 // value is 1.
                 const xForwardJumpRecord jump = xEmitForwardJump(4, xNE);
                 xWrite8(0x90);
                 xSetForwardJumpTarget(jump);
             },
             {0x0F, 0x85, 0x01, 0, 0, 0, 0x90}},
        },
        at);
    // Inverting swaps a condition with its opposite; the unconditional jump has none and comes
    // back unchanged.
    EXPECT_EQ(xInvertCondition(xE), xNE);
    EXPECT_EQ(xInvertCondition(xLE), xG);
    EXPECT_EQ(xInvertCondition(xAlways), xAlways);

    // The pointer is put back to a known place so the returned addresses can be predicted.
    xSetPtr(at);
    // The return value points at the displacement field, just past the two opcode bytes 0F 84,
    // which lets a caller patch it later.
    EXPECT_EQ(xEmitJeRel32(0), at + 2);
    xSetPtr(at);
    const xForwardJumpRecord record = xEmitForwardJump(4, xAlways);
    // The record keeps the address after the jump, one opcode byte plus four displacement bytes,
    // because the distance to the target is measured from there.
    EXPECT_EQ(record.end, at + 5);
    EXPECT_EQ(record.size, 4);
    EXPECT_TRUE(Reports().empty());
}

// A one-byte displacement reaches at most 127 bytes forward. A distance of 128 stored in that byte
// would read as -128 and send the jump backwards, so patching has to refuse it.
TEST_F(EmitterTest, AShortForwardJumpBeyond127BytesIsReportedNotTruncated)
{
    // Byte 0 holds the opcode and byte 1 the displacement. The marker placed there shows whether
    // patching wrote anything.
    g_emitBuffer[1] = 0xAA;
    Emit([] {
        const xForwardJumpRecord jump = xEmitForwardJump(1, xE);
        xAdvancePtr(128);
        xSetForwardJumpTarget(jump);
    });
    // This has to be an ASSERT, since the next line indexes the first report.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].find("short forward jump beyond 127 bytes"), std::string::npos);
    EXPECT_EQ(g_emitBuffer[1], 0xAA);

    // The old report is dropped so that the boundary case is judged on its own.
    Reports().clear();
    Emit([] {
        const xForwardJumpRecord jump = xEmitForwardJump(1, xE);
        // 127 is the largest distance that fits, so it must be patched in without a report.
        xAdvancePtr(127);
        xSetForwardJumpTarget(jump);
    });
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(g_emitBuffer[1], 127);
}

// The Windows x64 convention takes the first two integer arguments in RCX and RDX. Moves into them
// must be ordered so that no source is overwritten before it has been read.
TEST_F(EmitterTest, CallsMoveTheirArgumentsIntoRcxAndRdx)
{
    const uint8_t* at = g_emitBuffer;
    // The length is the number of bytes from the start of the sequence to the end of the CALL,
    // because rel32 counts from there. With four bytes of moves before the five-byte CALL it is 9.
    auto callFrom = [&](size_t length) { return Concat({0xE8}, Rel32(reinterpret_cast<void*>(&Callee), at + length)); };
    // EDX, ECX is a cycle, broken by PUSH RDX, MOV EDX, ECX, POP RCX. For RAX, RCX the second
    // argument moves first, because RCX is still its source. EAX, EBX has no overlap and keeps the
    // natural order. A zero argument is made with XOR ECX, ECX after R8 has been copied to RDX.
    ExpectBytes({
        {"no argument", [] { xEmitCall(&Callee); }, callFrom(5)},
        {"ECX, EDX in place", [] { xEmitCall(&Callee, ECX, EDX); }, callFrom(5)},
        {"EDX, ECX swap through the stack", [] { xEmitCall(&Callee, EDX, ECX); },
         Concat({0x52, 0x89, 0xCA, 0x59}, callFrom(9))},
        {"EAX, EBX", [] { xEmitCall(&Callee, EAX, EBX); }, Concat({0x89, 0xC1, 0x89, 0xDA}, callFrom(9))},
        {"RAX, RCX", [] { xEmitCall(&Callee, RAX, RCX); },
         Concat({0x48, 0x89, 0xCA, 0x48, 0x89, 0xC1}, callFrom(11))},
        {"one register", [] { xEmitCall(&Callee, R8D); }, Concat({0x44, 0x89, 0xC1}, callFrom(8))},
        {"0 and R8", [] { xEmitCall(&Callee, 0, R8); }, Concat({0x4C, 0x89, 0xC2, 0x31, 0xC9}, callFrom(10))},
        {"immediate 5", [] { xEmitCall(&Callee, 5); }, Concat({0xB9, 5, 0, 0, 0}, callFrom(10))},
        {"memory", [] { xEmitCall(&Callee, xPtr32(RAX)); }, Concat({0x8B, 0x08}, callFrom(7))},
    });
}

TEST_F(EmitterTest, FarCallsAndAddressLoadsGoThroughTheFarBase)
{
    uint8_t* far = FarCodePage();
    ASSERT_NE(far, nullptr);
    const intptr_t callee = reinterpret_cast<intptr_t>(&Callee);
    // The expected bytes hold only if the callee is beyond rel32 reach of the far page and its
    // address does not fit a signed 32-bit value. Where the loader placed things differently, the
    // test is skipped rather than failed.
    if (xFitsInt32(reinterpret_cast<intptr_t>(far) - callee) || xFitsInt32(callee))
        GTEST_SKIP() << "no address out of reach";
    // Generated code is taken to hold this address in RBX, so g_record + 8 can be encoded as [RBX
    // + 8].
    xSetFarBase(g_record);
    // This displacement is measured from the base itself, not from the end of an instruction as in
    // a relative call.
    const Bytes fromBase = Rel32(reinterpret_cast<void*>(&Callee), g_record);
    // The far call becomes LEA RAX, [RBX + disp32] followed by CALL RAX, so RAX is overwritten.
    // Loading RBX cannot go through RBX, which may not hold the base yet, so it takes the full
    // 64-bit immediate.
    ExpectBytes({{"far call", [] { xEmitCall(&Callee); }, Concat(Concat({0x48, 0x8D, 0x83}, fromBase), {0xFF, 0xD0})},
                 {"address via RBX", [] { xLoadAddress64(RAX, g_record + 8); }, {0x48, 0x8D, 0x43, 0x08}},
                 {"RBX itself, far", [] { xLoadAddress64(RBX, g_record); },
                  Concat({0x48, 0xBB}, [] {
                      // The immediate is the run-time address in memory order, so it has to be
                      // built here rather than written as constants.
                      Bytes b(8);
                      const uint64_t v = reinterpret_cast<uintptr_t>(g_record);
                      std::memcpy(b.data(), &v, 8);
                      return b;
                  }())}},
                far);
    EXPECT_EQ(xGetFarBase(), g_record);

    // Near the code, RBX is loaded RIP-relative, never from itself.
    const uint8_t* at = g_emitBuffer;
    // Both LEA instructions are seven bytes long, hence at + 7 as the origin of the displacement.
    ExpectBytes({{"RBX itself, near", [] { xLoadAddress64(RBX, g_record + 8); },
                  Concat({0x48, 0x8D, 0x1D}, Rel32(g_record + 8, at + 7))},
                 {"RAX near", [] { xLoadAddress64(RAX, g_record + 200); },
                  Concat({0x48, 0x8D, 0x05}, Rel32(g_record + 200, at + 7))}});
    EXPECT_EQ(xGetFarBase(), g_record);
    EXPECT_TRUE(Reports().empty());
}

// The frame's constructor emits the prologue and its destructor the epilogue. The expected bytes
// cover the two ends of each and leave the middle open.
TEST_F(EmitterTest, StackFramesPadTo16Bytes)
{
    // The offset counts the return address, the saved registers and the extra bytes the caller
    // declares; pad is what rounds it up to a multiple of 16.
    struct Case {
        bool baseFrame, saveRbp;
        int32_t extra, offset;
        uint8_t pad;
        Bytes head, tail;
    };
    // These push RBX, R12 to R15, RDI and RSI. Seven registers and the return address make 8 + 56
    // = 64 bytes.
    const Bytes pushes = {0x53, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57, 0x57, 0x56};
    // The pops must mirror the pushes exactly, or registers would come back with each other's
    // values.
    const Bytes pops = {0x5E, 0x5F, 0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5B};
    // Saving RBP raises 64 to 72, so 8 bytes of padding are needed. With a base frame and 8 extra
    // bytes the total is already 80, and the epilogue ends in LEAVE instead of POP RBP.
    const Case cases[] = {
        {false, false, 0, 64, 0, {}, {}},
        {false, true, 0, 72, 8, {0x55}, {0x5D}},
        {true, false, 8, 80, 0, {0x55, 0x48, 0x89, 0xE5}, {0xC9}},
    };
    for (const Case& c : cases) {
        xSetPtr(g_emitBuffer);
        uint8_t* prologueEnd = nullptr;
        {
            xScopedStackFrame frame(c.baseFrame, c.saveRbp, c.extra);
            // Read inside the scope, the pointer marks the end of the prologue; once the scope
            // closes, the epilogue follows it.
            prologueEnd = xGetPtr();
            EXPECT_EQ(frame.offset(), c.offset);
        }
        const Bytes prologue(g_emitBuffer, prologueEnd);
        const Bytes epilogue(prologueEnd, xGetPtr());

        // Padding is emitted as ADD RSP, -pad, even when it is zero; for 8 the immediate byte is
        // 0xF8.
        const Bytes head = Concat(Concat(c.head, pushes), {0x48, 0x83, 0xC4, static_cast<uint8_t>(-c.pad)});
        // This is the 32-byte shadow space that a Windows x64 caller must provide to its callee.
        const Bytes shadow = {0x48, 0x83, 0xEC, 0x20};
        // The size check keeps the slices below inside the vector and requires something between
        // head and shadow space.
        ASSERT_GT(prologue.size(), head.size() + shadow.size());
        EXPECT_EQ(Hex(Bytes(prologue.begin(), prologue.begin() + head.size())), Hex(head));
        EXPECT_EQ(Hex(Bytes(prologue.end() - 4, prologue.end())), Hex(shadow));

        // The padding is released before the pops, the reverse of the prologue order.
        const Bytes tail = Concat(Concat({0x48, 0x83, 0xC4, c.pad}, pops), c.tail);
        ASSERT_GT(epilogue.size(), tail.size());
        EXPECT_EQ(Hex(Bytes(epilogue.begin(), epilogue.begin() + 4)), Hex({0x48, 0x83, 0xC4, 0x20}));
        EXPECT_EQ(Hex(Bytes(epilogue.end() - tail.size(), epilogue.end())), Hex(tail));
    }
}

} // namespace
