// Creation, initialize and shutdown of the SDL host.
#include "SdlHost.h"

#include "ExitKeepingSaves.h"
#include "FrameDumps.h"
#include "GSNullBackend.h"
#include "HiResTimer.h"
#include "HostNativeWindow.h"
#include "HostPrintf.h"
#include "HostSystemInfo.h"
#include "KelvaneGs.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/Vif1Worker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvanegs {

// Set once initialize has opened the renderer and cleared as the first step of shutdown, so
// readers must expect null.
std::atomic<SdlHost*> currentSdlHost{nullptr};

namespace {

std::int64_t steadyNowNs()
{
    return static_cast<std::int64_t>(HiResTimer::now());
}

// The caller may index up to 511 in either case: without a full array from SDL it gets one in
// which no key is down.
const std::uint8_t* sdlKeyboardState()
{
    static std::uint8_t none[512] = {};
    int count = 0;
    const Uint8* state = ::SDL_GetKeyboardState(&count);
    // SDL2's array has SDL_NUM_SCANCODES (512) entries.
    return state && count >= 512 ? state : none;
}

// A missing variable and text without a leading number both give 0; "12abc" gives 12.
std::uint64_t readDecimal(const char* text)
{
    return text ? std::strtoull(text, nullptr, 10) : 0;
}

} // namespace

// `settings` is the host's own copy, and `options` keeps a pointer to the bindings inside it. It
// therefore has to be initialised first, and key changes made in the window do not reach the
// object passed in.
SdlHost::SdlHost(const HostSettings& given)
    : settings(given), options(settings.keyboard, settings.iniPath)
{
    // The clock and the environment are read through these entries by now() and env(), so
    // replacing an entry redirects those reads.
    sources.nowNs = steadyNowNs;
    sources.keyboardState = sdlKeyboardState;
    sources.modState = [] { return std::uint16_t(::SDL_GetModState()); };
    sources.getEnv = [](const char* name) -> const char* { return std::getenv(name); };
}

// Does not call shutdown(). The hooks hold `this`, so shutdown has to run before the host is
// destroyed.
SdlHost::~SdlHost() = default;

std::unique_ptr<SdlHost> createSdlHost(HostSettings& settings) { return std::make_unique<SdlHost>(settings); }

std::int64_t SdlHost::now() const { return sources.nowNs(); }

const char* SdlHost::env(const char* name) const { return sources.getEnv(name); }

