/*
 * Filters the device's state changes: a setter compares the wanted value with the record, and only
 * on a difference stores it and calls GL. This works only while record and context agree, so
 * Reset, which writes both sides, has to run before the setters are relied on. The attachment
 * fields and draw buffer count are merely cleared here. ForgetTexture changes the record alone, to
 * follow what GL does when a texture is deleted.
 */
#include "GLState.h"

// Static storage starts the fields without a default at zero, which is not GL's own initial state;
// Reset brings the two together.
GLState g_glState;

namespace {

// Records `value`; true when it differs from what GL was last given.
template <class T>
bool Changes(T& cached, T value)
{
    if (cached == value)
        return false;
    // The record is updated before GL is, so a caller that gets true must make the GL call or the
    // two drift apart.
    cached = value;
    return true;
}

void Toggle(bool& cached, bool enable, GLenum cap)
{
    if (!Changes(cached, enable))
        return;
    if (enable)
        glEnable(cap);
    else
        glDisable(cap);
}

}  // namespace

// Record and GL calls below list the same values twice; a value changed in one half must change in
// the other. Point size and line width are left out of both.
void GLState::Reset()
{
    vertexArray = 0;
    drawFramebuffer = 0;
    viewport[0] = viewport[1] = 1;
    scissor[0] = scissor[1] = 0;
    scissor[2] = scissor[3] = 1;
    blend = false;
    blendEquation = GL_FUNC_ADD;
    blendFactors[0] = GL_ONE;
    blendFactors[1] = GL_ZERO;
    blendFactors[2] = GL_ONE;
    blendFactors[3] = GL_ZERO;
    blendConstant = 0;
    colorMask = 15;
    depthTest = false;
    depthFunction = GL_LESS;
    depthMask = false;
    depthClamp = false;
    stencilTest = false;
    stencilFunction = GL_ALWAYS;
    stencilPass = GL_KEEP;
    sampler0 = 0;
    // These fields have no matching GL call below.
    colorAttachment0 = colorAttachment1 = depthAttachment = nullptr;
    attachmentChanged[0] = attachmentChanged[1] = attachmentChanged[2] = false;
    drawBufferCount = 0;
    for (uint32_t& unit : textureUnits)
        unit = 0;
    // GL is made to match, so that a context used before (a reopen on the
    // same context) cannot disagree with the record.
    glBindVertexArray(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, 1, 1);
    glScissor(0, 0, 1, 1);
    glDisable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendColor(0, 0, 0, 0);
    // Matches colour mask 15, and like SetColorMask touches draw buffer 0 only.
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_STENCIL_TEST);
    // Reference and mask are both 1, as in SetStencilFunction, so the record needs to hold only
    // the function.
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glBindSampler(0, 0);
    for (uint32_t unit = 0; unit < kTextureUnits; unit++)
        glBindTextureUnit(unit, 0);
}

void GLState::BindVertexArray(uint32_t name)
{
    if (Changes(vertexArray, name))
        glBindVertexArray(name);
}

void GLState::BindDrawFramebuffer(uint32_t name)
{
    if (Changes(drawFramebuffer, name))
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name);
}

void GLState::SetViewport(uint32_t width, uint32_t height)
{
    if (viewport[0] != width || viewport[1] != height) {
        viewport[0] = width;
        viewport[1] = height;
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    }
}

// Takes edges, while GL wants a corner and a size: 10, 20, 110, 70 becomes glScissor(10, 20, 100,
// 50). Right and bottom must not be less than left and top, as GL rejects a negative size.
void GLState::SetScissor(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (scissor[0] != left || scissor[1] != top || scissor[2] != right || scissor[3] != bottom) {
        scissor[0] = left;
        scissor[1] = top;
        scissor[2] = right;
        scissor[3] = bottom;
        glScissor(left, top, right - left, bottom - top);
    }
}

// Its recorded default, false, is GL's initial setting.
void GLState::SetProgramPointSize(bool enable) { Toggle(programPointSize, enable, GL_PROGRAM_POINT_SIZE); }
void GLState::SetBlend(bool enable) { Toggle(blend, enable, GL_BLEND); }
void GLState::SetDepthTest(bool enable) { Toggle(depthTest, enable, GL_DEPTH_TEST); }
void GLState::SetStencilTest(bool enable) { Toggle(stencilTest, enable, GL_STENCIL_TEST); }

