/*
 * Merges the picture of the display circuits at a vsync and puts it in the window. OnVSync drives
 * the work: MergeDisplayOutput builds the device's current output, CroppedSourceRect and
 * ComputePresentRect choose the part shown and its place, then blur or sharpening runs before the
 * present. OutputResolution is set by the merge and read by the crop, so the merge has to come
 * first. BeginPresentFrame can replace the device after a loss: a device pointer fetched before it
 * may be used afterwards only when it returned true, and FinishPresent must then follow. SetInUse
 * registers one renderer and ties the device's counters to it.
 */
#include "GSRenderer.h"

#include "Assertions.h"
#include "EmuHost.h"
#include "GS.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"
#include "HiResTimer.h"
#include "Renderers/Common/GSDevice.h"

#include <algorithm>
#include <cmath>

GSRenderer* GSRenderer::inUse = nullptr;
int64_t GSDumpFrameNumber = 0;

namespace {

// Process-wide: two losses close together mean the device is wedged.
uint64_t g_lastDeviceLoss = 0;
// Set at the first notice and not cleared, so a renderer made later in the same process does not
// show the message again.
bool g_casUnsupportedShown = false;

// The EXTDATA fields the merge reads.
constexpr uint64_t Bits(uint64_t value, int low, int count) { return (value >> low) & ((uint64_t{1} << count) - 1); }

} // namespace

GSRenderer::GSRenderer() : ShaderTimeStart(HiResTimer::now()) {}

// Unregisters only itself: when another renderer has already been put in use, its registration and
// counters stay as they are.
GSRenderer::~GSRenderer()
{
    if (inUse == this)
        SetInUse(nullptr);
}

// A hard reset also drops the device's helper textures, before the state itself is reset. Without
// a device there are none to drop, and the state reset still runs.
void GSRenderer::ResetGS(bool hardReset)
{
    if (hardReset) {
        if (GSDevice* device = GSGetCurrentDevice())
            device->ReleaseHelperTextures();
    }
    GSState::ResetGS(hardReset);
}

// Keeps three things in step: the class's own pointer, the global one and the device's counter
// pointer. The last points inside the renderer, so it must be cleared before that renderer is
// destroyed, as the destructor does. Nothing here takes ownership.
void GSRenderer::SetInUse(GSRenderer* renderer)
{
    inUse = renderer;
    GSRendererInUse = renderer;
    GSSetDevicePerfCounters(renderer ? &renderer->perf : nullptr);
}

// Compares the running draw and transfer counts with the copies OnVSync takes after its merge; a
// change in either one is enough for false.
bool GSRenderer::NothingDrawnSinceVSync() const
{
    return drawSerial == drawSerialAtVSync && transferCount == transferCountAtVSync;
}

// Returns 0 when half-pixel mode 1 is off or the rounded scale is below 2. Otherwise a fraction
// picked from the scale's low two bits is added: 2 gives 2.2, 3 gives 3.1, 4 gives 4.2 and 5 gives
// 5.3. The fraction goes on the unrounded scale, so 2.4 gives 2.6.
float GSRenderer::NudgedUpscaleFactor()
{
    if (ActiveGSConfig.HalfPixelMode != 1)
        return 0.0f;
    const float u = UpscaleMultiplier();
    const int32_t n = static_cast<int32_t>(std::round(u));
    if (n < 2)
        return 0.0f;
    if ((n & 1) == 0)
        return u + 0.2f;
    return (n & 2) ? u + 0.1f : u + 0.3f;
}

