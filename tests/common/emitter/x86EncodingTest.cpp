// Memory-operand normalisation, ModRM/SIB/displacement choice, the absolute
// encodings (RBX-relative, RIP-relative, SIB 0x25) and the REX rules.
#include "EmitterTestSupport.h"

#include <sys/mman.h>

namespace {

using namespace x86Emitter;
using namespace emitter_test;

// The record sits in the middle of the block, so that offsets on both sides of it, from -128 to
// +300, still name bytes of the same object.
alignas(16) uint8_t g_farBlock[2048];
uint8_t* const g_farRecord = g_farBlock + 1024;
int32_t g_ripTarget;

// True if the address survives as a sign-extended 32-bit value, which means it could be used
// directly as a displacement.
bool FitsInt32(const void* p)
{
    return xFitsInt32(reinterpret_cast<intptr_t>(p));
}

TEST_F(EmitterTest, RegisterAddressingTakesTheShortestForm)
{
    // Pairs of cases sit on either side of a limit. A displacement of -128 fits a signed byte and
    // encodes as 0x80, while +128 doesn't and takes four bytes. RBP and R13 as a base always need
    // a displacement, and RSP and R12 always a SIB byte.
    ExpectBytes({
        {"[RAX]", [] { xEmitMov(EAX, xPtr32(RAX)); }, {0x8B, 0x00}},
        {"[RBP] needs disp8 0", [] { xEmitMov(EAX, xPtr32(RBP)); }, {0x8B, 0x45, 0x00}},
        {"[R13] needs disp8 0", [] { xEmitMov(EAX, xPtr32(R13)); }, {0x41, 0x8B, 0x45, 0x00}},
        {"[RSP] takes SIB 24", [] { xEmitMov(EAX, xPtr32(RSP)); }, {0x8B, 0x04, 0x24}},
        {"[R12] takes SIB 24", [] { xEmitMov(EAX, xPtr32(R12)); }, {0x41, 0x8B, 0x04, 0x24}},
        {"[RSP + 8]", [] { xEmitMov(ECX, xPtr32(RSP + 8)); }, {0x8B, 0x4C, 0x24, 0x08}},
        {"[RAX - 128] disp8", [] { xEmitMov(EAX, xPtr32(RAX - 128)); }, {0x8B, 0x40, 0x80}},
        {"[RAX + 128] disp32", [] { xEmitMov(EAX, xPtr32(RAX + 128)); }, {0x8B, 0x80, 0x80, 0x00, 0x00, 0x00}},
        {"[RAX + RCX x 4 + 0x100]", [] { xEmitMov(EAX, xPtr32(RAX + RCX * 4 + 0x100)); },
         {0x8B, 0x84, 0x88, 0x00, 0x01, 0x00, 0x00}},
        {"[RCX x 8] has no base", [] { xEmitMov(EAX, xPtr32(RCX * 8)); }, {0x8B, 0x04, 0xCD, 0, 0, 0, 0}},
        {"[RAX x 3] = [RAX + RAX x 2]", [] { xEmitMov(EAX, xPtr32(RAX * 3)); }, {0x8B, 0x04, 0x40}},
        {"[RBP x 3] needs disp8 0", [] { xEmitMov(EAX, xPtr32(RBP * 3)); }, {0x8B, 0x44, 0x6D, 0x00}},
        {"[RAX x 5 + 1]", [] { xEmitMov(EAX, xPtr32(RAX * 5 + 1)); }, {0x8B, 0x44, 0x80, 0x01}},
        {"[R9 x 9]", [] { xEmitMov(EAX, xPtr32(R9 * 9)); }, {0x43, 0x8B, 0x04, 0xC9}},
        {"[R13 + R12] base R13", [] { xEmitMov(EAX, xPtr32(R13 + R12)); }, {0x43, 0x8B, 0x44, 0x25, 0x00}},
        {"[RAX + RSP] puts RSP in the base", [] { xEmitMov(EAX, xPtr32(RAX + RSP)); }, {0x8B, 0x04, 0x04}},
        {"[RCX + 8] + RCX doubles the index", [] { xEmitMov(EAX, xPtr32(xAddRegister(RCX + 8, RCX))); },
         {0x8B, 0x04, 0x4D, 0x08, 0x00, 0x00, 0x00}},
    });
    EXPECT_TRUE(Reports().empty());
}

TEST_F(EmitterTest, RexCarriesWidthAndExtendedRegisters)
{
    // The low bits of the prefix are W, R, X and B. 0x43 sets X and B for index R10 and base R9,
    // and 0x4D sets W, R and B. AH can't be combined with any REX prefix, so that case must have
    // none.
    ExpectBytes({
        {"MOV R8D, [RAX]", [] { xEmitMov(R8D, xPtr32(RAX)); }, {0x44, 0x8B, 0x00}},
        {"MOV EAX, [R9 + R10 x 2]", [] { xEmitMov(EAX, xPtr32(R9 + R10 * 2)); }, {0x43, 0x8B, 0x04, 0x51}},
        {"MOV RAX, [RAX]", [] { xEmitMov(RAX, xPtr64(RAX)); }, {0x48, 0x8B, 0x00}},
        {"MOV R15, [R12 + 8]", [] { xEmitMov(R15, xPtr64(R12 + 8)); }, {0x4D, 0x8B, 0x7C, 0x24, 0x08}},
        {"MOV SIL, AL needs a lone 40", [] { xEmitMov(SIL, AL); }, {0x40, 0x88, 0xC6}},
        {"MOV AH, AL has no REX", [] { xEmitMov(AH, AL); }, {0x88, 0xC4}},
        {"MOV [RAX], DIL", [] { xEmitMov(xPtr8(RAX), DIL); }, {0x40, 0x88, 0x38}},
        {"MOV AX, [R8]", [] { xEmitMov(AX, xPtr16(R8)); }, {0x66, 0x41, 0x8B, 0x00}},
    });
}

TEST_F(EmitterTest, AbsoluteAddressesPreferFarBaseDisp8ThenRipRelative)
{
    xSetFarBase(g_farRecord);
    // The expected displacements assume that each case is emitted at the start of the buffer. They
    // count from the end of the instruction, so the added 6, 7 or 10 is its full length, including
    // a trailing immediate.
    const uint8_t* at = g_emitBuffer;
    ExpectBytes({
        {"[far base + 100]", [] { xEmitMov(EAX, xPtr32(g_farRecord + 100)); }, {0x8B, 0x43, 0x64}},
        {"[far base - 128]", [] { xEmitMov(EAX, xPtr32(g_farRecord - 128)); }, {0x8B, 0x43, 0x80}},
        {"[far base + 200] is RIP-relative", [] { xEmitMov(EAX, xPtr32(g_farRecord + 200)); },
         Concat({0x8B, 0x05}, Rel32(g_farRecord + 200, at + 6))},
    });
    // Without a far base the RBX-relative form is unavailable, which leaves the RIP-relative one
    // for the cases below.
    xSetFarBase(nullptr);
    ExpectBytes({
        {"RIP-relative load", [] { xEmitMov(EAX, xPtr32(&g_ripTarget)); },
         Concat({0x8B, 0x05}, Rel32(&g_ripTarget, at + 6))},
        {"RIP-relative with imm32", [] { xEmitMov(xPtr32(&g_ripTarget), 5); },
         Concat(Concat({0xC7, 0x05}, Rel32(&g_ripTarget, at + 10)), {5, 0, 0, 0})},
        {"RIP-relative with imm8", [] { xEmitAlu(xADD, xPtr32(&g_ripTarget), 1); },
         Concat(Concat({0x83, 0x05}, Rel32(&g_ripTarget, at + 7)), {1})},
    });
}

TEST_F(EmitterTest, AbsoluteAddressesOutOfRipReachUseTheFarBaseOrSib25)
{
    uint8_t* far = FarCodePage();
    ASSERT_NE(far, nullptr);
    // The cases below need code that can't reach the record RIP-relatively. If the page was mapped
    // too close, the emitter would rightly choose a shorter form and the expected bytes would not
    // apply.
    if (xFitsInt32(reinterpret_cast<intptr_t>(far) - reinterpret_cast<intptr_t>(g_farRecord)))
        GTEST_SKIP() << "the far page landed within reach of the image";
    // 300 is too large for a one-byte displacement, so RBX is used with four bytes: 0x12C is
    // stored as 2C 01 00 00.
    xSetFarBase(g_farRecord);
    ExpectBytes({{"[far base + 300] disp32", [] { xEmitMov(EAX, xPtr32(g_farRecord + 300)); },
                  {0x8B, 0x83, 0x2C, 0x01, 0x00, 0x00}}},
                far);
    xSetFarBase(nullptr);
    ExpectBytes({{"low absolute address", [] { xEmitMov(EAX, xPtr32(reinterpret_cast<void*>(0x1000))); },
                  {0x8B, 0x04, 0x25, 0x00, 0x10, 0x00, 0x00}}},
                far);
    // Checked before the refused address, so that the single report counted afterwards can only
    // come from that case.
    EXPECT_TRUE(Reports().empty());

    // Beyond every reach: refused, and encoded as [0] so that it faults.
    ExpectBytes({{"refused address", [] { xEmitMov(EAX, xPtr32(reinterpret_cast<void*>(0x400000000000))); },
                  {0x8B, 0x04, 0x25, 0, 0, 0, 0}}},
                far);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].find("absolute address beyond 32-bit reach"), std::string::npos);
    EXPECT_NE(Reports()[0].find("common/emitter/x86Encoding.cpp"), std::string::npos);
}

