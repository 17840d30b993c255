/*
 * Decides whether the current driver can run the renderer and, if so, what the device may use.
 * CheckGLDriverFeatures first turns away drivers below the minimum, then fills gaps by replacing
 * glad's global pointers, and then works out the features from glad's flags, driver limits and the
 * settings. The order matters, since later features are built from earlier ones: framebuffer fetch
 * feeds the texture barrier, which feeds the depth and coverage features. The report comes last
 * and only reads what has been settled.
 */
#include "GLDriverFeatures.h"

#include "EmuHost.h"
#include "EmuLog.h"
#include "GLDirectStateAccess.h"
#include "GSActiveConfig.h"
#include "GSLog.h"

#include <glad/gl.h>

#include <fmt/format.h>

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

enum class Vendor { Other, Amd, Nvidia, Intel };

constexpr int kLogColourAmd = 12;
constexpr int kLogColourNvidia = 13;
constexpr int kLogColourIntel = 14;
constexpr float kOnScreenSeconds = 15.0f;
// A compatibility-profile query, absent from the core header; core drivers
// may leave the answer untouched.
constexpr GLenum kAliasedPointSizeRange = 0x846D;

// Stands in for a missing glTextureBarrier, so that callers can call it without a check; the
// pointer would otherwise be null.
void GLAD_API_PTR NoTextureBarrier() {}

// glGetString returns null on an error, which becomes an empty view here. The view refers to the
// driver's own string and copies nothing.
std::string_view GLString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? std::string_view(text) : std::string_view();
}

// Queries that leave their output untouched keep the fallback.
GLint GLInteger(GLenum name, GLint fallback)
{
    GLint value = fallback;
    glGetIntegerv(name, &value);
    return value;
}

// The first match wins, and an empty vendor string ends as Other. The search is case-sensitive,
// and the AMD test relies on that: "NVIDIA Corporation" contains "ati" in lower case only, so it
// passes the "ATI" test by and is found by its own.
Vendor DetectVendor()
{
    const std::string_view vendor = GLString(GL_VENDOR);
    auto has = [&](const char* part) { return vendor.find(part) != std::string_view::npos; };
    // "ATI" anywhere, even inside a word, counts.
    if (has("Advanced Micro Devices") || has("ATI Technologies Inc.") || has("ATI")) {
        GSColorPrintf(kLogColourAmd, "GL: AMD GPU detected.");
        return Vendor::Amd;
    }
    if (has("NVIDIA Corporation")) {
        GSColorPrintf(kLogColourNvidia, "GL: NVIDIA GPU detected.");
        return Vendor::Nvidia;
    }
    if (has("Intel")) {
        GSColorPrintf(kLogColourIntel, "GL: Intel GPU detected.");
        return Vendor::Intel;
    }
    return Vendor::Other;
}

// What the report says of one feature: whether it works, and how.
struct Answer {
    // Both members point at string literals, so an Answer can be copied freely and owns nothing.
    const char* status;
    const char* technique;
};

// An answer and when it holds: a loader flag or a feature, non-zero when present.
struct Choice {
    // An int takes glad's int flags and the bool features alike without a cast.
    int held;
    Answer answer;
};

// The answer of the first choice that holds, else `otherwise`.
Answer FirstHeld(std::initializer_list<Choice> choices, Answer otherwise)
{
    // The order of the list is the priority. A GL 4.5 driver that also lists
    // GL_ARB_direct_state_access is reported as "OpenGL 4.5 Core", because that choice stands
    // first.
    for (const Choice& choice : choices)
        if (choice.held)
            return choice.answer;
    return otherwise;
}

