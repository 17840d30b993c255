// runFrame: the event pass gate, stop requests, the exit frame and the
// window keys.
#include "SdlHostFixture.h"

namespace {

using host_test::SdlHostFixture;
using namespace kelvanegs;

class HostFrameWorkTest : public SdlHostFixture {
protected:
    // Runs before the host exists. The tests call initializeHost themselves, which leaves them
    // room to change settings or the environment first. With vu1Thread at 0 the VIF1 worker is not
    // started.
    void SetUp() override { settings.vu1Thread = 0; }

    void push(Uint32 type)
    {
        SDL_Event e{};
        e.type = type;
        // A close request names its window, so the id of the host's own window is filled in. The
        // other event types pushed here go without one.
        if (type == SDL_EVENT_WINDOW_CLOSE_REQUESTED)
            e.window.windowID = SDL_GetWindowID(host->window());
        // A failed ASSERT in a helper leaves the helper alone; the calling test carries on and is
        // still marked as failed.
        ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
    }

    void pushKey(SDL_Scancode scancode, SDL_Keycode key, Uint16 mod, bool repeat)
    {
        SDL_Event e{};
        e.key.type = SDL_EVENT_KEY_DOWN;
        e.key.windowID = SDL_GetWindowID(host->window());
        e.key.scancode = scancode;
        e.key.key = key;
        e.key.mod = mod;
        e.key.down = true;
        e.key.repeat = repeat;
        ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
    }

    // Asks SDL for the window's real state instead of trusting what the host believes about it.
    bool fullscreen() { return (SDL_GetWindowFlags(host->window()) & SDL_WINDOW_FULLSCREEN) != 0; }
};

TEST_F(HostFrameWorkTest, EventPassAtMostEveryTwoMillisecondsButDrainEveryCall)
{
    ASSERT_TRUE(initializeHost());
    EXPECT_TRUE(frame());
    push(SDL_EVENT_QUIT);
    // The quit event stays in SDL's queue during this call, yet the queued frame is drained: the
    // counter goes from 1 to 2. Events are gated by time, the drain is not.
    clockNs += 1'000'000;  // 1 ms after the last pass: no events taken
    host->queueFrame(0);
    EXPECT_TRUE(host->runFrame());
    EXPECT_EQ(host->frameCounter(), 2u);
    clockNs += 1'000'000;
    EXPECT_FALSE(host->runFrame());  // 2 ms: the pass runs and sees the quit
    EXPECT_TRUE(host->isStopping());
}

// The renderer hears of an idle moment only when nothing was handed over.
TEST_F(HostFrameWorkTest, IdleOnlyWithNothingHandedOver)
{
    ASSERT_TRUE(initializeHost());
    // Later counts are compared with this one, so idle calls made before this point do not matter.
    const int idles = bridge->idles;
    host->queueFrame(0);
    EXPECT_TRUE(host->runFrame());
    EXPECT_EQ(bridge->idles, idles);
    // Nothing was queued since the last call, so this one reports idle. The vsync count stays at
    // 1, as no new V-blank came.
    EXPECT_TRUE(host->runFrame());
    EXPECT_EQ(bridge->idles, idles + 1);
    EXPECT_EQ(bridge->vsyncs, 1);
}

TEST_F(HostFrameWorkTest, CloseRequestStopsBeforeTheDrain)
{
    ASSERT_TRUE(initializeHost());
    // Queued before the close request, and still not drained: the event pass comes first and ends
    // the call, so neither the renderer nor the frame counter sees the frame.
    host->queueFrame(0);
    push(SDL_EVENT_WINDOW_CLOSE_REQUESTED);
    EXPECT_FALSE(host->runFrame());
    EXPECT_EQ(bridge->vsyncs, 0);
    EXPECT_EQ(host->frameCounter(), 0u);
}

TEST_F(HostFrameWorkTest, ExitAtFrameStopsTheFirstCallAfterIt)
{
    environment["LY1_EXIT_AT"] = "100";
    ASSERT_TRUE(initializeHost());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(frame()) << i;
    EXPECT_EQ(host->frameCounter(), 100u);
    // Frames 1 to 100 run normally. The next call returns false without another vsync, so the
    // renderer ends with exactly 100.
    EXPECT_FALSE(host->runFrame());
    EXPECT_EQ(bridge->vsyncs, 100);
}

TEST_F(HostFrameWorkTest, FullscreenKeys)
{
    ASSERT_TRUE(initializeHost());
    SDL_ShowWindow(host->window());
    ASSERT_FALSE(fullscreen());
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode key;
        Uint16 mod;
        bool repeat;
        bool toggles;
    };
    const Case cases[] = {
        {SDL_SCANCODE_F11, SDLK_F11, 0, false, true},
        {SDL_SCANCODE_F11, SDLK_F11, 0, true, false},  // a repeat
        {SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT, false, true},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_RALT, false, true},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, false, false},
    };
    for (const Case& c : cases) {
        // The state carries over from case to case: F11 turns fullscreen on, the repeat leaves it,
        // left Alt turns it off, right Alt on, and plain Return leaves it on. So each case is
        // judged by change, not by an absolute state.
        const bool before = fullscreen();
        pushKey(c.scancode, c.key, c.mod, c.repeat);
        // 3 ms is more than the 2 ms gate between event passes; with less, the key could stay
        // unread in SDL's queue.
        clockNs += 3'000'000;
        host->runFrame();
        EXPECT_EQ(fullscreen() != before, c.toggles) << int(c.scancode) << " mod " << c.mod << " repeat " << c.repeat;
    }
}

