// The SDL3 shapes of our layer over SDL2: events, joystick ids, gamepads,
// windows and surfaces, on SDL's offscreen video driver.
#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Starts SDL anew for each test and empties its event queue, so that what a test drains later
// comes from its own actions. Where the offscreen driver cannot start, the tests are skipped.
class Sdl3LayerTest : public testing::Test {
protected:
    static constexpr Uint32 kFlags = SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD;

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ok = SDL_Init(kFlags);
        if (!ok)
            GTEST_SKIP() << SDL_GetError();
        // Start-up may queue events of its own, such as devices already plugged in, and the tests
        // compare exact lists and counts.
        drain();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp; ok keeps it from quitting subsystems that
        // never came up.
        if (ok)
            SDL_QuitSubSystem(kFlags);
    }

    // Takes the waiting events out of the queue, oldest first. Each event is handed out once, so a
    // second call returns only what came after the first.
    std::vector<SDL_Event> drain()
    {
        std::vector<SDL_Event> events;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            events.push_back(event);
        return events;
    }

    // Attaches a virtual device with 2 axes and 1 hat and returns its id, which callers check
    // against 0. The fixture does not detach it, so each test does that itself.
    SDL_JoystickID attach(Uint16 type, Uint16 buttons)
    {
        SDL_VirtualJoystickDesc desc;
        // Clears the description and records its size as the version, which SDL checks when
        // attaching; the fields must be set after it.
        SDL_INIT_INTERFACE(&desc);
        desc.type = type;
        desc.nbuttons = buttons;
        desc.naxes = 2;
        desc.nhats = 1;
        desc.vendor_id = 0x1209;
        desc.product_id = 0x0001;
        desc.name = "layer test";
        return SDL_AttachVirtualJoystick(&desc);
    }

    bool ok = false;
};

} // namespace

TEST_F(Sdl3LayerTest, JoystickIdsAreNeverZeroAndEventsCarryThem)
{
    const SDL_JoystickID first = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 4);
    const SDL_JoystickID second = attach(SDL_JOYSTICK_TYPE_GAMEPAD, 12);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_FALSE(SDL_IsGamepad(first));
    EXPECT_TRUE(SDL_IsGamepad(second));
    EXPECT_TRUE(SDL_IsJoystickVirtual(first));
    // 0 is the first device's index in SDL2 but no valid id in SDL3, so it must not open the first
    // joystick.
    EXPECT_EQ(SDL_OpenJoystick(0), nullptr);

    std::vector<SDL_JoystickID> added;
    std::vector<SDL_JoystickID> gamepadsAdded;
    for (const SDL_Event& event : drain()) {
        if (event.type == SDL_EVENT_JOYSTICK_ADDED)
            added.push_back(event.jdevice.which);
        if (event.type == SDL_EVENT_GAMEPAD_ADDED)
            gamepadsAdded.push_back(event.gdevice.which);
    }
    // Exact lists in the order of attaching: both devices are announced as joysticks, and only the
    // second as a gamepad too.
    EXPECT_EQ(added, (std::vector<SDL_JoystickID>{first, second}));
    EXPECT_EQ(gamepadsAdded, (std::vector<SDL_JoystickID>{second}));

    SDL_Joystick* joystick = SDL_OpenJoystick(first);
    ASSERT_NE(joystick, nullptr);
    EXPECT_EQ(SDL_GetJoystickID(joystick), first);
    EXPECT_EQ(SDL_GetNumJoystickButtons(joystick), 4);
    EXPECT_EQ(SDL_GetJoystickVendor(joystick), 0x1209);
    EXPECT_TRUE(SDL_SetJoystickVirtualButton(joystick, 3, true));
    EXPECT_TRUE(SDL_SetJoystickVirtualHat(joystick, 0, SDL_HAT_LEFTUP));
    // The setters only store the virtual state; the getters see it after this update.
    SDL_UpdateJoysticks();
    EXPECT_TRUE(SDL_GetJoystickButton(joystick, 3));
    EXPECT_EQ(SDL_GetJoystickHat(joystick, 0), SDL_HAT_LEFTUP);
    SDL_CloseJoystick(joystick);

    EXPECT_TRUE(SDL_DetachVirtualJoystick(first));
    // The first call used up the id, so a second one has nothing to detach.
    EXPECT_FALSE(SDL_DetachVirtualJoystick(first));
    bool removed = false;
    // The removal must name the device by the id it had while attached.
    for (const SDL_Event& event : drain())
        removed |= event.type == SDL_EVENT_JOYSTICK_REMOVED && event.jdevice.which == first;
    EXPECT_TRUE(removed);
    SDL_DetachVirtualJoystick(second);
}

