// Deinterlacing for Direct3D 11. ZrH = (field index, one line in texture
// units, vertical resolution, motion sensitivity).

struct PS_INPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
};

cbuffer cb0 : register(b0)
{
	float4 ZrH;
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

float largest(float3 v) { return max(v.r, max(v.g, v.b)); }
float4 tex(float2 uv) { return Texture.Sample(TextureSampler, uv); }

// Weave: only the lines of this field are written.
float4 ps_main0(PS_INPUT input) : SV_Target0
{
	if ((int(input.p.y) & 1) != (int(ZrH.x) & 1))
		discard;
	return tex(input.t);
}

float4 ps_main1(PS_INPUT input) : SV_Target0 { return tex(input.t); }

float4 ps_main2(PS_INPUT input) : SV_Target0
{
	float2 line_step = float2(0.0f, ZrH.y);
	return (tex(input.t - line_step) + 2.0f * tex(input.t) + tex(input.t + line_step)) * 0.25f;
}

// Weave of a frame whose two fields sit in one texture: an odd half height
// shifts the second bank's parity.
float4 ps_main3(PS_INPUT input) : SV_Target0
{
	int field = int(ZrH.x);
	int vres = int(ZrH.z) >> 1;
	int shift = ((((vres + 1) >> 1) << 1) - vres) & (field >> 1);
	if (((int(input.p.y) + shift) & 1) != (field & 1))
		discard;
	return tex(input.t);
}

// Motion-adaptive: the texture holds the new and the old field pairs one
// above the other.
float4 ps_main4(PS_INPUT input) : SV_Target0
{
	int field = int(ZrH.x) & 3;
	int y = int(input.p.y);
	float sensitivity = ZrH.w;
	float2 c = float2(input.t.x, input.t.y * 0.5f);
	float2 cp = c + float2(0.0f, 0.5f);
	float2 p0 = (field == 2 || field == 3) ? cp : c;
	float2 p1 = (field == 0 || field == 3) ? cp : c;
	float2 p2 = (field == 0 || field == 1) ? cp : c;
	float2 p3 = (field == 1 || field == 2) ? cp : c;
	float2 line_step = float2(0.0f, ZrH.y * 0.5f);

	float3 newAbove = tex(p0 - line_step).rgb;
	float4 newCentre = tex(p1);
	float3 newBelow = tex(p0 + line_step).rgb;
	float3 oldAbove = tex(p2 - line_step).rgb;
	float3 oldCentre = tex(p3).rgb;
	float3 oldBelow = tex(p2 + line_step).rgb;

	float3 dAbove = abs(newAbove - oldAbove);
	float3 dCentre = abs(newCentre.rgb - oldCentre);
	float3 dBelow = abs(newBelow - oldBelow);
	float motion = max(largest(dAbove), max(largest(dCentre), largest(dBelow))) - sensitivity;

	float4 mean = float4((newAbove + newBelow) * 0.5f, newCentre.a);
	if ((y & 1) == (int(ZrH.x) & 1))
		return tex(p0);
	if (y == 0 || y >= int(ZrH.z) - 1)
		return newCentre;
	if (motion > 0.0f)
		return mean;
	if (all(dAbove + dCentre + dBelow == float3(0.0f, 0.0f, 0.0f)))
		return newCentre;
	float across = largest(abs(newAbove - newBelow)) - sensitivity;
	float toCentre = largest(abs(newAbove - newCentre.rgb)) - sensitivity;
	return (across < 0.0f && toCentre >= 0.9f * across) ? mean : newCentre;
}
