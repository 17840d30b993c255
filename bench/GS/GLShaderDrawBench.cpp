// A full-screen draw through the hardware-draw shaders' one-tap path
// (MODULATE, no palette, no region modes) against the plain copy shader
// of the same texture, on a surfaceless llvmpipe context. The one-tap path
// should stay within twice the copy's time. Then the heavy scene's draw
// variants against minimal blended shaders, its frame clear drawn against
// the device's clear, and the wait of a draw that samples a former render
// target.
#include "GLShaderHarness.h"
#include "GLShaderProgram.h"
#include "GLTestSupport.h"
#include "HiResTimer.h"
#include "Renderers/Common/HWDrawSetup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSize = 512;

struct Scene {
    GLuint texture = 0;
    std::unique_ptr<DrawTarget> target;
};

Scene& SharedScene()
{
    static Scene scene = [] {
        TestGLContext();
        Scene s;
        s.texture = UploadTexture(FlatImage(kSize, kSize, {0.5f, 0.25f, 0.75f, 1.0f}));
        s.target = std::make_unique<DrawTarget>(kSize, kSize, TargetKind::RGBA8, RGBA{0, 0, 0, 0});
        glDisable(GL_DEPTH_TEST);
        return s;
    }();
    return scene;
}

GLShaderProgram Build(const std::string& vs, const std::string& fs)
{
    GLShaderProgram program;
    if (!program.Compile(vs, fs) || !program.Link()) {
        std::fprintf(stderr, "shader build failed\n");
        std::exit(1);
    }
    return program;
}

// The copy shader's full-target quad (position and texture coordinate at
// locations 0 and 1); its buffer lives for the process.
GLuint CopyQuadArray()
{
    static const GLuint vbo = [] {
        const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        GLuint b = 0;
        glCreateBuffers(1, &b);
        glNamedBufferData(b, sizeof(quad), quad, GL_STATIC_DRAW);
        return b;
    }();
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 4 * sizeof(float));
    for (GLuint i : {0u, 1u}) {
        glEnableVertexArrayAttrib(vao, i);
        glVertexArrayAttribFormat(vao, i, 2, GL_FLOAT, GL_FALSE, i * 2 * sizeof(float));
        glVertexArrayAttribBinding(vao, i, 0);
    }
    return vao;
}

// The hardware-draw shaders' constant blocks bound at their bindings and the
// vertices behind a vertex array, for the object's lifetime.
struct HardwareDrawBuffers {
    HardwareDrawBuffers(const HWPixelConstants& ps, const HWVertexConstants& vs,
                        const std::vector<DrawVertex>& vertices)
    {
        glCreateBuffers(3, buffers);
        glNamedBufferData(buffers[0], sizeof(ps), &ps, GL_STATIC_DRAW);
        glNamedBufferData(buffers[1], sizeof(vs), &vs, GL_STATIC_DRAW);
        glNamedBufferData(buffers[2], static_cast<GLsizeiptr>(vertices.size() * sizeof(DrawVertex)), vertices.data(),
                          GL_STATIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[0]);
        glBindBufferBase(GL_UNIFORM_BUFFER, 1, buffers[1]);
        vao = HardwareVertexArray(buffers[2]);
    }
    ~HardwareDrawBuffers()
    {
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(3, buffers);
    }
    HardwareDrawBuffers(const HardwareDrawBuffers&) = delete;
    HardwareDrawBuffers& operator=(const HardwareDrawBuffers&) = delete;

    GLuint buffers[3] = {};
    GLuint vao = 0;
};

