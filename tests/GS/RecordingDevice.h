// A GS device for tests: textures keep their pixels in host memory (uploads,
// maps and readbacks work), every slot call is logged by name, texture
// creation and BeginPresent fail or answer "lost" on script, and
// StretchRectConvert runs COPY and TRANSPARENCY_FILTER on the CPU (nearest)
// so that capture tests see pixels.
#pragma once

#include "Renderers/Common/GSDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Keeps level 0 alone, as tightly packed rows in `pixels`. The counters and `refuseMap` are open
// to tests, which read or set them directly.
class RecordingTexture final : public GSTexture {
public:
    // Sizes below 1 become 1, so there is always at least one texel to point at. The level count
    // is stored as given, though no memory is set aside for levels past 0.
    RecordingTexture(uint8_t usage_, int32_t w, int32_t h, int32_t levels, PixelFormat f, int* alive_)
        : alive(alive_)
    {
        width = std::max(w, 1);
        height = std::max(h, 1);
        mipLevels = levels;
        usage = usage_;
        format = f;
        pixels.assign(static_cast<size_t>(width) * height * BytesPerPixel(), 0);
        if (alive)
            ++*alive;
    }
    ~RecordingTexture() override
    {
        if (alive)
            --*alive;
    }

    size_t BytesPerPixel() const { return static_cast<size_t>(GetCompressedBytesPerBlock(format)); }
    uint32_t Pitch() const { return static_cast<uint32_t>(width * BytesPerPixel()); }
    // Does no bounds check: callers test the rectangle with Inside or clamp the coordinates first.
    uint8_t* At(int32_t x, int32_t y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * BytesPerPixel(); }
    // Reads the texel's raw bytes into the low end of the word. Formats narrower than 4 bytes
    // leave the upper bytes zero, so a two-byte texel 0x1234 comes back as 0x00001234 on a
    // little-endian host.
    uint32_t Pixel32(int32_t x, int32_t y)
    {
        uint32_t v = 0;
        std::memcpy(&v, At(x, y), std::min<size_t>(4, BytesPerPixel()));
        return v;
    }
    // The right and bottom edges are exclusive, so x1 may equal the width. An empty rectangle
    // within the bounds passes and the copy loops then do nothing; a reversed one is refused.
    bool Inside(const GSRect& r) const
    {
        return r.x0 >= 0 && r.y0 >= 0 && r.x1 <= width && r.y1 <= height && r.x0 <= r.x1 && r.y0 <= r.y1;
    }

    // There is no graphics API object behind the texture, so it is its own handle.
    void* GetApiHandle() const override { return const_cast<RecordingTexture*>(this); }
    bool UploadRect(const GSRect& r, const void* data, uint32_t pitch, int32_t level) override
    {
        // Counted before the checks, so refused uploads show up in `uploads` too.
        uploads++;
        // Levels past 0 report success and store nothing, while a level 0 rectangle outside the
        // texture fails.
        if (level != 0 || !Inside(r))
            return level != 0;
        const size_t rowBytes = static_cast<size_t>(r.Width()) * BytesPerPixel();
        // `data` starts at the rectangle's own corner, not the texture's. For a rectangle from (2,
        // 3) to (6, 5), row 4 is read at data + pitch and written at texel (2, 4).
        for (int32_t y = r.y0; y < r.y1; y++)
            std::memcpy(At(r.x0, y), static_cast<const uint8_t*>(data) + static_cast<size_t>(y - r.y0) * pitch,
                        rowBytes);
        mipState = 1;
        return true;
    }
    bool MapForWrite(Mapping& out, const GSRect& r, int32_t level) override
    {
        if (refuseMap || level != 0 || !Inside(r))
            return false;
        // Points straight into `pixels`, so writes take effect at once and Unmap has nothing to
        // move. The pitch is that of the whole texture, whatever the width of the rectangle.
        out.bits = At(r.x0, r.y0);
        out.pitch = Pitch();
        maps++;
        mipState = 1;
        return true;
    }
    void Unmap() override { unmaps++; }
    void BuildMipmaps() override { mipBuilds++; }

    std::vector<uint8_t> pixels;
    // The device's counter, not owned. It may be null; otherwise it must outlive the texture,
    // whose destructor writes to it.
    int* alive;
    bool refuseMap = false;
    int uploads = 0, maps = 0, unmaps = 0, mipBuilds = 0;
};

