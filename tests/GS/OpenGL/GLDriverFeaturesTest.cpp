/*
 * Checks how CheckGLDriverFeatures turns the driver's vendor, version, extensions and limits,
 * together with the settings, into feature bits, driver flags, fallback entry points, log rows and
 * messages to the host. Most tests are tables: a case loads made-up facts, runs the check and
 * compares what came out with the expected columns. Both the load and the check can change the
 * global glad pointers, so the real driver is loaded again between cases and after a test. The
 * last test loads no facts and runs the check on the real context.
 */
#include "GLDriverFeatures.h"

#include "GLDirectStateAccess.h"
#include "GLTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The check fails without this extension, so the cases meant to pass list it. Being a std::string,
// it lets std::vector{k420} deduce a vector of strings.
const std::string k420 = "GL_ARB_shading_language_420pack";

// What one run of the check produced. Features start zeroed, so a bit the check does not set
// compares as 0.
struct Outcome {
    bool result = false;
    GSDevice::Features features{};
    GLDriverFlags flags;
    std::string messages;  // what reached the host on standard error
};

class GLDriverFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override { TestGLContext(); }
    void TearDown() override { LoadRealDriver(); }

    Outcome Check(const GLDriverFacts& facts, const GLFeatureSettings& settings)
    {
        // The facts have to be loaded before the check reads them. The capture opens after the
        // load, so that messages holds what was printed during the check alone; googletest allows
        // one stderr capture at a time, and fetching the text ends it.
        LoadDriverFacts(facts);
        Outcome outcome;
        testing::internal::CaptureStderr();
        outcome.result = CheckGLDriverFeatures(settings, &outcome.features, &outcome.flags);
        outcome.messages = testing::internal::GetCapturedStderr();
        return outcome;
    }
    LogCapture log;
};

GLDriverFacts Facts(const char* vendor, int major, int minor, std::vector<std::string> extensions)
{
    GLDriverFacts facts;
    facts.vendor = vendor;
    facts.major = major;
    facts.minor = minor;
    facts.extensions = std::move(extensions);
    return facts;
}

std::string Row(const char* label, const char* status, const char* technique)
{
    // Arguments 0 and 2 are the widths for arguments 1 and 3, so the label is padded to 26 columns
    // and the status to 15. "Copy Image:" has 11 characters and gets 15 spaces after it.
    return fmt::format("GL: {1:<{0}} {3:<{2}} => Using: {4}", 26, label, 15, status, technique);
}

TEST_F(GLDriverFeaturesTest, VendorsVersionsAndBlending)
{
    struct Case {
        const char* vendor;
        int major, minor;
        bool has420;
        bool result;
        const char* vendorLine;  // empty: none
        uint8_t flagBits;
        bool rgba16;
        const char* message;     // to the host; empty: none
    };
    // "XATIY Labs" counts as AMD because ATI is found inside the name, while "NVIDIA Corporation"
    // has ati in lower case and must still give the NVIDIA line. At 3.3 the AMD and Intel cases
    // expect no RGBA16 blending, but the unknown vendor keeps it. The last two fail: one lacks the
    // required extension, the other has it but is below 3.3.
    const Case cases[] = {
        {"Advanced Micro Devices, Inc.", 4, 6, true, true, "GL: AMD GPU detected.", 0, true, ""},
        {"XATIY Labs", 4, 5, true, true, "GL: AMD GPU detected.", 0, true, ""},
        {"ATI Technologies Inc.", 3, 3, true, true, "GL: AMD GPU detected.", 1, false, ""},
        {"NVIDIA Corporation", 4, 6, true, true, "GL: NVIDIA GPU detected.", 2, true, ""},
        {"Intel Open Source Technology Center", 3, 3, true, true, "GL: Intel GPU detected.", 1, false, ""},
        {"Some Vendor", 3, 3, true, true, "", 1, true, ""},
        {"Some Vendor", 3, 3, false, false, "", 1, true,
         "[kelvane gs] GS: GL_ARB_shading_language_420pack is not supported, this is required for the OpenGL "
         "renderer."},
        {"Some Vendor", 3, 2, true, false, "", 0, true,
         "[kelvane gs] GS: OpenGL renderer is not supported. Only OpenGL 3.2\n was found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}.{}", c.vendor, c.major, c.minor));
        // A new capture for the case, so that the row count below does not add up over the loop.
        LogCapture caseLog;
        const Outcome outcome = Check(Facts(c.vendor, c.major, c.minor, c.has420 ? std::vector{k420}
                                                                                  : std::vector<std::string>{}),
                                      GLFeatureSettings{});
        EXPECT_EQ(outcome.result, c.result);
        if (c.vendorLine[0] != '\0') {
            EXPECT_TRUE(caseLog.contains(c.vendorLine)) << caseLog.text();
        } else {
            EXPECT_FALSE(caseLog.contains("GPU detected")) << caseLog.text();
        }
        // The vendor bit is compared even when the check fails; the complete flags, the blending
        // result and the report are compared on success.
        EXPECT_EQ(outcome.flags.bits & GLDriverFlags::kNvidia, c.flagBits & GLDriverFlags::kNvidia);
        if (c.result) {
            EXPECT_EQ(outcome.flags.bits, c.flagBits);
            EXPECT_EQ(outcome.flags.rgba16BlendingUsable, c.rgba16);
            // One line for each report row. Adding or removing a row changes this number and the
            // one in LlvmpipeAsItIs.
            EXPECT_EQ(caseLog.count("=> Using:"), 13);
            EXPECT_TRUE(caseLog.contains(fmt::format("GL_VENDOR: {}", c.vendor)));
        }
        if (c.message[0] != '\0') {
            EXPECT_NE(outcome.messages.find(c.message), std::string::npos) << outcome.messages;
        }
        LoadRealDriver();
    }
}

