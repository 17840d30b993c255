// The device base: construction, the current device, window and vsync
// pacing, the name tables and the pure helpers of the interface.
#include "GSDevice.h"

#include "Assertions.h"
#include "EmuHost.h"
#include "GSLog.h"
#include "HiResTimer.h"
#include "HostFile.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Owns the current device. GSDeviceInUse is a raw copy of this pointer: GSSetCurrentDevice sets
// both, and the device's destructor clears the copy if it still points there.
std::unique_ptr<GSDevice> g_currentDevice;
GSDeviceClock g_clock = nullptr;


// Indexed by the ShaderConvert value, so the order must follow the enum. Names may repeat: entries
// 12 and 13 share one shader function, as do 14 and 15, and only the label table tells them apart.
constexpr const char* kShaderConvertNames[] = {
    "ps_copy", "ps_depth_copy", "ps_convert_rgb5a1_16bits", "ps_datm1", "ps_datm0", "ps_datm1_rta_correction",
    "ps_datm0_rta_correction", "ps_colclip_init", "ps_colclip_resolve", "ps_rta_correction", "ps_rta_decorrection",
    "ps_filter_transparency", "ps_convert_depth32_32bits", "ps_convert_depth32_32bits", "ps_convert_depth32_rgba8",
    "ps_convert_depth32_rgba8", "ps_convert_depth16_rgb5a1", "ps_convert_rgba8_depth32", "ps_convert_rgba8_depth24",
    "ps_convert_rgba8_depth16", "ps_convert_rgb5a1_depth16", "ps_convert_depth32_depth24", "ps_convert_primid_rgba8",
    "ps_downsample_copy", "ps_convert_rgba_8i", "ps_convert_rgb5a1_8i", "ps_convert_clut_4", "ps_convert_clut_8",
    "ps_yuv", "ps_gaussian_blur_h", "ps_gaussian_blur_v",
};
constexpr const char* kShaderConvertLabels[] = {
    "COPY", "DEPTH_COPY", "RGB5A1_TO_16_BITS", "DATM_1", "DATM_0", "DATM_1_RTA_CORRECTION", "DATM_0_RTA_CORRECTION",
    "COLCLIP_INIT", "COLCLIP_RESOLVE", "RTA_CORRECTION", "RTA_DECORRECTION", "TRANSPARENCY_FILTER",
    "DEPTH32_TO_16_BITS", "DEPTH32_TO_32_BITS", "DEPTH32_TO_RGBA8", "DEPTH32_TO_RGB8", "DEPTH16_TO_RGB5A1",
    "RGBA8_TO_DEPTH32", "RGBA8_TO_DEPTH24", "RGBA8_TO_DEPTH16", "RGB5A1_TO_DEPTH16", "DEPTH32_TO_DEPTH24",
    "PRIMID_TO_RGBA8", "DOWNSAMPLE_COPY", "RGBA_TO_8I", "RGB5A1_TO_8I", "CLUT_4", "CLUT_8", "YUV", "GAUSSIAN_BLUR_H",
    "GAUSSIAN_BLUR_V",
};
// Catches an enum value added without a table entry, but not two entries in the wrong order.
static_assert(std::size(kShaderConvertNames) == static_cast<size_t>(ShaderConvert::Count));
static_assert(std::size(kShaderConvertLabels) == static_cast<size_t>(ShaderConvert::Count));

constexpr const char* kDisplayShaderNames[] = {
    "ps_copy", "ps_filter_scanlines", "ps_filter_diagonal", "ps_filter_triangular", "ps_filter_complex",
    "ps_filter_lottes", "ps_4x_rgss", "ps_automagical_supersampling",
};
static_assert(std::size(kDisplayShaderNames) == static_cast<size_t>(DisplayShader::Count));

// Indexed by the RenderAPI value, 0 to 5. That enum has no Count, so no assertion ties the two
// together.
constexpr const char* kRenderApiNames[] = {"None", "D3D11", "Metal", "D3D12", "Vulkan", "OpenGL"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Leading decimal digits of text as an unsigned 32-bit value; false without
// a digit or above 4294967295.
bool ParseLeadingU32(std::string_view text, uint32_t* out)
{
    uint32_t value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        const uint32_t digit = static_cast<uint32_t>(text[i] - '0');
        // Tested before the multiplication, which would wrap: 429496729 followed by 5 gives
        // 4294967295, the largest value that fits, while a following 6 is refused.
        if (value > 429496729u || (value == 429496729u && digit > 5))
            return false;
        value = value * 10 + digit;
    }
    *out = value;
    // Whatever follows the digits is ignored, so "1920 " gives 1920. Text that starts with a space
    // or another non-digit fails.
    return i > 0;
}

