// The embedded shader files by name, generated from the shaders/ folder at
// build time. The Vulkan texts are left out: no device of this program reads
// them.
#include "GSDevice.h"

namespace {

struct EmbeddedShader {
    const char* name;
    const char* text;
};

constexpr EmbeddedShader kEmbeddedShaders[] = {
#include "GSEmbeddedShaders.inc"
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

void InitEmbeddedShaderSources()
{
    EmbeddedShaderSources();
}

namespace {
// Fills the table before main, as the devices expect it there.
const int kFilledBeforeMain = (InitEmbeddedShaderSources(), 0);
} // namespace