// Fits the picture to the wanted aspect, applies the vertical stretch, optionally reduces to a
// whole multiple of the source, then places and flips it. The order matters: whole-multiple
// scaling works on the stretched size, and placement needs the final size.
GSRectF GSRenderer::ComputePresentRect(int32_t windowWidth, int32_t windowHeight, const int32_t sourceRect[4],
                                       int32_t textureWidth, int32_t textureHeight, int alignment, bool flip,
                                       bool progressive)
{
    const double windowW = windowWidth, windowH = windowHeight;
    const double windowAspect = windowH > 0 ? windowW / windowH : 1.0;
    double target;
    switch (EmuConfig.CurrentAspectRatio) {
    case 1:
        // A custom ratio of zero or less falls back to 3:2 for progressive modes and 4:3 for the
        // others.
        target = EmuConfig.CustomAspectRatio > 0 ? EmuConfig.CustomAspectRatio : (progressive ? 3.0 / 2.0 : 4.0 / 3.0);
        break;
    case 2: target = 4.0 / 3.0; break;
    case 3: target = 16.0 / 9.0; break;
    case 4: target = 10.0 / 7.0; break;
    default: target = windowAspect; break;
    }
    const double sourceW = sourceRect[2] - sourceRect[0], sourceH = sourceRect[3] - sourceRect[1];
    // r is the wanted shape over the window's. With a full source at 4:3 in a 1920 x 1080 window
    // it is 0.75, so the width shrinks to 1440; in a 1000 x 1000 window it is 1.33, so the height
    // shrinks to 750. The source-to-texture ratio keeps a cropped picture's pixels in proportion.
    double r = 1.0;
    // Zero-sized sources or textures keep the window's shape.
    if (textureWidth > 0 && textureHeight > 0 && sourceW > 0 && sourceH > 0 && windowAspect > 0)
        r = ((sourceW / textureWidth) / (sourceH / textureHeight)) * target / windowAspect;
    float width = static_cast<float>(windowW), height = static_cast<float>(windowH);
    if (r < 1)
        width = static_cast<float>(std::floor(windowW * r + 0.5));
    else if (r > 1)
        height = static_cast<float>(std::floor(windowH / r + 0.5));
    height *= ActiveGSConfig.VerticalStretch / 100.0f;

    if (ActiveGSConfig.WholeMultipleScaling()) {
        float tx = static_cast<float>(sourceW), ty = static_cast<float>(sourceH);
        // With this filter MergeDisplayOutput may have resized the output to the window, so the
        // source rectangle no longer tells the picture's size. The multiple is then measured
        // against the upscaled native size instead.
        if (sourceW > 0 && sourceH > 0 && ActiveGSConfig.PresentFilter == 2) {
            int32_t native[2];
            display.GetResolution(native);
            const float m = UpscaleMultiplier();
            const int32_t fx = static_cast<int32_t>(native[0] * m), fy = static_cast<int32_t>(native[1] * m);
            if (windowWidth > fx || windowHeight > fy) {
                tx *= fx / tx;
                ty *= fy / ty;
            }
        }
        if (tx > 0 && ty > 0) {
            // The longer side of the source decides the scale, and both sides shrink by the same
            // factor to keep the aspect. A 640 x 448 source shown at 1440 x 1080 has scale 2.25,
            // cut to 2, which gives 1280 x 960. Scales of 1 or less are left alone.
            const float scale = tx / ty >= 1 ? width / tx : height / ty;
            if (scale > 1) {
                width *= std::floor(scale) / scale;
                height *= std::floor(scale) / scale;
            }
        }
    }

    // A picture larger than the window is centred whatever the alignment, with equal parts cut
    // off: 1200 in 1080 starts at -60. Alignment matters only when there is room to spare.
    auto place = [alignment](float size, float window) {
        if (size >= window)
            return -(size - window) / 2;
        return alignment == 0 ? (window - size) / 2 : 0.0f;
    };
    const float left = place(width, static_cast<float>(windowW)), top = place(height, static_cast<float>(windowH));
    GSRectF rect{left, top, left + width, top + height};
    // Mirrors the rectangle for a window whose rows count from the bottom: 60 to 1000 in a height
    // of 1080 becomes 80 to 1020, so y0 stays the smaller edge. The old top is saved because y0 is
    // overwritten first.
    if (flip) {
        const float oldTop = rect.y0;
        rect.y0 = static_cast<float>(windowH) - rect.y1;
        rect.y1 = static_cast<float>(windowH) - oldTop;
    }
    return rect;
}

