/*
 * Parses the two tolerance options and applies them; a parser that returns false leaves its output
 * as it was.
 */
#include "PictureTolerance.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool parseToleranceLsb(const char* text, unsigned& out)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul accepts a minus sign and negates the result, so "-0" would otherwise pass as 0. The
    // end pointer rejects empty text and trailing characters.
    if (errno != 0 || end == text || *end != '\0' || *text == '-' || value > 255)
        return false;
    out = unsigned(value);
    return true;
}

bool parseToleranceShare(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // NaN fails both range comparisons, so isfinite has to catch it.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > 1.0)
        return false;
    out = value;
    return true;
}

unsigned channelDistance(const uint8_t* a, const uint8_t* b, int channels)
{
    unsigned worst = 0;
    for (int c = 0; c < channels; ++c) {
        const int delta = int(a[c]) - int(b[c]);
        const unsigned distance = unsigned(delta < 0 ? -delta : delta);
        worst = distance > worst ? distance : worst;
    }
    return worst;
}

bool withinTolerance(std::size_t beyond, std::size_t pixels, const PictureTolerance& tolerance)
{
    // With a share of 0.25 and 1000 pixels, 250 may differ but 251 may not.
    return beyond == 0 || double(beyond) <= tolerance.maxShare * double(pixels);
}
