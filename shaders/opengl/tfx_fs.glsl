// The hardware-draw fragment stage: the texel by the sampling selector, the
// texture function, fog, coverage, alpha and destination-alpha tests,
// blending in the shader, shuffles, dither, clamp, masks and depth. Every
// feature is a compile-time branch on its PS_* macro. Colours run 0-255 and
// alpha 128 is 1.0, as on the GS.

#ifndef PS_FST
#define PS_FST 0
#endif
#ifndef PS_WMS
#define PS_WMS 0
#endif
#ifndef PS_WMT
#define PS_WMT 0
#endif
#ifndef PS_ADJS
#define PS_ADJS 0
#endif
#ifndef PS_ADJT
#define PS_ADJT 0
#endif
#ifndef PS_AEM_FMT
#define PS_AEM_FMT 0
#endif
#ifndef PS_PAL_FMT
#define PS_PAL_FMT 0
#endif
#ifndef PS_DST_FMT
#define PS_DST_FMT 0
#endif
#ifndef PS_DEPTH_FMT
#define PS_DEPTH_FMT 0
#endif
#ifndef PS_CHANNEL_FETCH
#define PS_CHANNEL_FETCH 0
#endif
#ifndef PS_URBAN_CHAOS_HLE
#define PS_URBAN_CHAOS_HLE 0
#endif
#ifndef PS_TALES_OF_ABYSS_HLE
#define PS_TALES_OF_ABYSS_HLE 0
#endif
#ifndef PS_TEX_IS_FB
#define PS_TEX_IS_FB 0
#endif
#ifndef PS_AEM
#define PS_AEM 0
#endif
#ifndef PS_TFX
#define PS_TFX 0
#endif
#ifndef PS_TCC
#define PS_TCC 1
#endif
#ifndef PS_ATST
#define PS_ATST 0
#endif
#ifndef PS_AFAIL
#define PS_AFAIL 0
#endif
#ifndef PS_FOG
#define PS_FOG 0
#endif
#ifndef PS_BLEND_HW
#define PS_BLEND_HW 0
#endif
#ifndef PS_A_MASKED
#define PS_A_MASKED 0
#endif
#ifndef PS_FBA
#define PS_FBA 0
#endif
#ifndef PS_LTF
#define PS_LTF 0
#endif
#ifndef PS_AUTOMATIC_LOD
#define PS_AUTOMATIC_LOD 0
#endif
#ifndef PS_MANUAL_LOD
#define PS_MANUAL_LOD 0
#endif
#ifndef PS_COLCLIP
#define PS_COLCLIP 0
#endif
#ifndef PS_DATE
#define PS_DATE 0
#endif
#ifndef PS_TCOFFSETHACK
#define PS_TCOFFSETHACK 0
#endif
#ifndef PS_REGION_RECT
#define PS_REGION_RECT 0
#endif
#ifndef PS_BLEND_A
#define PS_BLEND_A 0
#endif
#ifndef PS_BLEND_B
#define PS_BLEND_B 0
#endif
#ifndef PS_BLEND_C
#define PS_BLEND_C 0
#endif
#ifndef PS_BLEND_D
#define PS_BLEND_D 0
#endif
#ifndef PS_IIP
#define PS_IIP 0
#endif
#ifndef PS_SHUFFLE
#define PS_SHUFFLE 0
#endif
#ifndef PS_SHUFFLE_SAME
#define PS_SHUFFLE_SAME 0
#endif
#ifndef PS_PROCESS_BA
#define PS_PROCESS_BA 0
#endif
#ifndef PS_PROCESS_RG
#define PS_PROCESS_RG 0
#endif
#ifndef PS_SHUFFLE_ACROSS
#define PS_SHUFFLE_ACROSS 0
#endif
#ifndef PS_READ16_SRC
#define PS_READ16_SRC 0
#endif
#ifndef PS_WRITE_RG
#define PS_WRITE_RG 0
#endif
#ifndef PS_FBMASK
#define PS_FBMASK 0
#endif
#ifndef PS_COLCLIP_HW
#define PS_COLCLIP_HW 0
#endif
#ifndef PS_RTA_CORRECTION
#define PS_RTA_CORRECTION 0
#endif
#ifndef PS_RTA_SRC_CORRECTION
#define PS_RTA_SRC_CORRECTION 0
#endif
#ifndef PS_DITHER
#define PS_DITHER 0
#endif
#ifndef PS_DITHER_ADJUST
#define PS_DITHER_ADJUST 0
#endif
#ifndef PS_ZEXACT
#define PS_ZEXACT 0
#endif
#ifndef PS_SPAN_START
#define PS_SPAN_START 0
#endif
#ifndef PS_SPRITE_ROWS
#define PS_SPRITE_ROWS 0
#endif
// Sprite steps as the GS takes them where the draw has levels (the
// shader's, or one level read alone: sprite_rows 2): ST divided by Q at
// each pixel, the bilinear half texel taken at the level read.
#define SPRITE_LEVELS (PS_SPRITE_ROWS == 2)
#ifndef PS_ZCLAMP
#define PS_ZCLAMP 0
#endif
// The vertex stage's nudge of every position, in 12.4 units (tfx_vgs.glsl).
#define VERTEX_NUDGE 0.05f
// Below the GS colour's last bit: an interpolant a rounding short of a
// whole colour is that colour.
#define COLOUR_BIAS (1.0f / 1024.0f)
// Of a texel: lifts an interpolant a rounding short of a texel boundary
// onto it, yet leaves the GS's coordinates just under one where they are
// (a sprite's UV steps put some 1/2048 of a texel under a sixteenth, which
// a 1/1024 bias carried into the next bilinear weight).
#define TEXEL_BIAS (1.0f / 32768.0f)
#ifndef PS_ZFLOOR
#define PS_ZFLOOR 0
#endif
#ifndef PS_BLEND_MIX
#define PS_BLEND_MIX 0
#endif
#ifndef PS_ROUND_INV
#define PS_ROUND_INV 0
#endif
#ifndef PS_FIXED_ONE_A
#define PS_FIXED_ONE_A 0
#endif
#ifndef PS_PABE
#define PS_PABE 0
#endif
#ifndef PS_SCANMSK
#define PS_SCANMSK 0
#endif
#ifndef PS_NO_COLOR
#define PS_NO_COLOR 0
#endif
#ifndef PS_NO_COLOR1
#define PS_NO_COLOR1 0
#endif
#ifndef PS_ZTST
#define PS_ZTST 1
#endif
#ifndef PS_ZINT
#define PS_ZINT 0
#endif
#ifndef PS_ZINT_WRITE
#define PS_ZINT_WRITE 0
#endif
#ifndef PS_AA1
#define PS_AA1 0
#endif
#ifndef PS_LINE_WALK
#define PS_LINE_WALK 0
#endif
#ifndef PS_ABE
#define PS_ABE 0
#endif
#ifndef PS_ANISOTROPIC_FILTERING
#define PS_ANISOTROPIC_FILTERING 0
#endif
#ifndef HAS_FRAMEBUFFER_FETCH
#define HAS_FRAMEBUFFER_FETCH 0
#endif
// GLSL 4.20 has doubles (and precise).
#if __VERSION__ >= 420
#define HAS_DOUBLES 1
#else
#define HAS_DOUBLES 0
#endif
#ifndef PS_HAS_CONSERVATIVE_DEPTH
#define PS_HAS_CONSERVATIVE_DEPTH 0
#endif
#ifndef DEPTH_FEEDBACK_SUPPORT
#define DEPTH_FEEDBACK_SUPPORT 0
#endif

#if __VERSION__ >= 400
#define GS_PRECISE precise
#else
#define GS_PRECISE
#endif

// Derived conditions.
#define SW_BLEND (PS_BLEND_A != 0 || PS_BLEND_B != 0 || PS_BLEND_D != 0)
#define SW_BLEND_NEEDS_RT (SW_BLEND && (PS_BLEND_A == 1 || PS_BLEND_B == 1 || PS_BLEND_C == 1 || PS_BLEND_D == 1))
#define SW_AD_TO_HW (PS_BLEND_C == 1 && PS_A_MASKED != 0)
#define SW_DEPTH (PS_AFAIL == 1 || PS_AFAIL == 5 || PS_ZTST == 2 || PS_ZTST == 3 || PS_AA1 == 3)
#define WRITES_DEPTH (PS_ZFLOOR != 0 || PS_ZCLAMP != 0 || SW_DEPTH || PS_ZINT_WRITE != 0)
#define AFAIL_NEEDS_RT (PS_AFAIL == 2 || PS_AFAIL == 3 || PS_AFAIL == 5)
#define NEEDS_RT (SW_BLEND_NEEDS_RT || SW_AD_TO_HW || PS_FBMASK != 0 || PS_DATE == 5 || PS_DATE == 6 || \
	AFAIL_NEEDS_RT || PS_TEX_IS_FB != 0 || (PS_SHUFFLE != 0 && SW_BLEND))
#define NEEDS_TEX (PS_TFX != 4)
#define PALETTE (PS_PAL_FMT != 0 || PS_CHANNEL_FETCH != 0 || PS_URBAN_CHAOS_HLE != 0 || PS_TALES_OF_ABYSS_HLE != 0)
#define ONE_TAP (PS_LTF == 0 && PS_AEM_FMT == 0 && PS_PAL_FMT == 0 && PS_REGION_RECT == 0 && PS_WMS < 2 && PS_WMT < 2)
#define CLAMP_STEP (SW_BLEND || PS_DITHER != 0 || PS_FBMASK != 0)
// A line's colour, fog and texture coordinates stepped as the GS steps them
// along its walk, and an AA1 triangle fringe's along its edge (its divisions
// need doubles).
#define WALK_STEPS ((PS_AA1 != 0 || PS_LINE_WALK) && HAS_DOUBLES)
// ST over Q too, taken to the middle of the GS's sixteenth of a texel of its
// texture (WalkUV: its size; 0 with a texture offset, which keeps the
// band's), where no later step reaches a boundary (UV has a walk of its own
// below).
#define WALK_UV (WALK_STEPS && NEEDS_TEX && !PS_FST && !PS_TCOFFSETHACK)
// UV stepped in the GS's texels, taken into the source's units at the middle
// of the GS's sixteenth of a texel (WalkUV; 0 with a texture offset, which
// keeps the band's; negative where bilinear without levels steps from the
// taps' centres, half a texel back).
#define WALK_FST_UV (WALK_STEPS && NEEDS_TEX && PS_FST && !PS_TCOFFSETHACK)
#define WALK_TEX (NEEDS_TEX || PS_FOG)