bool GSRenderer::PresentsTexelForTexel(const GSTexture& output, const GSRectF& sourceUv, const GSRectF& presentRect)
{
    // Every pixel then samples a texel centre, where the filter changes
    // nothing and costs a software rasterizer a third of the pass.
    const auto whole = [](float v) { return v == std::floor(v); };
    return sourceUv == GSRectF{0, 0, 1, 1} && whole(presentRect.x0) && whole(presentRect.y0) &&
           whole(presentRect.x1) && whole(presentRect.y1) &&
           std::fabs(presentRect.x1 - presentRect.x0) == static_cast<float>(output.width) &&
           std::fabs(presentRect.y1 - presentRect.y0) == static_cast<float>(output.height);
}

// Takes the smaller and larger of each pair of edges, so a mirrored rectangle counts too. A window
// of zero size is not covered.
bool GSRenderer::PresentCoversWindow(const GSDevice& device, const GSRectF& presentRect)
{
    const float w = static_cast<float>(device.window.surfaceWidth), h = static_cast<float>(device.window.surfaceHeight);
    return w > 0 && h > 0 && std::min(presentRect.x0, presentRect.x1) <= 0 && std::min(presentRect.y0, presentRect.y1) <= 0 &&
           std::max(presentRect.x0, presentRect.x1) >= w && std::max(presentRect.y0, presentRect.y1) >= h;
}

void GSRenderer::ReleaseHeldTexture(GSTexture*& texture)
{
    if (!texture)
        return;
    ReturnTextureToCurrentDevice(texture);
    texture = nullptr;
}

// Any result other than OK or FrameSkipped is handled as a lost device, which is reopened here.
// The answer is false even after a successful recovery, because the caller still holds the old
// device and the frame prepared on it.
bool GSRenderer::BeginPresentFrame(bool frameSkip)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return false;
    const GSDevice::PresentResult result = device->BeginPresent(frameSkip);
    if (result == GSDevice::PresentResult::OK)
        return true;
    if (result == GSDevice::PresentResult::FrameSkipped)
        return false;

    const uint64_t now = GSDeviceNow();
    // Zero means no loss has happened yet, so the first one cannot count as a repeat.
    if (g_lastDeviceLoss != 0 && HiResTimer::ticksToSeconds(now - g_lastDeviceLoss) < 15.0)
        ReportAssertionFailure("GS/Renderers/Common/GSRenderer", 551, "GSRenderer::BeginPresentFrame",
                               "Host GPU lost too many times, device is probably completely wedged.");
    g_lastDeviceLoss = now;
    if (GSreopen(true, false, static_cast<uint8_t>(GSGetRendererType()), nullptr))
        EmuHost::showKeyedMessage("GSDeviceLost",
                                  "Host GPU device encountered an error and was recovered. This may have broken "
                                  "rendering.",
                                  20.0f);
    else
        ReportAssertionFailure("GS/Renderers/Common/GSRenderer", 559, "GSRenderer::BeginPresentFrame",
                               "Failed to recreate GS device after loss.");
    return false;
}

