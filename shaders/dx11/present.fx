// Presentation filters for Direct3D 11: the same entries as the OpenGL
// present shaders, drawn over the vertex shader of convert.fx.

struct VS_OUTPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
	float4 c : COLOR;
};

cbuffer cb0 : register(b0)
{
	float4 u_source_rect;
	float4 u_target_rect;
	float2 u_source_size;
	float2 u_target_size;
	float2 u_target_resolution;
	float2 u_rcp_target_resolution;
	float2 u_source_resolution;
	float2 u_rcp_source_resolution;
	float u_time;
	float cb0_pad0;
	float cb0_pad1;
	float cb0_pad2;
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

float4 sample_c(float2 uv) { return Texture.Sample(TextureSampler, uv); }

// Keeps one channel of three and halves the others and alpha.
float4 channel_mask(float4 c, int keep)
{
	float4 mask = float4(0.5f, 0.5f, 0.5f, 0.5f);
	mask[keep] = 1.0f;
	return c * mask;
}

float4 ps_copy(VS_OUTPUT input) : SV_Target0 { return sample_c(input.t); }

float4 ps_filter_scanlines(VS_OUTPUT input) : SV_Target0
{
	float4 c = sample_c(input.t);
	float level = (int(input.p.y) & 1) == 0 ? 1.0f : 0.5f;
	return float4(c.rgb * level, c.a * 0.5f);
}

float4 ps_filter_diagonal(VS_OUTPUT input) : SV_Target0
{
	int2 p = int2(input.p.xy);
	return channel_mask(sample_c(input.t), (p.x + p.y % 3) % 3);
}

float4 ps_filter_triangular(VS_OUTPUT input) : SV_Target0
{
	int2 p = int2(input.p.xy);
	return channel_mask(sample_c(input.t), ((p.x + ((p.y >> 1) & 1) * 3) >> 1) % 3);
}

float4 ps_filter_complex(VS_OUTPUT input) : SV_Target0
{
	uint w, h;
	Texture.GetDimensions(w, h);
	float height = float(h);
	float2 centre = float2(input.t.x, (floor(input.t.y * height) + 0.5f) / height);
	float level = 0.9f - 0.4f * cos(2.0f * 3.14159265f * input.t.y * height);
	return sample_c(centre) * level;
}

// A CRT: Gaussian scanlines and pixels on a 640 x 480 grid, a wide bloom and
// a shadow mask, all in linear light.
static const float2 kCrtGrid = float2(640.0f, 480.0f);
static const float kHardScan = -8.0f;
static const float kHardPix = -3.0f;
static const float kHardBloomPix = -1.5f;
static const float kHardBloomScan = -2.0f;
static const float kBloomAmount = 0.15f;
static const float kMaskDark = 0.5f;
static const float kMaskLight = 1.5f;

float3 to_linear(float3 c) { return lerp(c / 12.92f, pow((c + 0.055f) / 1.055f, 2.4f), step(0.04045f, c)); }
float3 to_srgb(float3 c)
{
	return lerp(c * 12.92f, 1.055f * pow(max(c, float3(0.0f, 0.0f, 0.0f)), 1.0f / 2.4f) - 0.055f, step(0.0031308f, c));
}

float3 crt_fetch(float2 pos, float2 off)
{
	pos = (floor(pos * kCrtGrid + off) + 0.5f) / kCrtGrid;
	return to_linear(sample_c(pos).rgb);
}

float2 crt_dist(float2 pos) { return -(frac(pos * kCrtGrid) - 0.5f); }
float crt_gaus(float pos, float scale) { return exp2(scale * pos * pos); }

float3 crt_horz(float2 pos, float off, int taps, float hardness)
{
	float dst = crt_dist(pos).x;
	float3 sum = float3(0.0f, 0.0f, 0.0f);
	float weight = 0.0f;
	for (int i = -taps; i <= taps; i++) {
		float w = crt_gaus(dst + float(i), hardness);
		sum += crt_fetch(pos, float2(float(i), off)) * w;
		weight += w;
	}
	return sum / weight;
}

float crt_scan(float2 pos, float off, float hardness) { return crt_gaus(crt_dist(pos).y + off, hardness); }

float3 crt_mask(float2 pos)
{
	pos = floor(pos * float2(1.0f, 0.5f));
	float x = frac((pos.x + pos.y * 3.0f) / 6.0f);
	float3 mask = float3(kMaskDark, kMaskDark, kMaskDark);
	if (x < 0.333f)
		mask.r = kMaskLight;
	else if (x < 0.666f)
		mask.g = kMaskLight;
	else
		mask.b = kMaskLight;
	return mask;
}

float4 ps_filter_lottes(VS_OUTPUT input) : SV_Target0
{
	float3 tri = float3(0.0f, 0.0f, 0.0f);
	for (int i = -1; i <= 1; i++)
		tri += crt_horz(input.t, float(i), 1, kHardPix) * crt_scan(input.t, float(i), kHardScan);
	float3 bloom = float3(0.0f, 0.0f, 0.0f);
	for (int j = -2; j <= 2; j++)
		bloom += crt_horz(input.t, float(j), abs(j) == 2 ? 2 : 3, kHardBloomPix) * crt_scan(input.t, float(j), kHardBloomScan);
	float3 colour = (tri + bloom * kBloomAmount) * crt_mask(input.p.xy);
	return float4(to_srgb(colour), 1.0f);
}

float4 ps_4x_rgss(VS_OUTPUT input) : SV_Target0
{
	float2 dxy = float2(ddx(input.t.x), ddy(input.t.y));
	float3 c = sample_c(input.t + float2(0.125f, 0.375f) * dxy).rgb;
	c += sample_c(input.t + float2(0.375f, -0.125f) * dxy).rgb;
	c += sample_c(input.t + float2(-0.125f, -0.375f) * dxy).rgb;
	c += sample_c(input.t + float2(-0.375f, 0.125f) * dxy).rgb;
	return float4(c * 0.25f, 1.0f);
}

float4 ps_automagical_supersampling(VS_OUTPUT input) : SV_Target0
{
	uint w, h;
	Texture.GetDimensions(w, h);
	float2 ratio = u_source_size / u_target_size * 0.5f;
	int2 steps = int2(floor(ratio));
	float2 texel = 1.0f / float2(w, h);
	float3 c = sample_c(input.t).rgb;
	for (int y = 0; y < steps.y; y++)
		for (int x = 0; x < steps.x; x++)
			c += sample_c(input.t + (float2(x, y) - ratio * 0.5f) * 2.0f * texel).rgb;
	return float4(c / float(steps.x * steps.y + 1), 1.0f);
}