TEST_F(GLDriverFeaturesTest, Barriers)
{
    struct Case {
        const char* name;
        std::vector<std::string> extensions;
        // -1 is automatic, 0 forces barriers off and 1 forces them on, matching the status column.
        int8_t mode;
        bool noFetch;
        bool textureBarrier, framebufferCopy, framebufferFetch, depthFeedback;
        const char* technique;  // of the "Texture Barriers:" row
        const char* status;
        const char* message;    // empty: none
        PFNGLTEXTUREBARRIERPROC barrier;  // null: not checked
    };
    const char* offMessage = "Texture Barriers are disabled, blending will not be accurate.";
    // In automatic mode a barrier extension or framebuffer fetch gives texture barriers, and with
    // neither in use the framebuffer copy and depth feedback take over. Forced off clears the copy
    // and the feedback too, yet fetch, where present, stays on and keeps textureBarrier set.
    // Forced on sets textureBarrier even when nothing backs it. With fetch and the ARB barrier
    // both present, the row names the ARB barrier.
    const Case cases[] = {
        {"auto, no barrier", {k420}, -1, false, false, true, false, true, "Framebuffer Copy", "Auto", "", nullptr},
        {"auto, ARB", {k420, "GL_ARB_texture_barrier"}, -1, false, true, false, false, false, "GL_ARB_texture_barrier",
         "Auto", "", nullptr},
        {"auto, NV", {k420, "GL_NV_texture_barrier"}, -1, false, true, false, false, false, "GL_NV_texture_barrier",
         "Auto", "", nullptr},
        {"auto, fetch", {k420, "GL_EXT_shader_framebuffer_fetch"}, -1, false, true, true, true, false,
         "Framebuffer Fetch", "Auto", "", nullptr},
        {"auto, fetch disabled", {k420, "GL_EXT_shader_framebuffer_fetch"}, -1, true, false, true, false, true,
         "Framebuffer Copy", "Auto", "Framebuffer fetch was found but is disabled. This will reduce performance.",
         nullptr},
        {"off, fetch", {k420, "GL_EXT_shader_framebuffer_fetch"}, 0, false, true, false, true, false, "Disabled",
         "Forced Disabled", offMessage, nullptr},
        {"off, no fetch", {k420, "GL_ARB_texture_barrier"}, 0, false, false, false, false, false, "Disabled",
         "Forced Disabled", offMessage, nullptr},
        {"on, nothing", {k420}, 1, false, true, false, false, false, "No Barriers", "Forced Enabled", "", nullptr},
        {"on, image load store", {k420, "GL_ARB_shader_image_load_store"}, 1, false, true, false, false, false,
         "Memory Barrier (GL_ARB_shader_image_load_store)", "Forced Enabled", "",
         EmulateTextureBarrierWithMemoryBarrier},
        {"on, fetch", {k420, "GL_EXT_shader_framebuffer_fetch", "GL_ARB_texture_barrier"}, 1, false, true, false,
         true, false, "GL_ARB_texture_barrier", "Forced Enabled", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture caseLog;
        GLFeatureSettings settings;
        settings.textureBarrierMode = c.mode;
        settings.noFramebufferFetch = c.noFetch;
        // Version 4.1 is below 4.2, where image load store became core, and below 4.5, where
        // texture barriers did, so the extension list alone decides what is available.
        const Outcome outcome = Check(Facts("Mesa", 4, 1, c.extensions), settings);
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.features.textureBarrier, c.textureBarrier);
        EXPECT_EQ(outcome.features.framebufferCopy, c.framebufferCopy);
        EXPECT_EQ(outcome.features.framebufferFetch, c.framebufferFetch);
        EXPECT_EQ(outcome.features.depthFeedback, c.depthFeedback);
        EXPECT_TRUE(caseLog.contains(Row("Texture Barriers:", c.status, c.technique))) << caseLog.text();
        if (c.message[0] != '\0') {
            EXPECT_NE(outcome.messages.find(c.message), std::string::npos) << outcome.messages;
        } else {
            // Compared with the empty string rather than searched, so an unexpected message fails
            // the case.
            EXPECT_EQ(outcome.messages, "");
        }
        if (c.barrier) {
            EXPECT_EQ(glad_glTextureBarrier, c.barrier);
        }
        // Whatever is installed can be called.
        glTextureBarrier();
        LoadRealDriver();
    }
}

