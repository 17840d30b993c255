// Copies and conversions for Direct3D 11: the same entries as the OpenGL
// convert shaders. The device compiles one entry with "__" + entry + "__"
// defined. HAS_STENCIL_OUTPUT is accepted as on OpenGL: no colour output.

#ifndef HAS_BILN
#define HAS_BILN 0
#endif
#ifndef HAS_STENCIL_OUTPUT
#define HAS_STENCIL_OUTPUT 0
#endif
#ifndef HAS_INTEGER_OUTPUT
#define HAS_INTEGER_OUTPUT 0
#endif
#ifndef HAS_DEPTH_OUTPUT
#define HAS_DEPTH_OUTPUT 0
#endif
#ifndef HAS_FLOAT32_INPUT
#define HAS_FLOAT32_INPUT 0
#endif
#ifndef HAS_FLOAT32_OUTPUT
#define HAS_FLOAT32_OUTPUT 0
#endif
#ifndef PRIMID_MIN
#define PRIMID_MIN -1
#endif
#ifndef PRIMID_MAX
#define PRIMID_MAX 16777215
#endif

struct VS_INPUT
{
	float4 p : POSITION;
	float2 t : TEXCOORD0;
	float4 c : COLOR;
};

struct VS_OUTPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
	float4 c : COLOR;
};

