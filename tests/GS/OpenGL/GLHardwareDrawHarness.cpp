/*
 * Runs one hand-described draw through the real hardware-draw shaders and returns the pixels.
 * DrawHardware compiles the stages with the draw's macros, completes the constants through
 * FitToTarget, uploads buffers and textures, draws into a float target and reads it back. The
 * helpers around it build the macros, texels and vertices that go into a HardwareDraw. The GL
 * context is shared between draws, so the state changed for a draw is put back before returning.
 */
#include "GLHardwareDrawHarness.h"

#include "GLShaderProgram.h"
#include "GLTestSupport.h"

#include <cstring>

std::string HardwareVertexSource(const ShaderMacros& macros)
{
    return AssembleShader("shaders/opengl/tfx_vgs.glsl", GL_VERTEX_SHADER, "vs_main", macros);
}

std::string HardwarePixelSource(const ShaderMacros& macros)
{
    return AssembleShader("shaders/opengl/tfx_fs.glsl", GL_FRAGMENT_SHADER, "ps_main", macros);
}

// The remaining constants start at zero through the member initialisers.
HardwareDraw::HardwareDraw()
{
    cbPs.STScale[0] = cbPs.STScale[1] = 1.0f;
    cbPs.ScaleFactor[0] = cbPs.ScaleFactor[1] = 1.0f;
}

namespace {

// A texture of one value everywhere (RGBA), w x h.
SourceImage Filled(int w, int h, RGBA value)
{
    return FlatImage(std::max(w, 1), std::max(h, 1), value);
}

} // namespace

int TextureWidth(const HardwareDraw& d) { return d.texWidth ? d.texWidth : d.width; }
int TextureHeight(const HardwareDraw& d) { return d.texHeight ? d.texHeight : d.height; }

// Vertex scale and offset are overwritten on each call, while texture scale and max depth are
// filled in only when they are 0. A draw therefore cannot ask for a max depth of 0: it becomes
// 0xFFFFFFFF.
void FitToTarget(HardwareDraw& d)
{
    // 12.4 units to clip space: x' = x * 2 / (16 w) - 1.
    d.cbVs.vertex_scale[0] = 2.0f / (16.0f * d.width);
    // With height 4 the factor is 1/32, so Y = 64, the bottom of pixel row 3, gives 2 - 1 = 1, the
    // edge of clip space.
    d.cbVs.vertex_scale[1] = 2.0f / (16.0f * d.height);
    d.cbVs.vertex_offset[0] = 1.0f;
    d.cbVs.vertex_offset[1] = 1.0f;
    // The first component decides for both, so a value set only in the second is replaced.
    if (d.cbVs.texture_scale[0] == 0) {
        d.cbVs.texture_scale[0] = 1.0f / (16.0f * TextureWidth(d));
        d.cbVs.texture_scale[1] = 1.0f / (16.0f * TextureHeight(d));
    }
    if (d.cbVs.max_depth == 0)
        d.cbVs.max_depth = 0xFFFFFFFFu;
}

void SetMacro(ShaderMacros& macros, const char* name, int value)
{
    for (auto& [k, v] : macros) {
        if (k == name) {
            v = std::to_string(value);
            return;
        }
    }
    macros.emplace_back(name, std::to_string(value));
}

// The texel count comes from the current sizes, so set width, height, texWidth and texHeight
// before calling this.
void FillTexture(HardwareDraw& d, std::array<float, 4> bytes)
{
    d.texture.clear();
    for (int i = 0; i < TextureWidth(d) * TextureHeight(d); i++)
        for (float b : bytes)
            d.texture.push_back(b / 255.0f);
}

