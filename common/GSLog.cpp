/*
 * Turns each printf-style GS log call into EmuLog::writeFormat with the wrapper's own level and
 * colour; GSColorPrintf takes the colour from its caller.
 */
#include "GSLog.h"

#include "EmuLog.h"

#include <cstdarg>

#define GS_LOG_WRAPPER(name, level, colour)      \
    void name(const char* format, ...)           \
    {                                            \
        va_list args;                            \
        va_start(args, format);                  \
        EmuLog::writeFormat(level, colour, format, args); \
        va_end(args);                            \
    }

// The level 4 wrappers stay silent under the threshold from defaultHostLevel, which is 3 at most.
GS_LOG_WRAPPER(GSErrorPrintf, 3, kLogColourError)
GS_LOG_WRAPPER(GSWarningPrintf, 3, kLogColourWarning)
GS_LOG_WRAPPER(GSInfoPrintf, 3, kLogColourDefault)
GS_LOG_WRAPPER(GSDevErrorPrintf, 4, kLogColourError)
GS_LOG_WRAPPER(GSDevWarningPrintf, 4, kLogColourWarning)
GS_LOG_WRAPPER(LogDebugFormat, 4, kLogColourDefault)

void GSColorPrintf(int colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    EmuLog::writeFormat(3, colour, format, args);
    va_end(args);
}
