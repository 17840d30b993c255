// A blob's SPIR-V to GLSL 4.50 through the SPIRV-Cross C API: constant
// buffers to per-stage uniform-block bindings, tN to texture unit N (its
// combined sampler), varyings to the device's locations by semantic.
#include "LayerDevice.h"
#include "LayerSpirv.h"

#include <spirv_cross_c.h>

#include <map>
#include <vector>
#include <string>

namespace {

struct Context {
    spvc_context context = nullptr;
    ~Context()
    {
        if (context)
            spvc_context_destroy(context);
    }
};

void RemapVaryings(spvc_compiler compiler, spvc_resources resources, spvc_resource_type type, LayerDevice& device)
{
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
    for (size_t i = 0; i < count; i++) {
        const char* semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, kUserSemantic);
        const LayerSignatureElement element = SplitSemantic(semantic ? semantic : list[i].name, 0);
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, device.SemanticLocation(element));
    }
}

// HLSL packs a vector anywhere it does not cross 16 bytes ("float u; float3
// pad;" puts the float3 at 4); GLSL block layouts cannot say that. A last
// member the shader never reads moves to the next 16 bytes, which changes
// nothing the shader sees.
void MoveUnreadTrailingMember(spvc_compiler compiler, const spvc_reflected_resource& block)
{
    const spvc_type type = spvc_compiler_get_type_handle(compiler, block.base_type_id);
    const unsigned members = spvc_type_get_num_member_types(type);
    if (members == 0)
        return;
    const unsigned last = members - 1;
    const spvc_type member = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, last));
    const unsigned offset = spvc_compiler_get_member_decoration(compiler, block.base_type_id, last, SpvDecorationOffset);
    if (spvc_type_get_vector_size(member) < 2 || spvc_type_get_columns(member) != 1 ||
        spvc_type_get_num_array_dimensions(member) != 0 || offset % 16 == 0)
        return;
    const spvc_buffer_range* ranges = nullptr;
    size_t count = 0;
    if (spvc_compiler_get_active_buffer_ranges(compiler, block.id, &ranges, &count) != SPVC_SUCCESS)
        return;
    for (size_t i = 0; i < count; i++)
        if (ranges[i].index == last)
            return;
    spvc_compiler_set_member_decoration(compiler, block.base_type_id, last, SpvDecorationOffset, (offset + 15) & ~15u);
}

// D3D11's typed UAVs convert through the view's format; a GLSL image with a
// format qualifier must match the texture's. Images the shader only stores
// to lose their format (GLSL allows that for stores), so they meet any view;
// images it also loads keep the one the HLSL type gave.
std::vector<uint32_t> StorageImagesWithoutFormat(const std::vector<uint32_t>& words)
{
    constexpr uint32_t kOpTypeImage = 25, kOpTypePointer = 32, kOpVariable = 59, kOpLoad = 61, kOpImageRead = 98;
    std::vector<uint32_t> out = words;
    std::map<uint32_t, size_t> storageImages;  // type id -> word index of the instruction
    std::map<uint32_t, uint32_t> pointee;       // pointer type -> type
    std::map<uint32_t, uint32_t> variableType;  // variable -> image type
    std::map<uint32_t, uint32_t> loadedFrom;    // load result -> image type
    std::map<uint32_t, bool> read;
    auto walk = [&](auto&& visit) {
        for (size_t at = 5; at < out.size();) {
            const uint32_t count = out[at] >> 16, op = out[at] & 0xFFFF;
            if (count == 0 || at + count > out.size())
                return;
            visit(op, at, count);
            at += count;
        }
    };
    walk([&](uint32_t op, size_t at, uint32_t count) {
        if (op == kOpTypeImage && count >= 9 && out[at + 7] == 2)
            storageImages[out[at + 1]] = at;
        else if (op == kOpTypePointer && count >= 4)
            pointee[out[at + 1]] = out[at + 3];
        else if (op == kOpVariable && count >= 4 && storageImages.count(pointee[out[at + 1]]))
            variableType[out[at + 2]] = pointee[out[at + 1]];
        else if (op == kOpLoad && count >= 4 && variableType.count(out[at + 3]))
            loadedFrom[out[at + 2]] = variableType[out[at + 3]];
        else if (op == kOpImageRead && count >= 5 && loadedFrom.count(out[at + 3]))
            read[loadedFrom[out[at + 3]]] = true;
    });
    for (const auto& [type, at] : storageImages)
        if (!read[type])
            out[at + 8] = 0;
    return out;
}

} // namespace

