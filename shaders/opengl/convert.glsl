// Copies and conversions between colour and depth targets, the DATM and
// colour-clip passes, the 8-bit and palette views of GS memory, downsampling
// and blurs. The device defines one entry as main; only that one is built.

#ifdef VERTEX_SHADER

layout(location = 0) in vec2 POSITION;
layout(location = 1) in vec2 TEXCOORD0;
layout(location = 7) in vec4 COLOR;

out vec4 PSin_p;
out vec2 PSin_t;
out vec4 PSin_c;

void vs_main()
{
	PSin_p = vec4(POSITION, 0.5f, 1.0f);
	PSin_t = TEXCOORD0;
	PSin_c = COLOR;
	gl_Position = PSin_p;
}

#endif

#ifdef FRAGMENT_SHADER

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

in vec4 PSin_p;
in vec2 PSin_t;
in vec4 PSin_c;

layout(binding = 0) uniform sampler2D TextureSampler;

#if defined(ps_primid_image_init_0) || defined(ps_primid_image_init_1) || defined(ps_primid_image_init_2) || defined(ps_primid_image_init_3)
#define PRIMID_INIT 1
#else
#define PRIMID_INIT 0
#endif

// One output by the device's macros; a stencil-only pass writes no colour.
#if PRIMID_INIT
layout(location = 0) out float SV_Target0;
#elif HAS_INTEGER_OUTPUT
layout(location = 0) out uint SV_Target0;
#elif HAS_FLOAT32_OUTPUT && !HAS_DEPTH_OUTPUT
layout(location = 0) out float SV_Target0;
#elif !HAS_STENCIL_OUTPUT && !HAS_DEPTH_OUTPUT
layout(location = 0) out vec4 SV_Target0;
#endif

#if HAS_DEPTH_OUTPUT
#define OUT_DEPTH(d) gl_FragDepth = (d)
#elif HAS_INTEGER_OUTPUT
#define OUT_DEPTH(d) SV_Target0 = depth_word(d)
#elif HAS_FLOAT32_OUTPUT
#define OUT_DEPTH(d) SV_Target0 = (d)
#elif HAS_STENCIL_OUTPUT
#define OUT_DEPTH(d)
#else
#define OUT_DEPTH(d) SV_Target0 = vec4(d)
#endif

#if HAS_INTEGER_OUTPUT
#define OUT_COLOUR(c) SV_Target0 = rgba8_word(c)
#elif HAS_FLOAT32_OUTPUT && !HAS_DEPTH_OUTPUT
#define OUT_COLOUR(c) SV_Target0 = (c).r
#elif HAS_DEPTH_OUTPUT || HAS_STENCIL_OUTPUT
#define OUT_COLOUR(c)
#else
#define OUT_COLOUR(c) SV_Target0 = (c)
#endif

#if HAS_INTEGER_OUTPUT
#define OUT_WORD(w) SV_Target0 = (w)
#else
#define OUT_WORD(w) OUT_COLOUR(word_rgba8(w))
#endif

vec4 sample_c()
{
#if HAS_FLOAT32_INPUT
	return vec4(texture(TextureSampler, PSin_t).r);
#else
	return texture(TextureSampler, PSin_t);
#endif
}

// Fetches outside the source (a bad buffer width or scale) read its edge.
vec4 fetch_clamped(ivec2 coord)
{
	ivec2 last = textureSize(TextureSampler, 0) - 1;
	return texelFetch(TextureSampler, clamp(coord, ivec2(0), max(last, ivec2(0))), 0);
}

uint rgba8_word(vec4 c)
{
	uvec4 b = uvec4(c * 255.5f) & 0xFFu;
	return b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
}

uint rgb5a1_word(vec4 c)
{
	uvec4 b = uvec4(c * 255.5f) & 0xFFu;
	return ((b.r & 0xF8u) >> 3) | ((b.g & 0xF8u) << 2) | ((b.b & 0xF8u) << 7) | ((b.a & 0x80u) << 8);
}

// Depth 1.0 would not fit the word: it saturates.
uint depth_word(float d)
{
	return d >= 1.0f ? 0xFFFFFFFFu : uint(max(d, 0.0f) * exp2(32.0f));
}

float word_depth(uint w)
{
	return float(w) * exp2(-32.0f);
}

vec4 word_rgba8(uint w)
{
	return vec4(uvec4(w, w >> 8, w >> 16, w >> 24) & 0xFFu) / 255.0f;
}

