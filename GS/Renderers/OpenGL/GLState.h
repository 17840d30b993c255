// The one record of the GL state the OpenGL device last set, so that a GL
// call is made only when a value really changes. It assumes one device and
// one context at a time; every change of the mirrored state goes through it.
#pragma once

#include <glad/gl.h>

#include <cstdint>

class GSTexture;

struct GLDepthStencilState {
    uint8_t depthTest = 0;
    uint32_t depthFunction = GL_ALWAYS;
    uint8_t depthMask = 0;
    uint8_t stencilTest = 0;
    uint32_t stencilFunction = GL_ALWAYS;
    uint32_t stencilPass = GL_KEEP;
};

struct GLState {
    static constexpr uint32_t kTextureUnits = 8;

    uint32_t vertexArray;
    uint32_t drawFramebuffer;
    uint32_t viewport[2];
    int32_t scissor[4];  // left, top, right, bottom
    bool programPointSize = false;
    bool blend;
    uint16_t blendEquation;
    uint16_t blendFactors[4];  // source colour, destination colour, source alpha, destination alpha
    uint8_t blendConstant;
    uint8_t colorMask;
    bool depthTest;
    uint32_t depthFunction;
    bool depthMask;
    bool depthClamp;
    bool stencilTest;
    uint32_t stencilFunction;
    uint32_t stencilPass;
    uint32_t sampler0;
    GSTexture* colorAttachment0;
    GSTexture* colorAttachment1;
    GSTexture* depthAttachment;
    bool attachmentChanged[3];  // colour 0, colour 1, depth
    uint32_t drawBufferCount;
    uint32_t textureUnits[kTextureUnits];
    float lineWidth = 1.0f;

    // The values of a freshly opened device; point size and line width stay.
    void Reset();

    void BindVertexArray(uint32_t name);
    void BindDrawFramebuffer(uint32_t name);
    void SetViewport(uint32_t width, uint32_t height);
    void SetScissor(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetProgramPointSize(bool enable);
    void SetBlend(bool enable);
    void SetBlendEquation(uint16_t equation);
    void SetBlendFactors(uint16_t srcColor, uint16_t dstColor, uint16_t srcAlpha, uint16_t dstAlpha);
    // With blending off: factors that name the second source become ONE and
    // ZERO (GL refuses a draw to two targets while any does, blending or not).
    void DropSecondSourceFactors();
    void SetBlendConstant(uint8_t constant);
    void SetColorMask(uint8_t mask);
    void SetDepthTest(bool enable);
    void SetDepthFunction(uint32_t function);
    void SetDepthMask(bool enable);
    void SetDepthClamp(bool enable);
    void SetStencilTest(bool enable);
    void SetStencilFunction(uint32_t function);
    void SetStencilPass(uint32_t operation);
    void BindSampler0(uint32_t name);
    void BindTextureUnit(uint32_t unit, uint32_t name);
    void SetLineWidth(float width);
    // A texture going away: units holding its name forget it.
    void ForgetTexture(uint32_t name);
};

extern GLState g_glState;