// Returns text.size() when nothing but spaces is left, which callers test for before reading on.
size_t SkipSpaces(std::string_view text, size_t at)
{
    while (at < text.size() && IsSpace(text[at]))
        at++;
    return at;
}

} // namespace

GSDevice* GSGetCurrentDevice() { return g_currentDevice.get(); }

void GSSetCurrentDevice(std::unique_ptr<GSDevice> device)
{
    // The old device goes first, while nothing points at the new one yet.
    GSDeviceInUse = nullptr;
    // unique_ptr stores the new pointer before it deletes the old device. While the old destructor
    // runs, GSGetCurrentDevice therefore already returns the new device and GSDeviceInUse is null.
    g_currentDevice = std::move(device);
    GSDeviceInUse = g_currentDevice.get();
}

void ReturnTextureToCurrentDevice(GSTexture* texture)
{
    // A texture handle may outlive the device; with no pool to go back to, the texture is deleted
    // directly.
    if (GSDevice* device = GSGetCurrentDevice())
        device->ReturnToPool(texture);
    else
        delete texture;
}

void GSSetDeviceClock(GSDeviceClock clock) { g_clock = clock; }

// PaceVSync compares differences of this value with an interval computed from
// HiResTimer::frequency(), so a replacement clock has to count in the same ticks.
uint64_t GSDeviceNow() { return g_clock ? g_clock() : HiResTimer::now(); }

GSDevice::GSDevice() : name("Unknown"), features{}
{
    CreatePoolLists();
}

GSDevice::~GSDevice()
{
    // The base frees what a back end's close left behind, so that nothing
    // leaks when a device is deleted unclosed. The held helper goes first:
    // depth textures ask this device about it while they are destroyed.
    ReleaseHeldTexture();
    ReleaseHelperTextures();
    PurgePool();
    // Another device may have been installed by now, and its pointer must stay.
    if (GSDeviceInUse == this)
        GSDeviceInUse = nullptr;
}

void GSDevice::CreatePoolLists()
{
    texturePool.Reset(4);
    targetPool.Reset(4);
}

// The base only records the two values that PaceVSync reads, and it cannot fail.
bool GSDevice::OpenDevice(VSyncMode mode, bool allowThrottle)
{
    vsyncMode = mode;
    allowPresentThrottle = allowThrottle;
    return true;
}

void GSDevice::CloseDevice()
{
    // The UI layer's textures come back before the purge so that none is
    // left pointing at a destroyed texture.
    for (ImGuiShim::TextureRequest& r : ImGuiShim::textureRequests()) {
        if (!r.backendTexture)
            continue;
        ReturnToPool(static_cast<GSTexture*>(r.backendTexture));
        r.backendTexture = nullptr;
        r.textureId = nullptr;
        // A request that still has its pixels is queued again, so UpdateImGuiTextures rebuilds it
        // on the reopened device. Without pixels there is nothing to upload.
        r.status = r.pixels ? ImGuiShim::TextureStatus::WantCreate : ImGuiShim::TextureStatus::Destroyed;
    }
    ReleaseHelperTextures();
    PurgePool();
    // What the closed device measured is not the reopened one's.
    m_gpuTotals = {};
}

bool GSDevice::AcquireRenderWindow(bool recreate)
{
    std::optional<WindowInfo> info = EmuHost::acquireRenderWindow(recreate);
    if (!info) {
        GSErrorPrintf("Failed to acquire render window.");
        EmuHost::reportError("Error", "Failed to acquire render window. The log may have more information.");
        return false;
    }
    // Reached only on success, so a failed call leaves the previous window description in place.
    window = *info;
    return true;
}

bool GSDevice::ParseFullscreenMode(uint32_t* width, uint32_t* height, float* refreshRate)
{
    const std::string mode = EmuHost::getStringSetting("Core/GS", "FullscreenMode", "");
    return ParseFullscreenModeText(mode, width, height, refreshRate);
}

