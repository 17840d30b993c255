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

// Every failure returns false and leaves m_depthWordsProgram as it was. The #version line must
// come before the rest of the GLSL, so it is put in front here; 430 is the first core version with
// compute shaders.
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
    // While attached, the shader is only marked for deletion; it goes away with the program.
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

// Gives 0 for null or a texture that is not depth. Existing words are returned even when
// ExactDepth() is now off; the create flag and the settings only govern making new ones.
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
    // Fresh texture storage has undefined contents, so the words start from zero.
    glClearTexImage(name, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &kZero);
    t->depthWords = name;
    return name;
}

// Tells whether DepthWordsOf with create set would give words, without making them.
bool GSDeviceOGL::KeepsDepthWords(const GSTexture* depth) const
{
    const GSTextureOGL* t = static_cast<const GSTextureOGL*>(depth);
    return t && t->IsDepthStencil() && (t->depthWords || (features.depthWords && ActiveGSConfig.ExactDepth()));
}

void GSDeviceOGL::SyncDepthWords(GSTexture* depth)
{
    const GLuint words = DepthWordsOf(depth, true);
    if (!words)
        return;
    // A pending clear must reach the float depth first, or the program would read the values from
    // before it.
    CommitClear(depth, true);
    // Earlier draws' word stores before the loads here.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glUseProgram(m_depthWordsProgram);
    // The raw glUseProgram goes round GLShaderProgram's record of the current program. Without the
    // reset, a later Use() could skip its bind and draw with the wrong program.
    GLShaderProgram::ResetLastProgram();
    g_glState.BindTextureUnit(0, NameOf(depth));
    g_glState.BindSampler0(m_pointSampler);
    glBindImageTexture(0, words, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    // Rounding up to blocks of 8 covers the right and bottom edges: a width of 641 gives 81
    // groups, 640 gives 80.
    glDispatchCompute(static_cast<GLuint>(depth->width + 7) / 8, static_cast<GLuint>(depth->height + 7) / 8, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// A rectangle reaching outside the target drops the whole write; it is not clipped. pitch counts
// words, not bytes: 1024 with a rectangle 640 wide skips 384 words after each row.
void GSDeviceOGL::WriteDepthWords(GSTexture* depth, const GSRect& rect, const uint32_t* words, uint32_t pitch)
{
    const GLuint name = DepthWordsOf(depth, true);
    if (!name || !words || rect.x0 < 0 || rect.y0 < 0 || rect.x1 > depth->width || rect.y1 > depth->height ||
        rect.IsEmpty())
        return;
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    GLint alignment = 4, rowLength = 0, unpackBuffer = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch));
    // With an unpack buffer bound, GL would take the words pointer as an offset into that buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glTextureSubImage2D(name, 0, rect.x0, rect.y0, rect.Width(), rect.Height(), GL_RED_INTEGER, GL_UNSIGNED_INT,
                        words);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void GSDeviceOGL::CopyDepthWords(GSTexture* source, GSTexture* destination, const GSRect& rect)
{
    const GLuint from = DepthWordsOf(source, false);
    if (!from || rect.x0 < 0 || rect.y0 < 0 || rect.x1 > std::min(source->width, destination->width) ||
        rect.y1 > std::min(source->height, destination->height) || rect.IsEmpty())
        return;
    const GLuint to = DepthWordsOf(destination, true);
    if (!to)
        return;
    // Syncing the source first carries over depth that was written to its float alone.
    SyncDepthWords(source);
    glCopyImageSubData(from, GL_TEXTURE_2D, 0, rect.x0, rect.y0, 0, to, GL_TEXTURE_2D, 0, rect.x0, rect.y0, 0,
                       rect.Width(), rect.Height(), 1);
}

bool GSDeviceOGL::ReadDepthWords(GSTexture* depth, const GSRect& rect, GSTexture* destination)
{
    if (!DepthWordsOf(depth, false) || !destination)
        return false;
    // The size is clipped to both textures: 100 columns from x0 = 600 of a target 640 wide become
    // 40.
    const int32_t w = std::min({rect.Width(), depth->width - rect.x0, destination->width});
    const int32_t h = std::min({rect.Height(), depth->height - rect.y0, destination->height});
    if (w <= 0 || h <= 0 || rect.x0 < 0 || rect.y0 < 0)
        return false;
    SyncDepthWords(depth);
    // The bits are copied unconverted, so the destination needs a format of 32 bits per texel.
    glCopyImageSubData(static_cast<GSTextureOGL*>(depth)->depthWords, GL_TEXTURE_2D, 0, rect.x0, rect.y0, 0,
                       NameOf(destination), GL_TEXTURE_2D, 0, 0, 0, 0, w, h, 1);
    return true;
}