TEST_F(EmitterTest, BasedAddressesFoldReachableBasesAndLoadFarOnes)
{
    // The constant base fits 32 bits and is folded into the displacement: 0x1000 + 8 = 0x1008.
    // Nothing is emitted for it, and the temporary EDX stays unused.
    xAddress folded = xBasedAddress(EDX, reinterpret_cast<void*>(0x1000), RCX + 8);
    EXPECT_EQ(Hex(Emit([&] { xEmitMov(EAX, xPtr32(folded)); })), Hex({0x8B, 0x81, 0x08, 0x10, 0x00, 0x00}));

    // An image at a low address would have its bases folded as above, and the two cases below
    // could not show their own paths.
    if (FitsInt32(g_farRecord))
        GTEST_SKIP() << "the image is below 2 GiB";
    xSetFarBase(g_farRecord);
    // The base lies 0x40 from the far base, so RBX replaces it and RCX x 4 remains as the index.
    // No temporary is loaded here either.
    const Bytes viaRbx = Emit([] { xEmitMov(EAX, xPtr32(xBasedAddress(EDX, g_farRecord + 0x40, RCX * 4))); });
    EXPECT_EQ(Hex(viaRbx), Hex({0x8B, 0x44, 0x8B, 0x40}));

    xSetFarBase(nullptr);
    const uint8_t* at = g_emitBuffer;
    // xBasedAddress emits code itself in this case: a 7-byte lea of the base into RDX, followed by
    // the load from [RDX + RCX + 4]. It therefore has to be called inside the emission, after the
    // pointer is set.
    const Bytes viaTemporary = Emit([] { xEmitMov(EAX, xPtr32(xBasedAddress(EDX, g_farRecord, RCX + 4))); });
    EXPECT_EQ(Hex(viaTemporary),
              Hex(Concat(Concat({0x48, 0x8D, 0x15}, Rel32(g_farRecord, at + 7)), {0x8B, 0x44, 0x0A, 0x04})));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(EmitterTest, BrokenAddressesReachTheAssertionHandler)
{
    struct Case {
        const char* name;
        Emission emission;
        const char* message;
    };
    const Case cases[] = {
        {"scale 7", [] { xEmitMov(EAX, xPtr32(RAX * 7)); }, "unsupported address scale"},
        {"scale 3 with a base", [] { xEmitMov(EAX, xPtr32(RAX + RCX * 3)); }, "scale 3, 5 or 9 with a base"},
        {"RSP x 2", [] { xEmitMov(EAX, xPtr32(RSP * 2)); }, "RSP cannot be a scaled index"},
        {"64-bit displacement", [] { xEmitMov(EAX, xPtr32(RAX + INT64_C(0x100000000))); },
         "displacement beyond 32 bits"},
        {"three registers", [] { (void)xAddRegister(RAX + RCX, RDX); }, "address needs three registers"},
    };
    for (const Case& c : cases) {
        // Reports add up across emissions, so they are cleared for each case to make the count of
        // one meaningful.
        Reports().clear();
        Emit(c.emission);
        ASSERT_EQ(Reports().size(), 1u) << c.name;
        EXPECT_NE(Reports()[0].find(c.message), std::string::npos) << c.name << ": " << Reports()[0];
    }
}

// Abort in a child with no display: the handler ends the process.
void EmitUnreachableHeadless()
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    SetAssertionPrompt(nullptr);
    xSetFarBase(nullptr);
    // The code has to sit in the far page and the far base has to be null, so that neither RIP nor
    // RBX could reach the address. This function sets all of that itself, because the death test
    // uses no fixture.
    xSetPtr(FarCodePage());
    xEmitMov(EAX, xPtr32(reinterpret_cast<void*>(0x400000000000)));
}

TEST(EmitterDeathTest, AnAddressBeyondReachEndsInTheAssertionHandler)
{
    // In this style the child starts the test program anew and runs this test from its beginning,
    // so the far page is obtained again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NE(FarCodePage(), nullptr);
    // A process can report only the low 8 bits of its exit code, hence the mask. The pattern is
    // matched against what the child writes to standard error.
    EXPECT_EXIT(EmitUnreachableHeadless(), ::testing::ExitedWithCode(kAssertionExitCode & 0xFF),
                "x86Encoding.cpp:[0-9]+: assertion failed in function EmitAbsolute: absolute address beyond 32-bit "
                "reach");
}

} // namespace
