// The pad library: port states, replies from a fake front-end hook and from
// the fallback (the idle default, the stick and key tables, and a gamepad
// through an SDL virtual joystick).
#include "StubTestSupport.h"
#include "graphics/GraphicsHooks.h"
#include "stubs/PadLibrary.h"
#include "stubs/Stubs.h"

#include "raylib.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// Drives the pad stubs the way a guest would, with arguments in registers and answers in v0, and
// checks the 32-byte reply that each read leaves in guest RAM. Port state and the read hook
// outlive a single test, so the fixture clears the hook and runs scePadInit before each one. The
// PadFallbackTest cases skip the guest side: they fill a reply straight from a fake input source,
// or from an SDL virtual joystick through readHostPad. Button bits are active low throughout, so
// an idle pad reads 0xFFFF.
constexpr uint32_t kBuffer = 0x240000;

class PadTest : public StubTest {
protected:
    // The hook goes first so that no reply function from an earlier test is left, then scePadInit
    // closes the ports. Tests therefore start with state 0 and must open a port before reading it.
    void SetUp() override
    {
        StubTest::SetUp();
        setPadReadHook(nullptr);
        pad(ps2_stubs::scePadInit, {});
    }
    void TearDown() override { setPadReadHook(nullptr); }

    // Loads the argument registers, calls the stub with a null runtime and returns what it left in
    // v0.
    int64_t pad(GuestFunction fn, std::initializer_list<uint32_t> args)
    {
        setArgs(args);
        fn(rdram, &ctx, nullptr);
        return v0();
    }

    // The port must be open, or the expected answer 1 fails. The reply is copied out of RAM, so a
    // later read does not change a result a test still holds.
    std::vector<uint8_t> read(uint32_t port = 0)
    {
        EXPECT_EQ(pad(ps2_stubs::scePadRead, {port, 0, kBuffer}), 1);
        return {rdram + kBuffer, rdram + kBuffer + kPadReplyBytes};
    }

    // A hook that reports the given buttons held on every port.
    void holdButtons(uint16_t held)
    {
        // The mask is captured by value because the hook runs long after holdButtons has returned.
        setPadReadHook([held](int32_t, int32_t, uint8_t* reply, uint64_t) {
            // A pressed button is a 0 bit. For example, held 0x4000 gives the word 0xBFFF, stored
            // low byte first as 0xFF, 0xBF.
            const uint16_t word = uint16_t(~held);
            reply[2] = uint8_t(word);
            reply[3] = uint8_t(word >> 8);
            // Four different stick values, so that swapped bytes would show.
            reply[4] = 0x11, reply[5] = 0x22, reply[6] = 0x33, reply[7] = 0x44;
            return true;
        });
    }
};

