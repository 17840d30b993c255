// SDL3's surface calls on SDL2: colours mapped for a surface, and rectangle
// fills with true on success.
#pragma once

#include <SDL.h>

namespace lyr_sdl3 {

inline Uint32 MapSurfaceRGB(SDL_Surface* surface, Uint8 r, Uint8 g, Uint8 b)
{
    return ::SDL_MapRGB(surface->format, r, g, b);
}

inline bool FillSurfaceRect(SDL_Surface* surface, const SDL_Rect* rect, Uint32 color)
{
    return ::SDL_FillRect(surface, rect, color) == 0;
}

} // namespace lyr_sdl3

#define SDL_MapSurfaceRGB lyr_sdl3::MapSurfaceRGB
#define SDL_FillSurfaceRect lyr_sdl3::FillSurfaceRect
