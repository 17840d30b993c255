// Dirty areas converted between formats, and the colour-range scan against
// a scalar loop.
#include "GSDeviceTestSupport.h"
#include "GSDirtyArea.h"
#include "GSPsm.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The low half of a TEX0 word with only the format set.
uint32_t TargetWord(uint32_t psm) { return psm << 20; }

} // namespace

TEST(GSDirtyArea, RescaleBetweenFormats)
{
    struct Case {
        uint32_t from, to;
        GSRect rect;
        bool roundOut;
        GSRect expected;
    } cases[] = {
        {PSM_C_32, PSM_C_32, {3, 5, 7, 9}, false, {3, 5, 7, 9}},
        {PSM_C_32, PSM_P_8, {8, 8, 16, 16}, false, {16, 16, 32, 32}},   // 8 x 8 blocks to 16 x 16
        {PSM_C_32, PSM_C_16, {8, 8, 16, 16}, false, {16, 8, 32, 16}},   // 16 x 8 blocks
        {PSM_P_4, PSM_C_32, {32, 16, 64, 32}, false, {8, 8, 16, 16}},   // 32 x 16 blocks to 8 x 8
        {PSM_C_32, PSM_P_8, {3, 3, 5, 5}, true, {0, 0, 16, 16}},         // (6, 6, 10, 10) to C_32's blocks
        {PSM_C_32, PSM_P_8, {-7, -3, 5, 5}, false, {-14, -6, 10, 10}},  // truncation toward zero
    };
    for (const Case& c : cases) {
        const GSDirtyArea a(c.rect, c.from, 1, 0, 0);
        EXPECT_EQ(a.RectForPsm(TargetWord(c.to), c.roundOut), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(GSDirtyArea, UnionsAndMasks)
{
    GSDirtyAreaList list;
    EXPECT_EQ(list.UnionForPsm(TargetWord(PSM_C_32), 100, 100), (GSRect{0, 0, 0, 0}));
    EXPECT_EQ(list.CombinedWriteMask(), 0u);
    list.emplace_back(GSRect{-20, -5, 10, 10}, PSM_C_32, 1, 0x0F, 0);
    list.emplace_back(GSRect{40, 30, 50, 90}, PSM_C_32, 1, 0xF0, 0);
    // Rounded out to 8 x 8, then clamped at 0 and to the size.
    EXPECT_EQ(list.UnionForPsm(TargetWord(PSM_C_32), 48, 200), (GSRect{0, 0, 48, 96}));
    EXPECT_EQ(list.CombinedWriteMask(), 0xFFu);
    // In P_8 the coordinates double before the union.
    EXPECT_EQ(list.UnionForPsm(TargetWord(PSM_P_8), 1000, 1000), (GSRect{0, 0, 112, 192}));

    const GSRect clamp = {0, 0, 64, 64};
    EXPECT_EQ(list.RectForPsmAt(1, TargetWord(PSM_C_32), clamp, false), (GSRect{40, 30, 50, 64}));
    EXPECT_EQ(list.RectForPsmAt(1, TargetWord(PSM_C_32), clamp, true), (GSRect{40, 24, 56, 64}));
    EXPECT_EQ(list.RectForPsmAt(0, TargetWord(PSM_P_8), {0, 0, 1000, 1000}, true), (GSRect{0, 0, 32, 32}));
    // A reversed clamp rectangle cannot invert the result's order checks.
    const GSRect r = list.RectForPsmAt(1, TargetWord(PSM_C_32), {10, 10, 5, 5}, false);
    EXPECT_EQ(r, (GSRect{10, 10, 10, 10}));
}

TEST(GSScanColorRange, MatchesTheScalarLoop)
{
    std::mt19937 random(42);
    for (uint32_t w = 0; w <= 9; w++) {
        for (int round = 0; round < 20; round++) {
            const uint32_t h = random() % 5;
            const uint32_t pitch = w * 4 + (random() % 5) * 4 + (random() % 2) * 2;  // odd pitches too
            // Exactly the rows' bytes: the last row ends at the buffer's end,
            // so a read past it would touch the poison pattern below.
            std::vector<uint8_t> buffer(h ? size_t{pitch} * (h - 1) + w * 4 : 0);
            for (uint8_t& b : buffer)
                b = static_cast<uint8_t>(random());
            std::vector<uint8_t> padded(buffer.size() + 64, 0x00);
            std::copy(buffer.begin(), buffer.end(), padded.begin());
            // Padding holds alpha 0 and 0xFF bytes that must never count.
            for (size_t i = buffer.size(); i < padded.size(); i += 2)
                padded[i] = 0xFF;
            uint8_t expected[2], got[2], exact[2];
            ScalarAlphaRange(expected, padded.data(), w, h, pitch);
            GSScanColorRange(got, padded.data(), w, h, pitch);
            EXPECT_EQ(got[0], expected[0]) << w << "x" << h << " pitch " << pitch;
            EXPECT_EQ(got[1], expected[1]) << w << "x" << h << " pitch " << pitch;
            // On the exact buffer too: under the sanitizers a read past the
            // last row fails the run.
            if (!buffer.empty()) {
                GSScanColorRange(exact, buffer.data(), w, h, pitch);
                EXPECT_EQ(exact[0], expected[0]);
                EXPECT_EQ(exact[1], expected[1]);
            }
        }
    }
    // All 0x80: 0x80 both ways; 3 x 1 looks at three pixels only.
    const uint32_t grey[8] = {0x80000000, 0x80FFFFFF, 0x80123456, 0x00000000, 0xFF000000, 0, 0, 0};
    uint8_t out[2];
    GSScanColorRange(out, grey, 3, 1, 32);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[1], 0x80);
    GSScanColorRange(out, grey, 0, 1, 32);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0);
}
