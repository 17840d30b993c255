// The display merge with the write-back (EXTWRITE) as both devices draw it:
// which circuit reaches the feedback texture, and where, for each PMODE.SLBG
// and EXTBUF.FBIN. The device tests run the same table.
#pragma once

#include "Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace merge_feedback {

constexpr uint32_t kCircuit0 = 0xFFFFFFFFu, kCircuit1 = 0xFF0000FFu, kBackground = 0xFF123456u;
constexpr uint32_t kFeedbackBefore = 0xFF00FF00u;

struct Devices {
    GSDevice* device;
    // An 8x8 texture the merge may sample, of one colour.
    std::function<GSTexture*(uint32_t colour)> solid;
    // An 8x8 render target.
    std::function<GSTexture*()> target;
    std::function<std::vector<uint32_t>(GSTexture*)> read;
};

// Circuit 0 covers the left half, circuit 1 the whole picture, and the
// write-back takes the whole picture into the feedback's top-left quarter
// (point sampled: feedback texel (x, y) shows output pixel (2x + 1, 2y + 1)).
// YUV with EMODA = EMODC = 0 copies the colour unchanged.
inline void Run(const Devices& d)
{
    struct Case {
        const char* name;
        bool slbg;
        uint32_t fbin;
        uint32_t feedbackTopLeft, feedbackBottomRightOfQuarter, outputRight;
    };
    const Case cases[] = {
        // Circuit 1 goes to the output at the feedback rectangle, is written
        // back from there, and the background then hides it.
        {"SLBG, write-back after circuit 1", true, 1, kCircuit1, kBackground, kBackground},
        {"write-back after circuit 1", false, 1, kCircuit1, kCircuit1, kCircuit1},
        {"write-back after circuit 0", false, 0, kCircuit0, kCircuit1, kCircuit1},
        // Nothing brings circuit 1 in: SLBG without the write-back after it.
        {"SLBG, write-back after circuit 0", true, 0, kCircuit0, kBackground, kBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* circuit0 = d.solid(kCircuit0);
        GSTexture* circuit1 = d.solid(kCircuit1);
        GSTexture* feedback = d.target();
        GSTexture* output = d.target();
        GSDevice::SetPendingClearColor(feedback, kFeedbackBefore);
        GSDevice::SetPendingClearColor(output, 0);
        GSTexture* const sources[3] = {circuit0, circuit1, feedback};
        const GSRectF sourceRects[3] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
        const GSRectF outputRects[3] = {{0, 0, 4, 8}, {0, 0, 8, 8}, {0, 0, 4, 4}};
        const uint64_t pmode = 1 | 2 | (c.slbg ? 0x80u : 0u);  // EN1, EN2, SLBG
        const uint64_t extbuf = uint64_t{c.fbin} << 20;
        d.device->MergeDisplayCircuits(sources, sourceRects, output, outputRects, pmode, extbuf, kBackground, false);

        const std::vector<uint32_t> fb = d.read(feedback);
        ASSERT_EQ(fb.size(), 64u);
        EXPECT_EQ(fb[0], c.feedbackTopLeft);
        EXPECT_EQ(fb[3 * 8 + 3], c.feedbackBottomRightOfQuarter);
        EXPECT_EQ(fb[7 * 8 + 7], kFeedbackBefore);  // outside the feedback rectangle
        const std::vector<uint32_t> out = d.read(output);
        EXPECT_EQ(out[0], kCircuit0);
        EXPECT_EQ(out[7], c.outputRight);
        EXPECT_EQ(out[63], c.outputRight);
        for (GSTexture* t : {circuit0, circuit1, feedback, output})
            d.device->ReturnToPool(t);
    }
}

} // namespace merge_feedback
