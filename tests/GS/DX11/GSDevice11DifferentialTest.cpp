// The same copies, conversions, palette writes, merges, interlace filters,
// shade boost, downsampling, FXAA and CAS on GSDevice11 (through our layer)
// and on GSDeviceOGL, from the same source textures, read back and compared.
// (Primitive-id images are drawn by the hardware draw's scenes: the OpenGL
// device uploads them as integers, so an uploaded one is no common source.)
#include "GLDeviceTestSupport.h"
#include "GSDevice11TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

constexpr int32_t kSize = 16;

// A colour pattern with every channel moving, alpha around 0x80.
std::vector<uint32_t> Pattern()
{
    std::vector<uint32_t> words(kSize * kSize);
    for (uint32_t i = 0; i < words.size(); i++)
        words[i] = (i * 13u & 0xFF) | ((i * 7u + 3) & 0xFF) << 8 | ((255 - i) & 0xFF) << 16 |
                   ((0x70 + i % 32) & 0xFF) << 24;
    return words;
}

struct Result {
    std::string name;
    std::vector<uint8_t> bytes;
    bool filtered;
    bool uniform;  // one value everywhere, as the pattern gives it
};

// Every operation of the table on one device.
std::vector<Result> RunScenario(GSDevice& d)
{
    std::vector<Result> results;
    // Every texture acquired goes back at the end, none sooner, so that no
    // step takes another's target out of the pool.
    std::vector<GSTexture*> acquired;
    auto own = [&](GSTexture* t) {
        acquired.push_back(t);
        return t;
    };
    const std::vector<uint32_t> words = Pattern();
    GSTexture* source = own(d.AcquireTexture(kSize, kSize, 1, GSTexture::PixelFormat::Color));
    source->UploadRect(source->Rect(), words.data(), kSize * 4);
    const GSRectF all = {0, 0, 1, 1};
    const GSRectF whole = {0, 0, kSize, kSize};
    auto target = [&](GSTexture::PixelFormat format = GSTexture::PixelFormat::Color) {
        GSTexture* t = own(d.AcquireRenderTarget(kSize, kSize, format, false));
        GSDevice::SetPendingClearColor(t, 0);
        return t;
    };
    auto keep = [&](std::string name, GSTexture* t, bool filtered = false, bool uniform = false) {
        results.push_back({std::move(name), ReadTexture(d, t), filtered, uniform});
    };

    for (ShaderConvert shader : {ShaderConvert::COPY, ShaderConvert::RTA_CORRECTION, ShaderConvert::RTA_DECORRECTION,
                                 ShaderConvert::TRANSPARENCY_FILTER, ShaderConvert::RGB5A1_TO_8I,
                                 ShaderConvert::RGBA_TO_8I, ShaderConvert::YUV}) {
        GSTexture* t = target();
        d.StretchRectConvert(source, all, t, whole, MakeConvertCopyWord(shader), false);
        keep(std::string("convert ") + GSDevice::ShaderConvertLabel(static_cast<uint32_t>(shader)), t);
    }
    for (uint32_t mask : {1u, 6u, 8u}) {
        GSTexture* t = target();
        GSDevice::SetPendingClearColor(t, 0x55555555u);
        d.StretchRectConvert(source, all, t, whole, MakeConvertCopyWord(ShaderConvert::COPY, mask), false);
        keep("copy mask " + std::to_string(mask), t);
    }
    // Chains of conversions from the colour source; depth results are read
    // back through a conversion to colour.
    using F = GSTexture::PixelFormat;
    using S = ShaderConvert;
    struct Step {
        S shader;
        F format;  // DepthStencil: a depth target
    };
    struct Chain {
        std::vector<Step> steps;
        bool filtered;
        bool uniform = false;
    };
    const Chain chains[] = {
        {{{S::RGBA8_TO_DEPTH32, F::DepthStencil}, {S::DEPTH32_TO_RGBA8, F::Color}}, false},
        {{{S::RGBA8_TO_DEPTH24, F::DepthStencil}, {S::DEPTH32_TO_RGBA8, F::Color}}, false},
        {{{S::RGBA8_TO_DEPTH16, F::DepthStencil}, {S::DEPTH16_TO_RGB5A1, F::Color}}, false},
        {{{S::RGB5A1_TO_DEPTH16, F::DepthStencil}, {S::DEPTH32_TO_RGB8, F::Color}}, false},
        {{{S::RGBA8_TO_DEPTH32, F::DepthStencil}, {S::DEPTH32_TO_DEPTH24, F::DepthStencil},
          {S::DEPTH32_TO_RGBA8, F::Color}}, false},
        {{{S::RGBA8_TO_DEPTH32, F::DepthStencil}, {S::DEPTH_COPY, F::DepthStencil}, {S::DEPTH32_TO_RGBA8, F::Color}},
         false},
        {{{S::RGBA8_TO_DEPTH32, F::DepthStencil}, {S::DEPTH32_TO_32_BITS, F::UInt32}}, false},
        // The pattern's depth words all pass 0xFFFF, which the 16-bit
        // integer target clamps.
        {{{S::RGBA8_TO_DEPTH32, F::DepthStencil}, {S::DEPTH32_TO_16_BITS, F::UInt16}}, false, true},
        {{{S::RGB5A1_TO_16_BITS, F::UInt16}}, false},
        {{{S::COLCLIP_INIT, F::ColorClip}, {S::COLCLIP_RESOLVE, F::Color}}, false},
        {{{S::GAUSSIAN_BLUR_H, F::Color}}, true},
        {{{S::GAUSSIAN_BLUR_V, F::Color}}, true},
    };
    for (const Chain& chain : chains) {
        GSTexture* from = source;
        std::string name = "chain";
        for (const Step& step : chain.steps) {
            const bool depth = step.format == F::DepthStencil;
            GSTexture* to = depth ? own(d.AcquireDepthStencil(kSize, kSize, false)) : target(step.format);
            d.StretchRectConvert(from, all, to, whole,
                                 MakeConvertCopyWord(step.shader) | (depth ? kConvertVariantDepthTarget : 0), false);
            name += std::string(" ") + GSDevice::ShaderConvertLabel(static_cast<uint32_t>(step.shader));
            from = to;
        }
        keep(name, from, chain.filtered, chain.uniform);
    }
    for (uint32_t csm : {0u, 1u})
        for (int32_t count : {16, 256}) {
            GSTexture* palette = own(d.AcquireRenderTarget(count, 1, GSTexture::PixelFormat::Color, false));
            // Index offset 0: with another, the APIs' 4-bit gathers differ on purpose.
            d.WriteClutToTexture(source, 1.0f, 2, 1, palette, 0, count, csm);
            keep("clut " + std::to_string(count) + " csm " + std::to_string(csm), palette);
        }
    {
        GSTexture* second = own(d.AcquireTexture(kSize, kSize, 1, GSTexture::PixelFormat::Color));
        std::vector<uint32_t> other(words.rbegin(), words.rend());
        second->UploadRect(second->Rect(), other.data(), kSize * 4);
        GSTexture* const sources[3] = {source, second, nullptr};
        const GSRectF sourceRects[3] = {all, all, all};
        const GSRectF targetRects[3] = {whole, whole, whole};
        for (uint64_t pmode : {0x3ull, 0x23ull, 0x83ull, 0x1ull}) {
            GSTexture* t = target();
            d.MergeDisplayCircuits(sources, sourceRects, t, targetRects, pmode, 0, 0x80402010u, false);
            keep("merge pmode " + std::to_string(pmode), t);
        }
    }
    for (uint32_t shader = 0; shader < 3; shader++) {
        GSTexture* t = target();
        const float constants[4] = {static_cast<float>(kSize), 1.0f / kSize, 0.0f, 0.0f};
        d.ApplyInterlaceFilter(source, all, t, whole, shader, false, constants);
        keep("interlace " + std::to_string(shader), t);
    }
    {
        GSTexture* t = target();
        const float parameters[4] = {1.1f, 0.9f, 1.2f, 0.0f};
        d.ApplyShadeBoostPass(source, t, parameters);
        keep("shade boost", t, true);
    }
    for (uint32_t factor : {2u, 4u}) {
        GSTexture* t = own(d.AcquireRenderTarget(kSize / factor, kSize / factor, GSTexture::PixelFormat::Color, false));
        const int32_t clampMin[2] = {1, 0};
        const float side = static_cast<float>(kSize / factor);
        d.DownsampleTextureFiltered(source, t, factor, clampMin, GSRectF{0, 0, side, side});
        keep("downsample by " + std::to_string(factor), t);
    }
    for (uint32_t psm : {0x13u, 0x14u}) {
        // The 8- and 4-bit palette-index views of a 32-bit target.
        GSTexture* t = target(GSTexture::PixelFormat::UNorm8);
        d.ConvertToPaletteIndexTexture(source, 1.0f, 0, 0, 1, psm, t, 1);
        keep("palette indices psm " + std::to_string(psm), t);
    }
    {
        GSTexture* t = target();
        d.ApplyFxaaPass(source, t);
        keep("fxaa", t, true);
    }
    for (bool sharpenOnly : {true, false}) {
        // The constants of a same-size pass at full sharpness.
        CasConstants c = {};
        const float peak = -1.0f / 5.0f;
        c.const0[0] = c.const0[1] = std::bit_cast<uint32_t>(1.0f);
        c.const1[0] = std::bit_cast<uint32_t>(peak);
        c.const1[2] = std::bit_cast<uint32_t>(8.0f);
        GSTexture* t = target();
        EXPECT_TRUE(d.ApplyCasPass(source, t, sharpenOnly, c));
        keep(sharpenOnly ? "cas sharpen" : "cas upscale", t, true);
    }
    for (GSTexture* t : acquired)
        d.ReturnToPool(t);
    return results;
}

