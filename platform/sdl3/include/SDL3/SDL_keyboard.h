// SDL3's keyboard names on SDL2: modifier masks and the mapping file loader.
#pragma once

#include <SDL.h>

#ifndef SDL_KMOD_LALT
#define SDL_KMOD_LALT KMOD_LALT
#define SDL_KMOD_RALT KMOD_RALT
#endif

namespace lyr_sdl3 {

inline int AddGamepadMappingsFromFile(const char* file) { return ::SDL_GameControllerAddMappingsFromFile(file); }

} // namespace lyr_sdl3

#define SDL_AddGamepadMappingsFromFile lyr_sdl3::AddGamepadMappingsFromFile
