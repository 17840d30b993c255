// How IOP-side log lines write numbers: lower-case hexadecimal without a prefix.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vaxo::iop {

inline std::string lowerHex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace vaxo::iop
