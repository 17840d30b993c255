// Our stand-in for D3DCOMPILER_47: D3DCompile compiles HLSL with glslang's
// HLSL front end into a blob of our layer (a header, then SPIR-V).
#pragma once

#include "d3dcommon.h"

inline constexpr UINT D3DCOMPILE_DEBUG = 1u << 0;
inline constexpr UINT D3DCOMPILE_SKIP_OPTIMIZATION = 1u << 2;
inline constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL3 = 1u << 15;
inline constexpr UINT D3DCOMPILE_DEBUG_NAME_FOR_SOURCE = 1u << 22;

HRESULT D3DCreateBlob(SIZE_T size, ID3DBlob** blob);

// Profiles "vs_", "ps_" and "cs_" of models 4_0 to 6_5. Errors and warnings
// come back as text in errors (when asked for); a failure answers E_FAIL.
HRESULT D3DCompile(const void* source, SIZE_T length, LPCSTR sourceName, const D3D_SHADER_MACRO* macros,
                   ID3DInclude* include, LPCSTR entry, LPCSTR target, UINT flags1, UINT flags2, ID3DBlob** code,
                   ID3DBlob** errors);
