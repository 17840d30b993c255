// Random GIF streams through the source and target selection, built with the
// address and undefined-behaviour sanitizers: no texture past the size cap
// is asked of the device and no copy reads or writes outside a texture.
#include "GSActiveConfig.h"
#include "GSRandomGif.h"
#include "GSRendererHWSelectionSupport.h"

#include <gtest/gtest.h>

// LeakSanitizer looks this hook up by name, hence the C linkage, and ignores leaks whose stack
// matches the pattern.
extern "C" const char* __lsan_default_suppressions() { return "leak:CodeRegion.cpp\n"; }

namespace {

// The recording device that also checks every size and copy it is asked for.
class CheckingDevice final : public RecordingDevice {
public:
    // Counts a size that is past the cap or not positive, then still passes the request on, so one
    // bad size does not end the run and the total is judged at the end.
    GSTexture* CreateTextureObject(uint8_t usage, int32_t w, int32_t h, int32_t levels,
                                   GSTexture::PixelFormat format) override
    {
        if (w > features.maxTextureSize || h > features.maxTextureSize || w <= 0 || h <= 0)
            oversized++;
        return RecordingDevice::CreateTextureObject(usage, w, h, levels, format);
    }
    void CopyTextureRect(GSTexture* source, GSTexture* destination, const GSRect& r, uint32_t dx,
                         uint32_t dy) override
    {
        // A copy keeps its size, so the destination is r's width and height set down at (dx, dy).
        const GSRect to{static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dx) + r.Width(),
                        static_cast<int32_t>(dy) + r.Height()};
        if (!static_cast<RecordingTexture*>(source)->Inside(r) || !static_cast<RecordingTexture*>(destination)->Inside(to))
            outside++;
        RecordingDevice::CopyTextureRect(source, destination, r, dx, dy);
    }
    void StretchRectConvert(GSTexture* source, const GSRectF& s, GSTexture* destination, const GSRectF& d,
                            ConvertCopyWord word, bool linear) override
    {
        // Source edges are fractions of the texture and may be off by float rounding; destination
        // edges are pixels and get no slack.
        constexpr float kSlack = 1e-3f;
        if (s.x0 < -kSlack || s.y0 < -kSlack || s.x1 > 1 + kSlack || s.y1 > 1 + kSlack || d.x0 < 0 || d.y0 < 0 ||
            d.x1 > destination->width || d.y1 > destination->height)
            outside++;
        RecordingDevice::StretchRectConvert(source, s, destination, d, word, linear);
    }
    int oversized = 0, outside = 0;
};

TEST(GSRendererHWSelectionRobustness, RandomStreamsStayInsideTexturesAndTheCap)
{
    for (bool rearrange : {false, true}) {
        ConfigGuard guard;
        ActiveGSConfig.TargetRearrange = rearrange;
        ActiveGSConfig.TextureInsideTargetLevel = rearrange ? 1 : 0;
        ActiveGSConfig.DrawScalingMode = rearrange ? 3 : 0;
        auto owned = std::make_unique<CheckingDevice>();
        // Ownership moves away below, so this pointer is good just until the current device is
        // cleared; the counters are read before that.
        CheckingDevice* device = owned.get();
        device->features.maxTextureSize = 4096;
        device->logCalls = false;
        GSSetCurrentDevice(std::move(owned));
        {
            SelectingRenderer r;
            // Nothing reads the log in this run, so entries are not piled up over the 300 streams.
            r.keepLog = false;
            const auto privileged = std::make_unique<GSPrivilegedRegisters>();
            r.SetPrivilegedRegisters(privileged.get());
            for (uint32_t seed = 1; seed <= 300; seed++) {
                // Multiplying by 7 and adding the flag keeps the two passes on different seeds: 7,
                // 14, 21 against 8, 15, 22.
                const std::vector<uint8_t> s = gsrandom::Stream(seed * 7 + rearrange, 24);
                r.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
                r.FlushForReason(GSFlushIdle);
                if (seed % 5 == 0)
                    r.OnVSync(0, true, seed % 10 == 0);
                for (int kind = 0; kind < 2; kind++) {
                    FastList<GSTextureCache::Target*>& list = g_texture_cache->targets[kind];
                    // Index 0 ends the list.
                    for (uint16_t i = list.First(); i; i = list.Next(i)) {
                        const GSTextureCache::Target* t = list[i];
                        // The cap is in unscaled pixels, so it is multiplied by the scale before
                        // it is compared with the texture's real size.
                        const float cap = GSRendererHW::TargetSizeCap(t->scale) * t->scale;
                        ASSERT_LE(t->texture->width, cap) << seed;
                        ASSERT_LE(t->texture->height, cap) << seed;
                    }
                }
            }
            // Catches a run that passes because the streams hardly reached the selection.
            EXPECT_GT(r.selected, 100) << r.selected;
        }
        EXPECT_EQ(device->oversized, 0);
        EXPECT_EQ(device->outside, 0);
        GSSetCurrentDevice(nullptr);
    }
}

}  // namespace
