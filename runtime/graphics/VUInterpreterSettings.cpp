// The process-wide settings of the VU interpreter: its rounding mode and the
// XGKICK transfer speed.
#include "VUInterpreter.h"

#include <cfenv>
#include <cstdlib>
#include <cstring>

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