// Renders the circuits that can affect the picture, works out their rectangles and deinterlacing,
// and has the device merge them and run the post effects. Returns false, with OutputResolution
// zeroed, when a circuit is enabled but neither gave a texture. With both circuits disabled it
// goes on, and the merge still gets the background colour.
bool GSRenderer::MergeDisplayOutput(int field)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device || !privileged)
        return false;
    const GSPrivilegedRegisters& regs = *privileged;
    const uint64_t pmode = regs.PMODE, extbuf = regs.EXTBUF, extdata = regs.EXTDATA;
    const bool feedback = regs.EXTWRITE & 1;
    const PMODERegister pmodeFields(pmode);
    const EXTBUFRegister extbufFields(extbuf);
    const uint64_t fbin = extbufFields.FBIN;
    const bool mmod = pmodeFields.MMOD, amod = pmodeFields.AMOD, slbg = pmodeFields.SLBG;
    const uint32_t alp = static_cast<uint32_t>(pmodeFields.ALP);
    const GSDisplayCircuit* circuits = display.circuit;

    GSTexture* textures[3] = {nullptr, nullptr, nullptr};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    int offsetY[2] = {0, 0};
    // When both circuits show the same source, one render serves both. Feedback rules this out,
    // since it needs its circuit's own picture.
    if (display.IsSameSource() && !display.ExceedsVramEdge() && !feedback) {
        textures[0] = textures[1] = RenderDisplayOutput(-1, scale[0], offsetY[0]);
        scale[1] = scale[0];
        offsetY[1] = offsetY[0];
    } else {
        // With MMOD set the blend weight is the fixed ALP, and with AMOD set the alpha comes from
        // the second circuit. At ALP 0 the first circuit then adds neither colour nor alpha, and
        // it is rendered only if feedback reads it.
        const bool hidden = mmod && amod && alp == 0;
        const bool read0 = circuits[0].enabled && (!hidden || (feedback && fbin == 0));
        const int32_t* d0 = circuits[0].displayRect;
        const int32_t* d1 = circuits[1].displayRect;
        // At a fixed weight of 255, a first circuit that encloses the second hides its colour
        // completely.
        const bool covers = read0 && d0[0] <= d1[0] && d0[1] <= d1[1] && d0[2] >= d1[2] && d0[3] >= d1[3] && mmod &&
                            alp == 255;
        // The second circuit is needed as the blend partner unless SLBG puts the background there
        // or it is covered; otherwise only for its alpha or as the feedback source.
        const bool read1 = circuits[1].enabled && ((!slbg && !covers) || amod || (feedback && fbin == 1));
        if (read0)
            textures[0] = RenderDisplayOutput(0, scale[0], offsetY[0]);
        if (read1)
            textures[1] = RenderDisplayOutput(1, scale[1], offsetY[1]);
        if (feedback)
            textures[2] = RenderFeedbackOutput(scale[2]);
    }

    const uint8_t mode = ActiveGSConfig.DeinterlaceMode;
    if (!textures[0] && !textures[1]) {
        if ((mode == 0 || mode == 8 || mode == 9) && device->adaptiveOutput)
            GSDevice::SetPendingClearColor(device->adaptiveOutput, 0);
        if (circuits[0].enabled || circuits[1].enabled) {
            OutputResolution[0] = OutputResolution[1] = 0;
            return false;
        }
    }
    AdvanceDrawSerial();

    // Deinterlace shader and field parity.
    const bool ffmd = SMODE2Register(regs.SMODE2).FFMD;
    const int32_t top0 = circuits[0].displayPos[1], top1 = circuits[1].displayPos[1];
    int shader, fieldFirst;
    if (mode >= 1 && mode <= 9) {
        // Modes pair up: 2 and 3 give shader 0, 4 and 5 give 1, 6 and 7 give 2, 8 and 9 give 3,
        // and the low bit picks the first field. Mode 1 must give -1, which is why the division is
        // in floating point: integer division would round it to 0.
        shader = static_cast<int>(std::floor((mode - 2) / 2.0));
        fieldFirst = mode & 1;
    } else {
        fieldFirst = 0;
        shader = 3;
        const bool moved0 = circuits[0].displayOffset[1] != circuits[0].previousDisplayOffset[1];
        const bool moved1 = circuits[1].displayOffset[1] != circuits[1].previousDisplayOffset[1];
        const bool countdown = fieldOffsetCountdown != 0 && std::abs(top0 - top1) != 1;
        // In automatic mode, -1 is chosen only when both circuits' offsets moved or both stayed,
        // frame mode is off and no recent offset change is still counting down.
        if (moved0 == moved1 && !ffmd && !countdown)
            shader = -1;
    }
    const int parity = fieldFirst ^ (field & 1);
    const bool bob = mode == 4 || mode == 5;

    GSRectF sourceRects[3] = {};
    GSRectF destinationRects[3] = {};
    const bool interlaced = GetSyncvFieldFlag();
    for (int i = 0; i < 2; i++) {
        if (!textures[i] || !circuits[i].enabled)
            continue;
        const float s = scale[i];
        const int32_t* d = circuits[i].displayRect;
        const int32_t* f = circuits[i].framebufferRect;
        GSRectF dst{d[0] * s, d[1] * s, d[2] * s, d[3] * s};
        const float tw = static_cast<float>(textures[i]->width), th = static_cast<float>(textures[i]->height);
        // Framebuffer pixels are scaled to texels and divided by the texture size: an edge at 640
        // with scale 2 in a texture 1280 wide becomes 1.0. The vertical offset is in unscaled
        // lines, so it is added before scaling.
        sourceRects[i] = {f[0] * s / tw, (f[1] + offsetY[i]) * s / th, f[2] * s / tw, (f[3] + offsetY[i]) * s / th};
        float offset = 0;
        // Moves the picture down by one native line, scaled, when parity is 1. Bob is left out
        // here because it hands its own offset to Interlace.
        if (interlaced && !bob && ffmd && mode != 1)
            offset = s * parity;
        // Clears only the field offset; the adjustment for differing display positions comes later
        // and still applies.
        if (ActiveGSConfig.NoInterlaceOffset())
            offset = 0;
        const int32_t mine = circuits[i].displayPos[1], other = circuits[1 - i].displayPos[1];
        if (fieldOffsetCountdown != 0 && other < mine) {
            const int32_t p = (mine ^ other) & 1;
            dst.y0 -= p * s;
            dst.y1 -= p * s;
            offset += p;
        }
        dst.y0 += offset;
        dst.y1 += offset;
        destinationRects[i] = dst;
    }

    if (textures[2] && feedback) {
        const uint64_t magSource = fbin == 0 ? regs.DISPLAY1 : regs.DISPLAY2;
        const uint16_t magh = static_cast<uint16_t>(DISPLAYRegister(magSource).MAGH);
        const uint16_t magv = static_cast<uint16_t>(DISPLAYRegister(magSource).MAGV);
        const uint16_t ww = static_cast<uint16_t>(Bits(extdata, 32, 12) + 1);
        const uint16_t wh = static_cast<uint16_t>((Bits(extdata, 44, 11) + 1) * (extbufFields.WFFMD ? 1 : 2));
        // The divider is the EXTDATA sampling rate relative to the circuit's own magnification, in
        // 16 bits. A field of 4 with MAGH 3 gives 2, so a write width of 640 becomes 320; a field
        // one below the magnification gives 0.
        const uint16_t dividerH = static_cast<uint16_t>(Bits(extdata, 23, 4) - magh + 1);
        const uint16_t dividerV = static_cast<uint16_t>(Bits(extdata, 27, 2) - magv + 1);
        // A divider that wraps to 0 cannot be honoured: no feedback write.
        if (dividerH == 0 || dividerV == 0) {
            textures[2] = nullptr;
        } else {
            const float w = static_cast<float>(static_cast<uint16_t>(ww / dividerH));
            const float h = static_cast<float>(static_cast<uint16_t>(wh / dividerV));
            destinationRects[2] = {0, 0, w * scale[2], h * scale[2]};
        }
    }

    int32_t native[2];
    display.GetResolution(native);
    const float multiplier = UpscaleMultiplier();
    OutputResolution[0] = static_cast<int32_t>(native[0] * multiplier);
    OutputResolution[1] = static_cast<int32_t>(native[1] * multiplier);

    // Two identical layers need one draw, so the second stands for both. Feedback and SLBG exclude
    // this, because there the first circuit has a part of its own in the merge.
    if (textures[0] && textures[0] == textures[1] && sourceRects[0] == sourceRects[1] && scale[0] == scale[1] &&
        std::equal(circuits[0].displayRect, circuits[0].displayRect + 4, circuits[1].displayRect) &&
        std::equal(circuits[0].framebufferRect, circuits[0].framebufferRect + 4, circuits[1].framebufferRect) &&
        !feedback && !slbg)
        textures[0] = nullptr;

    // ALP goes in the top byte above the 24-bit colour: ALP 0x80 with colour 0x102030 gives
    // 0x80102030.
    const uint32_t background = static_cast<uint32_t>(regs.BGCOLOR & 0xFFFFFF) | (alp << 24);
    device->Merge(textures, sourceRects, destinationRects, OutputResolution[0], OutputResolution[1], pmode, extbuf,
                  background);

    if ((textures[0] || textures[1]) && interlaced && mode != 1) {
        // The second circuit's scale comes first because the first texture may just have been
        // dropped as a duplicate.
        const float bobOffset = bob ? (textures[1] ? scale[1] : scale[0]) : 0.0f;
        device->Interlace(OutputResolution[0], OutputResolution[1], parity, shader, bobOffset);
    }
    if (ActiveGSConfig.PostEffectFlags() & 4)
        device->ApplyShadeBoost();
    if (ActiveGSConfig.PostEffectFlags() & 2)
        device->ApplyFxaa();
    const int32_t windowW = static_cast<int32_t>(device->window.surfaceWidth);
    const int32_t windowH = static_cast<int32_t>(device->window.surfaceHeight);
    if (ActiveGSConfig.PresentFilter == 2 && (windowW > OutputResolution[0] || windowH > OutputResolution[1]))
        device->ResizeOutput(windowW, windowH);
    if (fieldOffsetCountdown != 0)
        fieldOffsetCountdown--;
    return true;
}

