// The hardware-draw stages on llvmpipe: the constant blocks against the C++
// records, and small draws by hand-set selectors against the GS formulas.
#include "GLHardwareDrawHarness.h"
#include "GLShaderProgram.h"
#include "GSDeviceOGL.h"
#include "GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Every field of both blocks sits where the C++ record puts it, and the
// device uploads each block whole.
TEST(GLHardwareDrawShader, ConstantBlocksMatchTheRecords)
{
    TestGLContext();
    GLShaderProgram program;
    // Compiled with no macros given, then linked, because the uniform queries below need a linked
    // program.
    ASSERT_TRUE(program.Compile(HardwareVertexSource({}), HardwarePixelSource({})));
    ASSERT_TRUE(program.Link());
    const GLuint id = program.GetProgramID();
    // Pairs a shader name with the byte offset of its C++ field. Some shader variables are parts
    // of one C++ array: AREF at + 12 is FogColor_AREF[3], and MaxDepthPS at + 8 is
    // TA_MaxDepth_Af[2], which is why the draws in these tests write those elements.
    struct Field {
        const char* name;
        size_t offset;
    } fields[] = {
        {"VertexScale", offsetof(HWVertexConstants, vertex_scale)},
        {"VertexOffset", offsetof(HWVertexConstants, vertex_offset)},
        {"TextureScale", offsetof(HWVertexConstants, texture_scale)},
        {"TextureOffset", offsetof(HWVertexConstants, texture_offset)},
        {"PointSize", offsetof(HWVertexConstants, point_size)},
        {"MaxDepth", offsetof(HWVertexConstants, max_depth)},
        {"LineAA1Width", offsetof(HWVertexConstants, line_aa1_width)},
        {"FogColor", offsetof(HWPixelConstants, FogColor_AREF)},
        {"AREF", offsetof(HWPixelConstants, FogColor_AREF) + 12},
        {"WH", offsetof(HWPixelConstants, WH)},
        {"TA", offsetof(HWPixelConstants, TA_MaxDepth_Af)},
        {"MaxDepthPS", offsetof(HWPixelConstants, TA_MaxDepth_Af) + 8},
        {"Af", offsetof(HWPixelConstants, TA_MaxDepth_Af) + 12},
        {"FbMask", offsetof(HWPixelConstants, FbMask)},
        {"HalfTexel", offsetof(HWPixelConstants, HalfTexel)},
        {"MinMax", offsetof(HWPixelConstants, MinMax)},
        {"LODParams", offsetof(HWPixelConstants, LODParams)},
        {"STRange", offsetof(HWPixelConstants, STRange)},
        {"ChannelShuffle", offsetof(HWPixelConstants, ChannelShuffle)},
        {"ChannelShuffleOffset", offsetof(HWPixelConstants, ChannelShuffleOffset)},
        {"TC_OffsetHack", offsetof(HWPixelConstants, TCOffsetHack)},
        {"STScale", offsetof(HWPixelConstants, STScale)},
        {"WindowOffset", offsetof(HWPixelConstants, WindowOffset)},
        {"DitherMatrix", offsetof(HWPixelConstants, DitherMatrix)},
        {"ScaledScaleFactor", offsetof(HWPixelConstants, ScaleFactor)},
        {"RcpScaleFactor", offsetof(HWPixelConstants, ScaleFactor) + 4},
        {"LineCovScale", offsetof(HWPixelConstants, LineCovScale)},
        {"LODMax", offsetof(HWPixelConstants, LODLimits)},
        {"LODRound", offsetof(HWPixelConstants, LODLimits) + 4},
        {"ScissorTop", offsetof(HWPixelConstants, ScissorTop)},
        {"ScissorLeft", offsetof(HWPixelConstants, ScissorLeft)},
        {"SpriteLevelScale", offsetof(HWPixelConstants, SpriteLevelScale)},
        {"WalkUV", offsetof(HWPixelConstants, WalkUV)},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(id, 1, &f.name, &index);
        // Has to stop the test, since the offset query below is meaningless with an invalid index.
        // A renamed or missing uniform shows up here.
        ASSERT_NE(index, GL_INVALID_INDEX);
        // GL also reports -1 for a uniform outside any block, so a field that left its block fails
        // the comparison too.
        GLint offset = -1;
        glGetActiveUniformsiv(id, 1, &index, GL_UNIFORM_OFFSET, &offset);
        EXPECT_EQ(offset, static_cast<GLint>(f.offset));
    }
    // The offsets alone would not notice a block that grew at its end, so the total size is
    // checked against the size the device uses. The bindings are those DrawHardware attaches its
    // buffers to.
    struct Block {
        const char* name;
        GLint binding;
        GLint size;
    } blocks[] = {{"cb20", 1, GSDeviceOGL::kVertexConstantsSize}, {"cb21", 0, GSDeviceOGL::kPixelConstantsSize}};
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.name);
        const GLuint index = glGetUniformBlockIndex(id, b.name);
        ASSERT_NE(index, GL_INVALID_INDEX);
        GLint binding = -1, size = -1;
        glGetActiveUniformBlockiv(id, index, GL_UNIFORM_BLOCK_BINDING, &binding);
        glGetActiveUniformBlockiv(id, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        EXPECT_EQ(binding, b.binding);
        EXPECT_EQ(size, b.size);
    }
}

