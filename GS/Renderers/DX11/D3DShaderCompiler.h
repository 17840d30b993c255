// HLSL source to a shader blob: D3DCompile (FXC) for shader models up to 100,
// the DirectX shader compiler above; failures log, dump and give none.
#pragma once

#include "d3dcommon.h"

#include <string>
#include <string_view>

// Shader model codes are major * 16 + minor.
enum class D3DShaderType : uint32_t { Vertex = 0, Pixel = 1, Compute = 2 };

ComRef<ID3DBlob> CompileHlsl(D3DShaderType type, uint32_t shaderModel, bool debug, std::string_view source,
                             const D3D_SHADER_MACRO* macros, const char* entry);
ComRef<ID3DBlob> CompileHlslWithFxc(D3DShaderType type, uint32_t shaderModel, bool debug, std::string_view source,
                                    const D3D_SHADER_MACRO* macros, const char* entry);
ComRef<ID3DBlob> CompileHlslWithDxc(D3DShaderType type, uint32_t shaderModel, bool debug, std::string_view source,
                                    const D3D_SHADER_MACRO* macros, const char* entry);

// The short model name of the cache files ("sm50", "sm51", ...; "unk").
std::string GetShaderModelName(uint32_t shaderModel);
// The FXC target profile of a model and type ("ps_5_1" for 0x60).
const char* GetFxcProfile(uint32_t shaderModel, D3DShaderType type);