TEST_F(Sdl3LayerTest, GamepadButtonsArePositionalAndMiscButtonsReadZero)
{
    // A device of unknown type has no gamepad mapping of its own, so it counts as a gamepad only
    // through the one added below.
    const SDL_JoystickID id = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 12);
    ASSERT_NE(id, 0);
    SDL_Joystick* probe = SDL_OpenJoystick(id);
    // A GUID is 32 hex digits, plus the terminating zero.
    char guid[33] = {};
    SDL_GUIDToString(SDL_GetJoystickGUID(probe), guid, sizeof guid);
    SDL_CloseJoystick(probe);
    // Button a is put on joystick button 5 and b on 1, so a press of 5 that reads as SOUTH shows
    // that this mapping is in use. h0.1 is hat 0 with the bit for up.
    const std::string mapping = std::string(guid) + ",layer pad,a:b5,b:b1,misc1:b11,dpup:h0.1,";
    // SDL answers 1 for a new mapping, 0 for a replaced one and -1 for an error, so both 0 and 1
    // are fine here.
    EXPECT_GE(SDL_AddGamepadMapping(mapping.c_str()), 0);
    EXPECT_LT(SDL_AddGamepadMapping("not a mapping"), 0);
    ASSERT_TRUE(SDL_IsGamepad(id));

    SDL_Gamepad* gamepad = SDL_OpenGamepad(id);
    ASSERT_NE(gamepad, nullptr);
    SDL_Joystick* joystick = SDL_GetGamepadJoystick(gamepad);
    SDL_SetJoystickVirtualButton(joystick, 5, true);
    SDL_SetJoystickVirtualButton(joystick, 11, true);
    SDL_SetJoystickVirtualHat(joystick, 0, SDL_HAT_UP);
    SDL_UpdateJoysticks();
    EXPECT_TRUE(SDL_GetGamepadButton(gamepad, SDL_GAMEPAD_BUTTON_SOUTH));
    EXPECT_FALSE(SDL_GetGamepadButton(gamepad, SDL_GAMEPAD_BUTTON_EAST));
    EXPECT_TRUE(SDL_GetGamepadButton(gamepad, SDL_GAMEPAD_BUTTON_MISC1));
    EXPECT_TRUE(SDL_GetGamepadButton(gamepad, SDL_GAMEPAD_BUTTON_DPAD_UP));
    // SDL2 knows a single misc button; the further SDL3 ones have nothing behind them and must
    // read as not pressed.
    for (int b = SDL_GAMEPAD_BUTTON_MISC2; b <= SDL_GAMEPAD_BUTTON_MISC6; ++b)
        EXPECT_FALSE(SDL_GetGamepadButton(gamepad, static_cast<SDL_GamepadButton>(b)));
    EXPECT_NE(SDL_GetGamepadType(gamepad), SDL_GAMEPAD_TYPE_UNKNOWN);
    float accel[3];
    EXPECT_FALSE(SDL_GetGamepadSensorData(gamepad, SDL_SENSOR_ACCEL, accel, 3));
    char* text = SDL_GetGamepadMapping(gamepad);
    ASSERT_NE(text, nullptr);
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // the GUID.
    EXPECT_EQ(std::string(text).rfind(guid, 0), 0u);
    // The mapping text belongs to the caller.
    SDL_free(text);
    SDL_CloseGamepad(gamepad);
    SDL_DetachVirtualJoystick(id);
}

