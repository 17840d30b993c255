/*
 * Wraps the C SHA-1 functions: construct, update as often as needed, then call finishHex for 40
 * lowercase digits; sha1Hex does all three for one buffer.
 */
#include "Sha1.h"

namespace lyr {

Sha1::Sha1()
{
    sha1_init(&context_);
}

void Sha1::update(std::span<const std::uint8_t> bytes)
{
    sha1_update(&context_, bytes.size(), bytes.data());
}

std::string Sha1::finishHex()
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context_, SHA1_DIGEST_SIZE, digest);
    std::string hex;
    hex.reserve(2 * SHA1_DIGEST_SIZE);
    for (std::uint8_t byte : digest) {
        // High half first: 0x5E becomes "5e".
        hex.push_back(kHexDigits[byte >> 4]);
        hex.push_back(kHexDigits[byte & 0xF]);
    }
    return hex;
}

std::string sha1Hex(std::span<const std::uint8_t> bytes)
{
    Sha1 sha;
    sha.update(bytes);
    return sha.finishHex();
}

}  // namespace lyr