TEST_F(PadTest, AnIdlePadReadsAsTheConsolesDigitalReplyWithoutHookOrGamepad)
{
    // Filled with a non-zero pattern so the zeros checked below must come from the open call.
    std::memset(rdram + kBuffer, 0x5A, kPadReplyBytes);
    EXPECT_EQ(pad(ps2_stubs::scePadPortOpen, {0, 0, kBuffer}), 1);
    EXPECT_EQ(std::vector<uint8_t>(rdram + kBuffer, rdram + kBuffer + 32), std::vector<uint8_t>(32, 0));
    std::vector<uint8_t> expected(32, 0);
    // Status, mode id 0x41, two button bytes with nothing pressed, then four stick bytes at the
    // centre 0x80.
    const uint8_t head[] = {0x00, 0x41, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(read(), expected);
}

TEST_F(PadTest, PortsAnswerByTheirStateAndModeChangesReportChangingOnce)
{
    EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 0);          // closed
    EXPECT_EQ(pad(ps2_stubs::scePadPortOpen, {0, 1, kBuffer}), 0);  // slot 1 refused
    EXPECT_EQ(pad(ps2_stubs::scePadPortOpen, {2, 0, kBuffer}), 0);
    EXPECT_EQ(pad(ps2_stubs::scePadPortOpen, {0, 0, 0xF0100000u}), 0);
    // 0x3FFFFF0 + 32 is 0x4000010, 16 bytes beyond the end of RAM at 0x4000000.
    EXPECT_EQ(pad(ps2_stubs::scePadPortOpen, {0, 0, 0x3FFFFF0}), 0);  // buffer runs past RAM
    // None of the refused opens may leave port 0 readable.
    EXPECT_EQ(pad(ps2_stubs::scePadRead, {0, 0, kBuffer}), 0);
    EXPECT_EQ(pad(ps2_stubs::scePadPortOpen, {0, 0, kBuffer}), 1);

    EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 6);
    EXPECT_EQ(pad(ps2_stubs::scePadSetMainMode, {0, 0, 1}), 1);
    // The mode change is pending, and asking for the state uses it up: 5 once, then 6 again.
    EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 5);
    EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 6);
    // The 7 agrees with the high half of the id byte 0x73 that the read below returns.
    EXPECT_EQ(pad(ps2_stubs::scePadInfoMode, {0, 0, 1, 0}), 7);
    // Index -1 asks how many modes there are, here 1, so index 1 lies past the end and answers 0.
    EXPECT_EQ(pad(ps2_stubs::scePadInfoMode, {0, 0, 4, 0xFFFFFFFFu}), 1);
    EXPECT_EQ(pad(ps2_stubs::scePadInfoMode, {0, 0, 4, 1}), 0);
    EXPECT_EQ(read()[1], 0x73);

    // Same pattern as the mode table: -1 gives the count 2, and actuator 2 is out of range.
    EXPECT_EQ(pad(ps2_stubs::scePadInfoAct, {0, 0, 0xFFFFFFFFu}), 2);
    EXPECT_EQ(pad(ps2_stubs::scePadInfoAct, {0, 0, 1}), 1);
    EXPECT_EQ(pad(ps2_stubs::scePadInfoAct, {0, 0, 2}), 0);
    // The request state reads back as 1, not as the 3 passed in.
    EXPECT_EQ(pad(ps2_stubs::padSetRequestState, {0, 0, 3}), 1);
    EXPECT_EQ(pad(ps2_stubs::scePadGetReqState, {0, 0}), 1);

    EXPECT_EQ(pad(ps2_stubs::scePadGetState, {2, 0}), 0);
    // For a port that does not exist the third argument comes back unchanged; for the open port
    // the answer is its buffer address.
    EXPECT_EQ(pad(ps2_stubs::padReadPortWord, {2, 0, 0x1234}), 0x1234);
    EXPECT_EQ(pad(ps2_stubs::padReadPortWord, {0, 0, 0x1234}), kBuffer);
    EXPECT_EQ(pad(ps2_stubs::padGetPortState, {0, 0}), 1);
    EXPECT_EQ(pad(ps2_stubs::padGetPortState, {1, 0}), 0);
    EXPECT_EQ(pad(ps2_stubs::padFixedAnswer, {}), 0x200);

    // The reset returns the port to the digital id 0x41 but keeps it open, as the read and the
    // state 1 show.
    padResetPort(0, 0);
    EXPECT_EQ(read()[1], 0x41);
    EXPECT_EQ(pad(ps2_stubs::padGetPortState, {0, 0}), 1);
}

TEST_F(PadTest, SettingCallsReportChangingOnceAndAnswerOnClosedPortsByTheirRule)
{
    // closedAnswer is the result on a port not yet opened; requestAfter is the request state once
    // the call has run on an open port with a request already set.
    const struct {
        const char* name;
        GuestFunction fn;
        uint32_t a2;
        int64_t closedAnswer;
        int64_t requestAfter;
    } cases[] = {
        {"padSetRequestState", ps2_stubs::padSetRequestState, 3, 1, 1},
        {"padSetPressureMask", ps2_stubs::padSetPressureMask, 0xBFFF, 1, 0},
        {"padEnterMode", ps2_stubs::padEnterMode, 0, 0, 0},
        {"scePadSetMainMode", ps2_stubs::scePadSetMainMode, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the port that the previous case left open.
        pad(ps2_stubs::scePadInit, {});
        EXPECT_EQ(pad(c.fn, {0, 0, c.a2}), c.closedAnswer);
        EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 0);  // still closed, nothing pending
        ASSERT_EQ(pad(ps2_stubs::scePadPortOpen, {0, 0, kBuffer}), 1);
        EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 6);

        // A request already made, so that a call clearing it shows.
        EXPECT_EQ(pad(ps2_stubs::padSetRequestState, {0, 0, 1}), 1);
        // Uses up the change reported by the request above, so the 5 further down can come only
        // from the call under test.
        EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 5);
        EXPECT_EQ(pad(c.fn, {0, 0, c.a2}), 1);
        EXPECT_EQ(pad(ps2_stubs::scePadGetReqState, {0, 0}), c.requestAfter);
        EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 5);
        EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 6);
        EXPECT_EQ(pad(ps2_stubs::scePadGetState, {0, 0}), 6);
    }
}