TEST_F(Sdl3LayerTest, KeyMouseAndWindowEventsInSdl3Shape)
{
    SDL_Window* window = SDL_CreateWindow("layer", 320, 240, 0);
    ASSERT_NE(window, nullptr);
    const SDL_WindowID id = SDL_GetWindowID(window);
    bool shown = false;
    // Draining here also clears the events of the window's creation, which the exact count of
    // three below relies on.
    for (const SDL_Event& event : drain())
        shown |= event.type == SDL_EVENT_WINDOW_SHOWN && event.window.windowID == id;
    EXPECT_TRUE(shown);

    SDL_Event key{};
    key.key.type = SDL_EVENT_KEY_DOWN;
    key.key.windowID = id;
    key.key.scancode = SDL_SCANCODE_F1;
    key.key.key = SDLK_F1;
    key.key.mod = KMOD_LSHIFT;
    key.key.down = true;
    // The fields set here and below must come back in SDL3's form: down and repeat as bools, the
    // mouse position as a float.
    key.key.repeat = true;
    ASSERT_TRUE(SDL_PushEvent(&key));
    SDL_Event click{};
    click.button.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    click.button.windowID = id;
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.down = true;
    click.button.y = 77.0f;
    ASSERT_TRUE(SDL_PushEvent(&click));
    SDL_Event close{};
    close.window.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    close.window.windowID = id;
    ASSERT_TRUE(SDL_PushEvent(&close));

    const std::vector<SDL_Event> events = drain();
    // An ASSERT, because the lines below index the three events, which must arrive in the order
    // they were pushed.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, SDL_EVENT_KEY_DOWN);
    EXPECT_EQ(events[0].key.scancode, SDL_SCANCODE_F1);
    EXPECT_EQ(events[0].key.key, SDLK_F1);
    EXPECT_EQ(events[0].key.mod, KMOD_LSHIFT);
    EXPECT_TRUE(events[0].key.down);
    EXPECT_TRUE(events[0].key.repeat);
    EXPECT_EQ(events[0].key.windowID, id);
    EXPECT_EQ(events[1].type, SDL_EVENT_MOUSE_BUTTON_DOWN);
    EXPECT_EQ(events[1].button.button, SDL_BUTTON_RIGHT);
    EXPECT_FLOAT_EQ(events[1].button.y, 77.0f);
    EXPECT_EQ(events[2].type, SDL_EVENT_WINDOW_CLOSE_REQUESTED);
    EXPECT_EQ(events[2].window.windowID, id);
    SDL_DestroyWindow(window);
}

TEST_F(Sdl3LayerTest, WindowSurfaceAndModalChild)
{
    SDL_Window* parent = SDL_CreateWindow("parent", 320, 240, 0);
    SDL_Window* child = SDL_CreateWindow("child", 64, 32, 0);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    // Turning modal off needs no parent; turning it on does, so the next call must fail until
    // SDL_SetWindowParent has run.
    EXPECT_TRUE(SDL_SetWindowModal(child, false));
    EXPECT_FALSE(SDL_SetWindowModal(child, true));  // no parent yet
    EXPECT_TRUE(SDL_SetWindowParent(child, parent));
    SDL_SetWindowModal(child, true);  // the offscreen driver has no modal windows
    EXPECT_TRUE(SDL_RaiseWindow(child));

    SDL_Surface* surface = SDL_GetWindowSurface(child);
    ASSERT_NE(surface, nullptr);
    const Uint32 red = SDL_MapSurfaceRGB(surface, 255, 0, 0);
    const Uint32 blue = SDL_MapSurfaceRGB(surface, 0, 0, 255);
    EXPECT_NE(red, blue);
    EXPECT_TRUE(SDL_FillSurfaceRect(surface, nullptr, red));
    // The last 2 by 2 pixels of the 64 by 32 window: x 62 and 63, y 30 and 31. So (63, 31) turns
    // blue while (61, 31), just left of it, stays red.
    const SDL_Rect corner = {62, 30, 2, 2};
    EXPECT_TRUE(SDL_FillSurfaceRect(surface, &corner, blue));
    const auto pixel = [surface](int x, int y) {
        // The pitch counts bytes and may exceed the width times 4, so the row is found in bytes
        // and only x counts in 32-bit pixels.
        return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch)[x];
    };
    EXPECT_EQ(pixel(0, 0), red);
    EXPECT_EQ(pixel(63, 31), blue);
    EXPECT_EQ(pixel(61, 31), red);
    EXPECT_TRUE(SDL_UpdateWindowSurface(child));
    // The surface belongs to the window and is not freed here. The child goes while its parent
    // still exists.
    SDL_DestroyWindow(child);
    SDL_DestroyWindow(parent);
}
