// Small HLSL shaders for the compiler, cache and layer tests.
#pragma once

inline constexpr char kTestVertexShader[] = R"(
struct VS_INPUT { float2 pos : POSITION; float4 c : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUTPUT { float4 p : SV_Position; float2 uv : TEXCOORD0; float4 c : COLOR0; };
VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.p = float4(input.pos, 0.5f, 1.0f);
    output.uv = input.uv;
    output.c = input.c;
    return output;
}
)";

inline constexpr char kTestPixelShader[] = R"(
Texture2D Texture : register(t0);
SamplerState Sampler : register(s0);
cbuffer cb0 : register(b0) { float4 Tint; };
struct PS_INPUT { float4 p : SV_Position; float4 c : COLOR0; float2 uv : TEXCOORD0; };
float4 ps_main(PS_INPUT input) : SV_Target0
{
#ifdef PS_SOLID
    return input.c * Tint;
#else
    return Texture.Sample(Sampler, input.uv) * input.c * Tint;
#endif
}
)";

// glslang warns of an unknown extension and compiles on.
inline constexpr char kWarningPixelShader[] = R"(
#extension GL_lyr_unknown : enable
float4 ps_main(float4 p : SV_Position) : SV_Target0 { return p; }
)";

inline constexpr char kBrokenPixelShader[] = "float4 ps_main() : SV_Target0 { return undeclared_thing; }\n";

// A textured, tinted quad in HLSL and the same in GLSL as the layer binds it
// (PS constant buffers from binding 14, tN sampled with sN on unit N).
inline constexpr char kQuadVertexHlsl[] = R"(
struct VS_OUTPUT { float4 p : SV_Position; float2 uv : TEXCOORD0; };
VS_OUTPUT vs_main(float2 pos : POSITION, float2 uv : TEXCOORD0)
{
    VS_OUTPUT output;
    output.p = float4(pos, 0.5f, 1.0f);
    output.uv = uv;
    return output;
}
)";
inline constexpr char kQuadPixelHlsl[] = R"(
Texture2D Texture : register(t0);
SamplerState Sampler : register(s0);
cbuffer cb0 : register(b0) { float4 Tint; };
float4 ps_main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return Texture.Sample(Sampler, uv) * Tint;
}
)";
// GL's lower-left clip origin: D3D11's clip-space y, negated, puts the top
// row at row 0 as the layer does.
inline constexpr char kQuadVertexGlsl[] = R"(#version 450
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec2 v_uv;
void main() { gl_Position = vec4(pos.x, -pos.y, 0.5, 1.0); v_uv = uv; }
)";
inline constexpr char kQuadPixelGlsl[] = R"(#version 450
layout(binding = 14, std140) uniform cb0 { vec4 Tint; };
layout(binding = 0) uniform sampler2D Texture;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 colour;
void main() { colour = texture(Texture, v_uv) * Tint; }
)";
