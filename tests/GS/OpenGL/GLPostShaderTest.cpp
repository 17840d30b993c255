// Merge, deinterlacing, present filters, shade boost, FXAA, sharpening and
// the UI layer drawn on llvmpipe.
#include "GLShaderHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Callers assert r.ok first. EXPECT_NEAR does not stop the test, so one bad pixel reports every
// channel that is off. The width must be that of the drawn target, since r.pixel needs it to find
// row y.
void ExpectPixel(const DrawResult& r, int x, int y, int width, RGBA expected, float tolerance = 1e-5f)
{
    const RGBA got = r.pixel(x, y, width);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(got[i], expected[i], tolerance) << "(" << x << ", " << y << ") channel " << i;
}

// A width x height image from one value per texel (grey, alpha 1).
SourceImage GreyImage(int width, int height, const std::vector<float>& values)
{
    // Texels are appended row by row, four floats each, so values must hold width x height
    // entries; the count is not checked here.
    SourceImage image(width, height);
    for (float v : values)
        image.texels.insert(image.texels.end(), {v, v, v, 1.0f});
    return image;
}

TEST(GLPostShader, MergeDoublesOrReplacesAlpha)
{
    ShaderDraw draw{"shaders/opengl/merge.glsl", "ps_main0"};
    DrawResult r = DrawShader(draw, FlatImage(1, 1, {0.2f, 0.4f, 0.6f, 0.25f}));
    ASSERT_TRUE(r.ok) << r.error;
    ExpectPixel(r, 0, 0, 1, {0.2f, 0.4f, 0.6f, 0.5f});
    draw.entry = "ps_main1";
    // Only the alpha of BGColor is set. Its colour stays zero, so any of it mixed into the result
    // would darken the texel's 0.2, 0.4, 0.6.
    draw.uniforms = [](GLuint p) { SetUniform(p, "BGColor", 0, 0, 0, 0.7f); };
    r = DrawShader(draw, FlatImage(1, 1, {0.2f, 0.4f, 0.6f, 0.25f}));
    ASSERT_TRUE(r.ok) << r.error;
    ExpectPixel(r, 0, 0, 1, {0.2f, 0.4f, 0.6f, 0.7f});
}

TEST(GLPostShader, WeaveKeepsTheFieldsLines)
{
    for (int field : {0, 1, 2, 3}) {
        SCOPED_TRACE(field);
        ShaderDraw draw{"shaders/opengl/interlace.glsl", "ps_main0"};
        draw.height = 4;
        // ZrH carries the field, one line's height (1 / 4) and the line count. The lambda holds
        // field by reference, so the draw has to run within this iteration.
        draw.uniforms = [&](GLuint p) { SetUniform(p, "ZrH", float(field), 0.25f, 4.0f, 0.0f); };
        const DrawResult r = DrawShader(draw, FlatImage(1, 4, {1, 1, 1, 1}));
        ASSERT_TRUE(r.ok) << r.error;
        for (int y = 0; y < 4; y++)
            EXPECT_EQ(r.pixel(0, y, 1)[0], (y & 1) == (field & 1) ? 1.0f : 0.0f) << y;
    }
}

