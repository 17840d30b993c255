// The hardware renderer's fills of GS memory: the whole-page fast path gives
// what writing every pixel through its swizzled address gives, per format
// and frame mask, and nothing outside the rectangle changes.
#include "GSRendererHWTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct FillCase {
    const char* name;
    uint32_t psm, fbmsk;
    GSRect rect;
    uint32_t value;
};

// The merged pixel the GS keeps, by the written format's layout.
uint32_t Expected(uint32_t psm, uint32_t fbmsk, uint32_t old, uint32_t value)
{
    const bool depth = (psm & 0x30) == 0x30;
    const uint32_t mask = depth ? 0 : fbmsk;
    switch (GSLocalMemory::Format(psm).formatClass) {
    case 1: return (old & (mask | 0xFF000000u)) | (value & ~mask & 0xFFFFFFu);
    case 2: {
        auto pack = [](uint32_t v) {
            return ((v >> 3) & 0x1F) | (((v >> 11) & 0x1F) << 5) | (((v >> 19) & 0x1F) << 10) | ((v >> 31) << 15);
        };
        return (old & pack(mask)) | (pack(value) & ~pack(mask));
    }
    default: return (old & mask) | (value & ~mask);
    }
}

class GSRendererHWFill : public testing::TestWithParam<FillCase> {};

