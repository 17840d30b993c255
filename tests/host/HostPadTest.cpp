// The port-1 pad: inputs to the pad packet and HostPadState.
#include "SdlHostFixture.h"

#include "HostTestSupport.h"

namespace {

using host_test::SdlHostFixture;
using namespace kelvanegs;

// One pass's result in readable form: a set bit in pressed means a button that is down, the
// reverse of the packet.
struct Pad {
    std::uint16_t pressed;
    std::uint8_t leftY;
    bool guitar;
    bool ready;
};

class HostPadTest : public SdlHostFixture {
protected:
    void SetUp() override { makeHost(); }

    Pad pass()
    {
        // The messages are added to log rather than replacing it, so a test can look for a line
        // after many passes.
        testing::internal::CaptureStderr();
        host->buildPadState();
        log += testing::internal::GetCapturedStderr();
        const std::uint64_t word = host->padPacketWord();
        // The kind of pad and its readiness are published in hostPadState, apart from the packet.
        // In the packet word the low 16 bits hold the buttons, 0 for pressed, and bits 40 to 47
        // hold the left stick's Y.
        const std::uint32_t state = hostPadState.load();
        return {std::uint16_t(~word & 0xFFFF), std::uint8_t(word >> 40), (state & kPadStateGuitar) != 0,
                (state & kPadStateReady) != 0};
    }