// Copies land in `data` at once, yet `needsFlush` is still raised, so callers go through the same
// copy, flush and map steps as with a device that works later.
class RecordingReadback final : public GSDownloadTexture {
public:
    RecordingReadback(uint32_t w, uint32_t h, GSTexture::PixelFormat f, int* alive_)
        : GSDownloadTexture(w, h, f), alive(alive_)
    {
        bytesPerPixel = static_cast<uint32_t>(GSTexture::GetCompressedBytesPerBlock(f));
        data.assign(static_cast<size_t>(w) * h * bytesPerPixel, 0);
        if (alive)
            ++*alive;
    }
    ~RecordingReadback() override
    {
        if (alive)
            --*alive;
    }

    void CopyFromDeviceTexture(const GSRect& destination, GSTexture* source, const GSRect& sourceRect, uint32_t,
                               bool) override
    {
        // Only the corner of `destination` counts; the size comes from `sourceRect`. A copy that
        // doesn't fit on either side is dropped whole and leaves `needsFlush` as it was.
        auto* src = static_cast<RecordingTexture*>(source);
        if (!src->Inside(sourceRect) || destination.x0 < 0 || destination.y0 < 0 ||
            static_cast<uint32_t>(destination.x0 + sourceRect.Width()) > width ||
            static_cast<uint32_t>(destination.y0 + sourceRect.Height()) > height)
            return;
        // Both sides are stepped with the readback's texel size, so the source must use a format
        // of the same size.
        for (int32_t y = 0; y < sourceRect.Height(); y++)
            std::memcpy(&data[(static_cast<size_t>(destination.y0 + y) * width + destination.x0) * bytesPerPixel],
                        src->At(sourceRect.x0, sourceRect.y0 + y), static_cast<size_t>(sourceRect.Width()) * bytesPerPixel);
        needsFlush = true;
    }
    // Ignores the rectangle and maps everything, so a caller finds its texels by adding y *
    // mappedPitch and the x offset itself. The pointer is good until UnmapReadback.
    bool MapReadback(const GSRect&) override
    {
        if (refuseMap)
            return false;
        mapped = data.data();
        mappedPitch = width * bytesPerPixel;
        return true;
    }
    void UnmapReadback() override { mapped = nullptr; }
    void FlushCopy() override { needsFlush = false; }

    std::vector<uint8_t> data;
    uint32_t bytesPerPixel;
    int* alive;
    bool refuseMap = false;
};

// The texture pointers tell which textures took part. They don't keep them alive, so a test may
// compare them later but should read through them only while it knows the textures still exist.
struct RecordedStretch {
    GSTexture* source;
    GSRectF sourceRect;
    GSTexture* destination;
    GSRectF destinationRect;
    ConvertCopyWord word;
    bool linear;
};

class RecordingTexture;
// The readback conversions on the CPU; defined at the end of this file.
inline bool RecordingCpuConvert(RecordingTexture* src, const GSRectF& s, RecordingTexture* dst, const GSRectF& d,
                                ShaderConvert shader);

// Nearest sampling, along one axis: the source texel under the centre of
// destination pixel `pixel` when destination span [d0, d0 + dSize) shows
// source span [s0, s0 + sSize) (normalised) of a source `texels` wide.
inline int32_t RecordingNearestTexel(int32_t pixel, float d0, float dSize, float s0, float sSize, int32_t texels)
{
    // With 4 texels shown whole across 8 pixels, pixel 3 has its centre at 3.5, u is 3.5 / 8 =
    // 0.4375, and 0.4375 * 4 = 1.75 picks texel 1. A negative `sSize` mirrors the picture. `dSize`
    // must not be zero; the callers' loops don't run for an empty span.
    const float u = s0 + (pixel + 0.5f - d0) / dSize * sSize;
    return std::clamp(static_cast<int32_t>(std::floor(u * texels)), 0, texels - 1);
}

// The source columns of destination columns [x0, x1): the same on every row.
inline std::vector<int32_t> RecordingNearestColumns(const GSRectF& s, const GSRectF& d, int32_t x0, int32_t x1,
                                                    int32_t texels)
{
    // A reversed range gives an empty list; without the max its negative length would turn into a
    // huge size.
    std::vector<int32_t> columns(static_cast<size_t>(std::max(0, x1 - x0)));
    for (int32_t x = x0; x < x1; x++)
        columns[static_cast<size_t>(x - x0)] = RecordingNearestTexel(x, d.x0, d.Width(), s.x0, s.Width(), texels);
    return columns;
}

