// The integration microprogram on the interpreter alone: a batch of vertices
// at TOP becomes one PATH1 packet equal to the same transform done on the host.
#include "VuGifChain.h"
#include "VuTransformProgram.h"

#include <gtest/gtest.h>

#include <string>

using namespace lyr::test;
namespace vuasm = lyr::test::vu;

namespace {

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(VuTransformProgram, BatchBecomesThePacketTheHostComputes)
{
    VuTestRig rig;
    rig.program = vuasm::transformProgram();
    // Rows are the matrix columns as the program multiplies (x, y, z, 1).
    const float matrix[4][4] = {{2, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0.5f, 0}, {100, 200, 8, 1}};
    std::memcpy(&rig.data[vuasm::kTransformMatrixQw * 16], matrix, sizeof(matrix));
    const uint32_t n = 5;
    const uint64_t tag = n | (1ull << 15) | (1ull << 46) | (3ull << 47) | (2ull << 60);
    const uint32_t tagWords[4] = {uint32_t(tag), uint32_t(tag >> 32), 0x51, 0};
    rig.putQuadword(vuasm::kTransformTagQw, tagWords);

    const uint32_t top = 0x100;
    std::vector<uint32_t> expected(tagWords, tagWords + 4);
    for (uint32_t v = 0; v < n; ++v) {
        const float pos[4] = {float(v * 3), float(v) - 2.0f, float(v * v), 0};
        const uint32_t colour[4] = {v * 40, 255 - v, 7, 0x80};
        std::memcpy(&rig.data[(top + v) * 16], pos, 16);
        std::memcpy(&rig.data[(top + n + v) * 16], colour, 16);
        expected.insert(expected.end(), colour, colour + 4);
        for (uint32_t c = 0; c < 4; ++c) {
            const float t = matrix[0][c] * pos[0] + matrix[1][c] * pos[1] + matrix[2][c] * pos[2] + matrix[3][c];
            expected.push_back(uint32_t(int32_t(t * 16.0f)));
        }
    }
    rig.vu->traceRequested = true;
    ::testing::internal::CaptureStderr();
    rig.start(0, 0x10000, top, n);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    // One [vu1t] line per pair, one [vu1m] per load, one [vu1s] per store.
    EXPECT_EQ(occurrences(trace, "[vu1t] "), vuasm::transformPairs(n));
    EXPECT_EQ(occurrences(trace, "[vu1m] LQI "), 2 * n);
    EXPECT_EQ(occurrences(trace, "[vu1s] "), 1 + 2 * n);
    EXPECT_NE(trace.find("[vu1t] 0000 000002ff "), std::string::npos);
    ASSERT_FALSE(rig.vu->halted());
    ASSERT_EQ(rig.packets.size(), 1u);
    ASSERT_EQ(rig.packets[0].size(), expected.size() * 4);
    EXPECT_EQ(std::memcmp(rig.packets[0].data(), expected.data(), expected.size() * 4), 0);
    EXPECT_EQ(rig.vu->regs.pc, rig.program.nextAddress());
}

}  // namespace