// Goes from SDL to the window, the renderer and the VU1 thread, and only then installs the hooks.
// Each false return comes before the hooks, so a failed start leaves none pointing at this host.
bool SdlHost::initialize(PS2Runtime& rt, const char* title)
{
    // Linux has no timer period to raise: sleeps are already fine-grained.
    runtime = &rt;

    if (settings.aboveNormalPriority)
        std::fprintf(stderr, "[host] priority: %s\n", raiseProcessPriority() ? "above normal" : "normal (refused)");
    else
        std::fprintf(stderr, "[host] priority: normal\n");

    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "[host] SDL_Init: %s\n", SDL_GetError());
        return false;
    }

    // May be null, in which case the cache, the program list and the default screenshot folder are
    // left unset. SDL ends the path with a separator, so names are simply appended.
    const char* base = SDL_GetBasePath();
    if (base) {
        const int count = loadControllerMappings(base);
        if (count > 0)
            std::fprintf(stderr, "[host] gamecontrollerdb.txt: %d layouts\n", count);
    }

    Uint64 flags = SDL_WINDOW_RESIZABLE;
    // Hidden wins over fullscreen.
    if (rt.hiddenWindow)
        flags |= SDL_WINDOW_HIDDEN;
    else if (settings.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    // A size the display cannot hold would fail the start or put the title
    // bar and the strike line off screen.
    SDL_Rect usable{};
    if (!SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &usable))
        usable = SDL_Rect{};
    // Clamped before the cast, because a negative size would turn into a huge unsigned one.
    // Unknown bounds arrive as 0 by 0.
    WindowFit fit = fitWindowToDisplay(settings, std::uint32_t(std::max(usable.w, 0)),
                                       std::uint32_t(std::max(usable.h, 0)));
    sdlWindow = SDL_CreateWindow(title ? title : "", int(fit.width), int(fit.height), flags);
    if (!sdlWindow) {
        std::fprintf(stderr, "[host] SDL_CreateWindow: %s\n", SDL_GetError());
        return false;
    }
    // The frame counts against the area too, once the system says how large it is.
    int top = 0, left = 0, bottom = 0, right = 0;
    // The borders can be asked for only once the window exists, hence a second fit. With 1920 x
    // 1040 usable and borders of 30, 8, 8 and 8 (top, left, bottom, right), 1904 x 1002 remains.
    if (usable.w > 0 && usable.h > 0 && SDL_GetWindowBordersSize(sdlWindow, &top, &left, &bottom, &right) &&
        top + bottom + left + right > 0) {
        const WindowFit framed = fitWindowToDisplay(settings, std::uint32_t(std::max(usable.w - left - right, 1)),
                                                    std::uint32_t(std::max(usable.h - top - bottom, 1)));
        if (framed.width != fit.width || framed.height != fit.height)
            SDL_SetWindowSize(sdlWindow, int(framed.width), int(framed.height));
        // Taken over even when the size is the same, so that the one warning printed below belongs
        // to the final fit.
        fit = framed;
    }
    if (!fit.warning.empty())
        std::fprintf(stderr, "[host] %s\n", fit.warning.c_str());

    NativeWindow native;
    if (x11WindowOf(sdlWindow, &native.display, &native.window)) {
        native.kind = kWindowX11;
        watchX11Connection(native.display, abandonOpenSavesBeforeExit);
        // Captures the display pointer by value, since `native` is a local that is gone when
        // initialize returns.
        native.checkDisplay = [display = native.display] { throwIfX11ConnectionLost(display); };
    }
    // Asked after any resize, and in pixels, which can differ from the window size on a scaled
    // display.
    SDL_GetWindowSizeInPixels(sdlWindow, &native.width, &native.height);
    native.scale = SDL_GetWindowDisplayScale(sdlWindow);

    Settings gs;
    gs.renderer = settings.renderer;
    gs.software = settings.softwareRenderer;
    gs.nullRenderer = settings.nullRenderer;
    gs.upscale = settings.upscale;
    gs.vsync = settings.vsync;
    if (base) {
        gs.cacheDirectory = std::string(base) + "cache";
        gs.programList = std::string(base) + "ly2_programs.bin";
    }
    // A folder given by the runtime wins over the one beside the program.
    if (!rt.screenshotDir.empty())
        gs.screenshotDirectory = rt.screenshotDir.string();
    else if (base)
        gs.screenshotDirectory = std::string(base) + "screenshots";
    gs.halfPixelMode = settings.rendererOption1;
    gs.nativeScalingMode = settings.rendererOption2;
    gs.softwareThreads = settings.softwareThreads;

    std::string error;
    bool opened = open(native, gs, error);
    // One second attempt with OpenGL, unless that was the renderer that failed or the software or
    // null renderer was chosen. Clearing the error makes the final message describe the second
    // failure.
    if (!opened && gs.renderer != kBridgeRendererOpenGl && !gs.software && !gs.nullRenderer) {
        std::fprintf(stderr, "[host] %s; trying OpenGL\n", error.c_str());
        gs.renderer = kBridgeRendererOpenGl;
        error.clear();
        opened = open(native, gs, error);
    }
    if (!opened) {
        std::fprintf(stderr, "[host] %s\n", error.c_str());
        return false;
    }
    std::fprintf(stderr, "[gs] renderer: %s\n", rendererName().c_str());

    // The process may be allowed fewer processors than the machine has, and the VU1 thread
    // decision uses that smaller number. If it is unknown, the machine's count stands in, at least
    // 1.
    int cpus = processCpuCount();
    if (cpus <= 0)
        cpus = std::max(SDL_GetNumLogicalCPUCores(), 1);
    std::fprintf(stderr, "[host] CPU: %s, %d threads (%u for this process); %d MB of memory\n",
                 processorName().c_str(), SDL_GetNumLogicalCPUCores(), unsigned(cpus), SDL_GetSystemRAM());

    const bool ownThread = startsVu1Thread(settings.vu1Thread, cpus);
    if (ownThread)
        Vif1Worker::start(&rt.memory);
    std::fprintf(stderr, "[host] VU1: %s\n", ownThread ? "on its own thread" : "on the EE's thread");

    // The runtime's device keeps the GS register state but draws nothing: the
    // renderer draws from the hook, and guest read-backs come from it too.
    std::unique_ptr<GSRasterBackend> nullBackend =
        std::make_unique<GSNullBackend>([this](std::uint8_t* buffer, std::uint32_t bytes) {
            return readVram(buffer, bytes);
        });
    rt.gsDevice.ensureCpuBackend(nullBackend);

    // From here on, guest packets are queued in this host. The lambdas capture `this`, which is
    // why shutdown replaces each with an empty function.
    setGifPacketHook([this](std::uint32_t path, const std::uint8_t* data, std::uint32_t size) {
        queueGifPacket(path, data, size);
    });
    setFrameEventHook([this](std::uint64_t count) { queueFrame(count); });
    currentSdlHost.store(this);
    setPadReadHook([this](std::int32_t port, std::int32_t slot, std::uint8_t* reply, std::uint64_t size) {
        return padData(port, slot, reply, size);
    });

    firstShotFrame = readDecimal(env("VAXO_SHOT_FROM"));
    fpsTime = now();
    if (const char* text = env("LY1_SCRIPT"))
        script = parsePadScript(text);
    reportVBlankRate();
    if (const char* text = env("LY1_DISPTRACE"))
        parseFrameRange(text, traceFromFrame, traceToFrame);
    exitAtFrame = readDecimal(env("LY1_EXIT_AT"));
    if (const char* text = env("LY1_HITCH_MS"))
        hitchThresholdMs = std::strtod(text, nullptr);
    // Set to anything but an empty text or "0" this turns on, so "no" does too.
    if (const char* text = env("LY1_HITCH_ALL"))
        hitchAll = *text && std::strcmp(text, "0") != 0;
    return true;
}

