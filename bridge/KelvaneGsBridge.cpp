/*
 * Runs the emulator's GS front end behind the bridge interface: open configures and starts a
 * renderer, GIF data and V-blanks feed it, and close saves the caches and stops it. The state
 * lives in the single object returned by bridgeState, not in the bridge instance, and its open
 * flag decides whether most calls reach the renderer. The register block in that state is handed
 * to the front end once at start, and each V-blank then copies fresh registers into it. Start and
 * stop depend on their order: listeners and configuration come before the start, program
 * preloading after it, and cache saving before the stop.
 */
#include "KelvaneGsBridge.h"

#include "Config.h"
#include "EmuFolders.h"
#include "EmuHost.h"
#include "EmuLog.h"
#include "Error.h"
#include "GS.h"
#include "GSInterimRenderer.h"
#include "GsBridgeState.h"
#include "HostFile.h"
#include "PrivilegedBlock.h"
#include "Renderers/Common/GSRenderer.h"
#include "Renderers/HW/GSRendererHW.h"
#include "Renderers/OpenGL/GSDeviceOGL.h"
#include "Renderers/SW/GSRendererSW.h"
#ifdef LYRPORT_D3D11
#include "GSDevice11Register.h"
#endif

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kelvanegs {

namespace {

constexpr std::size_t kPrivilegedAlignment = 32;
constexpr unsigned kCsrFieldBit = 13;
// Ten seconds at 60 V-blanks a second, which bounds how much newly linked work a run that never
// reaches close can lose.
constexpr std::uint64_t kSaveEveryVsyncs = 600;
constexpr std::uint32_t kMaxReadbackTraceLines = 400;
constexpr int kHalfPixelModeLast = 5, kNativeScalingModeLast = 4;
// Used for the screenshot setting and for the current aspect ratio, so that both agree.
constexpr std::uint8_t kScreenshotAspect4To3 = 2;
// The blur's target is the present rectangle times the factor, and its cost
// grows with the square: at 1280x960 a factor of 1 keeps the demo on the
// V-blank on llvmpipe, 2 takes some 45 ms more per frame. Above 1 the target
// only outgrows the window (a finer blur that the present scales down).
constexpr float kMaxBlurFactor = 1.0f;
constexpr int kMaxSoftwareThreads = 16;

// A code without a case reads as OpenGL, so a new renderer code needs its own case here or
// rendererName and the error text of open will misname it.
std::string codeName(std::uint8_t code)
{
    switch (code) {
    case kCodeD3D11: return "Direct3D 11";
    case kCodeNull: return "null";
    case kCodeSoftware: return "software";
    case kCodeD3D12: return "Direct3D 12";
    default: return "OpenGL";
    }
}

void logSink(int, int, std::string_view text)
{
    // A string_view need not end in a null byte, so the length is passed as the precision.
    std::fprintf(stderr, "[kelvane] %.*s\n", int(text.size()), text.data());
}

// The null renderer is tested before software, and software before the renderer number. In
// automatic mode a preference for either Direct3D version gives Direct3D 11 and any other
// preference gives OpenGL, as does a renderer number with no case.
std::uint8_t chooseRenderer(const Settings& settings)
{
    if (settings.nullRenderer)
        return kCodeNull;
    if (settings.software)
        return kCodeSoftware;
    switch (settings.renderer) {
    case 1:
    case 2: return kCodeD3D11;  // Direct3D 12 is served by Direct3D 11
    case kBridgeRendererAuto: {
        const std::uint8_t preferred = GSGetPreferredRenderer();
        return preferred == kCodeD3D11 || preferred == kCodeD3D12 ? kCodeD3D11 : kCodeOpenGL;
    }
    default: return kCodeOpenGL;
    }
}

void registerDevicesAndRenderers()
{
    const GSDeviceFactory openGL = [](RenderAPI) -> std::unique_ptr<GSDevice> {
        return std::make_unique<GSDeviceOGL>();
    };
    GSRegisterDeviceFactory(kCodeOpenGL, openGL);
    // The Direct3D 12 code gets the OpenGL device as well; the API argument is ignored by the
    // factory.
    GSRegisterDeviceFactory(kCodeD3D12, openGL);
#ifdef LYRPORT_D3D11
    GSRegisterDevice11();
#endif
    // The interim renderer draws the codes no renderer registered for.
    GSInterimRenderer::Register();
    GSRegisterSoftwareRenderer();
    GSRegisterHardwareRenderer();
}

// EmuCacheFolder changes only once the directory exists. If it is still empty afterwards,
// preloadPrograms skips the cache file and saveProgramCache writes none. The log folder is filled
// in only while empty, so a later open with another cache directory leaves it where it was.
void setFolders(const Settings& settings)
{
    if (!settings.cacheDirectory.empty()) {
        Error error;
        if (HostFile::ensureDirectory(settings.cacheDirectory.c_str(), true, &error))
            EmuCacheFolder = settings.cacheDirectory;
        else
            // Every shader is then compiled afresh each run: said, not left
            // to be found slow.
            std::fprintf(stderr, "[gs] cannot make the cache folder %s (%s); no caches are kept there\n",
                         settings.cacheDirectory.c_str(),
                         HostFile::exists(settings.cacheDirectory.c_str()) ? "something else is in its place"
                                                                          : error.description().c_str());
    }
    // Bad-shader dumps need a folder; nothing else names one.
    if (EmuLogFolder.empty())
        EmuLogFolder = EmuCacheFolder;
    // Set on each open, even when empty, so a folder from an earlier open does not carry over.
    GSSetScreenshotsFolder(settings.screenshotDirectory);
}

GSConfig configurationOf(const Settings& settings)
{
    GSConfig config;
    config.UpscaleFactor = settings.upscale;
    // Zero, the default in Settings, and values out of range keep GSConfig's own mode. The range
    // test also comes before the narrowing to 8 bits, where 257 would otherwise turn into 1.
    if (settings.halfPixelMode >= 1 && settings.halfPixelMode <= kHalfPixelModeLast)
        config.HalfPixelMode = std::uint8_t(settings.halfPixelMode);
    if (settings.nativeScalingMode >= 1 && settings.nativeScalingMode <= kNativeScalingModeLast)
        config.NativeScalingMode = std::uint8_t(settings.nativeScalingMode);
    config.ScreenshotAspect = kScreenshotAspect4To3;
    // Clamped before the narrowing: -1 becomes 0 here, where a bare cast would make it 65535.
    config.SoftwareThreads = std::uint16_t(std::clamp(settings.softwareThreads, 0, kMaxSoftwareThreads));
    // LY1_GS_BLUR sets the output blur's factor; 0 turns it off, so that the
    // output holds the merged picture as it is.
    if (const char* blur = std::getenv("LY1_GS_BLUR"); blur && *blur) {
        char* end = nullptr;
        const float factor = std::strtof(blur, &end);
        // The whole text must be a number: "0.5" leaves end on the terminator and is accepted,
        // while "0.5x" stops at the x and is refused. Text without digits leaves end at its first
        // character, and "nan" fails both comparisons, so these are refused too.
        if (*end == 0 && factor >= 0 && factor <= kMaxBlurFactor)
            config.OutputBlurFactor = factor;
        else
            std::fprintf(stderr, "[gs] LY1_GS_BLUR=%s is not a factor from 0 to %g; the blur stays at %g\n", blur,
                         double(kMaxBlurFactor), double(config.OutputBlurFactor));
    }
    // LY1_GS_DUMP names a folder for the draw dumps: each hardware draw's
    // configuration text (the image writer saves nothing).
    if (const char* dump = std::getenv("LY1_GS_DUMP"); dump && *dump) {
        // The dump options are switched on only once the folder exists, so a failure leaves
        // dumping as configured and the run goes on.
        if (HostFile::ensureDirectory(dump, true)) {
            config.HwDumpDirectory = dump;
            config.SwDumpDirectory = dump;
            config.setOption(GSOptionDumpDraws, true);
            config.setOption(GSOptionDumpDrawConfig, true);
        } else {
            std::fprintf(stderr, "[gs] LY1_GS_DUMP: cannot make the folder %s; no dumps\n", dump);
        }
    }
    return config;
}

// Prints one line per local memory read, with the transfer registers, the depth and frame
// registers of the first context, and the first four bytes received. It must run after the
// transfer, or those bytes would be the zeros that readLocalMemory filled in.
void traceReadback(const GSRenderer& renderer, const std::uint8_t* buffer, std::uint32_t quadwords)
{
    BridgeState& s = bridgeState();
    if (!readTraceEnabled() || s.traces.readbacks >= kMaxReadbackTraceLines)
        return;
    // The counter sits in the shared state and open does not reset it, so the line limit covers
    // all opens together.
    ++s.traces.readbacks;
    const GSEnvRegisters& e = renderer.env;
    const GSDrawContext& c = e.ctxt[0];
    // With a count of 0 the buffer may hold no bytes at all, so each access is guarded and zeros
    // are printed instead.
    const std::uint8_t first[4] = {quadwords ? buffer[0] : std::uint8_t(0), quadwords ? buffer[1] : std::uint8_t(0),
                                   quadwords ? buffer[2] : std::uint8_t(0), quadwords ? buffer[3] : std::uint8_t(0)};
    std::fprintf(stderr,
                 "[gs read] qwc %u from bp %x bw %u psm %x at %u,%u size %ux%u; ZBUF zbp %x psm %x zmsk %u; FRAME "
                 "fbp %x fbw %u psm %x; got %02x %02x %02x %02x\n",
                 quadwords, registerField(e.BITBLTBUF, 0, 14), registerField(e.BITBLTBUF, 16, 6), registerField(e.BITBLTBUF, 24, 6),
                 registerField(e.TRXPOS, 0, 11), registerField(e.TRXPOS, 16, 11), registerField(e.TRXREG, 0, 12), registerField(e.TRXREG, 32, 12),
                 registerField(c.ZBUF, 0, 9), registerField(c.ZBUF, 24, 6), registerField(c.ZBUF, 32, 1), registerField(c.FRAME, 0, 9),
                 registerField(c.FRAME, 16, 6), registerField(c.FRAME, 24, 6), first[0], first[1], first[2], first[3]);
}

// Has no data members: two instances would drive the same renderer through bridgeState, and
// destroying either would close it for both.
class KelvaneGsBridge final : public GsBridge {
public:
    // After an explicit close the open flag is already false, so this second call saves and stops
    // nothing.
    ~KelvaneGsBridge() override { close(); }

    bool open(const NativeWindow& window, const Settings& settings, std::string& error) override
    {
        BridgeState& s = bridgeState();
        EmuLog::setHostCallback(EmuLog::defaultHostLevel(), logSink);
        const WindowInfo info = renderWindowOf(window);
        // A device lost with its display is not made again on it: the host
        // ends the run instead.
        EmuHost::state().acquireWindowHook = [info, check = window.checkDisplay](bool) {
            // The hook holds copies of the window description and the check, because it stays
            // registered after open returns and the caller's NativeWindow may be gone. Calling an
            // empty std::function would throw, hence the test.
            if (check)
                check();
            return std::optional<WindowInfo>(info);
        };
        setFolders(settings);

        registerDevicesAndRenderers();
        // The listener must be in place before GSstart. Otherwise the events for the first
        // renderer and device would pass unheard, and the texture cache view would not be set for
        // them.
        followFrontEndRenderers();
        const std::uint8_t code = chooseRenderer(settings);
        GSConfig config = configurationOf(settings);
        // The front end names the renderer and picks the dump folder by the
        // configured code.
        config.RendererCode = code;
        GSConfig::copyFrom(EmuConfig.GS, config);
        EmuConfig.CurrentAspectRatio = kScreenshotAspect4To3;
        // Allocated once and kept across close and open. GSstart receives this address, so the
        // block must stay put for as long as the renderer runs.
        if (!s.privilegedRegisters)
            s.privilegedRegisters = static_cast<std::uint8_t*>(
                ::operator new(kPrivilegedBlockBytes, std::align_val_t(kPrivilegedAlignment)));
        // A reopened renderer must not start from the registers of the previous run.
        std::memset(s.privilegedRegisters, 0, kPrivilegedBlockBytes);

        const bool started = GSstart(config, code, reinterpret_cast<const GSPrivilegedRegisters*>(s.privilegedRegisters),
                                     settings.vsync ? VSyncMode::FIFO : VSyncMode::Disabled, false);
        config.clearStrings();
        if (!started) {
            // What the device checks: the version, then the one extension.
            error = code == kCodeOpenGL
                        ? "the GS could not open its renderer (OpenGL 3.3 with GL_ARB_shading_language_420pack is needed)"
                        : "the GS could not open its renderer (" + codeName(code) + ")";
            return false;
        }
        // These fields are set only after a successful start, and before the preloads:
        // programDevice needs both open and openGL to be true, and would return null otherwise,
        // leaving nothing linked.
        s.rendererCode = code;
        s.open = true;
        s.openGL = code == kCodeOpenGL;
        s.direct3D11 = false;
        if (s.openGL) {
            // Comes after the start because wrap skips entry points that are still null, and
            // before the preload because its message reports the links and binaries counted by the
            // wrappers.
            installTimingWrappers();
            preloadPrograms(settings.programList);
        } else {
            s.direct3D11 = code == kCodeD3D11;
            preloadShaders(settings.programList);
        }
        // Drops what the preload added, so the first takeStatistics covers only the work done
        // after open.
        s.stats = {};
        return true;
    }

    void close() override
    {
        // Everything that needs the device comes before GSstop: the depth copies belong to it, and
        // saveProgramCache reads its program map. That function finds the device only while the
        // open flag is set, so the flags are cleared last.
        BridgeState& s = bridgeState();
        if (s.open) {
            releaseDepthCopies();
            s.copiedThisVsync = false;
            s.lateReads.invalidateDepthCopy();
            saveProgramCache();
            saveShaderCache();
            GSstop();
        }
        s.openGL = s.direct3D11 = s.open = false;
    }

    std::string rendererName() override
    {
        const BridgeState& s = bridgeState();
        // The renderer code survives close, so the name of the last renderer is still reported
        // then, without the device part. The null and software renderers leave the device out even
        // while open.
        std::string name = codeName(s.rendererCode);
        GSDevice* device = GSGetCurrentDevice();
        if (s.open && device && s.rendererCode != kCodeNull && s.rendererCode != kCodeSoftware)
            name += " on " + device->name;
        return name;
    }

    void transferGif(int path, const std::uint8_t* data, std::uint32_t quadwords) override
    {
        GSRenderer* renderer = bridgeState().open ? GSGetCurrentRenderer() : nullptr;
        if (!renderer || quadwords == 0 || !data)
            return;
        // The GS state bounds its own walks by the count.
        if (path == 1)
            renderer->TransferGIFPath1(data, quadwords);
        else if (path == 2)
            renderer->TransferGIFPath2(data, quadwords);
        else
            renderer->TransferGIFPath3(data, quadwords);
    }

    void vsync(const std::uint8_t* privileged) override
    {
        BridgeState& s = bridgeState();
        if (!s.open || !privileged)
            return;
        // The renderer was given the address of this block at start, so copying into it is how it
        // gets the new values. The caller must supply the full kPrivilegedBlockBytes.
        std::memcpy(s.privilegedRegisters, privileged, kPrivilegedBlockBytes);
        std::uint64_t csr = 0;
        // Copied rather than read through a cast pointer, since the caller's block need not be
        // aligned for a 64-bit load.
        std::memcpy(&csr, privileged + kBlockCsr, sizeof(csr));
        // The field bit is passed on inverted: a CSR of 0x2000 has bit 13 set and gives 0, while a
        // CSR of 0 gives 1.
        GSframeUpdate((csr >> kCsrFieldBit) & 1 ? 0 : 1, true);
        // The count is raised before the test, so the first save falls on the 600th V-blank and
        // not on the first. It is not reset by open, so a reopened bridge continues the same
        // cycle.
        if (++s.vsyncCount % kSaveEveryVsyncs == 0) {
            saveProgramCache();
            saveShaderCache();
        }
    }

    void readLocalMemory(std::uint8_t* buffer, std::uint32_t quadwords) override
    {
        if (!buffer)
            return;
        // Whatever the transfer cannot supply reads as zeros.
        std::memset(buffer, 0, std::size_t(quadwords) * 16);
        // Tested after the fill, so that a closed bridge still gives the caller zeros rather than
        // stale bytes.
        if (!bridgeState().open)
            return;
        GSreadLocalMemory(buffer, quadwords);
        if (const GSRenderer* renderer = GSGetCurrentRenderer())
            traceReadback(*renderer, buffer, quadwords);
    }

    void idle() override
    {
        if (GSDevice* device = bridgeState().open ? GSGetCurrentDevice() : nullptr)
            device->ShowPresentedFrame(true);
    }

    std::int64_t lastVsyncDrawNs() override
    {
        // Seconds become whole nanoseconds: 0.002 s gives 2000000.
        return bridgeState().open ? std::int64_t(GSlastVSyncFlushSeconds() * 1e9) : 0;
    }

    bool copyDepth() override { return startDepthCopy(); }
    void noteDepthBuffer() override { noteReadbackSource(); }
    void collectDepthCopies() override { collectDepthSlots(); }

    void readDepth(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf, std::uint64_t trxpos,
                   std::uint64_t trxreg) override
    {
        if (!destination)
            return;
        BridgeState& s = bridgeState();
        // The open flag and the renderer are the main thread's; a read racing
        // a close gets whatever was published last, which close invalidates.
        s.lateReads.read(destination, bytes, bitbltbuf, trxpos, trxreg);
    }

    void resizeWindow(int width, int height, double scale) override
    {
        // Negative sizes become 0 before the conversion, as -1 would otherwise turn into
        // 4294967295.
        if (bridgeState().open)
            GSresizeRenderWindow(std::uint32_t(std::max(width, 0)), std::uint32_t(std::max(height, 0)), float(scale));
    }

    bool readFramebuffer(std::vector<std::uint8_t>* rgba, std::uint32_t* width, std::uint32_t* height) override
    {
        return readPicture(true, rgba, width, height);
    }

    bool readDisplayPicture(std::vector<std::uint8_t>* rgba, std::uint32_t* width, std::uint32_t* height) override
    {
        return readPicture(false, rgba, width, height);
    }

    // Each call reports what has gathered since the previous one, because the counters are cleared
    // as they are taken. The shader figure counts linked programs, not single shaders, while its
    // time includes both compiling and linking.
    void takeStatistics(Statistics& statistics) override
    {
        BridgeState& s = bridgeState();
        const GsShaderStats taken = s.stats;
        s.stats = {};
        // Direct3D 11 counts its compiles as the growth of the device's maps.
        statistics.shadersCompiled = {taken.linkCount + std::uint32_t(takeShaderGrowth()), taken.compileMs};
        statistics.programsFromCache = {taken.binaryCount, taken.binaryMs};
        statistics.gpuWaits = {taken.waitCount, taken.waitMs};
    }

    void textureMemoryStatistics(TextureMemory& memory) override
    {
        // Cleared before the checks, so a closed bridge and the null and software renderers report
        // zeros.
        memory = {};
        const BridgeState& s = bridgeState();
        GSDevice* device = openDevice();
        if (!device || !hardwareRendererOpen())
            return;
        // The view can be null while a device is open, for example once the renderer has gone; the
        // pool is then still reported.
        if (s.textureCache) {
            memory.sources = s.textureCache->SourceBytes();
            memory.targets = s.textureCache->TargetBytes();
            memory.hashCache = s.textureCache->HashCacheBytes();
        }
        memory.pool = device->PoolBytes;
    }

private:
    static bool readPicture(bool applyAspect, std::vector<std::uint8_t>* rgba, std::uint32_t* width,
                            std::uint32_t* height)
    {
        // The outputs are written only on success. Until then the size and pixels stay in locals,
        // so a false return leaves the caller's values as they were.
        if (!bridgeState().open || !rgba || !width || !height)
            return false;
        std::vector<std::uint32_t> pixels;
        std::uint32_t w = 0, h = 0;
        // The copy below reads width times height words, so a shorter result is refused. A 640x448
        // picture needs 286720 words and fills 1146880 bytes.
        if (!GSreadDisplayFramebuffer(0, 0, applyAspect, false, &w, &h, &pixels) || pixels.size() < std::size_t(w) * h)
            return false;
        // The captured words are R, G, B, A in memory order.
        rgba->resize(std::size_t(w) * h * 4);
        std::memcpy(rgba->data(), pixels.data(), rgba->size());
        *width = w;
        *height = h;
        return true;
    }
};

} // namespace

WindowInfo renderWindowOf(const NativeWindow& window)
{
    WindowInfo info;
    // The X11 window goes to EGL as the Display* and the Window; the offscreen
    // and dummy drivers have no window: the device opens surfaceless.
    if (window.kind == kWindowX11) {
        info.type = WindowInfo::Other;
        info.displayConnection = window.display;
        // The X11 window is an integer id, not an address; it only travels in the pointer field.
        info.windowHandle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.window));
    } else {
        info.type = WindowInfo::Surfaceless;
    }
    info.surfaceWidth = std::uint32_t(std::max(window.width, 0));
    info.surfaceHeight = std::uint32_t(std::max(window.height, 0));
    info.surfaceScale = float(window.scale);
    info.surfaceRefreshRate = 0.0f;
    return info;
}

