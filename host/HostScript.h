// The pad script of LY1_SCRIPT: entries "first[-end]=name+name" joined by ";",
// each pressing its buttons for the frames first..end-1 (first+8 when no end
// is given), with "whammy" waving the whammy and "flip" flipping the pad kind.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvanegs {

struct ScriptEntry {
    std::uint64_t firstFrame = 0;
    std::uint16_t buttons = 0;
    std::uint64_t endFrame = 0;  // exclusive
    bool whammy = false;
    bool flip = false;
};

// Entries without "=" are ignored, unknown names press nothing, numbers that
// do not fit saturate.
std::vector<ScriptEntry> parsePadScript(std::string_view text);

inline bool scriptCovers(const ScriptEntry& entry, std::uint64_t frame)
{
    return frame >= entry.firstFrame && frame < entry.endFrame;
}

} // namespace kelvanegs
