/*
 * Keeps one GSDevice and one GSRenderer in process-wide state and walks them through start, reopen
 * and stop. GSstart copies the settings, makes the device and then the renderer on top of it;
 * GSstop takes them down in the opposite order. GSreopen replaces either or both in between and
 * carries the emulated state across in a freeze record. Which concrete classes are made depends on
 * the factories registered by code, so registration has to come before GSstart. Nothing here takes
 * a lock, so callers must not run these functions concurrently.
 */
#include "GS.h"

#include "Assertions.h"
#include "EmuHost.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "HiResTimer.h"
#include "Renderers/Common/GSRenderer.h"
#include "Renderers/Common/GSRendererNull.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>

namespace {

// The map is built on first use, so a registration that runs during another file's static
// initialization still finds a constructed map.
std::map<uint8_t, GSDeviceFactory>& DeviceFactories()
{
    static std::map<uint8_t, GSDeviceFactory> factories;
    return factories;
}
std::map<uint8_t, GSRendererFactory>& RendererFactories()
{
    static std::map<uint8_t, GSRendererFactory> factories;
    return factories;
}
// Holds an empty function until one is registered. GSCreateRenderer tests it first, because
// calling an empty std::function throws.
GSRendererFactory& InterimRenderer()
{
    static GSRendererFactory factory;
    return factory;
}

// While this is null, detection answers OpenGL.
GSRendererDetector g_detector = nullptr;
// Never destroyed: a renderer left running at exit must not outlive the GS
// memory's own bookkeeping, which static destruction may end first.
std::unique_ptr<GSRenderer>& g_renderer = *new std::unique_ptr<GSRenderer>;
// The code last passed to GSCreateRenderer. It stays as requested even when the null renderer had
// to stand in, and it is not cleared when the renderer is destroyed.
uint8_t g_rendererType = static_cast<uint8_t>(RendererKind::Automatic);
// Caches the detector's answer; Automatic means that it has not been asked yet.
uint8_t g_preferredRenderer = static_cast<uint8_t>(RendererKind::Automatic);

constexpr uint8_t Code(RendererKind kind) { return static_cast<uint8_t>(kind); }

// Handed to ImGuiShim as a callback. It looks the device up on each call, so it keeps working
// after a device swap; without a device it leaves both outputs untouched.
bool CurrentWindowSize(uint32_t* width, uint32_t* height)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return false;
    *width = device->window.surfaceWidth;
    *height = device->window.surfaceHeight;
    return true;
}

// The palette textures of the CLUT were made by the device about to go.
void ReturnPaletteTextures()
{
    // The CLUT is part of the renderer's memory, so without a renderer there is nothing to return.
    // Repeated calls do no harm, as the CLUT nulls its pointers after deleting.
    if (g_renderer)
        g_renderer->mem.clut.ReleasePaletteTextures();
}

GSFrontEndListener g_frontEndListener = nullptr;

void Tell(GSFrontEndEvent event)
{
    if (g_frontEndListener)
        g_frontEndListener(event);
}

// The order matters: the listener hears of it while the device still works, then whatever was
// built on the device goes, then the device closes, and only then does it stop being current.
// Without a device it returns before sending any event, so calling it after a failed
// GSCreateDevice in GSreopen does nothing.
void TearDownDevice(bool clearUiState)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return;
    Tell(GSFrontEndEvent::DeviceGoing);
    ReturnPaletteTextures();
    ImGuiShim::destroyContext(clearUiState ? device : nullptr);
    device->CloseDevice();
    GSSetCurrentDevice(nullptr);
}

// The palette textures must be returned before the reset, because ReturnPaletteTextures reaches
// the CLUT through g_renderer. SetInUse is cleared only after the renderer's destructor has run.
void DestroyRenderer()
{
    if (!g_renderer)
        return;
    Tell(GSFrontEndEvent::RendererGoing);
    g_renderer->ReleaseDrawResources();
    ReturnPaletteTextures();
    g_renderer.reset();
    GSRenderer::SetInUse(nullptr);
}

// Written and read on the thread that drives the GS.
double g_lastVSyncFlushSeconds = 0.0;

} // namespace

