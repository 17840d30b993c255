// SDL3's surface calls on SDL2: colours mapped for a surface, and rectangle
// fills with true on success.
#pragma once

#include "png/PngWriter.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

namespace lyr_sdl3 {

// The result fits only surfaces of the same pixel format. The surface must not be null, as its
// format is read here.
inline Uint32 MapSurfaceRGB(SDL_Surface* surface, Uint8 r, Uint8 g, Uint8 b)
{
    return ::SDL_MapRGB(surface->format, r, g, b);
}

inline bool FillSurfaceRect(SDL_Surface* surface, const SDL_Rect* rect, Uint32 color)
{
    // A null rect fills the whole surface, within its clip rectangle.
    return ::SDL_FillRect(surface, rect, color) == 0;
}

// The pixels are not copied: the caller keeps them alive until DestroySurface and frees them
// afterwards. Pitch is bytes per row.
inline SDL_Surface* CreateSurfaceFrom(int width, int height, Uint32 format, void* pixels, int pitch)
{
    return ::SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch, format);
}

inline void DestroySurface(SDL_Surface* surface) { ::SDL_FreeSurface(surface); }

inline bool BlitSurfaceScaled(SDL_Surface* src, const SDL_Rect* srcRect, SDL_Surface* dst, const SDL_Rect* dstRect)
{
    // SDL2 writes the clipped rectangle back, so it gets a copy of the const one.
    SDL_Rect target = dstRect ? *dstRect : SDL_Rect{0, 0, dst ? dst->w : 0, dst ? dst->h : 0};
    return ::SDL_BlitScaled(src, srcRect, dst, &target) == 0;
}

// SDL3's PNG writer over libpng: the surface as 8-bit RGBA rows.
inline bool SavePNG(SDL_Surface* surface, const char* path)
{
    if (!surface || !path)
        return false;
    // On little-endian machines this format lies in memory as R, G, B, A.
    SDL_Surface* rgba = ::SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    if (!rgba)
        return false;
    std::FILE* file = std::fopen(path, "wb");
    bool ok = false;
    if (file) {
        lyr_png::PngImage png;
        png.width = static_cast<uint32_t>(rgba->w);
        png.height = static_cast<uint32_t>(rgba->h);
        // Quiet: the caller reports through the return.
        png.onError = [](const char*) {};
        png.row = [&](uint32_t y) {
            // Steps by pitch, since rows may be padded beyond width * 4 bytes.
            return static_cast<const uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch;
        };
        ok = lyr_png::writePng(file, png);
        // Buffered data may reach the disk only here, so a failed close means a failed save.
        if (std::fclose(file) != 0)
            ok = false;
    }
    ::SDL_FreeSurface(rgba);
    return ok;
}

} // namespace lyr_sdl3

#define SDL_MapSurfaceRGB lyr_sdl3::MapSurfaceRGB
#define SDL_FillSurfaceRect lyr_sdl3::FillSurfaceRect
#define SDL_CreateSurfaceFrom lyr_sdl3::CreateSurfaceFrom
#define SDL_DestroySurface lyr_sdl3::DestroySurface
#define SDL_BlitSurfaceScaled lyr_sdl3::BlitSurfaceScaled
#define SDL_SavePNG lyr_sdl3::SavePNG
