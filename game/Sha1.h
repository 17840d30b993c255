// SHA-1 over byte spans, rendered the way the disc check compares digests.
#pragma once

#include <nettle/sha1.h>

#include <cstdint>
#include <span>
#include <string>

namespace lyr {

class Sha1 {
public:
    Sha1();
    void update(std::span<const std::uint8_t> bytes);
    // 40 lowercase hex digits; the object starts over afterwards.
    std::string finishHex();

private:
    sha1_ctx context_;
};

std::string sha1Hex(std::span<const std::uint8_t> bytes);

}  // namespace lyr
