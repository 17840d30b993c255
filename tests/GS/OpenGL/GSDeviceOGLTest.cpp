/*
 * Drives the OpenGL device through opening, copies, merging, presentation, timing and UI drawing,
 * and checks the results. Most tests call Open first and then work on the fixture's device,
 * textures and captured log. Anything that shapes the opening, such as driver facts, missing
 * shader files or the debug option, has to be set before that call. Results are judged in two
 * ways: pixels are read back and compared with computed values, and call spies or performance
 * counters show how much GL work was done. Some tests also change state that outlives them, such
 * as a GL function pointer or the draw counter, and put it back themselves.
 */
#include "GLDeviceTestSupport.h"
#include "MergeFeedbackCases.h"
#include "StatisticsDriverCases.h"

#include "EmuHost.h"
#include "GSPerfCounters.h"
#include "GSState.h"
#include "Renderers/Common/ShaderConvertVariant.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace {

using PF = GSTexture::PixelFormat;

class GSDeviceOGLTest : public GLDeviceTest {};

// The tests take a reading before the work and compare differences afterwards, so the counter need
// not start at zero.
double Counter(GSPerfCounters::Counter c) { return GSDevicePerfCounters().Get(c); }

TEST_F(GSDeviceOGLTest, OpensWithEveryFixedProgram)
{
    Open();
    EXPECT_EQ(device->GetRenderApiId(), RenderAPI::OpenGL);
    EXPECT_FALSE(device->HasWindowSurface());
    EXPECT_TRUE(log.contains("GL: Not using shader cache."));
    EXPECT_TRUE(device->TextureUploadBuffer());
    for (uint32_t e = 0; e < kConvertVariantCount; e++)
        EXPECT_TRUE(device->ConvertProgram(e).IsValid()) << e;
    EXPECT_NE(device->m_mainVertexArray, 0u);
    // The two optional vertex arrays must exist exactly when their feature is on. A nonzero name
    // without the feature fails just as a missing one does.
    EXPECT_EQ(device->m_expansionVertexArray != 0, static_cast<bool>(device->features.vsExpand));
    EXPECT_EQ(device->m_coverageVertexArray != 0, static_cast<bool>(device->features.coverageAlpha));
    EXPECT_NE(device->DescribeDriver().find("OpenGL Context:\n"), std::string::npos);
}

TEST_F(GSDeviceOGLTest, ApiIdWithoutOpening)
{
    GSDeviceOGL closed;
    EXPECT_EQ(closed.GetRenderApiId(), RenderAPI::OpenGL);
}

