// HLSL to a blob of our layer through glslang's HLSL front end: the one
// compiler behind D3DCompile and our DXC stand-in.
#pragma once

#include "LayerShaderBlob.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct LayerHlslRequest {
    std::string_view source;
    std::vector<std::pair<std::string, std::string>> macros;
    std::string entry; // empty: "main"
    std::string profile; // "vs_5_0", "ps_6_5", ...
};

struct LayerHlslResult {
    std::optional<std::vector<uint8_t>> blob; // none on failure
    std::string messages; // errors, or warnings of a success
};

LayerHlslResult CompileHlslToLayerBlob(const LayerHlslRequest& request);
// The stage of a profile ("vs_", "ps_", "cs_"), none for another.
std::optional<LayerShaderStage> StageOfProfile(std::string_view profile);