TEST_P(GSRendererHWFill, PagesEqualPixels)
{
    const FillCase& c = GetParam();
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    FillMemory(r.mem, 5);
    // One GS memory per process: the fill's result is kept aside and the
    // memory restored for the pixel-by-pixel reference.
    std::vector<uint32_t> before(r.mem.Words(), r.mem.Words() + kGSMemorySize / 4);
    FRAMERegister frame;
    frame.FBP = 0x20;
    frame.FBW = 10;
    frame.FBMSK = c.fbmsk;
    r.m_draw_ctx.FRAME = frame.u64;
    const uint32_t bp = 0x20 * 32;
    r.FillLocalMemoryRect(GSAddressHelper::Make(bp, 10, c.psm), c.rect, c.value);
    const std::vector<uint32_t> filled(r.mem.Words(), r.mem.Words() + kGSMemorySize / 4);
    std::copy(before.begin(), before.end(), r.mem.Words());

    // C_32 under FBMSK 0xFF000000 is written as C_24; 24-bit pixels are read
    // as their 32-bit words.
    const uint32_t psm = c.psm == PSM_C_32 && c.fbmsk == 0xFF000000u ? PSM_C_24 : c.psm;
    const uint32_t rawPsm = GSLocalMemory::Format(psm).formatClass == 1 ? psm & ~1u : psm;
    const GSPixelFormatDesc& f = GSLocalMemory::Format(rawPsm);
    for (int32_t y = c.rect.y0; y < std::min(c.rect.y1, 2048); y++)
        for (int32_t x = c.rect.x0; x < std::min(c.rect.x1, 2048); x++)
            f.WritePixel(r.mem, x, y, Expected(psm, c.fbmsk, f.ReadPixel(r.mem, x, y, bp, 10), c.value), bp, 10);
    size_t differing = 0;
    for (uint32_t i = 0; i < kGSMemorySize / 4; i++)
        differing += filled[i] != r.mem.Words()[i];
    EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, GSRendererHWFill,
    testing::Values(FillCase{"C32Pages", PSM_C_32, 0, {0, 0, 640, 448}, 0x12345678},
                    FillCase{"C32Pixels", PSM_C_32, 0, {0, 0, 600, 448}, 0x12345678},
                    FillCase{"C32PartMask", PSM_C_32, 0x00FF00F0, {0, 0, 640, 450}, 0xA5A5A5A5},
                    FillCase{"C32AsC24", PSM_C_32, 0xFF000000, {0, 0, 640, 448}, 0x80FFFFFF},
                    FillCase{"C24", PSM_C_24, 0x0000FF00, {0, 0, 640, 448}, 0x11223344},
                    FillCase{"C16Full", PSM_C_16, 0, {0, 0, 640, 448}, 0x80F8F8F8},
                    FillCase{"C16BlueKept", PSM_C_16, 0x00FF0000, {0, 0, 640, 448}, 0x80F8F8F8},
                    FillCase{"C16SBlueKeptPixels", PSM_C_16S, 0x00FF0000, {8, 4, 300, 100}, 0x00F808F8},
                    FillCase{"Z32IgnoresMask", PSM_Z_32, 0xFFFFFFFF, {0, 0, 640, 448}, 0x00ABCDEF},
                    FillCase{"Z16", PSM_Z_16, 0, {0, 0, 320, 200}, 0xFFFFFFFF},
                    FillCase{"EdgeOfMemory", PSM_C_32, 0, {2000, 2040, 2100, 2100}, 1}),
    [](const testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

TEST(GSRendererHWFillClear, FillsTheFrameAndRecordsIt)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    FRAMERegister frame;
    frame.FBW = 1;
    r.m_draw_ctx.FRAME = frame.u64;
    r.coverageMode = 3;
    rig.QueueSprites({{0, 0, 64, 32, 0, 0, 0, 0}}, 0);
    const int32_t rect[4] = {0, 0, 64, 32};
    std::copy(rect, rect + 4, r.drawRect);
    GSState::drawSerial = 9;
    EXPECT_TRUE(r.TryFillClear(false, false, true, 31, true, false, false, 0));
    EXPECT_EQ(GSLocalMemory::Format(PSM_C_32).ReadPixel(r.mem, 63, 31, 0, 1), 1u);  // vertex 1's colour
    ASSERT_EQ(r.recentTransfers.size(), 1u);
    EXPECT_EQ(r.recentTransfers[0].kind, 3u);
    EXPECT_EQ(r.recentTransfers[0].gpuMove, 0);
    EXPECT_EQ(GSState::lastTransferSerial, 9);
    r.coverageMode = 1;  // not a full rectangle
    EXPECT_FALSE(r.TryFillClear(false, false, true, 31, true, false, false, 0));
}

// Alpha up to 0x80 is stored over 128 as a draw stores it (0x80 as 255, 0x78
// as 239) and marks the target corrected; 0x90 is stored as it is and
// unmarks it.
TEST(GSRendererHWFillClear, ClearAfterLookupCorrectsAlpha)
{
    struct Case {
        uint8_t alpha;
        bool wasCorrected;
        uint32_t stored;
        bool corrected;
    };
    for (const Case& c : {Case{0x80, false, 0xFF302010u, true}, Case{0x40, false, 0x80302010u, true},
                          Case{0x78, false, 0xEF302010u, true}, Case{0x90, true, 0x90302010u, false}}) {
        HWRendererRig rig;
        GSRendererHW& r = *rig.renderer;
        rig.QueueSprites({{0, 0, 64, 64, 0, 0, 0, 0}}, 0);
        for (int i = 0; i < 2; i++) {
            GSDrawVertex& v = r.vertexQueue->buffer[i];
            v.RGBA[0] = 0x10, v.RGBA[1] = 0x20, v.RGBA[2] = 0x30, v.RGBA[3] = c.alpha;
        }
        // The sprite's own trace: its corners differ in X and Y.
        r.vertexTrace.Measure(r.vertexQueue->buffer, r.indexQueue->buffer, 2, 2, GS_SPRITE_CLASS);
        const int32_t rect[4] = {0, 0, 64, 64};
        std::copy(rect, rect + 4, r.drawRect);
        r.CaptureDrawContext();
        r.ComputeCoverageFlags();  // as the draw path does before: the sprite covers its rectangle
        GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0, 1, PSM_C_32, 0, 64, 64);
        rt->alphaCorrected = c.wasCorrected;
        rt->is32Bit = 1;
        EXPECT_TRUE(r.TryClearAfterLookup(rt, nullptr, false, false));
        EXPECT_EQ(rt->texture->state, GSTexture::ContentState::Cleared);
        EXPECT_EQ(rt->texture->clearColor, c.stored) << int(c.alpha);
        EXPECT_EQ(rt->alphaCorrected, c.corrected);
        EXPECT_EQ(rt->alphaMax, c.alpha);
        // A depth target to keep: the draw still needs the device.
        GSTextureCache::Target* ds = AddTestTarget(rig.cache(), *rig.device, 0x800, 1, PSM_Z_32, 1, 64, 64);
        EXPECT_FALSE(r.TryClearAfterLookup(rt, ds, false, true));
    }
}

// Two sprites of two colours over the target are no clear.
TEST(GSRendererHWFillClear, ClearAfterLookupNeedsOneColour)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 64, 32, 0, 0, 0, 0}, {0, 32, 64, 64, 0, 0, 0, 0}}, 0);
    for (int i = 0; i < 4; i++)
        r.vertexQueue->buffer[i].RGBA[0] = i < 2 ? 0x10 : 0x11;
    r.vertexTrace.Measure(r.vertexQueue->buffer, r.indexQueue->buffer, 4, 4, GS_SPRITE_CLASS);
    const int32_t rect[4] = {0, 0, 64, 64};
    std::copy(rect, rect + 4, r.drawRect);
    r.CaptureDrawContext();
    GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0, 1, PSM_C_32, 0, 64, 64);
    EXPECT_FALSE(r.TryClearAfterLookup(rt, nullptr, false, false));
    EXPECT_NE(rt->texture->state, GSTexture::ContentState::Cleared);
}

}  // namespace
