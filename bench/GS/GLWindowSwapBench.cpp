// One swap of a window-sized frame from the GL context on a real X window
// (run it under Xvfb: xvfb-run -s "-screen 0 1920x1080x24"), through EGL's own
// swap and through the shared-memory image a software driver gets, beside a
// memcpy of the frame, the least a software swap moves. The argument is the
// window height (4:3). Each iteration clears, swaps and waits for the X
// server, so wall time is what counts.
// The present chain (BM_PresentChain) is the whole present of a frame through
// the OpenGL device on such a window: the demo's 640 x 448 picture blurred
// into a 4:3 rectangle of the window (the scaled copy, the horizontal pass,
// the vertical pass drawn into the window) and the swap, beside one scaled
// copy of the picture into the window and its swap (BM_PresentCopy) and a
// memcpy of the window's bytes; the arguments are the window's size.
// BM_PresentChainD3D11 is the same present through the Direct3D 11 device
// on our layer, whose swap chain shows the read-back back buffer;
// BM_SwapChainD3D11 that device's clear, present and show alone.
#include "BenchCpuTime.h"
#include "EmuHost.h"
#include "GLContextEGL.h"
#include "GSDeviceOGL.h"
#ifdef LYRPORT_D3D11
#include "GSDevice11.h"
#endif
#include "Renderers/Common/GSRenderer.h"
#include "HostNativeWindow.h"

#include <SDL3/SDL.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

struct Window {
    SDL_Window* sdl = nullptr;
    WindowInfo wi;
};

// A new window per size: the pbuffer and the image follow the X window's size.
Window Open(int width, int height)
{
    Window w;
    w.sdl = SDL_CreateWindow("swap bench", width, height, 0);
    void* display = nullptr;
    std::uint64_t x11 = 0;
    if (!w.sdl || !kelvanegs::x11WindowOf(w.sdl, &display, &x11))
        return w;
    w.wi.type = WindowInfo::Other;
    w.wi.displayConnection = display;
    w.wi.windowHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(x11));
    w.wi.surfaceWidth = static_cast<uint32_t>(width);
    w.wi.surfaceHeight = static_cast<uint32_t>(height);
    return w;
}

