/*
 * Runs the Direct3D 11 device end to end, on a layer over OpenGL, and checks pixels, device state,
 * log lines and the API calls that were made. The usual path is to set up LayerScript() and the
 * configuration, call Open(), make textures through the fixture, clear the recorded calls, run one
 * operation, then count calls or read pixels back. The script is shared state: its failing list
 * makes named API calls fail, and its calls record holds everything since the last clear. Settings
 * that affect creation therefore have to come before Open(), while failures meant for a later
 * operation have to come after it.
 */
#include "GSDevice11TestSupport.h"

#include "EmuFolders.h"
#include "GS.h"
#include "GSDevice11Register.h"
#include "GSPerfCounters.h"
#include "MergeFeedbackCases.h"
#include "StatisticsDriverCases.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Red sits in the lowest byte and alpha in the highest, so on a little-endian host the bytes in
// memory run R, G, B, A. The presentation test depends on this when it copies kGreen straight into
// a byte buffer.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

std::vector<uint32_t> Solid(int32_t w, int32_t h, uint32_t colour)
{
    // The cast widens the product before the multiplication, so the size is not computed in 32
    // bits.
    return std::vector<uint32_t>(static_cast<size_t>(w) * h, colour);
}

// Target rectangles are given in texels, while the source rectangles in these tests run from 0 to
// 1. This helper suits only the target side.
GSRectF Whole(const GSTexture* t) { return {0, 0, static_cast<float>(t->width), static_cast<float>(t->height)}; }

using GSDevice11Test = Device11Test;

TEST_F(GSDevice11Test, OpensOnTheDefaultAdapterWithTheFeaturesOfLevel11)
{
    TestDevice11& d = Open();
    EXPECT_EQ(d.FeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    EXPECT_EQ(d.name, "llvmpipe (our Direct3D 11 layer over OpenGL)");
    EXPECT_FALSE(d.HasWindowSurface());
    EXPECT_EQ(d.GetRenderApiId(), RenderAPI::D3D11);
    EXPECT_TRUE(d.features.vsExpand);
    EXPECT_TRUE(d.features.depthTestSample);
    EXPECT_TRUE(d.features.dxtTextures);
    EXPECT_TRUE(d.features.bc7Textures);
    EXPECT_TRUE(d.features.primitiveId);
    EXPECT_FALSE(d.features.rasterizerOrderedViews);
    EXPECT_EQ(d.features.maxTextureSize, 16384);
    ASSERT_TRUE(d.NullTexture());
    EXPECT_TRUE(d.NullTexture()->usage & GSTexture::UsageUnorderedAccess);
    EXPECT_TRUE(log.contains("D3D11: Adapter: llvmpipe"));
    EXPECT_TRUE(log.contains("D3D11: Rasterizer Ordered Views: Not Supported"));
    // rfind with start position 0 can match only at the beginning, which makes this a prefix
    // check: the rest of the driver text may differ between machines.
    EXPECT_EQ(d.DescribeDriver().rfind("D3D_FEATURE_LEVEL_11_0\nVID: 0x0000", 0), 0u);
}

TEST_F(GSDevice11Test, FeatureLevel10OpensWithTheSmallerFeatureSetAndWarnsOnce)
{
    // The level is lowered before Open() because the device picks its feature level while it is
    // being created.
    LayerScript().adapters[0].maxLevel = D3D_FEATURE_LEVEL_10_0;
    testing::internal::CaptureStderr();
    TestDevice11& d = Open();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.FeatureLevel(), D3D_FEATURE_LEVEL_10_0);
    EXPECT_FALSE(d.features.vsExpand);
    EXPECT_FALSE(d.features.depthTestSample);
    EXPECT_EQ(d.features.maxTextureSize, 8192);
    // At level 11 the null texture carries the unordered access usage; at level 10 the flag has to
    // be absent.
    EXPECT_FALSE(d.NullTexture()->usage & GSTexture::UsageUnorderedAccess);
    size_t count = 0;
    // Stepping one past the match keeps find from returning the same position for ever. A second
    // warning would raise the count to 2 and fail the test.
    for (size_t at = 0; (at = err.find("feature level 10.0", at)) != std::string::npos; at++)
        count++;
    EXPECT_EQ(count, 1u);
}