// An override logs its name first, then keeps its arguments, does the pixel work on the CPU, or
// both. Textures are cast to RecordingTexture unchecked, so those handed to the pixel-working
// calls must come from a device of this kind. Drawing calls mark their destination valid even
// where no pixel was computed.
class RecordingDevice : public GSDevice {
public:
    RecordingDevice()
    {
        features.maxTextureSize = 8192;
        features.preferUnusedTextures = 1;
    }
    ~RecordingDevice() override
    {
        // The base destroys what is pooled; count it before the counters go.
        ReleaseHeldTexture();
        ReleaseHelperTextures();
        PurgePool();
    }

    // ---- Script ----
    int failCreates = 0;        // the next n CreateTextureObject calls fail
    // With passCreates = 2 and failCreates = 1, the first two calls succeed, the third fails and
    // the fourth succeeds again.
    int passCreates = 0;        // ... after this many more succeed
    bool failAllCreates = false;
    bool refuseReadback = false;
    PresentResult presentAnswer = PresentResult::OK;
    bool presentsConvert = false;  // the present may draw the blur's vertical pass

    // ---- What was asked ----
    std::vector<std::string> calls;
    std::vector<RecordedStretch> stretches;
    // Objects that exist, not objects in use: a texture waiting in the pool is still counted. The
    // textures and readbacks hold pointers to these two counters, so they must be gone before the
    // device is.
    int texturesAlive = 0;
    int readbacksAlive = 0;
    int creates = 0;

    bool logCalls = true;  // off for benches

    bool beganCoveringWindow = false;  // presentCoversWindow at the last BeginPresent
    GSRectF beganOpaqueArea{};         // presentOpaqueArea then

    size_t CountCalls(const std::string& name) const { return std::count(calls.begin(), calls.end(), name); }
    void Log(const char* name)
    {
        if (logCalls)
            calls.emplace_back(name);
    }
    // Drops what was asked so far: a host that runs input after input on one
    // device keeps only the last input's record.
    void ForgetRecords()
    {
        // The creation and alive counters and the scripted answers stay as they are.
        calls.clear();
        stretches.clear();
        interlacePasses.clear();
        clutWrites.clear();
    }