void Run(benchmark::State& state, const GLShaderProgram& program, GLuint vao, GLenum mode, GLsizei count)
{
    Scene& scene = SharedScene();
    glBindTextureUnit(0, scene.texture);
    glBindVertexArray(vao);
    GLShaderProgram::ResetLastProgram();
    program.Use();
    for (auto _ : state) {
        glDrawArrays(mode, 0, count);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    glBindVertexArray(0);
}

void BM_CopyShader(benchmark::State& state)
{
    SharedScene();
    const GLShaderProgram program = Build(AssembleShader("shaders/opengl/convert.glsl", GL_VERTEX_SHADER, "vs_main"),
                                          AssembleShader("shaders/opengl/convert.glsl", GL_FRAGMENT_SHADER, "ps_copy"));
    const GLuint vao = CopyQuadArray();
    Run(state, program, vao, GL_TRIANGLE_STRIP, 4);
    glDeleteVertexArrays(1, &vao);
}

void BM_HardwareDrawOneTap(benchmark::State& state)
{
    SharedScene();
    const GLShaderProgram program =
        Build(AssembleShader("shaders/opengl/tfx_vgs.glsl", GL_VERTEX_SHADER, "vs_main", {{"VS_FST", "1"}}),
              AssembleShader("shaders/opengl/tfx_fs.glsl", GL_FRAGMENT_SHADER, "ps_main",
                             {{"PS_FST", "1"}, {"PS_TFX", "0"}, {"PS_TCC", "1"}}));
    HWVertexConstants vs{};
    vs.vertex_scale[0] = vs.vertex_scale[1] = 2.0f / (16.0f * kSize);
    vs.vertex_offset[0] = vs.vertex_offset[1] = 1.0f;
    vs.texture_scale[0] = vs.texture_scale[1] = 1.0f / (16.0f * kSize);
    vs.max_depth = 0xFFFFFFFFu;
    HWPixelConstants ps{};
    // Unscaled coordinates, so every pixel reads its own texel as the copy does.
    ps.STScale[0] = ps.STScale[1] = 1.0f;
    const std::vector<DrawVertex> vertices = FullQuad(kSize, kSize, {128, 128, 128, 128});
    const HardwareDrawBuffers draw(ps, vs, vertices);
    Run(state, program, draw.vao, GL_TRIANGLES, static_cast<GLsizei>(vertices.size()));
}

BENCHMARK(BM_CopyShader)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HardwareDrawOneTap)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The heavy scene's draws as their selectors have them (LY1_GS_DUMP): blended
// with (Cs - Cd) x As + Cd through blend_mix 1 (the shader scales by As, the
// blend unit adds Cd x (1 - As) by the second output's alpha), alpha stored
// over 128. Each iteration draws kLayers full 640 x 448 quads into an RGBA8
// target, the overdraw of the scene's VU1 triangles; the baseline is a
// minimal textured, blended shader (texture x colour, SRC_ALPHA blending)
// over the same quads.
constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 448;
constexpr int kLayers = 8;

enum class SceneBlend { None, SourceAlpha, SecondOutput };

struct SceneVariant {
    const char* name;
    ShaderMacros ps; // empty: the baseline shader
    bool linear;
    SceneBlend blend;
    const char* fragment = nullptr; // a baseline's own text
};

const ShaderMacros kMixBlend = {{"PS_BLEND_B", "2"}, {"PS_BLEND_D", "2"}, {"PS_BLEND_MIX", "1"},
                                {"PS_RTA_CORRECTION", "1"}};

ShaderMacros With(ShaderMacros base, const ShaderMacros& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

const char* const kBaselineFragment = R"(#version 430 core
in vec4 vs_t_int;
flat in vec4 vs_c;
layout(binding = 0) uniform sampler2D TextureSampler;
layout(location = 0) out vec4 SV_Target0;
void main() { SV_Target0 = texture(TextureSampler, vs_t_int.xy) * (vs_c / 128.0f); }
)";

const char* const kUntexturedFragment = R"(#version 430 core
flat in vec4 vs_c;
layout(location = 0) out vec4 SV_Target0;
void main() { SV_Target0 = vs_c / 255.0f; }
)";

const char* const kSecondOutputFragment = R"(#version 430 core
flat in vec4 vs_c;
layout(location = 0, index = 0) out vec4 SV_Target0;
layout(location = 0, index = 1) out vec4 SV_Target1;
void main() { SV_Target0 = vs_c / 255.0f; SV_Target1 = vs_c / 128.0f; }
)";

const SceneVariant kSceneVariants[] = {
    {"baseline textured", {}, true, SceneBlend::SourceAlpha, kBaselineFragment},
    {"baseline untextured", {}, false, SceneBlend::SourceAlpha, kUntexturedFragment},
    {"baseline untextured, second output", {}, false, SceneBlend::SecondOutput, kSecondOutputFragment},
    {"baseline untextured, no blend", {}, false, SceneBlend::None, kUntexturedFragment},
    {"VU1 triangles, no blend", With(kMixBlend, {{"PS_TFX", "4"}}), false, SceneBlend::None},
    {"sprites (tfx 0, fst, bilinear)", With(kMixBlend, {{"PS_FST", "1"}, {"PS_TFX", "0"}}), true,
     SceneBlend::SecondOutput},
    {"triangles (tfx 0, iip)", With(kMixBlend, {{"PS_FST", "1"}, {"PS_TFX", "0"}, {"PS_IIP", "1"}}), true,
     SceneBlend::SecondOutput},
    {"VU1 triangles (tfx 4, flat)", With(kMixBlend, {{"PS_TFX", "4"}}), false, SceneBlend::SecondOutput},
    {"clear (tfx 4, no blend)", {{"PS_TFX", "4"}, {"PS_RTA_CORRECTION", "1"}}, false, SceneBlend::None},
};