// The outputs are zeroed first and filled only once all three numbers have parsed, so a failure
// never leaves half a mode. In "1920 x 1080 @ 59.94 hz" the x is at 5, the height starts at 7, the
// @ is at 12 and the rate starts at 14.
bool GSDevice::ParseFullscreenModeText(std::string_view m, uint32_t* width, uint32_t* height, float* refreshRate)
{
    *width = 0;
    *height = 0;
    *refreshRate = 0.0f;
    const size_t x = m.find('x');
    if (m.empty() || x == std::string_view::npos)
        return false;
    uint32_t w = 0;
    if (!ParseLeadingU32(m.substr(0, x), &w))
        return false;
    const size_t heightStart = SkipSpaces(m, x + 1);
    if (heightStart >= m.size())
        return false;
    // The rate is mandatory: "1920x1080" has no @ and is refused.
    const size_t at = m.find('@', heightStart);
    if (at == std::string_view::npos)
        return false;
    uint32_t h = 0;
    if (!ParseLeadingU32(m.substr(heightStart, at - heightStart), &h))
        return false;
    const size_t rateStart = SkipSpaces(m, at + 1);
    if (rateStart >= m.size())
        return false;
    float rate = 0.0f;
    const char* first = m.data() + rateStart;
    // from_chars does not skip leading spaces, hence the SkipSpaces above. It ignores the locale
    // and stops at the first character that is not part of the number, so a trailing " hz" does no
    // harm.
    const auto [end, ec] = std::from_chars(first, m.data() + m.size(), rate, std::chars_format::general);
    if (ec != std::errc() || end == first)
        return false;
    *width = w;
    *height = h;
    *refreshRate = rate;
    return true;
}

// Widens sub to a 4-pixel grid inside full, or returns full when sub covers at least 95% of it.
// With full 0,0,640,448, a sub of 0,0,640,430 covers about 96% and gives full, while 3,5,101,50
// becomes 0,4,104,52.
GSRect GSDevice::FitSubRect(const GSRect& full, const GSRect& sub)
{
    // Rounding outwards could turn an empty rectangle into one with pixels, so it is returned
    // untouched.
    if (sub.IsEmpty())
        return sub;
    // 64-bit products: a guest-sized rectangle never wraps the areas.
    auto area = [](const GSRect& r) {
        return static_cast<float>((int64_t{r.x1} - r.x0) * (int64_t{r.y1} - r.y0));
    };
    const float subArea = area(sub);
    const float fullArea = area(full);
    if (fullArea > 0.0f && subArea / fullArea >= 0.95f)
        return full;
    // Outwards to multiples of 4 in 64 bits, then into full.
    auto clampX = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, full.x0, std::max(full.x0, full.x1))); };
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, even if full is inverted.
    auto clampY = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, full.y0, std::max(full.y0, full.y1))); };
    auto up = [](int32_t v) { return (int64_t{v} + 3) & ~int64_t{3}; };
    return {clampX(sub.x0 & ~3), clampY(sub.y0 & ~3), clampX(up(sub.x1)), clampY(up(sub.y1))};
}

int32_t GSDevice::MipLevelsForSize(int32_t width, int32_t height)
{
    const int32_t longer = std::max({width, height, 1});
    // A full chain down to one texel, capped at 7 levels: 32 gives 6, 64 gives 7, and 256 would
    // give 9 but is cut to 7. Zero or negative sizes count as 1 and give one level.
    return std::min(static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(longer))), 7);
}

void GSDevice::BuildQuadIndexTable(uint16_t* table)
{
    // The last v is 65528, so 16383 quads of 6 indices fill exactly kQuadIndexCount (98298)
    // entries, which the caller's table must hold. The highest index is 65531, so 0xFFFF, the
    // usual 16-bit strip restart value, never appears.
    for (uint32_t v = 0; v + 3 < 0xFFFF; v += 4) {
        // Each quad's four vertices are in strip order: triangles 0,1,2 and 1,2,3 share the edge
        // between 1 and 2.
        const uint16_t b = static_cast<uint16_t>(v);
        *table++ = b;
        *table++ = b + 1;
        *table++ = b + 2;
        *table++ = b + 1;
        *table++ = b + 2;
        *table++ = b + 3;
    }
}

namespace {
GSShaderSourceOverride g_shaderSourceOverride = nullptr;
} // namespace

void GSSetShaderSourceOverride(GSShaderSourceOverride source) { g_shaderSourceOverride = source; }

