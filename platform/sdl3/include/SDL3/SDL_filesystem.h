// SDL3's SDL_GetBasePath on SDL2: the folder of the executable, ending with a
// path separator, or null when it cannot be found.
#pragma once

#include <SDL.h>

namespace lyr_sdl3 {

// SDL3 keeps the string itself and callers never free it; SDL2 hands out a
// fresh copy per call, so the first one is kept for the life of the process.
inline const char* GetBasePath()
{
    static char* const basePath = ::SDL_GetBasePath();
    return basePath;
}

} // namespace lyr_sdl3

#define SDL_GetBasePath lyr_sdl3::GetBasePath