layout(std140, binding = 0) uniform cb21
{
	vec3 FogColor;
	float AREF;
	vec4 WH;
	vec2 TA;
	float MaxDepthPS;
	float Af;
	uvec4 FbMask;
	vec4 HalfTexel;
	vec4 MinMax;
	vec4 LODParams;
	vec4 STRange;
	ivec4 ChannelShuffle;
	vec2 ChannelShuffleOffset;
	vec2 TC_OffsetHack;
	vec2 STScale;
	vec2 WindowOffset;
	mat4 DitherMatrix;
	float ScaledScaleFactor;
	float RcpScaleFactor;
	float NudgeScale;  // the target's scale where the vertex stage nudged the draw, else 0
	float LineSteps;  // 1: a plain line draw, whose colour and fog step along the major axis
	float LineCovScale;
	float LODMax;    // manual_lod: the largest level of detail
	float LODRound;  // manual_lod: 1/2 to take the nearest level, 0 where two blend
	float ScissorTop;  // sprite_rows: the scissor's first row and column
	float ScissorLeft;
	float SpriteLevelScale;  // sprite_rows 2: 2^ the source's first level
	vec2 WalkUV;  // a walked line's UV: GS texels into the vertex stage's units (< 0: half a texel back), 0 for the band's; ST: the GS texture's size
};

in vec4 vs_t_float;
in vec4 vs_t_int;
// The texture coordinates as the pixel stage reads them (ps_main sets them).
vec4 t_float;
vec4 t_int;
#if PS_IIP != 0
in vec4 vs_c;
#else
flat in vec4 vs_c;
#endif
flat in uint vs_interior;
in vec2 vs_line;
#if PS_AA1 != 0 || PS_LINE_WALK
flat in ivec4 vs_aa1_a;
flat in ivec4 vs_aa1_b;
#endif
#if WALK_STEPS
// A line's (or an AA1 triangle edge's) two ends: colour (c0, c1) and
// texture coordinates, Q and fog (t0, t1), from which the pixel stage steps
// them as the GS does.
flat in vec4 vs_walk_c0;
flat in vec4 vs_walk_c1;
flat in vec4 vs_walk_t0;
flat in vec4 vs_walk_t1;
// The GS's texture coordinates at this pixel of the walk, and whether the
// pixel is the walk's (walk_steps sets them).
vec2 walk_uv;
bool walked = false;
#endif
#if PS_SPRITE_ROWS && !WALK_STEPS
// A sprite's two corners: U (12.4) or S of each with its X (12.4) in c0, V
// or T with Y in t0, then Q and, for UV, what the vertex stage scales it by
// (t1.x, t1.zw).
flat in vec4 vs_walk_c0;
flat in vec4 vs_walk_t0;
flat in vec4 vs_walk_t1;
#endif

layout(binding = 0) uniform sampler2D TextureSampler;
layout(binding = 1) uniform sampler2D PaletteSampler;
#if !HAS_FRAMEBUFFER_FETCH
layout(binding = 2) uniform sampler2D RtSampler;
#endif
layout(binding = 3) uniform sampler2D img_prim_min;
layout(binding = 4) uniform sampler2D DepthSampler;

#if PS_DATE == 1 || PS_DATE == 2
layout(location = 0) out vec4 SV_Target0;
#elif !PS_NO_COLOR
#if HAS_FRAMEBUFFER_FETCH && NEEDS_RT
layout(location = 0) inout vec4 SV_Target0;
#else
layout(location = 0, index = 0) out vec4 SV_Target0;
#endif
#if !PS_NO_COLOR1
layout(location = 0, index = 1) out vec4 SV_Target1;
#endif
#elif HAS_FRAMEBUFFER_FETCH && NEEDS_RT
// Nothing to write (the colour mask is off), but the frame is read, its
// alpha for the destination alpha test: fetched in place, left as it was.
layout(location = 0) inout vec4 SV_Target0;
#endif
#if DEPTH_FEEDBACK_SUPPORT == 2 && SW_DEPTH && PS_NO_COLOR1
// The depth copy the draw tests against and keeps up to date. With
// framebuffer fetch the draw has no barriers, so it reads its own copy in
// place, as it reads the frame.
#define DEPTH_COPY_FETCHED HAS_FRAMEBUFFER_FETCH
#if DEPTH_COPY_FETCHED
layout(location = 1) inout float SV_Target1_depth;
#else
layout(location = 1) out float SV_Target1_depth;
#endif
#else
#define DEPTH_COPY_FETCHED 0
#endif

// AA1 and walked draws clamp depth instead of clipping it: the fragment's
// own depth may lie outside [0, 1], and the clamped one above it.
#define CLAMPS_DEPTH (PS_AA1 != 0 || PS_LINE_WALK)

#if WRITES_DEPTH && PS_HAS_CONSERVATIVE_DEPTH && !SW_DEPTH && !PS_ZEXACT && !CLAMPS_DEPTH
layout(depth_less) out float gl_FragDepth;
#endif

#if PS_ZEXACT || (PS_DATE >= 1 && PS_DATE <= 3)
// The vertex stage's block (the same names, as GL links blocks by name).
layout(std140, binding = 4) uniform cb22
{
	uint BaseVertex;  // here: the draw's first plane in the buffer
	uint BaseIndex;   // here: this call's first triangle among them
	uint ExpandPad0;  // AA1 triangles (the vertex stage keeps the two above):
	uint ExpandPad1;  // the first plane and this call's first triangle (lines: the first record, in the first);
	                  // other draws: this call's first primitive
};
#endif

#if PS_DATE >= 1 && PS_DATE <= 3
// This primitive's number in the whole draw. Each call numbers its own from
// 0, and a draw split into calls (a barrier before each batch) must compare
// the ids of the one call that marked the first failing pixels.
float draw_primitive_id()
{
#if PS_AA1 >= 2
	// Seven triangles a GS triangle.
	return float(ExpandPad1 * 7u + uint(gl_PrimitiveID));
#else
	return float(ExpandPad1 + uint(gl_PrimitiveID));
#endif
}
#endif

#if PS_ZEXACT
// Each triangle's depth plane as the software rasterizer sets it up (the
// renderer's HWDepthPlane), found by the primitive's number and evaluated in
// double precision: a float interpolant of depth is a few units off over a
// 24-bit range.

// Doubles as pairs of words: loads of words are the fast ones.
struct DepthPlane
{
	uvec4 z;      // z0, z1
	uvec4 g;      // gx, gy
	vec4 origin;  // x0, y0, x1, y1
	vec4 split;   // rows above split.x start from (x0, y0); split.y: words round
	vec4 edge;    // left edge slope above, its x at y1 and slope below; scissor left
};

layout(std430, binding = 2) readonly buffer DepthPlanes
{
	DepthPlane depth_planes[];
};

// The word of a draw reaching 2^31: the nearest even of z - 2^31 - 0.4999995,
// top bit flipped; out of range is 0.
uint rounded_depth_word(double z)
{
	// Round to nearest even by the magic number: 1.5 x 2^52 has a unit as
	// its last place.
	precise double r = z + -2147483648.4999995lf;
	precise double n = (r + 6755399441055744.0lf) - 6755399441055744.0lf;
	if (!(n >= -2147483648.0lf && n <= 2147483647.0lf))
		return 0u;
	return uint(n + 2147483648.0lf);
}

// The word of other draws: z truncated to a signed 32-bit integer (a plane
// stepped a little below 0 wraps to the top), 0x80000000 out of range.
uint truncated_depth_word(double z)
{
	if (!(z > -2147483649.0lf && z < 2147483648.0lf))
		return 0x80000000u;
	return uint(int(z));
}

#if PS_AA1 == 1 || PS_LINE_WALK
// A line's depth as the GS walks it: the renderer's record of the line (at
// its first vertex's index) holds z at the first step (z.xy), the double
// step a pixel (g.xy), that step's major coordinate (origin.x), the axis
// (origin.z, 1 for y) and direction (origin.w), the walk's clamp (z.zw),
// the format's (g.zw), whether the sums are exact (split.x) and whether
// words round as past 2^31 (split.y).
uint walk_depth_word(DepthPlane p, double z)
{
	double zmax = packDouble2x32(p.z.zw);
	z = z > 0.0lf ? (z < zmax ? z : zmax) : 0.0lf;
	uint w = p.split.y != 0.0f ? rounded_depth_word(z) : truncated_depth_word(z);
	return min(w, uint(packDouble2x32(p.g.zw)));
}

uint exact_depth_word()
{
	uint count = uint(depth_planes.length());
	DepthPlane p = depth_planes[min(ExpandPad0 + uint(vs_aa1_b.x), max(count, 1u) - 1u)];
	vec2 pixel = floor(gl_FragCoord.xy * RcpScaleFactor);
	int j = max(0, (int(p.origin.z != 0.0f ? pixel.y : pixel.x) - int(p.origin.x)) * int(p.origin.w));
	double z0 = packDouble2x32(p.z.xy);
	double step = packDouble2x32(p.g.xy);
	// The GS adds the step pixel by pixel: the product is the sum within the
	// sum's rounding, which decides the word unless it lies that close to
	// a boundary.
	double z = z0 + double(j) * step;
	if (p.split.x != 0.0f)
		return walk_depth_word(p, z);
	double e = double(j + 2) * ((z0 < 0.0lf ? -z0 : z0) + (z < 0.0lf ? -z : z) + 4294967296.0lf) * 2.220446049250313e-16lf;
	uint lo = walk_depth_word(p, z - e);
	if (lo == walk_depth_word(p, z + e))
		return lo;
	precise double sum = z0;
	for (int i = 0; i < j; i++)
		sum += step;
	return walk_depth_word(p, sum);
}
#else
// The plane of the triangle this pixel belongs to.
DepthPlane triangle_plane()
{
	// Reads stay inside the bound buffer.
	uint count = uint(depth_planes.length());
#if PS_AA1 != 0
	// Seven triangles a GS triangle: its fill, then the bands of its edges.
	uint at = ExpandPad0 + ExpandPad1 + uint(gl_PrimitiveID) / 7u;
#else
	uint at = BaseVertex + BaseIndex + uint(gl_PrimitiveID);
#endif
	return depth_planes[min(at, max(count, 1u) - 1u)];
}

// The first pixel of the row's span: the left edge walked in the
// rasterizer's float steps, rounded up.
float span_first(DepthPlane p, vec2 pixel)
{
	bool top = pixel.y < p.split.x;
	precise float edge_x = top ? p.origin.x : p.edge.y;
	precise float edge_slope = top ? p.edge.x : p.edge.z;
	precise float row = pixel.y - (top ? p.origin.y : p.origin.w);
	precise float edge = ceil(edge_x + row * edge_slope);
	// Positions beyond 2^24 (and NaN) are the rasterizer's far values.
	float first = !(edge > -16777216.0f) ? -16777216.0f : !(edge < 16777216.0f) ? 16777216.0f : edge;
	return max(first, p.edge.w);
}

#if PS_SPAN_START && PS_AA1 == 0
// The float walk rounds an edge through a pixel centre past it now and
// then, where the device's fixed-point edge takes the pixel in: the GS
// leaves it. (At native scale only: at upscale the native column would
// snap the edge's device pixels.)
bool left_of_span()
{
	vec2 pixel = floor(gl_FragCoord.xy * RcpScaleFactor);
	return pixel.x < span_first(triangle_plane(), pixel);
}
#endif

