// The OpenGL device's fixed programs: the shader preamble, the convert,
// present, merge, interlace, destination-alpha init, shade-boost, FXAA, CAS
// and UI programs, and the hardware-draw texts and tables read at open.
#include "GSDeviceOGL.h"

#include "EmuHost.h"
#include "GSLog.h"
#include "Renderers/Common/ShaderConvertVariant.h"

#include <fmt/format.h>

// Builds the text that goes ahead of each stage. GLSL wants #version before anything but white
// space and comments, and #extension lines before the first real token. So the header emits only
// preprocessor lines, and body, which may hold code, comes last.
std::string GSDeviceOGL::BuildShaderHeader(std::string_view entry, GLenum stage, std::string_view body) const
{
    std::string h;
    // The newest version the context offers wins, so a 4.6 context gets 430. The 330 fallback
    // needs the 420pack extension for the explicit binding layouts that became core in 4.20.
    if (GLAD_GL_VERSION_4_3)
        h += "#version 430 core\n";
    else if (GLAD_GL_VERSION_4_2)
        h += "#version 420 core\n";
    else
        h += "#version 330 core\n#extension GL_ARB_shading_language_420pack : require\n";
    // Storage buffers are core from GLSL 4.30 on. An older version must name the extension when
    // the vertex shader is to fetch its own vertices.
    if (features.vsExpand && !GLAD_GL_VERSION_4_3)
        h += "#extension GL_ARB_shader_storage_buffer_object: require\n";
    if (features.framebufferFetch && GLAD_GL_EXT_shader_framebuffer_fetch)
        h += "#extension GL_EXT_shader_framebuffer_fetch : require\n";
    h += features.framebufferFetch ? "#define HAS_FRAMEBUFFER_FETCH 1\n" : "#define HAS_FRAMEBUFFER_FETCH 0\n";
    // Conservative depth is core in GLSL 4.20, so the extension line is needed only below that,
    // with ARB preferred to AMD.
    if (GLAD_GL_VERSION_4_2 || GLAD_GL_ARB_conservative_depth || GLAD_GL_AMD_conservative_depth) {
        if (!GLAD_GL_VERSION_4_2) {
            h += GLAD_GL_ARB_conservative_depth ? "#extension GL_ARB_conservative_depth : enable\n"
                                                : "#extension GL_AMD_conservative_depth : enable\n";
        }
        h += "#define PS_HAS_CONSERVATIVE_DEPTH 1\n";
    } else {
        h += "#define PS_HAS_CONSERVATIVE_DEPTH 0\n";
    }
    // The first test wins: with neither a barrier nor a copy the value is 0, even if depthFeedback
    // is set. After that depthFeedback gives 1, and anything else gives 2.
    if (!features.textureBarrier && !features.framebufferCopy)
        h += "#define DEPTH_FEEDBACK_SUPPORT 0\n";
    else if (features.depthFeedback)
        h += "#define DEPTH_FEEDBACK_SUPPORT 1\n";
    else
        h += "#define DEPTH_FEEDBACK_SUPPORT 2\n";
    h += (GLAD_GL_ARB_clip_control || GLAD_GL_VERSION_4_5) ? "#define HAS_CLIP_CONTROL 1\n"
                                                          : "#define HAS_CLIP_CONTROL 0\n";
    // This line may follow the defines above because those are preprocessor lines too.
    if (!GLAD_GL_VERSION_4_2 && GLAD_GL_ARB_shading_language_packing)
        h += "#extension GL_ARB_shading_language_packing : require\n";
    if (stage == GL_VERTEX_SHADER)
        h += "#define VERTEX_SHADER 1\n";
    else if (stage == GL_GEOMETRY_SHADER)
        h += "#define GEOMETRY_SHADER 1\n";
    else if (stage == GL_FRAGMENT_SHADER)
        h += "#define FRAGMENT_SHADER 1\n";
    // GLSL starts a stage at main, while one file may hold several entry points. For "ps_main" the
    // line reads "#define ps_main main", which renames the chosen function. An entry already
    // called main needs no define.
    if (entry != "main")
        h += fmt::format("#define {} main\n", entry);
    h += body;
    return h;
}

// Macros go in as the header's body and the file text comes after them, so each macro is defined
// before the first line of the file is read.
std::string GSDeviceOGL::AssembleShaderSource(std::string_view entry, GLenum stage, std::string_view macros,
                                              std::string_view file) const
{
    std::string text = BuildShaderHeader(entry, stage, macros);
    text += file;
    return text;
}

