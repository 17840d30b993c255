// The graphics hotkeys: one table of actions with what each leaves in the
// configuration and the working copy and the message it shows.
#include "GSHotkeys.h"

#include "Config.h"
#include "EmuLog.h"
#include "GSFrontEndSupport.h"

#include <cstring>
#include <functional>

namespace {

using frontend::FrontEndTest;

class GSHotkeysTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        // The base class sets up first and the configuration is saved after it, so TearDown can
        // undo the steps in reverse. The actions write to the global EmuConfig, and without the
        // restore one test's changes would reach the next.
        FrontEndTest::SetUp();
        savedCore = EmuConfig;
    }
    void TearDown() override
    {
        EmuConfig = savedCore;
        FrontEndTest::TearDown();
    }
    // The action's messages on standard error, one line each.
    static std::string Press(void (*action)(int32_t), int32_t state = 0)
    {
        // State 0 is the value on which an action runs; the table below has a row showing that 1
        // does nothing. Only one capture of standard error can be open at a time, so calls to
        // Press must not be nested.
        testing::internal::CaptureStderr();
        action(state);
        return testing::internal::GetCapturedStderr();
    }
    EmuCoreConfig savedCore;
};

TEST_F(GSHotkeysTest, TableRowsInOrder)
{
    const char* names[] = {"Screenshot",
                           "ToggleVideoCapture",
                           "GSDumpSingleFrame",
                           "GSDumpMultiFrame",
                           "GSStartSavingMetricsVariableFrames",
                           "GSStartSavingMetricsFixedFrames",
                           "ToggleSoftwareRendering",
                           "IncreaseUpscaleMultiplier",
                           "DecreaseUpscaleMultiplier",
                           "ToggleOSD",
                           "CycleAspectRatio",
                           "ToggleMipmapMode",
                           "CycleInterlaceMode",
                           "CycleTVShader",
                           "CycleBlendingAccuracy",
                           "ToggleTextureDumping",
                           "ToggleTextureReplacements",
                           "ReloadTextureReplacements"};
    // The order is part of what is tested, so a row inserted in the middle of the table fails here
    // even if all names are still present.
    for (size_t i = 0; i < 18; i++) {
        EXPECT_STREQ(kGSHotkeys[i].name, names[i]);
        EXPECT_STREQ(kGSHotkeys[i].category, "Graphics");
        EXPECT_TRUE(kGSHotkeys[i].action);
    }
    // The row after the 18 actions has a null name and action and marks the end of the table, so
    // code that walks it needs no count.
    EXPECT_EQ(kGSHotkeys[18].name, nullptr);
    EXPECT_EQ(kGSHotkeys[18].action, nullptr);
}

