// The device base: FastList, the quad table, the pure helpers, vsync pacing,
// the name tables, the base batch copy and the UI texture requests.
#include "Assertions.h"
#include "Config.h"
#include "EmuHost.h"
#include "GSDeviceTestSupport.h"
#include "HiResTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Exercises the device layer through RecordingDevice, whose plain fields hold the copies, passes
// and textures asked of it, so results can be read back and compared. Static helpers are called
// directly with tables of inputs and expected answers, while the other tests create a device,
// drive it and inspect what it recorded. The device clock, the window hook, the current device and
// the UI texture request list are shared between tests. A test that changes one of them puts it
// back to null or empties it before ending, since the next test relies on that state.
TEST(GSFastList, GrowsToItsLimitThenAsserts)
{
    AssertionRecorder assertions;
    FastList<GSTexture*> list;
    EXPECT_EQ(list.capacity(), 4u);
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 65534; i++) {
        // The entries are plain numbers 1 to 65534 cast to pointers; the list stores them and must
        // not dereference them. A return of 0 means failure, so index 0 can never name an entry.
        ASSERT_NE(list.InsertFront(reinterpret_cast<GSTexture*>(uintptr_t{i + 1})), 0);
        // A capacity is noted when it differs from the last one noted, which turns 65534
        // insertions into the short growth sequence compared below.
        if (capacities.empty() || capacities.back() != list.capacity())
            capacities.push_back(list.capacity());
    }
    // Doubling, then straight to 65535 from 32768.
    const std::vector<uint32_t> expected = {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768,
                                            65535};
    // Indices are 16 bits wide. Doubling 32768 would give 65536, which does not fit, so the last
    // step goes to 65535 instead.
    EXPECT_EQ(capacities, expected);
    // Growth within the limit must be silent; this also proves that the single message checked
    // later comes from the one insertion too many.
    EXPECT_TRUE(assertions.messages.empty());
    // Front is the newest, back the oldest; the walk sees every entry once.
    EXPECT_EQ(list[list.First()], reinterpret_cast<GSTexture*>(uintptr_t{65534}));
    EXPECT_EQ(list[list.Last()], reinterpret_cast<GSTexture*>(uintptr_t{1}));
    uint32_t walked = 0;
    // Index 0 ends the walk, which works because no entry is ever given that index.
    for (uint16_t i = list.First(); i != 0; i = list.Next(i))
        walked++;
    // A capacity of 65535 holds 65534 entries, as slot 0 is not available to them.
    EXPECT_EQ(walked, 65534u);

    // The full list reports the assertion and returns 0 without changing its contents. The
    // recorder collects the message, so the test can go on and check the size.
    EXPECT_EQ(list.InsertFront(nullptr), 0);
    ASSERT_EQ(assertions.messages.size(), 1u);
    EXPECT_NE(assertions.messages[0].find(
                  "FastList size maxed out at USHRT_MAX (65535) elements, cannot grow futhermore."),
              std::string::npos);
    EXPECT_EQ(list.size(), 65534u);
}

TEST(GSFastList, EraseReusesIndicesAndMoveFrontRelinks)
{
    FastList<GSTexture*> list;
    auto p = [](uintptr_t v) { return reinterpret_cast<GSTexture*>(v); };
    const uint16_t a = list.InsertFront(p(1));
    const uint16_t b = list.InsertFront(p(2));
    const uint16_t c = list.InsertFront(p(3));
    list.Erase(b);
    EXPECT_EQ(list.size(), 2u);
    // Erasing b leaves the order 3, 1. The new entry takes over b's index but goes to the front
    // like any insertion, giving 4, 3, 1, so an index says nothing about age or position.
    EXPECT_EQ(list.InsertFront(p(4)), b);  // the freed index comes back first
    // Moving relinks the entry without giving it a new index: 4, 3, 1 becomes 1, 4, 3, and the
    // last entry changes from 1 to 3.
    list.MoveFront(a);
    std::vector<GSTexture*> order;
    for (uint16_t i = list.First(); i != 0; i = list.Next(i))
        order.push_back(list[i]);
    EXPECT_EQ(order, (std::vector<GSTexture*>{p(1), p(4), p(3)}));
    EXPECT_EQ(list[list.Last()], p(3));
    (void)c;
}