TEST_F(GLDriverFeaturesTest, LimitsExpansionAndCoverage)
{
    struct Case {
        const char* name;
        int major, minor;
        // Answers the made-up driver gives to integer queries, by enum.
        std::map<GLenum, std::vector<GLint>> integers;
        // Queries that return without writing their output, so the check has to cope with whatever
        // it put there beforehand.
        std::vector<GLenum> untouched;
        float upscale;
        bool noExpansion, coverage;
        bool vsExpand, pointExpand, coverageAlpha;
        int32_t maxTextureSize;
    };
    // The case names take the second value of the pair, 64, as the largest point. The texture
    // limit of 512 lies below the 1024 expected from the check, which shows a lower bound at work.
    const std::map<GLenum, std::vector<GLint>> small = {
        {0x846D, {1, 64}}, {GL_MAX_TEXTURE_SIZE, {512}}, {GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, {16}}};
    const std::map<GLenum, std::vector<GLint>> large = {
        {0x846D, {1, 64}}, {GL_MAX_TEXTURE_SIZE, {16384}}, {GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, {0}}};
    // Scale 4 fits within points of 64 and scale 128 does not. Vertex shader expansion needs
    // version 4.3, at least one storage block and no setting against it; lacking one of these
    // turns it off. Coverage alpha needs both its setting and that expansion, so the third case
    // loses it although the setting is on. A texture limit of 16384 passes through, while 512 or
    // no answer becomes 1024.
    const Case cases[] = {
        {"points up to 64, scale 4", 4, 3, small, {}, 4.0f, false, true, true, true, true, 1024},
        {"points up to 64, scale 128", 4, 3, small, {}, 128.0f, false, false, true, false, false, 1024},
        {"no expansion by setting", 4, 3, small, {}, 1.0f, true, true, false, true, false, 1024},
        {"no storage blocks", 4, 3, large, {}, 1.0f, false, true, false, true, false, 16384},
        {"no storage buffers before 4.3", 4, 2, small, {}, 1.0f, false, true, false, true, false, 1024},
        {"queries left untouched", 4, 3, {}, {0x846D, GL_MAX_TEXTURE_SIZE, GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS}, 1.0f,
         false, true, false, false, false, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLDriverFacts facts = Facts("Mesa", c.major, c.minor, {k420, "GL_ARB_texture_barrier"});
        facts.integers = c.integers;
        facts.untouched = c.untouched;
        GLFeatureSettings settings;
        settings.upscaleFactor = c.upscale;
        settings.noVertexShaderExpansion = c.noExpansion;
        settings.edgeCoverageAlpha = c.coverage;
        const Outcome outcome = Check(facts, settings);
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.features.vsExpand, c.vsExpand);
        EXPECT_EQ(outcome.features.pointExpand, c.pointExpand);
        EXPECT_EQ(outcome.features.coverageAlpha, c.coverageAlpha);
        EXPECT_EQ(outcome.features.lineExpand, 0);
        EXPECT_EQ(outcome.features.maxTextureSize, c.maxTextureSize);
        LoadRealDriver();
    }
}

