/*
 * Checks the MD5 digests of known messages, and that hashing in pieces agrees with hashing in one
 * call. Digests are compared as lowercase hex text.
 */
#include "Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(const Md5Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        // The high four bits come first, so 0xD4 becomes "d4".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, Rfc1321TestSuite)
{
    struct Case {
        const char* message;
        const char* digest;
    };
    // The 62-character message fits a 64-byte block, but its padding and length do not, so it
    // covers the spill into a second block.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Md5Hash::Of(c.message)), c.digest) << '"' << c.message << '"';
}

TEST(Md5, PiecesGiveTheDigestOfTheWhole)
{
    const std::string message = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    Md5Hash hash;
    // The 80 bytes go in as eleven pieces of 7 and one of 3, as substr clips the last. The piece
    // at 63 straddles the 64-byte block boundary.
    for (size_t at = 0; at < message.size(); at += 7)
        hash.Update(std::string_view(message).substr(at, 7));
    EXPECT_EQ(hash.Final(), Md5Hash::Of(message));
    // Final starts the hash over.
    EXPECT_EQ(Hex(hash.Final()), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
