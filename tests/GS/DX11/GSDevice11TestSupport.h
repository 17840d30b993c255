// GSDevice11 opened on the test GL context through our layer, with the
// embedded shader texts (a stand-in hardware-draw text until the real one
// exists), the render window the host hook answers, and pixel helpers.
#pragma once

#include "D3D11LayerScript.h"
#include "Device11ShaderTexts.h"
#include "EmuHost.h"
#include "GLTestSupport.h"
#include "GSActiveConfig.h"
#include "GSDevice11.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Level 0 of a texture as rows of whole blocks, through any device.
inline std::vector<uint8_t> ReadTexture(GSDevice& device, GSTexture* t)
{
    auto rb = device.CreateReadbackTexture(t->width, t->height, t->format);
    if (!rb)
        return {};
    rb->CopyFromDeviceTexture(t->Rect(), t, t->Rect(), 0, false);
    rb->FlushCopy();
    if (!rb->MapReadback(t->Rect()))
        return {};
    const int32_t b = t->GetBlockSize();
    const uint32_t row = static_cast<uint32_t>((t->width + b - 1) / b) * GSTexture::GetCompressedBytesPerBlock(t->format);
    const int32_t rows = (t->height + b - 1) / b;
    std::vector<uint8_t> out(static_cast<size_t>(row) * rows);
    for (int32_t y = 0; y < rows; y++)
        std::memcpy(out.data() + y * row, rb->mapped + y * rb->mappedPitch, row);
    return out;
}

class TestDevice11 : public GSDevice11 {
public:
    using GSDevice11::m_state;
    using GSDevice11::m_convert;
    using GSDevice11::m_indexPosition;
    using GSDevice11::m_vertexPosition;
    using GSDevice11::m_vsIndexPosition;
    using GSDevice11::m_cachedPsConstants;
    using GSDevice11::colclipTarget;
};

class Device11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestGLContext();
        ResetLayerScript();
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
        GSSetShaderSourceOverride(&Device11ShaderSource);
        EmuHost::state().acquireWindowHook = [this](bool) -> std::optional<WindowInfo> { return windowInfo; };
    }
    void TearDown() override
    {
        GiveBackKept();
        device.reset();
        EmuHost::state().acquireWindowHook = nullptr;
        GSSetShaderSourceOverride(nullptr);
        HiddenShaderFiles().clear();
        ActiveGSConfig.AdapterName.clear();
        ResetLayerScript();
    }
    // A window of no X11 display: the layer's swap chain keeps its frames.
    void UseHeadlessWindow(LONG width = 64, LONG height = 32)
    {
        windowInfo.type = WindowInfo::Other;
        windowInfo.displayConnection = nullptr;
        LayerScript().headlessClientRect = {0, 0, width, height};
    }
    // What the test acquired is the test's to give back, as a renderer
    // would; the device then destroys its pool when it closes.
    void GiveBackKept()
    {
        for (GSTexture* t : kept)
            if (device)
                device->ReturnToPool(t);
        kept.clear();
    }
    TestDevice11& Open(VSyncMode mode = VSyncMode::FIFO)
    {
        GiveBackKept();
        device = std::make_unique<TestDevice11>();
        EXPECT_TRUE(device->OpenDevice(mode, false)) << log.text();
        return *device;
    }
    // Returned to the pool at tear-down; not for textures the test returns itself.
    GSTexture* Keep(GSTexture* t)
    {
        if (t)
            kept.push_back(t);
        return t;
    }
    GSTexture* Target(int32_t w, int32_t h, GSTexture::PixelFormat f = GSTexture::PixelFormat::Color)
    {
        return Keep(device->AcquireRenderTarget(w, h, f, false));
    }
    GSTexture* Texture(int32_t w, int32_t h, const std::vector<uint32_t>& pixels)
    {
        GSTexture* t = Keep(device->AcquireTexture(w, h, 1, GSTexture::PixelFormat::Color));
        EXPECT_TRUE(t && t->UploadRect(t->Rect(), pixels.data(), static_cast<uint32_t>(w) * 4));
        return t;
    }
    std::vector<uint8_t> ReadBack(GSTexture* t)
    {
        std::vector<uint8_t> bytes = ReadTexture(*device, t);
        EXPECT_FALSE(bytes.empty());
        return bytes;
    }
    std::vector<uint32_t> ReadColor(GSTexture* t)
    {
        const std::vector<uint8_t> bytes = ReadBack(t);
        std::vector<uint32_t> px(bytes.size() / 4);
        std::memcpy(px.data(), bytes.data(), bytes.size());
        return px;
    }

    WindowInfo windowInfo;
    LogCapture log;
    std::unique_ptr<TestDevice11> device;
    std::vector<GSTexture*> kept;
};
