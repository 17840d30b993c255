// 8-bit RGBA pictures in PNG files: the frames and reference pictures the
// drawing tests compare.
#pragma once

#include <cstdint>
#include <vector>

struct PngPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// False when the file cannot be read or decoded.
bool readPngPicture(const char* path, PngPicture& out);
bool writePngPicture(const char* path, const PngPicture& picture);