TEST_F(GSHotkeysTest, ActionsChangeTheConfigurationAndSaySo)
{
    // The rows share one running renderer and nothing is reset between them, so prepare has to set
    // every value on which its row depends. A setting made by one row, such as bit 3 or the
    // device's texture size, stays for the rows after it.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        void (*action)(int32_t);
        const char* message;  // "" for none
        std::function<bool()> check;
    } cases[] = {
        {"aspect from 10:7", [] { EmuConfig.CurrentAspectRatio = 4; }, GSHotkeys::CycleAspectRatio,
         "Aspect ratio set to 'Stretch'.", [] { return EmuConfig.CurrentAspectRatio == 0; }},
        {"deinterlace from 9", [] { EmuConfig.GS.DeinterlaceMode = 9; }, GSHotkeys::CycleInterlaceMode,
         "Deinterlace mode set to 'Automatic'.",
         [] { return EmuConfig.GS.DeinterlaceMode == 0 && ActiveGSConfig.DeinterlaceMode == 0; }},
        {"TV shader", [] { EmuConfig.GS.TvShader = 4; }, GSHotkeys::CycleTVShader, "TV shader set to 'Lottes CRT'.",
         [] { return EmuConfig.GS.TvShader == 5 && ActiveGSConfig.TvShader == 5; }},
        {"blending accuracy", [] { EmuConfig.GS.BlendingAccuracy = 5; }, GSHotkeys::CycleBlendingAccuracy,
         "Blending Accuracy set to Minimum.",
         [] { return EmuConfig.GS.BlendingAccuracy == 0 && ActiveGSConfig.BlendingAccuracy == 0; }},
        {"mipmapping on, working copy kept",
         [] {
             // Both copies start out off, so the check can tell them apart: the toggle must turn
             // on the configured flag and leave the working copy off.
             EmuConfig.GS.setOption(GSOptionHardwareMipmapping, false);
             ActiveGSConfig.setOption(GSOptionHardwareMipmapping, false);
         },
         GSHotkeys::ToggleMipmapMode, "Hardware mipmapping is now enabled.",
         [] { return EmuConfig.GS.HardwareMipmapping() && !ActiveGSConfig.HardwareMipmapping(); }},
        {"texture dumping off", [] { EmuConfig.GS.setOption(GSOptionDumpTextures, true); },
         GSHotkeys::ToggleTextureDumping, "Texture dumping is now disabled.",
         [] { return !EmuConfig.GS.DumpTextures(); }},
        {"replacements on", [] { EmuConfig.GS.setOption(GSOptionLoadTextureReplacements, false); },
         GSHotkeys::ToggleTextureReplacements, "Texture replacements are now enabled.",
         [] { return EmuConfig.GS.LoadTextureReplacements(); }},
        {"reload with replacements off", [] { EmuConfig.GS.setOption(GSOptionLoadTextureReplacements, false); },
         GSHotkeys::ReloadTextureReplacements, "Texture replacements are not enabled.",
         [] { return Renderer()->discards.empty(); }},
        {"reload with replacements on", [] { EmuConfig.GS.setOption(GSOptionLoadTextureReplacements, true); },
         GSHotkeys::ReloadTextureReplacements, "Reloading texture replacements...",
         [] { return Renderer()->discards == std::vector<std::string>{"sources hash"}; }},
        {"upscale down from 1.5", [] { EmuConfig.GS.UpscaleFactor = 1.5f; }, GSHotkeys::DecreaseUpscaleMultiplier,
         "Upscale multiplier set to native resolution. (",
         [] { return EmuConfig.GS.UpscaleFactor == 1.0f; }},
        {"upscale up from 11 with a device limit of 4",
         [] {
             // The texture size of 5120 allows a factor of 4, yet the step from 11 is expected to
             // end at 10 and not at 4.
             EmuConfig.GS.UpscaleFactor = 11.0f;
             Device()->features.maxTextureSize = 4 * 1280;
         },
         GSHotkeys::IncreaseUpscaleMultiplier, "Upscale multiplier maximized to 10x. (",
         [] { return EmuConfig.GS.UpscaleFactor == 10.0f; }},
        // Bit 3 of the configuration lifts the cap from 12 to 25.
        {"upscale up from 12 with bit 3 and a device limit of 20",
         [] {
             // The step to 13 passes the usual cap of 12, but stays below both the lifted cap of
             // 25 and the device's 20, so it is an ordinary increase and not a maximum.
             EmuConfig.GS.UpscaleFactor = 12.0f;
             EmuConfig.GS.setOption(3, true);
             Device()->features.maxTextureSize = 20 * 1280;
         },
         GSHotkeys::IncreaseUpscaleMultiplier, "Upscale multiplier increased to 13x. (",
         [] { return EmuConfig.GS.UpscaleFactor == 13.0f; }},
        {"upscale up from 2", [] { EmuConfig.GS.UpscaleFactor = 2.0f; }, GSHotkeys::IncreaseUpscaleMultiplier,
         "Upscale multiplier increased to 3x. (", [] { return EmuConfig.GS.UpscaleFactor == 3.0f; }},
        {"a pressed key does nothing", [] { EmuConfig.CurrentAspectRatio = 1; },
         [](int32_t) { GSHotkeys::CycleAspectRatio(1); }, "", [] { return EmuConfig.CurrentAspectRatio == 1; }},
    };
    // Several prepare and check functions use Renderer() and Device(), so the front end has to run
    // before the first row.
    ASSERT_TRUE(Start(12));
    for (const Case& c : cases) {
        // The two reload rows compare the whole list of discards, so entries left by an earlier
        // row would spoil them.
        Renderer()->discards.clear();
        c.prepare();
        const std::string said = Press(c.action);
        // A message is searched for as a part of the output, since the upscale texts go on after
        // the opening bracket. A row with an empty message demands no output at all.
        if (*c.message)
            EXPECT_NE(said.find(std::string("[kelvane gs] ") + c.message), std::string::npos) << c.name << ": " << said;
        else
            EXPECT_EQ(said, "") << c.name;
        EXPECT_TRUE(c.check()) << c.name;
    }
}

