// The 32-bit words beside Z_32 depth targets (features.depthWords): the
// float depth target holds only a word's top 24 bits, so the hardware draw
// tests and writes Z_32 in the pixel stage against these words. They are made
// by the first draw, clear or upload that needs them, cleared with the
// target, written by uploads, and brought in step with the float before a
// draw tests them and before a readback takes them: whatever wrote the float
// alone since wins there.
#include "GSDeviceOGL.h"

#include "GLShaderProgram.h"
#include "GLState.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSTextureOGL.h"

#include <algorithm>
#include <string>

namespace {

GLuint NameOf(GSTexture* t) { return t ? static_cast<GSTextureOGL*>(t)->GetName() : 0; }

}  // namespace

bool GSDeviceOGL::CreateDepthWordsProgram()
{
    const std::optional<std::string> text = GetShaderSource("shaders/opengl/depth_words.glsl");
    if (!text)
        return false;
    const GLuint shader = GLShaderProgram::CompileShader(GL_COMPUTE_SHADER, "#version 430 core\n" + *text);
    if (!shader)
        return false;
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GSErrorPrintf("GL: Failed to link the depth words program.");
        glDeleteProgram(program);
        return false;
    }
    m_depthWordsProgram = program;
    return true;
}

GLuint GSDeviceOGL::DepthWordsOf(GSTexture* depth, bool create)
{
    GSTextureOGL* t = static_cast<GSTextureOGL*>(depth);
    if (!t || !t->IsDepthStencil())
        return 0;
    if (t->depthWords || !create || !features.depthWords || !ActiveGSConfig.ExactDepth())
        return t->depthWords;
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    glTextureStorage2D(name, 1, GL_R32UI, t->width, t->height);
    static constexpr GLuint kZero = 0;
    glClearTexImage(name, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &kZero);
    t->depthWords = name;
    return name;
}

void GSDeviceOGL::SyncDepthWords(GSTexture* depth)
{
    const GLuint words = DepthWordsOf(depth, true);
    if (!words)
        return;
    CommitClear(depth, true);
    // Earlier draws' word stores before the loads here.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glUseProgram(m_depthWordsProgram);
    GLShaderProgram::ResetLastProgram();
    g_glState.BindTextureUnit(0, NameOf(depth));
    g_glState.BindSampler0(m_pointSampler);
    glBindImageTexture(0, words, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    glDispatchCompute(static_cast<GLuint>(depth->width + 7) / 8, static_cast<GLuint>(depth->height + 7) / 8, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

void GSDeviceOGL::WriteDepthWords(GSTexture* source, const GSRect& from, GSTexture* depth, int32_t x, int32_t y)
{
    const GLuint words = DepthWordsOf(depth, true);
    if (!words || !source)
        return;
    const int32_t w = std::min({from.Width(), depth->width - x, source->width - from.x0});
    const int32_t h = std::min({from.Height(), depth->height - y, source->height - from.y0});
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || from.x0 < 0 || from.y0 < 0)
        return;
    // From another depth target: its words, in step with its float.
    GLuint from32 = NameOf(source);
    if (source->IsDepthStencil()) {
        from32 = DepthWordsOf(source, false);
        if (!from32)
            return;
        SyncDepthWords(source);
    }
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    // Four bytes a texel either side: GS memory's word is the texel's bytes.
    glCopyImageSubData(from32, GL_TEXTURE_2D, 0, from.x0, from.y0, 0, words, GL_TEXTURE_2D, 0, x, y, 0, w, h,
                       1);
}

bool GSDeviceOGL::ReadDepthWords(GSTexture* depth, const GSRect& rect, GSTexture* destination)
{
    if (!DepthWordsOf(depth, false) || !destination)
        return false;
    const int32_t w = std::min({rect.Width(), depth->width - rect.x0, destination->width});
    const int32_t h = std::min({rect.Height(), depth->height - rect.y0, destination->height});
    if (w <= 0 || h <= 0 || rect.x0 < 0 || rect.y0 < 0)
        return false;
    SyncDepthWords(depth);
    glCopyImageSubData(static_cast<GSTextureOGL*>(depth)->depthWords, GL_TEXTURE_2D, 0, rect.x0, rect.y0, 0,
                       NameOf(destination), GL_TEXTURE_2D, 0, 0, 0, 0, w, h, 1);
    return true;
}
