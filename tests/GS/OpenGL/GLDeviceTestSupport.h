// An OpenGL device opened on the shared test context with the stand-in
// shader texts, and pixel helpers over its readback texture.
#pragma once

#include "GLDeviceTestShaders.h"
#include "GLTestSupport.h"
#include "GSActiveConfig.h"
#include "GSDeviceOGL.h"
#include "GSTextureOGL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Facts of a driver of that version with only the extension the device
// requires, loaded until the test ends.
inline void LoadVersionOnly(int major, int minor)
{
    GLDriverFacts facts;
    facts.major = major;
    facts.minor = minor;
    facts.extensions = {"GL_ARB_shading_language_420pack"};
    LoadDriverFacts(facts);
}

// The using declarations make inherited members public, so tests can call and read them directly.
class TestDeviceOGL : public GSDeviceOGL {
public:
    using GSDeviceOGL::OpenOnCurrentContext;
    using GSDeviceOGL::m_copyNoDepth;
    using GSDeviceOGL::m_textureUploadBuffer;
    using GSDeviceOGL::m_coverageVertexArray;
    using GSDeviceOGL::m_expansionVertexArray;
    using GSDeviceOGL::m_mainVertexArray;
    using GSDeviceOGL::m_fxaaProgram;
    using GSDeviceOGL::RenderImGui;
    using GSDeviceOGL::CollectPipelineStatistics;

    // Closes on the shared context without releasing it.
    ~TestDeviceOGL() override
    {
        // The qualified call runs the base class version rather than an override, and the GL
        // objects are deleted after it. g_glState is global and outlives the device, so its draw
        // framebuffer goes back to 0; otherwise the next device could find a name left over from
        // this one.
        GSDevice::CloseDevice();
        DestroyGLObjects();
        g_glState.drawFramebuffer = 0;
    }
};

class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestGLContext();
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
        GSSetShaderSourceOverride(&TestShaderSource);
    }
    void TearDown() override
    {
        // The device goes first, because its destructor still makes GL calls and should make them
        // through the entry points the test loaded. The override, the missing set and the loader
        // are global and would otherwise carry over into the next test.
        device.reset();
        GSSetShaderSourceOverride(nullptr);
        MissingTestShaderFiles().clear();
        LoadRealDriver();
    }
    TestDeviceOGL& Open()
    {
        // EXPECT rather than ASSERT, since ASSERT returns no value and does not compile in a
        // function that returns a reference.
        device = std::make_unique<TestDeviceOGL>();
        EXPECT_TRUE(device->OpenOnCurrentContext()) << log.text();
        return *device;
    }
    GSTextureOGL* Target(int32_t w, int32_t h, GSTexture::PixelFormat f = GSTexture::PixelFormat::Color)
    {
        // Needs Open() first, as device is null until then.
        return static_cast<GSTextureOGL*>(device->AcquireRenderTarget(w, h, f, false));
    }
    // Level 0 of a texture, rows packed, through the device's readback texture.
    std::vector<uint8_t> ReadBack(GSTexture* t)
    {
        auto rb = device->CreateReadbackTexture(t->width, t->height, t->format);
        EXPECT_TRUE(rb);
        rb->CopyFromDeviceTexture(t->Rect(), t, t->Rect(), 0, false);
        rb->FlushCopy();
        // Counts one block per pixel, so the size fits uncompressed formats: 3 pixels of 4 bytes
        // make a 12 byte row.
        const uint32_t row = static_cast<uint32_t>(t->width) * GSTexture::GetCompressedBytesPerBlock(t->format);
        std::vector<uint8_t> out(static_cast<size_t>(row) * t->height);
        // Rows are copied one at a time because the mapped rows lie mappedPitch bytes apart, which
        // may be more than row.
        for (int32_t y = 0; y < t->height; y++)
            std::memcpy(out.data() + y * row, rb->mapped + y * rb->mappedPitch, row);
        return out;
    }
    std::vector<uint32_t> ReadColor(GSTexture* t)
    {
        const std::vector<uint8_t> bytes = ReadBack(t);
        std::vector<uint32_t> px(bytes.size() / 4);
        std::memcpy(px.data(), bytes.data(), bytes.size());
        return px;
    }

    // Depth and stencil of every pixel, read through a framebuffer of our own.
    std::vector<std::pair<float, uint8_t>> ReadDepthStencil(GSTexture* t)
    {
        device->CommitClear(t, true);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        // With framebuffer fetch the depth target has no stencil.
        const bool stencil = device->DepthAttachmentPoint() == GL_DEPTH_STENCIL_ATTACHMENT;
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, device->DepthAttachmentPoint(), GL_TEXTURE_2D,
                               static_cast<GSTextureOGL*>(t)->GetName(), 0);
        // There is no colour attachment, and older GL rules call a framebuffer incomplete when its
        // read buffer names a missing one.
        glReadBuffer(GL_NONE);
        std::vector<uint32_t> raw(static_cast<size_t>(t->width) * t->height * 2);
        EXPECT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        if (stencil) {
            // Two words a pixel: the depth as float bits, then a word with the stencil in its low
            // 8 bits.
            glReadPixels(0, 0, t->width, t->height, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, raw.data());
        } else {
            std::vector<float> depth(raw.size() / 2);
            glReadPixels(0, 0, t->width, t->height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
            // Depth goes to the even words; the odd ones keep their initial zero, so the stencil
            // reads as 0 here.
            for (size_t i = 0; i < depth.size(); i++)
                std::memcpy(&raw[2 * i], &depth[i], 4);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
        std::vector<std::pair<float, uint8_t>> out;
        for (size_t i = 0; i < raw.size(); i += 2) {
            float d;
            std::memcpy(&d, &raw[i], 4);
            out.emplace_back(d, static_cast<uint8_t>(raw[i + 1] & 0xFF));
        }
        return out;
    }

    LogCapture log;
    std::unique_ptr<TestDeviceOGL> device;
};
