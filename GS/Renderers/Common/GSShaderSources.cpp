// The embedded shader files by name. The texts are the shader library's; the
// "shaders/vulkan/" entries are carried but no device of this program reads
// them.
#include "GSDevice.h"

namespace {

struct EmbeddedShader {
    const char* name;
    const char* text;
};

// The shader library fills in the texts.
constexpr EmbeddedShader kEmbeddedShaders[] = {
    {"shaders/common/fxaa.fx", ""},
    {"shaders/common/ffx_a.h", ""},
    {"shaders/common/ffx_cas.h", ""},
    {"shaders/vulkan/cas.glsl", ""},
    {"shaders/vulkan/convert.glsl", ""},
    {"shaders/vulkan/imgui.glsl", ""},
    {"shaders/vulkan/interlace.glsl", ""},
    {"shaders/vulkan/merge.glsl", ""},
    {"shaders/vulkan/present.glsl", ""},
    {"shaders/vulkan/shadeboost.glsl", ""},
    {"shaders/vulkan/tfx.glsl", ""},
    {"shaders/opengl/cas.glsl", ""},
    {"shaders/opengl/convert.glsl", ""},
    {"shaders/opengl/imgui.glsl", ""},
    {"shaders/opengl/interlace.glsl", ""},
    {"shaders/opengl/merge.glsl", ""},
    {"shaders/opengl/present.glsl", ""},
    {"shaders/opengl/shadeboost.glsl", ""},
    {"shaders/opengl/tfx_fs.glsl", ""},
    {"shaders/opengl/tfx_vgs.glsl", ""},
    {"shaders/dx11/cas.hlsl", ""},
    {"shaders/dx11/convert.fx", ""},
    {"shaders/dx11/imgui.fx", ""},
    {"shaders/dx11/interlace.fx", ""},
    {"shaders/dx11/merge.fx", ""},
    {"shaders/dx11/present.fx", ""},
    {"shaders/dx11/shadeboost.fx", ""},
    {"shaders/dx11/tfx.fx", ""},
};

using ShaderMap = std::map<std::string, std::string, std::less<>>;

ShaderMap BuildMap()
{
    ShaderMap map;
    for (const EmbeddedShader& s : kEmbeddedShaders)
        map.emplace(s.name, s.text);
    return map;
}

} // namespace

const std::map<std::string, std::string, std::less<>>& EmbeddedShaderSources()
{
    // Built on first use, so that a reader in another static initialiser
    // never sees it half filled; never changed afterwards.
    static const ShaderMap map = BuildMap();
    return map;
}
