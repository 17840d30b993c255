// Embedded HLSL texts compiled as the Direct3D 11 device compiles them (the
// stage macro first; a convert entry also gets "__" + entry + "__") and made
// into a program on the layer's device.
#pragma once

#include "D3DShaderCompiler.h"
#include "D3DTestDevice.h"
#include "GLShaderHarness.h"
#include "Renderers/Common/GSDevice.h"

#include <span>

inline ComRef<ID3DBlob> CompileEmbedded(D3DShaderType type, const std::string& file, const std::string& entry,
                                        ShaderMacros macros)
{
    std::optional<std::string> text = GSDevice::GetShaderSource(file);
    if (!text || (file.ends_with("cas.hlsl") && !GSDevice::GetCasShaderSource(*text)))
        return {};
    macros.insert(macros.begin(), {type == D3DShaderType::Vertex ? "VERTEX_SHADER" : "PIXEL_SHADER", "1"});
    if (file.ends_with("convert.fx") && type == D3DShaderType::Pixel)
        macros.push_back({"__" + entry + "__", "1"});
    std::vector<D3D_SHADER_MACRO> list;
    for (const auto& [name, value] : macros)
        list.push_back({name.c_str(), value.c_str()});
    list.push_back({nullptr, nullptr});
    return CompileHlsl(type, 0x50, false, *text, list.data(), entry.c_str());
}

struct LayerProgram {
    ComRef<ID3D11VertexShader> vs;
    ComRef<ID3D11PixelShader> ps;
    ComRef<ID3D11InputLayout> inputLayout;
};

// The vertex entry "vs_main" of one file and a pixel entry of another with
// the vertex layout; a failed step fails the test and leaves a part null.
inline LayerProgram MakeLayerProgram(ID3D11Device* device, const std::string& vsFile, const ShaderMacros& vsMacros,
                                     const std::string& psFile, const std::string& psEntry,
                                     const ShaderMacros& psMacros, std::span<const D3D11_INPUT_ELEMENT_DESC> layout)
{
    LayerProgram program;
    const auto vsBlob = CompileEmbedded(D3DShaderType::Vertex, vsFile, "vs_main", vsMacros);
    const auto psBlob = CompileEmbedded(D3DShaderType::Pixel, psFile, psEntry, psMacros);
    if (!vsBlob || !psBlob) {
        ADD_FAILURE() << "HLSL compile failed: " << vsFile << " vs_main or " << psFile << " " << psEntry;
        return program;
    }
    EXPECT_EQ(device->CreateVertexShader(vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(), nullptr, program.vs.put()),
              S_OK);
    EXPECT_EQ(device->CreatePixelShader(psBlob->GetBufferPointer(), psBlob->GetBufferSize(), nullptr, program.ps.put()),
              S_OK);
    EXPECT_EQ(device->CreateInputLayout(layout.data(), static_cast<UINT>(layout.size()), vsBlob->GetBufferPointer(),
                                        vsBlob->GetBufferSize(), program.inputLayout.put()),
              S_OK);
    return program;
}

// The draw state of a program over a whole target of width x height.
inline LayerDrawState ProgramDrawState(const LayerProgram& program, ID3D11RenderTargetView* target, int width,
                                       int height, ID3D11Buffer* vertices, UINT stride)
{
    LayerDrawState state;
    state.target = target;
    state.width = static_cast<UINT>(width);
    state.height = static_cast<UINT>(height);
    state.inputLayout = program.inputLayout.get();
    state.vertices = vertices;
    state.stride = stride;
    state.vs = program.vs.get();
    state.ps = program.ps.get();
    return state;
}