// The pixel stage by selector: one flat quad each, the centre pixel read
// back in GS units (0-255, alpha 0-255 as stored).
TEST(GLHardwareDrawShader, PixelStageTable)
{
    // Units differ by member: colour, expected and aref are in bytes, while texel is 0-1 as the
    // texture stores it.
    struct Case {
        const char* name;
        ShaderMacros ps;
        std::array<uint8_t, 4> colour;
        RGBA texel;
        std::array<float, 4> expected; // bytes
        float aref = 0;
    } cases[] = {
        {"MODULATE 255 x 128", {{"PS_TFX", "0"}, {"PS_FST", "1"}}, {128, 128, 128, 128}, {1, 1, 1, 1}, {255, 255, 255, 255}},
        {"MODULATE 255 x 255 clamps", {{"PS_TFX", "0"}, {"PS_FST", "1"}}, {255, 255, 255, 255}, {1, 1, 1, 1}, {255, 255, 255, 255}},
        {"MODULATE 128 x 64", {{"PS_TFX", "0"}, {"PS_FST", "1"}}, {64, 64, 64, 64}, {128 / 255.f, 128 / 255.f, 128 / 255.f, 128 / 255.f}, {64, 64, 64, 64}},
        {"DECAL", {{"PS_TFX", "1"}, {"PS_FST", "1"}}, {10, 20, 30, 40}, {50 / 255.f, 60 / 255.f, 70 / 255.f, 80 / 255.f}, {50, 60, 70, 80}},
        {"HIGHLIGHT alpha clamp", {{"PS_TFX", "2"}, {"PS_FST", "1"}}, {0, 0, 0, 100}, {0, 0, 0, 200 / 255.f}, {100, 100, 100, 255}},
        {"tcc 0 takes the vertex alpha", {{"PS_TFX", "1"}, {"PS_TCC", "0"}, {"PS_FST", "1"}}, {0, 0, 0, 33}, {1, 1, 1, 1}, {255, 255, 255, 33}},
        {"no texture", {{"PS_TFX", "4"}}, {1, 2, 3, 4}, {1, 1, 1, 1}, {1, 2, 3, 4}},
        {"fba adds 128", {{"PS_TFX", "4"}, {"PS_FBA", "1"}}, {1, 2, 3, 4}, {1, 1, 1, 1}, {1, 2, 3, 132}},
        {"16-bit target alpha", {{"PS_TFX", "4"}, {"PS_DST_FMT", "2"}}, {9, 17, 255, 127}, {1, 1, 1, 1}, {8, 16, 248, 0}},
        {"atst EQUAL 64 passes 64", {{"PS_TFX", "4"}, {"PS_ATST", "3"}}, {1, 2, 3, 64}, {1, 1, 1, 1}, {1, 2, 3, 64}, 64.4f},
        {"atst EQUAL 64 fails 65", {{"PS_TFX", "4"}, {"PS_ATST", "3"}}, {1, 2, 3, 65}, {1, 1, 1, 1}, {0, 0, 0, 0}, 64.4f},
    };
    // The expected values follow the GS formulas. MODULATE is texel x colour / 128, so 128 x 64
    // gives 64 and 255 x 255 gives 508, clamped to 255. HIGHLIGHT adds the vertex alpha: colour 0
    // + 100 = 100, alpha 200 + 100 clamped to 255. A 16-bit target drops the low three bits, 9 to
    // 8 and 17 to 16, and alpha 127 lacks the top bit, so it becomes 0. A failed alpha test leaves
    // the clear colour, 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HardwareDraw d;
        d.ps = c.ps;
        d.vs = {{"VS_FST", "1"}};
        d.vertices = FullQuad(4, 4, c.colour);
        // Sixteen texels fill the 4 x 4 source, whose size defaults to the target's. They are all
        // equal, so the sampled position does not matter.
        for (int i = 0; i < 16; i++)
            d.texture.insert(d.texture.end(), c.texel.begin(), c.texel.end());
        d.cbPs.FogColor_AREF[3] = c.aref;
        const DrawResult r = DrawHardware(d);
        ASSERT_TRUE(r.ok) << r.error;
        const RGBA px = r.pixel(1, 1, 4);
        // The tolerance is far below one byte step, so a result that should have been truncated or
        // clamped and was not is caught.
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(px[i] * 255.0f, c.expected[i], 1e-3f) << i;
    }
}

