/*
 * Checks how evaluateLayout turns raw controller input into a button mask and a whammy value. A
 * table-backed reader takes the place of the device: a test fills in the inputs it needs,
 * evaluates a ready-made layout and compares the result. The table-driven tests build a fresh
 * reader for each row, so no input leaks into the next, while the last test changes one reader
 * step by step and its order matters.
 */
#include "ControllerLayout.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <map>

using namespace kelvanegs;

namespace {

// Inputs as a table, so layouts (tilt included) run without a device.
struct TableReader final : ControllerInputReader {
    // Both devices are present by default. Clearing a flag leaves the tables as they are, so their
    // values can still be read.
    bool joystick = true;
    bool gamepad = true;
    std::map<std::uint32_t, bool> joyButtons;
    std::map<std::uint32_t, std::int16_t> joyAxes;
    std::map<std::uint32_t, std::uint8_t> hats;
    std::map<std::uint32_t, bool> padButtons;
    std::map<std::uint32_t, std::int16_t> padAxes;
    bool accelOk = true;
    // At rest gravity lies on y and x is zero, so the tilt test needs to change x alone.
    float accel[3] = {0.0f, 9.81f, 0.0f};

    // An absent key reads as false or 0, like an untouched control. count and at are used because
    // operator[] would insert the key and cannot be called on a const map.
    template <typename M>
    static auto get(const M& m, std::uint32_t key) { return m.count(key) ? m.at(key) : typename M::mapped_type{}; }
    bool hasJoystick() const override { return joystick; }
    bool hasGamepad() const override { return gamepad; }
    bool joystickButton(std::uint32_t b) const override { return get(joyButtons, b); }
    std::int16_t joystickAxis(std::uint32_t a) const override { return get(joyAxes, a); }
    std::uint8_t joystickHat(std::uint32_t h) const override { return get(hats, h); }
    bool gamepadButton(std::uint32_t b) const override { return get(padButtons, b); }
    std::int16_t gamepadAxis(std::uint32_t a) const override { return get(padAxes, a); }
    bool accelerometer(float (&xyz)[3]) const override
    {
        // The values are copied even when the read reports failure, so a layout has to heed the
        // return value, not the numbers.
        std::copy(accel, accel + 3, xyz);
        return accelOk;
    }
};

constexpr std::uint16_t kL2 = 0x0100;
constexpr std::uint16_t kUp = 0x0010;
constexpr std::uint16_t kDown = 0x0040;
// The same index serves both axis tables: it is SDL's right stick X on a gamepad, and merely axis
// 2 on a raw joystick.
constexpr std::uint32_t kRightX = 2;

} // namespace

