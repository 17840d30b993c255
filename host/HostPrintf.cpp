/*
 * Formats through vprintf onto standard output and hands back its result, negative on failure.
 */
#include "HostPrintf.h"

#include <cstdarg>
#include <cstdio>

namespace kelvanegs {

int hostPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = std::vprintf(format, args);
    va_end(args);
    return written;
}

} // namespace kelvanegs
