// The SDL3 calls this program uses, mapped onto SDL2. Only SDL3's signatures
// and return conventions are exposed under the SDL3 names; everything else is
// SDL2's own, included as it stands.
#pragma once

#include <SDL.h>

namespace lyr_sdl3 {

// SDL3 reports success as true where SDL2 returns 0.
inline bool ShowSimpleMessageBox(Uint32 flags, const char* title, const char* message, SDL_Window* window)
{
    return ::SDL_ShowSimpleMessageBox(flags, title, message, window) == 0;
}

inline bool ShowMessageBox(const SDL_MessageBoxData* data, int* buttonId)
{
    return ::SDL_ShowMessageBox(data, buttonId) == 0;
}

} // namespace lyr_sdl3

#define SDL_ShowSimpleMessageBox lyr_sdl3::ShowSimpleMessageBox
#define SDL_ShowMessageBox lyr_sdl3::ShowMessageBox

// As in SDL3, the umbrella header brings every part, so no caller reaches an
// SDL2 form by leaving a part's header out.
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>
#include <SDL3/SDL_surface.h>
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_audio.h>
