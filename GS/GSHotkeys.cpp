/*
 * Carries out the graphics hotkeys: a host finds an entry in kGSHotkeys and calls its action with
 * the key state. Most actions wait for the key's release, while the multi-frame dump and the
 * metrics logs start on a press. Two copies of the settings are in play, EmuConfig.GS for what is
 * configured and ActiveGSConfig for the working copy, and an action may change one, the other or
 * both. Apart from StepUpscale, which asks the renderer directly, work on the renderer or the
 * working copy goes through EmuHost::runNow.
 */
#include "GSHotkeys.h"

#include "Config.h"
#include "EmuHost.h"
#include "GS.h"
#include "GSActiveConfig.h"
#include "Renderers/Common/GSRenderer.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace {

// A setting's value is its index here, so the names must stay in the order of the values.
// CycleAspectRatio repeats this table's length as a literal 5; the other three tables pass theirs
// to Cycle as N.
constexpr const char* kAspectRatioNames[] = {"Stretch", "Auto 4:3/3:2", "4:3", "16:9", "10:7"};
constexpr const char* kDeinterlaceNames[] = {"Automatic",
                                             "Off",
                                             "Weave (Top Field First)",
                                             "Weave (Bottom Field First)",
                                             "Bob (Top Field First)",
                                             "Bob (Bottom Field First)",
                                             "Blend (Top Field First)",
                                             "Blend (Bottom Field First)",
                                             "Adaptive (Top Field First)",
                                             "Adaptive (Bottom Field First)"};
constexpr const char* kTvShaderNames[] = {"None (Default)",    "Scanline Filter", "Diagonal Filter", "Triangular Filter",
                                          "Wave Filter",       "Lottes CRT",      "4xRGSS",          "NxAGSS"};
constexpr const char* kBlendingAccuracyNames[] = {"Minimum", "Basic", "Medium", "High", "Full", "Maximum"};

constexpr float kShortMessage = 2.5f, kLongMessage = 5.0f;
// Passed as a frame count by the two hold-to-run actions, whose release ends the run.
// RequestSnapshot gets it as an int, where 32 set bits are -1.
constexpr uint32_t kUntilStopped = 0xFFFFFFFFu;
// The floor is the lowest the upper limit can fall to, not the lowest factor, which is 1 in
// StepUpscale.
constexpr float kUpscaleCap = 12.0f, kExtendedUpscaleCap = 25.0f, kUpscaleFloor = 10.0f;
constexpr int32_t kTextureWidthPerUpscale = 1280;
constexpr uint8_t kOsdFlagCount = 6;

// Waiting for 0 makes an action run when the key comes up and ignore the nonzero states sent while
// it is held.
bool Released(int32_t pressed) { return pressed == 0; }

// The closures the host runs at once; those that call the renderer do
// nothing without one.
void WithRenderer(void (*work)(GSRenderer&))
{
    // The work is a plain function pointer, so the lambdas given to WithRenderer cannot capture;
    // what they need must be constants or globals such as ActiveGSConfig. The renderer is looked
    // up when the closure runs, not when the key event arrives.
    EmuHost::runNow([work] {
        if (GSRenderer* renderer = GSGetCurrentRenderer())
            work(*renderer);
    });
}

// Flips a configuration flag and says so; the working copy stays as it is.
void ToggleConfigured(uint32_t option, const char* key, const char* enabled, const char* disabled)
{
    GSConfig& configured = EmuConfig.GS;
    const bool wasOn = configured.testOption(option);
    configured.setOption(option, !wasOn);
    EmuHost::showMessage(key, wasOn ? disabled : enabled, kLongMessage);
}

