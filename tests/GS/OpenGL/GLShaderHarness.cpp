/*
 * Draws a quad with shader text from GSDevice and hands back the colour and depth it leaves.
 * DrawShader puts the two stage texts together, uploads the source image, makes a DrawTarget,
 * draws into it and reads it back while it is still bound. The target's constructor sets the
 * framebuffer, viewport and depth state that the draw and Read both rely on, so nothing may bind
 * another framebuffer in between. The other helpers build images, vertices and uniforms for tests
 * that make their own draws.
 */
#include "GLShaderHarness.h"

#include "GLShaderProgram.h"
#include "GLTestSupport.h"
#include "Renderers/Common/GSDevice.h"

#include <cstring>

namespace {

struct TargetFormat {
    GLenum internal;
    GLenum format;
    GLenum type;
    // Floats per pixel that a read gives back, which sizes the buffer in DrawTarget::Read.
    int channels;
};

TargetFormat FormatOf(TargetKind kind)
{
    switch (kind) {
    case TargetKind::RGBA8: return {GL_RGBA8, GL_RGBA, GL_FLOAT, 4};
    case TargetKind::R32F: return {GL_R32F, GL_RED, GL_FLOAT, 1};
    case TargetKind::R32UI: return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 1};
    // Leaves the switch for the return below, which also gives the function a result for a value
    // outside the enum.
    case TargetKind::RGBA32F: break;
    }
    return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4};
}

GLuint MakeTexture(GLenum internal, int width, int height)
{
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    // One level of fixed storage, so the texture is complete only with filters that use no
    // mipmaps.
    glTextureStorage2D(texture, 1, internal, width, height);
    return texture;
}

} // namespace

// The version line has to come first in a GLSL text. An entry point other than main is renamed by
// a macro: entry "foo" gives "#define foo main", so one file can hold many entry points.
std::string ShaderPreamble(GLenum stage, const std::string& entry)
{
    std::string text = "#version 430 core\n#define HAS_FRAMEBUFFER_FETCH 0\n#define PS_HAS_CONSERVATIVE_DEPTH 1\n"
                       "#define DEPTH_FEEDBACK_SUPPORT 1\n#define HAS_CLIP_CONTROL 1\n";
    text += stage == GL_VERTEX_SHADER ? "#define VERTEX_SHADER 1\n" : "#define FRAGMENT_SHADER 1\n";
    if (entry != "main")
        text += "#define " + entry + " main\n";
    return text;
}

// Gives empty text on failure, which DrawShader checks for. The macros go before the body so that
// its preprocessor conditions see them.
std::string AssembleShader(const std::string& file, GLenum stage, const std::string& entry, const ShaderMacros& macros)
{
    std::optional<std::string> body = GSDevice::GetShaderSource(file);
    if (!body || body->empty())
        return {};
    if (file.ends_with("cas.glsl") && !GSDevice::GetCasShaderSource(*body))
        return {};
    std::string text = ShaderPreamble(stage, entry);
    for (const auto& [name, value] : macros)
        text += "#define " + name + " " + value + "\n";
    return text + *body;
}

SourceImage FlatImage(int width, int height, RGBA colour)
{
    SourceImage image(width, height);
    for (int i = 0; i < width * height; i++)
        image.texels.insert(image.texels.end(), colour.begin(), colour.end());
    return image;
}

// The lowest byte is red: 0x80000001 gives red 1/255, green and blue 0, and alpha 128/255. The
// caller must pass width * height words, as the number of texels follows the list and not the
// size.
SourceImage WordImage(int width, int height, const std::vector<uint32_t>& words)
{
    SourceImage image(width, height, GL_RGBA8);
    for (uint32_t w : words)
        for (int shift = 0; shift < 32; shift += 8)
            image.texels.push_back(static_cast<float>((w >> shift) & 0xFF) / 255.0f);
    return image;
}

// Valid for four-channel targets only, and the width has to be that of the draw. Row 0 is the
// bottom row, as glReadPixels delivers it.
RGBA DrawResult::pixel(int x, int y, int width) const
{
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {colour[i], colour[i + 1], colour[i + 2], colour[i + 3]};
}