void Swaps(benchmark::State& state, bool sharedMemory)
{
    const int height = static_cast<int>(state.range(0)), width = height * 4 / 3;
    Window w = Open(width, height);
    if (!w.sdl || w.wi.type != WindowInfo::Other) {
        state.SkipWithError("no X11 window");
        return;
    }
    auto made = GLContextEGL::Create(w.wi, kGLContextVersions, nullptr, sharedMemory);
    auto* context = static_cast<GLContextEGL*>(made.get());
    const auto load = [](const char* name) { return reinterpret_cast<GLADapiproc>(eglGetProcAddress(name)); };
    if (!context || context->SwapsThroughSharedMemory() != sharedMemory || !gladLoadGL(load)) {
        state.SkipWithError(sharedMemory ? "no shared-memory window (not a software driver?)" : "no GL context");
    } else {
        Display* display = static_cast<Display*>(w.wi.displayConnection);
        int frame = 0;
        for (auto _ : state) {
            glClearColor(static_cast<float>(frame++ & 1), 0.5f, 0.25f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            context->SwapBuffers();
            XSync(display, False);
        }
    }
    made.reset();
    SDL_DestroyWindow(w.sdl);
}

// The renderer's present of a blurred frame, as GSRenderer::OnVSync runs it,
// of the plain picture, or of nothing (the window cleared, presented and
// shown: the swap alone).
enum class Picture { Blurred, Plain, Cleared };

template <typename Device>
void Presents(benchmark::State& state, Picture what)
{
    const bool blurred = what == Picture::Blurred;
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Window w = Open(width, height);
    if (!w.sdl || w.wi.type != WindowInfo::Other) {
        state.SkipWithError("no X11 window");
        return;
    }
    EmuHost::state().acquireWindowHook = [&w](bool) { return std::optional<WindowInfo>(w.wi); };
    auto device = std::make_unique<Device>();
    if (!device->OpenDevice(VSyncMode::Disabled, false)) {
        state.SkipWithError("the device did not open");
    } else {
        GSTexture* picture = device->AcquireRenderTarget(640, 448, GSTexture::PixelFormat::Color, false);
        std::vector<uint32_t> pixels(640 * 448);
        for (size_t i = 0; i < pixels.size(); i++)
            pixels[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
        picture->UploadRect(GSRect{0, 0, 640, 448}, pixels.data(), 640 * 4, 0);
        // 4:3 in the middle of the window, as the default aspect ratio puts it.
        const float pictureWidth = std::min(static_cast<float>(width), static_cast<float>(height) * 4 / 3);
        const float left = (static_cast<float>(width) - pictureWidth) / 2;
        const GSRectF rect{left, 0, left + pictureWidth, static_cast<float>(height)};
        Display* display = static_cast<Display*>(w.wi.displayConnection);
        const double cpuBefore = ProcessCpuSeconds();
        for (auto _ : state) {
            GSTexture* output = picture;
            GSRectF uv{0, 0, 1, 1};
            const bool folded = blurred && device->BlurOutputForPresent(output, uv, rect);
            if (blurred && !folded) {
                state.SkipWithError("the blur is not folded into the present");
                break;
            }
            device->presentCoversWindow = what != Picture::Cleared && GSRenderer::PresentCoversWindow(*device, rect);
            device->presentOpaqueArea = what == Picture::Cleared ? GSRectF{} : rect;
            if (device->BeginPresent(false) != GSDevice::PresentResult::OK) {
                state.SkipWithError("no present");
                break;
            }
            if (folded)
                device->PresentBlurredOutput(rect);
            else if (what == Picture::Plain)
                device->PresentTextureRect(picture, uv, nullptr, rect, DisplayShader::Copy, 0.0f, true);
            device->FinishPresent();
            if (what == Picture::Cleared)
                device->ShowPresentedFrame();
            device->DropBlurredOutputPass();
            XSync(display, False);
        }
        // Wall time waits for cores on a busy machine; this is the work.
        state.counters["all_threads_cpu_ms"] = benchmark::Counter(
            (ProcessCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
        device->ReturnToPool(picture);
        device->CloseDevice();
    }
    device.reset();
    EmuHost::state().acquireWindowHook = nullptr;
    SDL_DestroyWindow(w.sdl);
}

void BM_PresentChain(benchmark::State& state) { Presents<GSDeviceOGL>(state, Picture::Blurred); }
void BM_PresentCopy(benchmark::State& state) { Presents<GSDeviceOGL>(state, Picture::Plain); }
#ifdef LYRPORT_D3D11
void BM_PresentChainD3D11(benchmark::State& state) { Presents<GSDevice11>(state, Picture::Blurred); }
// Beside BM_SwapThroughSharedMemory: the layer's swap chain alone.
void BM_SwapChainD3D11(benchmark::State& state) { Presents<GSDevice11>(state, Picture::Cleared); }
#endif

void BM_WindowMemcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void WindowSizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1280, 960})->Args({1920, 1080})->UseRealTime()->Unit(benchmark::kMillisecond);
}

void BM_SwapThroughEgl(benchmark::State& state) { Swaps(state, false); }
void BM_SwapThroughSharedMemory(benchmark::State& state) { Swaps(state, true); }

void BM_FrameMemcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(0) * 4 / 3) * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_FrameMemcpy)->Arg(480)->Arg(960)->Arg(1080)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapThroughEgl)->Arg(480)->Arg(960)->Arg(1080)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapThroughSharedMemory)->Arg(480)->Arg(960)->Arg(1080)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMemcpy)->Apply(WindowSizes);
BENCHMARK(BM_PresentCopy)->Apply(WindowSizes);
BENCHMARK(BM_PresentChain)->Apply(WindowSizes);
#ifdef LYRPORT_D3D11
BENCHMARK(BM_PresentChainD3D11)->Apply(WindowSizes);
BENCHMARK(BM_SwapChainD3D11)->Apply(WindowSizes);
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "bench_gl_window_swap needs an X display (xvfb-run): %s\n", SDL_GetError());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