bool GSDeviceOGL::LinkProgram(GLShaderProgram* out, std::string_view vertex, std::string_view fragment)
{
    return m_programCache.GetProgram(out, vertex, fragment, {});
}

// Pairs the fragment entry with the vertex stage kept in m_convertVertexSource.
// CreateConvertPrograms fills that string, so it must run before any other method here that links
// through this one.
bool GSDeviceOGL::LinkOverConvertVertex(GLShaderProgram* out, std::string_view entry, std::string_view macros,
                                        std::string_view file)
{
    return LinkProgram(out, m_convertVertexSource, AssembleShaderSource(entry, GL_FRAGMENT_SHADER, macros, file));
}

namespace {

// Reports the failure itself and passes the empty result on, so a caller has only to return false.
std::optional<std::string> ReadOrReport(const char* file)
{
    std::optional<std::string> text = GSDevice::GetShaderSource(file);
    if (!text)
        EmuHost::reportError("GS", fmt::format("Failed to read {}.", file));
    return text;
}

// The same read for the passes that say so in the log, not to the host.
std::optional<std::string> ReadOrLog(const char* file, const char* message)
{
    std::optional<std::string> text = GSDevice::GetShaderSource(file);
    if (!text)
        GSErrorPrintf("%s", message);
    return text;
}

// Both ends count: InRange(i, 3, 6) holds for 3 and for 6.
bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

} // namespace

// Links one program per entry of the variant table. A program is stored at its table position e,
// not at its shader number i, because several entries may share a number and differ in their flag
// bits.
bool GSDeviceOGL::CreateConvertPrograms()
{
    const std::optional<std::string> convert = ReadOrReport("shaders/opengl/convert.glsl");
    if (!convert)
        return false;
    m_convertVertexSource = AssembleShaderSource("vs_main", GL_VERTEX_SHADER, {}, *convert);
    m_convertPrograms.clear();
    // Sized once before the loop, so the reference p taken below stays valid while programs are
    // linked.
    m_convertPrograms.resize(kConvertVariantCount);
    for (uint32_t e = 0; e < kConvertVariantCount; e++) {
        // An entry packs the shader number in bits 0 to 7, the depth output flag in bit 16 and the
        // HAS_BILN flag in bit 17. For example 0x2000B gives shader 11 with HAS_BILN 1 and
        // HAS_DEPTH_OUTPUT 0.
        const uint32_t v = ShaderConvertVariant[e];
        const uint32_t i = v & 0xFF;
        std::string macros = fmt::format("#define PRIMID_MAX {}\n#define PRIMID_MIN {}\n", 16777215, -1);
        macros += fmt::format("#define HAS_BILN {}\n", (v >> 17) & 1);
        // The literals in these tests are ShaderConvert values, so reordering that enum means
        // changing them as well. Shader 13, for example, gets integer output 1 and float32 input
        // 1, but stencil output 0 and float32 output 0. Shader 21 has both float32 input and
        // float32 output.
        macros += fmt::format("#define HAS_STENCIL_OUTPUT {}\n", InRange(i, 3, 6) ? 1 : 0);
        macros += fmt::format("#define HAS_INTEGER_OUTPUT {}\n", (i == 2 || i == 12 || i == 13) ? 1 : 0);
        macros += fmt::format("#define HAS_DEPTH_OUTPUT {}\n", (v >> 16) & 1);
        macros += fmt::format("#define HAS_FLOAT32_INPUT {}\n",
                              (i == 1 || InRange(i, 12, 16) || i == 21 || i == 22) ? 1 : 0);
        macros += fmt::format("#define HAS_FLOAT32_OUTPUT {}\n", (i == 1 || InRange(i, 17, 21)) ? 1 : 0);
        GLShaderProgram& p = m_convertPrograms[e];
        if (!LinkOverConvertVertex(&p, ShaderConvertName(i), macros, *convert))
            return false;
        // Uniforms are registered after the link, since OpenGL gives locations only for a linked
        // program, and only for the shaders listed here.
        switch (static_cast<ShaderConvert>(i)) {
        case ShaderConvert::DOWNSAMPLE_COPY:
            for (const char* u : {"ClampMin", "DownsampleFactor", "Weight", "StepMultiplier"})
                p.RegisterUniform(u);
            break;
        case ShaderConvert::RGBA_TO_8I:
        case ShaderConvert::RGB5A1_TO_8I:
            for (const char* u : {"SBW", "DBW", "PSM", "ScaleFactor"})
                p.RegisterUniform(u);
            break;
        case ShaderConvert::CLUT_4:
        case ShaderConvert::CLUT_8:
            p.RegisterUniform("offset");
            p.RegisterUniform("scale");
            p.RegisterUniform("csm");
            break;
        case ShaderConvert::YUV:
            p.RegisterUniform("EMOD");
            break;
        default:
            break;
        }
    }
    // Both samplers are taken from m_samplerTable, so the table has to be filled before this
    // method runs.
    m_linearSampler = m_samplerTable[4];
    m_pointSampler = m_samplerTable[0];
    // OpenGL writes depth only while the depth test is on, so a copy that stores depth needs a
    // test that passes for each fragment, which GL_ALWAYS gives. GL_KEEP leaves the stencil alone
    // in both states.
    m_copyNoDepth = {0, GL_ALWAYS, 0, 0, 0, GL_KEEP};
    m_copyWithDepth = {1, GL_ALWAYS, 1, 0, 0, GL_KEEP};
    return true;
}