vec4 word_rgb5a1(uint w)
{
	return vec4(uvec4(w << 3, w >> 2, w >> 7, 0u) & 0xF8u | uvec4(0u, 0u, 0u, (w >> 8) & 0x80u)) / 255.0f;
}

// Depth from a colour texel, keeping mask bits of the word.
float colour_depth(vec4 c, uint mask, bool from_rgb5a1)
{
	uint w = from_rgb5a1 ? rgb5a1_word(c) : rgba8_word(c);
	return word_depth(w & mask);
}

float convert_to_depth(uint mask, bool from_rgb5a1)
{
#if HAS_BILN
	ivec2 size = textureSize(TextureSampler, 0);
	vec2 pos = clamp(PSin_t * vec2(size) - 0.5f, vec2(0.0f), vec2(max(size - 1, ivec2(0))));
	ivec2 base = ivec2(floor(pos));
	vec2 f = pos - vec2(base);
	float d00 = colour_depth(fetch_clamped(base), mask, from_rgb5a1);
	float d10 = colour_depth(fetch_clamped(base + ivec2(1, 0)), mask, from_rgb5a1);
	float d01 = colour_depth(fetch_clamped(base + ivec2(0, 1)), mask, from_rgb5a1);
	float d11 = colour_depth(fetch_clamped(base + ivec2(1, 1)), mask, from_rgb5a1);
	float d = mix(mix(d00, d10, f.x), mix(d01, d11, f.x), f.y);
	return floor(d * exp2(32.0f)) * exp2(-32.0f);
#else
	return colour_depth(sample_c(), mask, from_rgb5a1);
#endif
}

#ifdef ps_copy
void ps_copy() { OUT_COLOUR(sample_c()); }
#endif

#ifdef ps_depth_copy
void ps_depth_copy() { OUT_DEPTH(texture(TextureSampler, PSin_t).r); }
#endif

#ifdef ps_convert_rgb5a1_16bits
void ps_convert_rgb5a1_16bits() { OUT_WORD(rgb5a1_word(sample_c())); }
#endif

#ifdef ps_datm1
void ps_datm1() { if (sample_c().a < 127.5f / 255.0f) discard; }
#endif

#ifdef ps_datm0
void ps_datm0() { if (sample_c().a > 127.5f / 255.0f) discard; }
#endif

#ifdef ps_datm1_rta_correction
void ps_datm1_rta_correction() { if (sample_c().a < 254.5f / 255.0f) discard; }
#endif

#ifdef ps_datm0_rta_correction
void ps_datm0_rta_correction() { if (sample_c().a > 254.5f / 255.0f) discard; }
#endif

#ifdef ps_colclip_init
void ps_colclip_init()
{
	vec4 c = sample_c();
	OUT_COLOUR(vec4(round(c.rgb * 255.0f) / 65535.0f, c.a));
}
#endif

#ifdef ps_colclip_resolve
void ps_colclip_resolve()
{
	vec4 c = sample_c();
	OUT_COLOUR(vec4(vec3(uvec3(c.rgb * 65535.5f) & 255u) / 255.0f, c.a));
}
#endif

#ifdef ps_rta_correction
void ps_rta_correction()
{
	vec4 c = sample_c();
	OUT_COLOUR(vec4(c.rgb, c.a / (128.25f / 255.0f)));
}
#endif

#ifdef ps_rta_decorrection
void ps_rta_decorrection()
{
	vec4 c = sample_c();
	OUT_COLOUR(vec4(c.rgb, c.a * (128.25f / 255.0f)));
}
#endif

#ifdef ps_filter_transparency
void ps_filter_transparency() { OUT_COLOUR(vec4(sample_c().rgb, 1.0f)); }
#endif

#ifdef ps_convert_depth32_32bits
void ps_convert_depth32_32bits() { OUT_WORD(depth_word(sample_c().r)); }
#endif

#ifdef ps_convert_depth32_rgba8
void ps_convert_depth32_rgba8() { OUT_COLOUR(word_rgba8(depth_word(sample_c().r))); }
#endif

#ifdef ps_convert_depth16_rgb5a1
void ps_convert_depth16_rgb5a1() { OUT_COLOUR(word_rgb5a1(depth_word(sample_c().r) & 0xFFFFu)); }
#endif

#ifdef ps_convert_depth32_depth24
void ps_convert_depth32_depth24() { OUT_DEPTH(word_depth(depth_word(sample_c().r) & 0xFFFFFFu)); }
#endif

#ifdef ps_convert_primid_rgba8
void ps_convert_primid_rgba8() { OUT_COLOUR(word_rgba8(floatBitsToUint(sample_c().r))); }
#endif

