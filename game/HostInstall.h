// What the game layer installs in the runtime at start-up: the host front end
// (the SDL host unless LY1_RAYLIB asks for the built-in window) and the VU1
// back end, and the entries through which its code reaches the host.
#pragma once

#include <cstdint>

class PS2Runtime;

namespace lyr {

// Loads the host settings, keeps their venue switch and audio offset, and
// makes the SDL host the runtime's front end (unless LY1_RAYLIB is set to a
// value that is not empty and does not begin with "0"); then installVu1.
void installHost(PS2Runtime& runtime);
// True when LY1_RAYLIB (the given value) asks for the built-in window.
bool wantsBuiltInWindow(const char* value);
// VU1 programs run on the runtime's interpreter until the VU recompiler
// comes; no run hook is installed.
void installVu1(PS2Runtime& runtime);

struct HostChoices {
    bool venue = true;
    std::int32_t audioOffsetMs = 0;
};
const HostChoices& hostChoices();

// The read-late entry: false when no SDL host is live, else hands the read to
// it and answers true.
bool readLateThroughHost(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf,
                         std::uint64_t trxpos, std::uint64_t trxreg);

} // namespace lyr
