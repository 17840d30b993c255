// The convert entries drawn on llvmpipe against the formulas of their texts,
// and the 8-bit views against GS memory.
#include "GLShaderHarness.h"
#include "GSLocalMemory.h"
#include "GSPsm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Each test pairs this path with an entry name and a macro list, draws a small source image
// through that entry, and compares the pixels read back with values worked out on the CPU.
constexpr const char* kConvert = "shaders/opengl/convert.glsl";

// Rounds to nearest instead of truncating, because a channel that went through n / 255 in float
// can come back slightly under n. 127.5 goes up to 128, since lround rounds halves away from zero.
int Byte(float v) { return static_cast<int>(std::lround(v * 255.0f)); }

// Macro values are passed as text. The parameters are plain ints in a different order from the
// list below, so a swapped argument still compiles: integer, depth, float32In, float32Out, then
// the two that default to off.
ShaderMacros Outputs(int integer, int depth, int float32In, int float32Out, int biln = 0, int stencil = 0)
{
    return {{"PRIMID_MAX", "16777215"},
            {"PRIMID_MIN", "-1"},
            {"HAS_BILN", std::to_string(biln)},
            {"HAS_STENCIL_OUTPUT", std::to_string(stencil)},
            {"HAS_INTEGER_OUTPUT", std::to_string(integer)},
            {"HAS_DEPTH_OUTPUT", std::to_string(depth)},
            {"HAS_FLOAT32_INPUT", std::to_string(float32In)},
            {"HAS_FLOAT32_OUTPUT", std::to_string(float32Out)}};
}

struct ColourCase {
    const char* entry;
    RGBA in;
    RGBA expected;
};

TEST(GLConvertShader, ColourEntries)
{
    // The colclip rows convert between a 65535 scale and a 255 scale. Resolve keeps the low eight
    // bits: 300 becomes 300 - 256 = 44. Init rounds to a byte first: 0.5 * 255 = 127.5 becomes
    // 128, then is stored over 65535. The two rta rows scale alpha by 255 / 128.25 and by its
    // inverse, and leave the colour alone.
    const ColourCase cases[] = {
        {"ps_copy", {0.25f, 0.5f, 0.75f, 1.0f}, {0.25f, 0.5f, 0.75f, 1.0f}},
        {"ps_colclip_resolve", {300.0f / 65535, 0, 1.0f / 65535, 0.5f}, {44.0f / 255, 0, 1.0f / 255, 0.5f}},
        {"ps_colclip_init", {0.5f, 1.0f, 0.0f, 0.25f}, {128.0f / 65535, 255.0f / 65535, 0, 0.25f}},
        {"ps_rta_correction", {0.1f, 0.2f, 0.3f, 0.5f}, {0.1f, 0.2f, 0.3f, 0.5f * 255.0f / 128.25f}},
        {"ps_rta_decorrection", {0.1f, 0.2f, 0.3f, 1.0f}, {0.1f, 0.2f, 0.3f, 128.25f / 255.0f}},
        {"ps_filter_transparency", {0.1f, 0.2f, 0.3f, 0.0f}, {0.1f, 0.2f, 0.3f, 1.0f}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.entry);
        ShaderDraw draw{kConvert, c.entry, Outputs(0, 0, 0, 0)};
        const DrawResult r = DrawShader(draw, FlatImage(1, 1, c.in));
        // ASSERT leaves the whole test, so a failed draw ends the remaining cases too. It has to
        // come before the result is indexed, as the pixels mean nothing without a successful draw.
        ASSERT_TRUE(r.ok) << r.error;
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(r.colour[i], c.expected[i], 1e-6f) << i;
    }
}

