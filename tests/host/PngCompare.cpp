// Compares two PNG pictures pixel by pixel as 8-bit RGBA: exit 0 when they have
// the same size and pixels, 1 when they differ (the first difference is
// printed), 2 when one cannot be read.
#include "PngPicture.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <picture> <reference>\n", argv[0]);
        return 2;
    }
    PngPicture a, b;
    for (int i = 1; i <= 2; ++i)
        if (!readPngPicture(argv[i], i == 1 ? a : b)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %ux%u and %ux%u\n", unsigned(a.width), unsigned(a.height), unsigned(b.width),
                    unsigned(b.height));
        return 1;
    }
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0) {
            const std::size_t pixel = i / 4;
            std::printf("pixel %zu,%zu differs: %02x%02x%02x%02x and %02x%02x%02x%02x\n", pixel % a.width,
                        pixel / a.width, a.rgba[i], a.rgba[i + 1], a.rgba[i + 2], a.rgba[i + 3], b.rgba[i],
                        b.rgba[i + 1], b.rgba[i + 2], b.rgba[i + 3]);
            return 1;
        }
    return 0;
}
