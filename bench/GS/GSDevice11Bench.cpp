// The CPU cost per call of GSDevice11's StretchRectConvert,
// DrawStretchRectBatch and a frame of small hardware draws, through our Direct3D 11 layer, against the same calls
// on GSDeviceOGL, on one surfaceless llvmpipe context. The layer's device
// should stay within twice the OpenGL device's cost.
#include "BenchGLDevice.h"
#include "GLContext.h"
#include "GLHardwareDrawScene.h"

#include "Device11ShaderTexts.h"
#include "EmuHost.h"
#include "Error.h"
#include "GSActiveConfig.h"
#include "GSDevice11.h"
#include "GSDeviceOGL.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kSize = 64;
constexpr uint32_t kBatch = 16;
// Calls between waits, so that the queue of either device stays bounded.
constexpr int64_t kCallsPerFinish = 64;

// The context, a window hook that gives the surfaceless window, and no
// shader cache, once.
void BenchContext()
{
    static const bool ready = [] {
        BenchGLContext();
        EmuHost::state().acquireWindowHook = [](bool) -> std::optional<WindowInfo> { return WindowInfo{}; };
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
        return true;
    }();
    (void)ready;
}

class BenchDeviceOGL : public GSDeviceOGL {
public:
    using GSDeviceOGL::OpenOnCurrentContext;
    ~BenchDeviceOGL() override
    {
        GSDevice::CloseDevice();
        DestroyGLObjects();
    }
};

std::unique_ptr<GSDevice> OpenDevice(bool d3d11)
{
    BenchContext();
    if (d3d11) {
        GSSetShaderSourceOverride(&Device11ShaderSource);
        auto device = std::make_unique<GSDevice11>();
        if (!device->OpenDevice(VSyncMode::Disabled, false))
            return nullptr;
        return device;
    }
    GSSetShaderSourceOverride(nullptr);
    auto device = std::make_unique<BenchDeviceOGL>();
    if (!device->OpenOnCurrentContext())
        return nullptr;
    return device;
}

std::unique_ptr<GSDevice> OpenDevice(benchmark::State& state, bool d3d11)
{
    auto device = OpenDevice(d3d11);
    if (!device)
        state.SkipWithError("the device did not open");
    return device;
}

// A kSize x kSize colour texture filled with one colour.
GSTexture* FilledTexture(GSDevice& device)
{
    const std::vector<uint32_t> pixels(kSize * kSize, 0x80402010u);
    GSTexture* texture = device.AcquireTexture(kSize, kSize, 1, GSTexture::PixelFormat::Color);
    texture->UploadRect(texture->Rect(), pixels.data(), kSize * 4);
    return texture;
}

// Counts the calls per second of `call`, waiting for the GL queue every
// kCallsPerFinish calls and at the end.
template <class Call>
void TimeCalls(benchmark::State& state, Call call)
{
    int64_t calls = 0;
    for (auto _ : state) {
        call(calls);
        if (++calls % kCallsPerFinish == 0)
            glFinish();
    }
    glFinish();
    state.SetItemsProcessed(calls);
}

void StretchRectConvert(benchmark::State& state, bool d3d11)
{
    auto device = OpenDevice(state, d3d11);
    if (!device)
        return;
    GSTexture* source = FilledTexture(*device);
    GSTexture* target = device->AcquireRenderTarget(kSize, kSize, GSTexture::PixelFormat::Color, false);
    const GSRectF all = {0, 0, 1, 1};
    const GSRectF whole = {0, 0, kSize, kSize};
    TimeCalls(state, [&](int64_t calls) {
        // Alternate masks so that the state changes between calls.
        device->StretchRectConvert(source, all, target, whole,
                                   MakeConvertCopyWord(ShaderConvert::COPY, (calls & 1) ? 0xF : 0x7), calls & 2);
    });
}

void DrawStretchRectBatch(benchmark::State& state, bool d3d11)
{
    auto device = OpenDevice(state, d3d11);
    if (!device)
        return;
    GSTexture* a = FilledTexture(*device);
    GSTexture* b = FilledTexture(*device);
    GSTexture* target = device->AcquireRenderTarget(kSize, kSize, GSTexture::PixelFormat::Color, false);
    // Two runs of eight small rectangles.
    std::vector<StretchRectBatchEntry> entries;
    for (uint32_t i = 0; i < kBatch; i++) {
        const float x = static_cast<float>((i % 8) * 8), y = static_cast<float>((i / 8) * 8);
        entries.push_back({{0, 0, 1, 1}, {x, y, x + 8, y + 8}, i < kBatch / 2 ? a : b, 0, 0xF});
    }
    TimeCalls(state, [&](int64_t) {
        device->DrawStretchRectBatch(entries.data(), kBatch, target, MakeConvertCopyWord(ShaderConvert::COPY));
    });
}

// A frame of 64 small flat hardware draws of two triangles each, with
// alternating blend, into one target.
void HardwareDrawFrame(benchmark::State& state, bool d3d11)
{
    auto device = OpenDevice(state, d3d11);
    if (!device)
        return;
    GSTexture* target = device->AcquireRenderTarget(kSize, kSize, GSTexture::PixelFormat::Color, false);
    std::vector<Scene> scenes;
    scenes.reserve(64);
    for (int i = 0; i < 64; i++) {
        Scene& scene = scenes.emplace_back(target, nullptr);
        const int x = (i % 8) * 8, y = (i / 8) * 8;
        scene.Rect(x, y, x + 8, y + 8, {static_cast<uint8_t>(i * 4), 100, 50, 64});
        if (i & 1)
            scene.BlendOneOne();
        scene.Done();
    }
    int64_t frames = 0;
    for (auto _ : state) {
        for (Scene& scene : scenes)
            device->ExecuteHardwareDraw(scene.s);
        glFinish();
        frames++;
    }
    state.SetItemsProcessed(frames * 64);
}

// The OpenGL device first: the layer sets all the GL state it draws with,
// the OpenGL device's cache assumes GL's defaults when it opens.
BENCHMARK_CAPTURE(StretchRectConvert, OpenGL, false);
BENCHMARK_CAPTURE(StretchRectConvert, Direct3D11, true);
BENCHMARK_CAPTURE(DrawStretchRectBatch, OpenGL, false);
BENCHMARK_CAPTURE(DrawStretchRectBatch, Direct3D11, true);
BENCHMARK_CAPTURE(HardwareDrawFrame, OpenGL, false);
BENCHMARK_CAPTURE(HardwareDrawFrame, Direct3D11, true);

} // namespace

BENCHMARK_MAIN();