// Repeats the barrier choice of CheckGLDriverFeatures in words, so a change to one needs the same
// change in the other. Framebuffer fetch is taken from the features and not from glad, so a fetch
// switched off by the settings is not reported. With mode -1, no fetch and neither extension, the
// row reads "Auto" and "Framebuffer Copy".
Answer TextureBarrierAnswer(const GLFeatureSettings& settings, const GSDevice::Features& features)
{
    if (settings.textureBarrierMode == 0)
        return {"Forced Disabled", "Disabled"};
    if (settings.textureBarrierMode == 1)
        return FirstHeld({{GLAD_GL_ARB_texture_barrier, {"Forced Enabled", "GL_ARB_texture_barrier"}},
                          {GLAD_GL_NV_texture_barrier, {"Forced Enabled", "GL_NV_texture_barrier"}},
                          {GLAD_GL_ARB_shader_image_load_store,
                           {"Forced Enabled", "Memory Barrier (GL_ARB_shader_image_load_store)"}}},
                         {"Forced Enabled", "No Barriers"});
    return FirstHeld({{features.framebufferFetch, {"Auto", "Framebuffer Fetch"}},
                      {GLAD_GL_ARB_texture_barrier, {"Auto", "GL_ARB_texture_barrier"}},
                      {GLAD_GL_NV_texture_barrier, {"Auto", "GL_NV_texture_barrier"}}},
                     {"Auto", "Framebuffer Copy"});
}

void WriteReport(const GLFeatureSettings& settings, const GSDevice::Features& features, const GLDriverFlags& flags)
{
    constexpr Answer kNone = {"Not Supported", "None"};
    // Rows that depend on a setting read the finished features, while the others read glad's flags
    // directly. With vertex expansion switched off, for instance, sprites show "CPU" even if the
    // driver has storage buffers.
    const std::pair<const char*, Answer> rows[] = {
        {"Viewport Array:",
         FirstHeld({{GLAD_GL_ARB_viewport_array, {"Supported", "GL_ARB_viewport_array"}}}, {"Fallback", "Emulation"})},
        {"Direct State Access:",
         FirstHeld({{GLAD_GL_VERSION_4_5, {"Supported", "OpenGL 4.5 Core"}},
                    {GLAD_GL_ARB_direct_state_access, {"Supported", "GL_ARB_direct_state_access"}},
                    {GLAD_GL_EXT_direct_state_access, {"Supported", "GL_EXT_direct_state_access"}}},
                   {"Fallback", "Emulation"})},
        {"Copy Image:", FirstHeld({{GLAD_GL_VERSION_4_3, {"Supported", "OpenGL 4.3 Core"}},
                                   {GLAD_GL_ARB_copy_image, {"Supported", "GL_ARB_copy_image"}},
                                   {GLAD_GL_NV_copy_image, {"Supported", "GL_NV_copy_image"}}},
                                  {"Fallback", "Framebuffer Copy"})},
        {"Clip Control:", FirstHeld({{GLAD_GL_VERSION_4_5, {"Supported", "OpenGL 4.5 Core"}},
                                     {GLAD_GL_ARB_clip_control, {"Supported", "GL_ARB_clip_control"}}},
                                    {"Fallback", "Shader Fallback"})},
        {"Conservative Depth:",
         FirstHeld({{GLAD_GL_VERSION_4_2, {"Supported", "OpenGL 4.2 Core"}},
                    {GLAD_GL_ARB_conservative_depth, {"Supported", "GL_ARB_conservative_depth"}},
                    {GLAD_GL_AMD_conservative_depth, {"Supported", "GL_AMD_conservative_depth"}}},
                   kNone)},
        {"CAS Sharpening:",
         FirstHeld({{GLAD_GL_VERSION_4_2, {"Supported", "OpenGL 4.2 Core"}},
                    {GLAD_GL_ARB_shading_language_packing, {"Supported", "GL_ARB_shading_language_packing"}}},
                   kNone)},
        {"Texture Barriers:", TextureBarrierAnswer(settings, features)},
        {"RGBA16 HW Blending:",
         FirstHeld({{flags.rgba16BlendingUsable, {"Supported", "RGBA16 UNORM"}}}, {"Fallback", "RGBA16F Fallback"})},
        {"Point Expansion:", FirstHeld({{features.pointExpand, {"Supported", "Hardware"}},
                                        {features.vsExpand, {"Fallback", "Vertex Expansion"}}},
                                       kNone)},
        {"Line Expansion:", FirstHeld({{features.vsExpand, {"Fallback", "Vertex Expansion"}}}, kNone)},
        {"Sprite Expansion:", FirstHeld({{features.vsExpand, {"Supported", "Vertex Expansion"}}}, {"Fallback", "CPU"})},
        {"DXTn Texture Compression:",
         FirstHeld({{features.dxtTextures, {"Supported", "GL_EXT_texture_compression_s3tc"}}}, kNone)},
        {"BC6/7 Texture Compression:",
         FirstHeld({{GLAD_GL_VERSION_4_2, {"Supported", "OpenGL 4.2 Core"}},
                    {GLAD_GL_ARB_texture_compression_bptc, {"Supported", "GL_ARB_texture_compression_bptc"}}},
                   kNone)},
    };
    // The arguments are numbered: 0 and 2 are the column widths for 1 and 3. The longest label,
    // "BC6/7 Texture Compression:", fills its 26 characters exactly, and "Forced Disabled" fills
    // the 15 of the status, so a longer text would push its row out of line.
    for (const auto& [label, answer] : rows)
        EmuLog::writeFmt(3, kLogColourDefault, "GL: {1:<{0}} {3:<{2}} => Using: {4}", 26, label, 15, answer.status,
                         answer.technique);
}

} // namespace