// The depth word of this pixel, before the format's clamp. The software
// rasterizer starts each row at its span's first pixel and steps from there
// by float lane offsets within a group of four and double steps of four: a
// float offset of a steep plane is many units off the plane, so the row
// repeats its float edge walk (in the rasterizer's own float steps) and its
// steps.
uint exact_depth_word()
{
	DepthPlane p = triangle_plane();
	vec2 pixel = floor(gl_FragCoord.xy * RcpScaleFactor);
	bool top = pixel.y < p.split.x;
	vec2 ref = top ? p.origin.xy : p.origin.zw;
	float first = span_first(p, pixel);
	int left = int(first), x = int(pixel.x);
	double gx = packDouble2x32(p.g.xy);
	double z = packDouble2x32(top ? p.z.xy : p.z.zw);
	z += packDouble2x32(p.g.zw) * (double(pixel.y) - double(ref.y));
	z += gx * (double(first) - double(ref.x));
	precise float lane = float(gx) * float((x & 3) - (left & 3));
	z += double(lane);
	z += double((x >> 2) - (left >> 2)) * (4.0lf * gx);
	return p.split.y != 0.0f ? rounded_depth_word(z) : truncated_depth_word(z);
}
#endif

// The word as depth, truncated to the float the target holds.
float exact_depth()
{
	double d = double(exact_depth_word()) * (1.0lf / 4294967296.0lf);
	float f = float(d);
	if (double(f) > d)
		f = uintBitsToFloat(floatBitsToUint(f) - 1u);
	return f;
}
#endif

#if PS_ZINT
// Z_32 against the depth target's words: a float depth target keeps only
// the top 24 bits of a word. Each batch of the draw's primitives is free of
// overlaps, with a barrier between batches, so a pixel's load and store here
// are the only ones until the next batch.
layout(binding = 0, r32ui) uniform uimage2D DepthWords;
flat in uint vs_z;

uint zint_word()
{
#if PS_ZEXACT
	return exact_depth_word();
#else
	return vs_z;
#endif
}

// The float the depth target holds for a word: its top 24 bits.
float word_depth(uint w)
{
	int msb = findMSB(w);
	uint kept = msb >= 24 ? w & ~((1u << uint(msb - 23)) - 1u) : w;
	return float(kept) * exp2(-32.0f);
}
#endif
#if PS_AA1 != 0 || PS_LINE_WALK
// The GS's line walks and antialiased edges, pixel by pixel: one pixel a step along the
// major axis, an integer error term on the minor one (err / g, from the
// pixel to the exact minor coordinate, within half a pixel), as the software
// rasterizer walks them. Positions are in window pixels, multiples of 1/16.
struct Walk
{
	bool xMajor;
	int sM;   // the major step
	int m0;   // the first major coordinate
	int n0;   // the minor coordinate there
	int g;    // |d major| x 512
	int k;    // d minor x 512
	int err0;
};

// x truncated toward zero, x a multiple of 1/16.
int trunc_16(int x16) { return x16 < 0 ? -((-x16) >> 4) : x16 >> 4; }

// The walk from a along d, at major coordinate m and minor n; g is 0 when
// the major extent is too small to step.
Walk walk_begin(vec2 a, vec2 d, bool xMajor, int m, int n)
{
	Walk w;
	float dM = xMajor ? d.x : d.y;
	float dN = xMajor ? d.y : d.x;
	float aM = xMajor ? a.x : a.y;
	float aN = xMajor ? a.y : a.x;
	w.xMajor = xMajor;
	w.sM = dM >= 0.0f ? 1 : -1;
	w.g = int(abs(dM) * 512.0f);
	w.k = int(dN * 512.0f);
	int dist16 = int((float(m) - aM) * float(w.sM) * 16.0f);
	int err = trunc_16(w.k * dist16) + trunc_16(w.g * int((aN - float(n)) * 16.0f));
	int h = w.g >> 1;
	if (w.g > 0) {
		for (int i = 0; i < 4 && err >= h; i++)
			err -= w.g, n++;
		for (int i = 0; i < 4 && err < -h; i++)
			err += w.g, n--;
	}
	w.m0 = m;
	w.n0 = n;
	w.err0 = err;
	return w;
}

// The minor coordinate and error term at major coordinate m.
void walk_at(Walk w, int m, out int n, out int err)
{
	int j = (m - w.m0) * w.sM;
	n = w.n0;
	err = w.err0;
	if (j <= 0 || w.g <= 0)
		return;
	int h = w.g >> 1;
	int e = w.err0 + j * w.k;
	// Each step takes at most one pixel off the error, the way the minor
	// coordinate goes; the quotient from floats is within one of the count.
	int q;
	if (w.k >= 0) {
		q = max(0, int(floor((float(e) - float(h)) / float(w.g))) + 1);
		e -= q * w.g;
		if (e >= h)
			e -= w.g, q++;
		else if (e < h - w.g && q > 0)
			e += w.g, q--;
		n = w.n0 + q;
	} else {
		q = max(0, int(ceil((float(-h) - float(e)) / float(w.g))));
		e += q * w.g;
		if (e < -h)
			e += w.g, q++;
		else if (e >= w.g - h && q > 0)
			e -= w.g, q--;
		n = w.n0 - q;
	}
	err = e;
}

// A coverage of 0-65535 as the GS's alpha, 0-127.
float coverage_alpha(float c)
{
	return float(int(clamp(c, 0.0f, 65535.0f)) >> 9);
}

ivec2 gs_pixel() { return ivec2(floor(gl_FragCoord.xy * RcpScaleFactor)); }

vec2 window_position(ivec2 p12_4) { return vec2(p12_4 - ivec2(WindowOffset)) * (1.0f / 16.0f); }

// The line's (or a triangle edge's) ends in window pixels, its major axis
// and direction, and the first and last major coordinates of its walk.
struct LineEnds
{
	vec2 a;
	vec2 b;
	bool xMajor;
	int sM;
	int m;
	int last;
};

// ps_main finds them once a pixel; the walk and its steps read them.
LineEnds line_ends;

#if PS_AA1 == 1 || PS_LINE_WALK
// The line's ends and the first and last steps of its walk: the walk
// leaves out the ends its diamond rule leaves.
LineEnds walk_ends()
{
	vec2 a = window_position(vs_aa1_a.xy);
	vec2 b = window_position(vs_aa1_a.zw);
	vec2 d = b - a;
	bool xMajor = abs(d.x) >= abs(d.y);
	int sM = (xMajor ? d.x : d.y) >= 0.0f ? 1 : -1;
	vec2 r0 = floor(a + 0.5f), r1 = floor(b + 0.5f);
	vec2 f0 = a - r0, f1 = b - r1;
	float e0 = abs(f0.x) + abs(f0.y), e1 = abs(f1.x) + abs(f1.y);
	float f0M = xMajor ? f0.x : f0.y, f0N = xMajor ? f0.y : f0.x;
	float f1M = xMajor ? f1.x : f1.y, f1N = xMajor ? f1.y : f1.x;
	bool leaves0 = f0M * float(sM) > 0.0f && (e0 > 0.5f || (e0 == 0.5f && f0N >= 0.0f));
	bool leaves1 = f1M * float(sM) > 0.0f && (e1 > 0.5f || (e1 == 0.5f && f1N >= 0.0f));
	int m = int(xMajor ? r0.x : r0.y) + (leaves0 ? sM : 0);
	int last = int(xMajor ? r1.x : r1.y) - (leaves1 ? 0 : sM);
	return LineEnds(a, b, xMajor, sM, m, last);
}

// The GS's walk along the line at this pixel's major coordinate, from the
// first step its diamond rule leaves to the last: false where the walk does
// not reach, else the pixel's minor coordinate (pn), the walk's (n) and its
// error term there (err / g).
bool line_walk(out int pn, out int n, out int err, out int g)
{
	n = 0;
	err = 0;
	g = 0;
	vec2 a = line_ends.a, b = line_ends.b;
	bool xMajor = line_ends.xMajor;
	int sM = line_ends.sM, m = line_ends.m, last = line_ends.last;
	vec2 d = b - a;
	vec2 r0 = floor(a + 0.5f);
	ivec2 p = gs_pixel();
	int pm = xMajor ? p.x : p.y;
	pn = xMajor ? p.y : p.x;
	if ((m - last) * sM > 0 || (pm - m) * sM < 0 || (last - pm) * sM < 0)
		return false;
	Walk w = walk_begin(a, d, xMajor, m, int(xMajor ? r0.y : r0.x));
	if (w.g <= 0)
		return false;
	walk_at(w, pm, n, err);
	g = w.g;
	return true;
}

#if PS_AA1 == 1
// An antialiased line's alpha at this pixel: each step draws the pixel
// nearest the line and its neighbour on the other side, by how far the line
// lies from each. Pixels of neither kind are not the line's.
bool line_coverage(out float alpha)
{
	alpha = 0.0f;
	int pn, n, err, g;
	if (!line_walk(pn, n, err, g))
		return false;
	float c = abs(float(err) / float(g)) * 65535.0f;
	if (pn == n)
		alpha = coverage_alpha(65535.0f - float(int(clamp(c, 0.0f, 65535.0f))));
	else if (pn == (err >= 0 ? n + 1 : n - 1))
		alpha = coverage_alpha(c);
	else
		return false;
	return true;
}
#endif
#else
// Whether pixel p lies inside the edge from a to b (12.4 window units):
// the edge function, exact in integers where it is small enough for its
// sign to matter, else its sign from floats.
bool inside_edge(ivec2 a, ivec2 b, ivec2 p, bool flip, int bias)
{
	ivec2 d = b - a, q = p * 16 - a;
	float ef = float(d.y) * float(q.x) - float(d.x) * float(q.y);
	if (abs(ef) > 65536.0f)
		return (flip ? -ef : ef) > 0.0f;
	int e = d.y * q.x - d.x * q.y;
	return (flip ? -e : e) + bias > 0;
}

// Whether this pixel of an antialiased triangle's fill is inside the GS's
// three edge functions with their tie rules (the device rasterizes ties on
// sloped edges otherwise; the fringe then takes the pixel). The vertex
// stage marks a fill that carries its triangle with edge 3.
bool inside_fill()
{
	if (vs_aa1_b.z != 3)
		return true;
	ivec2 P[3] = ivec2[3](vs_aa1_a.xy - ivec2(WindowOffset), vs_aa1_a.zw - ivec2(WindowOffset),
		vs_aa1_b.xy - ivec2(WindowOffset));
	bool o = vs_aa1_b.w != 0;
	ivec2 p = gs_pixel();
	return inside_edge(P[0], P[1], p, o, (P[0].y == P[1].y || !o) ? 1 : 0) && inside_edge(P[2], P[0], p, o, o ? 1 : 0) &&
		inside_edge(P[1], P[2], p, o, (P[1].y != P[2].y && !o) ? 1 : 0);
}

