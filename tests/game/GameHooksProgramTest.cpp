// The game-hooks guest program, recompiled with its entries hooked and run the
// way lyrport runs the game (the SDL host on SDL's dummy drivers, the game
// layer's start-up steps), with the venue off and the ui and pad traces on:
// the venue is not drawn, the pad answers as the host's flags say, the host
// learns each screen's kind, and the traces print the calls.
#include "GameAddresses.h"
#include "HostInstall.h"
#include "HostPadState.h"
#include "PS2Runtime.h"
#include "ProgramEntry.h"
#include "game_hooks_module_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Test-side probe on the screen draw: the screen kind the host knows then.
std::vector<int> kindsAtDraw;
GuestFunction drawUnderProbe = nullptr;

void drawProbe(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    kindsAtDraw.push_back(kelvanegs::screenKind());
    drawUnderProbe(rdram, ctx, runtime);
}

TEST(GameHooksProgram, RunsTheWayTheGameRunsWithTheVenueOffAndTheUiAndPadTraces)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("LY1_RAYLIB");
    unsetenv("LY1_VU1");
    unsetenv("LY1_FLARES");
    setenv("LY1_VENUE", "off", 1);
    setenv("LY1_TRACE", "ui,pad", 1);
    kindsAtDraw.clear();

    // lyrport's own steps, with a probe on the screen draw after the hooks.
    ProgramSteps steps = lyr::gameProgramSteps();
    steps.afterLoad = [install = steps.afterLoad](PS2Runtime& runtime) {
        install(runtime);
        drawUnderProbe = runtime.lookupFunction(lyr::kScreenDrawEntry);
        runtime.replaceFunction(lyr::kScreenDrawEntry, &drawProbe);
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = runProgram({"lyrport", GAME_HOOKS_ELF, "--hidden", "--mute"},
                                guest_module_game_hooks_module::moduleDescriptor, steps);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("LY1_VENUE");
    unsetenv("LY1_TRACE");
    ASSERT_EQ(code, kExitSuccess) << out << err;

    EXPECT_THAT(out, HasSubstr("screens entered 3 drawn 3, venue drawn 0\n")) << out;
    EXPECT_THAT(err, HasSubstr("[ly2] venue = off: the stage, band and crowd are not drawn\n"));
    EXPECT_EQ(kindsAtDraw, (std::vector<int>{kelvanegs::kScreenMain, kelvanegs::kScreenSong, kelvanegs::kScreenOther}));

    // With no controller the keyboard plays, in strum mode: the host shows a
    // guitar on the first port, which has no actuators; the second port has
    // no pad at all, and its actuators are the library's.
    EXPECT_THAT(err, HasSubstr("[host] port 1: guitar\n")) << err;
    EXPECT_THAT(out, HasSubstr("pad ready 1, second port 0\n")) << out;
    EXPECT_THAT(out, HasSubstr("actuators of port 0: 0 0 0 0\n")) << out;
    EXPECT_THAT(out, HasSubstr("actuators of port 1: 2 1 1 0\n")) << out;
    EXPECT_THAT(out, HasSubstr("buttons 1\n"));

    EXPECT_THAT(err, HasSubstr("[ly2 ui] Enter +20='main_screen' from(null)\n")) << err;
    EXPECT_THAT(err, HasSubstr("[ly2 ui] Enter +20='game_screen' from +20='main_screen'\n"));
    EXPECT_THAT(err, HasSubstr("[ly2 ui] Draw #1 +20='main_screen'\n"));
    EXPECT_THAT(err, Not(HasSubstr("[ly2 ui] Draw #2")));
    EXPECT_THAT(err, HasSubstr(" msg 1234\n"));
    EXPECT_THAT(err, HasSubstr("[ly2 pad] down tick "));
}

}  // namespace