    std::string log;
};

TEST_F(HostPadTest, KeyboardGuitarInSong)
{
    setScreenKind(kScreenSong);
    const KeyBindings& k = host->currentSettings().keyboard;
    Pad p = pass();
    EXPECT_TRUE(p.guitar);
    EXPECT_TRUE(p.ready);  // the first decision for a guitar is ready at once
    // No key is held, yet Left is down: a guitar reports it all the time. Its stick rests at 127,
    // where the DualShock's rests at 128.
    EXPECT_EQ(p.pressed, kPadLeft);
    EXPECT_EQ(p.leftY, 127);
    EXPECT_NE(log.find("[host] port 1: guitar\n"), std::string::npos);

    const std::pair<int, std::uint16_t> frets[] = {
        {0, kPadR2}, {1, kPadCircle}, {2, kPadTriangle}, {3, kPadCross}, {4, kPadSquare}};
    for (auto [slot, bit] : frets) {
        keys[std::size_t(k.strumKeys[std::size_t(slot)])] = 1;
        EXPECT_EQ(pass().pressed, bit | kPadLeft) << slot;
        // Released before the next slot, so that every pass sees a single fret.
        keys[std::size_t(k.strumKeys[std::size_t(slot)])] = 0;
    }
}

TEST_F(HostPadTest, NoStrumKeyboardIsDualShockReadyThirtyFramesLater)
{
    // SetUp has already built a host with the default settings, so it is dropped and a new one
    // made after the change.
    host = nullptr;
    settings.keyboard.nostrumMode = true;
    makeHost();
    // The kind is decided at frame 5 and becomes ready 30 frames later: not yet at 34, ready at
    // 35.
    host->setFrameCounterForTest(5);
    Pad p = pass();
    EXPECT_FALSE(p.guitar);
    EXPECT_FALSE(p.ready);
    EXPECT_EQ(p.leftY, 128);
    EXPECT_EQ(p.pressed, 0);
    host->setFrameCounterForTest(34);
    EXPECT_FALSE(pass().ready);
    host->setFrameCounterForTest(35);
    EXPECT_TRUE(pass().ready);
}

TEST_F(HostPadTest, JoypadSettingNeverShowsAGuitar)
{
    host = nullptr;
    settings.guitarAllowed = false;  // what LY1_JOYPAD sets
    makeHost();
    // The song screen is where the default settings show a guitar, so it is the strictest place to
    // check that none appears.
    setScreenKind(kScreenSong);
    const Pad p = pass();
    EXPECT_FALSE(p.guitar);
    EXPECT_EQ(p.pressed & kPadLeft, 0);
    EXPECT_NE(log.find("[host] port 1: DualShock 2\n"), std::string::npos);
}

TEST_F(HostPadTest, AltReturnNeverPressesTheReturnAction)
{
    const KeyBindings& k = host->currentSettings().keyboard;
    const std::int32_t confirm = k.menuKeys[4];
    keys[std::size_t(confirm)] = 1;
    // Left is masked out because the guitar holds it down by itself; what remains is the bit of
    // the confirm key.
    const std::uint16_t confirmBit = pass().pressed & ~kPadLeft;
    EXPECT_EQ(confirmBit, kPadR2);
    // Alt+Return switches fullscreen, so the same press must not also confirm something in the
    // game. With confirm bound to another key there is nothing to check.
    if (confirm == SDL_SCANCODE_RETURN) {
        mods = SDL_KMOD_LALT;
        EXPECT_EQ(pass().pressed & ~kPadLeft, 0);
    }
}

TEST_F(HostPadTest, KeyHeldAcrossSongStartStaysIgnoredUntilReleased)
{
    const KeyBindings& k = host->currentSettings().keyboard;
    const std::size_t green = std::size_t(k.strumKeys[0]);
    keys[green] = 1;
    // This pass lets the host see the key down before the song starts; without it the press would
    // count as a new one.
    pass();
    setScreenKind(kScreenSong);
    EXPECT_EQ(pass().pressed, kPadLeft);  // masked
    keys[green] = 0;
    // The release has to be seen by a pass to lift the mask. Clearing and setting the key with no
    // pass between would look like one long hold.
    pass();
    keys[green] = 1;
    EXPECT_EQ(pass().pressed, kPadR2 | kPadLeft);
}

TEST_F(HostPadTest, PadDataRefusesOtherPortsSlotsAndShortBuffers)
{
    struct Case {
        int port, slot;
        std::uint64_t size;
        bool taken;
    };
    // One accepted request, then one fault at a time: the port, the slot, and a buffer shorter
    // than the 32-byte packet.
    const Case cases[] = {{0, 0, 32, true}, {1, 0, 32, false}, {0, 1, 32, false}, {0, 0, 16, false}};
    for (const Case& c : cases) {
        std::uint8_t buffer[32];
        std::memset(buffer, 0xEE, sizeof(buffer));
        EXPECT_EQ(host->padData(c.port, c.slot, buffer, c.size), c.taken);
        if (c.taken) {
            EXPECT_EQ(buffer[0], 0x01);
            EXPECT_EQ(buffer[1], 0x73);
            EXPECT_EQ(buffer[2], 0xFF);
            EXPECT_EQ(buffer[4], 0x80);
            EXPECT_EQ(buffer[31], 0x00);
        } else {
            // The fill pattern survives, so a refused call leaves the caller's buffer alone.
            EXPECT_EQ(buffer[0], 0xEE);
        }
    }
}

TEST_F(HostPadTest, ScriptPressesButtonsAndFlips)
{
    host->setScriptForTest(parsePadScript("120=cross;500=whammy+flip"));
    host->setFrameCounterForTest(120);
    Pad p = pass();
    EXPECT_EQ(p.pressed, kPadCross | kPadLeft);
    // Eight frames after its entry the scripted press is over, and just the guitar's Left remains.
    host->setFrameCounterForTest(128);
    EXPECT_EQ(pass().pressed, kPadLeft);
    host->setFrameCounterForTest(507);  // w = 3/6 on a flipped (DualShock) pad
    p = pass();
    EXPECT_FALSE(p.guitar);
    // Half of the whammy's travel takes 64 off the resting value of 128.
    EXPECT_EQ(p.leftY, 128 - 64);
}

TEST_F(HostPadTest, F9FlipsThePadKindUnderTestFlip)
{
    // Set after SetUp has made the host, so this relies on the variable being read later than
    // that.
    environment["LY1_TEST_FLIP"] = "1";
    host->setFrameCounterForTest(200);
    EXPECT_TRUE(pass().guitar);
    keys[66] = 1;  // F9
    EXPECT_FALSE(pass().guitar);
    keys[66] = 0;
    // Letting go of F9 does not end the flip. It began at frame 200 and lasts 150 frames, so 349
    // is still flipped and 350 is a guitar again.
    host->setFrameCounterForTest(349);
    EXPECT_FALSE(pass().guitar);
    host->setFrameCounterForTest(350);
    EXPECT_TRUE(pass().guitar);
}

// Adapter recognition on virtual gamepads, one pass per event pass.
class HostAdapterTest : public HostPadTest {
protected:
    void SetUp() override
    {
        // Replaces HostPadTest's SetUp, so the host has to be made here as well.
        makeHost();
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.nbuttons = 15;
        desc.naxes = 6;
        desc.name = "virtual adapter";
        id = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(id, 0) << SDL_GetError();
        HostController c;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(setupControllers(id, c));
        testing::internal::GetCapturedStderr();
        ASSERT_NE(c.gamepad, nullptr);
        // From here on the host's list holds the open handles. That is why TearDown closes what is
        // in the list, not a local copy.
        host->controllerList().push_back(std::move(c));
        // The raw input report names this frame, and one test looks for "frame 200" in the log.
        host->setFrameCounterForTest(200);
    }
    void TearDown() override
    {
        // The controllers are closed before their device is detached, and the base class comes
        // last because the list belongs to the host.
        for (HostController& c : host->controllerList())
            closeController(c);
        host->controllerList().clear();
        SDL_DetachVirtualJoystick(id);
        SdlHostFixture::TearDown();
    }
    void set(int button, bool down)
    {
        SDL_SetJoystickVirtualButton(host->controllerList()[0].joystick, button, down);
        // Without the update SDL would keep reporting the old state to the next pass.
        SDL_UpdateJoysticks();
    }
    // Raw button indices of the virtual device. D-Left is bit 13, which the raw report shows as
    // hexadecimal 2000.
    static constexpr int kSouth = 0, kDLeft = 13;
    host_test::SdlSession sdl{SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD};
    SDL_JoystickID id = 0;
};

TEST_F(HostAdapterTest, DLeftHeldMakesAGuitarAndLettingGoADualShock)
{
    set(kDLeft, true);
    for (int i = 0; i < 119; ++i)
        pass();
    // One pass short of the decision: the streak grows by one per pass, and the 120th makes the
    // device a guitar.
    EXPECT_EQ(host->controllerList()[0].dLeftStreak, 119u);
    pass();
    EXPECT_NE(log.find("a PS2 guitar on an adapter (D-Left held)\n"), std::string::npos);
    EXPECT_EQ(host->controllerList()[0].dLeftStreak, 120u);
    set(kDLeft, false);
    for (int i = 0; i < 29; ++i)
        pass();
    // Letting go is judged over a shorter span: 29 passes change nothing, the 30th decides for the
    // DualShock.
    EXPECT_FALSE(host->controllerList()[0].decidedDualShock);
    pass();
    EXPECT_TRUE(host->controllerList()[0].decidedDualShock);
    EXPECT_NE(log.find("a DualShock 2 (D-Left let go)\n"), std::string::npos);
    // One raw report per change of the raw input: held, then let go.
    EXPECT_NE(log.find("[host] raw virtual adapter #" + std::to_string(id) + " frame 200: buttons 2000"),
              std::string::npos)
        << log;
    // 150 passes have run, but the raw input changed twice, so two reports were made.
    EXPECT_EQ(host->controllerList()[0].rawReportCount, 2u);
}

TEST_F(HostAdapterTest, NoDLeftIsADualShockAfterSixtyOnePasses)
{
    pass();
    set(kSouth, true);
    Pad p = pass();  // the first press
    // The press gets through to the game although the kind of device is still open.
    EXPECT_EQ(p.pressed & kPadCross, kPadCross);
    set(kSouth, false);
    for (int i = 0; i < 59; ++i)
        pass();
    // 1 + 1 + 59 = 61 passes have gone by without D-Left, and nothing is decided yet; the next
    // pass settles it.
    EXPECT_FALSE(host->controllerList()[0].decidedDualShock);
    pass();
    EXPECT_TRUE(host->controllerList()[0].decidedDualShock);
    EXPECT_NE(log.find("a DualShock 2 (no D-Left held)\n"), std::string::npos);
}

} // namespace
