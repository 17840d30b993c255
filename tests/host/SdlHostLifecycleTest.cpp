// initialize and shutdown of the SDL host over the recording renderer.
#include "SdlHostFixture.h"

#include "HostSystemInfo.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/Vif1Worker.h"

namespace {

using host_test::SdlHostFixture;
using namespace kelvanegs;

using SdlHostLifecycleTest = SdlHostFixture;

TEST_F(SdlHostLifecycleTest, InitializeInstallsHooksAndShutdownRemovesThemInOrder)
{
    // Zero keeps VU1 off its own thread whatever the CPU count, so the expected log line doesn't
    // depend on the machine.
    settings.vu1Thread = 0;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(initializeHost());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[gs] renderer: recording\n"), std::string::npos);
    EXPECT_NE(log.find("[host] VU1: on the EE's thread\n"), std::string::npos);
    // A missing priority line gives npos, the largest value, so this check fails for that as well
    // as for a wrong order.
    EXPECT_LT(log.find("[host] priority: "), log.find("[gs] renderer"));
    EXPECT_LT(log.find("[gs] renderer"), log.find("[host] CPU: "));
    EXPECT_EQ(currentSdlHost.load(), host.get());
    EXPECT_FALSE(Vif1Worker::isRunning());

    std::uint8_t reply[32] = {};
    EXPECT_TRUE(callPadReadHook(0, 0, reply, sizeof(reply)));
    EXPECT_EQ(reply[0], 0x01);
    EXPECT_EQ(reply[1], 0x73);

    host->shutdown();
    // Tells TearDown that the host is already shut down, so that it doesn't call shutdown a second
    // time.
    initialized = false;
    EXPECT_EQ(currentSdlHost.load(), nullptr);
    EXPECT_FALSE(callPadReadHook(0, 0, reply, sizeof(reply)));
    // Shutdown closes the renderer but leaves it installed. The raw bridge pointer stays usable
    // until TearDown installs nullptr.
    EXPECT_EQ(bridge->calls.back(), "close");
    EXPECT_TRUE(host->isStopping());
}

TEST_F(SdlHostLifecycleTest, HiddenWindowIsNeverFullscreen)
{
    settings.fullscreen = true;
    settings.vu1Thread = 0;
    ASSERT_TRUE(initializeHost());
    const auto flags = SDL_GetWindowFlags(host->window());
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
}

// The first four fields set up a round; initialized, opens and retryLine are the outcome expected
// from it.
struct OpenCase {
    std::int32_t renderer;
    bool software;
    bool null;
    int failOpens;
    bool initialized;
    std::size_t opens;
    bool retryLine;
};

TEST_F(SdlHostLifecycleTest, OneOpenGlRetryOnlyForHardwareRenderers)
{
    // In the first row the D3D11 open is refused, failOpens drops to 0 and the OpenGL open
    // succeeds, which makes two opens. In the second row both are refused, so there are still two
    // opens but no host.
    const OpenCase cases[] = {
        {kRendererD3d11, false, false, 1, true, 2, true},   // retried on OpenGL
        {kRendererD3d11, false, false, 2, false, 2, true},  // the retry fails too
        {kRendererOpenGl, false, false, 1, false, 1, false},
        {kRendererD3d11, true, false, 1, false, 1, false},  // software: no retry
        {kRendererD3d11, false, true, 1, false, 1, false},  // null: no retry
    };
    for (const OpenCase& c : cases) {
        // Starts from defaults so that no flag carries over from the previous row. The settings
        // must be complete before makeHost, which creates the host from them.
        settings = HostSettings{};
        settings.vu1Thread = 0;
        settings.renderer = c.renderer;
        settings.softwareRenderer = c.software;
        settings.nullRenderer = c.null;
        // initializeHost can't be used here, because failOpens has to be set on the new bridge
        // before initialize opens it.
        makeHost();
        bridge->failOpens = c.failOpens;
        runtime.hiddenWindow = true;
        testing::internal::CaptureStderr();
        initialized = host->initialize(runtime, "test");
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(initialized, c.initialized) << c.renderer << c.software << c.null;
        ASSERT_EQ(bridge->opens.size(), c.opens);
        EXPECT_EQ(log.find("[host] device refused; trying OpenGL\n") != std::string::npos, c.retryLine);
        if (c.opens == 2) {
            // This is the bridge's own constant, not the host setting kRendererOpenGl, because
            // opens holds what was handed to the bridge.
            EXPECT_EQ(bridge->opens[1].renderer, kBridgeRendererOpenGl);
        }
        if (!c.initialized) {
            // The newline right after the message tells this final error from the retry line,
            // which goes on with "; trying OpenGL".
            EXPECT_NE(log.find("[host] device refused\n"), std::string::npos);
        }
        // After a failed initialize there is no host to shut down, so SDL itself is closed before
        // the next round.
        if (initialized)
            host->shutdown();
        else
            SDL_Quit();
        initialized = false;
    }
}

TEST_F(SdlHostLifecycleTest, Vu1ThreadBySettingStopsAtShutdown)
{
    settings.vu1Thread = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(initializeHost());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[host] VU1: on its own thread\n"), std::string::npos);
    EXPECT_TRUE(Vif1Worker::isRunning());
    host->shutdown();
    initialized = false;
    EXPECT_FALSE(Vif1Worker::isRunning());
}

TEST(HostSystemInfoTest, Vu1ThreadFollowsSettingAndAffinity)
{
    // A setting of -1 decides by the CPU count and needs at least two; 1 and 0 force the answer
    // either way.
    EXPECT_FALSE(startsVu1Thread(-1, 1));  // automatic on one CPU
    EXPECT_TRUE(startsVu1Thread(-1, 2));
    EXPECT_TRUE(startsVu1Thread(1, 1));
    EXPECT_FALSE(startsVu1Thread(0, 16));
}

TEST(HostSystemInfoTest, ProcessorBrandIsTrimmedOrUnknown)
{
    char blanks[48];
    // All 48 bytes are blanks with no terminator, so the trimming has to stop at the end of the
    // array.
    std::memset(blanks, ' ', sizeof(blanks));
    EXPECT_EQ(trimProcessorBrand(blanks), "unknown");
    char zeros[48] = {};
    EXPECT_EQ(trimProcessorBrand(zeros), "unknown");
    char brand[48] = {};
    std::memset(brand, ' ', sizeof(brand));
    // Copies the 13 characters without their terminator. Four blanks stay in front and 23 behind,
    // up to the zero at index 40, so both ends need trimming.
    std::memcpy(brand + 4, "Test CPU 3000", 13);
    brand[40] = '\0';
    EXPECT_EQ(trimProcessorBrand(brand), "Test CPU 3000");
    // The real name depends on the machine, so it can only be checked for not being empty.
    EXPECT_FALSE(processorName().empty());
}

} // namespace
