// The vector units' float conventions: the operand clamp that keeps infinity,
// NaN and denormals out of the arithmetic, and the process-wide settings of
// the rounding mode and the XGKICK transfer speed.
#include "VUInterpreter.h"

#include <bit>
#include <cfenv>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kExponentMask = 0x7F800000u;
constexpr uint32_t kLargestFinite = 0x7F7FFFFFu;

}  // namespace

uint32_t clampVuFloatBits(uint32_t bits)
{
    const uint32_t exponent = bits & kExponentMask;
    if (exponent == kExponentMask)
        return (bits & kSignBit) | kLargestFinite;
    if (exponent == 0)
        return bits & kSignBit;
    return bits;
}

float clampVuFloat(float value)
{
    return std::bit_cast<float>(clampVuFloatBits(std::bit_cast<uint32_t>(value)));
}

int vu1RoundingModeFromText(const char* text)
{
    if (!text)
        return FE_TOWARDZERO;
    if (std::strcmp(text, "nearest") == 0)
        return FE_TONEAREST;
    if (std::strcmp(text, "down") == 0)
        return FE_DOWNWARD;
    if (std::strcmp(text, "up") == 0)
        return FE_UPWARD;
    return FE_TOWARDZERO;
}

int readVu1RoundingMode()
{
    static const int mode = vu1RoundingModeFromText(std::getenv("VAXO_VU1_ROUND"));
    return mode;
}

bool readXgkickTimed()
{
    static const bool timed = std::getenv("VAXO_XGKICK_TIMED") != nullptr;
    return timed;
}