TEST(GLPostShader, BlendHalvesABrightLine)
{
    ShaderDraw draw{"shaders/opengl/interlace.glsl", "ps_main2"};
    draw.height = 5;
    draw.uniforms = [](GLuint p) { SetUniform(p, "ZrH", 0, 1.0f / 5, 5.0f, 0.0f); };
    const DrawResult r = DrawShader(draw, GreyImage(1, 5, {0, 0, 1, 0, 0}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NEAR(r.pixel(0, 2, 1)[0], 0.5f, 1e-6f);
    EXPECT_NEAR(r.pixel(0, 1, 1)[0], 0.25f, 1e-6f);
    EXPECT_NEAR(r.pixel(0, 0, 1)[0], 0.0f, 1e-6f);
}

// The source holds one field pair per half: value 0.25 above, 0.75 below.
// On a two-line target both lines are the first or the last, so a line of
// the field shows the p0 tap and the other line the new centre p1.
TEST(GLPostShader, AdaptiveTapsByField)
{
    constexpr float kTop = 0.25f;
    constexpr float kBottom = 0.75f;
    struct Case {
        int field;
        float line0, line1;
    } cases[] = {
        {0, kTop, kBottom},    // p0 = c, p1 = c+
        {1, kTop, kTop},       // p1 = c, p0 = c
        {2, kBottom, kTop},    // p0 = c+, p1 = c
        {3, kBottom, kBottom}, // p1 = c+, p0 = c+
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ShaderDraw draw{"shaders/opengl/interlace.glsl", "ps_main4"};
        draw.height = 2;
        draw.uniforms = [&](GLuint p) { SetUniform(p, "ZrH", float(c.field), 0.25f, 2.0f, 0.0f); };
        const DrawResult r = DrawShader(draw, GreyImage(1, 4, {kTop, kTop, kBottom, kBottom}));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_FLOAT_EQ(r.pixel(0, 0, 1)[0], c.line0);
        EXPECT_FLOAT_EQ(r.pixel(0, 1, 1)[0], c.line1);
    }
}

ShaderDraw Present(const char* entry, int width, int height)
{
    ShaderDraw draw{"shaders/opengl/present.glsl", entry};
    draw.width = width;
    draw.height = height;
    // Width and height are captured by value because the lambda runs after Present has returned.
    // Source, target and resolution are all equal, so the picture is drawn at 1:1.
    draw.uniforms = [=](GLuint p) {
        SetUniform(p, "u_source_size", float(width), float(height));
        SetUniform(p, "u_target_size", float(width), float(height));
        SetUniform(p, "u_target_resolution", float(width), float(height));
    };
    return draw;
}

// The present draws the picture bottom-up: the harness's row y is output
// line height - 1 - y.
TEST(GLPostShader, PresentMasks)
{
    const RGBA grey = {0.8f, 0.8f, 0.8f, 0.8f};
    const DrawResult scan = DrawShader(Present("ps_filter_scanlines", 1, 2), FlatImage(1, 2, grey));
    ASSERT_TRUE(scan.ok) << scan.error;
    ExpectPixel(scan, 0, 1, 1, {0.8f, 0.8f, 0.8f, 0.4f});
    ExpectPixel(scan, 0, 0, 1, {0.4f, 0.4f, 0.4f, 0.4f});

    struct Mask {
        const char* entry;
        // Gives the channel left at full strength at output pixel (x, y). Diagonal at (2, 1): (2 +
        // 1) % 3 = 0, red. Triangular at (5, 2): (5 + 3) >> 1 = 4, and 4 % 3 = 1, green. A 6 x 4
        // target holds a whole repeat of both patterns.
        int (*keep)(int x, int y);
    } masks[] = {
        {"ps_filter_diagonal", [](int x, int y) { return (x + y % 3) % 3; }},
        {"ps_filter_triangular", [](int x, int y) { return ((x + ((y >> 1) & 1) * 3) >> 1) % 3; }},
    };
    for (const Mask& m : masks) {
        SCOPED_TRACE(m.entry);
        const DrawResult r = DrawShader(Present(m.entry, 6, 4), FlatImage(6, 4, grey));
        ASSERT_TRUE(r.ok) << r.error;
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 6; x++) {
                RGBA expected = {0.4f, 0.4f, 0.4f, 0.4f};
                // The keep functions count lines from the top, hence 3 - y. They return 0 to 2, so
                // alpha stays at the halved 0.4.
                expected[m.keep(x, 3 - y)] = 0.8f;
                ExpectPixel(r, x, y, 6, expected);
            }
        }
    }
}