    GSTexture* CreateTextureObject(uint8_t usage, int32_t width, int32_t height, int32_t levels,
                                   GSTexture::PixelFormat format) override
    {
        Log("CreateTextureObject");
        // Taken before the countdown, so the last permitted call still passes.
        const bool passes = passCreates > 0;
        passCreates = std::max(passCreates - 1, 0);
        // A scripted failure is logged but not added to `creates`. While failAllCreates is set,
        // the two countdowns keep running.
        if (failAllCreates || (!passes && failCreates > 0)) {
            failCreates = std::max(failCreates - 1, 0);
            return nullptr;
        }
        creates++;
        return new RecordingTexture(usage, width, height, levels, format, &texturesAlive);
    }
    void MergeDisplayCircuits(GSTexture* const[3], const GSRectF[3], GSTexture* destination, const GSRectF[3],
                              uint64_t, uint64_t, uint32_t, bool) override
    {
        // No pixels are made here; FrontEndDevice overrides this to compose them.
        Log("MergeDisplayCircuits");
        MarkDrawn(destination);
    }
    void ApplyInterlaceFilter(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                              const GSRectF& destinationRect, uint32_t shader, bool linear,
                              const float constants[4]) override
    {
        Log("ApplyInterlaceFilter");
        // The constants are copied one by one, since the array belongs to the caller.
        interlacePasses.push_back({source, sourceRect, destination, destinationRect, shader, linear,
                                   {constants[0], constants[1], constants[2], constants[3]}});
        MarkDrawn(destination);
    }
    void ApplyFxaaPass(GSTexture*, GSTexture* destination) override
    {
        Log("ApplyFxaaPass");
        MarkDrawn(destination);
    }
    void ApplyShadeBoostPass(GSTexture*, GSTexture* destination, const float parameters[4]) override
    {
        Log("ApplyShadeBoostPass");
        // Keeps the parameters of the latest pass, overwriting earlier ones.
        std::copy(parameters, parameters + 4, shadeBoost);
        MarkDrawn(destination);
    }
    bool ApplyCasPass(GSTexture*, GSTexture* destination, bool, const CasConstants& constants) override
    {
        Log("ApplyCasPass");
        cas = constants;
        MarkDrawn(destination);
        // The destination has been marked drawn by now, even when the scripted answer is false.
        return casAnswer;
    }
    void StretchRectConvert(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                            const GSRectF& destinationRect, ConvertCopyWord word, bool linear) override
    {
        Log("StretchRectConvert");
        // Recorded before any pixel work, so a stretch the CPU paths can't carry out is still seen
        // by the test.
        stretches.push_back({source, sourceRect, destination, destinationRect, word, linear});
        // The word packs the shader together with the channel write mask. CpuCopy honours that
        // mask; RecordingCpuConvert isn't given one and writes whole texels. The `linear` flag is
        // recorded, but sampling is nearest on both paths.
        const ShaderConvert shader = ConvertCopyShader(word);
        if (shader == ShaderConvert::COPY || shader == ShaderConvert::TRANSPARENCY_FILTER)
            CpuCopy(static_cast<RecordingTexture*>(source), sourceRect, static_cast<RecordingTexture*>(destination),
                    destinationRect, ConvertCopyWriteMask(word), shader == ShaderConvert::TRANSPARENCY_FILTER);
        else
            RecordingCpuConvert(static_cast<RecordingTexture*>(source), sourceRect,
                                static_cast<RecordingTexture*>(destination), destinationRect, shader);
        MarkDrawn(destination);
    }
    RenderAPI GetRenderApiId() const override { return api; }
    bool HasWindowSurface() const override { return true; }
    void ReleaseWindowSurface() override { Log("ReleaseWindowSurface"); }
    bool ChangeWindow() override
    {
        Log("ChangeWindow");
        return true;
    }
    void ResizeWindow(int32_t w, int32_t h, float scale) override
    {
        Log("ResizeWindow");
        // Stored in `window`, so code that reads the surface size back sees the new one.
        window.surfaceWidth = static_cast<uint32_t>(w);
        window.surfaceHeight = static_cast<uint32_t>(h);
        window.surfaceScale = scale;
    }
    bool HasExclusiveFullscreenMode() const override { return false; }
    PresentResult BeginPresent(bool frameSkip) override
    {
        Log("BeginPresent");
        // Snapshots, because the live values may have changed by the time a test looks.
        beganCoveringWindow = presentCoversWindow;
        beganOpaqueArea = presentOpaqueArea;
        // A skipped frame wins over the scripted answer.
        return frameSkip ? PresentResult::FrameSkipped : presentAnswer;
    }
    void FinishPresent() override { Log("FinishPresent"); }
    void SetVSyncMode(VSyncMode mode, bool throttle) override
    {
        Log("SetVSyncMode");
        vsyncMode = mode;
        allowPresentThrottle = throttle;
    }
    std::string DescribeDriver() const override { return "Recording device"; }
    bool EnableGpuTiming(bool) override { return false; }
    bool EnablePipelineStatistics(bool) override { return false; }
    void BeginDebugGroup(const char*, ...) override { Log("BeginDebugGroup"); }
    void EndDebugGroup() override { Log("EndDebugGroup"); }
    void AddDebugMarker(int32_t, const char*, ...) override { Log("AddDebugMarker"); }
    std::unique_ptr<GSDownloadTexture> CreateReadbackTexture(uint32_t width, uint32_t height,
                                                             GSTexture::PixelFormat format) override
    {
        Log("CreateReadbackTexture");
        if (refuseReadback)
            return nullptr;
        // The readback belongs to the caller but counts itself down through this device, so it has
        // to be destroyed first.
        return std::make_unique<RecordingReadback>(width, height, format, &readbacksAlive);
    }
    void CopyTextureRect(GSTexture* source, GSTexture* destination, const GSRect& r, uint32_t dx,
                         uint32_t dy) override
    {
        Log("CopyTextureRect");
        // True for a copy of the full source onto a destination of the same size at the origin.
        const bool whole = r == source->Rect() && source->width == destination->width &&
                           source->height == destination->height && dx == 0 && dy == 0;
        // A cleared source may have its clear still pending, with `pixels` not yet showing it.
        // When TakeOverClearState accepts, the copy is done without touching a texel.
        if (source->state == GSTexture::ContentState::Cleared && TakeOverClearState(source, destination, whole))
            return;
        ReleaseIfHeld(destination);
        auto* src = static_cast<RecordingTexture*>(source);
        auto* dst = static_cast<RecordingTexture*>(destination);
        const GSRect to = {static_cast<int32_t>(dx), static_cast<int32_t>(dy),
                           static_cast<int32_t>(dx) + r.Width(), static_cast<int32_t>(dy) + r.Height()};
        // A copy that leaves either texture, or joins texels of different sizes, moves nothing,
        // but the destination is still marked valid below.
        if (src->Inside(r) && dst->Inside(to) && src->BytesPerPixel() == dst->BytesPerPixel()) {
            for (int32_t y = 0; y < r.Height(); y++)
                std::memcpy(dst->At(to.x0, to.y0 + y), src->At(r.x0, r.y0 + y),
                            static_cast<size_t>(r.Width()) * src->BytesPerPixel());
        }
        MarkDrawn(destination);
    }
    bool PresentsConvert() const override { return presentsConvert; }
    void PresentConvertRect(GSTexture*, const GSRectF&, ShaderConvert) override { Log("PresentConvertRect"); }
    void PresentTextureRect(GSTexture*, const GSRectF&, GSTexture*, const GSRectF&, DisplayShader, float,
                            bool linear) override
    {
        Log("PresentTextureRect");
        presentLinear = linear;
    }
    void WriteClutToTexture(GSTexture* source, float scale, int32_t offsetX, int32_t offsetY, GSTexture* target,
                            int32_t entryOffset, int32_t count, uint32_t csm) override
    {
        Log("WriteClutToTexture");
        // Recorded before the format check, so writes with unsuitable textures appear in the list
        // as well.
        clutWrites.push_back({source, target, scale, offsetX, offsetY, entryOffset, count, csm});
        // The CLUT shaders' reading of the image, nearest and clamped.
        auto* src = static_cast<RecordingTexture*>(source);
        auto* dst = static_cast<RecordingTexture*>(target);
        if (src->BytesPerPixel() != 4 || dst->BytesPerPixel() != 4)
            return;
        for (int32_t i = 0; i < std::min(count, dst->width); i++) {
            uint32_t index = static_cast<uint32_t>(i + entryOffset);
            int32_t px, py;
            // Entries past the end of a 256-entry table stay in its last group of 16: with
            // entryOffset 16, i = 250 gives 266, which becomes 240 + 10 = 250.
            if (count == 256 && index > 255)
                index = 240 + (index & 15);
            if (csm & 1) {
                // CSM 1: the CLUT lies in one row.
                px = static_cast<int32_t>(index);
                py = 0;
            } else if (count == 16) {
                // Sixteen entries form two rows of eight: index 11 is at (3, 1).
                px = static_cast<int32_t>(index % 8);
                py = static_cast<int32_t>(index / 8);
            } else {
                // The 256 entries lie in blocks of 32, each 16 wide and 2 high, and filled in
                // groups of eight: left top, left bottom, right top, right bottom. Index 20 is in
                // group 2 and lands at (12, 0); index 45 is in group 1 of the second block and
                // lands at (5, 3).
                const uint32_t subgroup = (index / 8) % 4;
                px = static_cast<int32_t>(index % 8 + (subgroup >= 2 ? 8 : 0));
                py = static_cast<int32_t>((index / 32) * 2 + subgroup % 2);
            }
            // Offset and entry position are in unscaled pixels and are added before scaling:
            // offset 10 and px 5 at scale 2 read column 30.
            const int32_t sx = std::clamp(static_cast<int32_t>(std::floor((offsetX + px) * scale)), 0, src->width - 1);
            const int32_t sy = std::clamp(static_cast<int32_t>(std::floor((offsetY + py) * scale)), 0, src->height - 1);
            std::memcpy(dst->At(i, 0), src->At(sx, sy), 4);
        }
    }
    void ConvertToPaletteIndexTexture(GSTexture*, float, int32_t, int32_t, uint32_t, uint32_t, GSTexture*,
                                      uint32_t) override
    {
        Log("ConvertToPaletteIndexTexture");
    }
    void DownsampleTextureFiltered(GSTexture*, GSTexture*, uint32_t, const int32_t[2], const GSRectF&) override
    {
        Log("DownsampleTextureFiltered");
    }
    void ExecuteHardwareDraw(HWDrawSetup& setup) override
    {
        Log("ExecuteHardwareDraw");
        // The draw itself leaves no pixels and marks no target. A test that needs either, or wants
        // to inspect the setup while its pointers still hold, does so in this hook.
        if (onHardwareDraw)
            onHardwareDraw(setup);
    }
    std::function<void(const HWDrawSetup&)> onHardwareDraw;
    void FlushSamplerCache() override { Log("FlushSamplerCache"); }

