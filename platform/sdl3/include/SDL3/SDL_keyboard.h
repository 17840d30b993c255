// SDL3's keyboard names on SDL2: modifier masks and the mapping loaders (from
// a file, and from memory through SDL3's IO stream).
#pragma once

#include <SDL.h>

#ifndef SDL_KMOD_LALT
#define SDL_KMOD_LALT KMOD_LALT
#define SDL_KMOD_RALT KMOD_RALT
#endif

namespace lyr_sdl3 {

inline int AddGamepadMappingsFromFile(const char* file) { return ::SDL_GameControllerAddMappingsFromFile(file); }

inline SDL_RWops* IOFromConstMem(const void* mem, size_t size) { return ::SDL_RWFromConstMem(mem, int(size)); }
inline int AddGamepadMappingsFromIO(SDL_RWops* src, bool closeio)
{
    return ::SDL_GameControllerAddMappingsFromRW(src, closeio ? 1 : 0);
}

} // namespace lyr_sdl3

using SDL_IOStream = SDL_RWops;
#define SDL_IOFromConstMem lyr_sdl3::IOFromConstMem
#define SDL_AddGamepadMappingsFromIO lyr_sdl3::AddGamepadMappingsFromIO

#define SDL_AddGamepadMappingsFromFile lyr_sdl3::AddGamepadMappingsFromFile