// An antialiased triangle's alpha at this pixel outside its fill: along
// each edge the GS draws the first pixel past the edge on the minor axis,
// inside the other two edges, by how far the edge reaches into it.
bool edge_coverage(out float alpha)
{
	alpha = 0.0f;
	ivec2 P[3] = ivec2[3](vs_aa1_a.xy - ivec2(WindowOffset), vs_aa1_a.zw - ivec2(WindowOffset),
		vs_aa1_b.xy - ivec2(WindowOffset));
	int edge = vs_aa1_b.z;
	bool o = vs_aa1_b.w != 0;
	int bias01 = (P[0].y == P[1].y || !o) ? 1 : 0;
	int bias20 = o ? 1 : 0;
	int bias12 = (P[1].y != P[2].y && !o) ? 1 : 0;
	int ia = edge == 2 ? 1 : 0, ib = edge == 0 ? 1 : 2;
	int bias = edge == 0 ? bias01 : edge == 1 ? bias20 : bias12;
	vec2 a = vec2(P[ia]) * (1.0f / 16.0f), b = vec2(P[ib]) * (1.0f / 16.0f);
	vec2 d = b - a;
	if (d.x == 0.0f && d.y == 0.0f)
		return false;
	bool xMajor = abs(d.x) >= abs(d.y);
	int sM = (xMajor ? d.x : d.y) >= 0.0f ? 1 : -1;
	int sN = (xMajor ? d.y : d.x) >= 0.0f ? 1 : -1;
	int side = bias ^ ((xMajor && d.y != 0.0f && ((d.x >= 0.0f) == (d.y >= 0.0f))) ? 1 : 0);
	float aM = xMajor ? a.x : a.y, aN = xMajor ? a.y : a.x, bM = xMajor ? b.x : b.y;
	// From one step behind a on both axes to one step past b.
	int m = int(sM > 0 ? ceil(aM - 1.0f) : floor(aM + 1.0f));
	int n = int(sN > 0 ? ceil(aN - 1.0f) : floor(aN + 1.0f));
	int last = int(sM > 0 ? floor(bM + 1.0f) : ceil(bM - 1.0f));
	ivec2 p = gs_pixel();
	int pm = xMajor ? p.x : p.y, pn = xMajor ? p.y : p.x;
	if ((m - last) * sM > 0 || (pm - m) * sM < 0 || (last - pm) * sM < 0)
		return false;
	if (p.x < int(floor(min(a.x, b.x))) || p.x > int(ceil(max(a.x, b.x))) || p.y < int(ceil(min(a.y, b.y) - 1.0f)) ||
		p.y > int(floor(max(a.y, b.y) + 1.0f)))
		return false;
	Walk w = walk_begin(a, d, xMajor, m, n);
	if (w.g <= 0)
		return false;
	int err;
	walk_at(w, pm, n, err);
	float f = float(err) / float(w.g);
	int at;
	float c;
	if (side == 0) {
		if (f > 0.0f)
			at = n + 1, c = f * 65535.0f;
		else if (f < 0.0f)
			at = n, c = (f + 1.0f) * 65535.0f;
		else
			at = bias != 0 ? n + 1 : n, c = bias != 0 ? 0.0f : 65535.0f;
	} else {
		if (f > 0.0f)
			at = n, c = (1.0f - f) * 65535.0f;
		else if (f < 0.0f)
			at = n - 1, c = -f * 65535.0f;
		else
			at = bias != 0 ? n - 1 : n, c = bias != 0 ? 0.0f : 65535.0f;
	}
	if (pn != at)
		return false;
	// Inside the other two edges.
	bool inside;
	if (edge == 0)
		inside = inside_edge(P[2], P[0], p, o, bias20) && inside_edge(P[1], P[2], p, o, bias12);
	else if (edge == 1)
		inside = inside_edge(P[1], P[2], p, o, bias12) && inside_edge(P[0], P[1], p, o, bias01);
	else
		inside = inside_edge(P[0], P[1], p, o, bias01) && inside_edge(P[2], P[0], p, o, bias20);
	if (!inside)
		return false;
	alpha = coverage_alpha(c);
	return true;
}

// The walk of the band's edge: from one step behind its first end to one
// step past its second, where the GS takes each fringe pixel's attributes.
LineEnds edge_ends()
{
	int edge = vs_aa1_b.z;
	ivec2 pa = edge == 2 ? vs_aa1_a.zw : vs_aa1_a.xy, pb = edge == 0 ? vs_aa1_a.zw : vs_aa1_b.xy;
	vec2 a = window_position(pa), b = window_position(pb);
	vec2 d = b - a;
	bool xMajor = abs(d.x) >= abs(d.y);
	int sM = (xMajor ? d.x : d.y) >= 0.0f ? 1 : -1;
	float aM = xMajor ? a.x : a.y, bM = xMajor ? b.x : b.y;
	int m = int(sM > 0 ? ceil(aM - 1.0f) : floor(aM + 1.0f));
	int last = int(sM > 0 ? floor(bM + 1.0f) : ceil(bM - 1.0f));
	return LineEnds(a, b, xMajor, sM, m, last);
}
#endif
#endif

#if WALK_STEPS
// A line's (or an AA1 fringe pixel's edge's) colour, fog and texture
// coordinates as the GS steps them along its walk, from end a's attributes
// to b's: the first step's are a's moved along the line by the distance to
// it over the major extent, then each step adds one float step, its
// rounding adding up. Each division is done in double and rounded once, as
// the software rasterizer's are.
// Colour (c) and texture coordinates, Q and fog (t), in one loop: each only
// where the draw reads it.
void walk_attributes(out vec4 c, out vec4 t)
{
	vec4 c0 = vs_walk_c0, c1 = vs_walk_c1, t0 = vs_walk_t0, t1 = vs_walk_t1;
#if WALK_FST_UV
	// Bilinear without levels, the GS steps UV from its taps' centres.
	if (WalkUV.x < 0.0f) {
		t0.xy -= 0.5f;
		t1.xy -= 0.5f;
	}
#endif
	vec2 a = line_ends.a, b = line_ends.b;
	bool xMajor = line_ends.xMajor;
	int sM = line_ends.sM, m = line_ends.m, last = line_ends.last;
	ivec2 p = gs_pixel();
	int steps = clamp(((xMajor ? p.x : p.y) - m) * sM, 0, max((last - m) * sM, 0));
	double adM = double(abs(xMajor ? b.x - a.x : b.y - a.y));
	precise float dist = (float(m) - (xMajor ? a.x : a.y)) * float(sM);
	float k0 = adM > 0.0lf ? float(double(dist) / adM) : 0.0f;
	float k1 = adM > 0.0lf ? float(1.0lf / adM) : 0.0f;
	precise vec4 dc = c1 - c0;
	precise vec4 dt = t1 - t0;
	precise vec4 ac = c0 + dc * k0;
	precise vec4 at = t0 + dt * k0;
	precise vec4 sc = dc * k1;
	precise vec4 st = dt * k1;
	for (int i = 0; i < steps; i++) {
#if PS_IIP != 0
		ac += sc;
#endif
#if WALK_TEX
		at += st;
#endif
	}
	c = ac;
	t = at;
}

// What the GS keeps of a stepped colour or fog: 1/128.
vec4 walk_fixed(vec4 v) { return trunc(v * 128.0f) / 128.0f; }

// The GS's own float steps along the walk at this pixel: its colour (C),
// fog, Q and texture coordinates (a triangle's fill keeps its plane's). The
// GS clamps each step's colour and fog to 0-255: an edge's walk starts one
// step behind its first end and ends one past its second.
void walk_steps(inout vec4 C)
{
#if PS_AA1 == 2 || PS_AA1 == 3
	walked = vs_interior == 0u;
#else
	walked = true;
#endif
	if (!walked)
		return;
	vec4 walk_c, walk_t;
	walk_attributes(walk_c, walk_t);
#if PS_IIP != 0
	C = walk_fixed(clamp(walk_c, 0.0f, 255.0f));
#endif
#if WALK_TEX
	t_float.z = walk_fixed(clamp(walk_t, 0.0f, 255.0f)).w / 255.0f;
	t_float.w = walk_t.z;
#endif
#if WALK_UV
	walk_uv = vec2(dvec2(walk_t.xy) / double(walk_t.z));
#elif WALK_FST_UV
	walk_uv = walk_t.xy;
#endif
}
#endif

// The target texel at this pixel, 0-1.
vec4 fetch_rt()
{
#if HAS_FRAMEBUFFER_FETCH && NEEDS_RT && PS_DATE != 1 && PS_DATE != 2
	return SV_Target0;
#elif !HAS_FRAMEBUFFER_FETCH
	return texelFetch(RtSampler, ivec2(gl_FragCoord.xy), 0);
#else
	return vec4(0.0f);
#endif
}

#if DEPTH_COPY_FETCHED
float stored_depth() { return SV_Target1_depth; }
#else
float stored_depth() { return texelFetch(DepthSampler, ivec2(gl_FragCoord.xy), 0).r; }
#endif

float manual_level() { return min(LODParams.x - log2(abs(t_float.w)) * LODParams.y, LODParams.w) - LODParams.z; }

#if PS_ANISOTROPIC_FILTERING > 1
bool finite4(vec4 v) { return !any(isnan(v)) && !any(isinf(v)); }

// Anisotropic filtering along the major axis of the pixel's footprint.
vec4 sample_aniso(vec2 uv)
{
	if (!finite4(uv.xyxy))
		uv = vec2(0.0f);
	uv = clamp(uv, -8388608.0f, 8388608.0f);
	vec2 dx = dFdx(uv) * WH.zw;
	vec2 dy = dFdy(uv) * WH.zw;
	float det = dx.x * dy.y - dx.y * dy.x;
	if (length(dx) >= 0.001f && length(dy) >= 0.001f && abs(det) >= 0.001f && abs(dot(dx, dy)) >= 0.001f &&
		finite4(vec4(dx, dy))) {
		// The principal axes of the ellipse the two derivatives span.
		float a = dx.x * dx.x + dy.x * dy.x;
		float b = dx.x * dx.y + dy.x * dy.y;
		float c = dx.y * dx.y + dy.y * dy.y;
		float root = sqrt(max((a - c) * (a - c) * 0.25f + b * b, 0.0f));
		float l1 = (a + c) * 0.5f + root;
		float l2 = max((a + c) * 0.5f - root, 0.0f);
		vec2 axis = abs(b) > 0.0f ? normalize(vec2(l1 - c, b)) : (a >= c ? vec2(1.0f, 0.0f) : vec2(0.0f, 1.0f));
		vec2 major = axis * sqrt(l1);
		vec2 minor = vec2(-axis.y, axis.x) * sqrt(l2);
		if (finite4(vec4(major, minor))) {
			dx = major;
			dy = minor;
		}
	}
	vec2 major_axis = length(dx) >= length(dy) ? dx : dy;
	float major_len = max(length(dx), length(dy));
	float minor_len = min(length(dx), length(dy));
	if (major_len <= 1.0f)
		return textureLod(TextureSampler, uv, 0.0f);
	float ratio = min(major_len / max(minor_len, 1e-6f), float(PS_ANISOTROPIC_FILTERING));
	float level_len = major_len / ratio;
	if (level_len < 1.0f)
		ratio = max(1.0f, ratio * level_len);
	ratio = round(ratio);
#if PS_AUTOMATIC_LOD
	float level = log2(level_len);
#elif PS_MANUAL_LOD
	float level = manual_level();
#else
	float level = 0.0f;
#endif
	vec2 half_axis = major_axis * 0.5f / WH.zw;
	vec4 sum = vec4(0.0f);
	for (int i = 0; i < PS_ANISOTROPIC_FILTERING; i++) {
		if (float(i) < ratio)
			sum += textureLod(TextureSampler, uv - half_axis + (0.5f + float(i)) * 2.0f * half_axis / ratio, level);
	}
	return sum / ratio;
}
#endif