// Registering a code again replaces its factory, and an empty function counts as none when
// GSCreateDevice looks it up.
void GSRegisterDeviceFactory(uint8_t code, GSDeviceFactory factory) { DeviceFactories()[code] = std::move(factory); }
void GSSetFrontEndListener(GSFrontEndListener listener) { g_frontEndListener = listener; }
void GSRegisterRendererFactory(uint8_t code, GSRendererFactory factory)
{
    RendererFactories()[code] = std::move(factory);
}
bool GSHasRendererFactory(uint8_t code)
{
    // Uses find rather than operator[], which would insert an empty entry for each code asked
    // about.
    const auto found = RendererFactories().find(code);
    return found != RendererFactories().end() && found->second;
}
void GSRegisterInterimRenderer(GSRendererFactory factory) { InterimRenderer() = std::move(factory); }
void GSSetRendererDetector(GSRendererDetector detector)
{
    // Registering the same detector again (every bridge open does) keeps
    // its answer: the adapters are asked once.
    if (detector == g_detector)
        return;
    // A different detector, or null, voids the cached answer, so the next GSGetPreferredRenderer
    // asks again.
    g_detector = detector;
    g_preferredRenderer = Code(RendererKind::Automatic);
}

// Asks the detector on each call; GSGetPreferredRenderer is the one that caches.
uint8_t DetectRendererFromFeatureLevel() { return g_detector ? g_detector() : Code(RendererKind::OpenGL); }

GSRenderer* GSGetCurrentRenderer() { return g_renderer.get(); }
uint8_t GSGetCurrentRendererType() { return g_rendererType; }

uint8_t GSGetPreferredRenderer()
{
    if (g_preferredRenderer == Code(RendererKind::Automatic))
        g_preferredRenderer = DetectRendererFromFeatureLevel();
    return g_preferredRenderer;
}

bool GSstart(const GSConfig& config, uint8_t rendererCode, const GSPrivilegedRegisters* registers, VSyncMode vsync,
             bool allowPresentThrottle)
{
    // The settings go in first because the steps below read ActiveGSConfig and may also write to
    // it: device creation can switch options off, and the upscale check can lower the factor.
    GSConfig::copyFrom(ActiveGSConfig, config);
    // Resolved here so that the device and the renderer get the same concrete code;
    // GSCreateRenderer does not resolve Automatic itself.
    if (rendererCode == Code(RendererKind::Automatic))
        rendererCode = GSGetPreferredRenderer();
    if (GSCreateDevice(rendererCode, true, vsync, allowPresentThrottle)) {
        GSCreateRenderer(rendererCode, registers);
        return true;
    }
    EmuHost::reportError("Error", fmt::format("Failed to create render device. This may be due to your GPU not "
                                              "supporting the chosen renderer ({}), or because your graphics "
                                              "drivers need to be updated.",
                                              GetRendererTypeName(ActiveGSConfig.RendererCode)));
    return false;
}