#ifdef ps_convert_rgba8_depth32
void ps_convert_rgba8_depth32() { OUT_DEPTH(convert_to_depth(0xFFFFFFFFu, false)); }
#endif

#ifdef ps_convert_rgba8_depth24
void ps_convert_rgba8_depth24() { OUT_DEPTH(convert_to_depth(0xFFFFFFu, false)); }
#endif

#ifdef ps_convert_rgba8_depth16
void ps_convert_rgba8_depth16() { OUT_DEPTH(convert_to_depth(0xFFFFu, false)); }
#endif

#ifdef ps_convert_rgb5a1_depth16
void ps_convert_rgb5a1_depth16() { OUT_DEPTH(convert_to_depth(0xFFFFu, true)); }
#endif

#ifdef ps_downsample_copy
uniform ivec2 ClampMin;
uniform int DownsampleFactor;
uniform float Weight;
uniform float StepMultiplier;

void ps_downsample_copy()
{
	ivec2 coord = max(ivec2(gl_FragCoord.xy) * DownsampleFactor, ClampMin);
	vec4 sum = vec4(0.0f);
	for (int y = 0; y < DownsampleFactor; y++)
		for (int x = 0; x < DownsampleFactor; x++)
			sum += fetch_clamped(coord + ivec2(vec2(x, y) * StepMultiplier));
	OUT_COLOUR(sum / Weight);
}
#endif

#if defined(ps_convert_rgba_8i) || defined(ps_convert_rgb5a1_8i)
uniform uint SBW;
uniform uint DBW;
uniform uint PSM;
uniform float ScaleFactor;

// The source blocks in the source buffer's layout; a width below one page
// counts as one.
ivec2 place_block(ivec2 coord, ivec2 block_size)
{
	ivec2 block = coord / block_size;
	int pages = max(int(SBW / 64u), 1);
	int number = block.y * int(DBW / 128u) + block.x;
	return coord % block_size + ivec2((number % pages) * block_size.x, (number / pages) * block_size.y);
}

ivec2 swizzle_and_scale(ivec2 coord, int y)
{
	coord.x ^= (y & 4) ^ ((y & 2) << 1);
	if (fract(ScaleFactor) != 0.0f)
		return ivec2(vec2(coord) * ScaleFactor);
	return coord * int(ScaleFactor);
}
#endif

#ifdef ps_convert_rgba_8i
void ps_convert_rgba_8i()
{
	ivec2 pos = ivec2(gl_FragCoord.xy);
	int x = pos.x;
	int y = pos.y;
	ivec2 coord = ivec2(((x & ~15) >> 1) | (x & 7), ((y & ~3) >> 1) | (y & 1));
	coord = swizzle_and_scale(place_block(coord, ivec2(64, 32)), y);
	vec4 texel = fetch_clamped(coord);
	vec2 pair = (y & 2) == 0 ? texel.rb : texel.ga;
	OUT_COLOUR(vec4((x & 8) == 0 ? pair.x : pair.y));
}
#endif