TEST(GLPostShader, FlatImagesStayFlat)
{
    // The three colour channels differ, so a swap or a mix between them would show.
    const RGBA colour = {0.3f, 0.5f, 0.7f, 1.0f};
    struct Case {
        ShaderDraw draw;
        float tolerance;
    } cases[] = {
        {Present("ps_copy", 8, 8), 1e-6f},
        {Present("ps_4x_rgss", 8, 8), 1e-5f},
        {Present("ps_automagical_supersampling", 8, 8), 1e-5f},
        {ShaderDraw{"shaders/opengl/shadeboost.glsl", "ps_main"}, 1e-5f},
        {ShaderDraw{"shaders/common/fxaa.fx", "main", {{"FXAA_GLSL_130", "1"}}}, 1e-4f},
        {ShaderDraw{"shaders/opengl/cas.glsl", "main", {{"CAS_SHARPEN_ONLY", "1"}}}, 1e-5f},
        {ShaderDraw{"shaders/opengl/cas.glsl", "main", {{"CAS_SHARPEN_ONLY", "0"}}}, 1e-5f},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.draw.file + " " + c.draw.entry);
        c.draw.width = 8;
        c.draw.height = 8;
        // GL uniforms start at zero, so the neutral value of 1 has to be set for each of the four
        // params.
        if (c.draw.file.ends_with("shadeboost.glsl"))
            c.draw.uniforms = [](GLuint p) { SetUniform(p, "params", 1, 1, 1, 1); };
        if (c.draw.file.ends_with("cas.glsl"))
            c.draw.uniforms = [](GLuint p) {
                const float peak = -1.0f / 5.0f;
                // The constants are uints that carry float bits, hence the bit casts. The scale is
                // 1 on both axes, and the offset 0.5 x 1 - 0.5 is 0, whose float bits are also 0.
                SetUniformUint(p, "const0", std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(1.0f), 0, 0);
                SetUniformUint(p, "const1", std::bit_cast<uint32_t>(peak), 0, std::bit_cast<uint32_t>(8.0f), 0);
                SetUniformInt(p, "srcOffset", 0, 0);
            };
        const DrawResult r = DrawShader(c.draw, FlatImage(8, 8, colour));
        ASSERT_TRUE(r.ok) << r.error;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                ExpectPixel(r, x, y, 8, colour, c.tolerance);
    }
}

// A hard diagonal edge: FXAA and sharpening both change some pixels.
TEST(GLPostShader, EdgesChange)
{
    SourceImage edge(8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const float v = x > y ? 0.7f : 0.3f;
            edge.texels.insert(edge.texels.end(), {v, v, v, 1.0f});
        }
    // FXAA samples between texels, so it depends on linear filtering of its source.
    edge.linear = true;
    ShaderDraw fxaa{"shaders/common/fxaa.fx", "main", {{"FXAA_GLSL_130", "1"}}};
    ShaderDraw cas{"shaders/opengl/cas.glsl", "main", {{"CAS_SHARPEN_ONLY", "1"}}};
    cas.uniforms = [](GLuint p) {
        SetUniformUint(p, "const1", std::bit_cast<uint32_t>(-1.0f / 5.0f), 0, 0, 0);
        SetUniformInt(p, "srcOffset", 0, 0);
    };
    for (ShaderDraw* draw : {&fxaa, &cas}) {
        SCOPED_TRACE(draw->file);
        draw->width = 8;
        draw->height = 8;
        const DrawResult r = DrawShader(*draw, edge);
        ASSERT_TRUE(r.ok) << r.error;
        int changed = 0;
        // The image is grey, so red alone is compared. Using one index for both arrays needs the
        // target to match the source in size and row order.
        for (size_t i = 0; i < r.colour.size(); i += 4)
            changed += std::abs(r.colour[i] - edge.texels[i]) > 0.01f;
        EXPECT_GT(changed, 0);
        // Sharpening pushes the two sides apart, never past the range.
        for (float v : r.colour)
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    }
}