// Steps a setting to its next name, in the configuration and then in the
// working copy on the GS thread, and says so.
template <size_t N>
void Cycle(uint8_t GSConfig::*setting, const char* const (&names)[N], const char* key, const char* format)
{
    // The sum is an int, so 255 + 1 does not wrap before the remainder is taken. With ten names, 9
    // goes to 0 and an out-of-range 200 goes to 201 % 10 = 1, so names[n] stays inside the table.
    uint8_t& configured = EmuConfig.GS.*setting;
    const uint8_t n = static_cast<uint8_t>((configured + 1) % N);
    // The format is a parameter, which fmt cannot check at compile time, hence fmt::runtime. It
    // must ask for no more than this one string, or fmt throws.
    EmuHost::showMessage(key, fmt::format(fmt::runtime(format), names[n]), kShortMessage);
    configured = n;
    EmuHost::runNow([setting, n] { ActiveGSConfig.*setting = n; });
}

} // namespace

// The null row lets a host walk the table without knowing its size. The header declares the same
// size, so a new action needs both counts raised and its row placed before the nulls.
const GSHotkeyEntry kGSHotkeys[19] = {
    {"Screenshot", "Graphics", "Save Screenshot", GSHotkeys::Screenshot},
    {"ToggleVideoCapture", "Graphics", "Toggle Video Capture", GSHotkeys::ToggleVideoCapture},
    {"GSDumpSingleFrame", "Graphics", "Save Single Frame GS Dump", GSHotkeys::GSDumpSingleFrame},
    {"GSDumpMultiFrame", "Graphics", "Save Multi Frame GS Dump", GSHotkeys::GSDumpMultiFrame},
    {"GSStartSavingMetricsVariableFrames", "Graphics", "Start Saving Performance Metrics (Press & Hold)",
     GSHotkeys::GSStartSavingMetricsVariableFrames},
    {"GSStartSavingMetricsFixedFrames", "Graphics", "Start Saving Performance Metrics (Capture Timer)",
     GSHotkeys::GSStartSavingMetricsFixedFrames},
    {"ToggleSoftwareRendering", "Graphics", "Toggle Software Rendering", GSHotkeys::ToggleSoftwareRendering},
    {"IncreaseUpscaleMultiplier", "Graphics", "Increase Upscale Multiplier", GSHotkeys::IncreaseUpscaleMultiplier},
    {"DecreaseUpscaleMultiplier", "Graphics", "Decrease Upscale Multiplier", GSHotkeys::DecreaseUpscaleMultiplier},
    {"ToggleOSD", "Graphics", "Toggle On-Screen Display", GSHotkeys::ToggleOSD},
    {"CycleAspectRatio", "Graphics", "Cycle Aspect Ratio", GSHotkeys::CycleAspectRatio},
    {"ToggleMipmapMode", "Graphics", "Toggle Hardware Mipmapping", GSHotkeys::ToggleMipmapMode},
    {"CycleInterlaceMode", "Graphics", "Cycle Deinterlace Mode", GSHotkeys::CycleInterlaceMode},
    {"CycleTVShader", "Graphics", "Cycle TV Shader", GSHotkeys::CycleTVShader},
    {"CycleBlendingAccuracy", "Graphics", "Cycle Blending Accuracy", GSHotkeys::CycleBlendingAccuracy},
    {"ToggleTextureDumping", "Graphics", "Toggle Texture Dumping", GSHotkeys::ToggleTextureDumping},
    {"ToggleTextureReplacements", "Graphics", "Toggle Texture Replacements", GSHotkeys::ToggleTextureReplacements},
    {"ReloadTextureReplacements", "Graphics", "Reload Texture Replacements", GSHotkeys::ReloadTextureReplacements},
    {nullptr, nullptr, nullptr, nullptr},
};

