// Placement of the display circuits, the framebuffer wrap and the
// presentation queries.
#include "GSActiveConfig.h"
#include "GSDisplayState.h"
#include "GSDisplayRegisters.h"
#include "GSRegisters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int8_t kSoftwareRenderer = 13, kHardwareRenderer = 12;

// Copies the global configuration when constructed and puts it back when the test's scope ends,
// even if a fatal assertion returns early. Declare it before changing an option; otherwise the
// change carries over into later tests in the same process.
struct ConfigScope {
    GSConfig saved = ActiveGSConfig;
    ~ConfigScope() { ActiveGSConfig = saved; }
};

using gsdisplay::Dispfb;
using gsdisplay::Display;

// Mode 0 (640 x 224 NTSC), both circuits or one, as the V-sync step refreshes it.
GSDisplayState Refresh(bool en1, bool en2, uint64_t display1, uint64_t dispfb1, uint64_t display2, uint64_t dispfb2,
                       bool keepApart = false, bool frameField = false)
{
    GSDisplayState s;
    // Whatever the calls below leave alone reads as zero, so results don't depend on stack
    // contents.
    std::memset(&s, 0, sizeof(s));
    s.SetVideoMode(1);
    // The enable mask holds circuit 0 in bit 0 and circuit 1 in bit 1.
    s.SetInterlaceFlags(0, (en1 ? 1 : 0) | (en2 ? 2 : 0), frameField);
    s.SetCircuitRegisters(0, display1, dispfb1);
    s.SetCircuitRegisters(1, display2, dispfb2);
    // The comparison needs both circuits' registers and enable bits, so it follows all the
    // setters. The wrap comes last because it adjusts the offsets and framebuffer rectangles
    // already in place.
    s.UpdateSameSource();
    s.ComputeDisplayRects(keepApart);
    s.WrapFramebufferOffsets(keepApart, dispfb1, dispfb2);
    return s;
}

}  // namespace

TEST(GSDisplayGeometry, SameSource)
{
    ConfigScope scope;
    const uint64_t d = Display(642, 25, 2560, 224);
    EXPECT_TRUE(Refresh(true, true, d, Dispfb(0, 10, 0), d, Dispfb(0, 10, 0)).IsSameSource());
    EXPECT_FALSE(Refresh(true, true, d, Dispfb(0, 10, 0), d, Dispfb(70, 10, 0)).IsSameSource());
    // Identical registers are not enough: with circuit 1 off there is no pair to share a source.
    EXPECT_FALSE(Refresh(true, false, d, Dispfb(0, 10, 0), d, Dispfb(0, 10, 0)).IsSameSource());
}

TEST(GSDisplayGeometry, FramebufferWrapsAtTheEdge)
{
    ConfigScope scope;
    // The width is 2560 / (3 + 1) = 640, so the read runs from x 2040 to 2680. Moved back by 2048,
    // that becomes -8 to 632.
    const GSDisplayState s = Refresh(true, false, Display(642, 25, 2560, 224), Dispfb(0, 10, 0, 2040, 0), 0, 0);
    EXPECT_EQ(s.circuit[0].displayOffset[0], -8);
    EXPECT_EQ(s.circuit[0].framebufferRect[0], -8);
    EXPECT_EQ(s.circuit[0].framebufferRect[2], 632);
    EXPECT_FALSE(s.ExceedsVramEdge());
    // Here 1408 + 640 = 2048 exactly, so nothing wraps and the edge query answers true. The
    // wrapped circuit above answers false.
    const GSDisplayState t = Refresh(true, false, Display(642, 25, 2560, 224), Dispfb(0, 10, 0, 1408, 0), 0, 0);
    EXPECT_TRUE(t.ExceedsVramEdge());  // reaches x 2048 without passing it
}

TEST(GSDisplayGeometry, MergingCloseCircuits)
{
    ConfigScope scope;
    // The option stays set for the rest of the test, so the later keepApart call shows that the
    // argument overrides it.
    ActiveGSConfig.setOption(GSOptionCircuitMerge, true);
    const GSDisplayState s =
        Refresh(true, true, Display(642, 50, 2560, 224), Dispfb(0, 10, 0), Display(642, 51, 2560, 224), Dispfb(0, 10, 0));
    EXPECT_EQ(s.circuit[0].displayPos[1], 50);
    EXPECT_EQ(s.circuit[1].displayPos[1], 50);
    EXPECT_EQ(s.circuit[0].displayRect[1], s.circuit[1].displayRect[1]);
    // Kept apart, they stay a line apart.
    const GSDisplayState k = Refresh(true, true, Display(642, 50, 2560, 224), Dispfb(0, 10, 0),
                                     Display(642, 51, 2560, 224), Dispfb(0, 10, 0), true);
    EXPECT_EQ(k.circuit[1].displayPos[1], 51);
    EXPECT_EQ(k.circuit[1].displayRect[1] - k.circuit[0].displayRect[1], 1);
    // One pixel apart horizontally on the same source: both read from the smaller DBX.
    const GSDisplayState x = Refresh(true, true, Display(642, 25, 2560, 224), Dispfb(0, 10, 0, 1, 0),
                                     Display(642, 25, 2560, 224), Dispfb(0, 10, 0, 0, 0));
    EXPECT_EQ(x.circuit[0].displayOffset[0], 0);
    EXPECT_EQ(x.circuit[0].framebufferRect[0], 0);
}

