// Reading GIF data and converting guest floats: GIF data comes from guest
// memory at any alignment, and guest floats may be NaN or out of range.
#pragma once

#include "UnalignedWords.h"

#include <bit>
#include <cmath>
#include <cstdint>

inline uint64_t GSLoad64(const uint8_t* p)
{
    return load64(p);
}
inline uint32_t GSLoad32(const uint8_t* p)
{
    return load32(p);
}
inline float GSBitsToFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}
inline uint32_t GSFloatToBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// The smallest normal float's bits: what a vertex's Q of 0 is taken as.
inline constexpr uint32_t kQSmallestNormal = 0x00800000;

// Float to int32 as the SSE conversion does it: rounded to nearest, and
// -2147483648 for NaN, infinities and values out of range.
inline int32_t GSFloatToInt32(float f)
{
    if (!(f > -2147483904.0f && f < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(f));
}
// The same, truncating toward zero.
inline int32_t GSFloatToInt32Truncated(float f)
{
    if (!(f > -2147483904.0f && f < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(f);
}
inline int32_t GSFloatToInt32Floor(float f) { return GSFloatToInt32(std::floor(f)); }
inline int32_t GSFloatToInt32Ceil(float f) { return GSFloatToInt32(std::ceil(f)); }
// Double to int32 as cvtpd2dq (rounded to nearest even) and cvttpd2dq
// (truncated): -2147483648 for NaN and results out of range.
inline int32_t GSDoubleToInt32(double d)
{
    const double r = std::nearbyint(d);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return INT32_MIN;
    return static_cast<int32_t>(r);
}
inline int32_t GSDoubleToInt32Truncated(double d)
{
    const double r = std::trunc(d);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return INT32_MIN;
    return static_cast<int32_t>(r);
}
// Double to int64 as cvttsd2si: INT64_MIN for NaN and values out of range.
inline int64_t GSDoubleToInt64Truncated(double d)
{
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(d);
}