std::optional<std::string> GSDevice::GetShaderSource(std::string_view name)
{
    // An installed override has the last word: when it returns no text, the embedded table is not
    // tried.
    if (g_shaderSourceOverride)
        return g_shaderSourceOverride(name);
    const auto& sources = EmbeddedShaderSources();
    if (auto it = sources.find(name); it != sources.end())
        return it->second;
    // The resources folder is never set in this program, so this finds
    // nothing; kept for a build that sets it.
    const std::string path = HostPath::join(std::string_view(), name);
    if (path.empty())
        return std::nullopt;
    return HostFile::readAllText(path.c_str());
}

const char* GSDevice::ShaderConvertName(uint32_t shader)
{
    return shader < std::size(kShaderConvertNames) ? kShaderConvertNames[shader] : "ShaderConvertUnknownShader";
}

const char* GSDevice::ShaderConvertLabel(uint32_t shader)
{
    // Unlike the name lookups, an unknown index gives null here, so callers must check before
    // printing.
    return shader < std::size(kShaderConvertLabels) ? kShaderConvertLabels[shader] : nullptr;
}

const char* GSDevice::DisplayShaderName(uint32_t shader)
{
    return shader < std::size(kDisplayShaderNames) ? kDisplayShaderNames[shader] : "DisplayShaderUnknownShader";
}

const char* GSDevice::RenderApiName(uint32_t api)
{
    return api < std::size(kRenderApiNames) ? kRenderApiNames[api] : "Unknown";
}

bool GSDevice::PaceVSync()
{
    if (vsyncMode != VSyncMode::FIFO || !allowPresentThrottle)
        return false;
    // An unknown refresh rate, zero or below, counts as 60 Hz, which also keeps the division below
    // valid.
    const double refresh = window.surfaceRefreshRate > 0.0f ? window.surfaceRefreshRate : 60.0;
    const uint64_t interval = static_cast<uint64_t>(static_cast<double>(HiResTimer::frequency()) / refresh);
    const uint64_t now = GSDeviceNow();
    // A dropped frame leaves lastPresentTime alone. If it moved the time, a caller faster than the
    // display would restart the wait on each call and might never present.
    if (now - lastPresentTime < interval)
        return true;
    // Set to now rather than advanced by one interval, so a long stall is not followed by a burst
    // of catch-up frames.
    lastPresentTime = now;
    return false;
}

float GSDevice::TakeAccumulatedGpuTime()
{
    // Reading also resets the total, so each measured span is reported once.
    return std::exchange(m_gpuTotals.milliseconds, 0.0f);
}

std::pair<uint64_t, uint64_t> GSDevice::TakePipelineStatistics()
{
    return {std::exchange(m_gpuTotals.vertexInvocations, 0), std::exchange(m_gpuTotals.pixelInvocations, 0)};
}

void GSDevice::ReleaseHelperTextures()
{
    for (GSTexture** slot : {&mergeOutput, &weaveOutput, &blendOutput, &adaptiveOutput, &temporaryOutput,
                             &sharpeningOutput, &blurOutput, &blurPassOutput}) {
        delete *slot;
        *slot = nullptr;
    }
    // CurrentOutput only aliases one of the textures just deleted, and a pending vertical blur
    // would read blurPassOutput, so both are reset with them.
    CurrentOutput = nullptr;
    blurVerticalPending = false;
}

void GSDevice::DrawStretchRectBatch(const StretchRectBatchEntry* entries, uint32_t count, GSTexture* destination,
                                    ConvertCopyWord word)
{
    const ShaderConvert shader = ConvertCopyShader(word);
    const bool perEntryMask = shader == ShaderConvert::COPY || shader == ShaderConvert::RTA_CORRECTION;
    const bool colourToDepth = shader >= ShaderConvert::RGBA8_TO_DEPTH32 && shader <= ShaderConvert::RGB5A1_TO_DEPTH16;
    const uint32_t allChannels = shader == ShaderConvert::DEPTH32_TO_RGB8 ? kWriteMaskRGB : kWriteMaskRGBA;
    // Keeps the shader index and the depth-target bit; the write mask and bit 17 are set again for
    // each entry.
    const ConvertCopyWord base = word & ~(0xFF00u | kConvertVariantBatchOption);
    for (uint32_t i = 0; i < count; i++) {
        const StretchRectBatchEntry& e = entries[i];
        if (perEntryMask) {
            // For these two shaders the entry's option is the linear flag and its own mask
            // applies: COPY with writeMask 7 gives the word 0x700.
            StretchRectConvert(e.texture, e.source, destination, e.destination, base | ((e.writeMask & 0xFu) << 8),
                               e.option != 0);
            continue;
        }
        // Other shaders ignore the entry's writeMask. Here option can only set the variant bit:
        // RGBA8_TO_DEPTH24 (0x12) with option 1 gives 0x20F12.
        ConvertCopyWord w = base | (allChannels << 8);
        if (colourToDepth && (e.option & 1))
            w |= kConvertVariantBatchOption;
        StretchRectConvert(e.texture, e.source, destination, e.destination, w, false);
    }
}