vec4 sample_c(vec2 uv)
{
#if PS_TEX_IS_FB
	return fetch_rt();
#elif PS_ANISOTROPIC_FILTERING > 1
	return sample_aniso(uv);
#elif PS_AUTOMATIC_LOD
	return texture(TextureSampler, uv);
#elif PS_MANUAL_LOD
	return textureLod(TextureSampler, uv, manual_level());
#else
	return textureLod(TextureSampler, uv, 0.0f);
#endif
}

vec4 sample_p(uint index) { return texelFetch(PaletteSampler, ivec2(int(index), 0), 0); }

// One axis of the four-tap wrap, both taps' coordinates at once: the
// axis's wrap mode, its MinMax pair (the masks of mode 3) and its size.
vec2 clamp_wrap_axis(vec2 t, int mode, float lo, float hi, float size)
{
	if (mode == 2)
		return clamp(t, lo, hi);
	if (mode == 3) {
		// The texel, taken below 2^11 (a multiple of every GS texture
		// size) to stay an integer: the source may be of another size than
		// the GS texture the masks wrap, so no fraction of its own size.
		vec2 n = floor(t * size);
		n -= floor(n * (1.0f / 2048.0f)) * 2048.0f;
		return (vec2((ivec2(n) & floatBitsToInt(lo)) | floatBitsToInt(hi)) + 0.5f) / size;
	}
	if (PS_REGION_RECT != 0 && mode == 0)
		return fract(t);
	if (PS_REGION_RECT != 0 && mode == 1)
		return clamp(t, 0.0f, 1.0f);
	return t;
}

// Wrap of the four-tap path (the one-tap path leaves it to the sampler).
vec4 clamp_wrap_uv(vec4 uv)
{
	vec4 r;
	r.xz = clamp_wrap_axis(uv.xz, PS_WMS, MinMax.x, MinMax.z, WH.x);
	r.yw = clamp_wrap_axis(uv.yw, PS_WMT, MinMax.y, MinMax.w, WH.y);
	return r;
}

// Alpha expansion of 24- and 16-bit texels, in 0-255 units.
vec4 expand_alpha(vec4 c)
{
#if PS_AEM_FMT == 1
	c.a = (PS_AEM == 0 || any(notEqual(c.rgb, vec3(0.0f)))) ? TA.x * 255.0f : 0.0f;
#elif PS_AEM_FMT == 2
	if (c.a >= 128.0f)
		c.a = TA.y * 255.0f;
	else
		c.a = (PS_AEM == 0 || any(notEqual(uvec3(c.rgb) & 0xF8u, uvec3(0u)))) ? TA.x * 255.0f : 0.0f;
#endif
	return c;
}

// The bits of a byte the palette format indexes by: the low or high
// nibble, or all of it.
uint palette_bits(uint i)
{
#if PS_PAL_FMT == 1
	return i & 0xFu;
#elif PS_PAL_FMT == 2
	return (i >> 4) & 0xFu;
#else
	return i & 0xFFu;
#endif
}

uint palette_index(float a)
{
#if PS_RTA_SRC_CORRECTION
	uint i = uint(round(a * 128.25f));
#else
	uint i = uint(a * 255.5f);
#endif
	return palette_bits(i);
}

// One tap of the four-tap path, 0-255.
vec4 tap(vec2 uv)
{
#if PS_REGION_RECT
	vec2 t = clamp(uv * WH.zw + STRange.xy, STRange.xy, STRange.zw);
	vec4 c = texelFetch(TextureSampler, ivec2(t), 0);
#else
	vec4 c = sample_c(uv);
#endif
#if PS_PAL_FMT != 0
	c = sample_p(palette_index(c.a));
#endif
	vec4 bytes = trunc(c * 255.0f + 0.05f);
#if PS_RTA_SRC_CORRECTION && PS_PAL_FMT == 0
	// The target keeps its alpha in the corrected form, as the one-tap read.
	bytes.a = trunc(c.a * 128.5f + 0.05f);
#endif
	return expand_alpha(bytes);
}

// Raw reads of a depth or colour target at integer coordinates.
ivec2 raw_coord()
{
#if PS_FST
	vec2 uv = t_int.zw;
#else
	vec2 uv = t_int.zw / t_float.w;
#endif
	ivec2 c = ivec2(uv);
#if PS_WMS == 2
	c.x = clamp(c.x, floatBitsToInt(MinMax.x) << 4, floatBitsToInt(MinMax.z) << 4);
#elif PS_WMS == 3
	c.x = (c.x & (floatBitsToInt(MinMax.x) << 4)) | (floatBitsToInt(MinMax.z) << 4);
#endif
#if PS_WMT == 2
	c.y = clamp(c.y, floatBitsToInt(MinMax.y) << 4, floatBitsToInt(MinMax.w) << 4);
#elif PS_WMT == 3
	c.y = (c.y & (floatBitsToInt(MinMax.y) << 4)) | (floatBitsToInt(MinMax.w) << 4);
#endif
	c = ivec2(vec2(c) * ScaledScaleFactor);
#if PS_REGION_RECT
	c = clamp(c + ivec2(STRange.xy), ivec2(STRange.xy), ivec2(STRange.zw));
#endif
	ivec2 last = max(textureSize(TextureSampler, 0) - 1, ivec2(0));
	return clamp(c, ivec2(0), last);
}

uint raw_depth_at(ivec2 c)
{
	float d = texelFetch(TextureSampler, c, 0).r;
	return d >= 1.0f ? 0xFFFFFFFFu : uint(max(d, 0.0f) * exp2(32.0f));
}

vec4 raw_read()
{
	ivec2 c = raw_coord();
#if PS_DEPTH_FMT == 1
	uint d = raw_depth_at(c);
	vec4 t = vec4(uvec4(d, d >> 8, d >> 16, d >> 24) & 0xFFu);
#elif PS_DEPTH_FMT == 2
	uint d = raw_depth_at(c) & 0xFFFFu;
	vec4 t = vec4(float((d & 0x1Fu) << 3), float(((d >> 5) & 0x1Fu) << 3), float(((d >> 10) & 0x1Fu) << 3),
		(d & 0x8000u) != 0u ? 128.0f : 0.0f);
#else
	vec4 texel = texelFetch(TextureSampler, c, 0);
	vec4 t = trunc(texel * 255.0f + 0.05f);
#if PS_RTA_SRC_CORRECTION && PS_PAL_FMT == 0
	t.a = trunc(texel.a * 128.5f + 0.05f);
#endif
#endif
#if PS_PAL_FMT != 0
	t = trunc(sample_p(palette_bits(uint(t.a))) * 255.0f + 0.05f);
#else
	t = expand_alpha(t);
#endif
	return t;
}

#if PS_CHANNEL_FETCH != 0
vec4 channel_fetch()
{
	ivec2 c = ivec2(gl_FragCoord.xy + ChannelShuffleOffset);
	ivec2 last = max(textureSize(TextureSampler, 0) - 1, ivec2(0));
	c = clamp(c, ivec2(0), last);
#if PS_DEPTH_FMT == 1 || PS_DEPTH_FMT == 2
	uint d = raw_depth_at(c);
	uvec4 bytes = uvec4(d, d >> 8, d >> 16, d >> 24) & 0xFFu;
#else
	uvec4 bytes = uvec4(texelFetch(TextureSampler, c, 0) * 255.5f) & 0xFFu;
#endif
#if PS_CHANNEL_FETCH == 1
	return vec4(trunc(sample_p(bytes.r) * 255.0f + 0.05f));
#elif PS_CHANNEL_FETCH == 2
	return vec4(trunc(sample_p(bytes.g) * 255.0f + 0.05f));
#elif PS_CHANNEL_FETCH == 3
	return vec4(trunc(sample_p(bytes.b) * 255.0f + 0.05f));
#elif PS_CHANNEL_FETCH == 4
	return vec4(trunc(sample_p(bytes.a) * 255.0f + 0.05f));
#elif PS_CHANNEL_FETCH == 5
	return trunc(vec4(sample_p(bytes.r).r, sample_p(bytes.g).g, sample_p(bytes.b).b, 1.0f) * 255.0f + 0.05f);
#else
#if PS_DEPTH_FMT == 1 || PS_DEPTH_FMT == 2
	return vec4(float((d >> uint(8 + ChannelShuffle.w)) & 0xFFu));
#else
	uint v = ((bytes.g >> uint(ChannelShuffle.w)) & uint(ChannelShuffle.z)) |
		((bytes.b << uint(ChannelShuffle.y)) & uint(ChannelShuffle.x));
	return vec4(float(v & 0xFFu));
#endif
#endif
}
#endif

// The GS's blend of two texels by w sixteenths: the step rounds down.
vec4 gs_lerp(vec4 a, vec4 b, float w) { return a + floor((b - a) * w / 16.0f); }

#if PS_MANUAL_LOD

// The GS's log2 of |Q|: its polynomial of the mantissa plus the exponent,
// step by step as it evaluates it (no fused steps).
float gs_log2(float q)
{
	uint bits = floatBitsToUint(q);
	GS_PRECISE float m = uintBitsToFloat((bits & 0x7FFFFFu) | 0x3F800000u);
	GS_PRECISE float t = uintBitsToFloat(0x3E515A4Bu) * m;
	t = t + uintBitsToFloat(0xBF8649E9u);
	t = t * m;
	t = t + uintBitsToFloat(0x401221A2u);
	t = t * (m - 1.0f);
	GS_PRECISE float l = t + float(int((bits >> 23) & 0xFFu) - 127);
	return l;
}

// The level of detail in 1/65536 of a level: K - log2|Q| x 2^L (or the
// constant level), clamped to 0 and the largest, to the nearest unit (ties
// to even, as the GS's conversion).
int gs_lod(float q)
{
	GS_PRECISE float l = LODParams.x - gs_log2(q) * LODParams.y;
	l = l > 0.0f ? l : 0.0f;
	l = l < LODMax ? l : LODMax;
	float u = l * 65536.0f;
	float f = floor(u);
	float d = u - f;
	if (d > 0.5f || (d == 0.5f && mod(f, 2.0f) != 0.0f))
		f += 1.0f;
	return int(f);
}

