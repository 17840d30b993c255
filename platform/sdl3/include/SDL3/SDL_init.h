// SDL3's SDL_Init and SDL_InitSubSystem on SDL2: true on success, and the
// gamepad subsystem under its SDL3 name.
#pragma once

#include <SDL.h>

#ifndef SDL_INIT_GAMEPAD
#define SDL_INIT_GAMEPAD SDL_INIT_GAMECONTROLLER
#endif

namespace lyr_sdl3 {

// SDL3 names gamepad buttons by position (SOUTH, EAST, ...); SDL2 swaps some
// pads' buttons to match their labels unless told otherwise. The hint is read
// when the mapping database is parsed, so it must be set before the init.
inline void usePositionalGamepadButtons()
{
    ::SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
}

inline bool Init(Uint32 flags)
{
    usePositionalGamepadButtons();
    return ::SDL_Init(flags) == 0;
}

inline bool InitSubSystem(Uint32 flags)
{
    usePositionalGamepadButtons();
    return ::SDL_InitSubSystem(flags) == 0;
}

} // namespace lyr_sdl3

#define SDL_Init lyr_sdl3::Init
#define SDL_InitSubSystem lyr_sdl3::InitSubSystem