// Takes a copy because FitToTarget writes into the constants; a caller can change a field and draw
// the same object again.
DrawResult DrawHardware(HardwareDraw d)
{
    TestGLContext();
    DrawResult result;
    GLShaderProgram program;
    // Returns before any buffer or texture exists, so there is nothing to delete on this path.
    if (!program.Compile(HardwareVertexSource(d.vs), HardwarePixelSource(d.ps)) || !program.Link()) {
        result.error = "compile or link failed";
        return result;
    }
    // Must run before the uploads below, which copy the constants as they are at that moment.
    FitToTarget(d);
    const int tw = TextureWidth(d), th = TextureHeight(d);

    GLuint ubo[3], vbo, ibo, ssbo, vao;
    glCreateBuffers(3, ubo);
    glNamedBufferData(ubo[0], sizeof(d.cbPs), &d.cbPs, GL_STATIC_DRAW);
    glNamedBufferData(ubo[1], sizeof(d.cbVs), &d.cbVs, GL_STATIC_DRAW);
    // Binding 0 is the pixel block and 1 the vertex block, the numbers
    // ConstantBlocksMatchTheRecords expects of the shaders.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, ubo[1]);
    const uint32_t bases[4] = {};
    glNamedBufferData(ubo[2], sizeof(bases), bases, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 4, ubo[2]);
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, d.vertices.size() * sizeof(DrawVertex), d.vertices.data(), GL_STATIC_DRAW);
    glCreateBuffers(1, &ibo);
    glCreateBuffers(1, &ssbo);
    // Without expandIds the vertices are read as attributes. Otherwise the vertex array holds only
    // an index buffer, and the shader fetches the vertices itself from storage.
    if (d.expandIds.empty()) {
        vao = HardwareVertexArray(vbo);
    } else {
        glCreateVertexArrays(1, &vao);
        glNamedBufferData(ibo, d.expandIds.size() * 4, d.expandIds.data(), GL_STATIC_DRAW);
        glVertexArrayElementBuffer(vao, ibo);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, vbo);
        // One zero word stands in for an empty list, so binding 3 has a store of non-zero size.
        const std::vector<uint32_t> words = d.indexWords.empty() ? std::vector<uint32_t>{0} : d.indexWords;
        glNamedBufferData(ssbo, words.size() * 4, words.data(), GL_STATIC_DRAW);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, ssbo);
    }

    SourceImage source(tw, th);
    // A texture that is supplied must hold exactly tw x th x 4 floats.
    source.texels = d.texture.empty() ? std::vector<float>(static_cast<size_t>(tw) * th * 4, 1.0f) : d.texture;
    source.linear = d.linear;
    SourceImage palette(std::max<int>(1, static_cast<int>(d.palette.size() / 4)), 1);
    palette.texels = d.palette.empty() ? std::vector<float>(4, 0.0f) : d.palette;
    // The position in this array is the texture unit. The target copy on unit 2 is filled once
    // from clear, so a shader that blends by reading it sees the colour before the draw, even
    // where triangles overlap.
    const GLuint textures[5] = {
        UploadTexture(source),
        UploadTexture(palette),
        UploadTexture(Filled(d.width, d.height, d.clear)),
        UploadTexture(Filled(d.width, d.height, {d.primMin, d.primMin, d.primMin, d.primMin})),
        UploadTexture(Filled(d.width, d.height, {d.storedDepth, 0, 0, 0})),
    };
    for (GLuint unit = 0; unit < 5; unit++)
        glBindTextureUnit(unit, textures[unit]);
    // The GS's repeat is the sampler's on the one-tap path.
    glTextureParameteri(textures[0], GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTextureParameteri(textures[0], GL_TEXTURE_WRAP_T, GL_REPEAT);
    // A float target keeps unrounded results, which lets tests compare to 1e-3 of a byte step.
    DrawTarget target(d.width, d.height, TargetKind::RGBA32F, d.clear);
    // The device's depth range with clip control (HAS_CLIP_CONTROL 1).
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    if (d.state)
        d.state();
    glBindVertexArray(vao);
    GLShaderProgram::ResetLastProgram();
    program.Use();
    if (d.expandIds.empty())
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(d.vertices.size()));
    else
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.expandIds.size()), GL_UNSIGNED_INT, nullptr);

    result = target.Read();
    // Blending is the only state from the callback that is undone here; a callback that sets
    // anything else has to restore it itself.
    glDisable(GL_BLEND);
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glBindVertexArray(0);
    // This direct call goes around GLShaderProgram, so its record of the last program is reset
    // right after.
    glUseProgram(0);
    GLShaderProgram::ResetLastProgram();
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteBuffers(1, &ssbo);
    glDeleteBuffers(3, ubo);
    glDeleteTextures(5, textures);
    return result;
}

// Fields not set here are zero, uv and fog included, so a caller that needs them fills them in
// afterwards. With q at 1, dividing by it changes nothing.
DrawVertex GSVertexAt(uint16_t x, uint16_t y, std::array<uint8_t, 4> rgba)
{
    DrawVertex r{};
    r.xy[0] = x;
    r.xy[1] = y;
    std::memcpy(r.rgba, rgba.data(), 4);
    r.q = 1;
    return r;
}

HardwareDraw AnisotropicDraw(int samples, uint16_t uOffset)
{
    HardwareDraw d;
    d.vs = {{"VS_FST", "1"}};
    d.ps = {{"PS_FST", "1"}, {"PS_TFX", "1"}, {"PS_ANISOTROPIC_FILTERING", std::to_string(samples)}};
    d.vertices = FullQuad(4, 4, {0, 0, 0, 0});
    for (DrawVertex& v : d.vertices) {
        // 256 is 16 texels in 12.4 units, spread over 4 pixels; a uOffset of 16 moves the
        // footprint by one texel.
        v.uv[0] = static_cast<uint16_t>((v.xy[0] ? 256 : 0) + uOffset);
        v.uv[1] = v.xy[1] ? 64 : 0;
    }
    d.texWidth = 16;
    d.texHeight = 4;
    // Squares make the sample positions visible: columns 0 to 3 average 3.5, while a single linear
    // tap at their middle, between 1 and 4, gives 2.5. The largest value, 225, still fits a byte.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 16; x++)
            for (int c = 0; c < 4; c++)
                d.texture.push_back(static_cast<float>(x * x) / 255.0f);
    d.cbPs.WH[0] = d.cbPs.WH[2] = 16;
    d.cbPs.WH[1] = d.cbPs.WH[3] = 4;
    return d;
}