namespace GSHotkeys {

// The three snapshot actions differ in the second argument: 0 here, 1 for the single-frame dump
// and -1 for the one that lasts until release.
void Screenshot(int32_t pressed)
{
    if (Released(pressed))
        WithRenderer([](GSRenderer& r) { r.RequestSnapshot(std::string(), 0); });
}

void ToggleVideoCapture(int32_t pressed)
{
    if (!Released(pressed))
        return;
    WithRenderer([](GSRenderer& r) {
        const std::string container = ActiveGSConfig.CaptureContainer.empty() ? "mp4" : ActiveGSConfig.CaptureContainer;
        // The host's capture service refuses, so no capture starts.
        r.BeginVideoCapture(0, 0, fmt::format("{}.{}", GSRenderer::MakeVideoBaseName(), container));
    });
}

void GSDumpSingleFrame(int32_t pressed)
{
    if (Released(pressed))
        WithRenderer([](GSRenderer& r) { r.RequestSnapshot(std::string(), 1); });
}

void GSDumpMultiFrame(int32_t pressed)
{
    // The host must deliver both states: the press asks for a dump with no set length, and the
    // release is what cancels it.
    if (pressed)
        WithRenderer([](GSRenderer& r) { r.RequestSnapshot(std::string(), static_cast<int>(kUntilStopped)); });
    else
        WithRenderer([](GSRenderer& r) { r.CancelSnapshotRequest(); });
}

void GSStartSavingMetricsVariableFrames(int32_t pressed)
{
    if (pressed)
        WithRenderer([](GSRenderer& r) { r.BeginMetricsLog(kUntilStopped); });
    else
        WithRenderer([](GSRenderer& r) { r.EndMetricsLog(); });
}

void GSStartSavingMetricsFixedFrames(int32_t pressed)
{
    if (!pressed)
        return;
    WithRenderer([](GSRenderer& r) {
        // A press while a log is active, a repeat of a held key included, neither restarts that
        // log nor replaces one begun by the hold action.
        if (!r.IsMetricsLogActive())
            r.BeginMetricsLog(ActiveGSConfig.MetricsDuration);
    });
}

void ToggleSoftwareRendering(int32_t) {}

void IncreaseUpscaleMultiplier(int32_t pressed)
{
    if (Released(pressed))
        StepUpscale(1.0f);
}

void DecreaseUpscaleMultiplier(int32_t pressed)
{
    if (Released(pressed))
        StepUpscale(-1.0f);
}

void ToggleOSD(int32_t pressed)
{
    if (!Released(pressed))
        return;
    EmuHost::runNow([] {
        const GSConfig& configured = EmuConfig.GS;
        // Only the configured flags toggle; the bytes go between 0 and theirs.
        for (uint32_t i = 0; i < kOsdFlagCount; i++) {
            // Comparing the two flags is an exclusive or. Where the configured flag is on, the
            // active one flips, from 1 to 0 and back on the next press; where it is off, the
            // active one keeps its value.
            const uint32_t bit = GSOptionOsdFirst + i;
            ActiveGSConfig.setOption(bit, ActiveGSConfig.testOption(bit) != configured.testOption(bit));
        }
        // A nonzero byte becomes 0, and the next press takes the configured value, so an active
        // value that differed from it is not brought back.
        for (size_t i = 0; i < 2; i++)
            ActiveGSConfig.OsdBytes[i] = ActiveGSConfig.OsdBytes[i] ? 0 : configured.OsdBytes[i];
    });
}

void CycleAspectRatio(int32_t pressed)
{
    if (!Released(pressed))
        return;
    // The 5 must change with the length of kAspectRatioNames, or the lookup below could run past
    // the table. Value 4 (10:7) goes to 0 (Stretch).
    EmuConfig.CurrentAspectRatio = static_cast<uint8_t>((EmuConfig.CurrentAspectRatio + 1) % 5);
    EmuHost::showMessage("CycleAspectRatio",
                         fmt::format("Aspect ratio set to '{}'.", kAspectRatioNames[EmuConfig.CurrentAspectRatio]),
                         kShortMessage);
}

void ToggleMipmapMode(int32_t pressed)
{
    if (Released(pressed))
        ToggleConfigured(GSOptionHardwareMipmapping, "ToggleMipmapMode", "Hardware mipmapping is now enabled.",
                         "Hardware mipmapping is now disabled.");
}

void CycleInterlaceMode(int32_t pressed)
{
    if (Released(pressed))
        Cycle(&GSConfig::DeinterlaceMode, kDeinterlaceNames, "CycleInterlaceMode", "Deinterlace mode set to '{}'.");
}

void CycleTVShader(int32_t pressed)
{
    if (Released(pressed))
        Cycle(&GSConfig::TvShader, kTvShaderNames, "CycleTVShader", "TV shader set to '{}'.");
}

void CycleBlendingAccuracy(int32_t pressed)
{
    if (Released(pressed))
        Cycle(&GSConfig::BlendingAccuracy, kBlendingAccuracyNames, "CycleBlendingAccuracy",
              "Blending Accuracy set to {}.");
}

void ToggleTextureDumping(int32_t pressed)
{
    if (Released(pressed))
        ToggleConfigured(GSOptionDumpTextures, "ToggleTextureDumping", "Texture dumping is now enabled.",
                         "Texture dumping is now disabled.");
}

void ToggleTextureReplacements(int32_t pressed)
{
    if (Released(pressed))
        ToggleConfigured(GSOptionLoadTextureReplacements, "ToggleTextureReplacements",
                         "Texture replacements are now enabled.", "Texture replacements are now disabled.");
}

void ReloadTextureReplacements(int32_t pressed)
{
    if (!Released(pressed))
        return;
    // The test reads the configuration, which is the copy ToggleTextureReplacements flips, and not
    // ActiveGSConfig.
    if (!EmuConfig.GS.LoadTextureReplacements()) {
        EmuHost::showMessage("ReloadTextureReplacements", "Texture replacements are not enabled.", kLongMessage);
        return;
    }
    EmuHost::showMessage("ReloadTextureReplacements", "Reloading texture replacements...", kLongMessage);
    WithRenderer([](GSRenderer& r) { r.DiscardCachedTextures(true, false, true); });
}

// Without a renderer nothing is changed or shown; with the software or null renderer there is only
// a message. The new factor is stored in the configuration alone.
void StepUpscale(float delta)
{
    GSRenderer* renderer = GSGetCurrentRenderer();
    if (!renderer)
        return;
    const uint8_t type = GSGetCurrentRendererType();
    if (type == static_cast<uint8_t>(RendererKind::Software) || type == static_cast<uint8_t>(RendererKind::Null)) {
        EmuHost::showMessage("UpscaleMultiplierChanged",
                             "Upscaling can only be changed while using the Hardware Renderer.", kShortMessage);
        return;
    }
    GSConfig& configured = EmuConfig.GS;
    float factor = configured.UpscaleFactor + delta;
    const GSDevice* device = GSGetCurrentDevice();
    const int32_t maxSize = device ? device->features.maxTextureSize : 0;
    const float deviceLimit = maxSize < kTextureWidthPerUpscale ? 1.0f : static_cast<float>(maxSize / kTextureWidthPerUpscale);
    // The device limit comes from an integer division, so a texture size of 16384 gives 12, not
    // 12.8. The floor comes next: 8192 gives 6, raised to 10, and a missing device, counted as 1,
    // also ends at 10. The cap is last, so 32768 gives 25 with the extended setting and 12
    // without.
    const float limit = std::min(configured.ExtendedUpscale() ? kExtendedUpscaleCap : kUpscaleCap,
                                 std::max(deviceLimit, kUpscaleFloor));
    std::string text;
    // The result is held between 1 and the limit whichever way it was stepped: 1.5 - 1 becomes 1,
    // and 11.5 + 1 with a limit of 12 becomes 12.
    if (factor <= 1.0f) {
        text = "Upscale multiplier set to native resolution.";
        factor = 1.0f;
    } else if (factor >= limit) {
        text = fmt::format("Upscale multiplier maximized to {}x.", limit);
        factor = limit;
    } else {
        text = fmt::format("Upscale multiplier {} to {}x.", delta > 0 ? "increased" : "decreased", factor);
    }
    // This has to follow the bounding above, as the size shown uses the final factor: 640 x 448 at
    // 1.5 is shown as 960 x 672.
    int32_t resolution[2];
    renderer->display.GetResolution(resolution);
    EmuHost::showMessage("UpscaleMultiplierChanged",
                         fmt::format("{} ({} x {})", text, std::lround(resolution[0] * factor),
                                     std::lround(resolution[1] * factor)),
                         kShortMessage);
    configured.UpscaleFactor = factor;
}

} // namespace GSHotkeys
