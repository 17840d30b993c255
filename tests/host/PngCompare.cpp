// Compares two PNG pictures pixel by pixel as 8-bit RGBA: exit 0 when they have
// the same size and pixels, 1 when they differ (the first difference is
// printed), 2 when one cannot be read or an option is bad.
// `--tolerance N` lets each channel differ by up to N; `--max-share S` lets a
// share S (0 to 1) of the pixels differ by more. Both default to 0: exact.
#include "PngPicture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--tolerance N] [--max-share S] <picture> <reference>\n", program);
    return 2;
}

bool parseTolerance(const char* text, unsigned& out)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || *text == '-' || value > 255)
        return false;
    out = unsigned(value);
    return true;
}

bool parseShare(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > 1.0)
        return false;
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned tolerance = 0;
    double maxShare = 0.0;
    const char* paths[2] = {};
    int pathCount = 0;
    for (int i = 1; i < argc; ++i) {
        const bool isTolerance = std::strcmp(argv[i], "--tolerance") == 0;
        const bool isShare = std::strcmp(argv[i], "--max-share") == 0;
        if (isTolerance || isShare) {
            if (i + 1 >= argc)
                return usage(argv[0]);
            const char* value = argv[++i];
            if (isTolerance ? !parseTolerance(value, tolerance) : !parseShare(value, maxShare)) {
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
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        unsigned worst = 0;
        for (int c = 0; c < 4; ++c) {
            const int delta = int(a.rgba[i + c]) - int(b.rgba[i + c]);
            worst = std::max(worst, unsigned(delta < 0 ? -delta : delta));
        }
        if (worst > tolerance && differing++ == 0)
            firstDiffering = i;
    }
    const std::size_t pixels = a.rgba.size() / 4;
    // The share is of the whole picture; a picture of no pixels has none to differ.
    if (differing == 0 || double(differing) <= maxShare * double(pixels))
        return 0;
    const std::size_t i = firstDiffering, pixel = i / 4;
    std::printf("pixel %zu,%zu differs: %02x%02x%02x%02x and %02x%02x%02x%02x (%zu of %zu pixels beyond %u)\n",
                pixel % a.width, pixel / a.width, a.rgba[i], a.rgba[i + 1], a.rgba[i + 2], a.rgba[i + 3], b.rgba[i],
                b.rgba[i + 1], b.rgba[i + 2], b.rgba[i + 3], differing, pixels, tolerance);
    return 1;
}