    struct InterlacePass {
        GSTexture* source;
        GSRectF sourceRect;
        GSTexture* destination;
        GSRectF destinationRect;
        uint32_t shader;
        bool linear;
        float constants[4];
    };
    std::vector<InterlacePass> interlacePasses;
    struct ClutWrite {
        GSTexture *source, *target;
        float scale;
        int32_t offsetX, offsetY, entryOffset, count;
        uint32_t csm;
    };
    std::vector<ClutWrite> clutWrites;
    bool presentLinear = false;  // the filter of the last present
    float shadeBoost[4] = {};
    CasConstants cas = {};
    bool casAnswer = true;
    RenderAPI api = RenderAPI::OpenGL;

protected:
    // A drawn target holds valid pixels, as a back end leaves it.
    static void MarkDrawn(GSTexture* t)
    {
        // Null is let through, as a pass may be logged without a destination.
        if (t)
            t->state = GSTexture::ContentState::Valid;
    }

    // Copies 4-byte texels from a normalised source rectangle to a destination rectangle in
    // pixels, clipped to the texture. Bit c of `mask` lets byte c be written, and `opaque`
    // replaces the alpha byte with 0xFF. Null textures, other texel sizes and empty areas are
    // passed over in silence, which callers with optional sources rely on.
    static void CpuCopy(RecordingTexture* src, const GSRectF& s, RecordingTexture* dst, const GSRectF& d,
                        uint32_t mask, bool opaque)
    {
        if (!src || !dst || src->BytesPerPixel() != 4 || dst->BytesPerPixel() != 4)
            return;
        // Fractional edges are cut toward zero, so a right edge of 7.9 ends before pixel 7.
        const int32_t x0 = std::max(0, static_cast<int32_t>(d.x0)), x1 = std::min(dst->width, static_cast<int32_t>(d.x1));
        const int32_t y0 = std::max(0, static_cast<int32_t>(d.y0)), y1 = std::min(dst->height, static_cast<int32_t>(d.y1));
        if (x0 >= x1 || y0 >= y1)
            return;
        // The columns are found once; a row of consecutive ones from another
        // texture is one copy (a target of thousands of pixels a side took
        // seconds pixel by pixel).
        const std::vector<int32_t> columns = RecordingNearestColumns(s, d, x0, x1, src->width);
        // The one-memcpy path needs all four channels unaltered, and two different textures,
        // because memcpy must not be given overlapping memory.
        bool consecutive = src != dst && mask == 0xF && !opaque;
        for (size_t i = 1; consecutive && i < columns.size(); i++)
            consecutive = columns[i] == columns[i - 1] + 1;
        for (int32_t y = y0; y < y1; y++) {
            const int32_t sy = RecordingNearestTexel(y, d.y0, d.Height(), s.y0, s.Height(), src->height);
            uint8_t* out = dst->At(x0, y);
            if (consecutive) {
                std::memcpy(out, src->At(columns[0], sy), columns.size() * 4);
                continue;
            }
            // One source row serves the whole destination row; `columns` then picks the texels,
            // which may repeat, skip or run backwards.
            const uint8_t* row = src->At(0, sy);
            for (const int32_t sx : columns) {
                const uint8_t* in = row + static_cast<size_t>(sx) * 4;
                for (int c = 0; c < 4; c++) {
                    // A mask of 0x7 writes the three colour bytes and keeps the destination's
                    // alpha, even when `opaque` is set.
                    if (mask & (1u << c))
                        out[c] = (opaque && c == 3) ? 0xFF : in[c];
                }
                out += 4;
            }
        }
    }
};

