// Portability header of the sharpening filter: one set of type and helper
// names over GLSL (A_GLSL) and HLSL (A_HLSL), so ffx_cas.h is written once.
#ifndef FFX_A_H
#define FFX_A_H

#if defined(A_GLSL)
#define AP1 bool
#define AF1 float
#define AF2 vec2
#define AF3 vec3
#define AF4 vec4
#define AU1 uint
#define AU2 uvec2
#define AU4 uvec4
#define ASU2 ivec2
#define AF1_AU1(x) uintBitsToFloat(x)
#define ASU2_AU2(x) ivec2(x)
#define AF2_AU2(x) vec2(x)
#define AF3_(x) vec3(x)
#define AF2_AU2_BITS(x) uintBitsToFloat(x)
AF3 ASatF3(AF3 x) { return clamp(x, AF3_(0.0), AF3_(1.0)); }
AF3 ALerpF3(AF3 a, AF3 b, AF3 t) { return mix(a, b, t); }
#elif defined(A_HLSL)
#define AP1 bool
#define AF1 float
#define AF2 float2
#define AF3 float3
#define AF4 float4
#define AU1 uint
#define AU2 uint2
#define AU4 uint4
#define ASU2 int2
#define AF1_AU1(x) asfloat(AU1(x))
#define ASU2_AU2(x) int2(x)
#define AF2_AU2(x) float2(x)
#define AF3_(x) float3(x, x, x)
#define AF2_AU2_BITS(x) asfloat(AU2(x))
AF3 ASatF3(AF3 x) { return saturate(x); }
AF3 ALerpF3(AF3 a, AF3 b, AF3 t) { return lerp(a, b, t); }
#endif

AF3 AMin3F3(AF3 a, AF3 b, AF3 c) { return min(a, min(b, c)); }
AF3 AMax3F3(AF3 a, AF3 b, AF3 c) { return max(a, max(b, c)); }
AF3 ARcpF3(AF3 a) { return AF3_(1.0) / a; }

#endif
