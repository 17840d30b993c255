// Random microprograms through the fuzz entry point, built with AddressSanitizer
// and UBSan over the interpreter's own sources: each run ends on its budget, a
// stop or a fault without touching memory outside the two VU memories.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(VuRobustness, SeedCorpus)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VU_MICRO_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0u);
}

// Pairs drawn so that most words decode: lower words of the real opcode
// ranges, upper words of the arithmetic forms, random bits on top.
TEST(VuRobustness, RandomMicroprograms)
{
    std::mt19937 rng(0x5626);
    const uint32_t lowerOpcodes[] = {0x00, 0x01, 0x04, 0x05, 0x08, 0x09, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                     0x16, 0x17, 0x18, 0x1A, 0x1B, 0x1C, 0x20, 0x21, 0x24, 0x25, 0x28, 0x29,
                                     0x2C, 0x2D, 0x2E, 0x2F, 0x40, 0x40, 0x40, 0x40};
    for (int run = 0; run < 160; ++run) {
        std::vector<uint8_t> input(4 + 0x800 + 0x4000);
        input[0] = uint8_t(rng());
        input[1] = 0x800 / 64;
        const uint32_t pc = (rng() & 0x3FF) * 8;
        input[2] = uint8_t(pc);
        input[3] = uint8_t(pc >> 8);
        for (uint32_t at = 4; at < 4 + 0x800; at += 8) {
            // One draw a statement, opcode first (the operands of | may
            // come in either order).
            const uint32_t opcode = lowerOpcodes[rng() % std::size(lowerOpcodes)];
            uint32_t lower = opcode << 25 | (rng() & 0x1FFFFFF);
            if ((lower >> 25) == 0x40 && (rng() & 1))
                lower |= 0x3C;  // the extended table
            uint32_t upper = rng() & 0x01FFFFFF;
            if (rng() % 8 == 0)
                upper |= rng() & 0xF8000000;
            if ((upper & 0x3F) >= 0x30 && rng() % 4)
                upper = (upper & ~0x3Fu) | (rng() % 0x30);
            std::memcpy(&input[at], &lower, 4);
            std::memcpy(&input[at + 4], &upper, 4);
        }
        for (size_t at = 4 + 0x800; at < input.size(); ++at)
            input[at] = uint8_t(rng());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

}  // namespace