TEST_F(GLDriverFeaturesTest, FlagsFallbacksAndReportRows)
{
    GLFeatureSettings settings;
    settings.disableDownloadPbo = true;
    // The check is called directly because Check() starts from zeroed features, and this test
    // needs two bits set beforehand.
    GSDevice::Features features{};
    features.casSharpening = 1;
    features.rasterizerOrderedViews = 1;
    LoadDriverFacts(Facts("Mesa", 3, 3, {k420}));
    GLDriverFlags flags;
    ASSERT_TRUE(CheckGLDriverFeatures(settings, &features, &flags));
    EXPECT_EQ(flags.bits, GLDriverFlags::kNoBufferStorage);
    // The download setting shows up in this separate flag and not in bits, which holds nothing but
    // the missing buffer storage.
    EXPECT_TRUE(flags.readbackWithoutPackBuffers);
    EXPECT_TRUE(log.contains("GL: Not using PBOs for texture uploads because buffer_storage is unavailable."));
    EXPECT_TRUE(log.contains("GL: Not using PBOs for texture downloads, this may reduce performance."));
    // Bits the check does not name keep their value.
    EXPECT_EQ(features.casSharpening, 1);
    EXPECT_EQ(features.rasterizerOrderedViews, 1);
    EXPECT_EQ(features.primitiveId, 1);
    EXPECT_EQ(features.provokingVertex, 1);
    EXPECT_EQ(features.stencilBuffer, 1);
    EXPECT_EQ(features.dxtTextures, 0);
    EXPECT_EQ(features.bc7Textures, 0);
    // The fallbacks are in place.
    EXPECT_EQ(glad_glScissorIndexed, &EmulateScissorIndexed);
    // Version 3.3 without extensions has neither viewport arrays nor direct state access, so the
    // check must have put its own functions behind these names.
    EXPECT_EQ(glad_glViewportIndexedf, &EmulateViewportIndexed);
    EXPECT_EQ(glad_glTextureStorage2D, &EmulateTextureStorage2DBind);
    // Index 3 still lands in the one plain viewport, and fractions are cut off: 1.9 becomes 1 and
    // 10.7 becomes 10. Rounding would have given 2 and 11.
    glViewportIndexedf(3, 1.9f, 2.2f, 10.7f, 20.5f);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[2], 10);
    EXPECT_EQ(viewport[3], 20);

    // Whole padded rows are compared, so a change of column width breaks these too. CAS sharpening
    // is reported as not supported although its bit was set beforehand, so the row does not follow
    // that bit.
    for (const std::string& row : {Row("Viewport Array:", "Fallback", "Emulation"),
                                   Row("Direct State Access:", "Fallback", "Emulation"),
                                   Row("Copy Image:", "Fallback", "Framebuffer Copy"),
                                   Row("Clip Control:", "Fallback", "Shader Fallback"),
                                   Row("Conservative Depth:", "Not Supported", "None"),
                                   Row("CAS Sharpening:", "Not Supported", "None"),
                                   Row("RGBA16 HW Blending:", "Supported", "RGBA16 UNORM"),
                                   Row("Line Expansion:", "Not Supported", "None"),
                                   Row("Sprite Expansion:", "Fallback", "CPU"),
                                   Row("DXTn Texture Compression:", "Not Supported", "None"),
                                   Row("BC6/7 Texture Compression:", "Not Supported", "None")})
        EXPECT_TRUE(log.contains(row)) << row << "\n" << log.text();
}

TEST_F(GLDriverFeaturesTest, QuietLogStillSetsEveryBit)
{
    // A capture built with 2 is expected to receive neither the report rows nor the vendor line.
    // The bits below must come out regardless, so deciding a feature must not depend on code that
    // is skipped when the log is quiet.
    LogCapture quiet(2);
    GSDevice::Features features{};
    GLDriverFlags flags;
    LoadDriverFacts(Facts("Mesa", 4, 5, {k420, "GL_ARB_texture_barrier", "GL_EXT_texture_compression_s3tc"}));
    ASSERT_TRUE(CheckGLDriverFeatures(GLFeatureSettings{}, &features, &flags));
    EXPECT_EQ(quiet.count("=> Using:"), 0);
    EXPECT_EQ(quiet.count("GL_VENDOR"), 0);
    EXPECT_EQ(features.textureBarrier, 1);
    EXPECT_EQ(features.dxtTextures, 1);
    // BC7 is core from OpenGL 4.2 and needs no extension at 4.5, whereas DXT depends on the s3tc
    // extension listed above.
    EXPECT_EQ(features.bc7Textures, 1);
}

TEST_F(GLDriverFeaturesTest, LlvmpipeAsItIs)
{
    GSDevice::Features features{};
    GLDriverFlags flags;
    // Remembered before the check; finding the same pointer afterwards shows that no emulation was
    // installed over the native call.
    const auto storage = glad_glTextureStorage2D;
    ASSERT_TRUE(CheckGLDriverFeatures(GLFeatureSettings::FromActiveConfig(), &features, &flags));
    EXPECT_EQ(flags.bits, 0);
    EXPECT_FALSE(flags.readbackWithoutPackBuffers);
    EXPECT_EQ(glad_glTextureStorage2D, storage);
    EXPECT_EQ(features.textureBarrier, 1);
    EXPECT_EQ(features.bc7Textures, 1);
    // A lower bound rather than an exact value, because the limit can differ between Mesa builds.
    EXPECT_GE(features.maxTextureSize, 8192);
    EXPECT_TRUE(log.contains(Row("Direct State Access:", "Supported", "OpenGL 4.5 Core"))) << log.text();
    EXPECT_EQ(log.count("=> Using:"), 13);
}

} // namespace