TEST_F(GSDevice11Test, FeatureTableFollowsTheFormatChecks)
{
    // One format is refused per case. The two flags are the expected features, and the RGBA16 case
    // leaves both of them true, so its log line is the only visible effect.
    struct Case {
        DXGI_FORMAT refused;
        bool dxt, bc7;
        const char* line;
    };
    const Case cases[] = {
        {DXGI_FORMAT_BC2_UNORM, false, true, "D3D11: DXTn Texture Compression: Not Supported"},
        {DXGI_FORMAT_BC7_UNORM, true, false, "D3D11: BC6/7 Texture Compression: Not Supported"},
        {DXGI_FORMAT_R16G16B16A16_UNORM, true, true, "D3D11: RGBA16 UNORM Hardware Blending: Not Supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResetLayerScript();
        // The number after the colon narrows the failure to CheckFormatSupport calls for that one
        // format; the other formats keep their normal answers.
        LayerScript().failing = {"ID3D11Device::CheckFormatSupport:" + std::to_string(c.refused)};
        // A capture made inside the loop sees only this case's opening, so a line logged by an
        // earlier case cannot satisfy the check.
        LogCapture lines;
        Open();
        EXPECT_EQ(device->features.dxtTextures, c.dxt);
        EXPECT_EQ(device->features.bc7Textures, c.bc7);
        EXPECT_TRUE(lines.contains(c.line)) << lines.text();
        device.reset();
    }
}

TEST_F(GSDevice11Test, ConfiguredAdapters)
{
    // Two adapters of one description: the second answers to its numbered name.
    LayerScript().adapters.push_back(LayerScript().adapters[0]);
    // A LUID is what tells two DXGI adapters apart when their descriptions are equal, so the copy
    // needs one of its own.
    LayerScript().adapters[1].luid = {2, 0};
    // A null line means that the lookup must stay silent: neither the found nor the not-found
    // message may appear.
    struct Case {
        const char* configured;
        const char* line;
    };
    const Case cases[] = {
        {"", nullptr},
        {"(Default)", nullptr},
        {"llvmpipe (our Direct3D 11 layer over OpenGL) (2)", "D3D: Found adapter 'llvmpipe (our Direct3D 11 layer over OpenGL) (2)'"},
        {"absent adapter", "Adapter 'absent adapter' not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        LogCapture lines;
        ActiveGSConfig.AdapterName = c.configured;
        Open();
        // Both sides are booleans: the default names have to log neither message, and the other
        // names have to log one of them. The exact text is compared below.
        EXPECT_EQ(lines.contains("Found adapter") || lines.contains("not found"), c.line != nullptr);
        if (c.line) {
            EXPECT_TRUE(lines.contains(c.line)) << lines.text();
        }
        device.reset();
    }
}

TEST_F(GSDevice11Test, EveryCheckedCreationFailsTheOpening)
{
    // Cases with an empty line expect no particular text in the captured log. For
    // D3D11CreateDevice the message is looked for on stderr instead.
    struct Case {
        const char* failing;
        const char* line;
    };
    const Case cases[] = {
        {"CreateDXGIFactory2", "D3D: Failed to create DXGI factory"},
        {"D3D11CreateDevice", ""},
        {"ID3D11Device::CreatePixelShader", ""},
        {"ID3D11Device::CreateDepthStencilState", "D3D11: Failed to create the convert depth-stencil state."},
        {"ID3D11Device::CreateBlendState", "D3D11: Failed to create the convert blend state 0."},
        {"ID3D11Device::CreateRasterizerState", "D3D11: Failed to create the depth clipping rasterizer state."},
        {"ID3D11Device::CreateSamplerState", "D3D11: Failed to create the linear sampler."},
        {"ID3D11Device::CreateBuffer", "D3D11: Failed to create present constant buffer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        ResetLayerScript();
        // The factory's result has its own field in the script, so this case does not go through
        // the failing list.
        if (std::string(c.failing) == "CreateDXGIFactory2")
            LayerScript().factoryResult = E_FAIL;
        else
            LayerScript().failing = {c.failing};
        testing::internal::CaptureStderr();
        // The device is made by hand because OpenDevice is expected to return false here, whereas
        // the other tests use Open() to get a working device.
        auto d = std::make_unique<TestDevice11>();
        EXPECT_FALSE(d->OpenDevice(VSyncMode::FIFO, false));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        if (std::string(c.failing) == "D3D11CreateDevice") {
            // 0x80004005 is E_FAIL, the result that the message has to carry through to the
            // reader.
            EXPECT_NE(err.find("Failed to create D3D11 device: 0x80004005"), std::string::npos) << err;
        }
        d.reset();
    }
}

TEST_F(GSDevice11Test, MissingShaderFilesFailButTheCacheIsOptional)
{
    // These are the files without which opening fails. The FXAA shader is not among them: it is
    // loaded at the first FXAA pass, as the FXAA tests further down show.
    for (const char* file : {"shaders/dx11/tfx.fx", "shaders/dx11/convert.fx", "shaders/dx11/present.fx",
                             "shaders/dx11/merge.fx", "shaders/dx11/interlace.fx", "shaders/dx11/shadeboost.fx",
                             "shaders/dx11/cas.hlsl", "shaders/dx11/imgui.fx"}) {
        SCOPED_TRACE(file);
        // The assignment replaces the whole set, so exactly one file is hidden in each round and
        // the failure can be put down to it.
        HiddenShaderFiles() = {file};
        auto d = std::make_unique<TestDevice11>();
        EXPECT_FALSE(d->OpenDevice(VSyncMode::FIFO, false));
    }
    HiddenShaderFiles().clear();
    // A cache folder under a plain file cannot be made: one warning and an
    // open device that compiles everything; a folder that can be written
    // opens the cache without a line.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gsdevice11_cache_" + std::to_string(::getpid()));
    // The process id in the folder name keeps test runs that overlap in time out of each other's
    // cache.
    std::filesystem::create_directories(folder);
    // A regular file in the middle of the path stops the folder from being created whatever rights
    // the user has, which permission bits would not do for root.
    std::ofstream(folder / "plain") << "x";
    struct Case {
        std::filesystem::path cache;
        bool opens;
    } cases[] = {{folder / "plain" / "cache", false}, {folder, true}};
    // The cache is enabled for these two cases only, and the option is set back once the loop is
    // done.
    ActiveGSConfig.setOption(GSOptionDisableShaderCache, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cache.string());
        LogCapture caseLog;
        EmuCacheFolder = c.cache.string();
        Open();
        EXPECT_EQ(device->ShaderCache().IsOpen(), c.opens);
        EXPECT_EQ(caseLog.count("D3D11: Shader cache failed to open."), c.opens ? 0 : 1);
        // Destroying the device here ends its use of the cache before the folder is removed below.
        device.reset();
    }
    ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
    EmuCacheFolder.clear();
    std::filesystem::remove_all(folder);
}

TEST_F(GSDevice11Test, TexturesCreateViewsOnceAndReadBackWhole)
{
    Open();
    GSTexture* colour = Target(8, 8);
    ASSERT_TRUE(colour);
    auto* t = static_cast<GSTexture11*>(colour);
    // The record is cleared after the target exists. One creation afterwards shows that the view
    // is made at the first request, not together with the texture, and is then reused.
    LayerScript().calls.clear();
    EXPECT_EQ(colour->GetApiHandle(), colour->GetApiHandle());
    EXPECT_EQ(LayerScript().Calls("ID3D11Device::CreateShaderResourceView"), 1);
    // A colour texture has no depth view, and asking for one answers null.
    EXPECT_EQ(t->ReadOnlyDepthStencilView(), nullptr);

    // A depth readback copies the whole resource whatever rectangle is asked.
    GSTexture* depth = Keep(device->AcquireDepthStencil(8, 8, false));
    ASSERT_TRUE(depth);
    // Nothing is drawn into the depth texture, so 0.25 can reach the readback only if the copy
    // carries out the pending clear first.
    GSDevice::SetPendingClearDepth(depth, 0.25f);
    auto rb = device->CreateReadbackTexture(8, 8, GSTexture::PixelFormat::DepthStencil);
    LayerScript().calls.clear();
    // Direct3D 11 does not allow partial copies of depth-stencil resources, so the small rectangle
    // has to turn into a CopyResource.
    rb->CopyFromDeviceTexture(GSRect{2, 2, 4, 4}, depth, GSRect{2, 2, 4, 4}, 0, false);
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::CopyResource"), 1);
    ASSERT_TRUE(rb->MapReadback(GSRect{0, 0, 8, 8}));
    const uint8_t* first = rb->mapped;
    float value = 0;
    // Reads texel (7, 7), which lies outside the requested 2 to 4 rectangle and so proves the
    // whole copy. A texel takes 8 bytes here, with the depth float in the first four, so the
    // offset is 7 rows plus 56 bytes.
    std::memcpy(&value, rb->mapped + 7 * rb->mappedPitch + 7 * 8, 4);
    EXPECT_EQ(value, 0.25f);
    // Mapped twice: one Map call, the same pointer.
    ASSERT_TRUE(rb->MapReadback(GSRect{0, 0, 8, 8}));
    EXPECT_EQ(rb->mapped, first);
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::Map"), 1);
}

TEST_F(GSDevice11Test, BlockCompressedUploadsCoverWholeBlocks)
{
    Open();
    GSTexture* bc = Keep(device->AcquireTexture(8, 8, 1, GSTexture::PixelFormat::BC1));
    ASSERT_TRUE(bc);
    // One BC1 block (8 bytes) given for the 3x3 rectangle at (1, 1).
    const uint8_t block[8] = {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};
    // The rectangle from 1 to 4 touches only the 4x4 block at the origin, so it widens to that
    // block and consumes 8 bytes. The last argument is the pitch of one row of blocks.
    ASSERT_TRUE(bc->UploadRect(GSRect{1, 1, 4, 4}, block, 8));
    const std::vector<uint8_t> bytes = ReadBack(bc);
    // An 8x8 BC1 texture is 2 x 2 blocks of 8 bytes, hence 32. The uploaded block has to come
    // first.
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(std::memcmp(bytes.data(), block, 8), 0);
}

TEST_F(GSDevice11Test, StretchRectCopiesAndMasksChannels)
{
    Open();
    // The four channel bytes all differ (red 0x10, green 0x20, blue 0x40, alpha 0x80), so a
    // swapped or lost channel would show in the comparison.
    GSTexture* source = Texture(4, 4, Solid(4, 4, 0x80402010u));
    GSTexture* target = Target(4, 4);
    GSDevice::SetPendingClearColor(target, 0xFFFFFFFFu);
    device->StretchRectConvert(source, GSRectF{0, 0, 1, 1}, target, Whole(target),
                               MakeConvertCopyWord(ShaderConvert::COPY), false);
    EXPECT_EQ(ReadColor(target), Solid(4, 4, 0x80402010u));
    // Red only: the rest of the cleared target stays.
    GSDevice::SetPendingClearColor(target, 0xFFFFFFFFu);
    device->StretchRectConvert(source, GSRectF{0, 0, 1, 1}, target, Whole(target),
                               MakeConvertCopyWord(ShaderConvert::COPY, 1), false);
    // Only the lowest byte, red, comes from the source: 0x10 replaces 0xFF. The other three bytes
    // also show that the pending clear was carried out before the masked draw.
    EXPECT_EQ(ReadColor(target), Solid(4, 4, 0xFFFFFF10u));
}

TEST_F(GSDevice11Test, BindingTheSameTargetsTwiceSendsNothing)
{
    Open();
    GSTexture* target = Target(16, 8);
    // The first bind sets up the cached state. The record is cleared after it, so only what the
    // second, identical bind sends is counted.
    device->BindRenderTargets(target, nullptr, nullptr);
    LayerScript().calls.clear();
    const double passes = GSDevicePerfCounters().Get(GSPerfCounters::RenderPasses);
    device->BindRenderTargets(target, nullptr, nullptr);
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::OMSetRenderTargets"), 0);
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::RSSetViewports"), 0);
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::RSSetScissorRects"), 0);
    // The performance counter has to agree with the API record: a bind that changes nothing does
    // not count as a new render pass.
    EXPECT_EQ(GSDevicePerfCounters().Get(GSPerfCounters::RenderPasses), passes);
}

TEST_F(GSDevice11Test, OrderedDepthOnlyBindsTheNullTextureAndTakesTheDepthSize)
{
    Open();
    GSTexture* depth = Keep(device->AcquireRenderTarget(24, 12, GSTexture::PixelFormat::DepthColor, false));
    ASSERT_TRUE(depth);
    // The usage flag is set by hand so that this colour-format depth texture counts as one that
    // can be bound for unordered access.
    depth->usage |= GSTexture::UsageUnorderedAccess;
    // Every ordinary target is null and only the last argument, the ordered depth, is given. The
    // viewport therefore has no other texture to take its size from.
    device->BindRenderTargets(nullptr, nullptr, nullptr, nullptr, depth);
    EXPECT_EQ(device->m_state.rovColourTexture, device->NullTexture());
    EXPECT_EQ(device->m_state.viewportWidth, 24);
    EXPECT_EQ(device->m_state.viewportHeight, 12);
}

TEST_F(GSDevice11Test, CopiesAndPendingClears)
{
    Open();
    GSTexture* source = Target(4, 4);
    GSTexture* whole = Target(4, 4);
    GSDevice::SetPendingClearColor(source, kGreen);
    LayerScript().calls.clear();
    // A whole copy of a pending clear hands the clear over: no GPU copy.
    device->CopyTextureRect(source, whole, GSRect{0, 0, 4, 4}, 0, 0);
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::CopyResource"), 0);
    // Only the state and the colour move to the destination. ReadColor below then makes the clear
    // real and shows that the colour came along.
    EXPECT_EQ(whole->state, GSTexture::ContentState::Cleared);
    EXPECT_EQ(ReadColor(whole), Solid(4, 4, kGreen));

    // A partial copy into a pending clear keeps the clear outside the rectangle.
    GSTexture* red = Texture(4, 4, Solid(4, 4, kRed));
    GSTexture* partial = Target(4, 4);
    GSDevice::SetPendingClearColor(partial, kBlue);
    // The 2x2 source rectangle lands at (1, 1), so texels 1 and 2 of rows 1 and 2 turn red. The
    // other twelve stay blue, which needs the pending clear to run before the copy.
    device->CopyTextureRect(red, partial, GSRect{0, 0, 2, 2}, 1, 1);
    std::vector<uint32_t> expected = Solid(4, 4, kBlue);
    for (int y = 1; y < 3; y++)
        for (int x = 1; x < 3; x++)
            expected[y * 4 + x] = kRed;
    EXPECT_EQ(ReadColor(partial), expected);
    // Empty rectangles copy nothing.
    LayerScript().calls.clear();
    // Left and right are both 2, so the rectangle is 0 wide although it is 2 high. One empty
    // dimension is enough to skip the copy.
    device->CopyTextureRect(red, partial, GSRect{2, 2, 2, 4}, 0, 0);
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::CopySubresourceRegion"), 0);
}

TEST_F(GSDevice11Test, DepthColorClearsToTheFloat)
{
    Open();
    GSTexture* depthColour = Target(2, 2, GSTexture::PixelFormat::DepthColor);
    // DepthColor is a colour target that holds depth as a float, so the depth clear has to arrive
    // as the float's own bits and not as a packed colour.
    GSDevice::SetPendingClearDepth(depthColour, 0.5f);
    const std::vector<uint8_t> bytes = ReadBack(depthColour);
    float value = 0;
    std::memcpy(&value, bytes.data(), 4);
    EXPECT_EQ(value, 0.5f);
}

TEST_F(GSDevice11Test, BatchesDrawOneIndexedRunPerTextureAndSplitAtTheRecordLimit)
{
    Open();
    GSTexture* a = Texture(4, 4, Solid(4, 4, kRed));
    GSTexture* b = Texture(4, 4, Solid(4, 4, kBlue));
    GSTexture* target = Target(8, 8);
    // Makes a record that draws the whole of t into a 2x2 square at the top of the target,
    // starting at column x.
    auto entry = [&](GSTexture* t, float x) {
        return StretchRectBatchEntry{{0, 0, 1, 1}, {x, 0, x + 2, 2}, t, 0, 0xF};
    };
    struct Case {
        std::vector<StretchRectBatchEntry> entries;
        int draws;
    };
    // One record more than a draw can hold, all with the same texture, so the second draw can come
    // only from the limit and not from a texture change.
    std::vector<StretchRectBatchEntry> many(GSDevice11::kMaxBatchRecords + 1, entry(a, 0));
    // The order a, b, a has to give three draws: records are not regrouped by texture, because
    // later records may cover earlier ones.
    const Case cases[] = {{{entry(a, 0), entry(a, 2), entry(a, 4)}, 1}, {{entry(a, 0), entry(b, 2), entry(a, 4)}, 3},
                          {many, 2}};
    for (const Case& c : cases) {
        LayerScript().calls.clear();
        device->DrawStretchRectBatch(c.entries.data(), static_cast<uint32_t>(c.entries.size()), target,
                                     MakeConvertCopyWord(ShaderConvert::COPY));
        EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::DrawIndexed"), c.draws);
        if (c.draws == 1) {
            // The index count is checked only when there is a single draw, since that draw then
            // holds the whole batch of three records.
            EXPECT_EQ(device->indexCount, 17u);
        }
    }
    // The last case covers only columns 0 and 1, so columns 2 to 5 still show the second case:
    // blue at 2, where the first case had drawn red, and red at 4.
    const std::vector<uint32_t> pixels = ReadColor(target);
    EXPECT_EQ(pixels[0], kRed);
    EXPECT_EQ(pixels[2], kBlue);
    EXPECT_EQ(pixels[4], kRed);
}

TEST_F(GSDevice11Test, MergeWithSlbgAndNoFeedbackSkipsTheSecondCircuit)
{
    Open();
    GSTexture* circuit1 = Texture(4, 4, Solid(4, 4, kRed));
    GSTexture* target = Target(4, 4);
    // Only the second source is present. It is the one that EN2 enables, so the first circuit
    // takes no part in either merge.
    GSTexture* const sources[3] = {nullptr, circuit1, nullptr};
    const GSRectF sourceRects[3] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    const GSRectF targetRects[3] = {Whole(target), Whole(target), Whole(target)};
    const uint64_t en2 = 2, slbg = 0x80;
    // With the SLBG bit set, the background colour takes the place of the second circuit, so the
    // red source must not show. The second call drops the bit, and the same source fills the
    // target.
    device->MergeDisplayCircuits(sources, sourceRects, target, targetRects, en2 | slbg, 0, kBlue, false);
    EXPECT_EQ(ReadColor(target), Solid(4, 4, kBlue));
    device->MergeDisplayCircuits(sources, sourceRects, target, targetRects, en2, 0, kBlue, false);
    EXPECT_EQ(ReadColor(target), Solid(4, 4, kRed));
}

TEST_F(GSDevice11Test, MergeWritesBackTheCircuitFbinNames)
{
    Open();
    merge_feedback::Devices d;
    d.device = device.get();
    // The cases return their textures themselves.
    d.solid = [&](uint32_t colour) {
        GSTexture* t = Texture(8, 8, Solid(8, 8, colour));
        // Texture() enters what it makes in the fixture's kept list. Taking that last entry off
        // again leaves the cases as the only ones to return the texture, so it is not returned
        // twice. The target below is acquired without Keep for the same reason.
        kept.pop_back();
        return t;
    };
    d.target = [&] { return device->AcquireRenderTarget(8, 8, GSTexture::PixelFormat::Color, false); };
    d.read = [&](GSTexture* t) { return ReadColor(t); };
    merge_feedback::Run(d);
}

TEST_F(GSDevice11Test, ClutWriteUsesTheFourBitShaderForSixteenEntries)
{
    Open();
    // The CLUT as GS memory holds it: texel (x, y) has red x and green y.
    constexpr uint32_t kWidth = 256, kHeight = 16;
    std::vector<uint32_t> texels(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++)
            texels[y * kWidth + x] = 0xFF000000u | (y << 8) | x;
    GSTexture* source = Texture(kWidth, kHeight, texels);
    auto at = [](uint32_t x, uint32_t y) { return 0xFF000000u | (y << 8) | x; };
    struct Case {
        int32_t count;
        int32_t offset;
        uint32_t csm;
        int32_t x, y;
    };
    for (const Case& c : {Case{16, 1, 0, 0, 0}, Case{256, 0, 0, 0, 0}, Case{16, 1, 1, 3, 2}, Case{256, 0, 1, 0, 5}}) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, CSM " << c.csm);
        // The output is one row with a pixel per CLUT entry, so pixel i can be compared directly
        // with entry i.
        GSTexture* target = Target(c.count, 1);
        device->WriteClutToTexture(source, 1.0f, c.x, c.y, target, c.offset, c.count, c.csm);
        const std::vector<uint32_t> pixels = ReadColor(target);
        for (uint32_t i = 0; i < static_cast<uint32_t>(c.count); i++) {
            // 16 entries: the offset added to both coordinates; CSM 0: 8 x 2
            // texels for 16 entries, the 8-bit block layout of 16 x 16 for
            // 256; CSM 1: one row.
            const uint32_t s = (i / 8) % 4;
            // The comparison yields 1 or 0, so the offset counts only for 16 entries. With offset
            // 1 at (3, 2) in CSM 1, the row starts at (4, 3) and entry 5 is texel (9, 3). With
            // offset 1 at (0, 0) in CSM 0, entry 9 is texel (2, 2).
            const uint32_t x = c.x + c.offset * (c.count == 16), y = c.y + c.offset * (c.count == 16);
            const uint32_t expected = c.csm ? at(x + i, y)
                                      : c.count == 16 ? at(x + i % 8, y + i / 8)
                                                      : at(i % 8 + (s >= 2 ? 8 : 0), (i / 32) * 2 + s % 2);
            ASSERT_EQ(pixels[i], expected) << i;
        }
    }
}

TEST_F(GSDevice11Test, FxaaFailureCostsOneAttempt)
{
    Open();
    GSTexture* source = Texture(4, 4, Solid(4, 4, kRed));
    GSTexture* target = Target(4, 4);
    // Hidden only after Open(), since the file is first needed by the FXAA pass. A missing file
    // gives up at once, unlike a shader that fails to build, which the next test covers.
    HiddenShaderFiles() = {"shaders/common/fxaa.fx"};
    device->ApplyFxaaPass(source, target);
    device->ApplyFxaaPass(source, target);
    EXPECT_EQ(log.count("D3D11: FXAA shader is missing"), 1);
    EXPECT_TRUE(device->FxaaFailed());
}

// A failed FXAA shader draws nothing and is tried again at the next pass;
// one that never builds stops being tried after a few passes.
TEST_F(GSDevice11Test, FxaaBuildFailureIsTriedAgain)
{
    Open();
    GSTexture* source = Texture(4, 4, Solid(4, 4, kRed));
    GSTexture* target = Target(4, 4);
    GSDevice::SetPendingClearColor(target, kBlue);
    // Set after Open(), because the opening itself creates pixel shaders and would fail.
    LayerScript().failing = {"ID3D11Device::CreatePixelShader"};
    device->ApplyFxaaPass(source, target);
    // The target still shows its pending clear, so the failed pass neither drew into it nor lost
    // the clear.
    EXPECT_EQ(ReadColor(target), Solid(4, 4, kBlue));
    EXPECT_FALSE(device->FxaaFailed());
    LayerScript().failing.clear();
    device->ApplyFxaaPass(source, target);
    // FXAA of one colour is that colour (its alpha is 1).
    EXPECT_EQ(ReadColor(target), Solid(4, 4, kRed));

    // The first device now has a working FXAA shader, so the case that never builds needs a newly
    // opened device and textures made from it.
    Open();
    source = Texture(4, 4, Solid(4, 4, kRed));
    target = Target(4, 4);
    LayerScript().failing = {"ID3D11Device::CreatePixelShader"};
    LayerScript().calls.clear();
    // Two passes more than the limit: the creation count has to stop at kFxaaBuildAttempts instead
    // of following the number of passes.
    for (uint32_t i = 0; i < GSDevice11::kFxaaBuildAttempts + 2; i++)
        device->ApplyFxaaPass(source, target);
    EXPECT_EQ(LayerScript().Calls("ID3D11Device::CreatePixelShader"), static_cast<int>(GSDevice11::kFxaaBuildAttempts));
    EXPECT_TRUE(device->FxaaFailed());
}

TEST_F(GSDevice11Test, PresentWithoutAWindowSkipsFrames)
{
    Open();
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::FrameSkipped);
}