#ifdef ps_convert_rgb5a1_8i
void ps_convert_rgb5a1_8i()
{
	ivec2 pos = ivec2(gl_FragCoord.xy);
	int x = pos.x;
	int y = pos.y;
	ivec2 column = ivec2(x, (y & ~3) / 2);
	ivec2 sub = ivec2(0, y & 1);
	column.x -= (column.x / 128) * 64;
	column.y += (column.y / 32) * 32;
	if ((PSM & 8u) != 0u) {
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
	if ((PSM & 0x30u) != 0u) {
		column.x ^= 32;
		column.y ^= (PSM & 8u) != 0u ? 16 : 32;
	}
	ivec2 coord = swizzle_and_scale(place_block(column | sub, ivec2(64, 64)), y);
	uvec4 b = uvec4(fetch_clamped(coord) * 255.5f);
	uint v;
	if ((y & 2) == 0)
		v = ((((b.g >> 3) & 0x1Fu) << 5) | ((b.r >> 3) & 0x1Fu)) & 0xFFu;
	else
		v = (b.a & 0x80u) | (((b.b >> 3) & 0x1Fu) << 2) | (((b.g >> 3) & 0x1Fu) >> 3);
	OUT_COLOUR(vec4(float(v) / 255.0f));
}
#endif

#if defined(ps_convert_clut_4) || defined(ps_convert_clut_8)
uniform uvec3 offset;
uniform float scale;
// CSM 0 keeps the CLUT in a block (8 x 2, or 16 x 16 with groups of 8
// interleaved), CSM 1 in one row.
uniform uint csm;

vec4 clut_entry(uvec2 position)
{
	return fetch_clamped(ivec2(floor(vec2(offset.xy + position) * scale)));
}
#endif

#ifdef ps_convert_clut_4
void ps_convert_clut_4()
{
	uint index = uint(gl_FragCoord.x) + offset.z;
	OUT_COLOUR(clut_entry(csm != 0u ? uvec2(index, 0u) : uvec2(index % 8u, index / 8u)));
}
#endif

#ifdef ps_convert_clut_8
void ps_convert_clut_8()
{
	uint index = uint(gl_FragCoord.x) + offset.z;
	// Groups past the last one repeat entries 240 to 255.
	if (index > 255u)
		index = 240u + (index & 15u);
	uint subgroup = (index / 8u) % 4u;
	uvec2 position = csm != 0u ? uvec2(index, 0u)
	                           : uvec2(index % 8u + (subgroup >= 2u ? 8u : 0u), (index / 32u) * 2u + subgroup % 2u);
	OUT_COLOUR(clut_entry(position));
}
#endif

#ifdef ps_yuv
uniform ivec2 EMOD;

void ps_yuv()
{
	vec4 c = sample_c();
	const mat3 rgb2yuv = mat3(0.587f, -0.311f, -0.419f, 0.114f, 0.500f, -0.081f, 0.299f, -0.169f, 0.500f);
	vec3 yuv = rgb2yuv * c.gbr;
	float Y = 219.0f / 255.0f * yuv.x + 16.0f / 255.0f;
	float Cr = 224.0f / 255.0f * yuv.y + 128.0f / 255.0f;
	float Cb = 224.0f / 255.0f * yuv.z + 128.0f / 255.0f;
	vec4 result = c;
	switch (EMOD.x) {
		case 1: result.a = Y; break;
		case 2: result.a = Y / 2.0f; break;
		case 3: result.a = 0.0f; break;
		default: break;
	}
	switch (EMOD.y) {
		case 1: result.rgb = vec3(Y); break;
		case 2: result.rgb = vec3(Y, Cb, Cr); break;
		case 3: result.rgb = vec3(c.a); break;
		default: break;
	}
	OUT_COLOUR(result);
}
#endif

#if defined(ps_gaussian_blur_h) || defined(ps_gaussian_blur_v)
// The nine taps that the five bilinear samples at +-1.3846 and +-3.2308
// texels add up to, one texel each: the blur passes draw texel for texel, so
// each pixel samples a texel centre, and the offsets of a point sampler that
// clamps to the edge name the texels beside it. A software rasterizer samples
// a point far faster than it filters, and faster than it fetches.
#ifdef ps_gaussian_blur_h
#define BLUR_TAP(d) textureOffset(TextureSampler, PSin_t, ivec2(d, 0))
#else
#define BLUR_TAP(d) textureOffset(TextureSampler, PSin_t, ivec2(0, d))
#endif
vec4 gaussian_blur()
{
	vec4 c = BLUR_TAP(0) * 0.2270270270f;
	c += (BLUR_TAP(1) + BLUR_TAP(-1)) * 0.1945945946f;
	c += (BLUR_TAP(2) + BLUR_TAP(-2)) * 0.1216216216f;
	c += (BLUR_TAP(3) + BLUR_TAP(-3)) * 0.0540540541f;
	c += (BLUR_TAP(4) + BLUR_TAP(-4)) * 0.0162162162f;
	return c;
}
#endif

#ifdef ps_gaussian_blur_h
void ps_gaussian_blur_h() { OUT_COLOUR(gaussian_blur()); }
#endif

#ifdef ps_gaussian_blur_v
void ps_gaussian_blur_v() { OUT_COLOUR(gaussian_blur()); }
#endif

#if PRIMID_INIT
void primid_init(bool survives) { SV_Target0 = survives ? float(PRIMID_MIN) : float(PRIMID_MAX); }
#endif

#ifdef ps_primid_image_init_0
void ps_primid_image_init_0() { primid_init(sample_c().a > 127.5f / 255.0f); }
#endif

#ifdef ps_primid_image_init_1
void ps_primid_image_init_1() { primid_init(sample_c().a < 127.5f / 255.0f); }
#endif

#ifdef ps_primid_image_init_2
void ps_primid_image_init_2() { primid_init(sample_c().a > 254.5f / 255.0f); }
#endif

#ifdef ps_primid_image_init_3
void ps_primid_image_init_3() { primid_init(sample_c().a < 254.5f / 255.0f); }
#endif

#endif