TEST_F(GSHotkeysTest, FivePressesOfTheAspectRatioComeRound)
{
    // The ratios run from 0 to 4 and wrap, so five presses go 3, 4, 0, 1 and back to 2. No
    // renderer has been started: this action works without one.
    EmuConfig.CurrentAspectRatio = 2;
    for (int i = 0; i < 5; i++)
        Press(GSHotkeys::CycleAspectRatio);
    EXPECT_EQ(EmuConfig.CurrentAspectRatio, 2);
}

TEST_F(GSHotkeysTest, UpscaleIsRefusedUnderTheSoftwareAndNullRenderers)
{
    for (uint8_t code : {uint8_t(13), uint8_t(11)}) {
        ASSERT_TRUE(Start(code));
        EmuConfig.GS.UpscaleFactor = 2.0f;
        // The comparison is exact, final newline included, so a second message after the refusal
        // would fail as well.
        EXPECT_EQ(Press(GSHotkeys::IncreaseUpscaleMultiplier),
                  "[kelvane gs] Upscaling can only be changed while using the Hardware Renderer.\n");
        EXPECT_EQ(EmuConfig.GS.UpscaleFactor, 2.0f);
        // The next code needs its own start, so the renderer of this pass is stopped first.
        GSstop();
    }
}

TEST_F(GSHotkeysTest, OsdToggleSwitchesOnlyConfiguredFlags)
{
    ASSERT_TRUE(Start(12));
    // One flag is on and its neighbour off, the same in the configuration and in the working copy.
    // This lets the test tell a switch that follows the configuration from one that flips or sets
    // every flag.
    EmuConfig.GS.setOption(GSOptionOsdFirst, true);
    EmuConfig.GS.setOption(GSOptionOsdFirst + 1, false);
    ActiveGSConfig.setOption(GSOptionOsdFirst, true);
    ActiveGSConfig.setOption(GSOptionOsdFirst + 1, false);
    EmuConfig.GS.OsdBytes[0] = 3;
    ActiveGSConfig.OsdBytes[0] = 3;
    GSHotkeys::ToggleOSD(0);
    // The first press turns the display off in the working copy alone: the set flag is cleared and
    // the byte goes from 3 to 0.
    EXPECT_FALSE(ActiveGSConfig.testOption(GSOptionOsdFirst));
    EXPECT_FALSE(ActiveGSConfig.testOption(GSOptionOsdFirst + 1));
    EXPECT_EQ(ActiveGSConfig.OsdBytes[0], 0);
    GSHotkeys::ToggleOSD(0);
    // The second press can bring back the flag and the 3 only from EmuConfig, since the working
    // copy has lost them. The neighbour stays off because it is off there too.
    EXPECT_TRUE(ActiveGSConfig.testOption(GSOptionOsdFirst));
    EXPECT_FALSE(ActiveGSConfig.testOption(GSOptionOsdFirst + 1));
    EXPECT_EQ(ActiveGSConfig.OsdBytes[0], 3);
}

// A capture is started at the video mode's frame rate, so the start reads the
// vertical frequency: a mode with none is logged.
TEST_F(GSHotkeysTest, VideoCaptureStartsAtTheVideoModesFrameRate)
{
    // The string is static so that the callback, a lambda without captures, can use it. It is
    // emptied in case the test runs more than once.
    static std::string logged;
    logged.clear();
    EmuLog::setHostCallback(3, [](int, int, std::string_view text) { logged += std::string(text) + "\n"; });
    // Taken down however the test ends, a failed ASSERT included, so later
    // tests do not log into this one's string.
    struct CallbackReset {
        ~CallbackReset() { EmuLog::setHostCallback(0, nullptr); }
    } resetCallback;
    ASSERT_TRUE(Start(12));
    registers.SMODE1 = uint64_t{2} << 13;  // CMOD 2: 59.94 Hz
    Press(GSHotkeys::ToggleVideoCapture);
    EXPECT_EQ(logged.find("GS: Unknown video mode"), std::string::npos) << logged;
    // The log is not emptied between the presses. The check above found no such line, so one found
    // now must come from the second press.
    registers.SMODE1 = uint64_t{1} << 13;  // CMOD 1: no known mode
    Press(GSHotkeys::ToggleVideoCapture);
    EXPECT_NE(logged.find("GS: Unknown video mode"), std::string::npos) << logged;
}

} // namespace