cbuffer cb0 : register(b0)
{
	float4 BGColor;
	int EMODA;
	int EMODC;
	int DOFFSET;
	int CSM;
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

#ifdef VERTEX_SHADER
VS_OUTPUT vs_main(VS_INPUT input)
{
	VS_OUTPUT output;
	output.p = input.p;
	output.t = input.t;
	output.c = input.c;
	return output;
}
#endif

#ifdef PIXEL_SHADER

#if HAS_DEPTH_OUTPUT
struct PS_OUTPUT { float v : SV_Depth; };
#elif HAS_INTEGER_OUTPUT
struct PS_OUTPUT { uint v : SV_Target0; };
#elif HAS_FLOAT32_OUTPUT
struct PS_OUTPUT { float v : SV_Target0; };
#else
struct PS_OUTPUT { float4 v : SV_Target0; };
#endif

uint rgba8_word(float4 c)
{
	uint4 b = uint4(c * 255.5f) & 0xFF;
	return b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
}

uint rgb5a1_word(float4 c)
{
	uint4 b = uint4(c * 255.5f) & 0xFF;
	return ((b.r & 0xF8) >> 3) | ((b.g & 0xF8) << 2) | ((b.b & 0xF8) << 7) | ((b.a & 0x80) << 8);
}

// Depth 1.0 would not fit the word: it saturates.
uint depth_word(float d) { return d >= 1.0f ? 0xFFFFFFFF : uint(max(d, 0.0f) * exp2(32.0f)); }
float word_depth(uint w) { return float(w) * exp2(-32.0f); }
float4 word_rgba8(uint w) { return float4(uint4(w, w >> 8, w >> 16, w >> 24) & 0xFF) / 255.0f; }
float4 word_rgb5a1(uint w)
{
	return float4((uint4(w << 3, w >> 2, w >> 7, 0) & 0xF8) | uint4(0, 0, 0, (w >> 8) & 0x80)) / 255.0f;
}

PS_OUTPUT out_colour(float4 c)
{
	PS_OUTPUT o;
#if HAS_DEPTH_OUTPUT || HAS_FLOAT32_OUTPUT
	o.v = c.r;
#elif HAS_INTEGER_OUTPUT
	o.v = rgba8_word(c);
#else
	o.v = c;
#endif
	return o;
}

PS_OUTPUT out_depth(float d)
{
#if HAS_DEPTH_OUTPUT || HAS_FLOAT32_OUTPUT
	PS_OUTPUT o;
	o.v = d;
	return o;
#elif HAS_INTEGER_OUTPUT
	PS_OUTPUT o;
	o.v = depth_word(d);
	return o;
#else
	return out_colour(float4(d, d, d, d));
#endif
}

PS_OUTPUT out_word(uint w)
{
#if HAS_INTEGER_OUTPUT
	PS_OUTPUT o;
	o.v = w;
	return o;
#else
	return out_colour(word_rgba8(w));
#endif
}

float4 sample_c(float2 uv)
{
#if HAS_FLOAT32_INPUT
	return Texture.Sample(TextureSampler, uv).rrrr;
#else
	return Texture.Sample(TextureSampler, uv);
#endif
}

// Fetches outside the source (a bad buffer width or scale) read its edge.
float4 fetch_clamped(int2 coord)
{
	uint w, h;
	Texture.GetDimensions(w, h);
	int2 last = max(int2(w, h) - 1, int2(0, 0));
	return Texture.Load(int3(clamp(coord, int2(0, 0), last), 0));
}

float colour_depth(float4 c, uint mask, bool from_rgb5a1)
{
	uint w = from_rgb5a1 ? rgb5a1_word(c) : rgba8_word(c);
	return word_depth(w & mask);
}

float convert_to_depth(float2 uv, uint mask, bool from_rgb5a1)
{
#if HAS_BILN
	uint w, h;
	Texture.GetDimensions(w, h);
	float2 size = float2(w, h);
	float2 pos = clamp(uv * size - 0.5f, float2(0.0f, 0.0f), max(size - 1.0f, float2(0.0f, 0.0f)));
	int2 base = int2(floor(pos));
	float2 f = pos - float2(base);
	float d00 = colour_depth(fetch_clamped(base), mask, from_rgb5a1);
	float d10 = colour_depth(fetch_clamped(base + int2(1, 0)), mask, from_rgb5a1);
	float d01 = colour_depth(fetch_clamped(base + int2(0, 1)), mask, from_rgb5a1);
	float d11 = colour_depth(fetch_clamped(base + int2(1, 1)), mask, from_rgb5a1);
	float d = lerp(lerp(d00, d10, f.x), lerp(d01, d11, f.x), f.y);
	return floor(d * exp2(32.0f)) * exp2(-32.0f);
#else
	return colour_depth(sample_c(uv), mask, from_rgb5a1);
#endif
}

#ifdef __ps_copy__
PS_OUTPUT ps_copy(VS_OUTPUT input) { return out_colour(sample_c(input.t)); }
#endif

#ifdef __ps_depth_copy__
PS_OUTPUT ps_depth_copy(VS_OUTPUT input) { return out_depth(Texture.Sample(TextureSampler, input.t).r); }
#endif

#ifdef __ps_convert_rgb5a1_16bits__
PS_OUTPUT ps_convert_rgb5a1_16bits(VS_OUTPUT input) { return out_word(rgb5a1_word(sample_c(input.t))); }
#endif

// The DATM passes write no colour: the stencil state marks the survivors.
#ifdef __ps_datm1__
void ps_datm1(VS_OUTPUT input) { clip(sample_c(input.t).a - 127.5f / 255.0f); }
#endif

#ifdef __ps_datm0__
void ps_datm0(VS_OUTPUT input) { clip(127.5f / 255.0f - sample_c(input.t).a); }
#endif

#ifdef __ps_datm1_rta_correction__
void ps_datm1_rta_correction(VS_OUTPUT input) { clip(sample_c(input.t).a - 254.5f / 255.0f); }
#endif

#ifdef __ps_datm0_rta_correction__
void ps_datm0_rta_correction(VS_OUTPUT input) { clip(254.5f / 255.0f - sample_c(input.t).a); }
#endif

#ifdef __ps_colclip_init__
PS_OUTPUT ps_colclip_init(VS_OUTPUT input)
{
	float4 c = sample_c(input.t);
	return out_colour(float4(round(c.rgb * 255.0f) / 65535.0f, c.a));
}
#endif

#ifdef __ps_colclip_resolve__
PS_OUTPUT ps_colclip_resolve(VS_OUTPUT input)
{
	float4 c = sample_c(input.t);
	return out_colour(float4(float3(uint3(c.rgb * 65535.5f) & 255) / 255.0f, c.a));
}
#endif

#ifdef __ps_rta_correction__
PS_OUTPUT ps_rta_correction(VS_OUTPUT input)
{
	float4 c = sample_c(input.t);
	return out_colour(float4(c.rgb, c.a / (128.25f / 255.0f)));
}
#endif

#ifdef __ps_rta_decorrection__
PS_OUTPUT ps_rta_decorrection(VS_OUTPUT input)
{
	float4 c = sample_c(input.t);
	return out_colour(float4(c.rgb, c.a * (128.25f / 255.0f)));
}
#endif

#ifdef __ps_filter_transparency__
PS_OUTPUT ps_filter_transparency(VS_OUTPUT input) { return out_colour(float4(sample_c(input.t).rgb, 1.0f)); }
#endif

#ifdef __ps_convert_depth32_32bits__
PS_OUTPUT ps_convert_depth32_32bits(VS_OUTPUT input) { return out_word(depth_word(sample_c(input.t).r)); }
#endif

#ifdef __ps_convert_depth32_rgba8__
PS_OUTPUT ps_convert_depth32_rgba8(VS_OUTPUT input) { return out_colour(word_rgba8(depth_word(sample_c(input.t).r))); }
#endif

#ifdef __ps_convert_depth16_rgb5a1__
PS_OUTPUT ps_convert_depth16_rgb5a1(VS_OUTPUT input)
{
	return out_colour(word_rgb5a1(depth_word(sample_c(input.t).r) & 0xFFFF));
}
#endif

#ifdef __ps_convert_depth32_depth24__
PS_OUTPUT ps_convert_depth32_depth24(VS_OUTPUT input)
{
	return out_depth(word_depth(depth_word(sample_c(input.t).r) & 0xFFFFFF));
}
#endif

#ifdef __ps_convert_primid_rgba8__
PS_OUTPUT ps_convert_primid_rgba8(VS_OUTPUT input) { return out_colour(word_rgba8(asuint(sample_c(input.t).r))); }
#endif

#ifdef __ps_convert_rgba8_depth32__
PS_OUTPUT ps_convert_rgba8_depth32(VS_OUTPUT input) { return out_depth(convert_to_depth(input.t, 0xFFFFFFFF, false)); }
#endif

#ifdef __ps_convert_rgba8_depth24__
PS_OUTPUT ps_convert_rgba8_depth24(VS_OUTPUT input) { return out_depth(convert_to_depth(input.t, 0xFFFFFF, false)); }
#endif

#ifdef __ps_convert_rgba8_depth16__
PS_OUTPUT ps_convert_rgba8_depth16(VS_OUTPUT input) { return out_depth(convert_to_depth(input.t, 0xFFFF, false)); }
#endif

#ifdef __ps_convert_rgb5a1_depth16__
PS_OUTPUT ps_convert_rgb5a1_depth16(VS_OUTPUT input) { return out_depth(convert_to_depth(input.t, 0xFFFF, true)); }
#endif

// Factor = DOFFSET, ClampMin = (EMODA, EMODC), Weight = BGColor.x,
// StepMultiplier = BGColor.y.
#ifdef __ps_downsample_copy__
PS_OUTPUT ps_downsample_copy(VS_OUTPUT input)
{
	int2 coord = max(int2(input.p.xy) * DOFFSET, int2(EMODA, EMODC));
	float4 sum = float4(0.0f, 0.0f, 0.0f, 0.0f);
	for (int y = 0; y < DOFFSET; y++)
		for (int x = 0; x < DOFFSET; x++)
			sum += fetch_clamped(coord + int2(float2(x, y) * BGColor.y));
	return out_colour(sum / BGColor.x);
}
#endif

// SBW = EMODA, DBW = EMODC, ScaleFactor = BGColor.x, PSM = DOFFSET.
#if defined(__ps_convert_rgba_8i__) || defined(__ps_convert_rgb5a1_8i__)
int2 place_block(int2 coord, int2 block_size)
{
	int2 block = coord / block_size;
	int pages = max(EMODA / 64, 1);
	int number = block.y * (EMODC / 128) + block.x;
	return coord % block_size + int2((number % pages) * block_size.x, (number / pages) * block_size.y);
}

int2 swizzle_and_scale(int2 coord, int y)
{
	coord.x ^= (y & 4) ^ ((y & 2) << 1);
	if (frac(BGColor.x) != 0.0f)
		return int2(float2(coord) * BGColor.x);
	return coord * int(BGColor.x);
}
#endif

#ifdef __ps_convert_rgba_8i__
PS_OUTPUT ps_convert_rgba_8i(VS_OUTPUT input)
{
	int x = int(input.p.x);
	int y = int(input.p.y);
	int2 coord = int2(((x & ~15) >> 1) | (x & 7), ((y & ~3) >> 1) | (y & 1));
	coord = swizzle_and_scale(place_block(coord, int2(64, 32)), y);
	float4 texel = fetch_clamped(coord);
	float2 pair = (y & 2) == 0 ? texel.rb : texel.ga;
	float v = (x & 8) == 0 ? pair.x : pair.y;
	return out_colour(float4(v, v, v, v));
}
#endif

#ifdef __ps_convert_rgb5a1_8i__
PS_OUTPUT ps_convert_rgb5a1_8i(VS_OUTPUT input)
{
	int x = int(input.p.x);
	int y = int(input.p.y);
	uint psm = uint(DOFFSET);
	int2 column = int2(x, (y & ~3) / 2);
	int2 sub = int2(0, y & 1);
	column.x -= (column.x / 128) * 64;
	column.y += (column.y / 32) * 32;
	if ((psm & 8) != 0) {
		if ((x & 32) != 0) {
			column.y += 32;
			column.x &= ~32;
		}
		if ((x & 64) != 0)
			column.x -= 32;
	} else {
		if ((y & 32) != 0) {
			column.y -= 16;
			column.x += 32;
		}
		if ((x & 96) != 0) {
			column.y += 16 * ((x & 96) / 32);
			column.x -= x & 96;
		}
	}
	if (((x ^ y) & 16) != 0) {
		column.x ^= 16;
		column.y ^= 8;
	}
	if ((psm & 0x30) != 0) {
		column.x ^= 32;
		column.y ^= (psm & 8) != 0 ? 16 : 32;
	}
	int2 coord = swizzle_and_scale(place_block(column | sub, int2(64, 64)), y);
	uint4 b = uint4(fetch_clamped(coord) * 255.5f);
	uint v;
	if ((y & 2) == 0)
		v = ((((b.g >> 3) & 0x1F) << 5) | ((b.r >> 3) & 0x1F)) & 0xFF;
	else
		v = (b.a & 0x80) | (((b.b >> 3) & 0x1F) << 2) | (((b.g >> 3) & 0x1F) >> 3);
	float f = float(v) / 255.0f;
	return out_colour(float4(f, f, f, f));
}
#endif

// Scale = BGColor.x, offsets = (EMODA, EMODC), index offset = DOFFSET; the
// 4-bit gather adds the index offset to both offsets. CSM 0 keeps the CLUT
// in a block (8 x 2, or 16 x 16 with groups of 8 interleaved), CSM 1 in one
// row.
#ifdef __ps_convert_clut_4__
PS_OUTPUT ps_convert_clut_4(VS_OUTPUT input)
{
	uint index = uint(input.p.x);
	float2 position = CSM != 0 ? float2(index, 0) : float2(index % 8, index / 8);
	float2 pos = float2(EMODA + DOFFSET, EMODC + DOFFSET) + position;
	return out_colour(fetch_clamped(int2(floor(pos * BGColor.x))));
}
#endif

#ifdef __ps_convert_clut_8__
PS_OUTPUT ps_convert_clut_8(VS_OUTPUT input)
{
	uint index = min(uint(input.p.x) + uint(DOFFSET), 255u);
	uint subgroup = (index / 8) % 4;
	float2 position = CSM != 0 ? float2(index, 0)
	                           : float2(index % 8 + (subgroup >= 2 ? 8 : 0), (index / 32) * 2 + subgroup % 2);
	float2 pos = float2(EMODA, EMODC) + position;
	return out_colour(fetch_clamped(int2(floor(pos * BGColor.x))));
}
#endif

#ifdef __ps_yuv__
PS_OUTPUT ps_yuv(VS_OUTPUT input)
{
	float4 c = sample_c(input.t);
	float3 gbr = c.gbr;
	float Yp = dot(float3(0.587f, 0.114f, 0.299f), gbr);
	float Crp = dot(float3(-0.311f, 0.500f, -0.169f), gbr);
	float Cbp = dot(float3(-0.419f, -0.081f, 0.500f), gbr);
	float Y = 219.0f / 255.0f * Yp + 16.0f / 255.0f;
	float Cr = 224.0f / 255.0f * Crp + 128.0f / 255.0f;
	float Cb = 224.0f / 255.0f * Cbp + 128.0f / 255.0f;
	float4 result = c;
	if (EMODA == 1)
		result.a = Y;
	else if (EMODA == 2)
		result.a = Y / 2.0f;
	else if (EMODA == 3)
		result.a = 0.0f;
	if (EMODC == 1)
		result.rgb = float3(Y, Y, Y);
	else if (EMODC == 2)
		result.rgb = float3(Y, Cb, Cr);
	else if (EMODC == 3)
		result.rgb = float3(c.a, c.a, c.a);
	return out_colour(result);
}
#endif

#if defined(__ps_gaussian_blur_h__) || defined(__ps_gaussian_blur_v__)
// The nine taps that the five bilinear samples at +-1.3846 and +-3.2308
// texels add up to, one point sample each at a constant offset (the device
// binds the point sampler, which clamps to the edge): the blur passes draw
// texel for texel, and a software rasterizer fetches far faster than it
// filters, and samples at a fixed offset faster than it clamps and loads.
#ifdef __ps_gaussian_blur_h__
#define BLUR_TAP(d) Texture.Sample(TextureSampler, uv, int2(d, 0))
#else
#define BLUR_TAP(d) Texture.Sample(TextureSampler, uv, int2(0, d))
#endif
float4 gaussian_blur(float2 uv)
{
	float4 c = BLUR_TAP(0) * 0.2270270270f;
	c += (BLUR_TAP(1) + BLUR_TAP(-1)) * 0.1945945946f;
	c += (BLUR_TAP(2) + BLUR_TAP(-2)) * 0.1216216216f;
	c += (BLUR_TAP(3) + BLUR_TAP(-3)) * 0.0540540541f;
	c += (BLUR_TAP(4) + BLUR_TAP(-4)) * 0.0162162162f;
	return c;
}
#endif

#ifdef __ps_gaussian_blur_h__
PS_OUTPUT ps_gaussian_blur_h(VS_OUTPUT input) { return out_colour(gaussian_blur(input.t)); }
#endif

#ifdef __ps_gaussian_blur_v__
PS_OUTPUT ps_gaussian_blur_v(VS_OUTPUT input) { return out_colour(gaussian_blur(input.t)); }
#endif

float primid_init(bool survives) { return survives ? float(PRIMID_MIN) : float(PRIMID_MAX); }

#ifdef __ps_primid_image_init_0__
float ps_primid_image_init_0(VS_OUTPUT input) : SV_Target0 { return primid_init(sample_c(input.t).a > 127.5f / 255.0f); }
#endif

#ifdef __ps_primid_image_init_1__
float ps_primid_image_init_1(VS_OUTPUT input) : SV_Target0 { return primid_init(sample_c(input.t).a < 127.5f / 255.0f); }
#endif

#ifdef __ps_primid_image_init_2__
float ps_primid_image_init_2(VS_OUTPUT input) : SV_Target0 { return primid_init(sample_c(input.t).a > 254.5f / 255.0f); }
#endif

#ifdef __ps_primid_image_init_3__
float ps_primid_image_init_3(VS_OUTPUT input) : SV_Target0 { return primid_init(sample_c(input.t).a < 254.5f / 255.0f); }
#endif

#endif
