// The graphics hotkey actions the GS front end offers a host with a hotkey
// manager: screenshots and dumps, metrics logging, upscale steps, display
// toggles and the cycling of a few quality settings. Each takes the key
// state (1 or more pressed, 0 released). Nothing in this program binds them.
#pragma once

#include <cstdint>

struct GSHotkeyEntry {
    const char* name;
    const char* category;
    const char* displayName;
    void (*action)(int32_t pressed);
};

// 18 rows in their order, then a row of nulls.
extern const GSHotkeyEntry kGSHotkeys[19];

namespace GSHotkeys {

void Screenshot(int32_t pressed);
void ToggleVideoCapture(int32_t pressed);
void GSDumpSingleFrame(int32_t pressed);
void GSDumpMultiFrame(int32_t pressed);
void GSStartSavingMetricsVariableFrames(int32_t pressed);
void GSStartSavingMetricsFixedFrames(int32_t pressed);
void ToggleSoftwareRendering(int32_t pressed);
void IncreaseUpscaleMultiplier(int32_t pressed);
void DecreaseUpscaleMultiplier(int32_t pressed);
void ToggleOSD(int32_t pressed);
void CycleAspectRatio(int32_t pressed);
void ToggleMipmapMode(int32_t pressed);
void CycleInterlaceMode(int32_t pressed);
void CycleTVShader(int32_t pressed);
void CycleBlendingAccuracy(int32_t pressed);
void ToggleTextureDumping(int32_t pressed);
void ToggleTextureReplacements(int32_t pressed);
void ReloadTextureReplacements(int32_t pressed);

// The upscale factor of the configuration stepped by delta, bounded by the
// device and shown with the resulting resolution.
void StepUpscale(float delta);

} // namespace GSHotkeys
