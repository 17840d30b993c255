/*
 * Compiles HLSL to SPIR-V with glslang and packs it, with its stage and signatures, into the
 * layer's own blob format. The target profile picks the stage, macros become a preamble, and the
 * source is then parsed, linked, mapped and translated. ReflectSignatures reads the finished
 * SPIR-V back through SPIRV-Cross to fill the blob's inputs and outputs before it is encoded. Each
 * step that fails returns early with the log so far and no blob set. The only state shared between
 * calls is glslang's one-time process setup.
 */
#include "LayerHlslCompiler.h"
#include "LayerSpirv.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <mutex>

namespace {

// Must run before any other glslang call. Threads that arrive during the first call wait until it
// has finished.
void InitializeGlslangOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

EShLanguage LanguageOf(LayerShaderStage stage)
{
    switch (stage) {
    case LayerShaderStage::Vertex: return EShLangVertex;
    case LayerShaderStage::Pixel: return EShLangFragment;
    case LayerShaderStage::Compute: return EShLangCompute;
    }
    return EShLangVertex;
}

// The null test comes first because appending a null pointer to a std::string is undefined.
void AppendLog(std::string& out, const char* log)
{
    if (log && *log)
        out += log;
}

// The stage inputs and outputs by their HLSL semantics, read back from the
// SPIR-V so that the device can meet VS outputs and PS inputs by name.
bool ReflectSignatures(LayerShaderBlob& blob, std::string& messages)
{
    // The context owns every handle made from it, so the one destroy at the end releases them all.
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS)
        return false;
    bool ok = false;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_resources resources = nullptr;
    // Each call needs the handle the one before produced, and && stops at the first failure. No
    // source is generated here, so the backend is NONE.
    if (spvc_context_parse_spirv(context, blob.spirv.data(), blob.spirv.size(), &ir) == SPVC_SUCCESS &&
        spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) ==
            SPVC_SUCCESS &&
        spvc_compiler_create_shader_resources(compiler, &resources) == SPVC_SUCCESS) {
        ok = true;
        const std::pair<spvc_resource_type, std::vector<LayerSignatureElement>*> lists[] = {
            {SPVC_RESOURCE_TYPE_STAGE_INPUT, &blob.inputs}, {SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &blob.outputs}};
        for (const auto& [type, out] : lists) {
            const spvc_reflected_resource* list = nullptr;
            size_t count = 0;
            spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
            for (size_t i = 0; i < count; i++) {
                const char* semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, kUserSemantic);
                const uint32_t location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
                // SplitSemantic copies the text, so the element outlives the context. "TEXCOORD1"
                // at location 2 becomes {"TEXCOORD", 1, 2}.
                out->push_back(SplitSemantic(semantic ? semantic : list[i].name, location));
            }
        }
    } else {
        // Read before the destroy below, since the context owns the string.
        messages += spvc_context_get_last_error_string(context);
    }
    spvc_context_destroy(context);
    return ok;
}

} // namespace

// Only the lower-case prefix counts: "ps_5_0" and "ps_4_0" both give Pixel, while "gs_5_0" gives
// nothing.
std::optional<LayerShaderStage> StageOfProfile(std::string_view profile)
{
    if (profile.starts_with("vs_"))
        return LayerShaderStage::Vertex;
    if (profile.starts_with("ps_"))
        return LayerShaderStage::Pixel;
    if (profile.starts_with("cs_"))
        return LayerShaderStage::Compute;
    return std::nullopt;
}

LayerHlslResult CompileHlslToLayerBlob(const LayerHlslRequest& request)
{
    LayerHlslResult result;
    const auto stage = StageOfProfile(request.profile);
    if (!stage) {
        result.messages = "error: unsupported target profile '" + request.profile + "'\n";
        return result;
    }
    InitializeGlslangOnce();

    std::string preamble;
    // A macro {"COUNT", "4"} becomes the line "#define COUNT 4", which is parsed ahead of the
    // source.
    for (const auto& [name, definition] : request.macros)
        preamble += "#define " + name + " " + definition + "\n";
    const std::string entry = request.entry.empty() ? "main" : request.entry;
    const EShLanguage language = LanguageOf(*stage);

    glslang::TShader shader(language);
    // glslang keeps these pointers and the preamble's instead of copying the text, so the locals
    // must live until parse returns. The explicit length means the source needs no terminating
    // zero.
    const char* text = request.source.data();
    const int length = static_cast<int>(request.source.size());
    const char* name = "0";
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write the semantic decoration that kUserSemantic names; ReflectSignatures and
    // the GLSL cross-compiler look varyings up by it.
    shader.setEnvTargetHlslFunctionality1();
    // Registers become bindings as written: bN, tN, sN and uN keep N, each in
    // its own kind, so the device can remap them per stage.
    shader.setHlslIoMapping(true);
    // Resources without a register and varyings without a location get theirs in mapIO below.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);

    // EShMsgHlslOffsets packs constant buffers by HLSL's rules: in "float a; float2 b;" b sits at
    // byte 4, where std140 would put it at 8.
    const auto messages =
        static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets);
    const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages);
    // Taken before the result is tested, so warnings also reach the caller when parsing succeeds.
    AppendLog(result.messages, shader.getInfoLog());
    if (!parsed)
        return result;

    // Declared after the shader and so destroyed before it, as glslang requires.
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO needs a linked program, and has to run before the SPIR-V is generated for its bindings
    // and locations to appear there.
    const bool linked = program.link(messages) && program.mapIO();
    AppendLog(result.messages, program.getInfoLog());
    if (!linked)
        return result;

    LayerShaderBlob blob;
    blob.stage = *stage;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.generateDebugInfo = false;
    glslang::GlslangToSpv(*program.getIntermediate(language), blob.spirv, &logger, &options);
    result.messages += logger.getAllMessages();
    if (blob.spirv.empty() || !ReflectSignatures(blob, result.messages))
        return result;
    result.blob = blob.Encode();
    return result;
}