TEST_F(HostFrameWorkTest, F1OnTheMainScreenLeavesFullscreenAndComesBack)
{
    ASSERT_TRUE(initializeHost());
    SDL_ShowWindow(host->window());
    SDL_SetWindowFullscreen(host->window(), true);
    ASSERT_TRUE(fullscreen());

    // The same key press is sent twice in this test. Here the screen kind is not yet kScreenMain,
    // so the options must stay closed.
    pushKey(SDL_SCANCODE_F1, SDLK_F1, 0, false);  // not on the main screen
    clockNs += 3'000'000;
    host->runFrame();
    EXPECT_FALSE(host->optionsWindow().isOpen());

    setScreenKind(kScreenMain);
    pushKey(SDL_SCANCODE_F1, SDLK_F1, 0, false);
    clockNs += 3'000'000;
    testing::internal::CaptureStderr();
    host->runFrame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(host->optionsWindow().isOpen());
    EXPECT_FALSE(fullscreen());
    EXPECT_NE(log.find("[host] F1: out of fullscreen while the options are open\n"), std::string::npos);

    // No key is pushed this time. The change of screen alone closes the options, and the host has
    // to remember that it left fullscreen in order to return to it.
    setScreenKind(kScreenOther);  // leaving the main screen closes the options
    clockNs += 3'000'000;
    testing::internal::CaptureStderr();
    host->runFrame();
    const std::string back = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host->optionsWindow().isOpen());
    EXPECT_TRUE(fullscreen());
    EXPECT_NE(back.find("[host] options closed: back to fullscreen\n"), std::string::npos);
}

TEST_F(HostFrameWorkTest, DrainOfPacketsAlonePresentsNothing)
{
    ASSERT_TRUE(initializeHost());
    // A record is the payload plus 16 bytes, so this one is 49136 + 16 = 49152 bytes, which is
    // exactly enough to be handed over without a V-blank.
    std::vector<std::uint8_t> packet(49152 - 16);
    host->queueGifPacket(3, packet.data(), std::uint32_t(packet.size()));
    ASSERT_EQ(host->handedOverBytes(), 49152u);
    clockNs += 3'000'000;
    EXPECT_TRUE(host->runFrame());
    // 49136 / 16 = 3071 quadwords reach the renderer: the 16 extra bytes of the record are not
    // part of the packet.
    EXPECT_EQ(bridge->gifQuadwords, std::vector<std::uint32_t>{(49152 - 16) / 16});
    EXPECT_EQ(bridge->vsyncs, 0);
    EXPECT_EQ(host->frameCounter(), 0u);
}

// The draws the vsync call flushes are GS work in the run summary; the rest
// of the call is the present.
TEST_F(HostFrameWorkTest, RunSummaryCountsTheVsyncDrawsAsGsWork)
{
    settings.stats = true;
    ASSERT_TRUE(initializeHost());
    // The fake clock moves 10 ms inside the vsync call, of which the bridge reports 6 ms as
    // drawing. The summary must split this into 6 ms of GS work and 10 - 6 = 4 ms of present.
    bridge->onVsync = [this] { clockNs += 10'000'000; };
    bridge->vsyncDrawNs = 6'000'000;
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(frame());
    // The summary is printed by shutdown, so the capture has to start before it.
    testing::internal::CaptureStdout();
    host->shutdown();
    initialized = false;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GS 6.00 (6.00), present 4.00 (4.00)"), std::string::npos) << out;
}

} // namespace