TEST_F(GSDevice11Test, PresentsIntoTheSwapChainAndARemovedDeviceAnswersTwo)
{
    // The window has to be in place before Open(), which creates the swap chain for it.
    UseHeadlessWindow(8, 4);
    Open();
    ASSERT_TRUE(device->HasWindowSurface());
    EXPECT_EQ(device->window.surfaceWidth, 8u);
    GSTexture* source = Texture(8, 4, Solid(8, 4, kGreen));
    ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
    // The null target stands for the swap chain's back buffer, which is why the result appears in
    // the presented pixels.
    device->PresentTextureRect(source, GSRectF{0, 0, 1, 1}, nullptr, GSRectF{0, 0, 8, 4}, DisplayShader::Copy, 0.0f,
                               false);
    device->FinishPresent();
    std::vector<uint8_t> expected(8 * 4 * 4);
    for (size_t i = 0; i < expected.size(); i += 4)
        std::memcpy(&expected[i], &kGreen, 4);
    EXPECT_EQ(LayerScript().lastPresentedPixels, expected);
    EXPECT_EQ(LayerScript().lastSyncInterval, 1u);

    LayerScript().failing = {"IDXGISwapChain::Present"};
    // The frame still begins normally, because the scripted failure strikes only at Present,
    // inside FinishPresent. The device remembers it, and the next BeginPresent reports the loss.
    ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
    device->FinishPresent();
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::DeviceLost);
}