// A texel coordinate of level r (counted from the source's first) wrapped
// as the GS wraps it; the region's bounds are the first level's.
int gs_wrap(int c, int mode, int size, int lo, int hi, int r)
{
	int last = size - 1;
	if (mode == 0)
		c = c & last;
	else if (mode == 1)
		c = min(max(c, 0), last);
	else if (mode == 2)
		c = min(max(c, min(lo >> r, last)), min(hi >> r, last));
	else
		c = (c & (lo >> r)) | (hi >> r);
	return clamp(c, 0, last);
}

vec4 gs_level_texel(ivec2 c, int r)
{
	vec4 t = texelFetch(TextureSampler, c, r);
#if PS_PAL_FMT != 0
	t = sample_p(palette_index(t.a));
#endif
	return expand_alpha(trunc(t * 255.0f + 0.05f));
}

// One level's texel, bilinear in sixteenths where the draw filters.
vec4 gs_level_sample(vec2 uv, int r)
{
	ivec2 size = max(ivec2(WH.zw) >> r, ivec2(1));
	vec2 t = uv * vec2(size);
#if PS_LTF
	t -= 0.5f;
#endif
	vec2 i = floor(t);
	vec2 dd = floor((t - i) * 16.0f);
	ivec2 c = ivec2(i);
	ivec4 lohi = floatBitsToInt(MinMax);
	int x0 = gs_wrap(c.x, PS_WMS, size.x, lohi.x, lohi.z, r);
	int y0 = gs_wrap(c.y, PS_WMT, size.y, lohi.y, lohi.w, r);
	vec4 c00 = gs_level_texel(ivec2(x0, y0), r);
#if PS_LTF
	int x1 = gs_wrap(c.x + 1, PS_WMS, size.x, lohi.x, lohi.z, r);
	int y1 = gs_wrap(c.y + 1, PS_WMT, size.y, lohi.y, lohi.w, r);
	vec4 c10 = gs_level_texel(ivec2(x1, y0), r);
	vec4 c01 = gs_level_texel(ivec2(x0, y1), r);
	vec4 c11 = gs_level_texel(ivec2(x1, y1), r);
	return gs_lerp(gs_lerp(c00, c10, dd.x), gs_lerp(c01, c11, dd.x), dd.y);
#else
	return c00;
#endif
}

// The levels the GS reads: the one the level of detail falls in (or the
// nearest), and where levels blend the next one, weighed by the fraction
// in the GS's fixed point, each step rounding down.
vec4 gs_levels_sample(vec2 uv, float q)
{
	int lod = gs_lod(q);
	int level = (lod + int(LODRound * 65536.0f)) >> 16;
	int first = int(LODParams.z);
	int last = int(LODParams.w) - first;
	int r = clamp(level - first, 0, last);
	vec4 t = gs_level_sample(uv, r);
	int w = LODRound == 0.0f ? (lod & 0xFFFF) >> 1 : 0;
	if (w != 0) {
		vec4 t2 = gs_level_sample(uv, min(r + 1, last));
		t += floor((t2 - t) * float(w) / 32768.0f);
	}
	return t;
}
#endif

#if PS_SPRITE_ROWS
// One axis of a sprite as the GS starts its steps along it, from the
// corners' coordinates c (t0, p0, t1, p1; positions in 12.4 from `offset`):
// without levels it divides each corner by Q and, for bilinear taps, moves
// it half a texel first (`unit`: texels a coordinate unit). Returns the
// coordinate at the first pixel the scissor leaves from `lo` (x), the step
// a pixel (y) and that pixel (z).
vec3 sprite_axis(vec4 c, float offset, float unit, float lo)
{
	float q = vs_walk_t1.x;
	GS_PRECISE float t0 = c.x, t1 = c.z;
#if !PS_FST && !SPRITE_LEVELS
	t0 = t0 / q;
	t1 = t1 / q;
#endif
#if PS_LTF && !SPRITE_LEVELS
	t0 = t0 - 0.5f / unit;
	t1 = t1 - 0.5f / unit;
#endif
	float p0 = (c.y - offset) * (1.0f / 16.0f), p1 = (c.w - offset) * (1.0f / 16.0f);
	bool flip = p1 < p0;
	float tMin = flip ? t1 : t0, tMax = flip ? t0 : t1;
	float pMin = flip ? p1 : p0, pMax = flip ? p0 : p1;
	GS_PRECISE float d = (tMax - tMin) / (pMax - pMin);
	float first = max(ceil(pMin), lo);
	GS_PRECISE float t = tMin + (first - pMin) * d;
	return vec3(t, d, first);
}

// The coordinates the GS samples a sprite's pixel at, in sixteenths of a
// texel of level 0 (UV) or of the source's first level (ST, as WH counts
// it): V (or T) from the first row by one float add a row, U (or S) from
// the first group of four by a step of four pixels a group, each lane
// offset from the group's first pixel. Its fixed point keeps 1/65536 of a
// texel of level 0, truncated; with UV, or without levels, it steps in
// that fixed point, else in floats divided by Q at each pixel. A step can
// end a rounding under a texel boundary the interpolant lies on.
vec2 sprite_sixteenths()
{
#if PS_FST
	vec2 unit = vec2(1.0f / 16.0f);  // texels a 12.4 unit
#else
	vec2 unit = WH.xy;  // texels an S or T unit
#endif
	vec2 scale = unit * 65536.0f;
	vec2 pixel = floor(gl_FragCoord.xy * RcpScaleFactor);
	vec3 row = sprite_axis(vs_walk_t0, WindowOffset.y, unit.y, ScissorTop);
	GS_PRECISE float t = row.x;
	int rows = int(pixel.y) - int(row.z);
	for (int i = 0; i < rows; i++)
		t += row.y;
	vec3 col = sprite_axis(vs_walk_c0, WindowOffset.x, unit.x, ScissorLeft);
	int skip = int(col.z) & 3;
	int d = int(pixel.x) - (int(col.z) - skip);
	int groups = d >> 2;
	float lane = float((d & 3) - skip);
#if PS_FST || !SPRITE_LEVELS
	int u = int(trunc(col.x * scale.x)) + int(trunc(col.y * scale.x * lane)) +
		groups * int(trunc(col.y * scale.x * 4.0f));
	return vec2(float(u >> 12), floor(trunc(t * scale.y) / 4096.0f));
#else
	GS_PRECISE float s = col.x + col.y * lane;
	GS_PRECISE float step = col.y * 4.0f;
	for (int i = 0; i < groups; i++)
		s += step;
	float q = vs_walk_t1.x;
	// Truncated in level 0's units, then shifted by the first level: a
	// floor, which below 0 is not a truncation at that level.
	float level = SpriteLevelScale;
	return floor(trunc(vec2(s / q, t / q) * (scale * level)) / (4096.0f * level));
#endif
}
#endif

// A coordinate of the GS texture into the source: into the region a source
// holds alone, or rescaled to a source of another size.
vec2 source_uv(vec2 uv)
{
#if PS_ADJS
	uv.x = (uv.x - STRange.x) * STRange.z;
#else
	uv.x *= STScale.x;
#endif
#if PS_ADJT
	uv.y = (uv.y - STRange.y) * STRange.w;
#else
	uv.y *= STScale.y;
#endif
	return uv;
}

// The texel T, 0-255.
vec4 sample_texel()
{
#if PS_CHANNEL_FETCH != 0
	return channel_fetch();
#elif PS_DEPTH_FMT != 0 && (PS_URBAN_CHAOS_HLE || PS_TALES_OF_ABYSS_HLE)
	// The depth at this pixel, moved by the channel offset as channel
	// fetches are.
	ivec2 last = max(textureSize(TextureSampler, 0) - 1, ivec2(0));
	uint d = raw_depth_at(clamp(ivec2(gl_FragCoord.xy + ChannelShuffleOffset), ivec2(0), last));
#if PS_TALES_OF_ABYSS_HLE
	return trunc(sample_p((d >> 8) & 0xFFu) * 255.0f + 0.05f);
#else
	vec4 t = trunc(sample_p(d & 0xFFu) * 255.0f + 0.05f);
	t.g = min(t.g + min(float((d >> 8) & 0xFFu) * 36.0f, 255.0f), 255.0f);
	return t;
#endif
#elif PS_DEPTH_FMT != 0
	return raw_read();
#else
	// The vertex stage's nudge moved the coordinates with the positions:
	// the GS samples at the pixel itself, so they go back by their own
	// derivatives (a line's steps took them to its own point already).
	float nudge = LineSteps != 0.0f ? 0.0f : VERTEX_NUDGE / 16.0f * NudgeScale;
#if PS_FST
	vec2 uv = t_int.xy - (dFdx(t_int.xy) + dFdy(t_int.xy)) * nudge;
#else
	vec3 stq = t_float.xyw - (dFdx(t_float.xyw) + dFdy(t_float.xyw)) * nudge;
	vec2 uv = stq.xy / stq.z;
#endif
#if WALK_UV
	// The GS truncates S/Q in 16.16 texels: the sixteenth it keeps, whatever
	// the region's move or the sampler's rounding does to it after.
	if (walked && WalkUV.x != 0.0f)
		uv = (floor(trunc(walk_uv * WalkUV * 65536.0f) / 4096.0f) + 0.5f) / (16.0f * WalkUV);
#elif WALK_FST_UV
	// The GS truncates the stepped 16.16 coordinate: its sixteenth, from the
	// middle of which the scale's rounding reaches no boundary; the half
	// texel a bilinear walk started back goes back on (the taps take it).
	if (walked && WalkUV.x != 0.0f) {
		float back = WalkUV.x < 0.0f ? 8.0f : 0.0f;
		uv = (floor(trunc(walk_uv * 65536.0f) / 4096.0f) + 0.5f + back) / 16.0f * abs(WalkUV);
	}
#endif
#if PS_TCOFFSETHACK
	uv += TC_OffsetHack;
#endif
	uv = source_uv(uv);
	// A coordinate on a texel boundary is that texel's, as the GS's fixed
	// point has it, whatever the interpolant's last bit says (a line's ST
	// over Q is the GS's own already).
#if WALK_UV
	// (Unless a target's size rescales them.)
	if (!walked || WalkUV.x == 0.0f || STScale != vec2(1.0f))
		uv += TEXEL_BIAS / max(WH.zw, 1.0f);
#elif WALK_FST_UV
	if (!walked || WalkUV.x == 0.0f)
		uv += TEXEL_BIAS / max(WH.zw, 1.0f);
#else
	uv += TEXEL_BIAS / max(WH.zw, 1.0f);
#endif
#if PS_SPRITE_ROWS
	{
		// Half a sixteenth in: the device's roundings keep the GS's
		// sixteenth (and undo the half texel the bilinear taps take again).
		vec2 v = (sprite_sixteenths() + 0.5f) / 16.0f;
#if PS_LTF && !SPRITE_LEVELS
		v += 0.5f;
#endif
#if PS_FST
		v = v * 16.0f * vs_walk_t1.zw;
#else
		v = v / WH.xy;
#endif
		// A source that holds a region alone takes the coordinate into it,
		// as the interpolated one above.
		uv = source_uv(v);
	}
#endif
#if PS_MANUAL_LOD
#if PS_FST
	return gs_levels_sample(uv, 1.0f);
#else
	return gs_levels_sample(uv, stq.z);
#endif
#elif ONE_TAP
	vec4 t = trunc(sample_c(uv) * 255.0f + 0.05f);
#if PS_RTA_SRC_CORRECTION
	t.a = trunc(sample_c(uv).a * 128.5f + 0.05f);
#endif
	return t;
#else
#if PS_LTF
	vec4 uv4 = uv.xyxy + HalfTexel;
	vec2 dd = fract(uv4.xy * WH.zw);
#if PS_FST == 0
	dd = clamp(dd, vec2(0.0f), vec2(1.0f));
#endif
	// The GS weighs in sixteenths.
	dd = floor(dd * 16.0f);
#else
	vec4 uv4 = uv.xyxy;
	vec2 dd = vec2(0.0f);
#endif
	uv4 = clamp_wrap_uv(uv4);
	vec4 c0 = tap(uv4.xy);
#if PS_LTF
	vec4 c1 = tap(uv4.zy);
	vec4 c2 = tap(uv4.xw);
	vec4 c3 = tap(uv4.zw);
	return gs_lerp(gs_lerp(c0, c1, dd.x), gs_lerp(c2, c3, dd.x), dd.y);
#else
	return c0;
#endif
#endif
#endif
}