// Takes a copy of the values, so a setting changed later has no effect until the check runs again
// with a new copy.
GLFeatureSettings GLFeatureSettings::FromActiveConfig()
{
    GLFeatureSettings settings;
    settings.noFramebufferFetch = ActiveGSConfig.NoFramebufferFetch();
    settings.noVertexShaderExpansion = ActiveGSConfig.NoVertexShaderExpansion();
    settings.edgeCoverageAlpha = ActiveGSConfig.EdgeCoverageAlpha();
    settings.textureBarrierMode = ActiveGSConfig.TextureBarrierMode;
    settings.depthSampleMode = ActiveGSConfig.DepthSampleMode;
    settings.upscaleFactor = ActiveGSConfig.UpscaleFactor;
    // Any non-zero value turns the buffers off; a setting that is absent counts as 0 and keeps
    // them.
    settings.disableDownloadPbo = EmuHost::getIntSetting("Core/GS", "DisableGLDownloadPBO", 0) != 0;
    return settings;
}

// Drops the index and sets the one scissor that exists. Calls for several indices overwrite each
// other, so the last one counts.
void GLAD_API_PTR EmulateScissorIndexed(GLuint, GLint x, GLint y, GLsizei width, GLsizei height)
{
    glScissor(x, y, width, height);
}

