// raylib's gamepad and keyboard queries over SDL2's game-controller API and
// keyboard state.
#include "raylib.h"

#include <SDL.h>

#include <iterator>
#include <mutex>

namespace {

// A trigger counts as a held button past half of its travel.
constexpr Sint16 kTriggerButtonThreshold = 16384;
constexpr float kAxisScale = 32767.0f;

// Guards the two variables below as well as the SDL calls made on an open controller. The public
// functions take it before controllerLocked and hold it until their reading is done, so a handle
// cannot be closed by another gamepad query in between.
std::mutex inputMutex;
bool controllerSubsystem = false;
SDL_GameController* controllers[4] = {};

// The n-th game controller, opened on first use; null when there is none.
// The caller holds inputMutex.
SDL_GameController* controllerLocked(int gamepad)
{
    // Slots run from 0 to 3; a number outside that range is refused before it can index the array.
    if (gamepad < 0 || gamepad >= int(std::size(controllers)))
        return nullptr;
    // The flag is set only after success, so a failed start is tried again on the next query.
    if (!controllerSubsystem) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return nullptr;
        controllerSubsystem = true;
    }
    // Refreshes SDL's controller state here, so button and axis readings do not depend on the
    // event loop having run first.
    SDL_GameControllerUpdate();
    SDL_GameController*& controller = controllers[gamepad];
    // An unplugged pad leaves a stale handle in its slot. Closing it and clearing the slot lets
    // the search below fill it again in the same call.
    if (controller && !SDL_GameControllerGetAttached(controller)) {
        SDL_GameControllerClose(controller);
        controller = nullptr;
    }
    if (!controller) {
        // Device indices count all joysticks, while gamepad numbers count only those SDL has a
        // mapping for. If device 0 is a plain joystick and devices 1 and 2 are controllers,
        // gamepad 1 opens device 2. If the open fails the slot stays null and the next query
        // searches again.
        int seen = 0;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (!SDL_IsGameController(i))
                continue;
            if (seen++ == gamepad) {
                controller = SDL_GameControllerOpen(i);
                break;
            }
        }
    }
    return controller;
}

// Writes out only when it returns true. The second-level triggers have no entry because SDL
// reports them as axes; IsGamepadButtonDown handles them before calling this.
bool sdlButton(int button, SDL_GameControllerButton& out)
{
    switch (button) {
    case GAMEPAD_BUTTON_LEFT_FACE_UP: out = SDL_CONTROLLER_BUTTON_DPAD_UP; return true;
    case GAMEPAD_BUTTON_LEFT_FACE_RIGHT: out = SDL_CONTROLLER_BUTTON_DPAD_RIGHT; return true;
    case GAMEPAD_BUTTON_LEFT_FACE_DOWN: out = SDL_CONTROLLER_BUTTON_DPAD_DOWN; return true;
    case GAMEPAD_BUTTON_LEFT_FACE_LEFT: out = SDL_CONTROLLER_BUTTON_DPAD_LEFT; return true;
    case GAMEPAD_BUTTON_RIGHT_FACE_UP: out = SDL_CONTROLLER_BUTTON_Y; return true;
    case GAMEPAD_BUTTON_RIGHT_FACE_RIGHT: out = SDL_CONTROLLER_BUTTON_B; return true;
    case GAMEPAD_BUTTON_RIGHT_FACE_DOWN: out = SDL_CONTROLLER_BUTTON_A; return true;
    case GAMEPAD_BUTTON_RIGHT_FACE_LEFT: out = SDL_CONTROLLER_BUTTON_X; return true;
    case GAMEPAD_BUTTON_LEFT_TRIGGER_1: out = SDL_CONTROLLER_BUTTON_LEFTSHOULDER; return true;
    case GAMEPAD_BUTTON_RIGHT_TRIGGER_1: out = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER; return true;
    case GAMEPAD_BUTTON_MIDDLE_LEFT: out = SDL_CONTROLLER_BUTTON_BACK; return true;
    case GAMEPAD_BUTTON_MIDDLE: out = SDL_CONTROLLER_BUTTON_GUIDE; return true;
    case GAMEPAD_BUTTON_MIDDLE_RIGHT: out = SDL_CONTROLLER_BUTTON_START; return true;
    case GAMEPAD_BUTTON_LEFT_THUMB: out = SDL_CONTROLLER_BUTTON_LEFTSTICK; return true;
    case GAMEPAD_BUTTON_RIGHT_THUMB: out = SDL_CONTROLLER_BUTTON_RIGHTSTICK; return true;
    default: return false;
    }
}

