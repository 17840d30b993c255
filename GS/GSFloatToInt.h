// Float-to-integer conversions without the undefined behaviour of a plain
// cast. The GS*ToInt32 ones give INT32_MIN, as the host's vector unit does,
// for a value that is not a number or lies outside the signed 32-bit range.
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr int32_t kGSIntegerIndefinite = INT32_MIN;

// Truncates toward zero.
inline int32_t GSTruncToInt32(float f)
{
    // Written so that NaN fails the range test.
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
        return kGSIntegerIndefinite;
    return static_cast<int32_t>(f);
}

// Rounds half away from zero. The float just below one half is added, so a
// value just below a half is not carried up by the addition's own rounding.
inline int32_t GSRoundToInt32(float f)
{
    return GSTruncToInt32(f + std::copysign(0.49999997f, f));
}

inline int32_t GSFloorToInt32(float f) { return GSTruncToInt32(std::floor(f)); }
inline int32_t GSCeilToInt32(float f) { return GSTruncToInt32(std::ceil(f)); }

// A float to int for positions: finite guest values pass unchanged; anything
// else stays far outside every scissor instead of being undefined.
inline int GSPositionToInt(float v)
{
    constexpr float kLimit = 1 << 24;
    if (!(v > -kLimit))
        return -(1 << 24);
    if (!(v < kLimit))
        return 1 << 24;
    return static_cast<int>(v);
}
