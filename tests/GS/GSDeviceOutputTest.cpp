// The format-converting copies and the output chain helpers.
#include "GSActiveConfig.h"
#include "GSDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using PF = GSTexture::PixelFormat;

} // namespace

// Part one checks the pure choice of copy word; part two checks that the copy methods use that
// word and pass on the right rectangles and filter.
TEST(GSDeviceOutput, ConversionTable)
{
    // The low byte of the word picks the shader and 0xF00 writes all channels. For depth copied to
    // depth, 16 and 32 bits share 0xF01 while 24 bits need 0xF15. For colour into 16-bit depth the
    // hint decides: 16 gives 0xF14 and 32 gives 0xF13. In the depth rows the extra variant flag
    // goes with a DepthStencil destination, not with DepthColor.
    struct Case {
        PF source, destination;
        uint32_t hint, depth;
        ConvertCopyWord word;
    } cases[] = {
        {PF::DepthStencil, PF::Color, 0, 16, 0xF10},
        {PF::DepthColor, PF::Color, 0, 24, 0x70F},  // no alpha
        {PF::DepthStencil, PF::Color, 0, 32, 0xF0E},
        {PF::DepthStencil, PF::DepthStencil, 0, 16, 0xF01 | kConvertVariantDepthTarget},
        {PF::DepthColor, PF::DepthColor, 0, 32, 0xF01},
        {PF::DepthStencil, PF::DepthStencil, 0, 24, 0xF15 | kConvertVariantDepthTarget},
        {PF::DepthColor, PF::DepthColor, 0, 24, 0xF15},
        {PF::PrimID, PF::Color, 0, 32, 0xF16},
        {PF::PrimID, PF::DepthStencil, 0, 16, 0xF16},
        {PF::Color, PF::DepthStencil, 16, 16, 0xF14 | kConvertVariantDepthTarget},
        {PF::Color, PF::DepthStencil, 32, 16, 0xF13 | kConvertVariantDepthTarget},
        {PF::Color, PF::DepthColor, 16, 16, 0xF14},
        {PF::Color, PF::DepthStencil, 0, 24, 0xF12 | kConvertVariantDepthTarget},
        {PF::Color, PF::DepthStencil, 0, 32, 0xF11 | kConvertVariantDepthTarget},
        {PF::Color, PF::Color, 0, 16, 0xF00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GSDevice::ConvertingCopyWord(c.source, c.destination, c.hint, c.depth), c.word)
            << int(c.source) << " " << int(c.destination) << " " << c.depth;

    // Colour into depth is never filtered; the others keep the flag.
    RecordingDevice d;
    GSTexture* colour = d.AcquireRenderTarget(4, 4, PF::Color);
    GSTexture* depth = d.AcquireDepthStencil(4, 4);
    // Linear filtering is requested in all three calls, so a false in the record shows that the
    // method itself turned it off.
    d.CopyConvertingFormatsWhole(colour, depth, true, 0, 32);
    d.CopyConvertingFormatsWhole(depth, colour, true, 0, 32);
    d.CopyConvertingFormatsFullSource(colour, colour, {1, 1, 2, 2}, true, 0, 32);
    ASSERT_EQ(d.stretches.size(), 3u);
    EXPECT_FALSE(d.stretches[0].linear);
    // Destination rectangles are in pixels, while source rectangles run from 0 to 1 across the
    // texture.
    EXPECT_EQ(d.stretches[0].destinationRect, (GSRectF{0, 0, 4, 4}));
    EXPECT_EQ(d.stretches[0].sourceRect, (GSRectF{0, 0, 1, 1}));
    EXPECT_TRUE(d.stretches[1].linear);
    EXPECT_EQ(d.stretches[2].destinationRect, (GSRectF{1, 1, 2, 2}));
    // The masked form: COPY with the four flags, never linear.
    d.CopyConvertingFormatsMasked(colour, {0, 0, 1, 1}, colour, {0, 0, 4, 4}, true, false, true, false, 0, 32);
    // The flags true, false, true, false set bits 0 and 2, giving a mask of 5 over the plain copy
    // shader.
    EXPECT_EQ(d.stretches.back().word, 0x500u);
    EXPECT_FALSE(d.stretches.back().linear);
    d.CopyConvertingFormatsMasked(depth, {0, 0, 1, 1}, colour, {0, 0, 4, 4}, true, false, false, false, 0, 24);
    // Once the formats differ the four flags are ignored: one channel was asked for, but the word
    // is the one from the table for 24-bit depth to colour.
    EXPECT_EQ(d.stretches.back().word, 0x70Fu);
    d.ReturnToPool(colour);
    d.ReturnToPool(depth);
}

TEST(GSDeviceOutput, BlendTouchesChannels)
{
    // Colour and alpha factors are set apart, because the check looks at the two groups
    // separately.
    auto blend = [](bool enable, uint8_t src, uint8_t dst, uint8_t srcA, uint8_t dstA) {
        BlendSelector b;
        b.enable = enable;
        b.src_factor = src;
        b.dst_factor = dst;
        b.src_factor_alpha = srcA;
        b.dst_factor_alpha = dstA;
        return b;
    };
    // Blending matters only where a written channel has factors other than (1, 0), which leave the
    // source value as it is. Bit 3 of the mask is alpha and the lower three are colour. Factors 6
    // and 7 on colour therefore count with mask 0x1 but not with 0x8.
    struct Case {
        BlendSelector b;
        uint8_t mask;
        bool touches;
    } cases[] = {
        {blend(true, 14, 15, 14, 15), 0xF, false},  // (1, 0) everywhere
        {blend(true, 6, 7, 14, 15), 0x0, false},    // nothing written
        {blend(false, 6, 7, 6, 7), 0xF, false},
        {blend(true, 6, 7, 14, 15), 0x1, true},
        {blend(true, 6, 7, 14, 15), 0x8, false},   // only alpha, which is (1, 0)
        {blend(true, 14, 15, 6, 7), 0x8, true},
        {blend(true, 14, 15, 6, 7), 0x7, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GSDevice::BlendTouchesChannels(c.b, c.mask), c.touches) << int(c.mask);
}

TEST(GSDeviceOutput, MergeAndPostEffects)
{
    RecordingDevice d;
    GSTexture* const sources[3] = {nullptr, nullptr, nullptr};
    const GSRectF rects[3] = {};
    d.Merge(sources, rects, rects, 640, 448, 0, 0, 0);
    ASSERT_NE(d.mergeOutput, nullptr);
    EXPECT_EQ(d.CurrentOutput, d.mergeOutput);
    EXPECT_EQ(d.mergeOutput->width, 640);

    // Level 50 is neutral and maps to 1.0, so 100 maps to 2.0. The level is put back right after
    // the call because the active configuration is shared with other tests.
    ActiveGSConfig.ShadeBoostLevels[0] = 100;
    d.ApplyShadeBoost();
    ActiveGSConfig.ShadeBoostLevels[0] = 50;
    EXPECT_EQ(d.CurrentOutput, d.temporaryOutput);
    EXPECT_FLOAT_EQ(d.shadeBoost[0], 2.0f);
    EXPECT_FLOAT_EQ(d.shadeBoost[1], 1.0f);
    // FXAA alternates between the temporary and the merge output.
    d.ApplyFxaa();
    EXPECT_EQ(d.CurrentOutput, d.mergeOutput);
    d.ApplyFxaa();
    EXPECT_EQ(d.CurrentOutput, d.temporaryOutput);

    // Resizing to whole multiples of the current size.
    struct Case {
        int32_t cw, ch, w, h, gotW, gotH;
    } cases[] = {{640, 448, 1280, 720, 1280, 896}, {1920, 1080, 1280, 720, 1280, 720}, {100, 100, 301, 50, 400, 400}};
    for (const Case& c : cases) {
        d.Merge(sources, rects, rects, c.cw, c.ch, 0, 0, 0);
        d.ResizeOutput(c.w, c.h);
        EXPECT_EQ(d.CurrentOutput, d.temporaryOutput);
        EXPECT_EQ(d.CurrentOutput->width, c.gotW);
        EXPECT_EQ(d.CurrentOutput->height, c.gotH);
        EXPECT_EQ(d.stretches.back().word, 0xF00u);
        EXPECT_FALSE(d.stretches.back().linear);
    }

    // A failed allocation leaves the merge output current, nothing drawn.
    const size_t merges = d.CountCalls("MergeDisplayCircuits");
    // After the loop the current output is the temporary one, so finding the merge output current
    // again shows that a merge switches back even when its allocation fails.
    GSTexture* before = d.mergeOutput;
    d.failAllCreates = true;
    d.Merge(sources, rects, rects, 33, 33, 0, 0, 0);
    EXPECT_EQ(d.CountCalls("MergeDisplayCircuits"), merges);
    EXPECT_EQ(d.CurrentOutput, before);
    d.failAllCreates = false;

    d.ReleaseHelperTextures();
    EXPECT_EQ(d.mergeOutput, nullptr);
    EXPECT_EQ(d.CurrentOutput, nullptr);
    // Released helpers go to the pools; a texture alive but in neither pool would be a leak.
    EXPECT_EQ(d.texturesAlive, static_cast<int>(d.texturePool.size() + d.targetPool.size()));
}

TEST(GSDeviceOutput, InterlaceModes)
{
    RecordingDevice d;
    GSTexture* const sources[3] = {nullptr, nullptr, nullptr};
    const GSRectF rects[3] = {};
    d.Merge(sources, rects, rects, 64, 32, 0, 0, 0);

    // The arguments are width, height, field, mode and vertical offset. Field 1 in mode 0 shifts
    // the picture down by the offset, here half a line.
    d.Interlace(64, 32, 1, 0, 0.5f);
    ASSERT_EQ(d.interlacePasses.size(), 1u);
    EXPECT_EQ(d.CurrentOutput, d.weaveOutput);
    EXPECT_EQ(d.interlacePasses[0].destinationRect, (GSRectF{0, 0.5f, 64, 32.5f}));
    EXPECT_FALSE(d.interlacePasses[0].linear);
    // The constants are the field, the height of one line as a fraction of the picture, the height
    // in lines, and a fixed 0.08.
    EXPECT_FLOAT_EQ(d.interlacePasses[0].constants[0], 1.0f);
    EXPECT_FLOAT_EQ(d.interlacePasses[0].constants[1], 1.0f / 32);
    EXPECT_FLOAT_EQ(d.interlacePasses[0].constants[2], 32.0f);
    EXPECT_FLOAT_EQ(d.interlacePasses[0].constants[3], 0.08f);

    // No interlace offset: y is 0.
    ActiveGSConfig.setOption(GSOptionNoInterlaceOffset, true);
    d.Interlace(64, 32, 1, 0, 0.5f);
    // The option lives in the shared configuration and must be off again before the bob pass,
    // which expects its offset.
    ActiveGSConfig.setOption(GSOptionNoInterlaceOffset, false);
    EXPECT_EQ(d.interlacePasses.back().destinationRect, (GSRectF{0, 0, 64, 32}));

    // Bob: offset from the other field, linear.
    d.Interlace(64, 32, 0, 1, 0.5f);
    EXPECT_EQ(d.interlacePasses.back().destinationRect, (GSRectF{0, 0.5f, 64, 32.5f}));
    EXPECT_EQ(d.interlacePasses.back().shader, 1u);
    EXPECT_TRUE(d.interlacePasses.back().linear);

    // Blend: two passes, the result in the blend output.
    d.interlacePasses.clear();
    d.Interlace(64, 32, 0, 2, 0.0f);
    ASSERT_EQ(d.interlacePasses.size(), 2u);
    // The second pass reads what the first one wrote, so their order cannot change.
    EXPECT_EQ(d.interlacePasses[1].source, d.weaveOutput);
    EXPECT_EQ(d.interlacePasses[1].shader, 2u);
    EXPECT_EQ(d.CurrentOutput, d.blendOutput);

    // Adaptive: the buffer index sequences.
    struct Sequence {
        std::vector<int32_t> fields, indices;
    } sequences[] = {
        {{0, 1, 0, 1, 0, 1}, {0, 1, 2, 3, 0, 1}},
        {{1, 1, 1, 1}, {1, 3, 1, 3}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Sequence& s : sequences) {
        // The index is static and outlives any device, so each sequence has to start from a known
        // value.
        GSDevice::AdaptiveBufferIndex() = 0;
        for (size_t i = 0; i < s.fields.size(); i++) {
            d.interlacePasses.clear();
            d.Interlace(64, 32, s.fields[i], 3, 0.0f);
            EXPECT_EQ(GSDevice::AdaptiveBufferIndex(), s.indices[i]);
            ASSERT_EQ(d.interlacePasses.size(), 2u);
            EXPECT_EQ(d.interlacePasses[0].destination, d.adaptiveOutput);
            EXPECT_EQ(d.adaptiveOutput->height, 64);
            // The buffer is twice the picture's height. Indices 0 and 1 write the upper half, 2
            // and 3 the lower half, so the previous picture is kept for comparison.
            const float top = s.indices[i] >= 2 ? 32.0f : 0.0f;
            EXPECT_EQ(d.interlacePasses[0].destinationRect, (GSRectF{0, top, 64, top + 32}));
            // Here the first constant carries the buffer index instead of the field.
            EXPECT_FLOAT_EQ(d.interlacePasses[1].constants[0], static_cast<float>(s.indices[i]));
            EXPECT_EQ(d.CurrentOutput, d.weaveOutput);
        }
    }
    GSDevice::AdaptiveBufferIndex() = 0;

    // Other modes: the merge output stays.
    d.Interlace(64, 32, 0, 7, 0.0f);
    EXPECT_EQ(d.CurrentOutput, d.mergeOutput);
}

TEST(GSDeviceOutput, BlurReusesUnlessForced)
{
    RecordingDevice d;
    GSTexture* source = d.AcquireRenderTarget(64, 64, PF::Color);
    const GSRectF destination = {0, 0, 100, 50};
    for (bool force : {false, true}) {
        d.stretches.clear();
        for (int i = 0; i < 2; i++) {
            // The call replaces both the texture and the rectangle, so they are set up afresh each
            // time round.
            GSTexture* t = source;
            GSRectF r = {0, 0, 0.5f, 0.5f};
            ASSERT_TRUE(d.BlurOutput(t, r, destination, 0.25f, force));
            EXPECT_EQ(t, d.blurOutput);
            EXPECT_EQ(r, (GSRectF{0, 0, 1, 1}));
        }
        EXPECT_EQ(d.blurOutput->width, 25);
        EXPECT_EQ(d.blurOutput->height, 13);  // 12.5 rounds away from zero
        // The blur takes three passes. Unforced, the second call finds an output of the right size
        // and draws nothing, which leaves 3; forced, both calls draw, which makes 6.
        EXPECT_EQ(d.stretches.size(), force ? 6u : 3u);
    }
    // The records are cleared at the start of each round, so these are the passes of the forced
    // one: a plain copy followed by the two blur shaders, the last of which is number 30.
    ASSERT_GE(d.stretches.size(), 3u);
    EXPECT_EQ(d.stretches[0].word, 0xF00u);
    EXPECT_EQ(d.stretches[1].word, 0xF1Du);
    EXPECT_EQ(d.stretches[2].word, 0xF1Eu);
    EXPECT_TRUE(d.stretches[1].linear);
    d.ReturnToPool(source);
}

TEST(GSDeviceOutput, CasConstantsAndShaderSource)
{
    RecordingDevice d;
    GSTexture* source = d.AcquireRenderTarget(64, 32, PF::Color);
    GSTexture* t = source;
    GSRect s = {4, 2, 36, 18};
    GSRectF u = {0.1f, 0.1f, 0.9f, 0.9f};
    // The destination size of 63.5x31.2 is rounded up to 64x32 for the output. On success the
    // texture and both rectangles are replaced, so that they describe the whole sharpened picture.
    d.ApplyCas(t, s, u, {0, 0, 63.5f, 31.2f}, false);
    ASSERT_EQ(t, d.sharpeningOutput);
    EXPECT_EQ(t->width, 64);
    EXPECT_EQ(t->height, 32);
    EXPECT_EQ(s, (GSRect{0, 0, 64, 32}));
    EXPECT_EQ(u, (GSRectF{0, 0, 1, 1}));
    // The source rectangle is 32x16, not the texture's full 64x32, so both scales are 0.5.
    const float sx = 32.0f / 64.0f, sy = 16.0f / 32.0f;
    // The constants are 32-bit integers holding the bits of floats, so they are cast back before
    // the comparison. The third one is 0.5 * 0.5 - 0.5 = -0.25.
    EXPECT_EQ(std::bit_cast<float>(d.cas.const0[0]), sx);
    EXPECT_EQ(std::bit_cast<float>(d.cas.const0[1]), sy);
    EXPECT_EQ(std::bit_cast<float>(d.cas.const0[2]), 0.5f * sx - 0.5f);
    // This is -1 / 6.5, or about -0.1538. The next constant carries the same value as a half
    // float.
    const float peak = -1.0f / (8.0f - 3.0f * 0.5f);
    EXPECT_EQ(std::bit_cast<float>(d.cas.const1[0]), peak);
    EXPECT_EQ(d.cas.const1[1], 0xB0ECu);  // -0.1538 as a half float
    EXPECT_EQ(std::bit_cast<float>(d.cas.const1[2]), 8.0f * sx);
    EXPECT_EQ(d.cas.const1[3], 0u);
    EXPECT_EQ(d.cas.sourceOffset[0], 4);
    EXPECT_EQ(d.cas.sourceOffset[1], 2);

    // Sharpen only: the source's own size; a failed pass keeps the picture.
    GSTexture* t2 = source;
    GSRect s2 = {0, 0, 10, 10};
    GSRectF u2 = {0, 0, 0.5f, 0.5f};
    d.casAnswer = false;
    d.ApplyCas(t2, s2, u2, {0, 0, 100, 100}, true);
    // The output was still resized to 10x10, the source rectangle's size, and the 100x100
    // destination was ignored. Only the caller's texture and rectangles are kept when the pass
    // fails.
    EXPECT_EQ(d.sharpeningOutput->width, 10);
    EXPECT_EQ(t2, source);
    EXPECT_EQ(u2, (GSRectF{0, 0, 0.5f, 0.5f}));
    d.casAnswer = true;
    d.failAllCreates = true;
    // The new size of 20x20 forces a new output. The old one is given up before the allocation
    // fails, so the pointer ends as null instead of keeping a texture of the wrong size.
    d.ApplyCas(t2, s2, u2, {0, 0, 20, 20}, false);
    EXPECT_EQ(t2, source);
    EXPECT_EQ(d.sharpeningOutput, nullptr);
    d.failAllCreates = false;
    d.ReturnToPool(source);

    // The include lines take the two embedded headers.
    std::string text = "a\n#include \"ffx_a.h\"\nb\n#include \"ffx_cas.h\"\n";
    ASSERT_TRUE(GSDevice::GetCasShaderSource(text));
    EXPECT_EQ(text, "a\n" + *GSDevice::GetShaderSource("shaders/common/ffx_a.h") + "\nb\n" +
                        *GSDevice::GetShaderSource("shaders/common/ffx_cas.h") + "\n");
}