TEST_F(GSDevice11Test, VSyncChangesAndResizes)
{
    UseHeadlessWindow();
    Open(VSyncMode::Disabled);
    LayerScript().calls.clear();
    // Off to FIFO: only the next interval changes.
    device->SetVSyncMode(VSyncMode::FIFO, false);
    EXPECT_EQ(LayerScript().Calls("IDXGIFactory2::CreateSwapChainForHwnd"), 0);
    // Into mailbox: a new chain of three buffers.
    device->SetVSyncMode(VSyncMode::Mailbox, false);
    EXPECT_EQ(LayerScript().Calls("IDXGIFactory2::CreateSwapChainForHwnd"), 1);
    DXGI_SWAP_CHAIN_DESC1 desc;
    device->SwapChain()->GetDesc1(&desc);
    EXPECT_EQ(desc.BufferCount, 3u);
    // Resizing to the current size does nothing; to another size resizes.
    device->ResizeWindow(64, 32, 1.0f);
    EXPECT_EQ(LayerScript().Calls("IDXGISwapChain::ResizeBuffers"), 0);
    // The scripted client rectangle changes together with the requested size, as it would when a
    // real window is resized.
    LayerScript().headlessClientRect = {0, 0, 320, 200};
    device->ResizeWindow(320, 200, 1.0f);
    EXPECT_EQ(LayerScript().Calls("IDXGISwapChain::ResizeBuffers"), 1);
    EXPECT_EQ(device->window.surfaceWidth, 320u);
    EXPECT_EQ(device->window.surfaceHeight, 200u);
}

