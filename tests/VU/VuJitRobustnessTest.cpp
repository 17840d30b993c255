// Random microprograms through the recompiler's fuzz entry point, built with
// AddressSanitizer and UBSan over the VU library's own sources: every program
// compiles and runs to its budget, a stop or its end, writing nothing outside
// VU1's memories and the code area.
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

TEST(VuJitRobustness, SeedCorpora)
{
    size_t files = 0;
    for (const char* corpus : {VU_JIT_MICRO_CORPUS, VU_MICRO_CORPUS}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++files;
        }
    }
    EXPECT_GT(files, 0u);
}

// Pairs the recompiler knows so far, mostly: NOP uppers with random stop
// bits, lower NOPs and branches with random fields, and a few random words.
TEST(VuJitRobustness, RandomBranchPrograms)
{
    std::mt19937 rng(0x7A3);
    const uint32_t branchOpcodes[] = {0x20, 0x21, 0x24, 0x25, 0x28, 0x29, 0x2C, 0x2D, 0x2E, 0x2F};
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> input(4 + 0x4000);
        input[0] = uint8_t(rng());
        input[1] = 0;
        const uint32_t pc = (rng() & 0x7FF) * 8;
        input[2] = uint8_t(pc);
        input[3] = uint8_t(pc >> 8);
        for (uint32_t at = 4; at < input.size(); at += 8) {
            const uint32_t roll = rng() % 16;
            uint32_t lower = 0x8000033C;
            if (roll < 5) {
                // The opcode is drawn before the fields, in statements of
                // their own: the operands of | may come in either order.
                const uint32_t opcode = branchOpcodes[rng() % std::size(branchOpcodes)];
                lower = opcode << 25 | (rng() & 0x1FFFFFF);
            } else if (roll == 5) {
                lower = rng();
            }
            uint32_t upper = 0x2FF | (rng() % 6 == 0 ? (rng() & 0xF8000000) : 0);
            if (rng() % 64 == 0)
                upper = rng();
            std::memcpy(&input[at], &lower, 4);
            std::memcpy(&input[at + 4], &upper, 4);
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

// Every handler: lower words of the real opcode ranges (the group and its
// sub-tables included), upper words of every form, random stop bits and game
// fixes, random data memory.
TEST(VuJitRobustness, RandomProgramsOfEveryInstruction)
{
    std::mt19937 rng(0x7A4);
    const uint32_t lowerOpcodes[] = {0x00, 0x01, 0x04, 0x05, 0x08, 0x09, 0x10, 0x11, 0x12, 0x13, 0x14,
                                     0x15, 0x16, 0x17, 0x18, 0x1A, 0x1B, 0x1C, 0x20, 0x21, 0x24, 0x25,
                                     0x28, 0x29, 0x2C, 0x2D, 0x2E, 0x2F, 0x40, 0x40, 0x40, 0x40};
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> input(4 + 0x800 + 0x4000);
        input[0] = uint8_t(rng() & 0x37);  // the XGKick and VUOverflow fixes too
        input[1] = 0x800 / 64;
        const uint32_t pc = (rng() & 0xFF) * 8;
        input[2] = uint8_t(pc);
        input[3] = uint8_t(pc >> 8);
        for (uint32_t at = 4; at < 4 + 0x800; at += 8) {
            // One draw a statement, opcode first (the operands of | may
            // come in either order).
            const uint32_t opcode = lowerOpcodes[rng() % std::size(lowerOpcodes)];
            uint32_t lower = opcode << 25 | (rng() & 0x1FFFFFF);
            if ((lower >> 25) == 0x40 && (rng() & 1))
                lower |= 0x3C;  // the group sub-tables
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
