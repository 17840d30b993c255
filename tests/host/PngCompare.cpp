// Compares two PNG pictures pixel by pixel as 8-bit RGBA: exit 0 when they have
// the same size and pixels, 1 when they differ (the first difference is
// printed), 2 when one cannot be read or an option is bad.
// `--tolerance N` lets each channel differ by up to N; `--max-share S` lets a
// share S (0 to 1) of the pixels differ by more. Both default to 0: exact.
#include "PictureTolerance.h"
#include "PngPicture.h"

#include <cstdio>
#include <cstring>

namespace {

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--tolerance N] [--max-share S] <picture> <reference>\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    PictureTolerance tolerance;
    const char* paths[2] = {};
    int pathCount = 0;
    for (int i = 1; i < argc; ++i) {
        const bool isTolerance = std::strcmp(argv[i], "--tolerance") == 0;
        const bool isShare = std::strcmp(argv[i], "--max-share") == 0;
        if (isTolerance || isShare) {
            if (i + 1 >= argc)
                return usage(argv[0]);
            const char* value = argv[++i];
            const bool parsed = isTolerance ? parseToleranceLsb(value, tolerance.lsb)
                                            : parseToleranceShare(value, tolerance.maxShare);
            if (!parsed) {
                std::fprintf(stderr, "bad value for %s: %s\n", argv[i - 1], value);
                return 2;
            }
        } else if (pathCount < 2) {
            paths[pathCount++] = argv[i];
        } else {
            return usage(argv[0]);
        }
    }
    if (pathCount != 2)
        return usage(argv[0]);

    PngPicture a, b;
    for (int i = 0; i < 2; ++i)
        if (!readPngPicture(paths[i], i == 0 ? a : b)) {
            std::fprintf(stderr, "cannot read %s\n", paths[i]);
            return 2;
        }
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %ux%u and %ux%u\n", unsigned(a.width), unsigned(a.height), unsigned(b.width),
                    unsigned(b.height));
        return 1;
    }
    std::size_t differing = 0, firstDiffering = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        if (channelDistance(&a.rgba[i], &b.rgba[i], 4) > tolerance.lsb && differing++ == 0)
            firstDiffering = i;
    const std::size_t pixels = a.rgba.size() / 4;
    if (withinTolerance(differing, pixels, tolerance))
        return 0;
    const std::size_t i = firstDiffering, pixel = i / 4;
    std::printf("pixel %zu,%zu differs: %02x%02x%02x%02x and %02x%02x%02x%02x (%zu of %zu pixels beyond %u)\n",
                pixel % a.width, pixel / a.width, a.rgba[i], a.rgba[i + 1], a.rgba[i + 2], a.rgba[i + 3], b.rgba[i],
                b.rgba[i + 1], b.rgba[i + 2], b.rgba[i + 3], differing, pixels, tolerance.lsb);
    return 1;
}