// Same contract as sdlButton: on false, out is left unwritten and must not be read.
bool sdlAxis(int axis, SDL_GameControllerAxis& out)
{
    switch (axis) {
    case GAMEPAD_AXIS_LEFT_X: out = SDL_CONTROLLER_AXIS_LEFTX; return true;
    case GAMEPAD_AXIS_LEFT_Y: out = SDL_CONTROLLER_AXIS_LEFTY; return true;
    case GAMEPAD_AXIS_RIGHT_X: out = SDL_CONTROLLER_AXIS_RIGHTX; return true;
    case GAMEPAD_AXIS_RIGHT_Y: out = SDL_CONTROLLER_AXIS_RIGHTY; return true;
    case GAMEPAD_AXIS_LEFT_TRIGGER: out = SDL_CONTROLLER_AXIS_TRIGGERLEFT; return true;
    case GAMEPAD_AXIS_RIGHT_TRIGGER: out = SDL_CONTROLLER_AXIS_TRIGGERRIGHT; return true;
    default: return false;
    }
}

// Letters are consecutive in both numberings, so an offset is enough: KEY_A + 2 becomes
// SDL_SCANCODE_A + 2, the C key. A key with no entry here gives SDL_SCANCODE_UNKNOWN, which
// IsKeyDown reports as not pressed.
SDL_Scancode scancodeOf(int key)
{
    if (key >= KEY_A && key <= KEY_Z)
        return SDL_Scancode(SDL_SCANCODE_A + (key - KEY_A));
    // SDL orders the digit row 1 to 9 and then 0, so zero cannot share this offset and has its own
    // case below.
    if (key >= KEY_ZERO + 1 && key <= KEY_NINE)
        return SDL_Scancode(SDL_SCANCODE_1 + (key - KEY_ZERO - 1));
    switch (key) {
    case KEY_ZERO: return SDL_SCANCODE_0;
    case KEY_SPACE: return SDL_SCANCODE_SPACE;
    case KEY_ESCAPE: return SDL_SCANCODE_ESCAPE;
    case KEY_ENTER: return SDL_SCANCODE_RETURN;
    case KEY_TAB: return SDL_SCANCODE_TAB;
    case KEY_RIGHT: return SDL_SCANCODE_RIGHT;
    case KEY_LEFT: return SDL_SCANCODE_LEFT;
    case KEY_DOWN: return SDL_SCANCODE_DOWN;
    case KEY_UP: return SDL_SCANCODE_UP;
    case KEY_KP_0: return SDL_SCANCODE_KP_0;
    case KEY_KP_1: return SDL_SCANCODE_KP_1;
    case KEY_LEFT_SHIFT: return SDL_SCANCODE_LSHIFT;
    case KEY_RIGHT_SHIFT: return SDL_SCANCODE_RSHIFT;
    default: return SDL_SCANCODE_UNKNOWN;
    }
}

}  // namespace

bool IsGamepadAvailable(int gamepad)
{
    std::lock_guard lock(inputMutex);
    return controllerLocked(gamepad) != nullptr;
}

bool IsGamepadButtonDown(int gamepad, int button)
{
    std::lock_guard lock(inputMutex);
    SDL_GameController* controller = controllerLocked(gamepad);
    if (!controller)
        return false;
    // The comparison is strict: a reading of 16384 is still released, 16385 is held.
    if (button == GAMEPAD_BUTTON_LEFT_TRIGGER_2)
        return SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerButtonThreshold;
    if (button == GAMEPAD_BUTTON_RIGHT_TRIGGER_2)
        return SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerButtonThreshold;
    SDL_GameControllerButton sdl;
    // The short circuit matters: sdl is uninitialised unless sdlButton returned true.
    return sdlButton(button, sdl) && SDL_GameControllerGetButton(controller, sdl) != 0;
}

float GetGamepadAxisMovement(int gamepad, int axis)
{
    std::lock_guard lock(inputMutex);
    SDL_GameController* controller = controllerLocked(gamepad);
    SDL_GameControllerAxis sdl;
    // A missing pad or unknown axis reads 0, for triggers too, although a connected trigger at
    // rest reads -1.
    if (!controller || !sdlAxis(axis, sdl))
        return 0.0f;
    const Sint16 raw = SDL_GameControllerGetAxis(controller, sdl);
    // SDL gives triggers as 0 to 32767, and this stretches them to -1 to 1: released is 0 / 32767
    // * 2 - 1 = -1, fully pressed is 1.
    if (axis == GAMEPAD_AXIS_LEFT_TRIGGER || axis == GAMEPAD_AXIS_RIGHT_TRIGGER)
        return float(raw) / kAxisScale * 2.0f - 1.0f;
    const float value = float(raw) / kAxisScale;
    // The negative side of Sint16 reaches one step further: -32768 / 32767 is about -1.00003, so
    // it is cut to -1.
    return value < -1.0f ? -1.0f : value;
}

// Takes no lock, since it touches no controller. The array it reads is SDL's own and changes as
// events are pumped, which the polling in WindowShouldClose does.
bool IsKeyDown(int key)
{
    const SDL_Scancode scancode = scancodeOf(key);
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return state && int(scancode) < count && state[scancode] != 0;
}
