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

}  // namespace lyr
