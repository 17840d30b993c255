// The present's output blur (GSDevice::BlurOutput: a copy into a target of
// the window's size, then the horizontal and vertical Gaussian passes) on the
// OpenGL device, surfaceless on llvmpipe with the embedded shader texts,
// beside the one window-sized copy every present draws anyway. Each iteration
// waits for the GPU, so wall time is what counts; the argument is the window
// height (4:3), the picture is the demo's 640 x 448.
#include "GSDeviceOGL.h"

#include "BenchGLDevice.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <vector>

namespace {

struct BlurBenchDevice : GSDeviceOGL {
    using GSDeviceOGL::OpenOnCurrentContext;
};

GSDeviceOGL& Device() { return BenchGLDevice<BlurBenchDevice>(); }

GSTexture* Picture()
{
    static GSTexture* picture = [] {
        GSTexture* t = Device().AcquireRenderTarget(640, 448, GSTexture::PixelFormat::Color, false);
        std::vector<uint32_t> pixels(640 * 448);
        for (size_t i = 0; i < pixels.size(); i++)
            pixels[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
        t->UploadRect(GSRect{0, 0, 640, 448}, pixels.data(), 640 * 4, 0);
        return t;
    }();
    return picture;
}

GSRectF Window(const benchmark::State& state)
{
    const float h = static_cast<float>(state.range(0));
    return {0, 0, h * 4 / 3, h};
}

// Copy sized: the picture scaled to the window; 1:1 a window-sized source.
void WindowCopy(benchmark::State& state, bool scaled, bool linear)
{
    GSDeviceOGL& d = Device();
    const GSRectF window = Window(state);
    const int32_t w = static_cast<int32_t>(window.x1), h = static_cast<int32_t>(window.y1);
    GSTexture* target = d.AcquireRenderTarget(w, h, GSTexture::PixelFormat::Color, false);
    GSTexture* source = scaled ? Picture() : d.AcquireRenderTarget(w, h, GSTexture::PixelFormat::Color, false);
    for (auto _ : state) {
        d.StretchRectConvert(source, GSRectF{0, 0, 1, 1}, target, window, MakeConvertCopyWord(ShaderConvert::COPY),
                             linear);
        glFinish();
    }
    d.ReturnToPool(target);
}
void BM_WindowCopy(benchmark::State& state) { WindowCopy(state, true, true); }
BENCHMARK(BM_WindowCopy)->Arg(480)->Arg(960)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_WindowCopyOneToOneLinear(benchmark::State& state) { WindowCopy(state, false, true); }
BENCHMARK(BM_WindowCopyOneToOneLinear)->Arg(960)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_WindowCopyOneToOnePoint(benchmark::State& state) { WindowCopy(state, false, false); }
BENCHMARK(BM_WindowCopyOneToOnePoint)->Arg(960)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurOutput(benchmark::State& state)
{
    GSDeviceOGL& d = Device();
    const GSRectF window = Window(state);
    for (auto _ : state) {
        GSTexture* output = Picture();
        GSRectF source{0, 0, 1, 1};
        if (!d.BlurOutput(output, source, window, 1.0f, true)) {
            state.SkipWithError("the blur failed");
            break;
        }
        glFinish();
    }
}
BENCHMARK(BM_BlurOutput)->Arg(480)->Arg(960)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