// On success the new device is current. If the code is refused or the factory yields nothing, the
// device that was current stays untouched; if opening the device or ImGui fails, none is current
// afterwards. It sends no DeviceGoing for a device it replaces, which is why GSreopen runs
// TearDownDevice first.
bool GSCreateDevice(uint8_t rendererCode, bool clearUiState, VSyncMode vsync, bool allowPresentThrottle)
{
    RenderAPI api;
    // Runs at most twice. A code that names no device, such as Automatic or the null renderer's
    // 11, is swapped for the preferred one, which is checked before the second pass. With a
    // preferred code of 12, Automatic takes the last branch, becomes 12 and then selects OpenGL.
    for (;;) {
        if (rendererCode == Code(RendererKind::D3D11)) {
            api = RenderAPI::D3D11;
        } else if (rendererCode == Code(RendererKind::OpenGL)) {
            api = RenderAPI::OpenGL;
        } else if (rendererCode == Code(RendererKind::D3D12)) {
            api = RenderAPI::D3D12;
        } else if (rendererCode == Code(RendererKind::Vulkan)) {
            GSErrorPrintf("Unsupported render API %s", "Vulkan");
            return false;
        } else {
            // The detector answers 3, 12 or 15; anything else is its fault.
            const uint8_t preferred = GSGetPreferredRenderer();
            if (preferred != Code(RendererKind::D3D11) && preferred != Code(RendererKind::OpenGL) &&
                preferred != Code(RendererKind::D3D12)) {
                GSErrorPrintf("Unsupported render API %s", GetRendererTypeName(static_cast<int8_t>(preferred)));
                return false;
            }
            rendererCode = preferred;
            continue;
        }
        break;
    }
    // Uses the code as resolved by the loop, which may differ from the caller's.
    auto found = DeviceFactories().find(rendererCode);
    if (found == DeviceFactories().end() || !found->second) {
        // A build without that device layer refuses like Vulkan does, so the
        // host can retry with OpenGL.
        GSErrorPrintf("Unsupported render API %s", GSDevice::RenderApiName(static_cast<uint32_t>(api)));
        return false;
    }
    std::unique_ptr<GSDevice> made = found->second(api);
    if (!made) {
        GSErrorPrintf("Failed to create GS device");
        return false;
    }
    // A renderer may live on across the switch, and its palette textures belong to the outgoing
    // device, so they go while that device is still current.
    ReturnPaletteTextures();
    GSSetCurrentDevice(std::move(made));
    GSDevice* device = GSGetCurrentDevice();
    ImGuiShim::setWindowSizeSource(CurrentWindowSize);

    // ImGui is initialized only once the device has opened. Both failures share one cleanup, so
    // CloseDevice must cope with a device whose OpenDevice failed, and destroyContext with a
    // context that was never initialized.
    const char* failure = nullptr;
    if (!device->OpenDevice(vsync, allowPresentThrottle))
        failure = "Failed to create GS device";
    else if (!ImGuiShim::initialize())
        failure = "Failed to initialize ImGuiManager";
    if (failure) {
        GSErrorPrintf("%s", failure);
        ImGuiShim::destroyContext(clearUiState ? device : nullptr);
        device->CloseDevice();
        GSSetCurrentDevice(nullptr);
        EmuHost::releaseRenderWindow();
        return false;
    }
    // Missing GPU timing or pipeline statistics is not fatal. The option is switched off in the
    // live settings so that they match what the device really does.
    if (!device->EnableGpuTiming(true))
        ActiveGSConfig.setOption(GSOptionGpuTiming, false);
    if (ActiveGSConfig.PipelineStats() && !device->EnablePipelineStatistics(true))
        ActiveGSConfig.setOption(GSOptionPipelineStats, false);
    GSColorPrintf(13, "%s Graphics Driver Info:", GSDevice::RenderApiName(static_cast<uint32_t>(api)));
    GSInfoPrintf("%s", device->DescribeDriver().c_str());
    // Sent last, so the listener finds an open device with ImGui ready.
    Tell(GSFrontEndEvent::DeviceMade);
    return true;
}

// Always ends with a renderer in place, the null renderer if nothing else can be made. The device
// should exist already, since the upscale check takes its limit from it.
void GSCreateRenderer(uint8_t rendererCode, const GSPrivilegedRegisters* registers)
{
    g_rendererType = rendererCode;
    // The GS memory mapping is one per process: the old renderer goes first.
    DestroyRenderer();
    std::unique_ptr<GSRenderer> made;
    if (rendererCode == Code(RendererKind::Null)) {
        made = std::make_unique<GSRendererNull>();
    } else {
        GSCheckUpscaleMultiplier();
        auto found = RendererFactories().find(rendererCode);
        // The interim renderer is tried only for codes without a factory. When a registered
        // factory returns null, the null renderer follows directly.
        if (found != RendererFactories().end() && found->second)
            made = found->second();
        else if (InterimRenderer())
            made = InterimRenderer()();
        if (!made) {
            GSErrorPrintf("No renderer for code %d, using the null renderer", rendererCode);
            made = std::make_unique<GSRendererNull>();
        }
    }
    g_renderer = std::move(made);
    GSRenderer::SetInUse(g_renderer.get());
    g_renderer->SetPrivilegedRegisters(registers);
    g_renderer->RefreshDisplayState();
    g_renderer->InitAfterCreate();
    g_renderer->perf.Reset();
    // Sent after all setup, so the listener sees a renderer that has its registers and display
    // state.
    Tell(GSFrontEndEvent::RendererMade);
}