LayerGlslResult CrossCompileToGlsl(const LayerShaderBlob& blob, LayerDevice& device)
{
    LayerGlslResult result;
    Context holder;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_resources resources = nullptr;
    spvc_compiler_options options = nullptr;
    if (spvc_context_create(&holder.context) != SPVC_SUCCESS)
        return {{}, {}, "no SPIRV-Cross context"};
    spvc_context context = holder.context;
    auto failed = [&] {
        result.error = spvc_context_get_last_error_string(context);
        return result;
    };
    const std::vector<uint32_t> spirv = StorageImagesWithoutFormat(blob.spirv);
    if (spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS ||
        spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS)
        return failed();
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_TRUE);
    // The device keeps GL's lower-left clip origin, so that it rasterizes in
    // the OpenGL renderer's orientation (the same ties, line ends and rows);
    // vertex shaders negate clip-space Y instead, which puts D3D11's top row
    // at row 0.
    if (blob.stage == LayerShaderStage::Vertex)
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, options);

    // Only what the stage uses is declared: GL links same-named globals of
    // the two stages into one, and an unused declaration of a UAV in the
    // vertex stage must not decide the pixel stage's access to it.
    spvc_set active = nullptr;
    if (spvc_compiler_get_active_interface_variables(compiler, &active) != SPVC_SUCCESS ||
        spvc_compiler_set_enabled_interface_variables(compiler, active) != SPVC_SUCCESS)
        return failed();

    // Textures read without a sampler (Load) still need one in GLSL.
    spvc_variable_id dummySampler = 0;
    if (spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummySampler) != SPVC_SUCCESS ||
        spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return failed();

    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;
    spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount);
    std::map<unsigned, unsigned> samplerOfTexture;
    for (size_t i = 0; i < combinedCount; i++) {
        const unsigned unit = spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding);
        const bool dummy = combined[i].sampler_id == dummySampler;
        const unsigned slot =
            dummy ? 0xFFFFFFFFu : spvc_compiler_get_decoration(compiler, combined[i].sampler_id, SpvDecorationBinding);
        spvc_compiler_set_decoration(compiler, combined[i].combined_id, SpvDecorationBinding, unit);
        // Loads and size queries ignore the sampler state: they share the
        // unit with whatever sampler the texture is sampled with.
        if (dummy)
            continue;
        // One texture unit holds one sampler state.
        const auto [it, inserted] = samplerOfTexture.emplace(unit, slot);
        if (!inserted && it->second != slot)
            return {{}, {}, "texture t" + std::to_string(unit) + " is sampled with two samplers"};
        if (inserted)
            result.samplers.push_back({unit, slot});
    }

    const bool pixel = blob.stage == LayerShaderStage::Pixel;
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; i++) {
        MoveUnreadTrailingMember(compiler, list[i]);
        // D3D11's stages each have their own b0; GL links blocks by name, so
        // each stage's blocks are named apart.
        if (const char* name = spvc_compiler_get_name(compiler, list[i].base_type_id))
            spvc_compiler_set_name(compiler, list[i].base_type_id,
                                   (std::string(pixel ? "ps_" : "vs_") + name).c_str());
        const unsigned reg = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding,
                                     pixel ? kPixelConstantBufferBase + reg : reg);
        // Each stage has its own constant buffers on Direct3D: a "cb0" of the
        // vertex and of the pixel stage must not meet as one GL block.
        const char* name = spvc_compiler_get_name(compiler, list[i].base_type_id);
        const std::string stageName = (pixel ? "ps_" : "vs_") + std::string(name ? name : "cb");
        spvc_compiler_set_name(compiler, list[i].base_type_id, stageName.c_str());
    }
    if (pixel) {
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STORAGE_BUFFER, &list, &count);
        for (size_t i = 0; i < count; i++) {
            const unsigned reg = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
            spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding, kPixelStorageBufferBase + reg);
        }
    }
    if (blob.stage == LayerShaderStage::Vertex)
        RemapVaryings(compiler, resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, device);
    if (pixel)
        RemapVaryings(compiler, resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, device);

    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS)
        return failed();
    result.glsl = glsl;
    return result;
}