class GSDevice11DifferentialTest : public Device11Test {};

TEST_F(GSDevice11DifferentialTest, BothDevicesDrawTheSamePixels)
{
    // OpenGL first: the layer sets every state it draws with, the OpenGL
    // device's state cache starts from GL's defaults.
    std::vector<Result> gl;
    {
        GSSetShaderSourceOverride(nullptr);
        auto ogl = std::make_unique<TestDeviceOGL>();
        ASSERT_TRUE(ogl->OpenOnCurrentContext()) << log.text();
        gl = RunScenario(*ogl);
    }
    GSSetShaderSourceOverride(&Device11ShaderSource);
    Open();
    const std::vector<Result> d3d = RunScenario(*device);
    ASSERT_EQ(gl.size(), d3d.size());
    for (size_t i = 0; i < gl.size(); i++) {
        SCOPED_TRACE(gl[i].name);
        ASSERT_EQ(gl[i].bytes.size(), d3d[i].bytes.size());
        // Something was drawn: not one byte value everywhere.
        EXPECT_EQ(std::count(d3d[i].bytes.begin(), d3d[i].bytes.end(), d3d[i].bytes[0]) ==
                      static_cast<std::ptrdiff_t>(d3d[i].bytes.size()),
                  gl[i].uniform);
        int worst = 0;
        size_t first = gl[i].bytes.size();
        for (size_t b = 0; b < gl[i].bytes.size(); b++) {
            const int diff = std::abs(int(gl[i].bytes[b]) - int(d3d[i].bytes[b]));
            if (diff > worst) {
                worst = diff;
                first = b;
            }
        }
        EXPECT_LE(worst, gl[i].filtered ? 1 : 0) << "byte " << first << ": GL " << int(gl[i].bytes[first])
                                                 << ", D3D11 " << int(d3d[i].bytes[first]);
    }
}