TEST_F(GSDevice11Test, GpuTimingAccumulatesAndADisjointResultRestartsTheRing)
{
    UseHeadlessWindow();
    Open();
    ASSERT_TRUE(device->EnableGpuTiming(true));
    auto frames = [&](int n) {
        for (int i = 0; i < n; i++) {
            // In a lambda, ASSERT leaves only the lambda and not the test, so the checks after the
            // call still run.
            ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
            device->FinishPresent();
            // The flush hands the queued commands, timing queries included, to the driver, so that
            // their results can turn up within the next few frames.
            device->Context()->Flush();
        }
    };
    frames(8);
    // Taking the time also empties the sum. The zero expected further down relies on this, and on
    // disjoint frames adding nothing.
    const float measured = device->TakeAccumulatedGpuTime();
    EXPECT_GT(measured, 0.0f);
    // A disjoint result means that the clock was not steady over the measured span, so timestamps
    // taken in it cannot be turned into durations.
    LayerScript().timestampDisjoint = true;
    frames(3);
    EXPECT_TRUE(log.contains("D3D11: GPU timing disjoint, resetting."));
    EXPECT_EQ(device->TakeAccumulatedGpuTime(), 0.0f);
    EXPECT_TRUE(device->EnableGpuTiming(false));
}

// Timing turned off (twice) and on again measures again; so does a device
// closed with timing on and opened again once timing is asked for.
TEST_F(GSDevice11Test, GpuTimingOffAndOnAgainAndAcrossAReopenMeasures)
{
    UseHeadlessWindow();
    Open();
    auto measured = [&](int n) {
        for (int i = 0; i < n; i++) {
            // EXPECT is used here because the lambda returns a value, and ASSERT works only in
            // functions that return void.
            EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
            device->FinishPresent();
            device->Context()->Flush();
        }
        return device->TakeAccumulatedGpuTime();
    };
    ASSERT_TRUE(device->EnableGpuTiming(true));
    EXPECT_GT(measured(8), 0.0f);
    EXPECT_TRUE(device->EnableGpuTiming(false));
    // Turning timing off while it is already off is allowed and reports success.
    EXPECT_TRUE(device->EnableGpuTiming(false));
    EXPECT_EQ(measured(4), 0.0f);
    ASSERT_TRUE(device->EnableGpuTiming(true));
    EXPECT_GT(measured(8), 0.0f);
    device->CloseDevice();
    // Opens the same object again rather than calling Open(), so any timing state left over from
    // before the close would show here.
    ASSERT_TRUE(device->OpenDevice(VSyncMode::FIFO, false)) << log.text();
    ASSERT_TRUE(device->EnableGpuTiming(true));
    EXPECT_GT(measured(8), 0.0f);
    EXPECT_TRUE(device->EnableGpuTiming(false));
}

