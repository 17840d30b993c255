// Shade boost for Direct3D 11; params = (brightness, contrast, saturation,
// gamma).

struct PS_INPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
};

cbuffer cb0 : register(b0)
{
	float4 params;
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

float4 ps_main(PS_INPUT input) : SV_Target0
{
	float4 c = Texture.Sample(TextureSampler, input.t);
	float3 colour = c.rgb * params.x;
	float intensity = dot(colour, float3(0.2125f, 0.7154f, 0.0721f));
	colour = lerp(float3(intensity, intensity, intensity), colour, params.z);
	colour = lerp(float3(0.5f, 0.5f, 0.5f), colour, params.y);
	// A negative base has no real power.
	colour = pow(max(colour, float3(0.0f, 0.0f, 0.0f)), 1.0f / params.w);
	return float4(colour, c.a);
}
