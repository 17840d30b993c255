// The one PNG writer: rows of 8-bit grey, RGB or RGBA pixels into an open
// file, through libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

namespace lyr_png {

enum class PngPixels : uint8_t { Grey, Rgb, Rgba };

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    PngPixels pixels = PngPixels::Rgba;
    // Row y's width * channels bytes; called once per row, top to bottom.
    std::function<const uint8_t*(uint32_t y)> row;
    // zlib's level 0-9; anything else keeps libpng's default.
    int compression = -1;
    // Told libpng's error message; then warnings are dropped too. Without it
    // libpng prints both on stderr.
    void (*onError)(const char* message) = nullptr;
};

// False when libpng failed; the caller closes the file and checks its writes.
bool writePng(std::FILE* file, const PngImage& image);

}  // namespace lyr_png