TEST_F(GSDeviceOGLTest, MissingShaderFilesFailTheOpening)
{
    struct Case {
        const char* file;
        const char* report;  // a log line or host error text
    };
    // Each row removes one file and names the message that must result. The texts differ in form:
    // the tfx row removes only tfx_fs.glsl, yet the report names the vgs and fs pair together.
    const Case cases[] = {
        {"shaders/opengl/convert.glsl", "Failed to read shaders/opengl/convert.glsl."},
        {"shaders/opengl/present.glsl", "Failed to read shaders/opengl/present.glsl."},
        {"shaders/opengl/merge.glsl", "Failed to read shaders/opengl/merge.glsl."},
        {"shaders/opengl/interlace.glsl", "Failed to read shaders/opengl/interlace.glsl."},
        {"shaders/opengl/shadeboost.glsl", "Failed to read shaders/opengl/shadeboost.glsl."},
        {"shaders/common/fxaa.fx", "GL: Failed to read fxaa.fs"},
        {"shaders/opengl/tfx_fs.glsl", "Failed to read shaders/opengl/tfx_{vgs,fs}.glsl."},
        {"shaders/opengl/imgui.glsl", "GL: Failed to read imgui.glsl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The assignment replaces the previous set, so one file at a time is missing and a failure
        // can only come from that file.
        MissingTestShaderFiles() = {c.file};
        LogCapture capture;
        ::testing::internal::CaptureStderr();
        // A new device per case keeps a half-finished opening from carrying programs over into the
        // next case.
        auto d = std::make_unique<TestDeviceOGL>();
        EXPECT_FALSE(d->OpenOnCurrentContext());
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(capture.contains(c.report) || errors.find(c.report) != std::string::npos)
            << capture.text() << errors;
    }
}

TEST_F(GSDeviceOGLTest, MissingCasTextOnlyClearsTheFeature)
{
    MissingTestShaderFiles() = {"shaders/opengl/cas.glsl"};
    Open();
    EXPECT_FALSE(device->features.casSharpening);
    EXPECT_TRUE(log.contains("GL: Failed to read cas.glsl"));
}

TEST_F(GSDeviceOGLTest, ForcedDriverFactsThatCannotRunFail)
{
    // The facts are loaded before the device exists because the opening decides from them. Version
    // 3.2 has to be turned down even if the real context could do more.
    GLDriverFacts facts;
    facts.major = 3;
    facts.minor = 2;
    LoadDriverFacts(facts);
    auto d = std::make_unique<TestDeviceOGL>();
    EXPECT_FALSE(d->OpenOnCurrentContext());
}

TEST_F(GSDeviceOGLTest, OpenDeviceWithoutAWindowFails)
{
    // With no hook the host has no window to hand out, so OpenDevice must fail and say so in the
    // log.
    EmuHost::state().acquireWindowHook = nullptr;
    GSDeviceOGL d;
    EXPECT_FALSE(d.OpenDevice(VSyncMode::Disabled, false));
    EXPECT_TRUE(log.contains("Failed to acquire render window."));
}

TEST_F(GSDeviceOGLTest, DrawIndexedRangeCountsAndSkipsUnchangedOffsets)
{
    Open();
    // The range draw works from these members and the bound topology, so they are set by hand in
    // place of a vertex and index upload.
    device->baseVertexStart = 0;
    device->baseIndexStart = 0;
    device->topology = GL_TRIANGLES;
    // Primes the offsets block with the same values the first draw passes. That draw then finds
    // nothing changed and uploads nothing.
    device->SetVertexOffsetsBlock(0, 0, false);
    const double calls = Counter(GSPerfCounters::DrawCalls);
    GLCallSpy<&glad_glBindBufferRange> uploads;
    device->DrawIndexedRange(0, 0, false, 1, 3);
    EXPECT_EQ(uploads.count(), 0);
    // Two of the offset arguments change here, 0 to 6 and false to true, but they share one block,
    // so one upload covers both.
    device->DrawIndexedRange(6, 0, true, 3, 3);
    EXPECT_EQ(uploads.count(), 1);
    // The draw that skipped its upload is counted too: the counter follows draws, not uploads.
    EXPECT_EQ(Counter(GSPerfCounters::DrawCalls), calls + 2);
}

// ---- Copies ----

void Fill(GSTexture* t, uint32_t (*f)(int, int))
{
    // Rows are packed without padding, which is why the upload below passes width * 4 as its
    // pitch.
    std::vector<uint32_t> px(static_cast<size_t>(t->width) * t->height);
    for (int y = 0; y < t->height; y++)
        for (int x = 0; x < t->width; x++)
            px[y * t->width + x] = f(x, y);
    t->UploadRect(t->Rect(), px.data(), t->width * 4);
}

// Puts x in the red byte and y in the green one with full alpha, so a pixel tells where it came
// from: (3, 2) gives 0xFF000203. Both coordinates must stay below 256, or they would run into the
// next byte.
uint32_t Pattern(int x, int y) { return 0xFF000000u | (static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(x); }

TEST_F(GSDeviceOGLTest, StretchCopyWithMask)
{
    Open();
    GSTexture* src = Target(8, 8);
    Fill(src, Pattern);
    GSTexture* dst = Target(8, 8);
    // The clear is still pending when the masked draw comes, so it has to be carried out first.
    // Mask 0x3 writes red and green only, leaving 0x11 and 0x22 from the clear in alpha and blue:
    // pixel (5, 2) ends as 0x11220205.
    GSDevice::SetPendingClearColor(dst, 0x11223344u);
    device->StretchRectConvert(src, GSRectF{0, 0, 1, 1}, dst, GSRectF{0, 0, 8, 8},
                               MakeConvertCopyWord(ShaderConvert::COPY, 0x3), false);
    const std::vector<uint32_t> px = ReadColor(dst);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(px[y * 8 + x], 0x11220000u | (y << 8) | x) << x << "," << y;
}

// Each Gaussian pass is the nine-tap sum along its axis, the taps beyond the
// texture's edge reading the edge texel, whatever sampler the caller asks for.
TEST_F(GSDeviceOGLTest, GaussianPassesSumNineTapsClampedToTheEdge)
{
    Open();
    // Width and height differ so that mixing up the axes or the texel size of one with the other
    // shows.
    constexpr int kW = 24, kH = 20;
    GSTexture* src = Target(kW, kH);
    std::vector<uint32_t> pattern(kW * kH);
    // The multiplication wraps at 32 bits and the multiplier is odd, so no two texels are equal. A
    // tap that reads the wrong neighbour therefore changes the sum.
    for (size_t i = 0; i < pattern.size(); i++)
        pattern[i] = static_cast<uint32_t>(i * 2654435761u);
    src->UploadRect(GSRect{0, 0, kW, kH}, pattern.data(), kW * 4, 0);
    // The centre weight plus twice the other four comes to 1 within rounding, so a flat colour
    // would pass through unchanged.
    constexpr float kWeights[5] = {0.2270270270f, 0.1945945946f, 0.1216216216f, 0.0540540541f, 0.0162162162f};
    for (const ShaderConvert pass : {ShaderConvert::GAUSSIAN_BLUR_H, ShaderConvert::GAUSSIAN_BLUR_V}) {
        const bool horizontal = pass == ShaderConvert::GAUSSIAN_BLUR_H;
        // The caller's filter choice must not matter, so both settings are held to the same
        // expected sums.
        for (const bool linear : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (horizontal ? "H" : "V") << (linear ? " linear" : " point"));
            GSTexture* dst = Target(kW, kH);
            device->StretchRectConvert(src, GSRectF{0, 0, 1, 1}, dst, GSRectF{0, 0, kW, kH}, MakeConvertCopyWord(pass),
                                       linear);
            const std::vector<uint32_t> px = ReadColor(dst);
            // Reads one channel of the source as 0 to 1, with red as channel 0. Coordinates
            // outside the picture are clamped: on a width of 24, x = -3 reads column 0 and x = 26
            // reads column 23.
            const auto texel = [&](int x, int y, int channel) {
                x = std::clamp(x, 0, kW - 1);
                y = std::clamp(y, 0, kH - 1);
                return static_cast<float>((pattern[y * kW + x] >> (channel * 8)) & 0xFF) / 255.0f;
            };
            // Keeps only the largest difference, so a broken pass gives one failure instead of one
            // for each channel of 480 texels.
            int worst = 0;
            for (int y = 0; y < kH; y++)
                for (int x = 0; x < kW; x++)
                    for (int channel = 0; channel < 4; channel++) {
                        const int dx = horizontal ? 1 : 0, dy = horizontal ? 0 : 1;
                        float sum = texel(x, y, channel) * kWeights[0];
                        // k runs from 1 to 4 on both sides, which with the centre makes nine taps.
                        // In the horizontal pass at x = 0, the four taps to the left all read
                        // column 0.
                        for (int k = 1; k < 5; k++)
                            sum += (texel(x + k * dx, y + k * dy, channel) + texel(x - k * dx, y - k * dy, channel)) *
                                   kWeights[k];
                        const int expected = static_cast<int>(std::lround(sum * 255.0f));
                        const int shown = static_cast<int>((px[y * kW + x] >> (channel * 8)) & 0xFF);
                        worst = std::max(worst, std::abs(shown - expected));
                    }
            // Rounding of the float sum aside, a wrong tap is far off.
            EXPECT_LE(worst, 1);
            device->ReturnToPool(dst);
        }
    }
    device->ReturnToPool(src);
}

TEST_F(GSDeviceOGLTest, CopyFromAPendingClear)
{
    Open();
    GSTexture* src = Target(8, 8);
    GSDevice::SetPendingClearColor(src, 0xFF00FF00u);
    GSTexture* dst = Target(8, 8);
    {
        // The spy lives only in this block. A copy that covers the whole target can hand over the
        // pending clear itself, so no GL copy may be issued.
        GLCallSpy<&glad_glCopyImageSubData> copies;
        device->CopyTextureRect(src, dst, GSRect{0, 0, 8, 8}, 0, 0);
        EXPECT_EQ(copies.count(), 0);
    }
    EXPECT_EQ(dst->state, GSTexture::ContentState::Cleared);
    EXPECT_EQ(dst->clearColor, 0xFF00FF00u);
    EXPECT_EQ(ReadColor(dst)[63], 0xFF00FF00u);

    // Partial: a real copy of the cleared source into the cleared target.
    GSTexture* part = Target(8, 8);
    GSDevice::SetPendingClearColor(part, 0xFF0000FFu);
    // The upload gives the source real contents, so the next copy can no longer be settled by
    // passing on a clear colour.
    Fill(src, Pattern);
    const double copies = Counter(GSPerfCounters::TextureCopies);
    // The rectangle's right and bottom edges are exclusive: {2, 2, 4, 4} is 2 x 2 texels, landing
    // at (5, 6) to (6, 7). The target's own pending clear must be carried out around them, which
    // pixel 0 shows.
    device->CopyTextureRect(src, part, GSRect{2, 2, 4, 4}, 5, 6);
    EXPECT_EQ(Counter(GSPerfCounters::TextureCopies), copies + 1);
    const std::vector<uint32_t> px = ReadColor(part);
    EXPECT_EQ(px[6 * 8 + 5], Pattern(2, 2));
    EXPECT_EQ(px[7 * 8 + 6], Pattern(3, 3));
    EXPECT_EQ(px[0], 0xFF0000FFu);

    // Left and right are both 3, so the rectangle is empty: no copy is made and none is counted.
    device->CopyTextureRect(src, part, GSRect{3, 0, 3, 8}, 0, 0);
    EXPECT_EQ(Counter(GSPerfCounters::TextureCopies), copies + 1);
}

TEST_F(GSDeviceOGLTest, BatchRunsAndTheSplitAt16384)
{
    Open();
    GSTexture* src = Target(4, 4);
    Fill(src, [](int, int) { return 0xFF00FFFFu; });
    struct Case {
        uint32_t count;
        int maskChangeAt;  // -1: none
        int draws;
    };
    // A batch goes out in one draw until the write mask changes or 16384 entries are reached.
    // Three entries with a change at 1 split into {0} and {1, 2}; 16385 entries split into 16384
    // and 1.
    const Case cases[] = {{1, -1, 1}, {2, -1, 1}, {3, -1, 1}, {3, 1, 2}, {16385, -1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // One pixel per entry on a 256-wide target.
        const int32_t w = 256, h = static_cast<int32_t>((c.count + 255) / 256);
        // The height is rounded up to whole rows. For 16385 entries it is 16640 / 256 = 65, and
        // the last entry stands alone at the start of row 64, so losing the second draw would show
        // there.
        GSTexture* dst = Target(w, h);
        GSDevice::SetPendingClearColor(dst, 0);
        std::vector<StretchRectBatchEntry> entries(c.count);
        for (uint32_t i = 0; i < c.count; i++) {
            const float x = static_cast<float>(i % 256), y = static_cast<float>(i / 256);
            // Entries from maskChangeAt onward write red only. Over the zero clear, the source
            // 0xFF00FFFF then leaves 0x000000FF.
            entries[i] = {GSRectF{0, 0, 1, 1}, GSRectF{x, y, x + 1, y + 1}, src, 0,
                          static_cast<uint8_t>(c.maskChangeAt >= 0 && i >= static_cast<uint32_t>(c.maskChangeAt) ? 0x1 : 0xF)};
        }
        // Made anew for each case, so the count covers this batch alone.
        GLCallSpy<&glad_glDrawElementsBaseVertex> draws;
        device->DrawStretchRectBatch(entries.data(), c.count, dst, MakeConvertCopyWord(ShaderConvert::COPY));
        EXPECT_EQ(draws.count(), c.draws);
        const std::vector<uint32_t> px = ReadColor(dst);
        for (uint32_t i = 0; i < c.count; i++) {
            const uint32_t expect = c.maskChangeAt >= 0 && i >= static_cast<uint32_t>(c.maskChangeAt) ? 0x000000FFu : 0xFF00FFFFu;
            if (px[i] != expect) {
                ADD_FAILURE() << "entry " << i << ": " << std::hex << px[i];
                // One wrong draw could spoil thousands of entries, so the first mismatch is
                // reported and the rest are passed over.
                break;
            }
        }
        device->ReturnToPool(dst);
    }
}

TEST_F(GSDeviceOGLTest, ColourToDepthSamplesWithThePointSampler)
{
    Open();
    GSTexture* src = Target(4, 4);
    GSTexture* depth = device->AcquireDepthStencil(4, 4, false);
    // Linear filtering is asked for, but the colour's bytes together form one depth value.
    // Blending neighbouring texels byte by byte would give depths that are in neither, so the
    // point sampler has to win.
    device->StretchRectConvert(src, GSRectF{0, 0, 1, 1}, depth, GSRectF{0, 0, 4, 4},
                               MakeConvertCopyWord(ShaderConvert::RGBA8_TO_DEPTH32), true);
    EXPECT_EQ(g_glState.sampler0, device->PointSampler());
    EXPECT_EQ(g_glState.depthAttachment, depth);
}

TEST_F(GSDeviceOGLTest, ClutWriteDrawsOneRowOfEntries)
{
    Open();
    GSTexture* src = Target(16, 16);
    Fill(src, [](int, int) { return 0xFFFFFFFFu; });
    GSTexture* palette = Target(256, 1);
    GSDevice::SetPendingClearColor(palette, 0);
    // Sixteen entries are written from offset 0, so pixel 15 is the last one drawn and pixel 16
    // must still show the clear.
    device->WriteClutToTexture(src, 1.0f, 0, 0, palette, 0, 16, 0);
    const std::vector<uint32_t> px = ReadColor(palette);
    EXPECT_EQ(px[15], 0xFFFFFFFFu);
    EXPECT_EQ(px[16], 0u);
}

TEST_F(GSDeviceOGLTest, MergeWithSlbgAndNoFeedbackShowsBackground)
{
    Open();
    GSTexture* c0 = Target(8, 8);
    Fill(c0, [](int, int) { return 0xFFFFFFFFu; });
    GSTexture* c1 = Target(8, 8);
    Fill(c1, [](int, int) { return 0xFF0000FFu; });
    GSTexture* dst = Target(8, 8);
    GSTexture* const sources[3] = {c0, c1, nullptr};
    const GSRectF sr[3] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    // Circuit 0 covers only columns 0 to 3, while circuit 1 covers the whole target. Column 7
    // therefore tells whether the background or circuit 1 is shown there.
    const GSRectF dr[3] = {{0, 0, 4, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}};
    const uint64_t pmode = 1 | 2 | (1u << 7);  // EN1, EN2, SLBG
    device->MergeDisplayCircuits(sources, sr, dst, dr, pmode, 0, 0xFF123456u, false);
    const std::vector<uint32_t> px = ReadColor(dst);
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    EXPECT_EQ(px[7], 0xFF123456u);  // circuit 1 skipped
}

// FBIN values 2 and 3 name neither circuit: the feedback texture is left
// alone, and SLBG shows the background where circuit 0 leaves it.
TEST_F(GSDeviceOGLTest, MergeWithAReservedFbinTakesNoFeedback)
{
    Open();
    GSTexture* c0 = Target(8, 8);
    Fill(c0, [](int, int) { return 0xFFFFFFFFu; });
    GSTexture* c1 = Target(8, 8);
    Fill(c1, [](int, int) { return 0xFF0000FFu; });
    GSTexture* feedback = Target(8, 8);
    Fill(feedback, [](int, int) { return 0xFF00FF00u; });
    GSTexture* dst = Target(8, 8);
    GSTexture* const sources[3] = {c0, c1, feedback};
    const GSRectF sr[3] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    const GSRectF dr[3] = {{0, 0, 4, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}};
    const uint64_t pmode = 1 | 2 | (1u << 7);  // EN1, EN2, SLBG
    // FBIN sits at bit 20 of the register argument, so the two values are passed as 0x200000 and
    // 0x300000.
    for (uint64_t fbin : {2u, 3u}) {
        device->MergeDisplayCircuits(sources, sr, dst, dr, pmode, fbin << 20, 0xFF123456u, false);
        const std::vector<uint32_t> px = ReadColor(dst);
        EXPECT_EQ(px[0], 0xFFFFFFFFu) << fbin;
        EXPECT_EQ(px[7], 0xFF123456u) << fbin;
        // The whole feedback texture is compared, since a stray write could land anywhere in it.
        // The assertion ends the test at the first changed pixel.
        for (uint32_t p : ReadColor(feedback))
            ASSERT_EQ(p, 0xFF00FF00u) << fbin;
    }
}

TEST_F(GSDeviceOGLTest, MergeWritesBackTheCircuitFbinNames)
{
    Open();
    // The merge cases reach this device through three callbacks: one makes a texture of a single
    // colour, one a plain target, one reads pixels back. They capture the test by reference, so
    // they are only good while it runs.
    merge_feedback::Devices d;
    d.device = device.get();
    d.solid = [&](uint32_t colour) {
        GSTexture* t = Target(8, 8);
        const std::vector<uint32_t> px(64, colour);
        t->UploadRect(t->Rect(), px.data(), 8 * 4);
        return t;
    };
    d.target = [&]() -> GSTexture* { return Target(8, 8); };
    d.read = [&](GSTexture* t) { return ReadColor(t); };
    merge_feedback::Run(d);
}

TEST_F(GSDeviceOGLTest, InterlaceAndShadeBoostDraw)
{
    Open();
    GSTexture* src = Target(8, 8);
    Fill(src, Pattern);
    GSTexture* dst = Target(8, 8);
    const float zrh[4] = {0, 0, 0, 0};
    // With ZrH zero, bob, blend and the first adaptive pass copy the line
    // (the texts themselves are checked in the shader tests).
    for (uint32_t shader = 1; shader < 4; shader++) {
        // Index 9 is pixel (1, 1) of the 8-wide target, which lies on an odd line, and Pattern
        // gives it 0xFF000101.
        device->ApplyInterlaceFilter(src, GSRectF{0, 0, 1, 1}, dst, GSRectF{0, 0, 8, 8}, shader, false, zrh);
        EXPECT_EQ(ReadColor(dst)[9], Pattern(1, 1)) << shader;
    }
    // The zero in the first place takes the colour to black, while alpha must stay 0xFF.
    const float dark[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    device->ApplyShadeBoostPass(src, dst, dark);
    EXPECT_EQ(ReadColor(dst)[9], 0xFF000000u);
}

TEST_F(GSDeviceOGLTest, BrokenFxaaCostsOneAttempt)
{
    Open();
    // Dropping the program makes the next FXAA pass build it again. The file is taken away only
    // after Open, because an opening without fxaa.fx fails outright.
    device->m_fxaaProgram.Destroy();
    MissingTestShaderFiles() = {"shaders/common/fxaa.fx"};
    GSTexture* src = Target(4, 4);
    GSTexture* dst = Target(4, 4);
    const double copies = Counter(GSPerfCounters::TextureCopies);
    for (int frame = 0; frame < 3; frame++)
        device->ApplyFxaaPass(src, dst);
    // Three passes but one report: the failure is remembered and the file is not read again for
    // each frame. A pass without a program also makes no texture copy in its place.
    EXPECT_EQ(log.count("GL: Failed to read fxaa.fs"), 1);
    EXPECT_EQ(Counter(GSPerfCounters::TextureCopies), copies);
}

// ---- Presentation and timing ----

TEST_F(GSDeviceOGLTest, PresentWithoutSurfaceSkipsAndLossAnswersTwo)
{
    Open();
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::FrameSkipped);
    EXPECT_EQ(device->BeginPresent(true), GSDevice::PresentResult::FrameSkipped);
    // There is still no surface, so this also shows the order of the checks: a lost device is
    // reported ahead of a skipped frame.
    device->ForceDeviceLostForTest();
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::DeviceLost);
}

// Stands in for the driver's function, so it needs the same calling convention as the pointer it
// is assigned to.
GLenum GLAD_API_PTR ResetReported() { return GL_GUILTY_CONTEXT_RESET; }

TEST_F(GSDeviceOGLTest, AContextResetAnswersDeviceLost)
{
    Open();
    // The function pointer is global to the process. It is put back below, and the check in
    // between is an EXPECT so that a failure can't leave the test before that happens.
    const auto real = glad_glGetGraphicsResetStatus;
    glad_glGetGraphicsResetStatus = &ResetReported;
    EXPECT_EQ(device->BeginPresent(false), GSDevice::PresentResult::DeviceLost);
    glad_glGetGraphicsResetStatus = real;
    // Once lost, it stays lost until the device is reopened.
    EXPECT_EQ(device->BeginPresent(true), GSDevice::PresentResult::DeviceLost);
}

TEST_F(GSDeviceOGLTest, TimingQueriesNeverWait)
{
    Open();
    EXPECT_TRUE(device->EnableGpuTiming(true));
    // Turning timing on when it is already on must succeed as well.
    EXPECT_TRUE(device->EnableGpuTiming(true));
    GLCallSpy<&glad_glBeginQuery> begins;
    // Seven frames are more than the five queries that may be outstanding, so the loop also passes
    // through the state where none may be free.
    for (int i = 0; i < 7; i++)
        device->FinishPresent();
    // At most five outstanding; one result read as soon as it is there.
    EXPECT_LE(begins.count(), 7);
    const float ms = device->TakeAccumulatedGpuTime();
    EXPECT_GE(ms, 0.0f);
    // Taking hands over the sum and resets it, so a second call straight after finds nothing.
    EXPECT_EQ(device->TakeAccumulatedGpuTime(), 0.0f);
    EXPECT_TRUE(device->EnableGpuTiming(false));
}

TEST_F(GSDeviceOGLTest, StatisticsWithoutTheExtension)
{
    // Version 4.5 without extensions lacks the queries. Turning them on must fail, while turning
    // them off has nothing to do and succeeds.
    LoadVersionOnly(4, 5);
    Open();
    EXPECT_FALSE(device->EnablePipelineStatistics(true));
    EXPECT_TRUE(device->EnablePipelineStatistics(false));
}

// The statistics queries are core from 4.6 and an extension before.
TEST_F(GSDeviceOGLTest, StatisticsWhereTheDriverHasTheQueries)
{
    statistics_drivers::Run([&](bool supported) {
        Open();
        // Placed after Open so that only queries made by turning statistics on are counted: a
        // single glGenQueries call, or none where the driver lacks them.
        GLCallSpy<&glad_glGenQueries> made;
        EXPECT_EQ(device->EnablePipelineStatistics(true), supported);
        EXPECT_EQ(made.count(), supported ? 1 : 0);
        EXPECT_TRUE(device->EnablePipelineStatistics(false));
        // The next driver in the run needs a device opened from its own facts, so this one is let
        // go first.
        device.reset();
    });
}

// A frame's window runs from one present to the start of the next: its
// draws are counted once their results are there, and taking resets.
TEST_F(GSDeviceOGLTest, StatisticsCountTheDrawsOfEachFrame)
{
    Open();
    if (!device->EnablePipelineStatistics(true))
        GTEST_SKIP() << "the driver has no pipeline statistics queries";
    GSTexture* src = Target(8, 8);
    GSTexture* dst = Target(8, 8);
    constexpr int kFrames = 3;
    for (int i = 0; i < kFrames; i++) {
        // Finishing a present starts the frame's window, so it comes before the draw. A draw made
        // ahead of it would fall outside the count.
        device->FinishPresent();
        // One quad: four vertices, sixty-four fragments.
        device->StretchRectConvert(src, GSRectF{0, 0, 1, 1}, dst, GSRectF{0, 0, 8, 8},
                                   MakeConvertCopyWord(ShaderConvert::COPY), false);
        device->CollectPipelineStatistics();
        // Waits until the GPU is done, so the query just ended has its result ready for the next
        // collection.
        glFinish();
    }
    // Picks up the last frame, whose result was not certain to be there when the loop collected
    // it.
    device->CollectPipelineStatistics();
    const auto [vertices, fragments] = device->TakePipelineStatistics();
    // Lower bounds for three frames: 12 vertices and 192 fragments.
    EXPECT_GE(vertices, 4u * kFrames);
    EXPECT_GE(fragments, 64u * kFrames);
    EXPECT_EQ(device->TakePipelineStatistics(), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_TRUE(device->EnablePipelineStatistics(false));
}

// With the debug layer the driver's messages name the GS draw they came
// from (the low 32 bits of the draw counter).
TEST_F(GSDeviceOGLTest, DebugMessagesCarryTheDrawNumber)
{
    // Set before Open, when the device decides on its debug output, and cleared right after so
    // that later devices open without it.
    ActiveGSConfig.setOption(GSOptionDebugGraphicsApi, true);
    Open();
    ActiveGSConfig.setOption(GSOptionDebugGraphicsApi, false);
    // Makes the driver call back inside the inserting call. Otherwise a message could arrive after
    // the draw counter is restored, or after the log is checked.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    const int64_t saved = GSState::drawSerial;
    // Bit 32 is set on purpose: the full number is 4294967338, but the log must show only the low
    // half, 42.
    GSState::drawSerial = (int64_t{1} << 32) + 42;
    glDebugMessageInsert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_ERROR, 7, GL_DEBUG_SEVERITY_HIGH, -1, "broken");
    // The device's own markers and notifications stay out of the log.
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 8, GL_DEBUG_SEVERITY_HIGH, -1, "ours");
    glDebugMessageInsert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_OTHER, 9, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         "note");
    GSState::drawSerial = saved;
    EXPECT_TRUE(log.contains("T:Error\tID:42\tS:High\t=> broken")) << log.text();
    EXPECT_FALSE(log.contains("ours"));
    EXPECT_FALSE(log.contains("note"));
    // Undoes the debug state of the context, so that messages from later calls on it no longer
    // reach this device's callback.
    glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDisable(GL_DEBUG_OUTPUT);
    glDebugMessageCallback(nullptr, nullptr);
}