// Our layer offers the statistics query on GL 4.6 and wherever the driver
// has GL_ARB_pipeline_statistics_query (llvmpipe's 4.5 does).
TEST_F(GSDevice11Test, PipelineStatisticsWhereTheDriverHasTheQueries)
{
    statistics_drivers::Run([&](bool supported) {
        // Opens a new device for each driver case, because the device has to meet the driver that
        // the case has set up. Turning statistics off succeeds even where turning them on was
        // refused.
        Open();
        EXPECT_EQ(device->EnablePipelineStatistics(true), supported);
        EXPECT_TRUE(device->EnablePipelineStatistics(false));
        device.reset();
    });
}

// A frame's statistics run from one present to the next and count its draws.
TEST_F(GSDevice11Test, PipelineStatisticsCountTheDrawsOfEachFrame)
{
    UseHeadlessWindow();
    Open();
    if (!device->EnablePipelineStatistics(true))
        GTEST_SKIP() << "the driver has no pipeline statistics queries";
    GSTexture* source = Texture(8, 8, Solid(8, 8, kRed));
    GSTexture* target = Target(8, 8);
    constexpr int kFrames = 4;
    for (int i = 0; i < kFrames; i++) {
        ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
        // The draw below comes after this present, so it falls into the window that the present
        // has just opened.
        device->FinishPresent();
        // One quad: four vertices, sixty-four pixels.
        device->StretchRectConvert(source, GSRectF{0, 0, 1, 1}, target, Whole(target),
                                   MakeConvertCopyWord(ShaderConvert::COPY), false);
        device->Context()->Flush();
        // The layer runs over OpenGL, so waiting for GL to finish makes the query results ready by
        // the time the next present looks for them.
        glFinish();
    }
    // The last frame's window closes at this present and is read at the next.
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
        device->FinishPresent();
        glFinish();
    }
    const auto [vertices, pixels] = device->TakePipelineStatistics();
    // Lower bounds, because other draws may be counted too. Four frames give at least 16 vertices
    // and 256 pixels, and a lost frame would fall below that.
    EXPECT_GE(vertices, 4u * kFrames);
    EXPECT_GE(pixels, 64u * kFrames);
    // Taking the statistics resets them, so a second take with no present in between gives zeros.
    EXPECT_EQ(device->TakePipelineStatistics(), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_TRUE(device->EnablePipelineStatistics(false));
}