// Drops the index as well, and the casts cut fractions off towards zero: a width of 639.9 becomes
// 639.
void GLAD_API_PTR EmulateViewportIndexed(GLuint, GLfloat x, GLfloat y, GLfloat width, GLfloat height)
{
    glViewport(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

// glMemoryBarrier comes with GL_ARB_shader_image_load_store, so this may be installed only where
// that flag is set.
void GLAD_API_PTR EmulateTextureBarrierWithMemoryBarrier()
{
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

// Both failing returns come before any pointer is replaced and before any feature is written, so a
// refused driver leaves the features as the caller passed them. The flags have been reset by then.
bool CheckGLDriverFeatures(const GLFeatureSettings& settings, GSDevice::Features* features, GLDriverFlags* flags)
{
    // The bits below are only ORed in, so those of an earlier open would stay set without this.
    flags->bits = 0;
    const Vendor vendor = DetectVendor();
    if (vendor == Vendor::Nvidia)
        flags->bits |= GLDriverFlags::kNvidia;

    // These numbers serve the error message only; the decision rests on glad's flag. Drivers older
    // than GL 3.0 do not know the two queries, and the message then says 0.0.
    const GLint major = GLInteger(GL_MAJOR_VERSION, 0);
    const GLint minor = GLInteger(GL_MINOR_VERSION, 0);
    if (!GLAD_GL_VERSION_3_3) {
        std::string_view text;
        StringViewCopy(&text, "GSDeviceOGL", "OpenGL renderer is not supported. Only OpenGL {}.{}\n was found");
        // The format text is not a compile-time constant, so fmt has to be told to parse it at run
        // time.
        EmuHost::reportError("GS", fmt::format(fmt::runtime(text), major, minor));
        return false;
    }

    EmuLog::writeIfEnabled(3, kLogColourDefault, fmt::format("GL_VENDOR: {}", GLString(GL_VENDOR)));
    EmuLog::writeIfEnabled(3, kLogColourDefault, fmt::format("GL_VERSION: {}", GLString(GL_VERSION)));
    EmuLog::writeIfEnabled(3, kLogColourDefault, fmt::format("GL_RENDERER: {}", GLString(GL_RENDERER)));
    EmuLog::writeIfEnabled(3, kLogColourDefault,
                           fmt::format("GL_SHADING_LANGUAGE_VERSION: {}", GLString(GL_SHADING_LANGUAGE_VERSION)));

    if (!GLAD_GL_ARB_shading_language_420pack) {
        EmuHost::reportFormattedError(
            "GS", "GL_ARB_shading_language_420pack is not supported, this is required for the OpenGL renderer.");
        return false;
    }

    if (!GLAD_GL_ARB_viewport_array) {
        glad_glScissorIndexed = EmulateScissorIndexed;
        glad_glViewportIndexedf = EmulateViewportIndexed;
    }

    // Kept in a local until the barrier mode has been applied. It starts from the caller's value,
    // which survives when a barrier extension exists and the mode is automatic.
    bool framebufferCopy = features->framebufferCopy;
    if (GLAD_GL_ARB_texture_barrier) {
        // The loaded glTextureBarrier stays.
    } else if (GLAD_GL_NV_texture_barrier) {
        // The NV call has the same signature and is loaded under its own name, so the common
        // pointer is aimed at it.
        glad_glTextureBarrier = glad_glTextureBarrierNV;
    } else {
        glad_glTextureBarrier = NoTextureBarrier;
        framebufferCopy = true;
    }

    // The returned kind is not needed, since the report works from glad's flags.
    InstallDirectStateAccessEmulation();

    // Buffer storage became core in GL 4.4, so either flag will do.
    if (!GLAD_GL_ARB_buffer_storage && !GLAD_GL_VERSION_4_4) {
        flags->bits |= GLDriverFlags::kNoBufferStorage;
        GSWarningPrintf("GL: Not using PBOs for texture uploads because buffer_storage is unavailable.");
    }
    flags->readbackWithoutPackBuffers = settings.disableDownloadPbo;
    if (flags->readbackWithoutPackBuffers)
        GSWarningPrintf("GL: Not using PBOs for texture downloads, this may reduce performance.");

    features->amdAdapter = 0;
    features->primitiveId = 1;
    features->framebufferFetch = GLAD_GL_EXT_shader_framebuffer_fetch ? 1 : 0;
    if (features->framebufferFetch && settings.noFramebufferFetch) {
        EmuHost::showMessageText("Framebuffer fetch was found but is disabled. This will reduce performance.",
                                 kOnScreenSeconds);
        // Must be cleared before the barrier choice below, which accepts framebuffer fetch in
        // place of a barrier.
        features->framebufferFetch = 0;
    }

    const bool anyBarrierExtension = GLAD_GL_ARB_texture_barrier || GLAD_GL_NV_texture_barrier;
    // Forced on, the feature is reported whatever the driver has. With neither extension, the
    // memory barrier takes over if image load/store exists; if not, the empty function stays
    // installed and blending runs without barriers.
    if (settings.textureBarrierMode == 1) {
        if (!anyBarrierExtension && GLAD_GL_ARB_shader_image_load_store)
            glad_glTextureBarrier = EmulateTextureBarrierWithMemoryBarrier;
        features->textureBarrier = 1;
        framebufferCopy = false;
    } else if (settings.textureBarrierMode == 0) {
        // Framebuffer fetch reads the target without a barrier, so it still counts when barriers
        // are forced off.
        features->textureBarrier = features->framebufferFetch;
        framebufferCopy = false;
        EmuHost::showMessageText("Texture Barriers are disabled, blending will not be accurate.", kOnScreenSeconds);
    } else {
        // The copy flag is left alone here: a driver with fetch but neither extension ends with
        // both textureBarrier and framebufferCopy set to 1.
        features->textureBarrier = (anyBarrierExtension || features->framebufferFetch) ? 1 : 0;
    }
    // Stored before the depth feedback and coverage choices, which read it.
    features->framebufferCopy = framebufferCopy ? 1 : 0;
    features->provokingVertex = 1;

    features->preferUnusedTextures = 0;
    features->depthTestSample = 0;
    features->stencilBuffer = 1;
    features->dxtTextures = GLAD_GL_EXT_texture_compression_s3tc ? 1 : 0;
    features->bc7Textures = (GLAD_GL_VERSION_4_2 || GLAD_GL_ARB_texture_compression_bptc) ? 1 : 0;
    // Below 4.2 the stage texts are GLSL 330 (BuildShaderHeader), which has
    // no `precise`.
    features->preciseFloat = GLAD_GL_VERSION_4_2 ? 1 : 0;
    // Mode 2 turns feedback on regardless of the driver. Mode 1 needs a driver that copies and has
    // no barrier: automatic barrier mode without extensions or fetch gives copy 1 and barrier 0,
    // hence 1. Other modes give 0.
    const int8_t depthMode = settings.depthSampleMode;
    features->depthFeedback =
        (depthMode == 2 || (!features->textureBarrier && features->framebufferCopy && depthMode == 1)) ? 1 : 0;

    // vsExpand, exactDepth and depthWords are written only in here. Without storage buffers they
    // keep what the caller passed in.
    if (GLAD_GL_ARB_shader_storage_buffer_object || GLAD_GL_VERSION_4_3) {
        // GL allows a driver to support storage buffers and still offer none to the vertex stage,
        // so the count is checked as well as the flag.
        const GLint blocks = GLInteger(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, 0);
        LogDebugFormat("GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS: %d", blocks);
        features->vsExpand = (blocks > 0 && !settings.noVertexShaderExpansion) ? 1 : 0;
        // The pixel stage reads each triangle's depth plane from the vertex
        // stream (bound for the expansion) and evaluates it in double precision.
        const GLint pixelBlocks = GLInteger(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, 0);
        features->exactDepth = (features->vsExpand && pixelBlocks >= 1 && GLAD_GL_VERSION_4_0) ? 1 : 0;
        // Z_32 words beside the depth target, tested in the pixel stage
        // batch by batch behind barriers.
        features->depthWords = (features->exactDepth && features->textureBarrier && GLAD_GL_VERSION_4_5) ? 1 : 0;
    }

    // Preset to zero so that an unanswered query gives the range 0 to 0, which an upscale factor
    // of 1 lies outside, and points are then not drawn in hardware. With a range of 1 to 64, a
    // factor of 3 passes.
    GLint pointSizes[2] = {0, 0};
    glGetIntegerv(kAliasedPointSizeRange, pointSizes);
    features->pointExpand = (static_cast<float>(pointSizes[0]) <= settings.upscaleFactor &&
                             settings.upscaleFactor <= static_cast<float>(pointSizes[1]))
                                ? 1
                                : 0;
    features->lineExpand = 0;

    // 1024 is both the fallback and the floor, so a missing or smaller answer gives 1024.
    const GLint maxTextureSize = GLInteger(GL_MAX_TEXTURE_SIZE, 1024);
    features->maxTextureSize = maxTextureSize > 1024 ? maxTextureSize : 1024;

    // False only for a recognised vendor below GL 4.0; an unrecognised one is taken as usable even
    // at 3.3.
    flags->rgba16BlendingUsable = !(vendor != Vendor::Other && !GLAD_GL_VERSION_4_0);

    // Needs the expanded edges and also a way to read the target, by barrier or by copy, so it
    // follows both choices.
    features->coverageAlpha =
        (settings.edgeCoverageAlpha && features->vsExpand && (features->textureBarrier || features->framebufferCopy))
            ? 1
            : 0;

    // The rows are built only when the log level would show them.
    if (EmuLog::maxLevel() >= 3)
        WriteReport(settings, *features, *flags);
    return true;
}
