// The GS image writer of texture saves, dumps and screenshots: PNG files
// through libpng, and uncompressed 32-bit BMP files for the dump names that
// end in ".bmp". Other kinds of file (jpg, webp) are not written.
#pragma once

#include <cstdint>
#include <string>

enum class GSImageKind : uint8_t {
    RGBA = 1,  // 32-bit pixels, alpha kept
    RGB = 2,   // 32-bit pixels, alpha dropped
    Grey = 4,  // 8-bit pixels
};

// Pixels are rows of pitch bytes. The compression level is zlib's (0-9; out
// of range: the default; BMP files are not compressed). False when nothing
// complete was written.
bool GSWriteImage(const std::string& path, GSImageKind kind, uint32_t width, uint32_t height, const uint8_t* pixels,
                  uint32_t pitch, uint8_t compression, bool flag);
