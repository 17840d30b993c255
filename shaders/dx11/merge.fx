// Display-circuit merge for Direct3D 11: the circuit's alpha doubled, or the
// background colour's alpha.

struct PS_INPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
};

cbuffer cb0 : register(b0)
{
	float4 BGColor;
	int EMODA;
	int EMODC;
	int2 cb0_reserved;
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

float4 ps_main0(PS_INPUT input) : SV_Target0
{
	float4 c = Texture.Sample(TextureSampler, input.t);
	return float4(c.rgb, c.a * 2.0f);
}

float4 ps_main1(PS_INPUT input) : SV_Target0
{
	return float4(Texture.Sample(TextureSampler, input.t).rgb, BGColor.a);
}