// ---- Texture-cache readback conversions (nearest) ----
// Depth texels are floats, z / 2^32, as the back ends keep them.
inline uint32_t RecordingDepthToU32(float d)
{
    // Double holds the product exactly, and also 4294967295, which a float would round up to 2^32.
    // A depth of 0.5 gives 0x80000000. The clamps matter because converting an out-of-range value
    // to uint32_t is undefined.
    const double z = static_cast<double>(d) * 4294967296.0;
    return z <= 0 ? 0u : z >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(z);
}

// Returns false, with nothing written, for null textures, a source that isn't 4 bytes a texel, or
// a shader outside the list below. The destination may be narrower than 4 bytes.
inline bool RecordingCpuConvert(RecordingTexture* src, const GSRectF& s, RecordingTexture* dst, const GSRectF& d,
                                ShaderConvert shader)
{
    if (!src || !dst || src->BytesPerPixel() != 4)
        return false;
    if (shader != ShaderConvert::RGB5A1_TO_16_BITS && shader != ShaderConvert::DEPTH32_TO_32_BITS &&
        shader != ShaderConvert::DEPTH32_TO_16_BITS && shader != ShaderConvert::RTA_DECORRECTION &&
        shader != ShaderConvert::RGBA8_TO_DEPTH32 && shader != ShaderConvert::RGBA8_TO_DEPTH24 &&
        shader != ShaderConvert::RGB5A1_TO_DEPTH16 && shader != ShaderConvert::DEPTH_COPY)
        return false;
    // No early return is needed for an area clipped to nothing: the column list comes back empty
    // and the loops don't run.
    const int32_t x0 = std::max(0, static_cast<int32_t>(d.x0)), x1 = std::min(dst->width, static_cast<int32_t>(d.x1));
    const int32_t y0 = std::max(0, static_cast<int32_t>(d.y0)), y1 = std::min(dst->height, static_cast<int32_t>(d.y1));
    const std::vector<int32_t> columns = RecordingNearestColumns(s, d, x0, x1, src->width);
    for (int32_t y = y0; y < y1; y++) {
        const int32_t sy = RecordingNearestTexel(y, d.y0, d.Height(), s.y0, s.Height(), src->height);
        for (int32_t x = x0; x < x1; x++) {
            // The same 32 bits are held as an integer and, through memcpy, as a float; each case
            // uses the view that fits its source.
            const uint32_t in = src->Pixel32(columns[static_cast<size_t>(x - x0)], sy);
            float depth;
            std::memcpy(&depth, &in, 4);
            uint32_t out = 0;
            switch (shader) {
            case ShaderConvert::RGB5A1_TO_16_BITS:
                // Keeps the top 5 bits of each colour byte and the top bit of alpha: 0x80F80008
                // gives 1 for red, 0 for green, 31 for blue and the alpha bit, packed as 0xFC01.
                out = ((in >> 3) & 0x1F) | (((in >> 11) & 0x1F) << 5) | (((in >> 19) & 0x1F) << 10) |
                      ((in >> 31) << 15);
                break;
            case ShaderConvert::DEPTH32_TO_32_BITS: out = RecordingDepthToU32(depth); break;
            // Takes the low half of the integer depth, not a scaled value: 0x00012345 becomes
            // 0x2345.
            case ShaderConvert::DEPTH32_TO_16_BITS: out = RecordingDepthToU32(depth) & 0xFFFF; break;
            // Colour into depth: the z value over 2^32 as a float.
            case ShaderConvert::RGBA8_TO_DEPTH32: depth = static_cast<float>(in / 4294967296.0); std::memcpy(&out, &depth, 4); break;
            case ShaderConvert::RGBA8_TO_DEPTH24:
                // The top byte is dropped. The 24 bits left fit a float exactly, so
                // DEPTH32_TO_32_BITS returns them unchanged, whereas a full 32-bit value may be
                // rounded.
                depth = static_cast<float>((in & 0xFFFFFF) / 4294967296.0);
                std::memcpy(&out, &depth, 4);
                break;
            // Packs as RGB5A1_TO_16_BITS does, then stores the 16-bit result as a depth, so that
            // DEPTH32_TO_16_BITS gives the same number back.
            case ShaderConvert::RGB5A1_TO_DEPTH16: {
                const uint32_t z = ((in >> 3) & 0x1F) | (((in >> 11) & 0x1F) << 5) | (((in >> 19) & 0x1F) << 10) |
                                   ((in >> 31) << 15);
                depth = static_cast<float>(z / 4294967296.0);
                std::memcpy(&out, &depth, 4);
                break;
            }
            // Moves the raw bits, so no depth value is rounded on the way.
            case ShaderConvert::DEPTH_COPY: out = in; break;
            // The list at the top lets just one other shader through to here, RTA_DECORRECTION.
            // Alpha 0xFF gives (255 * 128 + 127) / 255 = 128, and 0x80 gives 64; the colour bytes
            // are kept.
            default: {
                // Corrected alpha is a x 255 / 128; take it back to the GS range.
                const uint32_t a = (((in >> 24) * 128u) + 127u) / 255u;
                out = (in & 0x00FFFFFF) | (a << 24);
                break;
            }
            }
            // A two-byte destination takes the low half of `out`, which on a little-endian host is
            // where the 16-bit results are.
            std::memcpy(dst->At(x, y), &out, std::min<size_t>(4, dst->BytesPerPixel()));
        }
    }
    return true;
}