TEST_F(GSDevice11Test, DebugGroupsOnlyWithTheDebugDevice)
{
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        ActiveGSConfig.setOption(GSOptionDebugGraphicsApi, debug);
        Open();
        // Clears away whatever the opening recorded, leaving only the three calls below to be
        // counted.
        LayerScript().calls.clear();
        device->BeginDebugGroup("draw %d", 7);
        device->AddDebugMarker(0, "marker %s", "m");
        device->EndDebugGroup();
        const int expected = debug ? 1 : 0;
        EXPECT_EQ(LayerScript().Calls("ID3DUserDefinedAnnotation::BeginEvent"), expected);
        EXPECT_EQ(LayerScript().Calls("ID3DUserDefinedAnnotation::SetMarker"), expected);
        EXPECT_EQ(LayerScript().Calls("ID3DUserDefinedAnnotation::EndEvent"), expected);
        device.reset();
    }
    ActiveGSConfig.setOption(GSOptionDebugGraphicsApi, false);
}

TEST_F(GSDevice11Test, SwapChainFallsBackToDiscard)
{
    UseHeadlessWindow();
    // The suffix limits the failure to the flip-discard swap effect, so the second attempt with
    // plain discard can still succeed.
    LayerScript().failing = {"IDXGIFactory2::CreateSwapChainForHwnd:FLIP_DISCARD"};
    Open();
    EXPECT_TRUE(device->HasWindowSurface());
    EXPECT_FALSE(device->UsingFlipModel());
    EXPECT_TRUE(log.contains("D3D11: Failed to create a flip-discard swap chain, trying discard."));
}

// The host's fullscreen answer and mode text for one test.
struct FullscreenHost {
    FullscreenHost(bool wants, std::string mode)
    {
        // The callbacks capture by value because they are run while the device opens, when the
        // constructor's parameters are already gone.
        GSDevice11::SetFullscreenQuery([wants] { return wants; });
        if (!mode.empty())
            GSDevice11::SetFullscreenModeSource([mode] { return mode; });
    }
    // The hooks belong to the class and not to one device, so they are cleared here to keep this
    // host's answers out of later tests.
    ~FullscreenHost()
    {
        GSDevice11::SetFullscreenQuery(nullptr);
        GSDevice11::SetFullscreenModeSource(nullptr);
    }
};

TEST_F(GSDevice11Test, FullscreenIsTriedOnlyWithAModeAndFallsBackToWindowed)
{
    // An empty line marks a case where fullscreen is not attempted. The last two cases attempt it
    // and fail, and their message has to be logged.
    struct Case {
        const char* name;
        bool wants;
        const char* mode;  // empty: the host's setting, which this host leaves empty
        bool capable;
        HRESULT findMode;
        const char* line;
    } cases[] = {
        {"no configured mode", true, "", true, S_OK, ""},
        {"the host answers no", false, "320x240 @ 60", true, S_OK, ""},
        {"a mode text that does not parse", true, "320 by 240", true, S_OK, ""},
        {"no matching mode", true, "320x240 @ 60", true, DXGI_ERROR_NOT_FOUND, "Failed to find closest matching mode"},
        {"an output that refuses", true, "320x240 @ 60", false, S_OK,
         "D3D11: Failed to create fullscreen swap chain: 0x887A0022, trying windowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseHeadlessWindow();
        LayerScript().fullscreenCapable = c.capable;
        LayerScript().findModeResult = c.findMode;
        // Has to exist before Open(), which asks for the fullscreen answer and the mode, and stays
        // alive until the end of the round.
        FullscreenHost host(c.wants, c.mode);
        LogCapture caseLog;
        Open(VSyncMode::Mailbox);
        EXPECT_TRUE(device->HasWindowSurface());
        EXPECT_FALSE(device->ExclusiveFullscreen());
        EXPECT_EQ(device->window.surfaceWidth, 64u);
        // Whatever stopped fullscreen, the result is the same: a windowed chain at the window's
        // own 64x32 and not at the 320x240 of the mode.
        EXPECT_TRUE(caseLog.contains("D3D11: Creating a 64x32 flip-discard windowed swap chain")) << caseLog.text();
        if (*c.line) {
            EXPECT_TRUE(caseLog.contains(c.line)) << caseLog.text();
        } else {
            // Where fullscreen was not attempted, the requested Mailbox mode has to survive. The
            // failed attempts make no claim about the mode.
            EXPECT_EQ(device->vsyncMode, VSyncMode::Mailbox);
        }
        // The device goes first, so it closes under the same script it was opened with. Only then
        // is the script reset for the next case.
        device.reset();
        ResetLayerScript();
    }
}

TEST_F(GSDevice11Test, ExclusiveFullscreenKeepsFifoAndSkipsFramesOnceLeft)
{
    UseHeadlessWindow();
    LayerScript().fullscreenCapable = true;
    FullscreenHost host(true, "320x240 @ 59.94");
    Open(VSyncMode::Mailbox);
    ASSERT_TRUE(device->ExclusiveFullscreen());
    EXPECT_TRUE(log.contains("D3D11: Creating a 320x240 exclusive fullscreen swap chain")) << log.text();
    EXPECT_EQ(device->window.surfaceWidth, 320u);
    EXPECT_EQ(device->window.surfaceHeight, 240u);
    // DXGI holds refresh rates as fractions, so the rate is compared with a small tolerance rather
    // than for equality.
    EXPECT_NEAR(device->window.surfaceRefreshRate, 59.94f, 0.001f);
    // Mailbox is refused at creation and again when asked for later.
    const char* kFifoLine = "D3D11: Using FIFO instead of Mailbox vsync due to exclusive fullscreen.";
    EXPECT_EQ(log.count(kFifoLine), 1);
    EXPECT_EQ(device->vsyncMode, VSyncMode::FIFO);
    LayerScript().calls.clear();
    // Mailbox would normally mean a new swap chain. Here the request turns into the FIFO mode
    // already in use, so the existing chain is kept.
    device->SetVSyncMode(VSyncMode::Mailbox, false);
    EXPECT_EQ(log.count(kFifoLine), 2);
    EXPECT_EQ(device->vsyncMode, VSyncMode::FIFO);
    EXPECT_EQ(LayerScript().Calls("IDXGIFactory2::CreateSwapChainForHwnd"), 0);
    // The mode, not the window, sizes the buffers.
    device->ResizeWindow(100, 100, 1.0f);
    EXPECT_EQ(LayerScript().Calls("IDXGISwapChain::ResizeBuffers"), 0);

    // Finishes the frame only if it was begun: a skipped frame must not be followed by
    // FinishPresent.
    auto present = [&] {
        const GSDevice::PresentResult result = device->BeginPresent(false);
        if (result == GSDevice::PresentResult::OK)
            device->FinishPresent();
        return result;
    };
    EXPECT_EQ(present(), GSDevice::PresentResult::OK);
    // Alt-tab out: frames are skipped until fullscreen comes back.
    LayerScript().fullscreenLeft = true;
    EXPECT_EQ(present(), GSDevice::PresentResult::FrameSkipped);
    EXPECT_EQ(present(), GSDevice::PresentResult::FrameSkipped);
    LayerScript().fullscreenLeft = false;
    EXPECT_EQ(present(), GSDevice::PresentResult::OK);

    // Releasing the surface leaves fullscreen first.
    LayerScript().calls.clear();
    // DXGI requires a swap chain to leave fullscreen before it is released, which accounts for the
    // one SetFullscreenState call.
    device->ReleaseWindowSurface();
    EXPECT_EQ(LayerScript().Calls("IDXGISwapChain::SetFullscreenState"), 1);
    EXPECT_FALSE(device->ExclusiveFullscreen());
    EXPECT_FALSE(device->HasWindowSurface());
}

} // namespace