TEST(GSDisplayGeometry, OutputSpacePlacement)
{
    ConfigScope scope;
    ActiveGSConfig.setOption(GSOptionDisplayInOutputSpace, true);
    // DX 642 + 4 * 10 and DY 25 + 6: moved by (10, 6).
    const GSDisplayState s = Refresh(true, false, Display(682, 31, 2560, 224), Dispfb(0, 10, 0), 0, 0);
    EXPECT_EQ(s.circuit[0].displayRect[0], 10);
    EXPECT_EQ(s.circuit[0].displayRect[1], 6);
    int32_t res[2];
    s.GetResolution(res);
    // The offset moves the picture without enlarging the reported resolution.
    EXPECT_EQ(res[0], 640);
    EXPECT_EQ(res[1], 224);
}

TEST(GSDisplayGeometry, Resolution)
{
    ConfigScope scope;
    // The circuit is 448 lines high, twice what the mode shows, so the height is held to 224 until
    // frameField is set.
    GSDisplayState s = Refresh(true, false, Display(642, 25, 2560, 448), Dispfb(0, 10, 0), 0, 0);
    int32_t res[2];
    s.GetResolution(res);
    EXPECT_EQ(res[0], 640);
    EXPECT_EQ(res[1], 224);
    // A direct write is enough, since GetResolution reads the field when called and no rectangles
    // need recomputing.
    s.frameField = 1;
    s.GetResolution(res);
    EXPECT_EQ(res[1], 448);
    // No circuit is enabled now, and the answer falls back to the mode's own size.
    s.circuit[0].enabled = 0;
    s.frameField = 0;
    s.GetResolution(res);
    EXPECT_EQ(res[0], 640);
    EXPECT_EQ(res[1], 224);
    // An unknown mode reads mode 2's rows.
    s.videoMode = -1;
    s.GetResolution(res);
    EXPECT_EQ(res[1], 480);
}

TEST(GSDisplayGeometry, BitsPerPixelAndFramebufferRects)
{
    ConfigScope scope;
    GSDisplayState s = Refresh(false, false, 0, 0, 0, 0);
    // With both circuits off the depth defaults to 32.
    EXPECT_EQ(s.GetDisplayedBitsPerPixel(), 32);
    s = Refresh(false, true, 0, 0, Display(642, 25, 2560, 224), Dispfb(0, 10, 2));
    EXPECT_EQ(s.GetDisplayedBitsPerPixel(), 16);
    s = Refresh(true, true, Display(642, 25, 2560, 224), Dispfb(0, 10, 0, 0, 100), Display(642, 25, 1280, 224),
                Dispfb(0, 10, 0, 300, 0));
    int32_t r[4];
    // -1 asks for the union: circuit 0 covers (0, 100) to (640, 324) and circuit 1 covers (300, 0)
    // to (620, 224), giving (0, 0) to (640, 324).
    s.GetCircuitFramebufferRect(r, -1);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 640);
    EXPECT_EQ(r[3], 324);
    s.GetCircuitFramebufferRect(r, 1);
    EXPECT_EQ(r[0], 300);
    EXPECT_EQ(r[2], 620);
}

TEST(GSDisplayGeometry, FramebufferSizeAndRebaseInBothRenderers)
{
    ConfigScope scope;
    for (int8_t renderer : {kSoftwareRenderer, kHardwareRenderer}) {
        // Set before Refresh so that every step of the state's setup sees the same renderer.
        ActiveGSConfig.RendererCode = renderer;
        const bool hw = renderer == kHardwareRenderer;
        // Circuit 1 reads up to the right edge from x 1408.
        GSDisplayState s = Refresh(true, true, Display(642, 25, 2560, 224), Dispfb(0, 10, 0, 1408, 0),
                                   Display(642, 25, 2560, 224), Dispfb(0, 10, 0, 40, 20));
        int32_t size[2];
        s.GetFramebufferSize(size, 0);
        EXPECT_EQ(size[0], 640);
        EXPECT_EQ(size[1], 224);
        s.GetFramebufferSize(size, 1);
        // The size is measured from the framebuffer's origin, so the read offset counts: 40 + 640
        // = 680 and 20 + 224 = 244.
        EXPECT_EQ(size[0], 680);
        EXPECT_EQ(size[1], 244);
        s.GetFramebufferSize(size, -1);
        // The renderers agree on single circuits and differ only when asked for both.
        EXPECT_EQ(size[0], hw ? 1408 : 640) << renderer;
        EXPECT_EQ(size[1], hw ? 264 : 244) << renderer;

        const GSDisplayState before = s;
        s.RebaseFramebufferRect(-1);
        if (hw) {
            // For both circuits at once the hardware renderer leaves the state untouched, byte for
            // byte. Naming one circuit does change it, and circuit 0's framebuffer rectangle ends
            // with no width.
            EXPECT_EQ(std::memcmp(&before, &s, sizeof(s)), 0);
            s.RebaseFramebufferRect(0);
            EXPECT_EQ(s.circuit[0].framebufferRect[0], 0);
            EXPECT_EQ(s.circuit[0].framebufferRect[2], 0);
            EXPECT_EQ(s.circuit[0].displayRect[0], 640);
        } else {
            // Both move by the block-aligned smaller origin (40, 0).
            EXPECT_EQ(s.circuit[1].framebufferRect[0], 0);
            EXPECT_EQ(s.circuit[1].framebufferRect[1], 20);
            EXPECT_EQ(s.circuit[0].framebufferRect[0], 1368);
            // An origin off the 8 x 8 block grid keeps its remainder: 1371 - 1368 = 3 and 13 - 8 =
            // 5. Only circuit 0's own origin counts here.
            s.circuit[0].framebufferRect[0] = 1371;
            s.circuit[0].framebufferRect[1] = 13;
            s.RebaseFramebufferRect(0);
            EXPECT_EQ(s.circuit[0].framebufferRect[0], 3);
            EXPECT_EQ(s.circuit[0].framebufferRect[1], 5);
        }
    }
}