// ---- The GS front end's device ----
// A recording device the front end's factories make: its open can be made to
// fail, its maximum texture size chosen, and its merge is done on the CPU for
// whole-frame tests (the background, then the last circuit given over it,
// nearest, without blending).
class FrontEndDevice final : public RecordingDevice {
public:
    explicit FrontEndDevice(RenderAPI renderApi) { api = renderApi; }
    // Make does the matching increment, not the constructor, so `alive` is right for devices that
    // come from Make.
    ~FrontEndDevice() override { --alive; }

    // Static because the front end makes and owns the device, so a test has to set the script
    // before one exists. The values carry over from test to test until they are set again.
    static inline int alive = 0;
    static inline int made = 0;
    // Works once: the open that fails clears it. `nextMaxTextureSize`, by contrast, applies to
    // each device made until it is changed.
    static inline bool failNextOpen = false;
    static inline int32_t nextMaxTextureSize = 8192;
    static inline RenderAPI lastApi = RenderAPI::None;
    // Ends the UI frame as a back end's present does; set by the tests that
    // run whole vsyncs.
    static inline void (*endUiFrame)() = nullptr;
    static inline bool pixelWork = true;  // off for benches: no CPU merge or copies

    static std::unique_ptr<GSDevice> Make(RenderAPI renderApi)
    {
        auto device = std::make_unique<FrontEndDevice>(renderApi);
        // Replaces the limit set by the base constructor. The window size is filled in by hand
        // too, as no real window supplies one.
        device->features.maxTextureSize = nextMaxTextureSize;
        device->window.surfaceWidth = 640;
        device->window.surfaceHeight = 480;
        lastApi = renderApi;
        ++alive;
        ++made;
        return device;
    }

