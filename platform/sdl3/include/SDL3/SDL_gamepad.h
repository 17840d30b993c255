// SDL3's gamepad calls on SDL2's game controllers, with SDL3's positional
// button names and gamepad types.
#pragma once

#include <SDL.h>
#include <SDL3/SDL_joystick.h>

using SDL_Gamepad = SDL_GameController;

// Numbered as in SDL3. 0 to 20 are SDL2's own buttons in the same order
// (SDL2's A, B, X, Y are positional with button labels switched off).
enum SDL_GamepadButton {
    // Must be -1 so that SOUTH is 0. GetGamepadButton casts these numbers straight to SDL2's enum,
    // so reordering them would read the wrong button.
    SDL_GAMEPAD_BUTTON_INVALID = -1,
    SDL_GAMEPAD_BUTTON_SOUTH,
    SDL_GAMEPAD_BUTTON_EAST,
    SDL_GAMEPAD_BUTTON_WEST,
    SDL_GAMEPAD_BUTTON_NORTH,
    SDL_GAMEPAD_BUTTON_BACK,
    SDL_GAMEPAD_BUTTON_GUIDE,
    SDL_GAMEPAD_BUTTON_START,
    SDL_GAMEPAD_BUTTON_LEFT_STICK,
    SDL_GAMEPAD_BUTTON_RIGHT_STICK,
    SDL_GAMEPAD_BUTTON_LEFT_SHOULDER,
    SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER,
    SDL_GAMEPAD_BUTTON_DPAD_UP,
    SDL_GAMEPAD_BUTTON_DPAD_DOWN,
    SDL_GAMEPAD_BUTTON_DPAD_LEFT,
    SDL_GAMEPAD_BUTTON_DPAD_RIGHT,
    SDL_GAMEPAD_BUTTON_MISC1,
    SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1,
    SDL_GAMEPAD_BUTTON_LEFT_PADDLE1,
    SDL_GAMEPAD_BUTTON_RIGHT_PADDLE2,
    SDL_GAMEPAD_BUTTON_LEFT_PADDLE2,
    SDL_GAMEPAD_BUTTON_TOUCHPAD,
    // From here on (21 to 25) SDL2 has no counterpart, and GetGamepadButton answers without asking
    // it.
    SDL_GAMEPAD_BUTTON_MISC2,
    SDL_GAMEPAD_BUTTON_MISC3,
    SDL_GAMEPAD_BUTTON_MISC4,
    SDL_GAMEPAD_BUTTON_MISC5,
    SDL_GAMEPAD_BUTTON_MISC6,
    SDL_GAMEPAD_BUTTON_COUNT
};

// Same order and numbers as SDL2's axes, 0 to 5, which the cast in GetGamepadAxis relies on.
enum SDL_GamepadAxis {
    SDL_GAMEPAD_AXIS_INVALID = -1,
    SDL_GAMEPAD_AXIS_LEFTX,
    SDL_GAMEPAD_AXIS_LEFTY,
    SDL_GAMEPAD_AXIS_RIGHTX,
    SDL_GAMEPAD_AXIS_RIGHTY,
    SDL_GAMEPAD_AXIS_LEFT_TRIGGER,
    SDL_GAMEPAD_AXIS_RIGHT_TRIGGER,
    SDL_GAMEPAD_AXIS_COUNT
};

// Not numbered like SDL2's controller types: XBOX360 is 2 here and 1 there. GetGamepadType
// therefore translates by name and never casts.
enum SDL_GamepadType {
    SDL_GAMEPAD_TYPE_UNKNOWN = 0,
    SDL_GAMEPAD_TYPE_STANDARD,
    SDL_GAMEPAD_TYPE_XBOX360,
    SDL_GAMEPAD_TYPE_XBOXONE,
    SDL_GAMEPAD_TYPE_PS3,
    SDL_GAMEPAD_TYPE_PS4,
    SDL_GAMEPAD_TYPE_PS5,
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO,
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT,
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT,
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR,
    SDL_GAMEPAD_TYPE_COUNT
};

