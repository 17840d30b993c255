// The shader blob of our layer: a header (magic, layer version, stage, the
// input and output signatures by semantic) followed by the SPIR-V words.
// Registers stay in the SPIR-V bindings (glslang's HLSL register mapping).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class LayerShaderStage : uint32_t { Vertex = 0, Pixel = 1, Compute = 2 };

struct LayerSignatureElement {
    std::string semantic; // upper case, without the index ("TEXCOORD")
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
};

struct LayerShaderBlob {
    static constexpr uint32_t kMagic = 0x5344594Cu; // "LYDS"
    // Grows whenever the blob or its compilation changes, so that caches of
    // an older layer are recreated.
    static constexpr uint32_t kLayerVersion = 1;

    LayerShaderStage stage = LayerShaderStage::Vertex;
    std::vector<LayerSignatureElement> inputs;
    std::vector<LayerSignatureElement> outputs;
    std::vector<uint32_t> spirv;

    std::vector<uint8_t> Encode() const;
    // None for bytes that are not a whole blob of this layer version.
    static std::optional<LayerShaderBlob> Decode(std::span<const uint8_t> bytes);
    // The layer version of a blob's bytes, or none when it is not one of ours.
    static std::optional<uint32_t> PeekLayerVersion(std::span<const uint8_t> bytes);
};

// "TEXCOORD3" -> ("TEXCOORD", 3); names are compared case-insensitively.
LayerSignatureElement SplitSemantic(std::string_view name, uint32_t location);