bool GSDeviceOGL::CreatePresentMergeInterlacePrograms()
{
    const std::optional<std::string> present = ReadOrReport("shaders/opengl/present.glsl");
    if (!present)
        return false;
    // Each display shader registers the same uniforms in the same order, so code that sets them
    // can treat the programs alike.
    for (uint32_t d = 0; d < static_cast<uint32_t>(DisplayShader::Count); d++) {
        GLShaderProgram& p = m_presentPrograms[d];
        if (!LinkOverConvertVertex(&p, DisplayShaderName(d), {}, *present))
            return false;
        for (const char* u : {"u_source_rect", "u_target_rect", "u_source_size", "u_target_size",
                              "u_target_resolution", "u_rcp_target_resolution", "u_source_resolution",
                              "u_rcp_source_resolution", "u_time"})
            p.RegisterUniform(u);
    }

    // The && stops at the first failure: interlace programs are not tried when a merge program
    // fails.
    return LinkNumberedPrograms("shaders/opengl/merge.glsl", m_mergePrograms, std::size(m_mergePrograms), "BGColor") &&
           LinkNumberedPrograms("shaders/opengl/interlace.glsl", m_interlacePrograms, std::size(m_interlacePrograms),
                                "ZrH");
}

// Array slot i gets the entry ps_main followed by i, so slot 2 holds ps_main2. The file must
// therefore define an entry for each number below count. A failed link returns at once and leaves
// the later slots untouched.
bool GSDeviceOGL::LinkNumberedPrograms(const char* file, GLShaderProgram* programs, size_t count, const char* uniform)
{
    const std::optional<std::string> text = ReadOrReport(file);
    if (!text)
        return false;
    for (size_t i = 0; i < count; i++) {
        if (!LinkOverConvertVertex(&programs[i], fmt::format("ps_main{}", i), {}, *text))
            return false;
        programs[i].RegisterUniform(uniform);
    }
    return true;
}

bool GSDeviceOGL::CreateDatmPrograms()
{
    // GL_ALWAYS with GL_REPLACE makes each fragment that reaches the stencil test store the
    // reference value, whatever was there before. A fragment the shader discards stores nothing.
    m_datmStencil = {0, GL_ALWAYS, 0, 1, GL_ALWAYS, GL_REPLACE};
    const std::optional<std::string> convert = GetShaderSource("shaders/opengl/convert.glsl");
    if (!convert)
        return false;
    // The same PRIMID macros as in CreateConvertPrograms, because both compile convert.glsl; a
    // change to one belongs in the other.
    const std::string macros = fmt::format("#define PRIMID_MAX {}\n#define PRIMID_MIN {}\n", 16777215, -1);
    for (uint32_t l = 0; l < 4; l++) {
        if (!LinkOverConvertVertex(&m_datmInitPrograms[l], fmt::format("ps_primid_image_init_{}", l), macros, *convert))
            return false;
    }
    return true;
}

bool GSDeviceOGL::CreateShadeBoostPipeline()
{
    const std::optional<std::string> text = ReadOrReport("shaders/opengl/shadeboost.glsl");
    if (!text)
        return false;
    if (!LinkOverConvertVertex(&m_shadeBoostProgram, "ps_main", {}, *text))
        return false;
    m_shadeBoostProgram.RegisterUniform("params");
    return true;
}

bool GSDeviceOGL::CreateFxaaPipeline()
{
    const std::optional<std::string> text = ReadOrLog("shaders/common/fxaa.fx", "GL: Failed to read fxaa.fs");
    if (!text)
        return false;
    // Linked into a local first, so a failure leaves m_fxaaProgram as it was.
    GLShaderProgram program;
    // FXAA_GLSL_130 picks the GLSL branch of the shared FXAA source. The entry is already main, so
    // the header adds no rename.
    if (!LinkOverConvertVertex(&program, "main", "#define FXAA_GLSL_130 1\n", *text)) {
        GSErrorPrintf("GL: Failed to compile FXAA fragment shader");
        return false;
    }
    m_fxaaProgram = std::move(program);
    return true;
}