void BM_HeavySceneDraw(benchmark::State& state)
{
    const SceneVariant& v = kSceneVariants[state.range(0)];
    state.SetLabel(v.name);
    TestGLContext();
    static const GLuint texture = [] {
        SourceImage image = FlatImage(64, 64, {0.5f, 0.25f, 0.75f, 0.5f});
        image.internalFormat = GL_RGBA8;
        image.linear = true;
        const GLuint t = UploadTexture(image);
        glTextureParameteri(t, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTextureParameteri(t, GL_TEXTURE_WRAP_T, GL_REPEAT);
        return t;
    }();
    const auto has = [&](const char* macro) {
        return std::find(v.ps.begin(), v.ps.end(), std::pair<std::string, std::string>{macro, "1"}) != v.ps.end();
    };
    const std::string vs = AssembleShader("shaders/opengl/tfx_vgs.glsl", GL_VERTEX_SHADER, "vs_main",
                                          {{"VS_FST", has("PS_FST") || v.fragment ? "1" : "0"},
                                           {"VS_IIP", has("PS_IIP") ? "1" : "0"}});
    const GLShaderProgram program =
        Build(vs, v.fragment ? std::string(v.fragment)
                               : AssembleShader("shaders/opengl/tfx_fs.glsl", GL_FRAGMENT_SHADER, "ps_main", v.ps));
    DrawTarget target(kSceneWidth, kSceneHeight, TargetKind::RGBA8, RGBA{0.1f, 0.2f, 0.3f, 0.5f});
    glDisable(GL_DEPTH_TEST);
    if (v.blend != SceneBlend::None)
        glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    if (v.blend == SceneBlend::SecondOutput)
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC1_ALPHA, GL_ONE, GL_ZERO);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    HWVertexConstants vsc{};
    vsc.vertex_scale[0] = 2.0f / (16.0f * kSceneWidth);
    vsc.vertex_scale[1] = 2.0f / (16.0f * kSceneHeight);
    vsc.vertex_offset[0] = vsc.vertex_offset[1] = 1.0f;
    vsc.texture_scale[0] = vsc.texture_scale[1] = 1.0f / (16.0f * 64);
    vsc.max_depth = 0xFFFFFFFFu;
    HWPixelConstants psc{};
    psc.STScale[0] = psc.STScale[1] = 1.0f;
    psc.WH[0] = psc.WH[1] = psc.WH[2] = psc.WH[3] = 64.0f;
    std::vector<DrawVertex> vertices;
    for (int i = 0; i < kLayers; i++) {
        const std::vector<DrawVertex> quad = FullQuad(kSceneWidth, kSceneHeight, {128, 96, 64, 80});
        vertices.insert(vertices.end(), quad.begin(), quad.end());
    }
    const HardwareDrawBuffers draw(psc, vsc, vertices);
    glBindTextureUnit(0, texture);
    glBindVertexArray(draw.vao);
    GLShaderProgram::ResetLastProgram();
    program.Use();
    for (auto _ : state) {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        glFinish();
    }
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(kSceneWidth * kSceneHeight * kLayers) * 1e-6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}
BENCHMARK(BM_HeavySceneDraw)
    ->DenseRange(0, static_cast<int>(std::size(kSceneVariants)) - 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The heavy scene's frame clear, a 640 x 448 sprite of one colour: drawn
// through its selected shader (tfx 4, no blend), as it was while the clear
// after the target lookup never fired, against the pending clear the
// renderer now leaves to the device (glClearBuffer before the next draw).
void BM_HeavySceneClear(benchmark::State& state)
{
    const bool drawn = state.range(0) == 0;
    state.SetLabel(drawn ? "drawn" : "pending clear");
    TestGLContext();
    const GLShaderProgram program =
        Build(AssembleShader("shaders/opengl/tfx_vgs.glsl", GL_VERTEX_SHADER, "vs_main", {{"VS_FST", "0"}}),
              AssembleShader("shaders/opengl/tfx_fs.glsl", GL_FRAGMENT_SHADER, "ps_main",
                             {{"PS_TFX", "4"}, {"PS_RTA_CORRECTION", "1"}}));
    DrawTarget target(kSceneWidth, kSceneHeight, TargetKind::RGBA8, RGBA{0.1f, 0.2f, 0.3f, 0.5f});
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    HWVertexConstants vsc{};
    vsc.vertex_scale[0] = 2.0f / (16.0f * kSceneWidth);
    vsc.vertex_scale[1] = 2.0f / (16.0f * kSceneHeight);
    vsc.vertex_offset[0] = vsc.vertex_offset[1] = 1.0f;
    vsc.max_depth = 0xFFFFFFFFu;
    const std::vector<DrawVertex> vertices = FullQuad(kSceneWidth, kSceneHeight, {20, 20, 40, 128});
    const HardwareDrawBuffers draw(HWPixelConstants{}, vsc, vertices);
    glBindVertexArray(draw.vao);
    GLShaderProgram::ResetLastProgram();
    program.Use();
    static constexpr GLfloat kColour[4] = {20 / 255.0f, 20 / 255.0f, 40 / 255.0f, 1.0f};
    for (auto _ : state) {
        if (drawn)
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        else
            glClearBufferfv(GL_COLOR, 0, kColour);
        glFinish();
    }
    glBindVertexArray(0);
}
BENCHMARK(BM_HeavySceneClear)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A draw that samples a texture which was a render target waits inside the
// draw call for the work queued before it (llvmpipe finishes the scenes
// first), also when the texture was drawn in an earlier, finished frame; a
// texture never drawn into does not wait. Each iteration draws a 128 x 128
// target, then 40 blended 640 x 448 quads (the queued work), then the
// sampling draw, whose call time is "call ms"; range 0 samples a texture
// that was never a target, 1 the target drawn this frame, 2 the target drawn
// at the end of the previous frame.
void BM_SampleFormerRenderTarget(benchmark::State& state)
{
    TestGLContext();
    const int64_t mode = state.range(0);
    state.SetLabel(mode == 0 ? "never a target" : mode == 1 ? "drawn this frame" : "drawn the frame before");
    const GLShaderProgram program = Build(AssembleShader("shaders/opengl/convert.glsl", GL_VERTEX_SHADER, "vs_main"),
                                          AssembleShader("shaders/opengl/convert.glsl", GL_FRAGMENT_SHADER, "ps_copy"));
    const GLuint vao = CopyQuadArray();
    GLuint textures[3], framebuffers[2];
    glCreateTextures(GL_TEXTURE_2D, 3, textures);
    glTextureStorage2D(textures[0], 1, GL_RGBA8, 128, 128);
    glTextureStorage2D(textures[1], 1, GL_RGBA8, kSceneWidth, kSceneHeight);
    glTextureStorage2D(textures[2], 1, GL_RGBA8, 128, 128);
    glCreateFramebuffers(2, framebuffers);
    glNamedFramebufferTexture(framebuffers[0], GL_COLOR_ATTACHMENT0, textures[0], 0);
    glNamedFramebufferTexture(framebuffers[1], GL_COLOR_ATTACHMENT0, textures[1], 0);
    glBindVertexArray(vao);
    GLShaderProgram::ResetLastProgram();
    program.Use();
    glDisable(GL_DEPTH_TEST);
    const auto drawSmallTarget = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
        glViewport(0, 0, 128, 128);
        glBindTextureUnit(0, textures[2]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    double callSeconds = 0;
    for (auto _ : state) {
        if (mode == 1)
            drawSmallTarget();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        glViewport(0, 0, kSceneWidth, kSceneHeight);
        glBindTextureUnit(0, textures[2]);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (int i = 0; i < 40; i++)
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindTextureUnit(0, mode == 0 ? textures[2] : textures[0]);
        const uint64_t start = HiResTimer::now();
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        callSeconds += HiResTimer::ticksToSeconds(HiResTimer::now() - start);
        glDisable(GL_BLEND);
        if (mode == 2)
            drawSmallTarget();
        glFinish();
    }
    state.counters["call ms"] = 1000.0 * callSeconds / static_cast<double>(state.iterations());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(3, textures);
    glDeleteVertexArrays(1, &vao);
}
BENCHMARK(BM_SampleFormerRenderTarget)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