vec4 tfx(vec4 T, vec4 C)
{
	// The GS keeps an interpolated colour to 1/128: products take the
	// fraction, sums and the colour as it stands only the whole part.
	vec4 c;
	float Ca = trunc(C.a + COLOUR_BIAS);
#if PS_TFX == 0
	c = trunc(C * T / 128.0f);
#elif PS_TFX == 1
	c = T;
#elif PS_TFX == 2
	c.rgb = trunc(C.rgb * T.rgb / 128.0f) + Ca;
	c.a = T.a + Ca;
#elif PS_TFX == 3
	c.rgb = trunc(C.rgb * T.rgb / 128.0f) + Ca;
	c.a = T.a;
#else
	c = trunc(C + COLOUR_BIAS);
#endif
#if PS_TCC == 0
	c.a = Ca;
#endif
	return min(c, vec4(255.0f));
}

bool atst(vec4 c)
{
	float a = c.a;
#if PS_ATST == 1
	return a <= AREF;
#elif PS_ATST == 2
	return a >= AREF;
#elif PS_ATST == 3
	return abs(a - AREF) <= 0.5f;
#elif PS_ATST == 4
	return abs(a - AREF) >= 0.5f;
#else
	return true;
#endif
}

// 16-bit expansion of a texel half into the four GS channels.
vec4 shuffle_read(vec2 half16)
{
	uint lo = uint(half16.x);
	uint hi = uint(half16.y);
	return vec4(float((lo << 3) & 0xF8u), float(((lo >> 2) & 0x38u) | ((hi << 6) & 0xC0u)),
		float((hi << 1) & 0xF8u), float(hi & 0x80u));
}

// The target's colour in whole steps: 16-bit ones where the colour-clip
// target holds it, else 8-bit.
vec3 target_colour_steps(vec4 rt)
{
#if PS_COLCLIP_HW
	return trunc(rt.rgb * 65535.0f + 0.1f);
#else
	return trunc(rt.rgb * 255.0f + 0.1f);
#endif
}

// The target's colour and alpha as the blend reads them.
vec4 target_for_blend()
{
	vec4 rt = fetch_rt();
#if PS_SHUFFLE && !PS_SHUFFLE_SAME && !PS_READ16_SRC && !(PS_PROCESS_BA == 3 && PS_PROCESS_RG == 3)
	// A shuffle's target holds the 16-bit half it writes.
#if (PS_PROCESS_BA & 2) != 0
	rt = shuffle_read(trunc(rt.ba * 255.0f + 0.1f)) / 255.0f;
#else
	rt = shuffle_read(trunc(rt.rg * 255.0f + 0.1f)) / 255.0f;
#endif
#endif
	vec3 cd = target_colour_steps(rt);
#if PS_RTA_CORRECTION
	float ad = trunc(rt.a * 128.0f + 0.1f) / 128.0f;
#else
	float ad = trunc(rt.a * 255.0f + 0.1f) / 128.0f;
#endif
	return vec4(cd, ad);
}

// The blend's A, B or D by its selector: source, destination or zero.
vec3 blend_colour(int selector, vec3 Cs, vec3 Cd) { return selector == 0 ? Cs : selector == 1 ? Cd : vec3(0.0f); }

// As is the blend's source alpha factor, the target's alpha where that goes
// to the unit; PABE tests the source's own alpha, source_a.
void ps_blend(inout vec4 colour, inout vec4 alpha_blend, float As, float source_a)
{
#if SW_BLEND
	vec4 rt = target_for_blend();
	vec3 Cs = colour.rgb;
	vec3 Cd = rt.rgb;
	vec3 A = blend_colour(PS_BLEND_A, Cs, Cd);
	vec3 B = blend_colour(PS_BLEND_B, Cs, Cd);
#if PS_BLEND_C == 0
	float C = As;
#elif PS_BLEND_C == 1
	float C = rt.a;
#else
	float C = Af;
#endif
	vec3 D = blend_colour(PS_BLEND_D, Cs, Cd);
#if PS_PABE
	if (source_a < 1.0f) {
		alpha_blend.rgb = vec3(0.0f);
		return;
	}
	alpha_blend.rgb = vec3(1.0f);
#endif
#if PS_BLEND_HW == 1 || PS_BLEND_HW == 2
	float Cp = C;
#else
	float Cp = min(C, 1.0f);
#endif
#if PS_BLEND_A == PS_BLEND_B
	colour.rgb = D;
#elif PS_BLEND_MIX == 1
	colour.rgb = (A - B) * Cp + D - 124.0f / 256.0f;
#elif PS_BLEND_MIX == 2
	colour.rgb = (A - B) * Cp + D + 124.0f / 256.0f;
#else
	// The GS shifts the product right: a negative one rounds down, which
	// a wrapping blend keeps.
	colour.rgb = floor((A - B) * C) + D;
#endif
#if PS_BLEND_HW == 1
	alpha_blend.rgb = vec3(C) - max(vec3(1.0f), colour.rgb / 255.0f);
#elif PS_BLEND_HW == 2
	colour.rgb = colour.rgb / (1.0f + C);
#elif PS_BLEND_HW == 3
	alpha_blend.rgb = vec3(Cp) - max(vec3(0.0f), (colour.rgb - 255.0f) / 255.0f);
#endif
#else
#if PS_BLEND_C == 2
	float F = Af;
#else
	float F = As;
#endif
#if PS_BLEND_HW == 1
	colour.rgb = vec3(255.0f);
#elif PS_BLEND_HW == 2
	colour.rgb = vec3(max(F - 1.0f, 0.0f) * 255.0f);
#elif PS_BLEND_HW == 3 && PS_RTA_CORRECTION == 0
	colour.rgb = colour.rgb * 255.0f / max(128.0f, max(colour.r, max(colour.g, colour.b)));
#elif PS_BLEND_HW == 4
	alpha_blend.rgb = vec3(F * 128.0f / 255.0f);
	colour.rgb = vec3(127.5f);
#elif PS_BLEND_HW == 5
	float Fp = F * 128.0f / 255.0f;
	alpha_blend.rgb = vec3(Fp - 0.5f);
	colour.rgb = colour.rgb * Fp;
#elif PS_BLEND_HW == 6
	float Fp = F * 128.0f / 255.0f;
	alpha_blend.rgb = vec3(Fp);
	colour.rgb = colour.rgb * (Fp - 0.5f);
#endif
#endif
}

float dither_value()
{
#if PS_DITHER == 1
	ivec2 p = ivec2(gl_FragCoord.xy * RcpScaleFactor);
#else
	ivec2 p = ivec2(gl_FragCoord.xy);
#endif
	return DitherMatrix[p.y & 3][p.x & 3];
}

// A GS line steps colour, fog and texture coordinates along its major
// axis, one pixel a step, where the device interpolates them at the pixel
// centre's projection on the line: they go to the point of the line in the
// pixel's own column (x-major) or row, by their own derivatives. The
// position's derivatives give the axis and the slope (dx^2 and dy^2 over the
// length squared); native scale only. x: 1 for x-major, y: the slope across
// the major axis, z: the pixel's distance from the projection along it.
vec3 line_step_params()
{
	vec2 P = vs_line - WindowOffset / 16.0f;
	vec2 px = dFdx(P), py = dFdy(P);
	vec2 p = floor(gl_FragCoord.xy);
	if (px.x <= 0.0f && py.y <= 0.0f)
		return vec3(0.0f);
	// Within rounding of 45 degrees the GS steps along x.
	if (px.x >= py.y * (1.0f - 1.0e-5f))
		return vec3(1.0f, px.y / px.x, p.x - P.x);
	return vec3(0.0f, py.x / py.y, p.y - P.y);
}

vec4 line_step(vec4 v, vec3 s)
{
	vec4 gx = dFdx(v), gy = dFdy(v);
	return v + (s.x != 0.0f ? gx + gy * s.y : gy + gx * s.y) * s.z;
}

// A shuffle's colour as the target's channels take it.
vec4 shuffle_write(vec4 colour)
{
#if PS_SHUFFLE && !PS_SHUFFLE_SAME && !PS_READ16_SRC && !(PS_PROCESS_BA == 3 && PS_PROCESS_RG == 3)
	uvec4 s = uvec4(clamp(colour, 0.0f, 255.0f));
	float lo = float(((s.r >> 3) & 0x1Fu) | ((s.g << 2) & 0xE0u));
	float hi = float(((s.g >> 6) & 3u) | ((s.b >> 1) & 0x7Cu) | (s.a & 0x80u));
#if (PS_PROCESS_BA & 1) != 0
	colour.ba = vec2(lo, hi);
#else
	colour.rg = vec2(lo, hi);
#endif
#elif PS_SHUFFLE && PS_SHUFFLE_SAME
#if (PS_PROCESS_BA & 1) != 0
	colour = vec4(float((uint(colour.b) & 0x7Fu) | (uint(colour.a) & 0x80u)));
#else
	colour.ga = colour.rg;
#endif
#elif PS_SHUFFLE && PS_READ16_SRC
	uvec4 s = uvec4(clamp(colour, 0.0f, 255.0f));
	colour.rb = vec2(float((s.r >> 3) | (((s.g >> 3) & 7u) << 5)));
	colour.ga = vec2(float((s.g >> 6) | ((s.b >> 3) << 2) | (uint(round(TA.x * 255.0f)) & 0x80u)));
#elif PS_SHUFFLE && PS_SHUFFLE_ACROSS
#if PS_PROCESS_BA == 3 && PS_PROCESS_RG == 3
	colour = colour.barg;
#elif (PS_PROCESS_BA & 1) != 0
	colour = vec4(colour.b, colour.a, colour.b, colour.a);
#else
	colour = vec4(colour.r, colour.g, colour.r, colour.g);
#endif
#endif
	return colour;
}

