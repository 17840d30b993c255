/*
 * Checks how stubs without an implementation report themselves, and that scePrintf prints without
 * touching registers. Such a stub writes a warning with the caller's registers and throws, until
 * its name has used up its warnings; from then on it returns -1. The counts are kept per name and
 * the fixture's SetUp does not reset them, so the tests here that expect an exception use
 * different names.
 */
#include "StubTestSupport.h"
#include "stubs/Stubs.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class UnimplementedStubsTest : public StubTest {};

TEST_F(UnimplementedStubsTest, ThrowsEightTimesThenSuppressesAndAnswersMinusOne)
{
    ctx.pc = 0x2F84D0;
    ctx.gpr[guest_reg::ra].u64[0] = 0x123450;
    // The upper word is set on purpose: the message must show 0x2a, the low 32 bits alone.
    ctx.gpr[guest_reg::v0].u64[0] = 0xFFFFFFFF0000002Aull;
    // 0xFFFFFFFF is sign-extended to 64 one bits in $a2, yet the warning has to print it as a
    // 32-bit value.
    setArgs({1, 2, 0xFFFFFFFF, 4});
    for (int call = 1; call <= 8; ++call) {
        SCOPED_TRACE(call);
        testing::internal::CaptureStderr();
        try {
            ps2_stubs::sceTtyInit(rdram, &ctx, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unimplemented PS2 stub called: sceTtyInit");
        }
        // Read after the catch, so the text must have been written before the throw. Comparing it
        // whole also shows that each of the eight calls warns exactly once.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Warning: Unimplemented PS2 stub called. name=sceTtyInit PC=0x2f84d0, RA=0x123450, "
                  "Stub# guess (from $v0)=0x2a\n"
                  "  Args: $a0=0x1, $a1=0x2, $a2=0xffffffff, $a3=0x4\n");
    }
    // The ninth call is the turning point: it returns normally, prints the suppression notice once
    // and sets the whole of $v0. Dropping a call from the loop above would make this one throw.
    testing::internal::CaptureStderr();
    ps2_stubs::sceTtyInit(rdram, &ctx, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: Further calls to PS2 stub 'sceTtyInit' are suppressed after 8 warnings\n");
    EXPECT_EQ(v0(), -1);
    EXPECT_EQ(v0High(), 0u);

    // From the tenth call on nothing is printed, but the guest still gets -1.
    testing::internal::CaptureStderr();
    ps2_stubs::sceTtyInit(rdram, &ctx, nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
    EXPECT_EQ(v0(), -1);

    // Other names keep their own counts; a null name is "unknown".
    testing::internal::CaptureStderr();
    // This name still throws although sceTtyInit is already suppressed, which shows that the
    // counts are separate.
    EXPECT_THROW(ps2_stubs::sceDeci2Open(rdram, &ctx, nullptr), std::runtime_error);
    EXPECT_THROW(ps2_stubs::reportUnimplementedStub(nullptr, rdram, &ctx, nullptr), std::runtime_error);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("name=unknown "));
}

TEST_F(UnimplementedStubsTest, EachEntryReportsItsOwnName)
{
    // Each stub is called once, so it is still below its limit and throws. sceTtyInit is left out
    // because the test above may already have used up its warnings.
    const std::pair<void (*)(uint8_t*, R5900Context*, PS2Runtime*), const char*> entries[] = {
        {ps2_stubs::sceResetttyinit, "sceResetttyinit"}, {ps2_stubs::sceTtyHandler, "sceTtyHandler"},
        {ps2_stubs::sceTtyRead, "sceTtyRead"},           {ps2_stubs::sceTtyWrite, "sceTtyWrite"},
        {ps2_stubs::sceRpcFreePacket, "sceRpcFreePacket"}, {ps2_stubs::sceRpcGetFPacket, "sceRpcGetFPacket"},
        {ps2_stubs::sceRpcGetFPacket2, "sceRpcGetFPacket2"}, {ps2_stubs::sceDeci2ExRecv, "sceDeci2ExRecv"},
        {ps2_stubs::sceDeci2ExSend, "sceDeci2ExSend"},   {ps2_stubs::sceDeci2Poll, "sceDeci2Poll"},
        {ps2_stubs::sceDeci2ReqSend, "sceDeci2ReqSend"}, {ps2_stubs::sceFsSemInit, "sceFsSemInit"},
        {ps2_stubs::sceSifCmdIntrHdlr, "sceSifCmdIntrHdlr"},
    };
    for (const auto& [stub, name] : entries) {
        testing::internal::CaptureStderr();
        try {
            stub(rdram, &ctx, nullptr);
            ADD_FAILURE() << name << " did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unimplemented PS2 stub called: ") + name);
        }
        // The space after the name matters: without it, a search for sceRpcGetFPacket would also
        // accept sceRpcGetFPacket2.
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(std::string("name=") + name + " "));
    }
}

TEST_F(UnimplementedStubsTest, ScePrintfShowsTheTextAndChangesNoRegister)
{
    putString(0x11000, "[%d:%s]");
    putString(0x12000, "ok");
    setArgs({0x11000, 5, 0x12000});
    ctx.gpr[guest_reg::v0].u64[0] = 0x77;
    // Taken after the arguments and the $v0 marker are set, so any difference found later comes
    // from the stub, including a character count left in $v0.
    const R5900Context before = ctx;
    testing::internal::CaptureStdout();
    ps2_stubs::scePrintf(rdram, &ctx, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[5:ok]");
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof(ctx)), 0);

    // A null format prints nothing and leaves $v0 at its marker, so it is not reported as -1.
    setArgs({0});
    testing::internal::CaptureStdout();
    ps2_stubs::scePrintf(rdram, &ctx, nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), IsEmpty());
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u64[0], 0x77u);
}

}  // namespace
