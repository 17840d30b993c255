// The OpenGL device's convert programs on the real texts, by pixel: each
// conversion with an exact result against the GS rule for the same word,
// through StretchRectConvert into a target of the variant's format.
#include "GLDeviceTestSupport.h"

#include <cmath>
#include <functional>

namespace {

using PF = GSTexture::PixelFormat;

class GSDeviceOGLConvertTest : public GLDeviceTest {};

// The GS rules the conversions follow.
uint32_t Rgb5a1Word(uint32_t c)
{
    const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
    return (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10) | ((a & 0x80) << 8);
}
uint32_t Rgb5a1Colour(uint32_t w)
{
    return ((w << 3) & 0xF8) | (((w >> 5) << 3 & 0xF8) << 8) | (((w >> 10) << 3 & 0xF8) << 16) |
           ((w & 0x8000) ? 0x80000000u : 0);
}
float WordDepth(uint32_t w) { return static_cast<float>(std::ldexp(static_cast<double>(w), -32)); }

// Colour source word, or depth source (as a 32-bit Z word) when the
// variant reads depth; the expected word (colour, integer) or Z word.
struct Case {
    const char* name;
    ShaderConvert shader;
    bool depthSource;
    uint32_t input;
    PF destination;
    uint32_t expected;
};

TEST_F(GSDeviceOGLConvertTest, ExactConversionsMatchTheGSRules)
{
    Open();
    const uint32_t colour = 0xC0F88010u;  // r 0x10, g 0x80, b 0xF8, a 0xC0
    const uint32_t z = 0x40123400u;       // exact in a 32-bit float depth
    const Case cases[] = {
        {"copy", ShaderConvert::COPY, false, colour, PF::Color, colour},
        {"RGB5A1 to 16 bits", ShaderConvert::RGB5A1_TO_16_BITS, false, colour, PF::UInt16, Rgb5a1Word(colour)},
        {"depth to 32 bits", ShaderConvert::DEPTH32_TO_32_BITS, true, z, PF::UInt32, z},
        {"depth to RGBA8", ShaderConvert::DEPTH32_TO_RGBA8, true, z, PF::Color, z},
        {"depth 16 to RGB5A1", ShaderConvert::DEPTH16_TO_RGB5A1, true, z, PF::Color, Rgb5a1Colour(z & 0xFFFF)},
        {"RGBA8 to depth 32", ShaderConvert::RGBA8_TO_DEPTH32, false, z, PF::DepthStencil, z},
        {"RGBA8 to depth 24", ShaderConvert::RGBA8_TO_DEPTH24, false, z, PF::DepthStencil, z & 0xFFFFFF},
        {"RGBA8 to depth 16", ShaderConvert::RGBA8_TO_DEPTH16, false, z, PF::DepthStencil, z & 0xFFFF},
        {"RGB5A1 to depth 16", ShaderConvert::RGB5A1_TO_DEPTH16, false, colour, PF::DepthStencil,
         Rgb5a1Word(colour)},
        {"depth 32 to 24", ShaderConvert::DEPTH32_TO_DEPTH24, true, z, PF::DepthStencil, z & 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* source;
        if (c.depthSource) {
            source = device->AcquireDepthStencil(4, 4);
            GSDevice::SetPendingClearDepth(source, WordDepth(c.input));
        } else {
            source = Target(4, 4);
            const std::vector<uint32_t> px(16, c.input);
            source->UploadRect(source->Rect(), px.data(), 16);
        }
        GSTexture* destination = c.destination == PF::DepthStencil ? device->AcquireDepthStencil(4, 4)
                                                                   : Target(4, 4, c.destination);
        // Depth targets take the variant that writes depth.
        const ConvertCopyWord word = MakeConvertCopyWord(c.shader) |
                                     (c.destination == PF::DepthStencil ? kConvertVariantDepthTarget : 0);
        device->StretchRectConvert(source, GSRectF{0, 0, 1, 1}, destination, GSRectF{0, 0, 4, 4}, word, false);
        if (c.destination == PF::DepthStencil) {
            EXPECT_EQ(ReadDepthStencil(destination)[5].first, WordDepth(c.expected));
        } else {
            const std::vector<uint8_t> bytes = ReadBack(destination);
            const size_t size = GSTexture::GetCompressedBytesPerBlock(c.destination);
            uint32_t word = 0;
            std::memcpy(&word, bytes.data() + 5 * size, size);
            EXPECT_EQ(word, c.expected);
        }
        device->ReturnToPool(source);
        device->ReturnToPool(destination);
    }
}

// Pairs that undo each other: alpha through the RTA correction and back,
// colour through the colour-clip target and back.
TEST_F(GSDeviceOGLConvertTest, RoundTripPairs)
{
    Open();
    struct Pair {
        const char* name;
        ShaderConvert there, back;
        PF middle;
    } pairs[] = {
        {"RTA correction", ShaderConvert::RTA_CORRECTION, ShaderConvert::RTA_DECORRECTION, PF::Color},
        {"colour clip", ShaderConvert::COLCLIP_INIT, ShaderConvert::COLCLIP_RESOLVE, PF::ColorClip},
    };
    const std::vector<uint32_t> words = {0x00000000u, 0x40FF8001u, 0x80102030u, 0x7F7F7F7Fu};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        GSTexture* source = Target(4, 1);
        source->UploadRect(source->Rect(), words.data(), 16);
        GSTexture* middle = Target(4, 1, p.middle);
        GSTexture* out = Target(4, 1);
        device->StretchRectConvert(source, GSRectF{0, 0, 1, 1}, middle, GSRectF{0, 0, 4, 1},
                                   MakeConvertCopyWord(p.there), false);
        device->StretchRectConvert(middle, GSRectF{0, 0, 1, 1}, out, GSRectF{0, 0, 4, 1},
                                   MakeConvertCopyWord(p.back), false);
        EXPECT_EQ(ReadColor(out), words);
        for (GSTexture* t : {source, middle, out})
            device->ReturnToPool(t);
    }
}

} // namespace