TEST_F(PadTest, AHookSuppliesButtonsAndSticksAndPressuresFollowModeAndMask)
{
    pad(ps2_stubs::scePadPortOpen, {0, 0, kBuffer});
    holdButtons(kPadCross);
    std::vector<uint8_t> reply = read();
    EXPECT_EQ(reply[2] | (reply[3] << 8), 0xFFFF & ~kPadCross);
    EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 4, reply.begin() + 8), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(reply[14], 0);  // pressures only in pressure mode

    EXPECT_EQ(pad(ps2_stubs::padEnterMode, {0, 0}), 1);
    // Byte 14 is 8 + 6, the place of cross in the order below; a held button reads as full
    // pressure.
    EXPECT_EQ(read()[14], 0xFF);
    // 0xBFFF clears the bit of cross alone, which drops its pressure byte although the button is
    // still held.
    EXPECT_EQ(pad(ps2_stubs::padSetPressureMask, {0, 0, 0xBFFF}), 1);
    EXPECT_EQ(read()[14], 0);

    // Every pressure byte has its button, the shoulders in the console's order.
    pad(ps2_stubs::padSetPressureMask, {0, 0, 0xFFFF});
    const uint16_t order[12] = {kPadRight, kPadLeft, kPadUp, kPadDown, kPadTriangle, kPadCircle,
                                kPadCross, kPadSquare, kPadL1, kPadR1, kPadL2, kPadR2};
    // One button at a time against all twelve bytes: the matching byte is 0xFF and the other
    // eleven are 0, so a swapped pair fails.
    for (int i = 0; i < 12; ++i) {
        holdButtons(order[i]);
        reply = read();
        for (int j = 0; j < 12; ++j)
            EXPECT_EQ(reply[8 + j], i == j ? 0xFF : 0) << "button " << i << " byte " << 8 + j;
    }
}

// An input source that tests set through its public fields. By default there is no gamepad,
// nothing is held and the axes are centred; axis must be 0 to 5, as the array is not
// range-checked.
class FakeInput : public PadHostInput {
public:
    bool gamepadAvailable() const override { return gamepad; }
    bool gamepadButtonDown(int button) const override { return buttons.count(button) != 0; }
    float gamepadAxis(int axis) const override { return axes[axis]; }
    bool keyDown(int key) const override { return keys.count(key) != 0; }

    bool gamepad = false;
    std::set<int> buttons;
    std::set<int> keys;
    float axes[6] = {};
};

uint16_t buttonsOf(const uint8_t* reply)
{
    return uint16_t(reply[2] | (reply[3] << 8));
}

TEST(PadFallbackTest, StickPositionsBecomeBytesAroundTheCentre)
{
    // The values fit 128 + 127 * axis, cut to a whole number: 0.5 gives 191.5 and so 191. The
    // limit applies to the byte, not the axis, which is why -2 gives 0 while -1 gives 1. NaN
    // counts as centred.
    const std::pair<float, uint8_t> cases[] = {{-1.0f, 1},   {1.0f, 255}, {0.0f, 128}, {0.5f, 191},
                                               {-0.5f, 64}, {-2.0f, 0},  {2.0f, 255}, {NAN, 128}};
    for (const auto& [axis, byte] : cases)
        EXPECT_EQ(padStickByte(axis), byte) << axis;

    FakeInput input;
    input.gamepad = true;
    input.axes[GAMEPAD_AXIS_RIGHT_X] = 1.0f;
    input.axes[GAMEPAD_AXIS_LEFT_Y] = -1.0f;
    uint8_t reply[32];
    fillFallbackPadReply(reply, input);
    // The stick bytes run right X, right Y, left X, left Y.
    EXPECT_EQ(std::vector<uint8_t>(reply + 4, reply + 8), (std::vector<uint8_t>{255, 128, 128, 1}));
}