namespace lyr_sdl3 {

// SDL2 buttons end with the touchpad; SDL3's MISC2 to MISC6 read as released.
inline constexpr int kSdl2GamepadButtonCount = SDL_GAMEPAD_BUTTON_TOUCHPAD + 1;

// The index is looked up on each call because SDL2's device indexes shift as devices come and go,
// while the id stays with its device.
inline bool IsGamepad(SDL_JoystickID id)
{
    const int index = deviceIndexOf(id);
    return index >= 0 && ::SDL_IsGameController(index);
}

// SDL2 counts opens: opening the same device again returns the same pointer, and each successful
// open needs its own CloseGamepad. Null on failure, with the reason in SDL_GetError.
inline SDL_Gamepad* OpenGamepad(SDL_JoystickID id)
{
    const int index = deviceIndexOf(id);
    if (index < 0) {
        ::SDL_SetError("Joystick %d is not attached", static_cast<int>(id));
        return nullptr;
    }
    return ::SDL_GameControllerOpen(index);
}

inline void CloseGamepad(SDL_Gamepad* gamepad) { ::SDL_GameControllerClose(gamepad); }
// The joystick belongs to the gamepad: it must not be closed separately and is invalid once the
// gamepad is closed.
inline SDL_Joystick* GetGamepadJoystick(SDL_Gamepad* gamepad) { return ::SDL_GameControllerGetJoystick(gamepad); }
inline const char* GetGamepadName(SDL_Gamepad* gamepad) { return ::SDL_GameControllerName(gamepad); }
// SDL2 allocates this string, so the caller releases it with SDL_free; null if there is no
// mapping. The name above, in contrast, is not the caller's to free.
inline char* GetGamepadMapping(SDL_Gamepad* gamepad) { return ::SDL_GameControllerMapping(gamepad); }
// 1 when the mapping is new, 0 when it replaced an existing one, -1 on error, so 0 is a success
// here.
inline int AddGamepadMapping(const char* mapping) { return ::SDL_GameControllerAddMapping(mapping); }
inline void UpdateGamepads() { ::SDL_GameControllerUpdate(); }

inline SDL_GamepadType GetGamepadType(SDL_Gamepad* gamepad)
{
    switch (::SDL_GameControllerGetType(gamepad)) {
    // SDL2 says UNKNOWN both for a null gamepad and for an open one it cannot place. The pointer
    // tells them apart: an open pad counts as STANDARD.
    case SDL_CONTROLLER_TYPE_UNKNOWN: return gamepad ? SDL_GAMEPAD_TYPE_STANDARD : SDL_GAMEPAD_TYPE_UNKNOWN;
    case SDL_CONTROLLER_TYPE_XBOX360: return SDL_GAMEPAD_TYPE_XBOX360;
    case SDL_CONTROLLER_TYPE_XBOXONE: return SDL_GAMEPAD_TYPE_XBOXONE;
    case SDL_CONTROLLER_TYPE_PS3: return SDL_GAMEPAD_TYPE_PS3;
    case SDL_CONTROLLER_TYPE_PS4: return SDL_GAMEPAD_TYPE_PS4;
    case SDL_CONTROLLER_TYPE_PS5: return SDL_GAMEPAD_TYPE_PS5;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT: return SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT: return SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR;
    // SDL2 types without a name in this enum, such as its virtual controller, are still usable
    // gamepads and so are reported as STANDARD.
    default: return SDL_GAMEPAD_TYPE_STANDARD;
    }
}

inline bool GetGamepadButton(SDL_Gamepad* gamepad, SDL_GamepadButton button)
{
    // Lets 0 to 20 through. INVALID (-1) and MISC2 (21) upward read as not pressed instead of
    // being cast to a value outside SDL2's enum.
    if (button < 0 || button >= kSdl2GamepadButtonCount)
        return false;
    return ::SDL_GameControllerGetButton(gamepad, static_cast<SDL_GameControllerButton>(button)) != 0;
}

// 0 stands for an invalid axis, a failed read and an axis at rest alike. Sticks span -32768 to
// 32767, triggers 0 to 32767.
inline Sint16 GetGamepadAxis(SDL_Gamepad* gamepad, SDL_GamepadAxis axis)
{
    if (axis < 0 || axis >= SDL_GAMEPAD_AXIS_COUNT)
        return 0;
    return ::SDL_GameControllerGetAxis(gamepad, static_cast<SDL_GameControllerAxis>(axis));
}

inline bool SetGamepadSensorEnabled(SDL_Gamepad* gamepad, SDL_SensorType type, bool enabled)
{
    // SDL2 returns 0 for success and -1 for failure, hence the comparison that turns it into
    // SDL3's true and false.
    return ::SDL_GameControllerSetSensorEnabled(gamepad, type, enabled ? SDL_TRUE : SDL_FALSE) == 0;
}

// The caller's array must have room for numValues floats; the gyroscope and the accelerometer give
// three each.
inline bool GetGamepadSensorData(SDL_Gamepad* gamepad, SDL_SensorType type, float* data, int numValues)
{
    return ::SDL_GameControllerGetSensorData(gamepad, type, data, numValues) == 0;
}

} // namespace lyr_sdl3

// The macros take no parameters, so an SDL3 name also works where no call follows, as when a
// function's address is taken.
#define SDL_IsGamepad lyr_sdl3::IsGamepad
#define SDL_OpenGamepad lyr_sdl3::OpenGamepad
#define SDL_CloseGamepad lyr_sdl3::CloseGamepad
#define SDL_GetGamepadJoystick lyr_sdl3::GetGamepadJoystick
#define SDL_GetGamepadName lyr_sdl3::GetGamepadName
#define SDL_GetGamepadMapping lyr_sdl3::GetGamepadMapping
#define SDL_AddGamepadMapping lyr_sdl3::AddGamepadMapping
#define SDL_UpdateGamepads lyr_sdl3::UpdateGamepads
#define SDL_GetGamepadType lyr_sdl3::GetGamepadType
#define SDL_GetGamepadButton lyr_sdl3::GetGamepadButton
#define SDL_GetGamepadAxis lyr_sdl3::GetGamepadAxis
#define SDL_SetGamepadSensorEnabled lyr_sdl3::SetGamepadSensorEnabled
#define SDL_GetGamepadSensorData lyr_sdl3::GetGamepadSensorData