// The dither and the colour's clamp or wrap to the frame's steps.
void colour_steps(inout vec4 colour, float As)
{
#if PS_DITHER != 0
	float dv = dither_value();
#if PS_DITHER_ADJUST
	float Fd = PS_BLEND_C == 2 ? Af : As;
	if (Fd != 0.0f)
		dv *= min(1.0f / Fd, 1.0f);
#endif
#if PS_ROUND_INV
	colour.rgb -= dv;
#else
	colour.rgb += dv;
#endif
#endif

#if CLAMP_STEP
#if PS_DST_FMT == 2 && PS_BLEND_MIX == 0 && PS_ROUND_INV
	colour.rgb += 7.0f;
#endif
#if !PS_COLCLIP && !PS_COLCLIP_HW
	colour.rgb = clamp(colour.rgb, 0.0f, 255.0f);
#endif
	// Through int: a wrapping colour may be below zero.
#if PS_DST_FMT == 2 && (PS_BLEND_MIX == 0 || PS_DITHER != 0)
	colour.rgb = vec3(uvec3(ivec3(colour.rgb)) & 0xF8u);
#elif PS_COLCLIP || PS_COLCLIP_HW
	colour.rgb = vec3(uvec3(ivec3(colour.rgb)) & 0xFFu);
#endif
#elif PS_DST_FMT == 2 && PS_BLEND_MIX == 0 && PS_BLEND_HW == 0
	colour.rgb = vec3(uvec3(colour.rgb) & 0xF8u);
#endif
}

void ps_main()
{
	vec4 C = vs_c;
	t_float = vs_t_float;
	t_int = vs_t_int;
	if (LineSteps != 0.0f) {
		vec3 steps = line_step_params();
		C = line_step(C, steps);
		t_float = line_step(t_float, steps);
		t_int = line_step(t_int, steps);
	}
#if PS_AA1 == 1 || PS_LINE_WALK
	line_ends = walk_ends();
#elif PS_AA1 != 0
	line_ends = edge_ends();
#endif
#if WALK_STEPS
	walk_steps(C);
#endif
	float fog = t_float.z;
	float depth = gl_FragCoord.z;
#if PS_SPAN_START && PS_ZEXACT && PS_AA1 == 0 && !PS_LINE_WALK
	if (left_of_span())
		discard;
#endif
#define FRINGE_BAND_DEPTH ((PS_AA1 == 2 || PS_AA1 == 3) && PS_ZEXACT)
#if FRINGE_BAND_DEPTH
	// An AA1 fringe pixel lies outside its triangle's plane: it takes its
	// edge's depth, which the band carries.
	float band_depth = floor((depth - (dFdx(depth) + dFdy(depth)) * (VERTEX_NUDGE / 16.0f * NudgeScale)) *
		exp2(32.0f)) * exp2(-32.0f);
	bool fringe = vs_interior == 0u;
#endif
#if PS_ZINT
	ivec2 zpixel = ivec2(gl_FragCoord.xy);
	uint zword = zint_word();
#if FRINGE_BAND_DEPTH
	if (fringe)
		zword = uint(clamp(double(band_depth) * 4294967296.0lf, 0.0lf, 4294967295.0lf));
#endif
	uint zstored = imageLoad(DepthWords, zpixel).x;
	bool zkeep = false;
#if PS_ZINT == 2
	if (zword < zstored)
		discard;
#elif PS_ZINT == 3
	if (zword <= zstored)
		discard;
#endif
	depth = word_depth(zword);
#elif PS_ZEXACT
	depth = exact_depth();
#if FRINGE_BAND_DEPTH
	if (fringe)
		depth = band_depth;
#endif
#elif PS_ZFLOOR
	// The vertex stage moves every position up and left by VERTEX_NUDGE 12.4
	// units, and the depth plane with it: the GS's depth is that of the pixel
	// itself, so the plane goes back before the truncation.
	depth -= (dFdx(depth) + dFdy(depth)) * (VERTEX_NUDGE / 16.0f * NudgeScale);
	depth = floor(depth * exp2(32.0f)) * exp2(-32.0f);
#endif
#if CLAMPS_DEPTH
	// The test here sees the depth the fixed-function test would, as the
	// GS's walk clamps it.
	depth = clamp(depth, 0.0f, 1.0f);
#endif
#if PS_ZTST == 2 && !PS_ZINT
	if (depth < stored_depth())
		discard;
#elif PS_ZTST == 3 && !PS_ZINT
	if (depth <= stored_depth())
		discard;
#endif
#if PS_SCANMSK & 2
	if ((int(gl_FragCoord.y) & 1) == (PS_SCANMSK & 1))
		discard;
#endif
#if PS_DATE == 5 || PS_DATE == 6
#if PS_WRITE_RG
	float rt_a = fetch_rt().g;
#else
	float rt_a = fetch_rt().a;
#endif
#if PS_RTA_CORRECTION
	const float threshold = 254.5f / 255.0f;
#else
	const float threshold = 127.5f / 255.0f;
#endif
#if PS_DATE == 5
	if (rt_a > threshold)
		discard;
#else
	if (rt_a < threshold)
		discard;
#endif
#endif
#if PS_DATE == 3
	if (draw_primitive_id() > texelFetch(img_prim_min, ivec2(gl_FragCoord.xy), 0).r)
		discard;
#endif

#if NEEDS_TEX
	vec4 T = sample_texel();
#if PS_SHUFFLE && !PS_SHUFFLE_SAME && !PS_READ16_SRC && !(PS_PROCESS_BA == 3 && PS_PROCESS_RG == 3)
	T = shuffle_read((PS_PROCESS_BA & 1) != 0 ? T.ba : T.rg);
	if (T.a >= 128.0f)
		T.a = TA.y * 255.0f;
	else
		T.a = (PS_AEM == 0 || any(notEqual(uvec3(T.rgb) & 0xF8u, uvec3(0u)))) ? TA.x * 255.0f : 0.0f;
#endif
#else
	vec4 T = vec4(0.0f);
#endif
	vec4 colour = tfx(T, C);
#if PS_FOG
	colour.rgb = trunc(FogColor + (colour.rgb - FogColor) * fog * 255.0f / 256.0f);
#endif

#if PS_AA1 != 0
	// The GS writes its coverage as alpha: 128 inside a triangle.
	float coverage = 128.0f;
#if PS_AA1 == 1
	if (!line_coverage(coverage))
		discard;
#else
	if (vs_interior == 0u ? !edge_coverage(coverage) : !inside_fill())
		discard;
#endif
#if PS_ABE
	if (floor(colour.a) == 128.0f)
		colour.a = coverage;
#else
	colour.a = coverage;
#endif
#elif PS_FIXED_ONE_A
	colour.a = 128.0f;
#endif
#if PS_LINE_WALK
	// A plain line draws the pixel of each step of the walk, nothing else.
	int walk_pn, walk_n, walk_err, walk_g;
	if (!line_walk(walk_pn, walk_n, walk_err, walk_g) || walk_pn != walk_n)
		discard;
#endif

	bool atst_pass = atst(colour);
#if PS_AFAIL == 0 && PS_ATST != 0
	if (!atst_pass)
		discard;
#endif

	vec4 alpha_blend;
#if SW_AD_TO_HW
	alpha_blend = vec4(fetch_rt().a * 255.0f / 128.0f);
#else
	alpha_blend = vec4(colour.a / 128.0f);
#endif
	float As = alpha_blend.a;
	float source_a = colour.a / 128.0f;

#if PS_DST_FMT == 2
	colour.a = (PS_FBA != 0 || colour.a >= 128.0f) ? 128.0f : 0.0f;
#elif PS_FBA
	if (colour.a < 128.0f)
		colour.a += 128.0f;
#endif

#if PS_DATE == 1 || PS_DATE == 2
	// The primitive id of the first pixel that fails the destination test.
#if PS_DATE == 1
	bool first = colour.a > 127.5f;
#else
	bool first = colour.a < 127.5f;
#endif
#if PS_AFAIL >= 2
	// A pixel that fails the alpha test keeps the frame's alpha.
	first = first && atst_pass;
#endif
	SV_Target0 = vec4(first ? draw_primitive_id() : 2147483647.0f);
	return;
#else

	ps_blend(colour, alpha_blend, As, source_a);

	colour = shuffle_write(colour);
	colour_steps(colour, As);

#if PS_FBMASK
	vec4 rt = fetch_rt();
	uvec3 rt_c = uvec3(target_colour_steps(rt));
#if PS_RTA_CORRECTION
	uint rt_a2 = uint(round(rt.a * 128.0f));
#else
	uint rt_a2 = uint(round(rt.a * 255.0f));
#endif
	uvec4 merged = (uvec4(max(colour, 0.0f)) & ~FbMask) | (uvec4(rt_c, rt_a2) & FbMask);
	colour = vec4(merged);
#endif

#if PS_AFAIL == 4
	alpha_blend.a = atst_pass ? 1.0f : 0.0f;
#endif

	vec4 out_c;
#if PS_RTA_CORRECTION
	out_c.a = colour.a / 128.0f;
#else
	out_c.a = colour.a / 255.0f;
#endif
#if PS_COLCLIP_HW
	out_c.rgb = colour.rgb / 65535.0f;
#else
	out_c.rgb = colour.rgb / 255.0f;
#endif

	// Alpha-test failures that keep part of the target.
#if PS_AFAIL == 2
	if (!atst_pass)
		out_c = fetch_rt();
#elif PS_AFAIL == 3 || PS_AFAIL == 5
	if (!atst_pass)
		out_c.a = fetch_rt().a;
#endif
#if (PS_AFAIL == 1 || PS_AFAIL == 5) && !PS_NO_COLOR && PS_ZINT
	if (!atst_pass) {
		depth = word_depth(zstored);
		zkeep = true;
	}
#elif (PS_AFAIL == 1 || PS_AFAIL == 5) && !PS_NO_COLOR
	if (!atst_pass)
		depth = stored_depth();
#endif

#if !PS_NO_COLOR
	SV_Target0 = out_c;
#if !PS_NO_COLOR1
	SV_Target1 = alpha_blend;
#endif
#endif
#endif // date 1, 2

#if PS_DATE != 1 && PS_DATE != 2
#if PS_ZCLAMP
	depth = min(depth, MaxDepthPS);
#endif
#if PS_AA1 == 3
	// The fringe tests depth and keeps what is there.
	if (vs_interior == 0u) {
#if PS_ZINT
		depth = word_depth(zstored);
		zkeep = true;
#else
		depth = stored_depth();
#endif
	}
#endif
#if WRITES_DEPTH
	gl_FragDepth = depth;
#endif
#if PS_ZINT && PS_ZINT_WRITE
	// Last: nothing after this rejects the fragment.
	if (!zkeep)
		imageStore(DepthWords, zpixel, uvec4(zword));
#endif
#if DEPTH_FEEDBACK_SUPPORT == 2 && SW_DEPTH && PS_NO_COLOR1
	SV_Target1_depth = depth;
#endif
#endif
}
