// One swap of a window-sized frame from the GL context on a real X window
// (run it under Xvfb: xvfb-run -s "-screen 0 1920x1080x24"), through EGL's own
// swap and through the shared-memory image a software driver gets, beside a
// memcpy of the frame, the least a software swap moves. The argument is the
// window height (4:3). Each iteration clears, swaps and waits for the X
// server, so wall time is what counts.
#include "GLContextEGL.h"
#include "HostNativeWindow.h"

#include <SDL3/SDL.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cstdio>
#include <cstring>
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
