// The sif_pad guest program, recompiled with its SDK calls bound to the
// runtime's stubs and run by the kernel's scheduler with no IOP side.
#include "GuestProgramRun.h"
#include "sif_pad_module_module.h"
#include "stubs/Sif.h"
#include "stubs/SifModules.h"
#include "stubs/SifRpc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// The search goes on one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(SifPadProgramTest, TheGamesSifTrafficIsAnsweredWithoutAnIop)
{
    // The RPC state and the module list are not tied to one runtime, so whatever an earlier test
    // left has to be cleared before the program runs.
    resetRpcStateForTests();
    clearSifModuleList();
    auto runtime = guest_program::loadProgram(guest_module_sif_pad_module::moduleDescriptor, SIF_PAD_ELF);
    ASSERT_TRUE(runtime);
    resetSifState();
    const guest_program::StillClockRun run = guest_program::runOnStillClock(*runtime);
    const auto& [out, err] = run.output;

    // Together with the stop request checked at the end, this shows that the program finished by
    // itself.
    EXPECT_FALSE(run.runaway);
    EXPECT_THAT(out, HasSubstr("[SifInitRpc] Initialized\n"));
    EXPECT_THAT(out, HasSubstr("[SifRegisterRpc] sid=0x4c590001 sd=0x"));
    EXPECT_THAT(out, HasSubstr("bind 0 bound 1\n"));
    EXPECT_THAT(out, HasSubstr("call 0 stat 1 end 1 param-is-sema 1 wait 1 after 0\nreply 3 4 18\n"));
    EXPECT_THAT(out, HasSubstr("dma id 1 handler 1\n"));
    EXPECT_THAT(out, HasSubstr("unserved 0 bound 0 reply 0 0\n"));
    // Without an IOP side there is nothing to load a module, so the guest gets -1.
    EXPECT_THAT(out, HasSubstr("module -1\n"));
    EXPECT_THAT(out, HasSubstr("sound 0 100400 100800 100800 1\n"));
    EXPECT_THAT(out, HasSubstr("pad 1 1\npad reply 00 41 ff ff\npad sticks 80 80 80 80, byte 31 00\n"));
    EXPECT_THAT(out, HasSubstr("ipu 0\n"));
    // Only the call to the unserved sid may be reported. A second trace would mean that one of the
    // program's served calls fell through.
    EXPECT_EQ(occurrences(err, "[IOP/RPC trace:unhandled]"), 1u);
    EXPECT_THAT(err, HasSubstr("[IOP/RPC trace:unhandled] sid=0x4c59dead rpc=0x9 "));
    EXPECT_TRUE(runtime->isStopRequested());
}

}  // namespace
