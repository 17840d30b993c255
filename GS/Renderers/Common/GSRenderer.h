// The base of every GS renderer: what each adds to the GS state, and the
// per-vsync road by which the game's picture reaches the window (merge of the
// read circuits, placement, blur or sharpening, present, device-loss
// recovery). The GS front end creates and destroys the one renderer.
#pragma once

#include "GSPaletteServices.h"
#include "GSState.h"

#include <cstdint>
#include <string>
#include <vector>

class GSDevice;

class GSRenderer : public GSState, public GSPaletteSourceRenderer {
public:
    static constexpr float UnitScale = 1.0f;

    GSRenderer();
    ~GSRenderer() override;

    void ResetGS(bool hardReset) override;

    // ---- The renderer's own virtual operations, in the interface's order ----
    // circuit 0, 1 or -1 for both; the texture is the device's (pooled).
    virtual GSTexture* RenderDisplayOutput(int circuit, float& scale, int& verticalOffset) = 0;
    virtual GSTexture* RenderFeedbackOutput(float& /*scale*/) { return nullptr; }
    virtual void ReleaseDrawResources() {}
    virtual void InitAfterCreate() {}
    virtual void OnVSync(int field, bool registersWritten, bool idleFrame);
    virtual bool IsUpscaling() { return false; }
    virtual float UpscaleMultiplier() { return UnitScale; }
    virtual float OutputScaleFactor() { return UnitScale; }
    // The display-source slot is the CLUT's palette-source query
    // (FindPaletteSourceTexture), null in the base.

    // True: the caller may draw and must then finish the present.
    bool BeginPresentFrame(bool frameSkip);
    // True when the whole output lands on whole window pixels at its own size
    // (the blurred picture does): the present may then sample unfiltered.
    static bool PresentsTexelForTexel(const GSTexture& output, const GSRectF& sourceUv, const GSRectF& presentRect);
    // True when the present rectangle holds every pixel of the device's window.
    static bool PresentCoversWindow(const GSDevice& device, const GSRectF& presentRect);
    // Gives a held texture back to the current device's pool (deletes it
    // without a device); null after.
    static void ReleaseHeldTexture(GSTexture*& texture);
    bool NothingDrawnSinceVSync() const;
    // Alignment 0 centred, 1 start.
    GSRectF ComputePresentRect(int32_t windowWidth, int32_t windowHeight, const int32_t sourceRect[4],
                               int32_t textureWidth, int32_t textureHeight, int alignment, bool flip,
                               bool progressive);
    float NudgedUpscaleFactor();
    // The merge of the read circuits into the device's current output;
    // false for a blank frame.
    bool MergeDisplayOutput(int field);
    // The output's rectangle less the configured crop, in texels.
    GSRect CroppedSourceRect(const GSTexture* output) const;
    // The presented picture read back, scaled to width x height (0 x 0: the
    // picture's own size).
    bool CaptureOutputPixels(uint32_t width, uint32_t height, bool applyAspect, bool exactSize, uint32_t* outWidth,
                             uint32_t* outHeight, std::vector<uint32_t>* pixels);

    // ---- Captures ----
    // A path ending in ".png" names the screenshot; otherwise a timestamped
    // name is made. Ignored while a request is pending.
    void RequestSnapshot(const std::string& path, int dumpFrames);
    void CancelSnapshotRequest();
    static std::string MakeTimestampedStem();
    static std::string MakeScreenshotBaseName();
    static std::string MakeVideoBaseName();
    void BeginMetricsLog(int64_t seconds);
    void EndMetricsLog();
    bool IsMetricsLogActive() const { return metricsLogging; }
    bool BeginVideoCapture(int32_t width, int32_t height, std::string fileName);
    // The snapshot step of a vsync on its own, for tests.
    void OnVSyncCapturesForTest() { OnVSyncCaptures(); }

    // The renderer the GS front end made, or null.
    static GSRenderer* InUse() { return inUse; }
    static void SetInUse(GSRenderer* renderer);

    uint64_t ShaderTimeStart;
    bool blurApplied = false;
    std::string snapshotBaseName;
    int gsDumpFrames = 0;
    uint32_t repeatedFrames = 0;
    bool metricsLogging = false;
    int64_t drawSerialAtVSync = 0;
    int64_t transferCountAtVSync = 0;
    int32_t OutputResolution[2] = {0, 0};
    GSPerfCounters perfAtFrameDump;  // the frame statistics' copy
    // The per-vsync register dump's text.
    std::string VSyncRegisterText() const;
    // Raised when display offsets change; each merge counts it down.
    uint8_t fieldOffsetCountdown = 0;

private:
    // A timestamped name in the folder, in a folder of the title's when asked.
    static std::string MakeBaseNameIn(const std::string& folder, bool perTitle);
    // The debug dumps before the merge, the snapshot step after the present
    // and the transfer images last.
    void OnVSyncDumps();
    void OnVSyncCaptures();
    // The start of a requested GS dump: targets written back when asked,
    // the state serialised, a 640 x 480 picture, all offered to the host.
    void StartGsDump();
    void OnVSyncTransferImages();

    static GSRenderer* inUse;
};

// The folder screenshots go to (the host's); empty: the working folder.
void GSSetScreenshotsFolder(std::string folder);
// Waits for the running screenshot workers; GSstop calls it.
void GSJoinScreenshotWorkers();

// The frame number the dump window compares with the draw serial number.
extern int64_t GSDumpFrameNumber;