void SdlHost::shutdown(PS2Runtime&) { shutdown(); }

// Takes things down roughly in reverse, and the order matters: the renderer closes before the
// window it draws into, and controllers and windows go before SDL_Quit.
void SdlHost::shutdown()
{
    currentSdlHost.store(nullptr);
    if (const std::string summary = runSummary(runFrames, firstPresentEnd, lastPresentEnd); !summary.empty()) {
        hostPrintf("%s", summary.c_str());
        std::fflush(stdout);
    }
    runFrames.clear();
    // Stopped before the back end, the hooks and the renderer go; called whether or not initialize
    // started the worker.
    Vif1Worker::stop();
    // The null back end reads through this host; the device outlives it, so
    // it gets a drawing back end of its own again.
    if (runtime && dynamic_cast<GSNullBackend*>(runtime->gsDevice.backend())) {
        std::unique_ptr<GSRasterBackend> own;
        runtime->gsDevice.ensureCpuBackend(own);
    }
    stopRun();
    setFrameEventHook({});
    setPadReadHook({});
    setGifPacketHook({});
    close();
    for (HostController& controller : controllers)
        closeController(controller);
    controllers.clear();
    if (testAdapter) {
        SDL_CloseJoystick(testAdapter);
        testAdapter = nullptr;
    }
    // Comes before SDL_Quit, which closes the display connection being watched.
    unwatchX11Connection();
    // On a dead display SDL would wait for ever for the windows to unmap;
    // the process is about to end, which frees them.
    if (x11ConnectionLost()) {
        sdlWindow = nullptr;
        return;
    }
    // Closed while SDL is still running; the later destructor of `options` then finds no window to
    // destroy.
    options.close();
    if (sdlWindow) {
        SDL_DestroyWindow(sdlWindow);
        sdlWindow = nullptr;
    }
    SDL_Quit();
}

std::uint32_t SdlHost::pendingVblankCount()
{
    // handOverMutex also guards `stopping` and `handedOver`, while `queue` has queueMutex. These
    // four getters return a snapshot that may be out of date at once, and two calls do not
    // describe one moment.
    std::lock_guard lock(handOverMutex);
    return pendingVblanks;
}

bool SdlHost::isStopping()
{
    std::lock_guard lock(handOverMutex);
    return stopping;
}

std::size_t SdlHost::queuedBytes()
{
    std::lock_guard lock(queueMutex);
    return queue.size();
}

std::size_t SdlHost::handedOverBytes()
{
    std::lock_guard lock(handOverMutex);
    return handedOver.size();
}

} // namespace kelvanegs