// Depth words as bytes (0-255 per channel) from a float depth source.
TEST(GLConvertShader, DepthToColourWords)
{
    // The depth is scaled by 2^32 to a word whose lowest byte goes to red. 2^-8 is the word
    // 0x01000000, so alpha alone is 1; 0x00563412 gives red 0x12, green 0x34, blue 0x56. The
    // chosen words fit in a float's 24 significant bits, so the bytes can be compared exactly.
    struct Case {
        const char* entry;
        float depth;
        std::array<int, 4> bytes;
    } cases[] = {
        {"ps_convert_depth32_rgba8", std::ldexp(1.0f, -8), {0, 0, 0, 1}},
        {"ps_convert_depth32_rgba8", std::ldexp(float(0x00563412), -32), {0x12, 0x34, 0x56, 0}},
        // 0x8001: red 1 << 3, alpha 0x80.
        {"ps_convert_depth16_rgb5a1", std::ldexp(float(0x8001), -32), {8, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The source is a float depth held in red, hence float32In is set and the other three
        // source channels are zero filler.
        ShaderDraw draw{kConvert, c.entry, Outputs(0, 0, 1, 0)};
        const DrawResult r = DrawShader(draw, FlatImage(1, 1, {c.depth, 0, 0, 0}));
        ASSERT_TRUE(r.ok) << r.error;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(Byte(r.colour[i]), c.bytes[i]) << i;
    }
}

TEST(GLConvertShader, IntegerOutputs)
{
    // Depth 1.0 is the edge case: 1.0 * 2^32 does not fit in 32 bits, so the result has to
    // saturate at 0xFFFFFFFF rather than wrap to 0. 0x12345600 ends in a zero byte so that the
    // float holds it exactly.
    struct Case {
        const char* entry;
        RGBA in;
        int float32In;
        uint32_t word;
    } cases[] = {
        {"ps_convert_depth32_32bits", {std::ldexp(float(0x12345600), -32), 0, 0, 0}, 1, 0x12345600u},
        {"ps_convert_depth32_32bits", {1.0f, 0, 0, 0}, 1, 0xFFFFFFFFu},
        // Bytes (0xF8, 0x08, 0x80, 0x80): 0x1F | 1 << 5 | 0x10 << 10 | 0x8000.
        {"ps_convert_rgb5a1_16bits", {248.0f / 255, 8.0f / 255, 128.0f / 255, 128.0f / 255}, 0, 0xC03Fu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // float32In varies by case because the depth entries read a float source, while the rgb5a1
        // entry reads ordinary colour channels.
        ShaderDraw draw{kConvert, c.entry, Outputs(1, 0, c.float32In, 0)};
        // The target must be an unsigned integer one to match the integer output; the result is
        // then read from words, not from colour.
        draw.target = TargetKind::R32UI;
        const DrawResult r = DrawShader(draw, FlatImage(1, 1, c.in));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.words[0], c.word);
    }
}

// Surviving pixels write the quad's depth (0.5 in clip space, 0.75 in the
// window); discarded ones keep the cleared 1.
TEST(GLConvertShader, DatmDiscardsAtBothThresholds)
{
    // Each entry is tried on both sides of its limit. The plain entries split between alpha 127
    // and 128; the rta_correction ones split between 254 and 255, where full alpha takes the place
    // of 128. The datm1 entries keep the upper side and the datm0 entries the lower.
    struct Case {
        const char* entry;
        float alpha;
        bool survives;
    } cases[] = {
        {"ps_datm1", 127.0f / 255, false},
        {"ps_datm1", 128.0f / 255, true},
        {"ps_datm0", 127.0f / 255, true},
        {"ps_datm0", 128.0f / 255, false},
        {"ps_datm1_rta_correction", 254.0f / 255, false},
        {"ps_datm1_rta_correction", 1.0f, true},
        {"ps_datm0_rta_correction", 254.0f / 255, true},
        {"ps_datm0_rta_correction", 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.alpha));
        ShaderDraw draw{kConvert, c.entry, Outputs(0, 0, 0, 0, 0, 1)};
        const DrawResult r = DrawShader(draw, FlatImage(1, 1, {0, 0, 0, c.alpha}));
        ASSERT_TRUE(r.ok) << r.error;
        // Depth is the witness for a discard, so no colour is checked. 0.75 and 1.0 are exact in
        // float, which permits an equality test.
        EXPECT_EQ(r.depth[0], c.survives ? 0.75f : 1.0f);
    }
}

TEST(GLConvertShader, ColourToDepth)
{
    // As a little-endian texel this is red 0x18, green 0x24, blue 0x42, alpha 0x81. Four different
    // bytes make a swapped channel show up in the result.
    const uint32_t word = 0x81422418;
    // The word may need more than 24 significant bits, so the cast rounds: 0x81422418 becomes
    // 0x81422400 before scaling. The equality test below therefore expects the shader to round the
    // same way. The scaling by 2^-32 adds no error.
    const auto expectDepth = [](uint32_t w) { return static_cast<float>(w) * std::ldexp(1.0f, -32); };
    // rgb5a1 of the bytes (0x18, 0x24, 0x42, 0x81): 3 | 4 << 5 | 8 << 10 | 0x8000.
    const uint32_t word16 = 3 | 4 << 5 | 8 << 10 | 0x8000;
    struct Case {
        const char* entry;
        uint32_t expectedWord;
    } cases[] = {
        {"ps_convert_rgba8_depth32", word},
        {"ps_convert_rgba8_depth24", word & 0xFFFFFF},
        {"ps_convert_rgba8_depth16", word & 0xFFFF},
        {"ps_convert_rgb5a1_depth16", word16},
    };
    for (const Case& c : cases) {
        // Each entry is drawn twice, once writing the depth buffer and once writing the float
        // colour target. Both must give the same value, so one expected word serves both and just
        // the place it is read from changes.
        for (int depthOut : {0, 1}) {
            SCOPED_TRACE(std::string(c.entry) + (depthOut ? " depth" : " float"));
            ShaderDraw draw{kConvert, c.entry, Outputs(0, depthOut, 0, 1)};
            draw.target = TargetKind::R32F;
            const DrawResult r = DrawShader(draw, WordImage(1, 1, {word}));
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(depthOut ? r.depth[0] : r.colour[0], expectDepth(c.expectedWord));
        }
    }
    // Bilinear: two texels 0 and 2^20 (depth 2^-12), sampled half way.
    ShaderDraw draw{kConvert, "ps_convert_rgba8_depth24", Outputs(0, 1, 0, 1, 1)};
    draw.target = TargetKind::R32F;
    // The blended depth is (0 + 2^-12) / 2 = 2^-13. Powers of two keep every step exact, so no
    // tolerance is needed.
    const DrawResult r = DrawShader(draw, WordImage(2, 1, {0, 0x100000}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.depth[0], std::ldexp(1.0f, -13));
}

TEST(GLConvertShader, PrimIdInits)
{
    // Inits 0 and 1 split at alpha 128, and 2 and 3 at alpha 255. Within each pair the sides are
    // opposite: at alpha 128, init 0 writes -1 and init 1 writes 16777215. That maximum is 2^24 -
    // 1, which a float holds exactly, so the ids are compared for equality.
    struct Case {
        int init;
        float alpha;
        float id;
    } cases[] = {
        {0, 128.0f / 255, -1}, {0, 127.0f / 255, 16777215}, {1, 127.0f / 255, -1}, {1, 128.0f / 255, 16777215},
        {2, 1.0f, -1},         {2, 254.0f / 255, 16777215}, {3, 254.0f / 255, -1}, {3, 1.0f, 16777215},
    };
    for (const Case& c : cases) {
        const std::string entry = "ps_primid_image_init_" + std::to_string(c.init);
        SCOPED_TRACE(entry);
        // The two ids passed here must match the id column of the cases; the HAS_ switches from
        // Outputs are not set for these entries.
        ShaderDraw draw{kConvert, entry, {{"PRIMID_MAX", "16777215"}, {"PRIMID_MIN", "-1"}}};
        draw.target = TargetKind::R32F;
        const DrawResult r = DrawShader(draw, FlatImage(1, 1, {0, 0, 0, c.alpha}));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.colour[0], c.id);
    }
}

// A 16 x 16 palette texture whose texel (x, y) holds (x, y) in red and green.
SourceImage PositionImage(int width, int height)
{
    // Texels are appended row by row, x fastest. Storing a coordinate over 255 lets Byte recover
    // it exactly, so both dimensions must stay at 256 or below.
    SourceImage image(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image.texels.insert(image.texels.end(), {x / 255.0f, y / 255.0f, 0, 1});
    return image;
}

TEST(GLConvertShader, ClutGathers)
{
    // With csm 0, index bits 0-2 and bit 4 give x, and bit 3 and bits 5-7 give y. Pixel 40 (32 +
    // 8) gives x 0 and y 2 + 1 = 3; pixel 16 gives x 8 and y 0. The 4-bit entry uses rows of
    // eight: 13 gives (5, 1). Offsets are added before scaling: pixel 16 with offset (2, 1) and
    // scale 2 reads ((8 + 2) * 2, (0 + 1) * 2) = (20, 2).
    struct Case {
        const char* entry;
        int pixel;
        uint32_t offsetX, offsetY, indexOffset;
        float scale;
        int x, y;
        // Zero by default, so the rows that leave it out use the swizzled layout. With 1, x is
        // simply the index plus offsetX: 25 + 2 = 27.
        uint32_t csm = 0;
    } cases[] = {
        {"ps_convert_clut_8", 40, 0, 0, 0, 1.0f, 0, 3},
        {"ps_convert_clut_8", 16, 0, 0, 0, 1.0f, 8, 0},
        {"ps_convert_clut_8", 16, 2, 1, 0, 2.0f, 20, 2},
        {"ps_convert_clut_8", 10, 0, 0, 240, 1.0f, 10, 15},
        {"ps_convert_clut_8", 20, 0, 0, 240, 1.0f, 12, 14}, // entry 260 repeats 244
        {"ps_convert_clut_4", 13, 0, 0, 0, 1.0f, 5, 1},
        {"ps_convert_clut_4", 1, 0, 0, 8, 1.0f, 1, 1},
        // CSM 1: one row.
        {"ps_convert_clut_8", 25, 2, 1, 0, 1.0f, 27, 1, 1},
        {"ps_convert_clut_8", 9, 2, 1, 0, 2.0f, 22, 2, 1},
        {"ps_convert_clut_4", 13, 3, 2, 0, 1.0f, 16, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.pixel));
        ShaderDraw draw{kConvert, c.entry, Outputs(0, 0, 0, 0)};
        // The target's x position is the palette index before indexOffset is added, so the row
        // must be wider than the largest pixel tested, 40.
        draw.width = 64;
        // The lambda holds the case by reference, so it must run while this iteration's case is
        // alive; DrawShader is called within the same pass.
        draw.uniforms = [&](GLuint p) {
            SetUniformUint(p, "offset", c.offsetX, c.offsetY, c.indexOffset);
            SetUniform(p, "scale", c.scale);
            SetUniformUint(p, "csm", c.csm);
        };
        // 32 x 32 leaves room for the largest coordinates expected, x 27 and y 15. The colour read
        // back names the texel that was fetched.
        const DrawResult r = DrawShader(draw, PositionImage(32, 32));
        ASSERT_TRUE(r.ok) << r.error;
        const RGBA px = r.pixel(c.pixel, 0, 64);
        EXPECT_EQ(Byte(px[0]), c.x);
        EXPECT_EQ(Byte(px[1]), c.y);
    }
}

TEST(GLConvertShader, YuvModes)
{
    const RGBA in = {0.8f, 0.4f, 0.2f, 0.6f};
    // The input is red 0.8, green 0.4, blue 0.2, which gives Yp = 0.2348 + 0.0228 + 0.2392 =
    // 0.4968. The range squeeze below then gives Y = 0.4968 * 219 / 255 + 16 / 255, about 0.489.
    const float Yp = 0.587f * in[1] + 0.114f * in[2] + 0.299f * in[0];
    // Crp has its positive weight on blue and Cbp on red. Mode 2 expects Cb in green and Cr in
    // blue, so keep the names and channels together when editing.
    const float Crp = -0.311f * in[1] + 0.500f * in[2] - 0.169f * in[0];
    const float Cbp = -0.419f * in[1] - 0.081f * in[2] + 0.500f * in[0];
    const float Y = 219.0f / 255 * Yp + 16.0f / 255;
    const float Cr = 224.0f / 255 * Crp + 128.0f / 255;
    const float Cb = 224.0f / 255 * Cbp + 128.0f / 255;
    // Mode 0 passes the input through, 1 writes Y, and 3 copies the input alpha into the colour
    // and clears alpha. In mode 2 the alpha is half of Y.
    struct Case {
        int alphaMode, colourMode;
        RGBA expected;
    } cases[] = {
        {0, 0, in},
        {1, 1, {Y, Y, Y, Y}},
        {2, 2, {Y, Cb, Cr, Y / 2}},
        {3, 3, {in[3], in[3], in[3], 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alphaMode);
        ShaderDraw draw{kConvert, "ps_yuv", Outputs(0, 0, 0, 0)};
        draw.uniforms = [&](GLuint p) { SetUniformInt(p, "EMOD", c.alphaMode, c.colourMode); };
        const DrawResult r = DrawShader(draw, FlatImage(1, 1, in));
        ASSERT_TRUE(r.ok) << r.error;
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(r.colour[i], c.expected[i], 1e-5f) << i;
    }
}

// The five bilinear taps of the blur, on the CPU, along one row.
float BlurReference(const std::vector<float>& row, int x)
{
    // Linear filtering as a sampler does it. Texel centres lie at k + 0.5, so half is taken off
    // before splitting into index and fraction; pos 8.5 reads texel 8 alone.
    const auto sample = [&](float pos) {
        const float p = pos - 0.5f;
        const int i = static_cast<int>(std::floor(p));
        const float f = p - static_cast<float>(i);
        // Indices beyond the row repeat the end texel, so taps near the borders keep their full
        // weight.
        const auto at = [&](int k) { return row[std::clamp(k, 0, static_cast<int>(row.size()) - 1)]; };
        return at(i) * (1 - f) + at(i + 1) * f;
    };
    const float c = x + 0.5f;
    // The weights add up to 1 (0.2270 + 2 * 0.3162 + 2 * 0.0703), so a flat row is unchanged. For
    // an impulse at 8 and x = 7, the tap at 8.8846 takes 0.6154 of texel 8, giving 0.6154 * 0.3162
    // = 0.195.
    return sample(c) * 0.2270270270f + (sample(c + 1.3846153846f) + sample(c - 1.3846153846f)) * 0.3162162162f +
           (sample(c + 3.2307692308f) + sample(c - 3.2307692308f)) * 0.0702702703f;
}

TEST(GLConvertShader, BlurKeepsAFlatImageAndSpreadsAnImpulse)
{
    for (const char* entry : {"ps_gaussian_blur_h", "ps_gaussian_blur_v"}) {
        SCOPED_TRACE(entry);
        // The last letter of the entry name picks the direction. The image is one texel thick
        // across it, so the same 16-value reference row serves both entries.
        const bool horizontal = std::string_view(entry).ends_with('h');
        const int w = horizontal ? 16 : 1;
        const int h = horizontal ? 1 : 16;
        ShaderDraw draw{kConvert, entry, Outputs(0, 0, 0, 0)};
        draw.width = w;
        draw.height = h;
        SourceImage flat = FlatImage(w, h, {0.5f, 0.5f, 0.5f, 0.5f});
        // The outer taps fall between texels, so the source must be filtered linearly for the
        // result to match the reference.
        flat.linear = true;
        DrawResult r = DrawShader(draw, flat);
        ASSERT_TRUE(r.ok) << r.error;
        for (float v : r.colour)
            EXPECT_NEAR(v, 0.5f, 1e-5f);

        std::vector<float> row(16, 0.0f);
        row[8] = 1.0f;
        SourceImage impulse = FlatImage(w, h, {0, 0, 0, 0});
        // Texel 8, red channel, four floats per texel. The index holds for both the 16 x 1 and the
        // 1 x 16 image.
        impulse.texels[8 * 4] = 1.0f;
        impulse.linear = true;
        r = DrawShader(draw, impulse);
        ASSERT_TRUE(r.ok) << r.error;
        // Red alone carries the impulse. The tolerance is wider than for the flat image because a
        // sampler may round its filter fractions, which matters where neighbouring texels differ.
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(r.colour[i * 4], BlurReference(row, i), 2e-3f) << i;
    }
}

// A random frame in GS memory read back as PSMT8 is what the 8-bit view of
// the same frame shows, for a few widths in whole pages.
TEST(GLConvertShader, EightBitViewsMatchGSMemory)
{
    // Shared by all cases and never cleared. That works because each case first overwrites the
    // same whole pages that it later reads as 8-bit.
    static GSLocalMemory mem;
    // The fixed seed makes a mismatch repeatable. Adding or reordering cases changes the data that
    // later ones get.
    std::mt19937 random(51);
    struct Case {
        const char* entry;
        uint32_t psm;
        int pagesWide;
    } cases[] = {
        {"ps_convert_rgba_8i", PSM_C_32, 1},
        {"ps_convert_rgba_8i", PSM_C_32, 2},
        {"ps_convert_rgba_8i", PSM_C_32, 3},
        {"ps_convert_rgb5a1_8i", PSM_C_16, 1},
        {"ps_convert_rgb5a1_8i", PSM_C_16, 2},
        {"ps_convert_rgb5a1_8i", PSM_C_16S, 2},
        {"ps_convert_rgb5a1_8i", PSM_Z_16, 2},
        {"ps_convert_rgb5a1_8i", PSM_Z_16S, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " pages " + std::to_string(c.pagesWide));
        const bool is16 = c.psm != PSM_C_32;
        // Source pages: 64 x 32 (32-bit) or 64 x 64 (16-bit); the 8-bit page is 128 x 64.
        const int sw = 64 * c.pagesWide;
        const int sh = is16 ? 64 : 32;
        // Both source layouts fill 8192 bytes per page, as does the 8-bit view: 64 * 32 * 4 = 64 *
        // 64 * 2 = 128 * 64. The view is thus twice as wide as the source for either format.
        const int dw = 128 * c.pagesWide;
        const int dh = 64;
        const uint32_t bp = 32 * 3; // page 3
        const GSPixelFormatDesc& src = GSLocalMemory::Format(c.psm);
        std::vector<uint32_t> frame(static_cast<size_t>(sw) * sh);
        for (int y = 0; y < sh; y++) {
            for (int x = 0; x < sw; x++) {
                uint32_t v = random();
                if (is16) {
                    v &= 0xFFFF;
                    // Memory must receive the raw 16-bit value before v is reused for the expanded
                    // texel. For 0x8001, memory holds 0x8001 and the texture 0x80000008: red 1 <<
                    // 3, alpha 0x80.
                    src.WritePixel(mem, x, y, v, bp, sw / 64);
                    // The texture holds the 16-bit colour expanded to bytes.
                    v = ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19) |
                        ((v & 0x8000) ? 0x80000000u : 0);
                } else {
                    src.WritePixel(mem, x, y, v, bp, sw / 64);
                }
                frame[static_cast<size_t>(y) * sw + x] = v;
            }
        }
        ShaderDraw draw{kConvert, c.entry, Outputs(0, 0, 0, 0)};
        draw.width = dw;
        draw.height = dh;
        draw.uniforms = [&](GLuint p) {
            // The shader takes both widths in pixels, while WritePixel and ReadPixel take the
            // buffer width in units of 64 pixels.
            SetUniformUint(p, "SBW", static_cast<uint32_t>(sw));
            SetUniformUint(p, "DBW", static_cast<uint32_t>(dw));
            SetUniformUint(p, "PSM", c.psm);
            SetUniform(p, "ScaleFactor", 1.0f);
        };
        const DrawResult r = DrawShader(draw, WordImage(sw, sh, frame));
        ASSERT_TRUE(r.ok) << r.error;
        // The expected byte comes from reading the same base address as PSM_P_8 with the doubled
        // width: one page wide gives dw / 64 = 2.
        const GSPixelFormatDesc& t8 = GSLocalMemory::Format(PSM_P_8);
        int mismatches = 0;
        // Both loops stop after five mismatches, as a wrong layout could otherwise report
        // thousands of pixels. ADD_FAILURE does not end the test, so the next case still runs.
        for (int y = 0; y < dh && mismatches < 5; y++) {
            for (int x = 0; x < dw && mismatches < 5; x++) {
                const uint32_t expected = t8.ReadPixel(mem, x, y, bp, dw / 64);
                const int got = Byte(r.pixel(x, y, dw)[0]);
                if (got != static_cast<int>(expected)) {
                    ++mismatches;
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got << " != " << expected;
                }
            }
        }
    }
}

// Bad widths and scales fetch inside the source.
TEST(GLConvertShader, EightBitViewOfZeroWidthsStaysInside)
{
    ShaderDraw draw{kConvert, "ps_convert_rgba_8i", Outputs(0, 0, 0, 0)};
    draw.width = 128;
    draw.height = 64;
    // Zero widths with a scale of 1000 are deliberately out of range, to push the computed source
    // position away from the image.
    draw.uniforms = [&](GLuint p) {
        SetUniformUint(p, "SBW", 0);
        SetUniformUint(p, "DBW", 0);
        SetUniformUint(p, "PSM", 0);
        SetUniform(p, "ScaleFactor", 1000.0f);
    };
    // One flat value means the test does not care which texel is fetched, just that the result is
    // a texel of the source: 0.25 everywhere.
    const DrawResult r = DrawShader(draw, FlatImage(64, 32, {0.25f, 0.25f, 0.25f, 0.25f}));
    ASSERT_TRUE(r.ok) << r.error;
    for (float v : r.colour)
        EXPECT_FLOAT_EQ(v, 0.25f);
}

} // namespace
