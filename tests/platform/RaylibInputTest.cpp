// raylib's gamepad numbers over SDL's game-controller API, driven through an
// SDL virtual joystick, and the keyboard query without a window.
#include "raylib.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Gives each test one SDL virtual game controller, which raylib must see as gamepad 0. The tests
// move its buttons and axes through the joystick handle and read them back through raylib's calls.
class RaylibInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // Checked before the virtual pad is attached: a pad already at number 0 would answer the
        // queries in its place.
        if (IsGamepadAvailable(0))
            GTEST_SKIP() << "a real gamepad is gamepad 0 here";
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // One bit per axis: with SDL's 6 controller axes this is (1 << 6) - 1 = 0x3F. With every
        // bit set here and in the button mask, virtual axis or button n is controller axis or
        // button n, so the tests can pass SDL_CONTROLLER_* values straight to the setters.
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "lyrport test pad";
        index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped or failed, so each step is undone only
        // if it happened. The handle is closed before its device goes away.
        if (joystick)
            SDL_JoystickClose(joystick);
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
    }

    // -1 means nothing is attached; 0 cannot mean that, as it is a valid device index.
    int index = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(RaylibInputTest, EachRaylibButtonIsItsGameControllerButton)
{
    struct Case {
        int raylib;
        int sdlButton;  // -1: a trigger axis instead
        int sdlAxis;
    };
    const Case cases[] = {
        {GAMEPAD_BUTTON_LEFT_FACE_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, -1},
        {GAMEPAD_BUTTON_LEFT_FACE_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1},
        {GAMEPAD_BUTTON_LEFT_FACE_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1},
        {GAMEPAD_BUTTON_LEFT_FACE_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1},
        {GAMEPAD_BUTTON_RIGHT_FACE_UP, SDL_CONTROLLER_BUTTON_Y, -1},
        {GAMEPAD_BUTTON_RIGHT_FACE_RIGHT, SDL_CONTROLLER_BUTTON_B, -1},
        {GAMEPAD_BUTTON_RIGHT_FACE_DOWN, SDL_CONTROLLER_BUTTON_A, -1},
        {GAMEPAD_BUTTON_RIGHT_FACE_LEFT, SDL_CONTROLLER_BUTTON_X, -1},
        {GAMEPAD_BUTTON_LEFT_TRIGGER_1, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, -1},
        {GAMEPAD_BUTTON_LEFT_TRIGGER_2, -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT},
        {GAMEPAD_BUTTON_RIGHT_TRIGGER_1, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, -1},
        {GAMEPAD_BUTTON_RIGHT_TRIGGER_2, -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
        {GAMEPAD_BUTTON_MIDDLE_LEFT, SDL_CONTROLLER_BUTTON_BACK, -1},
        {GAMEPAD_BUTTON_MIDDLE, SDL_CONTROLLER_BUTTON_GUIDE, -1},
        {GAMEPAD_BUTTON_MIDDLE_RIGHT, SDL_CONTROLLER_BUTTON_START, -1},
        {GAMEPAD_BUTTON_LEFT_THUMB, SDL_CONTROLLER_BUTTON_LEFTSTICK, -1},
        {GAMEPAD_BUTTON_RIGHT_THUMB, SDL_CONTROLLER_BUTTON_RIGHTSTICK, -1},
    };
    ASSERT_TRUE(IsGamepadAvailable(0));
    for (const Case& c : cases) {
        if (c.sdlButton >= 0)
            SDL_JoystickSetVirtualButton(joystick, c.sdlButton, 1);
        else
            SDL_JoystickSetVirtualAxis(joystick, c.sdlAxis, 32767);
        std::vector<int> down;
        // Every button number is asked for, so the one-element list below fails both when the
        // expected button is missing and when another one answers too.
        for (int button = 0; button <= GAMEPAD_BUTTON_RIGHT_THUMB; ++button) {
            if (IsGamepadButtonDown(0, button))
                down.push_back(button);
        }
        EXPECT_EQ(down, std::vector<int>{c.raylib}) << "raylib button " << c.raylib;
        // A button still held would turn up in the next row's scan.
        if (c.sdlButton >= 0)
            SDL_JoystickSetVirtualButton(joystick, c.sdlButton, 0);
        else
            SDL_JoystickSetVirtualAxis(joystick, c.sdlAxis, 0);
    }
}

TEST_F(RaylibInputTest, AxesRunFromMinusOneToOneAndTriggersFromReleasedAtMinusOne)
{
    // SDL's range is lopsided, yet both ends must give exactly one: dividing -32768 by 32767 would
    // give about -1.00003, which EXPECT_FLOAT_EQ rejects.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), -1.0f);
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_RIGHT_Y), 1.0f);
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_Y), 0.0f);
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_TRIGGER), -1.0f);
    // raylib numbers its axes 0 to 5, so 9 names none and reads as centred.
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, 9), 0.0f);
    EXPECT_FALSE(IsGamepadAvailable(1));
    EXPECT_FALSE(IsGamepadButtonDown(1, GAMEPAD_BUTTON_RIGHT_FACE_DOWN));
    // No window, no key events: nothing is held, and unknown keys never are.
    EXPECT_FALSE(IsKeyDown(KEY_X));
    EXPECT_FALSE(IsKeyDown(12345));
}

}  // namespace