DrawResult DrawShader(const ShaderDraw& draw, const SourceImage& source)
{
    TestGLContext();
    DrawResult result;
    const std::string vs = AssembleShader(draw.vertexFile, GL_VERTEX_SHADER, draw.vertexEntry);
    const std::string fs = AssembleShader(draw.file, GL_FRAGMENT_SHADER, draw.entry, draw.macros);
    if (vs.empty() || fs.empty()) {
        result.error = "shader text missing";
        return result;
    }
    GLShaderProgram program;
    if (!program.Compile(vs, fs) || !program.Link()) {
        result.error = "compile or link failed: " + draw.file + " " + draw.entry;
        return result;
    }

    const GLuint texture = UploadTexture(source);
    glBindTextureUnit(0, texture);
    DrawTarget target(draw.width, draw.height, draw.target, draw.clearColour);

    // Position, texture coordinate and colour at locations 0, 1 and 7.
    const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    // The strip runs bottom left, bottom right, top left, top right. A vertex is 16 bytes, with
    // the position at byte 0 and the texture coordinate at byte 8.
    GLuint vbo = 0, vao = 0;
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, sizeof(quad), quad, GL_STATIC_DRAW);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 4 * sizeof(float));
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glEnableVertexArrayAttrib(vao, 1);
    glVertexArrayAttribFormat(vao, 1, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float));
    glVertexArrayAttribBinding(vao, 1, 0);
    glBindVertexArray(vao);
    // No array is enabled for locations 7 and 2, so the shader reads these constant values for
    // each vertex.
    glVertexAttrib4fv(7, draw.vertexColour.data());
    glVertexAttrib4fv(2, draw.vertexColour.data());

    GLShaderProgram::ResetLastProgram();
    program.Use();
    if (draw.uniforms)
        draw.uniforms(program.GetProgramID());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // Has to come before the function ends, when the target's destructor deletes the framebuffer.
    result = target.Read();

    glBindVertexArray(0);
    glUseProgram(0);
    // The direct glUseProgram call above goes past the wrapper, so its memory of the last program
    // has to be cleared too.
    GLShaderProgram::ResetLastProgram();
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteTextures(1, &texture);
    return result;
}

// The offsets repeat the layout of DrawVertex by hand: st 0, rgba 8, q 12, xy 16, z 20, uv 24, fog
// 28. A change to that struct must be made here as well. The caller deletes the returned array.
GLuint HardwareVertexArray(GLuint buffer)
{
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, buffer, 0, sizeof(DrawVertex));
    const auto attribute = [&](GLuint i, GLint n, GLenum type, bool integer, GLboolean normalised, GLuint offset) {
        glEnableVertexArrayAttrib(vao, i);
        if (integer)
            glVertexArrayAttribIFormat(vao, i, n, type, offset);
        else
            glVertexArrayAttribFormat(vao, i, n, type, normalised, offset);
        glVertexArrayAttribBinding(vao, i, 0);
    };
    attribute(0, 2, GL_FLOAT, false, GL_FALSE, 0);
    attribute(2, 4, GL_UNSIGNED_BYTE, true, GL_FALSE, 8);
    attribute(3, 1, GL_FLOAT, false, GL_FALSE, 12);
    attribute(4, 2, GL_UNSIGNED_SHORT, true, GL_FALSE, 16);
    attribute(5, 1, GL_UNSIGNED_INT, true, GL_FALSE, 20);
    attribute(6, 2, GL_UNSIGNED_SHORT, true, GL_FALSE, 24);
    // Normalised, so a fog byte of 255 arrives as 1.0.
    attribute(7, 4, GL_UNSIGNED_BYTE, false, GL_TRUE, 28);
    return vao;
}

// Positions are in sixteenths of a pixel held in 16 bits: width 320 gives 5120, while 4096 would
// give 65536 and wrap to 0, so sizes must stay below 4096.
std::vector<DrawVertex> FullQuad(int w, int h, std::array<uint8_t, 4> rgba, uint32_t z, uint8_t fog)
{
    const auto v = [&](int x, int y) {
        DrawVertex d{};
        d.xy[0] = d.uv[0] = static_cast<uint16_t>(x * 16 * w);
        d.xy[1] = d.uv[1] = static_cast<uint16_t>(y * 16 * h);
        d.st[0] = static_cast<float>(x);
        d.st[1] = static_cast<float>(y);
        d.q = 1.0f;
        std::memcpy(d.rgba, rgba.data(), 4);
        d.z = z;
        d.fog[0] = fog;
        return d;
    };
    // Two triangles that share a diagonal but wind in opposite directions, so face culling would
    // drop one of them.
    return {v(0, 0), v(1, 0), v(0, 1), v(1, 0), v(0, 1), v(1, 1)};
}

