// FXAA in its high-quality form: subpixel removal off, early exit on, edge
// threshold 0.063 (minimum 0), search steps 1.0, 1.5, 2.0 x 8, 4.0, 8.0, 8.0.
// One text for both devices: FXAA_HLSL or FXAA_GLSL_130 is set to 1.

#ifndef FXAA_HLSL
#define FXAA_HLSL 0
#endif
#ifndef FXAA_GLSL_130
#define FXAA_GLSL_130 0
#endif
#ifndef FXAA_GLSL_VK
#define FXAA_GLSL_VK 0
#endif

#if FXAA_GLSL_130 || FXAA_GLSL_VK
#define float2 vec2
#define float3 vec3
#define float4 vec4
#define lerp mix
#define saturate(x) clamp(x, 0.0, 1.0)
#define STATIC_CONST const

in vec2 PSin_t;
layout(binding = 0) uniform sampler2D TextureSampler;
layout(location = 0) out vec4 SV_Target0;

float4 FxaaTex(float2 uv) { return textureLod(TextureSampler, uv, 0.0); }
float2 FxaaRcpFrame() { return 1.0 / vec2(textureSize(TextureSampler, 0)); }
#elif FXAA_HLSL
#define STATIC_CONST static const

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

struct PS_INPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
};

float4 FxaaTex(float2 uv) { return Texture.SampleLevel(TextureSampler, uv, 0.0); }
float2 FxaaRcpFrame()
{
	uint w, h;
	Texture.GetDimensions(w, h);
	return 1.0 / float2(w, h);
}
#endif

STATIC_CONST float kEdgeThreshold = 0.063;
STATIC_CONST float kEdgeThresholdMin = 0.0;
#if FXAA_HLSL
static const float kSteps[13] = { 1.0, 1.5, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0, 8.0 };
#else
const float kSteps[13] = float[13](1.0, 1.5, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0, 8.0);
#endif

// The pre-pass: the colour round-tripped through gamma 2.233 with its
// luminance in alpha.
float4 FxaaLumaTex(float2 uv)
{
	float3 c = pow(max(FxaaTex(uv).rgb, float3(0.0, 0.0, 0.0)), float3(2.233, 2.233, 2.233));
	c = pow(c, float3(1.0 / 2.233, 1.0 / 2.233, 1.0 / 2.233));
	return float4(c, dot(c, float3(0.2126729, 0.7151522, 0.0721750)));
}

float FxaaLuma(float2 uv) { return FxaaLumaTex(uv).a; }

float4 FxaaPixel(float2 uv)
{
	float2 rcp = FxaaRcpFrame();
	float4 centre = FxaaLumaTex(uv);
	float lumaM = centre.a;
	float lumaN = FxaaLuma(uv + float2(0.0, -rcp.y));
	float lumaS = FxaaLuma(uv + float2(0.0, rcp.y));
	float lumaW = FxaaLuma(uv + float2(-rcp.x, 0.0));
	float lumaE = FxaaLuma(uv + float2(rcp.x, 0.0));
	float rangeMax = max(max(max(lumaN, lumaS), max(lumaW, lumaE)), lumaM);
	float rangeMin = min(min(min(lumaN, lumaS), min(lumaW, lumaE)), lumaM);
	float range = rangeMax - rangeMin;
	if (range <= max(kEdgeThresholdMin, rangeMax * kEdgeThreshold))
		return centre;

	float lumaNW = FxaaLuma(uv + float2(-rcp.x, -rcp.y));
	float lumaNE = FxaaLuma(uv + float2(rcp.x, -rcp.y));
	float lumaSW = FxaaLuma(uv + float2(-rcp.x, rcp.y));
	float lumaSE = FxaaLuma(uv + float2(rcp.x, rcp.y));
	float edgeHorz = abs(lumaN + lumaS - 2.0 * lumaM) * 2.0 + abs(lumaNE + lumaSE - 2.0 * lumaE) +
		abs(lumaNW + lumaSW - 2.0 * lumaW);
	float edgeVert = abs(lumaW + lumaE - 2.0 * lumaM) * 2.0 + abs(lumaNW + lumaNE - 2.0 * lumaN) +
		abs(lumaSW + lumaSE - 2.0 * lumaS);
	bool horzSpan = edgeHorz >= edgeVert;

	float lumaA = horzSpan ? lumaN : lumaW;
	float lumaB = horzSpan ? lumaS : lumaE;
	float lengthSign = horzSpan ? rcp.y : rcp.x;
	float gradientA = abs(lumaA - lumaM);
	float gradientB = abs(lumaB - lumaM);
	bool pairA = gradientA >= gradientB;
	float gradientScaled = max(gradientA, gradientB) * 0.25;
	float lumaPair = (pairA ? lumaA : lumaB) + lumaM;
	if (pairA)
		lengthSign = -lengthSign;

	float2 posB = uv;
	if (horzSpan)
		posB.y += lengthSign * 0.5;
	else
		posB.x += lengthSign * 0.5;
	float2 step = horzSpan ? float2(rcp.x, 0.0) : float2(0.0, rcp.y);
	float2 posN = posB - step * kSteps[0];
	float2 posP = posB + step * kSteps[0];
	float lumaEndN = FxaaLuma(posN) - lumaPair * 0.5;
	float lumaEndP = FxaaLuma(posP) - lumaPair * 0.5;
	bool doneN = abs(lumaEndN) >= gradientScaled;
	bool doneP = abs(lumaEndP) >= gradientScaled;
	for (int i = 1; i < 13 && !(doneN && doneP); i++) {
		if (!doneN) {
			posN -= step * kSteps[i];
			lumaEndN = FxaaLuma(posN) - lumaPair * 0.5;
			doneN = abs(lumaEndN) >= gradientScaled;
		}
		if (!doneP) {
			posP += step * kSteps[i];
			lumaEndP = FxaaLuma(posP) - lumaPair * 0.5;
			doneP = abs(lumaEndP) >= gradientScaled;
		}
	}

	float dstN = horzSpan ? uv.x - posN.x : uv.y - posN.y;
	float dstP = horzSpan ? posP.x - uv.x : posP.y - uv.y;
	bool lumaMLTZero = lumaM - lumaPair * 0.5 < 0.0;
	bool goodSpan = dstN < dstP ? ((lumaEndN < 0.0) != lumaMLTZero) : ((lumaEndP < 0.0) != lumaMLTZero);
	float offset = goodSpan ? 0.5 - min(dstN, dstP) / (dstN + dstP) : 0.0;
	if (horzSpan)
		uv.y += offset * lengthSign;
	else
		uv.x += offset * lengthSign;
	return FxaaLumaTex(uv);
}

#if FXAA_GLSL_130 || FXAA_GLSL_VK
void main() { SV_Target0 = vec4(FxaaPixel(PSin_t).rgb, 1.0); }
#elif FXAA_HLSL
float4 main(PS_INPUT input) : SV_Target0 { return float4(FxaaPixel(input.t).rgb, 1.0); }
#endif