namespace {

// Map and copy rows; a texture that refuses mapping gets one row at a time.
void UploadImGuiRect(GSTexture* texture, const ImGuiShim::TextureRequest& r, int32_t x, int32_t y, int32_t w,
                     int32_t h)
{
    // The clamped sizes from UpdateImGuiTextures can be zero or negative when an update lies
    // outside the texture.
    if (!r.pixels || w <= 0 || h <= 0)
        return;
    const size_t bpp = static_cast<size_t>(r.bytesPerPixel);
    const size_t rowBytes = static_cast<size_t>(w) * bpp;
    // Source rows are r.width pixels apart, not w. At 4 bytes per pixel and width 256, x 8, y 2
    // and row 1 start at byte (8 + 3 * 256) * 4 = 3104.
    auto sourceRow = [&](int32_t row) {
        return r.pixels + (static_cast<size_t>(x) + static_cast<size_t>(y + row) * static_cast<size_t>(r.width)) * bpp;
    };
    GSTexture::Mapping map;
    if (texture->MapForWrite(map, {x, y, x + w, y + h}, 0)) {
        for (int32_t row = 0; row < h; row++)
            std::memcpy(map.bits + static_cast<size_t>(row) * map.pitch, sourceRow(row), rowBytes);
        texture->Unmap();
        return;
    }
    for (int32_t row = 0; row < h; row++)
        texture->UploadRect({x, y + row, x + w, y + row + 1}, sourceRow(row), static_cast<uint32_t>(rowBytes), 0);
}

} // namespace

const ImDrawData* GSDevice::EndImGuiFrame()
{
    const ImDrawData* draw = ImGuiShim::endFrame();
    // Done before the caller draws, so that textures requested this frame have their handles and
    // pixels by then.
    if (draw)
        UpdateImGuiTextures();
    return draw;
}

void GSDevice::UpdateImGuiTextures()
{
    for (ImGuiShim::TextureRequest& r : ImGuiShim::textureRequests()) {
        switch (r.status) {
        case ImGuiShim::TextureStatus::WantDestroy:
            ReturnToPool(static_cast<GSTexture*>(r.backendTexture));
            r.backendTexture = nullptr;
            r.textureId = nullptr;
            r.status = ImGuiShim::TextureStatus::Destroyed;
            break;
        case ImGuiShim::TextureStatus::WantCreate: {
            GSTexture* t = PoolFetch(0, r.width, r.height, 1, GSTexture::PixelFormat::Color, false,
                                     !features.preferUnusedTextures);
            if (!t) {
                ReportAssertionFailure("GS/Renderers/Common/GSDevice", __LINE__, "GSDevice::UpdateImGuiTextures",
                                       "Failed to create ImGui texture");
                break;  // asked again next frame
            }
            r.textureId = t->GetApiHandle();
            r.backendTexture = t;
            // Clamped to the texture: a pool clamp never lets the copy run past it.
            UploadImGuiRect(t, r, 0, 0, std::min(r.width, t->width), std::min(r.height, t->height));
            r.status = ImGuiShim::TextureStatus::OK;
            break;
        }
        case ImGuiShim::TextureStatus::WantUpdates:
            // Without a texture the request keeps its status and is looked at again next frame.
            if (GSTexture* t = static_cast<GSTexture*>(r.backendTexture)) {
                const int32_t x = std::min<int32_t>(r.updateRect[0], t->width);
                const int32_t y = std::min<int32_t>(r.updateRect[1], t->height);
                // updateRect holds x, y, width and height. The size is cut to what both the
                // texture and the source have left: x 500 and width 40 in a 512-wide pair leaves
                // 12.
                UploadImGuiRect(t, r, x, y, std::min<int32_t>(r.updateRect[2], std::min(t->width, r.width) - x),
                                std::min<int32_t>(r.updateRect[3], std::min(t->height, r.height) - y));
                r.status = ImGuiShim::TextureStatus::OK;
            }
            break;
        default:
            break;
        }
    }
}