void GSCheckUpscaleMultiplier()
{
    GSDevice* device = GSGetCurrentDevice();
    const int32_t maxSize = device ? device->features.maxTextureSize : 0;
    // One multiple needs 1280 pixels of texture size: a limit of 16384 gives 16384 / 1280 = 12, so
    // a factor of 14 is cut to 12. A limit under 1280, or no device, gives 1.
    const int32_t supported = maxSize < 1280 ? 1 : maxSize / 1280;
    // A reference, so the corrections below land in the active settings.
    float& factor = ActiveGSConfig.UpscaleFactor;
    if (factor > static_cast<float>(supported)) {
        EmuHost::showKeyedMessage("GSUpscaleMultiplierInvalid",
                                  fmt::format("Configured upscale multiplier {}x is above your GPU's supported "
                                              "multiplier of {}x.",
                                              factor, supported),
                                  10.0f);
        factor = static_cast<float>(supported);
    } else if (factor < 0 || std::isnan(factor)) {
        // NaN fails the comparison above and is caught here. Fractions between 0 and the limit are
        // kept as they are.
        factor = 0;
    }
}

// Screenshot workers are joined before anything they might use goes away. The renderer goes before
// the device that holds its resources, and the window last. With nothing started, both teardown
// steps return at once.
void GSstop()
{
    GSJoinScreenshotWorkers();
    DestroyRenderer();
    TearDownDevice(false);
    EmuHost::releaseRenderWindow();
}

// With only the device replaced, the renderer stays and gives up its device objects; with the
// renderer replaced, its state is frozen, the renderer destroyed and the state loaded into the new
// one. A failed freeze returns false with the old device and renderer still in place.
bool GSreopen(bool recreateDevice, bool recreateRenderer, uint8_t newRendererCode, const GSConfig* restoreConfig)
{
    GSInfoPrintf("Reopening GS with %s device", recreateDevice ? "new" : "existing");
    GSRenderer* renderer = g_renderer.get();
    GSDevice* device = GSGetCurrentDevice();
    if (renderer) {
        // Queued draws must be finished first, or their results would be missing from the memory
        // that is kept or frozen.
        renderer->FlushForReason(GSFlushReopen);
        if (recreateDevice && !recreateRenderer) {
            // The renderer outlives its device here, so nothing it caches may still refer to the
            // old device when that is torn down.
            renderer->DiscardCachedTextures(true, true, true);
            if (device) {
                ReturnPaletteTextures();
                device->ReleaseHelperTextures();
                device->PurgePool();
            }
        } else if (ActiveGSConfig.ReadBackBeforeDump()) {
            // Brings results held only in cached targets back to GS memory, so that the freeze
            // below can include them.
            renderer->WriteBackCachedTargets();
        }
    }
    // Read now because the renderer holding this pointer may be destroyed below, and the new one
    // needs it.
    const GSPrivilegedRegisters* registers = renderer ? renderer->privileged : nullptr;

    // Owned, so that every early return frees it.
    std::vector<uint8_t> saved;
    if (recreateRenderer && renderer) {
        GSState::FreezeRecord record{0, nullptr};
        // The first call only obtains the size; the second fills the buffer of that size.
        if (renderer->SaveState(record, true) != 0) {
            GSErrorPrintf("(GSreopen) Failed to get GS freeze size");
            return false;
        }
        // A negative size would turn into a huge size_t, so it is raised to 0.
        saved.assign(static_cast<size_t>(std::max(record.size, 0)), 0);
        record.data = saved.data();
        if (renderer->SaveState(record, false) != 0) {
            GSErrorPrintf("(GSreopen) Failed to freeze GS");
            return false;
        }
        // Only after the freeze has succeeded, and before the device its resources live on is torn
        // down.
        DestroyRenderer();
        renderer = nullptr;
    }

    if (recreateDevice) {
        // Copied before the teardown, after which the device pointer must not be used.
        const VSyncMode vsync = device ? device->vsyncMode : VSyncMode::Disabled;
        const bool throttle = device && device->allowPresentThrottle;
        TearDownDevice(false);
        if (!GSCreateDevice(newRendererCode, false, vsync, throttle)) {
            EmuHost::showKeyedMessage("GSReopenFailed", "Failed to reopen, restoring old configuration.", 20.0f);
            TearDownDevice(false);
            // Without a restoreConfig the retry runs on the active settings as they stand.
            if (restoreConfig)
                GSConfig::copyFrom(ActiveGSConfig, *restoreConfig);
            if (!GSCreateDevice(static_cast<uint8_t>(ActiveGSConfig.RendererCode), false, vsync, throttle)) {
                ReportAssertionFailure("GS/GS", 316, "GSreopen", "Failed to reopen GS on old config");
                // GSCreateDevice may have failed before it reached its own window release, so it
                // is done here as well. No device is current after this return.
                EmuHost::releaseRenderWindow();
                return false;
            }
        }
    }

    if (recreateRenderer) {
        GSCreateRenderer(newRendererCode, registers);
        // Empty when there was no earlier renderer or the freeze had no size; the new renderer
        // then keeps its initial state. A failed load returns false but leaves the new renderer
        // current.
        if (!saved.empty()) {
            const GSState::FreezeRecord record{static_cast<int32_t>(saved.size()), saved.data()};
            if (g_renderer->LoadState(record) != 0) {
                GSErrorPrintf("(GSreopen) Failed to defrost");
                return false;
            }
        }
    }
    return true;
}

