// The guest addresses of this game's release that the hooks use. They are
// fixed by the release the generated code was made from; tests and the demo
// pass records of their own.
#pragma once

#include <cstdint>

namespace lyr {

struct GameAddresses {
    std::uint32_t synthPoll = 0x22DC68;          // the sound driver's poll function
    std::uint32_t synthHandlerWord = 0x3DE454;   // word holding the game's reply handler (0: none yet)
    std::uint32_t synthReplyBuffer = 0x484340;   // where reply words are copied for the handler
    std::uint32_t padInfo = 0x2F2E58;
    std::uint32_t padState = 0x2F2CC0;
    std::uint32_t screenChange = 0x212F40;
    std::uint32_t screenNameOffset = 0x14;
};

inline constexpr GameAddresses kGameAddresses{};

// The venue (stage, band and crowd) drawing function.
inline constexpr std::uint32_t kVenueDrawEntry = 0x26F6B8;
// The screen's draw function, whose panels the venue trace lists.
inline constexpr std::uint32_t kScreenDrawEntry = 0x213140;
// The GS local-to-host transfer function, and the return address of the one
// call site (the light flares) whose small depth reads are answered at once.
inline constexpr std::uint32_t kLateReadEntry = 0x2F0688;
inline constexpr std::uint32_t kFlaresCallSite = 0x19A8DC;

}  // namespace lyr