TEST(PadFallbackTest, GamepadButtonsAndKeysEachClearTheirBit)
{
    // The numbers are raylib gamepad buttons. Button 14 has no pad bit, so its 0 expects an
    // untouched 0xFFFF.
    const std::pair<int, uint16_t> gamepadCases[] = {
        {1, kPadUp},      {2, kPadRight},  {3, kPadDown},  {4, kPadLeft},   {5, kPadTriangle}, {6, kPadCircle},
        {7, kPadCross},   {8, kPadSquare}, {9, kPadL1},    {10, kPadL2},    {11, kPadR1},      {12, kPadR2},
        {13, kPadSelect}, {15, kPadStart}, {16, kPadL3},   {17, kPadR3},    {14, 0},
    };
    uint8_t reply[32];
    for (const auto& [button, bit] : gamepadCases) {
        FakeInput input;
        input.gamepad = true;
        input.buttons = {button};
        input.keys = {KEY_X};  // the keyboard is not read while a gamepad is there
        fillFallbackPadReply(reply, input);
        EXPECT_EQ(buttonsOf(reply), uint16_t(0xFFFF & ~bit)) << "button " << button;
    }
    // raylib key codes, several buttons having two keys. Key 66 is bound to nothing.
    const std::pair<int, uint16_t> keyCases[] = {
        {265, kPadUp},    {87, kPadUp},       {264, kPadDown},     {83, kPadDown},      {263, kPadLeft},
        {65, kPadLeft},   {262, kPadRight},   {68, kPadRight},     {88, kPadCross},     {32, kPadCross},
        {67, kPadCircle}, {256, kPadCircle},  {90, kPadSquare},    {320, kPadSquare},   {86, kPadTriangle},
        {321, kPadTriangle}, {81, kPadL1},    {69, kPadR1},        {340, kPadL2},       {344, kPadR2},
        {257, kPadStart}, {258, kPadSelect},  {66, 0},
    };
    for (const auto& [key, bit] : keyCases) {
        FakeInput input;
        input.keys = {key};
        fillFallbackPadReply(reply, input);
        EXPECT_EQ(buttonsOf(reply), uint16_t(0xFFFF & ~bit)) << "key " << key;
        // The button bytes were checked above and are passed through here; this looks at the
        // header 0x01, 0x73 and the centred sticks.
        EXPECT_EQ(std::vector<uint8_t>(reply, reply + 8),
                  (std::vector<uint8_t>{0x01, 0x73, reply[2], reply[3], 0x80, 0x80, 0x80, 0x80}));
    }
}

TEST(PadFallbackTest, AGamepadOnSdlsGameControllerApiDrivesTheReply)
{
    // The dummy driver lets SDL start without a display, so it must be set before SDL is
    // initialised.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    uint8_t reply[32];
    // A buffer one byte short of the 32-byte reply is refused.
    ASSERT_FALSE(readHostPad(0, 0, reply, 31));
    ASSERT_TRUE(readHostPad(0, 0, reply, 32));
    // Asked before the virtual pad is attached, since afterwards the two could not be told apart.
    const bool realGamepad = IsGamepadAvailable(0);

    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // One bit for each axis: six axes give 0x3F.
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.name = "lyrport test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);
    // GTEST_SKIP returns at once, so the virtual pad is closed and detached first.
    if (realGamepad) {
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(index);
        GTEST_SKIP() << "a real gamepad is gamepad 0 here";
    }
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);

    // SDL applies virtual states at its next joystick update, and the test makes none, so
    // readHostPad has to bring it about.
    ASSERT_TRUE(readHostPad(0, 0, reply, 32));
    EXPECT_TRUE(IsGamepadAvailable(0));
    EXPECT_EQ(buttonsOf(reply), uint16_t(0xFFFF & ~(kPadCross | kPadStart | kPadL2)));
    // Right Y at full is 255 and left X at its minimum is 1. The left trigger is an axis, yet it
    // shows up as the L2 button above.
    EXPECT_EQ(std::vector<uint8_t>(reply + 4, reply + 8), (std::vector<uint8_t>{128, 255, 1, 128}));

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    EXPECT_FALSE(IsGamepadAvailable(0));
}

}  // namespace