// The position filters count output lines from the picture's top on both
// devices. The OpenGL present draws into the bound framebuffer, bottom-up
// (for the window), so its destination's rows read back in reverse; an odd
// height tells a count from the top from one from the bottom for the
// diagonal masks, an even one for the scanlines.
TEST_F(GSDevice11DifferentialTest, PositionFiltersCountOutputLinesFromTheTop)
{
    constexpr int32_t kWidth = 12;
    auto present = [](GSDevice& d, int32_t height, DisplayShader shader) {
        std::vector<uint32_t> words(kWidth * height);
        for (uint32_t i = 0; i < words.size(); i++)
            words[i] = 0xFF000000u | (i * 37u & 0xFF) << 16 | (i * 11u & 0xFF) << 8 | (200 - i % 64);
        GSTexture* source = d.AcquireTexture(kWidth, height, 1, GSTexture::PixelFormat::Color);
        source->UploadRect(source->Rect(), words.data(), kWidth * 4);
        GSTexture* t = d.AcquireRenderTarget(kWidth, height, GSTexture::PixelFormat::Color, false);
        if (auto* ogl = dynamic_cast<GSDeviceOGL*>(&d))
            ogl->SetRenderTargets(t, nullptr, nullptr);
        d.PresentTextureRect(source, GSRectF{0, 0, 1, 1}, t,
                             GSRectF{0, 0, static_cast<float>(kWidth), static_cast<float>(height)}, shader, 0.0f,
                             false);
        std::vector<uint8_t> out = ReadTexture(d, t);
        d.ReturnToPool(t);
        d.ReturnToPool(source);
        return out;
    };
    const DisplayShader shaders[] = {DisplayShader::Copy, DisplayShader::Scanlines, DisplayShader::Diagonal,
                                     DisplayShader::Triangular};
    const int32_t heights[] = {15, 16};
    std::vector<std::vector<uint8_t>> gl;
    {
        GSSetShaderSourceOverride(nullptr);
        auto ogl = std::make_unique<TestDeviceOGL>();
        ASSERT_TRUE(ogl->OpenOnCurrentContext()) << log.text();
        for (int32_t height : heights)
            for (DisplayShader shader : shaders) {
                std::vector<uint8_t> bytes = present(*ogl, height, shader);
                std::vector<uint8_t> topDown(bytes.size());
                for (int32_t y = 0; y < height && !bytes.empty(); y++)
                    std::copy_n(bytes.begin() + (height - 1 - y) * kWidth * 4, kWidth * 4,
                                topDown.begin() + y * kWidth * 4);
                gl.push_back(std::move(topDown));
            }
    }
    GSSetShaderSourceOverride(&Device11ShaderSource);
    Open();
    size_t i = 0;
    for (int32_t height : heights)
        for (DisplayShader shader : shaders) {
            SCOPED_TRACE(testing::Message() << "height " << height << " display shader " << int(shader));
            const std::vector<uint8_t> d3d = present(*device, height, shader);
            ASSERT_EQ(d3d.size(), size_t(kWidth * height * 4));
            EXPECT_EQ(d3d, gl[i++]);
        }
}