// Sharpening is optional: each failure path clears features.casSharpening before returning, so the
// feature flag agrees with the programs that exist.
bool GSDeviceOGL::CreateCasPipelines()
{
    std::optional<std::string> text = GetShaderSource("shaders/opengl/cas.glsl");
    // The empty test has to come first, since || then keeps the empty optional from being
    // dereferenced.
    if (!text || !GetCasShaderSource(*text)) {
        GSErrorPrintf("GL: Failed to read cas.glsl");
        features.casSharpening = false;
        return false;
    }
    // The array index is also the macro's value: slot 0 is built with CAS_SHARPEN_ONLY 0 and slot
    // 1 with 1, so the mode can index the array directly.
    for (uint32_t i = 0; i < 2; i++) {
        if (!LinkOverConvertVertex(&m_casPrograms[i], "main", fmt::format("#define CAS_SHARPEN_ONLY {}\n", i), *text)) {
            GSErrorPrintf("GL: Failed to compile CAS program.");
            features.casSharpening = false;
            return false;
        }
    }
    for (GLShaderProgram& p : m_casPrograms) {
        for (const char* u : {"const0", "const1", "srcOffset"})
            p.RegisterUniform(u);
    }
    return true;
}

// Keeps the two stage files as text and compiles nothing. BuildVertexShaderSource and
// BuildPixelShaderSource append these strings to each new key's macros, so this must succeed
// before the first hardware draw.
bool GSDeviceOGL::ReadTfxSources()
{
    std::optional<std::string> vgs = GetShaderSource("shaders/opengl/tfx_vgs.glsl");
    std::optional<std::string> fs = GetShaderSource("shaders/opengl/tfx_fs.glsl");
    if (!vgs || !fs) {
        EmuHost::reportError("GS", "Failed to read shaders/opengl/tfx_{vgs,fs}.glsl.");
        return false;
    }
    m_tfxVertexSource = std::move(*vgs);
    m_tfxFragmentSource = std::move(*fs);
    m_paletteSampler = CreateSampler(0);
    // A sampler object bound to a unit overrides the parameters of whatever texture is bound
    // there, so unit 1 keeps this filtering across texture changes.
    glBindSampler(1, m_paletteSampler);
    // The mask limits stencil clears as well as draws; 0xFF lets both reach all eight bits.
    glStencilMask(0xFF);
    // A selector has five bits, hence 32 states. Working them out now leaves a draw with a table
    // lookup.
    for (uint32_t i = 0; i < 32; i++)
        m_depthStencilTable[i] = DepthStencilForSelector(static_cast<uint8_t>(i));
    GLShaderProgram::ResetLastProgram();
    return true;
}

// Unlike the passes above, this one takes its vertex stage from its own file: the same text is
// assembled twice, and the entry name and stage macro tell the two apart.
bool GSDeviceOGL::CreateImGuiResources()
{
    const std::optional<std::string> text = ReadOrLog("shaders/opengl/imgui.glsl", "GL: Failed to read imgui.glsl");
    if (!text)
        return false;
    const std::string fragment = AssembleShaderSource("ps_main", GL_FRAGMENT_SHADER, {}, *text);
    const std::string vertex = AssembleShaderSource("vs_main", GL_VERTEX_SHADER, {}, *text);
    if (!LinkProgram(&m_imguiProgram, vertex, fragment)) {
        GSErrorPrintf("GL: Failed to compile imgui shaders");
        return false;
    }
    m_imguiProgram.RegisterUniform("ProjMtx");
    glGenVertexArrays(1, &m_imguiVertexArray);
    // The order matters: the vertex array records the index buffer bound while it is current, and
    // each attribute pointer records the vertex buffer bound at the time of the call. The streams
    // must exist and be bound before the pointers are set.
    glBindVertexArray(m_imguiVertexArray);
    m_vertexStream->Bind();
    m_indexStream->Bind();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // The layout is ImGui's 20-byte vertex: two position floats at 0, two texture floats at 8 and
    // four colour bytes at 16. GL_TRUE scales a colour byte of 255 to 1.0.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(8));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<const void*>(16));
    // Puts back the vertex array that g_glState has on record, because the bind above did not go
    // through that record.
    glBindVertexArray(g_glState.vertexArray);
    return true;
}