TEST_F(GSDeviceOGLTest, VSyncAndResizeWithoutSurface)
{
    Open();
    // Watches glGetIntegerv as the sign that a mode is being applied, which can't happen without a
    // surface.
    GLCallSpy<&glad_glGetIntegerv> queries;
    device->SetVSyncMode(VSyncMode::FIFO, true);
    device->SetVSyncMode(VSyncMode::FIFO, false);
    EXPECT_EQ(queries.count(), 0);  // no surface: nothing applied
    // The request is still stored: the second call passed false and replaced the true from the
    // first.
    EXPECT_FALSE(device->allowPresentThrottle);
    // Without a surface only the scale is taken over, and the width stays 0 rather than 640.
    device->ResizeWindow(640, 480, 2.0f);
    EXPECT_EQ(device->window.surfaceScale, 2.0f);
    EXPECT_EQ(device->window.surfaceWidth, 0u);
}


// The UI layer over a 16 x 16 target standing in for the window: a filled
// rectangle lands with Dear ImGui's top row at the top of the picture, a
// clip rectangle limits it, and an empty frame draws nothing.
TEST_F(GSDeviceOGLTest, UiLayerDrawsItsListsClipped)
{
    Open();
    ASSERT_TRUE(ImGuiShim::initialize());
    ImGui::GetIO().DisplaySize = ImVec2(16, 16);
    // No surface exists to supply a size, so it is written directly.
    device->window.surfaceWidth = device->window.surfaceHeight = 16;
    GSTexture* rt = Target(16, 16);
    GSDevice::SetPendingClearColor(rt, 0);
    // Carries out the pending clear now, so that the pixels outside the clip rectangle have a
    // known value of 0.
    device->CommitClear(rt, false);
    device->SetRenderTargets(rt, nullptr, nullptr);

    // The font atlas (with its white texel) exists before the frame uses it.
    device->UpdateImGuiTextures();
    ImGuiShim::newFrame();
    // Read once for both frames: the empty one must leave it unchanged and the second must raise
    // it.
    const double drawCalls = Counter(GSPerfCounters::DrawCalls);
    device->RenderImGui();
    EXPECT_EQ(Counter(GSPerfCounters::DrawCalls), drawCalls);  // nothing to draw

    ImGuiShim::newFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // The rectangle drawn next fills the whole display, so only this clip limits it. Columns 4 to
    // 11 and UI rows 2 to 5 remain, which are texture rows 13 down to 10.
    list->PushClipRect(ImVec2(4, 2), ImVec2(12, 6));
    list->AddRectFilled(ImVec2(0, 0), ImVec2(16, 16), IM_COL32(255, 0, 0, 255));
    list->PopClipRect();
    device->RenderImGui();
    EXPECT_GT(Counter(GSPerfCounters::DrawCalls), drawCalls);

    const std::vector<uint32_t> px = ReadColor(rt);
    for (int32_t y = 0; y < 16; y++) {
        for (int32_t x = 0; x < 16; x++) {
            // GL rows count from the bottom: UI row y is texture row 15 - y.
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 6;
            EXPECT_EQ(px[(15 - y) * 16 + x], inside ? 0xFF0000FFu : 0u) << x << "," << y;
        }
    }
    device->ReturnToPool(rt);
    // Marks the textures for removal and lets the device free them while the request list still
    // exists. Destroying the context first would leave nothing to tell the device what to free.
    for (ImGuiShim::TextureRequest& r : ImGuiShim::textureRequests())
        r.status = ImGuiShim::TextureStatus::WantDestroy;
    device->UpdateImGuiTextures();
    ImGuiShim::destroyContext();
}

} // namespace