    bool OpenDevice(VSyncMode mode, bool throttle) override
    {
        // Logged ahead of the scripted failure, so a failed open leaves a trace, though the base
        // open never runs.
        Log("OpenDevice");
        if (failNextOpen) {
            failNextOpen = false;
            return false;
        }
        return GSDevice::OpenDevice(mode, throttle);
    }
    void StretchRectConvert(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                            const GSRectF& destinationRect, ConvertCopyWord word, bool linear) override
    {
        // With pixelWork off the stretch is neither logged nor recorded; the destination is just
        // marked valid so that later steps accept it.
        if (pixelWork)
            RecordingDevice::StretchRectConvert(source, sourceRect, destination, destinationRect, word, linear);
        else if (destination)
            destination->state = GSTexture::ContentState::Valid;
    }
    void FinishPresent() override
    {
        // The base logs the present before the hook runs, so whatever the hook triggers comes
        // after it in `calls`.
        RecordingDevice::FinishPresent();
        if (endUiFrame)
            endUiFrame();
    }
    void CloseDevice() override
    {
        Log("CloseDevice");
        GSDevice::CloseDevice();
    }
    void MergeDisplayCircuits(GSTexture* const sources[3], const GSRectF sourceRects[3], GSTexture* destination,
                              const GSRectF destinationRects[3], uint64_t pmode, uint64_t extbuf,
                              uint32_t background, bool linear) override
    {
        // Logs the call and marks the destination before the early return, so both happen with
        // pixelWork off as well.
        RecordingDevice::MergeDisplayCircuits(sources, sourceRects, destination, destinationRects, pmode, extbuf,
                                              background, linear);
        auto* out = static_cast<RecordingTexture*>(destination);
        if (!pixelWork || !out || out->BytesPerPixel() != 4)
            return;
        for (int32_t y = 0; y < out->height; y++)
            for (int32_t x = 0; x < out->width; x++)
                std::memcpy(out->At(x, y), &background, 4);
        // Circuit 1 is drawn last and covers circuit 0 where they overlap. A circuit that is off
        // can be passed as null, which CpuCopy skips. The third source, `pmode` and `extbuf` have
        // no effect on these pixels.
        for (int i = 0; i < 2; i++)
            CpuCopy(static_cast<RecordingTexture*>(sources[i]), sourceRects[i], out, destinationRects[i], 0xF, false);
    }
};
