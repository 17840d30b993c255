// The shader texts the OpenGL device tests open with: the embedded files as
// they are, any of which can be marked missing, or small stand-ins in which
// every entry point copies its source texel.
#pragma once

#include "Renderers/Common/GSDevice.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

// File names GetShaderSource answers with no text while the set lives.
inline std::set<std::string, std::less<>>& MissingTestShaderFiles()
{
    static std::set<std::string, std::less<>> missing;
    return missing;
}

inline std::optional<std::string> TestShaderSource(std::string_view name)
{
    if (MissingTestShaderFiles().count(name))
        return std::nullopt;
    const auto& files = EmbeddedShaderSources();
    const auto it = files.find(name);
    if (it == files.end())
        return std::nullopt;
    return it->second;
}

inline std::optional<std::string> StandInShaderSource(std::string_view name)
{
    if (MissingTestShaderFiles().count(name))
        return std::nullopt;
    static constexpr const char kVertex[] = R"(
#ifdef VERTEX_SHADER
layout(location = 0) in vec2 POSITION;
layout(location = 1) in vec2 TEXCOORD0;
out vec2 vtex;
void vs_main() { vtex = TEXCOORD0; gl_Position = vec4(POSITION, 0.0, 1.0); }
#endif
)";
    static constexpr const char kFragmentHead[] = R"(
#ifdef FRAGMENT_SHADER
in vec2 vtex;
layout(binding = 0) uniform sampler2D TextureSampler;
layout(location = 0) out vec4 SV_Target0;
vec4 sample_c() { return texture(TextureSampler, vtex); }
)";
    auto copies = [](std::initializer_list<const char*> names) {
        std::string text;
        for (const char* n : names)
            text += std::string("void ") + n + "() { SV_Target0 = sample_c(); }\n";
        return text;
    };
    std::string text = kVertex;
    text += kFragmentHead;
    if (name == "shaders/opengl/convert.glsl") {
        text += copies({"ps_copy", "ps_depth_copy", "ps_convert_rgb5a1_16bits", "ps_datm1", "ps_datm0",
                        "ps_datm1_rta_correction", "ps_datm0_rta_correction", "ps_colclip_init", "ps_colclip_resolve",
                        "ps_rta_correction", "ps_rta_decorrection", "ps_filter_transparency",
                        "ps_convert_depth32_32bits", "ps_convert_depth32_rgba8", "ps_convert_depth16_rgb5a1",
                        "ps_convert_primid_rgba8", "ps_downsample_copy", "ps_convert_rgba_8i",
                        "ps_convert_rgb5a1_8i", "ps_convert_clut_4", "ps_convert_clut_8", "ps_yuv",
                        "ps_gaussian_blur_h", "ps_gaussian_blur_v", "ps_primid_image_init_0",
                        "ps_primid_image_init_1", "ps_primid_image_init_2", "ps_primid_image_init_3"});
        for (const char* n : {"ps_convert_rgba8_depth32", "ps_convert_rgba8_depth24", "ps_convert_rgba8_depth16",
                              "ps_convert_rgb5a1_depth16", "ps_convert_depth32_depth24"})
            text += std::string("void ") + n + "() { SV_Target0 = vec4(0.0); gl_FragDepth = sample_c().r; }\n";
    } else if (name == "shaders/opengl/present.glsl") {
        text += "uniform vec4 u_source_rect;\nuniform float u_time;\n";
        text += copies({"ps_copy", "ps_filter_scanlines", "ps_filter_diagonal", "ps_filter_triangular",
                        "ps_filter_complex", "ps_filter_lottes", "ps_4x_rgss", "ps_automagical_supersampling"});
    } else if (name == "shaders/opengl/merge.glsl") {
        text += "uniform vec4 BGColor;\nvoid ps_main0() { SV_Target0 = sample_c(); }\n"
                "void ps_main1() { SV_Target0 = vec4(sample_c().rgb, BGColor.a); }\n";
    } else if (name == "shaders/opengl/interlace.glsl") {
        text += "uniform vec4 ZrH;\n";
        text += copies({"ps_main0", "ps_main1", "ps_main2", "ps_main3", "ps_main4"});
    } else if (name == "shaders/opengl/shadeboost.glsl") {
        text += "uniform vec4 params;\nvoid ps_main() { SV_Target0 = sample_c() * params.x; }\n";
    } else if (name == "shaders/common/fxaa.fx" || name == "shaders/opengl/cas.glsl") {
        text += "void main() { SV_Target0 = sample_c(); }\n";
    } else if (name == "shaders/opengl/imgui.glsl") {
        return std::string(R"(
#ifdef VERTEX_SHADER
layout(location = 0) in vec2 Position;
uniform mat4 ProjMtx;
void vs_main() { gl_Position = ProjMtx * vec4(Position, 0.0, 1.0); }
#endif
#ifdef FRAGMENT_SHADER
layout(location = 0) out vec4 Out_Color;
void ps_main() { Out_Color = vec4(1.0); }
#endif
)");
    } else if (name == "shaders/opengl/tfx_vgs.glsl" || name == "shaders/opengl/tfx_fs.glsl" ||
               name == "shaders/common/ffx_a.h" || name == "shaders/common/ffx_cas.h") {
        return std::string("// not compiled by these tests\n");
    } else {
        return std::nullopt;
    }
    text += "#endif\n";
    return text;
}
