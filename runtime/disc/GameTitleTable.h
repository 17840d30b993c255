// The built-in table of disc serials and game titles, from which the window
// title takes the boot executable's game title.
#pragma once

#include <string_view>

// The title of a serial such as "SLES-51258" (exact, case-sensitive), valid for
// the life of the process; null when the table has no row for it.
const char* lookupGameTitle(std::string_view serial);