// Crop amounts are in unscaled pixels; m brings them to output pixels and sx, sy to texels. A left
// crop of 10 at upscale 2 is 20 texels in an unresized output, and 30 when the output was widened
// by 1.5. The lower bound of 0.1 prevents division by a zero resolution. A crop larger than the
// picture gives a rectangle of negative size, for which ComputePresentRect keeps the window's
// shape.
GSRect GSRenderer::CroppedSourceRect(const GSTexture* output) const
{
    const float sx = output->width / std::max(0.1f, static_cast<float>(OutputResolution[0]));
    const float sy = output->height / std::max(0.1f, static_cast<float>(OutputResolution[1]));
    const float m = GSIsHardwareRenderer() ? ActiveGSConfig.UpscaleFactor : 1.0f;
    const int32_t* crop = ActiveGSConfig.CropRect;
    return {static_cast<int32_t>(crop[0] * sx * m), static_cast<int32_t>(crop[1] * sy * m),
            static_cast<int32_t>(output->width - crop[2] * sx * m), static_cast<int32_t>(output->height - crop[3] * sy * m)};
}

void GSRenderer::OnVSync(int field, bool /*registersWritten*/, bool idleFrame)
{
    GSDevice* device = GSGetCurrentDevice();
    // A renderer left without a device by a failed reopen shows nothing.
    if (!device)
        return;
    OnVSyncDumps();
    perf.spriteCopies = 0;
    if (ActiveGSConfig.SkipRepeatedFrames())
        repeatedFrames = 0;

    const bool merged = MergeDisplayOutput(field);
    // A new output needs no vertical pass of the last one; an old one
    // still shown gets it, for its readers.
    if (merged)
        device->DropBlurredOutputPass();
    else
        device->CompleteBlurredOutput();
    // Copied after the merge, so that draw serials the merge itself uses up do not count as
    // drawing in NothingDrawnSinceVSync.
    drawSerialAtVSync = drawSerial;
    transferCountAtVSync = transferCount;
    blurApplied = false;

    // A paced vsync begins the present as a skipped frame and draws no picture; pool aging and the
    // frame statistics are passed over too.
    if (device->PaceVSync()) {
        if (BeginPresentFrame(true)) {
            device->FinishPresent();
            ImGuiShim::newFrame();
        }
    } else {
        if (!idleFrame)
            device->AgePool();
        perf.EndFrame(idleFrame);
        GSDumpFrameNumber = static_cast<int64_t>(perf.frame);
        // True on one frame in 32, when the low five bits of the frame number are zero.
        if ((perf.frame & 0x1f) == 0)
            perf.Update();

        GSRectF sourceUv{0, 0, 1, 1};
        GSRectF presentRect{0, 0, 0, 0};
        // Clamped because the value is cast to DisplayShader further down.
        const uint8_t tvShader = std::min<uint8_t>(ActiveGSConfig.TvShader, 7);
        bool blurInPresent = false;
        GSTexture* output = device->CurrentOutput;
        if (output && merged) {
            GSRect source = CroppedSourceRect(output);
            sourceUv = {static_cast<float>(source.x0) / output->width, static_cast<float>(source.y0) / output->height,
                        static_cast<float>(source.x1) / output->width, static_cast<float>(source.y1) / output->height};
            const int32_t sourceInts[4] = {source.x0, source.y0, source.x1, source.y1};
            presentRect = ComputePresentRect(static_cast<int32_t>(device->window.surfaceWidth),
                                             static_cast<int32_t>(device->window.surfaceHeight), sourceInts,
                                             output->width, output->height, 0, device->IsRenderApiOpenGL(),
                                             DecodeVideoMode() == kProgressiveVideoMode);
            const float blur = ActiveGSConfig.OutputBlurFactor;
            // At the window's own size the blurred picture is presented texel
            // for texel: the vertical pass can draw it into the window itself.
            if (blur == 1.0f && tvShader == 0 &&
                device->BlurOutputForPresent(device->CurrentOutput, sourceUv, presentRect))
                blurApplied = blurInPresent = true;
            else if (blur > 0 && device->BlurOutput(device->CurrentOutput, sourceUv, presentRect, blur, true))
                blurApplied = true;
            // Sharpening is an alternative to blur and runs only if no blur was applied.
            if (!blurApplied && ActiveGSConfig.SharpeningMode != 0) {
                if (device->features.casSharpening) {
                    // With other modes, an output larger than the window in both directions is
                    // also only sharpened, as it needs no enlarging.
                    const bool sharpenOnly = ActiveGSConfig.SharpeningMode == 1 ||
                                             (device->CurrentOutput->width > static_cast<int32_t>(device->window.surfaceWidth) &&
                                              device->CurrentOutput->height > static_cast<int32_t>(device->window.surfaceHeight));
                    device->ApplyCas(device->CurrentOutput, source, sourceUv, presentRect, sharpenOnly);
                } else if (!g_casUnsupportedShown) {
                    g_casUnsupportedShown = true;
                    EmuHost::showKeyedMessage(
                        "CASUnsupported",
                        "CAS is not available, your graphics driver does not support the required functionality.",
                        10.0f);
                }
            }
        }

        // The output is read from the device again, since the blur and sharpening passes above
        // have run in the meantime.
        const bool presenting = merged && device->CurrentOutput;
        // Both hints must be set before the present begins and hold for that one present. They are
        // given only for display shader 0, and are cleared right after on whichever device is then
        // current.
        device->presentCoversWindow = presenting && tvShader == 0 && PresentCoversWindow(*device, presentRect);
        device->presentOpaqueArea = presenting && tvShader == 0 ? presentRect : GSRectF{};
        const bool begun = BeginPresentFrame(false);
        // A device lost there is gone, and its replacement is the current one.
        if (GSDevice* current = GSGetCurrentDevice()) {
            current->presentCoversWindow = false;
            current->presentOpaqueArea = GSRectF{};
        }
        if (begun) {
            // A reopen inside BeginPresentFrame returns false, so the device
            // is still the one read above.
            if (presenting && blurInPresent) {
                device->PresentBlurredOutput(presentRect);
            } else if (presenting) {
                const float time = static_cast<float>(HiResTimer::ticksToSeconds(HiResTimer::now() - ShaderTimeStart));
                // A blurred picture is filtered even when the present filter is off. The
                // texel-for-texel exception holds only for shader 0.
                const bool linear = (ActiveGSConfig.PresentFilter != 0 || blurApplied) &&
                                    !(tvShader == 0 && PresentsTexelForTexel(*device->CurrentOutput, sourceUv, presentRect));
                device->PresentTextureRect(device->CurrentOutput, sourceUv, nullptr, presentRect,
                                           static_cast<DisplayShader>(tvShader), time, linear);
            }
            device->FinishPresent();
            ImGuiShim::newFrame();
            device->TakeAccumulatedGpuTime();
            device->TakePipelineStatistics();
        }
    }
    // Reached whether or not a present took place, so a skipped or blank frame still runs the
    // capture step and then the transfer images.
    OnVSyncCaptures();
    OnVSyncTransferImages();
}
