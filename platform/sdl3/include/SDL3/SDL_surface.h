// SDL3's surface calls on SDL2: colours mapped for a surface, and rectangle
// fills with true on success.
#pragma once

#include <SDL.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace lyr_sdl3 {

inline Uint32 MapSurfaceRGB(SDL_Surface* surface, Uint8 r, Uint8 g, Uint8 b)
{
    return ::SDL_MapRGB(surface->format, r, g, b);
}

inline bool FillSurfaceRect(SDL_Surface* surface, const SDL_Rect* rect, Uint32 color)
{
    return ::SDL_FillRect(surface, rect, color) == 0;
}

inline SDL_Surface* CreateSurfaceFrom(int width, int height, Uint32 format, void* pixels, int pitch)
{
    return ::SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch, format);
}

inline void DestroySurface(SDL_Surface* surface) { ::SDL_FreeSurface(surface); }

inline bool BlitSurfaceScaled(SDL_Surface* src, const SDL_Rect* srcRect, SDL_Surface* dst, const SDL_Rect* dstRect)
{
    SDL_Rect target = dstRect ? *dstRect : SDL_Rect{0, 0, dst ? dst->w : 0, dst ? dst->h : 0};
    return ::SDL_BlitScaled(src, srcRect, dst, &target) == 0;
}

// libpng's own handler prints every failure; SDL reports through its return.
inline void QuietPngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
inline void QuietPngWarning(png_structp, png_const_charp) {}

// SDL3's PNG writer over libpng: the surface as 8-bit RGBA rows.
inline bool SavePNG(SDL_Surface* surface, const char* path)
{
    if (!surface || !path)
        return false;
    SDL_Surface* rgba = ::SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    if (!rgba)
        return false;
    std::FILE* file = std::fopen(path, "wb");
    png_structp png =
        file ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPngError, QuietPngWarning) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // Before the jump point, so that longjmp skips no destructor.
    std::vector<png_bytep> rows(static_cast<size_t>(rgba->h));
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(rgba->w), static_cast<png_uint_32>(rgba->h), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < rgba->h; ++y)
            rows[static_cast<size_t>(y)] = static_cast<png_bytep>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch;
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    if (file && std::fclose(file) != 0)
        ok = false;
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