// The one difference of these shaders kept on purpose: Direct3D 11's 4-bit
// palette gather adds the index offset to both coordinate offsets, OpenGL's
// to the index. Each device's palette equals its own rule's plain gather.
TEST_F(GSDevice11DifferentialTest, FourBitPaletteGathersTakeTheIndexOffsetEachTheirWay)
{
    constexpr int32_t kOffset = 3, kX = 2, kY = 1;
    auto gather = [](GSDevice& d, int32_t x, int32_t y, int32_t indexOffset) {
        const std::vector<uint32_t> words = Pattern();
        GSTexture* source = d.AcquireTexture(kSize, kSize, 1, GSTexture::PixelFormat::Color);
        source->UploadRect(source->Rect(), words.data(), kSize * 4);
        GSTexture* palette = d.AcquireRenderTarget(16, 1, GSTexture::PixelFormat::Color, false);
        d.WriteClutToTexture(source, 1.0f, x, y, palette, indexOffset, 16, 0);
        std::vector<uint8_t> out = ReadTexture(d, palette);
        d.ReturnToPool(palette);
        d.ReturnToPool(source);
        return out;
    };
    std::vector<uint8_t> glOffset, glIndexShifted, glPlain;
    {
        GSSetShaderSourceOverride(nullptr);
        auto ogl = std::make_unique<TestDeviceOGL>();
        ASSERT_TRUE(ogl->OpenOnCurrentContext()) << log.text();
        glOffset = gather(*ogl, kX, kY, kOffset);
        glPlain = gather(*ogl, kX, kY, 0);
        glIndexShifted = gather(*ogl, kX + kOffset, kY + kOffset, 0);
    }
    GSSetShaderSourceOverride(&Device11ShaderSource);
    Open();
    const std::vector<uint8_t> d3dOffset = gather(*device, kX, kY, kOffset);
    const std::vector<uint8_t> d3dPlain = gather(*device, kX, kY, 0);
    ASSERT_EQ(d3dOffset.size(), 64u);
    EXPECT_EQ(d3dPlain, glPlain);
    // Direct3D 11: the offsets move by the index offset.
    EXPECT_EQ(d3dOffset, glIndexShifted);
    EXPECT_NE(d3dOffset, glOffset);
    // OpenGL: entry i is the plain gather's entry i + 3.
    ASSERT_EQ(glOffset.size(), 64u);
    EXPECT_TRUE(std::equal(glOffset.begin(), glOffset.begin() + 4 * (16 - kOffset), glPlain.begin() + 4 * kOffset));
}

} // namespace
