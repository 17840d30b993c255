// A full-screen draw through the hardware-draw shaders' one-tap path
// (MODULATE, no palette, no region modes) against the plain copy shader
// of the same texture, on a surfaceless llvmpipe context. The one-tap path
// should stay within twice the copy's time.
#include "GLShaderHarness.h"
#include "GLShaderProgram.h"
#include "GLTestSupport.h"
#include "Renderers/Common/HWDrawSetup.h"

#include <benchmark/benchmark.h>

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
    const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    GLuint vbo = 0, vao = 0;
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, sizeof(quad), quad, GL_STATIC_DRAW);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 4 * sizeof(float));
    for (GLuint i : {0u, 1u}) {
        glEnableVertexArrayAttrib(vao, i);
        glVertexArrayAttribFormat(vao, i, 2, GL_FLOAT, GL_FALSE, i * 2 * sizeof(float));
        glVertexArrayAttribBinding(vao, i, 0);
    }
    Run(state, program, vao, GL_TRIANGLE_STRIP, 4);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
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
    GLuint buffers[3];
    glCreateBuffers(3, buffers);
    glNamedBufferData(buffers[0], sizeof(ps), &ps, GL_STATIC_DRAW);
    glNamedBufferData(buffers[1], sizeof(vs), &vs, GL_STATIC_DRAW);
    glNamedBufferData(buffers[2], vertices.size() * sizeof(DrawVertex), vertices.data(), GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, buffers[1]);
    const GLuint vao = HardwareVertexArray(buffers[2]);
    Run(state, program, vao, GL_TRIANGLES, static_cast<GLsizei>(vertices.size()));
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, buffers);
}

BENCHMARK(BM_CopyShader)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HardwareDrawOneTap)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
