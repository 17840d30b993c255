// Contrast-adaptive sharpening of the final frame for Direct3D 11; the
// device puts the two headers in place of the include lines.

#define A_GPU 1
#define A_HLSL 1

#ifndef CAS_SHARPEN_ONLY
#define CAS_SHARPEN_ONLY 0
#endif

cbuffer cb0 : register(b0)
{
	uint4 const0;
	uint4 const1;
	int2 srcOffset;
	int2 cb0_reserved;
};

Texture2D imgSrc : register(t0);

#include "ffx_a.h"

// Reads stay inside the source.
AF3 CasLoad(ASU2 p)
{
	uint w, h;
	imgSrc.GetDimensions(w, h);
	int2 last = max(int2(w, h) - 1, int2(0, 0));
	return imgSrc.Load(int3(clamp(srcOffset + p, int2(0, 0), last), 0)).rgb;
}

#include "ffx_cas.h"

struct PS_INPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
};

float4 ps_main(PS_INPUT input) : SV_Target0
{
	float3 c;
	CasFilter(c.r, c.g, c.b, uint2(input.p.xy), const0, const1, CAS_SHARPEN_ONLY != 0);
	return float4(c, 1.0f);
}