TEST(ControllerLayoutTest, WhammyRestAndRange)
{
    // The axis is divided by 32767, then scaled from the rest point to the full point and clamped
    // to 0..1. With rest -1, a centred axis gives (0 + 1) / 2 = 0.5. The USB adapter runs from
    // -0.11 to 0.7, so centre gives 0.11 / 0.81, about 0.136. Its -3605 row is just below rest and
    // would miss zero by more than the tolerance without the clamp.
    const struct {
        const char* name;
        ControllerLayout layout;
        bool onJoystick;
        std::int16_t axis;
        float whammy;
    } cases[] = {
        {"rest -1 centred", genericGuitarLayout(-1.0f, false), false, 0, 0.5f},
        {"rest -1 full", genericGuitarLayout(-1.0f, false), false, 32767, 1.0f},
        {"rest 0 centred", genericGuitarLayout(0.0f, false), false, 0, 0.0f},
        {"rest 0 negative half", genericGuitarLayout(0.0f, false), false, -20000, 0.0f},
        {"rest 0 half", genericGuitarLayout(0.0f, false), false, 16384, 16384 / 32767.0f},
        {"xbox 360 low end", xbox360GuitarLayout(), false, -32767, 0.0f},
        {"usb adapter at 0.7", wiiUsbAdapterGuitarLayout(), true, 22937, 1.0f},
        {"usb adapter below -0.11", wiiUsbAdapterGuitarLayout(), true, -3605, 0.0f},
        {"usb adapter centred", wiiUsbAdapterGuitarLayout(), true, 0, 0.11f / 0.81f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableReader reader;
        (c.onJoystick ? reader.joyAxes : reader.padAxes)[kRightX] = c.axis;
        EXPECT_NEAR(evaluateLayout(c.layout, reader).whammy, c.whammy, 1e-5f);
    }
}

TEST(ControllerLayoutTest, TiltFromTheAccelerometer)
{
    // Either direction of x counts as tilt once its size exceeds 6. The last row is far past that
    // but its read fails, so no tilt may be reported.
    const struct {
        float x;
        bool ok;
        bool tilt;
    } cases[] = {{6.01f, true, true}, {5.9f, true, false}, {-6.01f, true, true}, {-5.9f, true, false},
                 {6.0f, true, false},  // 6 itself is not past the half
                 {12.0f, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        TableReader reader;
        reader.accel[0] = c.x;
        reader.accelOk = c.ok;
        EXPECT_EQ((evaluateLayout(ps3TiltGuitarLayout(), reader).buttons & kL2) != 0, c.tilt);
    }
}

TEST(ControllerLayoutTest, HatMasks)
{
    // SDL hats are bit masks, and a diagonal sets two bits: right-up is 0x02 | 0x01 = 0x03.
    // Comparing the hat for equality with SDL_HAT_UP would lose the diagonals.
    const struct {
        std::uint8_t hat;
        std::uint16_t buttons;
    } cases[] = {
        {SDL_HAT_UP, kUp},           {SDL_HAT_RIGHTUP, kUp},    {SDL_HAT_LEFTUP, kUp},
        {SDL_HAT_RIGHT, 0},          {SDL_HAT_DOWN, kDown},     {SDL_HAT_LEFTDOWN, kDown},
        {SDL_HAT_CENTERED, 0},
    };
    for (const auto& c : cases) {
        // The cast makes the trace print a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.hat));
        TableReader reader;
        reader.hats[0] = c.hat;
        EXPECT_EQ(evaluateLayout(pcGuitarLayout(), reader).buttons, c.buttons);
    }
}

TEST(ControllerLayoutTest, ButtonsAndMissingInputs)
{
    TableReader reader;
    // Buttons 4 and 13 both feed the star power bit 0x0001, so holding the two together must still
    // set it once.
    reader.padButtons = {{0, true}, {3, true}, {4, true}, {13, true}};
    // Wireless: green SOUTH, yellow NORTH, star power BACK or DPAD_LEFT.
    EXPECT_EQ(evaluateLayout(wirelessGuitarLayout(), reader).buttons, 0x0200 | 0x1000 | 0x0001);
    // The PS3 tilt guitar swaps yellow and blue.
    EXPECT_EQ(evaluateLayout(ps3TiltGuitarLayout(), reader).buttons, 0x0200 | 0x4000 | 0x0001);

    // The pressed buttons stay in the table and the axis is at full, so the zeros below show that
    // a missing gamepad overrides its stored values.
    reader.gamepad = false;
    reader.padAxes[kRightX] = 32767;
    const LayoutState none = evaluateLayout(xbox360GuitarLayout(), reader);
    EXPECT_EQ(none.buttons, 0);
    EXPECT_EQ(none.whammy, 0.0f);

    // Two malformed bindings must stay silent rather than fail: one has an input kind of 9, the
    // other has 0.5 for both ends of its range, which leaves no width to scale by even with the
    // axis at full.
    ControllerLayout odd;
    odd.outputs[kOutputGreen] = {InputBinding{9, 0, 0, 0.0f, 1.0f}};
    odd.outputs[kOutputRed] = {InputBinding{kInputJoystickAxis, 0, 0, 0.5f, 0.5f}};
    reader.joyAxes[0] = 32767;
    EXPECT_EQ(evaluateLayout(odd, reader).buttons, 0);
    EXPECT_TRUE(ControllerLayout{}.empty());
}