TEST(GLHardwareDrawShader, FogMixesTowardsTheFogColour)
{
    HardwareDraw d;
    d.ps = {{"PS_TFX", "4"}, {"PS_FOG", "1"}};
    // The last argument is the fog value, 128. It is the weight of the vertex colour, so a lower
    // value moves the result further towards the fog colour.
    d.vertices = FullQuad(4, 4, {200, 100, 0, 128}, 0, 128);
    d.cbPs.FogColor_AREF[0] = 0;
    d.cbPs.FogColor_AREF[1] = 0;
    d.cbPs.FogColor_AREF[2] = 255;
    const DrawResult r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    const float f = 128.0f / 255.0f;
    const RGBA px = r.pixel(1, 1, 4);
    // The factor f x 255 / 256 comes to 128 / 256 = 0.5. Red is 200 x 0.5 = 100, and blue is 255 -
    // 127.5 = 127.5, truncated to 127, so blue is the channel that tells truncation from rounding.
    EXPECT_NEAR(px[0] * 255, std::trunc(0 + (200 - 0) * f * 255 / 256), 1e-3f);
    EXPECT_NEAR(px[2] * 255, std::trunc(255 + (0 - 255.0f) * f * 255 / 256), 1e-3f);
}

// Depth: Z beyond MaxDepth is drawn at MaxDepth; zfloor and zclamp in the
// shader.
TEST(GLHardwareDrawShader, DepthClampsAndFloors)
{
    HardwareDraw d;
    d.ps = {{"PS_TFX", "4"}};
    // Z is half of the 32-bit range and would land at depth 0.5 unclamped; the limit set next is a
    // quarter of it, so 0.25 shows that the clamp took effect.
    d.vertices = FullQuad(4, 4, {0, 0, 0, 0}, 0x80000000u);
    d.cbVs.max_depth = 0x40000000u;
    DrawResult r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    // Both limits in this test are powers of two and exact as floats, so the comparison needs no
    // tolerance.
    EXPECT_EQ(r.depth[5], 0.25f);

    // FitToTarget turns this 0 into 0xFFFFFFFF, which lifts the vertex-stage limit left in d from
    // the first draw. The 0.125 expected below can then only come from PS_ZCLAMP and the pixel
    // constant.
    d.cbVs.max_depth = 0;
    d.ps = {{"PS_TFX", "4"}, {"PS_ZCLAMP", "1"}};
    d.cbPs.TA_MaxDepth_Af[2] = 0.125f;
    r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.depth[5], 0.125f);
}

// A vertex at X = 16 lands at 15.95 (12.4): a one-pixel-wide triangle
// column from 16 to 32 covers pixel 1 only, pixel 0 not at all.
TEST(GLHardwareDrawShader, VertexPositionOffset)
{
    HardwareDraw d;
    d.ps = {{"PS_TFX", "4"}};
    const auto v = [](uint16_t x, uint16_t y) { return GSVertexAt(x, y); };
    // Two triangles sharing the edge (32, 0) to (16, 64), over the target's full height.
    d.vertices = {v(16, 0), v(32, 0), v(16, 64), v(32, 0), v(16, 64), v(32, 64)};
    const DrawResult r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    // Coverage is read from red, which is 255 by default in GSVertexAt and 0 in the clear colour.
    // The pixel centres lie at X = 8, 24 and 40, and only 24 is between the edges at about 16 and
    // 32.
    EXPECT_EQ(r.pixel(0, 1, 4)[0], 0.0f);
    EXPECT_EQ(r.pixel(1, 1, 4)[0], 1.0f);
    EXPECT_EQ(r.pixel(2, 1, 4)[0], 0.0f);
}

// Sprites and points expanded in the vertex stage from a storage buffer: a
// sprite from (0, 0) to (32, 32) and a point at (32, 32) of size 16 cover
// exactly their pixels.
TEST(GLHardwareDrawShader, ExpandedSpritesAndPoints)
{
    // expand is the value of VS_EXPAND. The vertices are the unexpanded ones, two for a sprite and
    // one for a point.
    struct Case {
        const char* name;
        int expand;
        std::vector<DrawVertex> vertices;
        std::vector<std::pair<int, int>> covered;
    } cases[] = {
        {"sprite", 3, {GSVertexAt(0, 0), GSVertexAt(32, 32)}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"point", 1, {GSVertexAt(32, 32)}, {{2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HardwareDraw d;
        d.vs = {{"VS_EXPAND", std::to_string(c.expand)}};
        d.ps = {{"PS_TFX", "4"}};
        d.vertices = c.vertices;
        // 16 is one pixel in 12.4 units, so the point at (32, 32) fills pixel (2, 2).
        d.cbVs.point_size[0] = d.cbVs.point_size[1] = 16.0f;
        // These ids number the corners of the expanded quad, not entries of vertices, which holds
        // fewer than four. A non-empty list also makes DrawHardware take its storage-buffer path.
        d.expandIds = {0, 1, 2, 1, 2, 3};
        const DrawResult r = DrawHardware(d);
        ASSERT_TRUE(r.ok) << r.error;
        // The whole target is checked, so an expansion that spills into a neighbouring pixel fails
        // as surely as one that misses its own.
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 4; x++) {
                const bool covered = std::find(c.covered.begin(), c.covered.end(), std::pair(x, y)) != c.covered.end();
                EXPECT_EQ(r.pixel(x, y, 4)[0], covered ? 1.0f : 0.0f) << x << ", " << y;
            }
        }
    }
}

} // namespace