double GSlastVSyncFlushSeconds() { return g_lastVSyncFlushSeconds; }

void GSframeUpdate(uint32_t field, bool registersWritten)
{
    GSRenderer* renderer = g_renderer.get();
    if (!renderer || !renderer->privileged)
        return;
    const GSPrivilegedRegisters& regs = *renderer->privileged;
    GSDisplayState& display = renderer->display;
    // Loads the inputs first, the video mode, the interlace flags and both circuits, because the
    // rectangles and offsets computed after them depend on these.
    display.SetVideoMode(renderer->DecodeVideoMode());
    display.SetInterlaceFlags(regs.SMODE2, regs.PMODE, renderer->GetSyncvFieldFlag());
    display.SetCircuitRegisters(0, regs.DISPLAY1, regs.DISPFB1);
    display.SetCircuitRegisters(1, regs.DISPLAY2, regs.DISPFB2);
    display.UpdateSameSource();
    // Taken once so that both computations below see the same answer.
    const bool scanMasked = renderer->scanMaskCountdown != 0;
    display.ComputeDisplayRects(scanMasked);
    display.WrapFramebufferOffsets(scanMasked, regs.DISPFB1, regs.DISPFB2);
    // Only the flush lies between the two clock reads, so the merge and present in OnVSync are not
    // counted.
    const uint64_t flushStart = HiResTimer::now();
    renderer->FlushForReason(GSFlushVSync);
    g_lastVSyncFlushSeconds = HiResTimer::ticksToSeconds(HiResTimer::now() - flushStart);
    // NothingDrawnSinceVSync is asked after the flush, when the queued draws have already been
    // processed.
    renderer->OnVSync(static_cast<int>(field), registersWritten, renderer->NothingDrawnSinceVSync());
}

void GSreadLocalMemory(uint8_t* buffer, uint32_t quadwords)
{
    GSRenderer* renderer = g_renderer.get();
    if (!renderer || !buffer)
        return;
    // A quadword is 16 bytes. The clamp limits a request to the whole of GS memory, so count * 16
    // cannot exceed kGSMemorySize; the buffer must have room for the clamped amount.
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(quadwords, kGSMemorySize / 16));
    renderer->BeginLocalToHostTransfer(buffer, count * 16);
    renderer->ReadbackQuadwords(buffer, count);
}

void GSresizeRenderWindow(uint32_t width, uint32_t height, float scale)
{
    if (GSDevice* device = GSGetCurrentDevice())
        device->ResizeWindow(static_cast<int32_t>(width), static_cast<int32_t>(height), scale);
    // Comes after the device's resize because the size source, CurrentWindowSize, reads the
    // surface size from the device.
    ImGuiShim::updateDisplaySize();
}

bool GSreadDisplayFramebuffer(uint32_t width, uint32_t height, bool applyAspect, bool crop, uint32_t* outWidth,
                              uint32_t* outHeight, std::vector<uint32_t>* pixels)
{
    GSRenderer* renderer = g_renderer.get();
    // A missing renderer or output pointer gives false with the outputs untouched.
    if (!renderer || !outWidth || !outHeight || !pixels)
        return false;
    return renderer->CaptureOutputPixels(width, height, applyAspect, crop, outWidth, outHeight, pixels);
}
