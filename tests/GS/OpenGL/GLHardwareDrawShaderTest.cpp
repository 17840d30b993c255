// The hardware-draw stages on llvmpipe: the constant blocks against the C++
// records, and small draws by hand-set selectors against the GS formulas.
#include "GLShaderHarness.h"
#include "GLShaderProgram.h"
#include "GLTestSupport.h"
#include "Renderers/Common/HWDrawSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

std::string VertexSource(const ShaderMacros& macros)
{
    return AssembleShader("shaders/opengl/tfx_vgs.glsl", GL_VERTEX_SHADER, "vs_main", macros);
}

std::string PixelSource(const ShaderMacros& macros)
{
    return AssembleShader("shaders/opengl/tfx_fs.glsl", GL_FRAGMENT_SHADER, "ps_main", macros);
}

// Every field of both blocks sits where the C++ record puts it.
TEST(GLHardwareDrawShader, ConstantBlocksMatchTheRecords)
{
    TestGLContext();
    GLShaderProgram program;
    ASSERT_TRUE(program.Compile(VertexSource({}), PixelSource({})));
    ASSERT_TRUE(program.Link());
    const GLuint id = program.GetProgramID();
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
        {"DitherMatrix", offsetof(HWPixelConstants, DitherMatrix)},
        {"ScaledScaleFactor", offsetof(HWPixelConstants, ScaleFactor)},
        {"RcpScaleFactor", offsetof(HWPixelConstants, ScaleFactor) + 4},
        {"LineCovScale", offsetof(HWPixelConstants, LineCovScale)},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(id, 1, &f.name, &index);
        ASSERT_NE(index, GL_INVALID_INDEX);
        GLint offset = -1;
        glGetActiveUniformsiv(id, 1, &index, GL_UNIFORM_OFFSET, &offset);
        EXPECT_EQ(offset, static_cast<GLint>(f.offset));
    }
    struct Block {
        const char* name;
        GLint binding;
        GLint size;
    } blocks[] = {{"cb20", 1, sizeof(HWVertexConstants)}, {"cb21", 0, sizeof(HWPixelConstants)}};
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

struct HardwareDraw {
    ShaderMacros vs;
    ShaderMacros ps;
    std::vector<DrawVertex> vertices;
    HWVertexConstants cbVs{};
    HWPixelConstants cbPs{};
    int width = 4;
    int height = 4;
    // A texture of RGBA 0-1 texels, width x height of the target.
    std::vector<float> texture;
    RGBA clear = {0, 0, 0, 0};
    // Expanding stages: the vertices go to storage buffer 2 and these ids
    // are drawn with no attributes.
    std::vector<uint32_t> expandIds;
};

// Draws the vertices as triangles into an RGBA32F target of width x height,
// with the vertex constants mapping GS pixels (12.4) onto it.
DrawResult Draw(HardwareDraw d)
{
    TestGLContext();
    DrawResult result;
    GLShaderProgram program;
    if (!program.Compile(VertexSource(d.vs), PixelSource(d.ps)) || !program.Link()) {
        result.error = "compile or link failed";
        return result;
    }
    // 12.4 units to clip space: x' = x * 2 / (16 w) - 1.
    d.cbVs.vertex_scale[0] = 2.0f / (16.0f * d.width);
    d.cbVs.vertex_scale[1] = 2.0f / (16.0f * d.height);
    d.cbVs.vertex_offset[0] = 1.0f;
    d.cbVs.vertex_offset[1] = 1.0f;
    if (d.cbVs.texture_scale[0] == 0) {
        d.cbVs.texture_scale[0] = 1.0f / (16.0f * d.width);
        d.cbVs.texture_scale[1] = 1.0f / (16.0f * d.height);
    }
    if (d.cbVs.max_depth == 0)
        d.cbVs.max_depth = 0xFFFFFFFFu;

    GLuint ubo[3], vbo, ibo, vao;
    glCreateBuffers(3, ubo);
    glNamedBufferData(ubo[0], sizeof(d.cbPs), &d.cbPs, GL_STATIC_DRAW);
    glNamedBufferData(ubo[1], sizeof(d.cbVs), &d.cbVs, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, ubo[1]);
    const uint32_t bases[4] = {};
    glNamedBufferData(ubo[2], sizeof(bases), bases, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 4, ubo[2]);
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, d.vertices.size() * sizeof(DrawVertex), d.vertices.data(), GL_STATIC_DRAW);
    glCreateBuffers(1, &ibo);
    if (d.expandIds.empty()) {
        vao = HardwareVertexArray(vbo);
    } else {
        glCreateVertexArrays(1, &vao);
        glNamedBufferData(ibo, d.expandIds.size() * 4, d.expandIds.data(), GL_STATIC_DRAW);
        glVertexArrayElementBuffer(vao, ibo);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, vbo);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, vbo);
    }

    SourceImage source(d.width, d.height);
    source.texels = d.texture.empty() ? std::vector<float>(static_cast<size_t>(d.width) * d.height * 4, 1.0f) : d.texture;
    const GLuint texture = UploadTexture(source);
    glBindTextureUnit(0, texture);
    DrawTarget target(d.width, d.height, TargetKind::RGBA32F, d.clear);
    // The device's depth range with clip control (HAS_CLIP_CONTROL 1).
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glBindVertexArray(vao);
    GLShaderProgram::ResetLastProgram();
    program.Use();
    if (d.expandIds.empty())
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(d.vertices.size()));
    else
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.expandIds.size()), GL_UNSIGNED_INT, nullptr);

    result = target.Read();
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glBindVertexArray(0);
    glUseProgram(0);
    GLShaderProgram::ResetLastProgram();
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteBuffers(3, ubo);
    glDeleteTextures(1, &texture);
    return result;
}