namespace {

TEST_F(GSDevice11Test, TheFrontEndMakesItForCodeThreeAndItDrawsTheUiLayer)
{
    UseHeadlessWindow(32, 16);
    // Registration has to come first, since GSCreateDevice finds the maker of the device by its
    // code.
    GSRegisterDevice11();
    ASSERT_TRUE(GSCreateDevice(3, true, VSyncMode::FIFO, false)) << log.text();
    GSDevice* current = GSGetCurrentDevice();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetRenderApiId(), RenderAPI::D3D11);
    // The first frame makes the font texture the second frame draws with.
    for (int frame = 0; frame < 2; frame++) {
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(4, 4), ImVec2(12, 8), IM_COL32(255, 0, 0, 255));
        ASSERT_EQ(current->BeginPresent(false), GSDevice::PresentResult::OK);
        current->FinishPresent();
        ImGuiShim::newFrame();
    }
    const std::vector<uint8_t>& pixels = LayerScript().lastPresentedPixels;
    ASSERT_EQ(pixels.size(), 32u * 16 * 4);
    // Pixel (6, 5) lies inside the rectangle from (4, 4) to (12, 8), at byte (5 * 32 + 6) * 4 =
    // 664. The corner pixel checked below lies outside it.
    const uint8_t* inside = &pixels[(5 * 32 + 6) * 4];
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(pixels[0], 0);

    // The UI vertices go after the ring position rounded to whole 20-byte
    // vertices, taking 20 x count rounded to 32: 17 vertices (two quads and
    // three triangles without anti-aliasing) take 352 bytes. Ending exactly
    // at the ring's end appends; one vertex later the ring starts over.
    ImGui::GetStyle().AntiAliasedFill = false;
    // The style reaches the draw lists at the next frame.
    ASSERT_EQ(current->BeginPresent(false), GSDevice::PresentResult::OK);
    current->FinishPresent();
    ImGuiShim::newFrame();
    // The front end made a plain GSDevice11: its protected ring position is
    // reached through a member pointer, not a cast to the test's subclass.
    auto* d3d = static_cast<GSDevice11*>(current);
    // A reference to the live ring position: the loop writes it to place the ring and reads it
    // back after the present.
    uint32_t& vertexPosition = d3d->*(&TestDevice11::m_vertexPosition);
    const uint32_t ring = GSDevice11::kVertexBufferSize;
    struct Case {
        uint32_t position;
        uint32_t after;
    };
    // 17 vertices x 20 bytes = 340, rounded up to 352. The first case ends exactly at the ring's
    // size. The second would end 20 bytes beyond it, so the vertices go to the start and the
    // position becomes 352.
    for (const Case& c : {Case{ring - 352, ring}, Case{ring - 352 + 20, 352}}) {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        list->AddRectFilled(ImVec2(0, 0), ImVec2(2, 2), IM_COL32(0, 0, 0, 255));
        list->AddRectFilled(ImVec2(0, 0), ImVec2(2, 2), IM_COL32(0, 0, 0, 255));
        for (int t = 0; t < 3; t++)
            list->AddTriangleFilled(ImVec2(0, 0), ImVec2(1, 0), ImVec2(0, 1), IM_COL32(0, 0, 0, 255));
        // Set just before the present that uploads the queued shapes, so that no other upload
        // moves the position in between.
        vertexPosition = c.position;
        ASSERT_EQ(current->BeginPresent(false), GSDevice::PresentResult::OK);
        current->FinishPresent();
        ImGuiShim::newFrame();
        EXPECT_EQ(vertexPosition, c.after);
    }
    // The context is destroyed while the device is still open, because it is handed the device to
    // do so. Clearing the current device comes last, so later tests do not find a closed one.
    ImGuiShim::destroyContext(current);
    current->CloseDevice();
    GSSetCurrentDevice(nullptr);
}

} // namespace