TEST(GSDeviceBase, QuadIndexTable)
{
    // One extra quad's worth of marker values follows the table, so a loop that runs one quad too
    // far overwrites the marker checked at the end.
    std::vector<uint16_t> table(GSDevice::kQuadIndexCount + 6, 0xABCD);
    GSDevice::BuildQuadIndexTable(table.data());
    // 196596 bytes are 98298 indices, or 16383 quads of six indices each.
    EXPECT_EQ(GSDevice::kQuadIndexCount * sizeof(uint16_t), 196596u);
    const std::vector<uint16_t> head(table.begin(), table.begin() + 12);
    // Quad n uses the vertices 4n to 4n+3 as two triangles, (0, 1, 2) and (1, 2, 3), sharing the
    // edge between vertices 1 and 2.
    EXPECT_EQ(head, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
    const std::vector<uint16_t> tail(table.begin() + GSDevice::kQuadIndexCount - 6,
                                     table.begin() + GSDevice::kQuadIndexCount);
    // The last quad is number 16382, so its first vertex is 4 * 16382 = 65528 and its highest
    // index, 65531, still fits in 16 bits.
    EXPECT_EQ(tail, (std::vector<uint16_t>{65528, 65529, 65530, 65529, 65530, 65531}));
    EXPECT_EQ(table[GSDevice::kQuadIndexCount], 0xABCD);  // nothing written past the end
}

TEST(GSDeviceBase, MipLevelsForSize)
{
    // The larger side decides: one level plus one for each halving down to 1, with a ceiling of 7.
    // So 63x2 gives 6, and 4096x16 would give 13 but stops at 7. An empty size still gets one
    // level, and -5x3 counts as 3, which gives 2.
    struct Case {
        int32_t w, h, levels;
    } cases[] = {{1, 1, 1}, {63, 2, 6}, {64, 64, 7}, {4096, 16, 7}, {2, 1, 2}, {0, 0, 1}, {-5, 3, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(GSDevice::MipLevelsForSize(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST(GSDeviceBase, FitSubRect)
{
    const GSRect full = {0, 0, 100, 100};
    // The area is compared with 95 % of the full one before clamping; below that, the edges are
    // moved outwards to multiples of 4 and clamped. With {90, 90, 103, 101} the aligned edges are
    // 88 and 104, and 104 is cut to 100. The widest case has an area of 4294967295, far above
    // 9500, and its width does not fit a signed 32-bit integer. The last case lies wholly to the
    // right, so both x edges clamp to 100 and the result has no width.
    struct Case {
        GSRect sub, expected;
    } cases[] = {
        {{0, 0, 95, 100}, full},                      // exactly 95 %
        {{0, 0, 94, 100}, {0, 0, 96, 100}},           // 94 %: aligned out to 4
        {{5, 7, 30, 31}, {4, 4, 32, 32}},
        {{-9, -9, 30, 30}, {0, 0, 32, 32}},            // clamped into full
        {{90, 90, 103, 101}, {88, 88, 100, 100}},
        {{10, 10, 10, 50}, {10, 10, 10, 50}},          // empty: unchanged
        {{50, 50, 40, 60}, {50, 50, 40, 60}},
        // No overflow at the extremes.
        {{INT32_MIN, 0, INT32_MAX, 1}, full},
        {{INT32_MAX - 1, 0, INT32_MAX, 1}, {100, 0, 100, 4}},
    };
    for (const Case& c : cases) {
        const GSRect r = GSDevice::FitSubRect(full, c.sub);
        EXPECT_EQ(r, c.expected) << c.sub.x0 << "," << c.sub.y0 << "," << c.sub.x1 << "," << c.sub.y1;
    }
}

TEST(GSDeviceBase, ParseFullscreenMode)
{
    // Spaces may surround the x and the @ but may not lead the text, and whatever follows the
    // rate, such as hz, is ignored. A number above 4294967295 is rejected rather than wrapped
    // around. All three parts are required.
    struct Case {
        const char* text;
        bool ok;
        uint32_t w, h;
        float rate;
    } cases[] = {
        {"800x600@60", true, 800, 600, 60.0f},
        {"800 x 600 @ 60", true, 800, 600, 60.0f},
        {"1920   x  1080   @  59.94 hz", true, 1920, 1080, 59.94f},
        {"4294967295x1@1", true, 4294967295u, 1, 1.0f},
        {"", false, 0, 0, 0},
        {"x600@60", false, 0, 0, 0},
        {" 800x600@60", false, 0, 0, 0},
        {"800x@60", false, 0, 0, 0},
        {"800x600", false, 0, 0, 0},
        {"800x600@", false, 0, 0, 0},
        {"800x600@   ", false, 0, 0, 0},
        {"800x600@hz", false, 0, 0, 0},
        {"800x ", false, 0, 0, 0},
        {"4294967296x600@60", false, 0, 0, 0},
        {"800x4294967296@60", false, 0, 0, 0},
        {"800", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The outputs start at 7 so that a failure must be seen to write zeros. For 800x600@ this
        // means the width and height that were already read are cleared too.
        uint32_t w = 7, h = 7;
        float rate = 7.0f;
        EXPECT_EQ(GSDevice::ParseFullscreenModeText(c.text, &w, &h, &rate), c.ok) << c.text;
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
        EXPECT_FLOAT_EQ(rate, c.rate) << c.text;
    }
    // The host answers the default, so the setting never holds a mode.
    uint32_t w = 1, h = 1;
    float rate = 1.0f;
    // This form takes its text from the setting instead of an argument, and follows the same rule
    // of zeroing the outputs when it fails.
    EXPECT_FALSE(GSDevice::ParseFullscreenMode(&w, &h, &rate));
    EXPECT_EQ(w, 0u);
}

namespace {

// Time stands still unless a test moves it, so an interval can be hit to the exact tick.
uint64_t fakeNow = 0;
uint64_t FakeClock() { return fakeNow; }

} // namespace

TEST(GSDeviceBase, PaceVSync)
{
    RecordingDevice device;
    GSSetDeviceClock(FakeClock);
    // Clock values are in timer ticks, so one second is the timer's frequency and a frame at 60 Hz
    // is a sixtieth of it.
    const uint64_t second = HiResTimer::frequency();
    // Only FIFO with throttling drops frames.
    for (auto [mode, throttle] : {std::pair{VSyncMode::Disabled, true}, std::pair{VSyncMode::Mailbox, true},
                                  std::pair{VSyncMode::FIFO, false}}) {
        device.OpenDevice(mode, throttle);
        fakeNow = 1;
        // Both calls see the same time. With pacing active the second would come far too early and
        // be dropped, so two false answers show that pacing is off.
        EXPECT_FALSE(device.PaceVSync());
        EXPECT_FALSE(device.PaceVSync());
    }
    // Refresh rate 0: 60 Hz.
    device.OpenDevice(VSyncMode::FIFO, true);
    device.lastPresentTime = 0;
    // A whole second has passed since time 0, so the frame is presented and its time becomes the
    // start of the next interval.
    fakeNow = second;
    EXPECT_FALSE(device.PaceVSync());
    fakeNow += second / 60 - 1;
    // True means that the frame is to be skipped: it comes one tick before the interval is over.
    EXPECT_TRUE(device.PaceVSync());
    fakeNow += 1;
    // One tick later the full interval has passed since the last presented frame. This holds only
    // if the skipped frame did not restart the interval; otherwise the elapsed time would be a
    // single tick.
    EXPECT_FALSE(device.PaceVSync());
    // 120 Hz from the window.
    device.window.surfaceRefreshRate = 120.0f;
    // The new rate applies from the next call, without reopening the device, and halves the
    // interval. It is counted from the frame presented just above.
    fakeNow += second / 120 - 1;
    EXPECT_TRUE(device.PaceVSync());
    fakeNow += 1;
    EXPECT_FALSE(device.PaceVSync());
    // The clock is global, so leaving the fake one in place would freeze time for later tests.
    GSSetDeviceClock(nullptr);
}

TEST(GSDeviceBase, NameTablesPastTheirEnds)
{
    EXPECT_STREQ(GSDevice::ShaderConvertName(0), "ps_copy");
    // Indices 12 and 13 share one entry point, so a name does not identify an index uniquely.
    EXPECT_STREQ(GSDevice::ShaderConvertName(12), GSDevice::ShaderConvertName(13));
    EXPECT_STREQ(GSDevice::ShaderConvertName(30), "ps_gaussian_blur_v");
    EXPECT_STREQ(GSDevice::ShaderConvertName(31), "ShaderConvertUnknownShader");
    // The largest unsigned value checks that the bound is tested on the index as unsigned, before
    // the table is read.
    EXPECT_STREQ(GSDevice::ShaderConvertName(0xFFFFFFFF), "ShaderConvertUnknownShader");
    EXPECT_STREQ(GSDevice::ShaderConvertLabel(15), "DEPTH32_TO_RGB8");
    // The label lookup answers null past its end, unlike the name lookups, which return a fallback
    // string. Callers of this one have to handle null.
    EXPECT_EQ(GSDevice::ShaderConvertLabel(31), nullptr);
    EXPECT_STREQ(GSDevice::DisplayShaderName(7), "ps_automagical_supersampling");
    EXPECT_STREQ(GSDevice::DisplayShaderName(8), "DisplayShaderUnknownShader");
    EXPECT_STREQ(GSDevice::RenderApiName(5), "OpenGL");
    EXPECT_STREQ(GSDevice::RenderApiName(6), "Unknown");
    RecordingDevice device;
    EXPECT_TRUE(device.IsRenderApiOpenGL());
    device.api = RenderAPI::D3D11;
    EXPECT_FALSE(device.IsRenderApiOpenGL());
}

TEST(GSDeviceBase, ShaderSourcesAreEmbedded)
{
    // The Vulkan texts are left out; every other text is ours and not empty.
    for (const auto& [name, text] : EmbeddedShaderSources()) {
        EXPECT_FALSE(name.starts_with("shaders/vulkan/")) << name;
        EXPECT_FALSE(text.empty()) << name;
    }
    // The 21 names of the three folders the devices read.
    const char* names[] = {
        "shaders/common/ffx_a.h",         "shaders/common/ffx_cas.h",      "shaders/common/fxaa.fx",
        "shaders/dx11/cas.hlsl",          "shaders/dx11/convert.fx",       "shaders/dx11/imgui.fx",
        "shaders/dx11/interlace.fx",      "shaders/dx11/merge.fx",         "shaders/dx11/present.fx",
        "shaders/dx11/shadeboost.fx",     "shaders/dx11/tfx.fx",           "shaders/opengl/cas.glsl",
        "shaders/opengl/convert.glsl",    "shaders/opengl/depth_words.glsl", "shaders/opengl/imgui.glsl",
        "shaders/opengl/interlace.glsl",
        "shaders/opengl/merge.glsl",      "shaders/opengl/present.glsl",   "shaders/opengl/shadeboost.glsl",
        "shaders/opengl/tfx_fs.glsl",     "shaders/opengl/tfx_vgs.glsl",
    };
    // Equal counts, together with the lookup of every listed name, mean that the embedded set is
    // exactly this list. Adding a shader file therefore requires adding it here.
    EXPECT_EQ(EmbeddedShaderSources().size(), std::size(names));
    for (const char* name : names)
        EXPECT_TRUE(GSDevice::GetShaderSource(name).has_value()) << name;
    EXPECT_FALSE(GSDevice::GetShaderSource("shaders/none.fx").has_value());
}

TEST(GSDeviceBase, BatchCopyMasksAndOption)
{
    RecordingDevice device;
    GSTexture* src = device.AcquireTexture(8, 8, 1, GSTexture::PixelFormat::Color);
    GSTexture* dst = device.AcquireRenderTarget(8, 8, GSTexture::PixelFormat::Color);
    // The two entries differ in option (1 and 0) and in write mask (0x3 and 0x8), so a value taken
    // from the wrong entry shows up in the recorded words.
    const StretchRectBatchEntry entries[2] = {
        {{0, 0, 1, 1}, {0, 0, 8, 8}, src, 1, 0x3},
        {{0, 0, 0.5f, 0.5f}, {0, 0, 4, 4}, src, 0, 0x8},
    };
    // In a copy word the low byte selects the shader and bits 8 to 11 are the write mask. For
    // 0xF09 the mask F is replaced by each entry's own, giving 0x309 and 0x809. For 0x30F the mask
    // becomes 7, which is all channels without alpha, and the entries' masks play no part.
    struct Case {
        ConvertCopyWord word;
        ConvertCopyWord first, second;
        bool firstLinear;
    } cases[] = {
        // Plain copies take each entry's mask and its option as the filter;
        // the word's own mask and bit 17 go.
        {0xF00 | (1u << 17), 0x300, 0x800, true},
        {0xF09, 0x309, 0x809, true},
        // Others write all channels; DEPTH32_TO_RGB8 never alpha.
        {0x30E, 0xF0E, 0xF0E, false},
        {0x30F, 0x70F, 0x70F, false},
        // Colour to depth: option bit 0 becomes bit 17.
        {0x011, 0xF11 | (1u << 17), 0xF11, false},
        {0x014, 0xF14 | (1u << 17), 0xF14, false},
        {0x015, 0xF15, 0xF15, false},
    };
    for (const Case& c : cases) {
        device.stretches.clear();
        device.DrawStretchRectBatch(entries, 2, dst, c.word);
        // The size has to be asserted, not just expected, because the next lines index both
        // elements.
        ASSERT_EQ(device.stretches.size(), 2u);
        EXPECT_EQ(device.stretches[0].word, c.first) << std::hex << c.word;
        EXPECT_EQ(device.stretches[1].word, c.second) << std::hex << c.word;
        EXPECT_EQ(device.stretches[0].linear, c.firstLinear);
        EXPECT_FALSE(device.stretches[1].linear);
        EXPECT_EQ(device.stretches[1].sourceRect, entries[1].source);
        EXPECT_EQ(device.stretches[1].destinationRect, entries[1].destination);
    }
    device.stretches.clear();
    // A count of zero must draw nothing even though the entry pointer is valid.
    device.DrawStretchRectBatch(entries, 0, dst, 0xF00);
    EXPECT_TRUE(device.stretches.empty());
    device.ReturnToPool(src);
    device.ReturnToPool(dst);
}

TEST(GSDeviceBase, CurrentDeviceAndWindow)
{
    auto owned = std::make_unique<RecordingDevice>();
    // Ownership moves to the global below, so a plain pointer is kept for the checks. It must not
    // be used once the current device is cleared.
    RecordingDevice* device = owned.get();
    GSSetCurrentDevice(std::move(owned));
    EXPECT_EQ(GSGetCurrentDevice(), device);
    EXPECT_EQ(GSDeviceInUse, device);
    EXPECT_EQ(device->name, "Unknown");
    EXPECT_EQ(device->window.surfaceScale, 1.0f);

    // No window hook: the open fails with the message.
    EmuHost::state().acquireWindowHook = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(device->AcquireRenderWindow(false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Failed to acquire render window. The log may have more information."),
              std::string::npos);
    WindowInfo info;
    info.type = WindowInfo::Other;
    info.surfaceWidth = 640;
    // The hook captures info by reference, so it has to be removed before this test returns and
    // info is gone.
    EmuHost::state().acquireWindowHook = [&](bool) { return std::optional<WindowInfo>(info); };
    EXPECT_TRUE(device->AcquireRenderWindow(false));
    EXPECT_EQ(device->window.surfaceWidth, 640u);
    EmuHost::state().acquireWindowHook = nullptr;

    GSTexture* t = device->AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color);
    // The texture is returned without naming a device; finding it in this device's pool shows that
    // the current one was used.
    ReturnTextureToCurrentDevice(t);
    EXPECT_EQ(device->texturePool.size(), 1u);
    GSSetCurrentDevice(nullptr);
    EXPECT_EQ(GSGetCurrentDevice(), nullptr);
    EXPECT_EQ(GSDeviceInUse, nullptr);
}

TEST(GSDeviceBase, ImGuiTextureRequests)
{
    RecordingDevice device;
    std::vector<ImGuiShim::TextureRequest>& requests = ImGuiShim::textureRequests();
    requests.clear();
    std::vector<uint8_t> image(6 * 3 * 4);
    // The bytes run from 0 to 71, all below the 0xEE used later, so an original pixel cannot be
    // mistaken for an updated one.
    for (size_t i = 0; i < image.size(); i++)
        image[i] = static_cast<uint8_t>(i);
    ImGuiShim::TextureRequest create;
    create.width = 6;
    create.height = 3;
    create.pixels = image.data();
    requests.push_back(create);
    ImGuiShim::TextureRequest left;
    // A request already marked OK must be passed over, so it needs neither a size nor pixels.
    left.status = ImGuiShim::TextureStatus::OK;
    requests.push_back(left);

    // A failed creation asserts and is asked again next frame.
    AssertionRecorder assertions;
    // Two creations are refused, yet one assertion is reported and the second update succeeds. A
    // refused creation is therefore tried once more before it is given up.
    device.failCreates = 2;
    device.UpdateImGuiTextures();
    ASSERT_EQ(assertions.messages.size(), 1u);
    EXPECT_NE(assertions.messages[0].find("Failed to create ImGui texture"), std::string::npos);
    EXPECT_EQ(requests[0].status, ImGuiShim::TextureStatus::WantCreate);

    device.UpdateImGuiTextures();
    auto* t = static_cast<RecordingTexture*>(requests[0].backendTexture);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(requests[0].status, ImGuiShim::TextureStatus::OK);
    EXPECT_EQ(requests[0].textureId, t->GetApiHandle());
    EXPECT_EQ(t->pixels, image);
    // The whole image went up through a single mapping, in contrast to the row uploads below.
    EXPECT_EQ(t->maps, 1);
    EXPECT_EQ(requests[1].status, ImGuiShim::TextureStatus::OK);

    // An update of a rectangle, row by row when mapping is refused.
    for (uint8_t& b : image)
        b = 0xEE;
    // The request still points at image, now filled with 0xEE. Refusing the mapping forces the
    // fallback, which uploads the rows separately.
    t->refuseMap = true;
    requests[0].status = ImGuiShim::TextureStatus::WantUpdates;
    // The rectangle is x, y, width, height, so it covers columns 1 to 2 and rows 1 to 2. Pixel (2,
    // 2) is its last one, and (3, 1) lies just to its right.
    const uint16_t rect[4] = {1, 1, 2, 2};
    std::copy(rect, rect + 4, requests[0].updateRect);
    device.UpdateImGuiTextures();
    // Two rows give two uploads.
    EXPECT_EQ(t->uploads, 2);
    EXPECT_EQ(t->Pixel32(1, 1), 0xEEEEEEEEu);
    EXPECT_EQ(t->Pixel32(2, 2), 0xEEEEEEEEu);
    EXPECT_NE(t->Pixel32(0, 0), 0xEEEEEEEEu);
    EXPECT_NE(t->Pixel32(3, 1), 0xEEEEEEEEu);

    requests[0].status = ImGuiShim::TextureStatus::WantDestroy;
    device.UpdateImGuiTextures();
    EXPECT_EQ(requests[0].status, ImGuiShim::TextureStatus::Destroyed);
    EXPECT_EQ(requests[0].backendTexture, nullptr);
    // Destroying a UI texture hands it to the pool for reuse; the request merely loses its pointer
    // to it.
    EXPECT_EQ(device.texturePool.size(), 1u);
    requests.clear();
}

TEST(GSDeviceBase, FeatureBitsByByte)
{
    struct Case {
        // Bit-fields cannot be addressed through a pointer, so a small function sets each one. The
        // lambdas capture nothing and therefore convert to plain function pointers.
        void (*set)(GSDevice::Features&);
        uint32_t byte, bit;
    } cases[] = {
        {[](GSDevice::Features& f) { f.amdAdapter = 1; }, 0, 0},
        {[](GSDevice::Features& f) { f.framebufferCopy = 1; }, 0, 4},
        {[](GSDevice::Features& f) { f.lineExpand = 1; }, 0, 7},
        {[](GSDevice::Features& f) { f.preferUnusedTextures = 1; }, 1, 0},
        {[](GSDevice::Features& f) { f.casSharpening = 1; }, 1, 5},
        {[](GSDevice::Features& f) { f.depthFeedback = 1; }, 1, 7},
        {[](GSDevice::Features& f) { f.rasterizerOrderedViews = 1; }, 2, 1},
    };
    for (const Case& c : cases) {
        GSDevice::Features f{};
        c.set(f);
        uint8_t bytes[sizeof(f)];
        std::memcpy(bytes, &f, sizeof(f));
        // Starting from zero, a single flag may change one bit and nothing else: casSharpening
        // must give the bytes 0x00, 0x20, 0x00. Moving a field in the struct shifts the bits after
        // it and fails here.
        for (uint32_t b = 0; b < 3; b++)
            EXPECT_EQ(bytes[b], b == c.byte ? 1u << c.bit : 0u) << c.byte << "." << c.bit;
    }
}

TEST(GSDeviceBase, DeviceFlagsDefaults)
{
    // A configuration built without loading any settings; the two flags that default to on are
    // checked apart from the rest, which default to off.
    const GSConfig config;
    EXPECT_TRUE(config.SkipRepeatedFrames());
    EXPECT_TRUE(config.HardwareMipmapping());
    for (bool flag : {config.NoInterlaceOffset(), config.MergeLinear(), config.WholeMultipleScaling(),
                      config.ReadBackBeforeDump(), config.NoFramebufferFetch(), config.NoVertexShaderExpansion(),
                      config.EdgeCoverageAlpha(), config.BlitSwapChain(), config.GpuTiming(), config.PipelineStats(),
                      config.ExtendedUpscale(), config.DebugGraphicsApi(), config.DisableShaderCache()})
        EXPECT_FALSE(flag);
}

TEST(GSDeviceBase, ImGuiFontAtlasThroughTheShim)
{
    RecordingDevice device;
    ASSERT_TRUE(ImGuiShim::initialize());
    std::vector<ImGuiShim::TextureRequest>& requests = ImGuiShim::textureRequests();
    // The count of one relies on earlier tests having emptied the shared request list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].status, ImGuiShim::TextureStatus::WantCreate);
    EXPECT_GT(requests[0].width, 0);
    device.UpdateImGuiTextures();
    auto* font = static_cast<RecordingTexture*>(requests[0].backendTexture);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->width, requests[0].width);
    EXPECT_EQ(std::memcmp(font->pixels.data(), requests[0].pixels, font->pixels.size()), 0);
    // The context goes first; the device gives the texture back when it next
    // answers the requests.
    ImGuiShim::destroyContext();
    // Destroying the context only marks the request. The texture stays attached until the device
    // handles the list, so the device must outlive that last update.
    EXPECT_EQ(requests[0].status, ImGuiShim::TextureStatus::WantDestroy);
    device.UpdateImGuiTextures();
    EXPECT_EQ(requests[0].backendTexture, nullptr);
    EXPECT_EQ(device.texturePool.size(), 1u);
    requests.clear();
}

TEST(GSDeviceBase, CloseReturnsUiTexturesAndPurges)
{
    RecordingDevice device;
    std::vector<ImGuiShim::TextureRequest>& requests = ImGuiShim::textureRequests();
    requests.clear();
    std::vector<uint8_t> image(4 * 4 * 4, 0x55);
    ImGuiShim::TextureRequest r;
    r.width = r.height = 4;
    r.pixels = image.data();
    requests.push_back(r);
    device.UpdateImGuiTextures();
    GSTexture* const sources[3] = {nullptr, nullptr, nullptr};
    const GSRectF rects[3] = {};
    // Even with no source pictures a merge allocates its output, which gives the close a second
    // kind of texture to release.
    device.Merge(sources, rects, rects, 16, 16, 0, 0, 0);
    device.CloseDevice();
    // Closing empties the pools as well, so no texture is left alive, not even one waiting for
    // reuse.
    EXPECT_EQ(device.texturesAlive, 0);
    EXPECT_EQ(device.mergeOutput, nullptr);
    EXPECT_EQ(requests[0].backendTexture, nullptr);
    EXPECT_EQ(requests[0].status, ImGuiShim::TextureStatus::WantCreate);  // made again on the next open
    requests.clear();
}