// Upscaling by two with no sharpening weight: each output pixel is the
// bilinear mix of the four source texels around its centre, edges clamped.
TEST(GLPostShader, CasScalesBilinearly)
{
    constexpr int kSource = 4, kTarget = 8;
    SourceImage source(kSource, kSource);
    for (int i = 0; i < kSource * kSource; i++) {
        // 7 and 16 share no factor, so the 16 texels get 16 different values (0, 7, 14, 5, ...
        // over 15) and a wrong texel cannot pass for the right one.
        const float v = static_cast<float>((i * 7) % 16) / 15.0f;
        source.texels.insert(source.texels.end(), {v, 1.0f - v, v * v, 1.0f});
    }
    ShaderDraw cas{"shaders/opengl/cas.glsl", "main", {{"CAS_SHARPEN_ONLY", "0"}}};
    cas.width = cas.height = kTarget;
    const float scale = static_cast<float>(kSource) / kTarget;
    cas.uniforms = [=](GLuint p) {
        // Output pixel x maps to source position x * s + o. With s = 0.5, o is -0.25: pixel 0
        // lands at -0.25 and pixel 3 at 1.25.
        const uint32_t s = std::bit_cast<uint32_t>(scale), o = std::bit_cast<uint32_t>(0.5f * scale - 0.5f);
        SetUniformUint(p, "const0", s, s, o, o);
        SetUniformUint(p, "const1", std::bit_cast<uint32_t>(0.0f), 0, 0, 0);
        SetUniformInt(p, "srcOffset", 0, 0);
    };
    const DrawResult r = DrawShader(cas, source);
    ASSERT_TRUE(r.ok) << r.error;
    const auto texel = [&](int x, int y, int c) {
        // Taps run from -1 (pixel 0) to 4 (pixel 7, at 3.25), one past the source on either side.
        x = std::clamp(x, 0, kSource - 1);
        y = std::clamp(y, 0, kSource - 1);
        return source.texels[(static_cast<size_t>(y) * kSource + x) * 4 + c];
    };
    for (int y = 0; y < kTarget; y++) {
        for (int x = 0; x < kTarget; x++) {
            const float px = (x + 0.5f) * scale - 0.5f, py = (y + 0.5f) * scale - 0.5f;
            // The floor must come before the cast, which truncates towards zero. At -0.25 it gives
            // texel -1 and weight 0.75; a bare cast would give texel 0 and a negative weight.
            const int fx = static_cast<int>(std::floor(px)), fy = static_cast<int>(std::floor(py));
            const float wx = px - fx, wy = py - fy;
            RGBA expected = {0, 0, 0, 1};
            for (int c = 0; c < 3; c++) {
                const float top = texel(fx, fy, c) * (1 - wx) + texel(fx + 1, fy, c) * wx;
                const float bottom = texel(fx, fy + 1, c) * (1 - wx) + texel(fx + 1, fy + 1, c) * wx;
                expected[c] = top * (1 - wy) + bottom * wy;
            }
            ExpectPixel(r, x, y, kTarget, expected, 1e-5f);
        }
    }
}

TEST(GLPostShader, UiColourTimesTexel)
{
    ShaderDraw draw{"shaders/opengl/imgui.glsl", "ps_main"};
    draw.vertexFile = "shaders/opengl/imgui.glsl";
    draw.vertexColour = {0.5f, 1.0f, 0.25f, 0.5f};
    draw.uniforms = [](GLuint p) {
        // This draw takes its vertex stage from the UI shader too, so the projection must be set.
        // Left at zero, it would collapse the quad to a point.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glProgramUniformMatrix4fv(p, glGetUniformLocation(p, "ProjMtx"), 1, GL_FALSE, identity);
    };
    const DrawResult r = DrawShader(draw, FlatImage(1, 1, {0.8f, 0.4f, 0.8f, 1.0f}));
    ASSERT_TRUE(r.ok) << r.error;
    // Channel by channel: 0.5 x 0.8, 1 x 0.4, 0.25 x 0.8 and 0.5 x 1.
    ExpectPixel(r, 0, 0, 1, {0.4f, 0.4f, 0.2f, 0.5f});
}

} // namespace