// The pixel stage by selector: one flat quad each, the centre pixel read
// back in GS units (0-255, alpha 0-255 as stored).
TEST(GLHardwareDrawShader, PixelStageTable)
{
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HardwareDraw d;
        d.ps = c.ps;
        d.vs = {{"VS_FST", "1"}};
        d.vertices = FullQuad(4, 4, c.colour);
        for (int i = 0; i < 16; i++)
            d.texture.insert(d.texture.end(), c.texel.begin(), c.texel.end());
        d.cbPs.FogColor_AREF[3] = c.aref;
        const DrawResult r = Draw(d);
        ASSERT_TRUE(r.ok) << r.error;
        const RGBA px = r.pixel(1, 1, 4);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(px[i] * 255.0f, c.expected[i], 1e-3f) << i;
    }
}

TEST(GLHardwareDrawShader, FogMixesTowardsTheFogColour)
{
    HardwareDraw d;
    d.ps = {{"PS_TFX", "4"}, {"PS_FOG", "1"}};
    d.vertices = FullQuad(4, 4, {200, 100, 0, 128}, 0, 128);
    d.cbPs.FogColor_AREF[0] = 0;
    d.cbPs.FogColor_AREF[1] = 0;
    d.cbPs.FogColor_AREF[2] = 255;
    const DrawResult r = Draw(d);
    ASSERT_TRUE(r.ok) << r.error;
    const float f = 128.0f / 255.0f;
    const RGBA px = r.pixel(1, 1, 4);
    EXPECT_NEAR(px[0] * 255, std::trunc(0 + (200 - 0) * f * 255 / 256), 1e-3f);
    EXPECT_NEAR(px[2] * 255, std::trunc(255 + (0 - 255.0f) * f * 255 / 256), 1e-3f);
}

// Depth: Z beyond MaxDepth is drawn at MaxDepth; zfloor and zclamp in the
// shader.
TEST(GLHardwareDrawShader, DepthClampsAndFloors)
{
    HardwareDraw d;
    d.ps = {{"PS_TFX", "4"}};
    d.vertices = FullQuad(4, 4, {0, 0, 0, 0}, 0x80000000u);
    d.cbVs.max_depth = 0x40000000u;
    DrawResult r = Draw(d);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.depth[5], 0.25f);

    d.cbVs.max_depth = 0;
    d.ps = {{"PS_TFX", "4"}, {"PS_ZCLAMP", "1"}};
    d.cbPs.TA_MaxDepth_Af[2] = 0.125f;
    r = Draw(d);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.depth[5], 0.125f);
}

// A vertex at X = 16 lands at 15.95 (12.4): a one-pixel-wide triangle
// column from 16 to 32 covers pixel 1 only, pixel 0 not at all.
TEST(GLHardwareDrawShader, VertexPositionOffset)
{
    HardwareDraw d;
    d.ps = {{"PS_TFX", "4"}};
    const auto v = [](uint16_t x, uint16_t y) {
        DrawVertex r{};
        r.xy[0] = x;
        r.xy[1] = y;
        r.rgba[0] = 255;
        r.rgba[3] = 255;
        r.q = 1;
        return r;
    };
    d.vertices = {v(16, 0), v(32, 0), v(16, 64), v(32, 0), v(16, 64), v(32, 64)};
    const DrawResult r = Draw(d);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pixel(0, 1, 4)[0], 0.0f);
    EXPECT_EQ(r.pixel(1, 1, 4)[0], 1.0f);
    EXPECT_EQ(r.pixel(2, 1, 4)[0], 0.0f);
}

DrawVertex Corner(uint16_t x, uint16_t y)
{
    DrawVertex r{};
    r.xy[0] = x;
    r.xy[1] = y;
    r.rgba[0] = 255;
    r.rgba[3] = 255;
    r.q = 1;
    return r;
}

// Sprites and points expanded in the vertex stage from a storage buffer: a
// sprite from (0, 0) to (32, 32) and a point at (32, 32) of size 16 cover
// exactly their pixels.
TEST(GLHardwareDrawShader, ExpandedSpritesAndPoints)
{
    struct Case {
        const char* name;
        int expand;
        std::vector<DrawVertex> vertices;
        std::vector<std::pair<int, int>> covered;
    } cases[] = {
        {"sprite", 3, {Corner(0, 0), Corner(32, 32)}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"point", 1, {Corner(32, 32)}, {{2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HardwareDraw d;
        d.vs = {{"VS_EXPAND", std::to_string(c.expand)}};
        d.ps = {{"PS_TFX", "4"}};
        d.vertices = c.vertices;
        d.cbVs.point_size[0] = d.cbVs.point_size[1] = 16.0f;
        d.expandIds = {0, 1, 2, 1, 2, 3};
        const DrawResult r = Draw(d);
        ASSERT_TRUE(r.ok) << r.error;
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 4; x++) {
                const bool covered = std::find(c.covered.begin(), c.covered.end(), std::pair(x, y)) != c.covered.end();
                EXPECT_EQ(r.pixel(x, y, 4)[0], covered ? 1.0f : 0.0f) << x << ", " << y;
            }
        }
    }
}

} // namespace