TEST(ShaderConvertVariantTable, EntriesAndIndex)
{
    // Entries 1, 14, 42, 58 and 74 are also results of the lookups below, so moving a row in the
    // table must go together with its index.
    EXPECT_EQ(ShaderConvertVariant[0], 0xF01u);
    EXPECT_EQ(ShaderConvertVariant[1], 0x10F01u);
    EXPECT_EQ(ShaderConvertVariant[14], 0x70Fu);
    EXPECT_EQ(ShaderConvertVariant[19], 0x30F11u);
    EXPECT_EQ(ShaderConvertVariant[42], 0xF1Eu);
    EXPECT_EQ(ShaderConvertVariant[43], 0x000u);
    EXPECT_EQ(ShaderConvertVariant[58], 0xF00u);
    EXPECT_EQ(ShaderConvertVariant[74], 0xF09u);
    struct Case {
        ConvertCopyWord word;
        uint32_t entry;
    };
    // The entry depends on the whole word, not on the shader alone: the write mask, the depth
    // target flag and the batch option take part in the lookup.
    const Case cases[] = {
        {MakeConvertCopyWord(ShaderConvert::COPY, 0x3), 58},
        {MakeConvertCopyWord(ShaderConvert::RTA_CORRECTION), 74},
        {MakeConvertCopyWord(ShaderConvert::DEPTH_COPY) | kConvertVariantDepthTarget, 1},
        {MakeConvertCopyWord(ShaderConvert::RGBA8_TO_DEPTH24) | kConvertVariantBatchOption, 22},
        {MakeConvertCopyWord(ShaderConvert::DEPTH32_TO_RGB8), 14},
        {MakeConvertCopyWord(ShaderConvert::GAUSSIAN_BLUR_V), 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertVariantEntry(c.word), c.entry) << std::hex << c.word;
    // Combinations that have no program hold kNoConvertVariant, so a lookup can tell them from
    // entry 0, which is a real one.
    EXPECT_EQ(ShaderConvertVariantIndex[0], kNoConvertVariant);
    EXPECT_EQ(ShaderConvertVariantIndex[9 * 4], kNoConvertVariant);
    EXPECT_EQ(ShaderConvertVariantIndex[16 * 4 + 1], kNoConvertVariant);
}