// GL reads width * height * 4 floats here, so the image must hold that many. The first row lands
// at texture coordinate 0.
GLuint UploadTexture(const SourceImage& image)
{
    const GLuint texture = MakeTexture(image.internalFormat, image.width, image.height);
    glTextureSubImage2D(texture, 0, 0, 0, image.width, image.height, GL_RGBA, GL_FLOAT, image.texels.data());
    const GLint filter = image.linear ? GL_LINEAR : GL_NEAREST;
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, filter);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, filter);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

DrawTarget::DrawTarget(int width, int height, TargetKind kind, RGBA clear)
    : m_width(width), m_height(height), m_kind(kind)
{
    m_colour = MakeTexture(FormatOf(kind).internal, width, height);
    m_depth = MakeTexture(GL_DEPTH_COMPONENT32F, width, height);
    glCreateFramebuffers(1, &m_fbo);
    glNamedFramebufferTexture(m_fbo, GL_COLOR_ATTACHMENT0, m_colour, 0);
    glNamedFramebufferTexture(m_fbo, GL_DEPTH_ATTACHMENT, m_depth, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glViewport(0, 0, width, height);
    // An integer target needs the unsigned clear; the clear colour passed in is not used for it.
    if (kind == TargetKind::R32UI) {
        const GLuint zero[4] = {};
        glClearBufferuiv(GL_COLOR, 0, zero);
    } else {
        glClearBufferfv(GL_COLOR, 0, clear.data());
    }
    const float far = 1.0f;
    glClearBufferfv(GL_DEPTH, 0, &far);
    // Depth is written only while the depth test is on, so the test is enabled and set to let
    // everything pass.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

DrawTarget::~DrawTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_fbo);
    const GLuint textures[] = {m_colour, m_depth};
    glDeleteTextures(2, textures);
}

// Reads from the framebuffer the constructor bound and does not bind it again.
DrawResult DrawTarget::Read() const
{
    DrawResult result;
    const TargetFormat format = FormatOf(m_kind);
    const size_t pixels = static_cast<size_t>(m_width) * m_height;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (m_kind == TargetKind::R32UI) {
        result.words.resize(pixels);
        glReadPixels(0, 0, m_width, m_height, format.format, format.type, result.words.data());
        // The float copy is exact only up to 2^24: 16777217 becomes 16777216. Exact comparisons
        // should use words.
        result.colour.assign(result.words.begin(), result.words.end());
    } else {
        result.colour.resize(pixels * format.channels);
        glReadPixels(0, 0, m_width, m_height, format.format, GL_FLOAT, result.colour.data());
    }
    result.depth.resize(pixels);
    glReadPixels(0, 0, m_width, m_height, GL_DEPTH_COMPONENT, GL_FLOAT, result.depth.data());
    // GL keeps an error until it is asked for, so a mistake made earlier, in the set-up or the
    // draw, also turns up here.
    result.ok = glGetError() == GL_NO_ERROR;
    if (!result.ok)
        result.error = "GL error";
    return result;
}

// Works without the program being in use. A name the linked program does not have gives location
// -1, which GL ignores silently, so a misspelt name has no effect and raises no error.
void SetUniform(GLuint program, const char* name, float x)
{
    glProgramUniform1f(program, glGetUniformLocation(program, name), x);
}
void SetUniform(GLuint program, const char* name, float x, float y)
{
    glProgramUniform2f(program, glGetUniformLocation(program, name), x, y);
}
void SetUniform(GLuint program, const char* name, float x, float y, float z, float w)
{
    glProgramUniform4f(program, glGetUniformLocation(program, name), x, y, z, w);
}
// The call has to match the uniform's type: int and sampler uniforms take this form, and the float
// form on an int uniform is a GL error.
void SetUniformInt(GLuint program, const char* name, int x)
{
    glProgramUniform1i(program, glGetUniformLocation(program, name), x);
}
void SetUniformInt(GLuint program, const char* name, int x, int y)
{
    glProgramUniform2i(program, glGetUniformLocation(program, name), x, y);
}
// For uint uniforms, which do not accept the signed form.
void SetUniformUint(GLuint program, const char* name, uint32_t x)
{
    glProgramUniform1ui(program, glGetUniformLocation(program, name), x);
}
void SetUniformUint(GLuint program, const char* name, uint32_t x, uint32_t y, uint32_t z)
{
    glProgramUniform3ui(program, glGetUniformLocation(program, name), x, y, z);
}
void SetUniformUint(GLuint program, const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    glProgramUniform4ui(program, glGetUniformLocation(program, name), x, y, z, w);
}