// Only the colour equation varies; alpha is always added, so one recorded value is enough.
void GLState::SetBlendEquation(uint16_t equation)
{
    if (Changes(blendEquation, equation))
        glBlendEquationSeparate(equation, GL_FUNC_ADD);
}

// GL takes the four factors in one call, so a change in one sends them all.
void GLState::SetBlendFactors(uint16_t srcColor, uint16_t dstColor, uint16_t srcAlpha, uint16_t dstAlpha)
{
    if (blendFactors[0] != srcColor || blendFactors[1] != dstColor || blendFactors[2] != srcAlpha ||
        blendFactors[3] != dstAlpha) {
        blendFactors[0] = srcColor;
        blendFactors[1] = dstColor;
        blendFactors[2] = srcAlpha;
        blendFactors[3] = dstAlpha;
        glBlendFuncSeparate(srcColor, dstColor, srcAlpha, dstAlpha);
    }
}

void GLState::DropSecondSourceFactors()
{
    for (const uint16_t f : blendFactors)
        if (f == GL_SRC1_COLOR || f == GL_ONE_MINUS_SRC1_COLOR || f == GL_SRC1_ALPHA || f == GL_ONE_MINUS_SRC1_ALPHA) {
            // Going through the setter keeps the record true, so the next request for
            // second-source factors is seen as a change and sent again.
            SetBlendFactors(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
            return;
        }
}

// The recorded byte is compared before any conversion. 64 gives 0.5 and 255 gives about 1.99, so
// values above 1.0 do reach glBlendColor.
void GLState::SetBlendConstant(uint8_t constant)
{
    if (!Changes(blendConstant, constant))
        return;
    // Alpha 128 stands for 1.0, as on the GS.
    const float value = static_cast<float>(constant) / 128.0f;
    glBlendColor(value, value, value, value);
}

// Bits 0 to 3 are red, green, blue and alpha: mask 7 writes colour and keeps the stored alpha.
// Only draw buffer 0 is affected.
void GLState::SetColorMask(uint8_t mask)
{
    if (Changes(colorMask, mask))
        glColorMaski(0, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
}

void GLState::SetDepthFunction(uint32_t function)
{
    if (Changes(depthFunction, function))
        glDepthFunc(function);
}

void GLState::SetDepthMask(bool enable)
{
    if (Changes(depthMask, enable))
        glDepthMask(enable ? GL_TRUE : GL_FALSE);
}

void GLState::SetDepthClamp(bool enable) { Toggle(depthClamp, enable, GL_DEPTH_CLAMP); }

// With reference and mask 1, only the lowest stencil bit takes part in the comparison.
void GLState::SetStencilFunction(uint32_t function)
{
    if (Changes(stencilFunction, function))
        glStencilFunc(function, 1, 1);
}

// The operation applies when both stencil and depth tests pass; either failure keeps the stored
// value.
void GLState::SetStencilPass(uint32_t operation)
{
    if (Changes(stencilPass, operation))
        glStencilOp(GL_KEEP, GL_KEEP, operation);
}

void GLState::BindSampler0(uint32_t name)
{
    if (Changes(sampler0, name))
        glBindSampler(0, name);
}

// The unit is not checked and must be below kTextureUnits. glBindTextureUnit leaves the active
// texture unit alone.
void GLState::BindTextureUnit(uint32_t unit, uint32_t name)
{
    if (Changes(textureUnits[unit], name))
        glBindTextureUnit(unit, name);
}

void GLState::SetLineWidth(float width)
{
    if (Changes(lineWidth, width))
        glLineWidth(width);
}

// Deleting a texture makes GL unbind it from the current context's units. If the record kept the
// name, a new texture given the same name would look already bound and its bind would be skipped.
void GLState::ForgetTexture(uint32_t name)
{
    for (uint32_t& unit : textureUnits) {
        if (unit == name)
            unit = 0;
    }
}