// The one state shared by the bridge's files, built at first use.
BridgeState& bridgeState()
{
    static BridgeState state;
    return state;
}

// Null means either that the bridge is closed or that the front end has no renderer at the moment,
// so callers must test the result each time.
GSRenderer* openRenderer() { return bridgeState().open ? GSGetCurrentRenderer() : nullptr; }

GSDevice* openDevice() { return bridgeState().open ? GSGetCurrentDevice() : nullptr; }

// Decided by the renderer code chosen at open, so any code other than null and software counts as
// hardware.
bool hardwareRendererOpen()
{
    const BridgeState& s = bridgeState();
    return s.open && s.rendererCode != kCodeNull && s.rendererCode != kCodeSoftware;
}

bool readTraceEnabled()
{
    // The environment is read once, at the first call, and a later change has no effect. Being set
    // is enough, even to an empty value.
    static const bool enabled = std::getenv("LY1_READTRACE") != nullptr;
    return enabled;
}

// The view is borrowed, so whoever sets it must pass null before the cache behind it goes away, as
// followFrontEnd does.
void setTextureCacheView(TextureCacheView* view) { bridgeState().textureCache = view; }
std::uint64_t bridgeVsyncCount() { return bridgeState().vsyncCount; }
// The program count as of the last cache load or successful write; saveProgramCache writes only
// when the device's count differs from it.
std::uint64_t savedProgramCount() { return bridgeState().savedProgramCount; }

// The new bridge is still closed: it starts nothing until open is called on it.
std::unique_ptr<GsBridge> makeKelvaneGsBridge() { return std::make_unique<KelvaneGsBridge>(); }

} // namespace kelvanegs
