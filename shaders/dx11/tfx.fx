// The hardware-draw shaders for Direct3D 11: the vertex stage ("vs_main"),
// the expanding vertex stage that pulls its vertices from buffers and makes
// the triangles of points, lines, sprites and antialiased triangles itself
// ("vs_main_expand"), and the pixel stage ("ps_main"). Every feature is a
// compile-time branch on its VS_* or PS_* macro. Colours run 0-255 and alpha
// 128 is 1.0, as on the GS.

// 12.4 units every position moves up and left, so that a coordinate on a
// pixel boundary rounds as the GS rounds it.
#define VERTEX_NUDGE 0.05f
// Below the GS colour's last bit: an interpolant a rounding short of a
// whole colour is that colour.
#define COLOUR_BIAS (1.0f / 1024.0f)
// Of a texel: lifts an interpolant a rounding short of a texel boundary
// onto it, yet leaves the GS's coordinates just under one where they are
// (a sprite's UV steps put some 1/2048 of a texel under a sixteenth, which
// a 1/1024 bias carried into the next bilinear weight).
#define TEXEL_BIAS (1.0f / 32768.0f)

#ifndef VS_TME
#define VS_TME 1
#endif
#ifndef VS_FST
#define VS_FST 0
#endif
#ifndef VS_IIP
#define VS_IIP 0
#endif
#ifndef VS_EXPAND
#define VS_EXPAND 0
#endif

#ifndef PS_HAS_CONSERVATIVE_DEPTH
#define PS_HAS_CONSERVATIVE_DEPTH 0
#endif
#ifndef PS_DEPTH_FEEDBACK_SUPPORT
#define PS_DEPTH_FEEDBACK_SUPPORT 0
#endif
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
#ifndef PS_AEM
#define PS_AEM 0
#endif
#ifndef PS_TFX
#define PS_TFX 0
#endif
#ifndef PS_TCC
#define PS_TCC 1
#endif
#ifndef PS_DATE
#define PS_DATE 0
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
#ifndef PS_IIP
#define PS_IIP 0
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
#ifndef PS_FBMASK
#define PS_FBMASK 0
#endif
#ifndef PS_LTF
#define PS_LTF 0
#endif
#ifndef PS_TCOFFSETHACK
#define PS_TCOFFSETHACK 0
#endif
#ifndef PS_POINT_SAMPLER
#define PS_POINT_SAMPLER 0
#endif
#ifndef PS_REGION_RECT
#define PS_REGION_RECT 0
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
#ifndef PS_CHANNEL_FETCH
#define PS_CHANNEL_FETCH 0
#endif
#ifndef PS_TALES_OF_ABYSS_HLE
#define PS_TALES_OF_ABYSS_HLE 0
#endif
#ifndef PS_URBAN_CHAOS_HLE
#define PS_URBAN_CHAOS_HLE 0
#endif
#ifndef PS_DST_FMT
#define PS_DST_FMT 0
#endif
#ifndef PS_DEPTH_FMT
#define PS_DEPTH_FMT 0
#endif
#ifndef PS_PAL_FMT
#define PS_PAL_FMT 0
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
#ifndef PS_COLCLIP
#define PS_COLCLIP 0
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
#ifndef PS_ZCLAMP
#define PS_ZCLAMP 0
#endif
#ifndef PS_ZFLOOR
#define PS_ZFLOOR 0
#endif
#ifndef PS_SCANMSK
#define PS_SCANMSK 0
#endif
#ifndef PS_AUTOMATIC_LOD
#define PS_AUTOMATIC_LOD 0
#endif
#ifndef PS_MANUAL_LOD
#define PS_MANUAL_LOD 0
#endif
#ifndef PS_TEX_IS_FB
#define PS_TEX_IS_FB 0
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
#ifndef PS_AA1
#define PS_AA1 0
#endif
#ifndef PS_LINE_WALK
#define PS_LINE_WALK 0
#endif
// AA1 and walked draws clamp depth instead of clipping it: the fragment's
// own depth may lie outside [0, 1], and the clamped one above it.
#define CLAMPS_DEPTH (PS_AA1 != 0 || PS_LINE_WALK)
#ifndef PS_SPRITE_ROWS
#define PS_SPRITE_ROWS 0
#endif
// Sprite steps as the GS takes them where the draw has levels (the
// shader's, or one level read alone: sprite_rows 2): ST divided by Q at
// each pixel, the bilinear half texel taken at the level read.
#define SPRITE_LEVELS (PS_SPRITE_ROWS == 2)
#ifndef PS_ABE
#define PS_ABE 0
#endif
#ifndef PS_ANISOTROPIC_FILTERING
#define PS_ANISOTROPIC_FILTERING 0
#endif
#ifndef PS_ROV_COLOR
#define PS_ROV_COLOR 0
#endif
#ifndef PS_ROV_DEPTH
#define PS_ROV_DEPTH 0
#endif
#ifndef PS_ZINT
#define PS_ZINT 0
#endif
#ifndef PS_ZINT_WRITE
#define PS_ZINT_WRITE 0
#endif

// Colour is interpolated when the stage's selector asks for it; the
// renderer sets both selectors alike.
#if (defined(VERTEX_SHADER) && VS_IIP != 0) || (defined(PIXEL_SHADER) && PS_IIP != 0)
#define COLOUR_INTERPOLATION
#else
#define COLOUR_INTERPOLATION nointerpolation
#endif

struct VS_OUTPUT
{
	float4 p : SV_Position;
	float4 t : TEXCOORD0;  // ST minus offset, fog factor, Q
	float4 ti : TEXCOORD2; // normalised UV, then integral UV or ST / TextureScale
	COLOUR_INTERPOLATION float4 c : COLOR0;
	nointerpolation uint interior : TEXCOORD4;
	float2 line_xy : TEXCOORD5;  // the vertex's own position in pixels (line steps)
	// The primitive's Z_32 word, for the pixel stage's test against the
	// depth target's words (points and sprites: one Z a primitive).
	nointerpolation uint z : TEXCOORD6;
	// What the pixel stage needs to find the GS's pixels of an antialiased
	// walk: the 12.4 positions of a line's two ends (aa1_a) and its first
	// vertex's index (aa1_b.x), or of a triangle's vertices in the order the
	// GS walks its edges (aa1_a, then aa1_b.xy) with the edge (aa1_b.z) and
	// the winding (aa1_b.w).
	nointerpolation int4 aa1_a : TEXCOORD7;
	nointerpolation int4 aa1_b : TEXCOORD8;
	// A line's (or an AA1 triangle edge's) two ends for the pixel stage's
	// steps along its walk: colour (walk_c0, walk_c1), and texture
	// coordinates as the pixel stage reads them, Q and fog in 0-255
	// (walk_t0, walk_t1); a sprite's corners (walk_c0, walk_t0, walk_t1:
	// sprite_sixteenths).
	nointerpolation float4 walk_c0 : TEXCOORD9;
	nointerpolation float4 walk_c1 : TEXCOORD10;
	nointerpolation float4 walk_t0 : TEXCOORD11;
	nointerpolation float4 walk_t1 : TEXCOORD12;
};

#ifdef VERTEX_SHADER

cbuffer cb0 : register(b0)
{
	float2 VertexScale;
	float2 VertexOffset;
	float2 TextureScale;
	float2 TextureOffset;
	float2 PointSize;
	uint MaxDepth;
	float LineAA1Width;
};

struct VS_INPUT
{
	float2 st : TEXCOORD0;
	uint4 c : COLOR0;
	float q : TEXCOORD1;
	uint2 p : POSITION0;
	uint z : POSITION1;
	uint2 uv : TEXCOORD2;
	float4 f : COLOR1;
};

struct GSVertex
{
	float2 st;
	float4 rgba;
	float q;
	float2 xy;
	uint z;
	float2 uv;
	float fog;
};

// Position, depth (z, clamped) and the values the pixel stage interpolates.
VS_OUTPUT emit_at(GSVertex v, float z, uint interior)
{
	VS_OUTPUT o;
	// Direct3D's Y runs up in clip space, so the Y scale and offset flip.
	float2 p = (v.xy - VERTEX_NUDGE) * float2(VertexScale.x, -VertexScale.y) - float2(VertexOffset.x, -VertexOffset.y);
	float depth = z * exp2(-32.0f);
	o.p = float4(p, depth, 1.0f);
#if VS_TME
	o.t = float4(v.st - TextureOffset, v.fog, v.q);
	o.ti.xy = (v.uv - TextureOffset) * TextureScale;
#if VS_FST
	o.ti.zw = v.uv - TextureOffset;
#else
	o.ti.zw = (v.st - TextureOffset) / TextureScale;
#endif
#else
	o.t = float4(0.0f, 0.0f, v.fog, 1.0f);
	o.ti = float4(0.0f, 0.0f, 0.0f, 0.0f);
#endif
	o.c = v.rgba;
	o.interior = interior;
	o.line_xy = v.xy / 16.0f;
	o.z = min(v.z, MaxDepth);
	o.aa1_a = int4(0, 0, 0, 0);
	o.aa1_b = int4(0, 0, 0, 0);
	o.walk_c0 = o.walk_c1 = o.walk_t0 = o.walk_t1 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	return o;
}

VS_OUTPUT emit(GSVertex v, uint interior)
{
	return emit_at(v, float(min(v.z, MaxDepth)), interior);
}

#if VS_EXPAND == 0

VS_OUTPUT vs_main(VS_INPUT input)
{
	GSVertex v;
	v.st = input.st;
	v.rgba = float4(input.c);
	v.q = input.q;
	v.xy = float2(input.p);
	v.z = input.z;
	v.uv = float2(input.uv);
	v.fog = input.f.x;
	return emit(v, 1u);
}

#else

cbuffer cb1 : register(b1)
{
	uint BaseVertex;
	uint BaseIndex;
	uint ExpandPad0;
	uint ExpandPad1;
};

struct RawVertex
{
	float2 ST;
	uint RGBA;
	float Q;
	uint XY;
	uint Z;
	uint UV;
	uint FOG;
};

StructuredBuffer<RawVertex> VertexBuffer : register(t0);
// Structured, as the device makes the buffer and its view (4-byte stride).
StructuredBuffer<uint> IndexBuffer : register(t5);

// Reads stay inside the bound buffer: an id past its end takes the last
// vertex.
GSVertex load_vertex(uint index)
{
	uint count, stride;
	VertexBuffer.GetDimensions(count, stride);
	RawVertex raw = VertexBuffer[min(BaseVertex + index, max(count, 1u) - 1u)];
	GSVertex v;
	v.st = raw.ST;
	v.rgba = float4(uint4(raw.RGBA, raw.RGBA >> 8, raw.RGBA >> 16, raw.RGBA >> 24) & 0xFFu);
	v.q = raw.Q;
	v.xy = float2(float(raw.XY & 0xFFFFu), float(raw.XY >> 16));
	v.z = raw.Z;
	v.uv = float2(float(raw.UV & 0xFFFFu), float(raw.UV >> 16));
	v.fog = float(raw.FOG & 0xFFu) / 255.0f;
	return v;
}

// 16-bit indices two to a word; an odd index takes the high half.
uint load_index(uint i)
{
	uint at = BaseIndex + i;
	uint words, stride;
	IndexBuffer.GetDimensions(words, stride);
	uint word = IndexBuffer[min(at >> 1, max(words, 1u) - 1u)];
	return (at & 1u) != 0u ? word >> 16 : word & 0xFFFFu;
}

#if VS_EXPAND == 4 || VS_EXPAND == 5
// A line end's (or a triangle edge end's) texture coordinates as the pixel
// stage steps them (UV in the GS's texels, or ST), Q and fog in 0-255.
float4 walk_texcoords(GSVertex v)
{
#if !VS_TME
	float2 t = float2(0.0f, 0.0f);
	v.q = 1.0f;
#elif VS_FST
	// The GS's texels: the steps round as its own.
	float2 t = v.uv / 16.0f;
#else
	float2 t = v.st - TextureOffset;
#endif
	return float4(t, v.q, round(v.fog * 255.0f));
}
#endif

#if VS_EXPAND == 4 || VS_EXPAND == 5
// A corner of the band in which the pixel stage finds the pixels the GS walks
// along a to b: from a pixel and a half before a's major coordinate to as far
// past b's, `side` (-1 or 1) `margin` pixels across. The attributes follow the
// edge and stay the same across it: the GS takes a walk pixel's from the
// point of the edge at its major coordinate.
VS_OUTPUT emit_band(GSVertex a, GSVertex b, bool atB, float side, float margin)
{
	float2 d = b.xy - a.xy;
	bool xMajor = abs(d.x) >= abs(d.y);
	float dM = xMajor ? d.x : d.y;
	GSVertex r = atB ? b : a;
	float z = float(r.z);
	if (dM != 0.0f) {
		float t = (atB ? 1.0f : 0.0f) + (atB ? 24.0f : -24.0f) / abs(dM);
		r.st = lerp(a.st, b.st, t);
		r.rgba = lerp(a.rgba, b.rgba, t);
		r.q = lerp(a.q, b.q, t);
		r.xy = lerp(a.xy, b.xy, t);
		r.uv = lerp(a.uv, b.uv, t);
		r.fog = lerp(a.fog, b.fog, t);
		z = lerp(float(a.z), float(b.z), t);
		if (xMajor)
			r.xy.y += side * margin * 16.0f;
		else
			r.xy.x += side * margin * 16.0f;
	}
	// A sloped depth goes on past the ends, out of range too (the device
	// clips it there): clamped at a corner it would bend the depth of every
	// pixel between. One depth along the edge clamps as a vertex's does.
	return emit_at(r, a.z != b.z ? z : clamp(z, 0.0f, float(MaxDepth)), 0u);
}
#endif

VS_OUTPUT vs_main_expand(uint id : SV_VertexID)
{
#if VS_EXPAND == 1
	GSVertex v = load_vertex(id >> 2);
	if ((id & 1u) != 0u)
		v.xy.x += PointSize.x;
	if ((id & 2u) != 0u)
		v.xy.y += PointSize.y;
	return emit(v, 1u);
#elif VS_EXPAND == 2
	uint vid = id >> 2;
	bool bottom = (id & 2u) != 0u;
	bool right = (id & 1u) != 0u;
	GSVertex v = load_vertex(vid);
	GSVertex other = load_vertex(bottom ? (vid == 0u ? 0u : vid - 1u) : vid + 1u);
	float2 p_bottom = bottom ? v.xy : other.xy;
	float2 p_top = bottom ? other.xy : v.xy;
	float2 dir = (p_bottom - p_top) / 16.0f;
	dir = length(dir) > 0.0f ? normalize(dir) : float2(1.0f, 0.0f);
	float2 expansion = float2(-dir.y, dir.x);
	float2 move = expansion * PointSize * 0.5f;
	v.xy += right ? move : -move;
	return emit(v, 1u);
#elif VS_EXPAND == 4
	// The line's first end (a) and its second (b), whose walk the pixel
	// stage repeats over a band around it.
	uint vid = id >> 2;
	bool atB = (id & 2u) != 0u;
	GSVertex v = load_vertex(vid);
	GSVertex other = load_vertex(atB ? (vid == 0u ? 0u : vid - 1u) : vid + 1u);
	GSVertex a = atB ? other : v;
	GSVertex b = atB ? v : other;
	VS_OUTPUT o = emit_band(a, b, atB, (id & 1u) != 0u ? 1.0f : -1.0f, 2.0f * LineAA1Width);
	o.aa1_a = int4(a.xy, b.xy);
	// The line's depth record lies at its first vertex's index.
	o.aa1_b = int4(int(atB ? (vid == 0u ? 0u : vid - 1u) : vid), 0, 0, 0);
#if VS_IIP == 0
	// A flat line takes its second vertex's colour, at every corner.
	o.c = b.rgba;
#endif
	o.walk_c0 = a.rgba;
	o.walk_c1 = b.rgba;
	o.walk_t0 = walk_texcoords(a);
	o.walk_t1 = walk_texcoords(b);
	return o;
#elif VS_EXPAND == 3
	uint pair = id >> 1;
	// Each corner starts from the pair's bottom-right vertex.
	GSVertex v = load_vertex((pair & ~1u) + 1u);
	GSVertex tl = load_vertex(pair & ~1u);
	GSVertex br = v;
	if ((id & 1u) != 0u) {
		v.xy.x = tl.xy.x;
		v.st.x = tl.st.x;
		v.uv.x = tl.uv.x;
	}
	if ((id & 2u) != 0u) {
		v.xy.y = tl.xy.y;
		v.st.y = tl.st.y;
		v.uv.y = tl.uv.y;
	}
	VS_OUTPUT o = emit(v, 1u);
	// Both corners' coordinates with their positions, for the pixel
	// stage's steps along the rows and columns.
#if VS_FST
	o.walk_c0 = float4(tl.uv.x, tl.xy.x, br.uv.x, br.xy.x);
	o.walk_t0 = float4(tl.uv.y, tl.xy.y, br.uv.y, br.xy.y);
#else
	o.walk_c0 = float4(tl.st.x, tl.xy.x, br.st.x, br.xy.x);
	o.walk_t0 = float4(tl.st.y, tl.xy.y, br.st.y, br.xy.y);
#endif
	o.walk_t1 = float4(br.q, 0.0f, TextureScale);
	return o;
#else
	// Seven triangles a triangle: itself, then a band around each of its
	// edges in the order the GS walks them (0-1, 0-2, 1-2 of the vertices
	// sorted by Y), in which the pixel stage finds the edge's pixels.
	uint tri = id / 21u;
	int role = int(id % 21u);
	GSVertex in_v[3];
	[unroll] for (int i = 0; i < 3; i++)
		in_v[i] = load_vertex(load_index(tri * 3u + uint(i)));
	static const int kOrders[24] = {0, 1, 2, 1, 0, 2, 0, 1, 2, 1, 2, 0, 0, 2, 1, 0, 1, 2, 2, 0, 1, 2, 1, 0};
	int order = (in_v[1].xy.y < in_v[0].xy.y ? 1 : 0) | (in_v[2].xy.y < in_v[0].xy.y ? 2 : 0) |
		(in_v[2].xy.y < in_v[1].xy.y ? 4 : 0);
	GSVertex v[3];
	[unroll] for (int j = 0; j < 3; j++)
		v[j] = in_v[kOrders[order * 3 + j]];
	float2 d01 = (v[1].xy - v[0].xy) / 16.0f;
	float2 d02 = (v[2].xy - v[0].xy) / 16.0f;
	precise float cross_yx = d01.y * d02.x;
	precise float cross_xy = d01.x * d02.y;
	precise float cross = cross_yx - cross_xy;
	if (role < 3) {
		// The fill keeps the pixels inside the GS's own edge functions.
		VS_OUTPUT f = emit(in_v[role], 1u);
		f.aa1_a = int4(v[0].xy, v[1].xy);
		f.aa1_b = int4(v[2].xy, 3, cross < 0.0f ? 1 : 0);
		return f;
	}
	int e = (role - 3) / 6;
	int pos = (role - 3) % 6;
	GSVertex a = v[e == 2 ? 1 : 0];
	GSVertex b = v[e == 0 ? 1 : 2];
	// The GS walks no edge of a triangle without area.
	if (cross == 0.0f || (v[0].xy.y == v[1].xy.y && v[1].xy.y == v[2].xy.y))
		return emit(a, 0u);
	bool atB = pos == 2 || pos >= 4;
	VS_OUTPUT o = emit_band(a, b, atB, (pos & 1) != 0 ? 1.0f : -1.0f, 2.0f);
	o.aa1_a = int4(v[0].xy, v[1].xy);
	o.aa1_b = int4(v[2].xy, e, cross < 0.0f ? 1 : 0);
	// The edge's ends, from which the pixel stage steps a fringe pixel's
	// attributes as the GS walks the edge.
	o.walk_c0 = a.rgba;
	o.walk_c1 = b.rgba;
	o.walk_t0 = walk_texcoords(a);
	o.walk_t1 = walk_texcoords(b);
	return o;
#endif
}

#endif // VS_EXPAND

#endif // VERTEX_SHADER

#ifdef PIXEL_SHADER

// Derived conditions.
#define SW_BLEND (PS_BLEND_A != 0 || PS_BLEND_B != 0 || PS_BLEND_D != 0)
#define SW_AD_TO_HW (PS_BLEND_C == 1 && PS_A_MASKED != 0)
#define SW_DEPTH (PS_AFAIL == 1 || PS_AFAIL == 5 || PS_ZTST == 2 || PS_ZTST == 3 || PS_AA1 == 3)
#define WRITES_DEPTH (PS_ZFLOOR != 0 || PS_ZCLAMP != 0 || SW_DEPTH || PS_ZINT_WRITE != 0)
#define NEEDS_TEX (PS_TFX != 4)
#define ONE_TAP (PS_LTF == 0 && PS_AEM_FMT == 0 && PS_PAL_FMT == 0 && PS_REGION_RECT == 0 && PS_WMS < 2 && PS_WMT < 2)
#define CLAMP_STEP (SW_BLEND || PS_DITHER != 0 || PS_FBMASK != 0)
// A line's ST over Q is the GS's own, stepped along its walk, taken to the
// middle of the GS's sixteenth of a texel of its texture (WalkUV: its size;
// 0 with a texture offset, which keeps the band's), where no later step
// reaches a boundary (UV has a walk of its own below).
#define WALK_UV ((PS_AA1 != 0 || PS_LINE_WALK) && NEEDS_TEX && !PS_FST && !PS_TCOFFSETHACK)
// UV stepped in the GS's texels, taken into the source's units at the middle
// of the GS's sixteenth of a texel (WalkUV; 0 with a texture offset, which
// keeps the band's; negative where bilinear without levels steps from the
// taps' centres, half a texel back).
#define WALK_FST_UV ((PS_AA1 != 0 || PS_LINE_WALK) && NEEDS_TEX && PS_FST && !PS_TCOFFSETHACK)
#define WALK_TEX (NEEDS_TEX || PS_FOG)
#define SHUFFLE_16 (PS_SHUFFLE && !PS_SHUFFLE_SAME && !PS_READ16_SRC && !(PS_PROCESS_BA == 3 && PS_PROCESS_RG == 3))
#define DEPTH_COPY_OUTPUT (PS_DEPTH_FEEDBACK_SUPPORT == 2 && SW_DEPTH && PS_NO_COLOR1)

cbuffer cb0 : register(b0)
{
	float3 FogColor;
	float AREF;
	float4 WH;
	float2 TA;
	float MaxDepthPS;
	float Af;
	uint4 FbMask;
	float4 HalfTexel;
	float4 MinMax;
	float4 LODParams;
	float4 STRange;
	int4 ChannelShuffle;
	float2 ChannelShuffleOffset;
	float2 TC_OffsetHack;
	float2 STScale;
	float2 WindowOffset;
	float4 DitherMatrix[4];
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
	float2 WalkUV;  // a walked line's UV: GS texels into the vertex stage's units (< 0: half a texel back), 0 for the band's; ST: the GS texture's size
};

Texture2D Texture : register(t0);
Texture2D Palette : register(t1);
Texture2D RtTexture : register(t2);
Texture2D PrimMinTexture : register(t3);
Texture2D DepthTexture : register(t4);
SamplerState TextureSampler : register(s0);
#if PS_ROV_COLOR
RasterizerOrderedTexture2D<float4> RovColor : register(u0);
#endif
#if PS_ROV_DEPTH
RasterizerOrderedTexture2D<float> RovDepth : register(u1);
#endif

struct PS_INPUT
{
	VS_OUTPUT v;
	uint prim : SV_PrimitiveID;
};

#if PS_ZEXACT || (PS_DATE >= 1 && PS_DATE <= 3)
cbuffer cb1 : register(b1)
{
	uint PlaneBase;   // the draw's first plane in the buffer
	uint PlaneFirst;  // this call's first triangle among them
	uint PlaneBaseAA1;   // AA1 triangles (the vertex stage keeps the two
	uint PlaneFirstAA1;  // above): the same (lines: the first record, in the first);
	                     // other draws: this call's first primitive
};
#endif

#if PS_DATE >= 1 && PS_DATE <= 3
// This primitive's number in the whole draw. Each call numbers its own from
// 0, and a draw split into calls (a copy before each batch) must compare the
// ids of the one call that marked the first failing pixels.
float draw_primitive_id(uint prim)
{
#if PS_AA1 >= 2
	// Seven triangles a GS triangle.
	return float(PlaneFirstAA1 * 7u + prim);
#else
	return float(PlaneFirstAA1 + prim);
#endif
}
#endif

#if PS_ZEXACT
// Each triangle's depth plane as the software rasterizer sets it up (the
// renderer's HWDepthPlane), found by the primitive's number and evaluated in
// double precision: a float interpolant of depth is a few units off over a
// 24-bit range.

struct DepthPlane
{
	double z0, z1, gx, gy;
	float x0, y0, x1, y1;
	float split;     // rows above it start from (x0, y0)
	float overflow;  // words round
	float pad0, pad1;
	float top_slope, bottom_x, bottom_slope, scissor_left;  // the left edge
};

StructuredBuffer<DepthPlane> DepthPlanes : register(t5);

// The word of a draw reaching 2^31: the nearest even of z - 2^31 - 0.4999995,
// top bit flipped; out of range is 0. (Unsuffixed literals are floats, and
// so are some of the double intrinsics: only adds and conversions here.)
uint rounded_depth_word(double z)
{
	// Round to nearest even by the magic number: 1.5 x 2^52 has a unit as
	// its last place. The constant is -2^31 - 1/2 + 2^-21.
	const double c = (double)(-2147483648.0f) - (double)0.5f + (double)exp2(-21.0f);
	const double magic = (double)6755399441055744.0f;
	precise double r = z + c;
	precise double n = (r + magic) - magic;
	if (!(n >= (double)(-2147483648.0f) && n <= (double)0x7FFFFFFFu))
		return 0u;
	return (uint)(n + (double)2147483648.0f);
}

// The word of other draws: z truncated to a signed 32-bit integer (a plane
// stepped a little below 0 wraps to the top), 0x80000000 out of range.
uint truncated_depth_word(double z)
{
	if (!(z > (double)(-2147483648.0f) - (double)1.0f && z < (double)2147483648.0f))
		return 0x80000000u;
	return (uint)(int)z;
}

#if PS_AA1 == 1 || PS_LINE_WALK
// A line's depth as the GS walks it: the renderer's record of the line (at
// its first vertex's index) holds z at the first step (z0), the double step
// a pixel (gx), that step's major coordinate (x0), the axis (x1, 1 for y)
// and direction (y1), the walk's clamp (z1), the format's (gy), whether
// the sums are exact (split) and whether words round as past 2^31
// (overflow).
uint walk_depth_word(DepthPlane p, double z)
{
	z = z > (double)0 ? (z < p.z1 ? z : p.z1) : (double)0;
	uint w = p.overflow != 0.0f ? rounded_depth_word(z) : truncated_depth_word(z);
	uint fmax = (uint)p.gy;
	return w < fmax ? w : fmax;
}

uint exact_depth_word(PS_INPUT input, float2 position)
{
	uint count, stride;
	DepthPlanes.GetDimensions(count, stride);
	DepthPlane p = DepthPlanes[min(PlaneBaseAA1 + (uint)input.v.aa1_b.x, max(count, 1u) - 1u)];
	float2 pixel = floor(position * RcpScaleFactor);
	int j = max(0, (int(p.x1 != 0.0f ? pixel.y : pixel.x) - int(p.x0)) * int(p.y1));
	double z0 = p.z0;
	double step = p.gx;
	// The GS adds the step pixel by pixel: the product is the sum within the
	// sum's rounding, which decides the word unless it lies that close to
	// a boundary.
	double z = z0 + (double)j * step;
	if (p.split != 0.0f)
		return walk_depth_word(p, z);
	double e = (double)(j + 2) * ((z0 < (double)0 ? -z0 : z0) + (z < (double)0 ? -z : z) + (double)4294967296.0f) *
		(double)exp2(-52.0f);
	uint lo = walk_depth_word(p, z - e);
	if (lo == walk_depth_word(p, z + e))
		return lo;
	precise double sum = z0;
	[loop] for (int i = 0; i < j; i++)
		sum += step;
	return walk_depth_word(p, sum);
}
#else
// The plane of the triangle this pixel belongs to.
DepthPlane triangle_plane(PS_INPUT input)
{
	uint prim = input.prim;
	// Reads stay inside the bound buffer.
	uint count, stride;
	DepthPlanes.GetDimensions(count, stride);
#if PS_AA1 != 0
	// Seven triangles a GS triangle: its fill, then the bands of its edges.
	uint at = PlaneBaseAA1 + PlaneFirstAA1 + prim / 7u;
#else
	uint at = PlaneBase + PlaneFirst + prim;
#endif
	return DepthPlanes[min(at, max(count, 1u) - 1u)];
}

// The first pixel of the row's span: the left edge walked in the
// rasterizer's float steps, rounded up.
float span_first(DepthPlane p, float2 pixel)
{
	bool top = pixel.y < p.split;
	precise float edge_x = top ? p.x0 : p.bottom_x;
	precise float edge_slope = top ? p.top_slope : p.bottom_slope;
	precise float row = pixel.y - (top ? p.y0 : p.y1);
	precise float edge = ceil(edge_x + row * edge_slope);
	// Positions beyond 2^24 (and NaN) are the rasterizer's far values.
	float first = !(edge > -16777216.0f) ? -16777216.0f : !(edge < 16777216.0f) ? 16777216.0f : edge;
	return max(first, p.scissor_left);
}

#if PS_SPAN_START && PS_AA1 == 0
// The float walk rounds an edge through a pixel centre past it now and
// then, where the device's fixed-point edge takes the pixel in: the GS
// leaves it. (At native scale only: at upscale the native column would
// snap the edge's device pixels.)
bool left_of_span(PS_INPUT input, float2 position)
{
	float2 pixel = floor(position * RcpScaleFactor);
	return pixel.x < span_first(triangle_plane(input), pixel);
}
#endif

// The depth word of this pixel, before the format's clamp. The software
// rasterizer starts each row at its span's first pixel and steps from there
// by float lane offsets within a group of four and double steps of four: a
// float offset of a steep plane is many units off the plane, so the row
// repeats its float edge walk (in the rasterizer's own float steps) and its
// steps.
uint exact_depth_word(PS_INPUT input, float2 position)
{
	DepthPlane p = triangle_plane(input);
	float2 pixel = floor(position * RcpScaleFactor);
	bool top = pixel.y < p.split;
	float2 ref = top ? float2(p.x0, p.y0) : float2(p.x1, p.y1);
	float first = span_first(p, pixel);
	int left = (int)first, x = (int)pixel.x;
	double z = top ? p.z0 : p.z1;
	z += p.gy * ((double)pixel.y - (double)ref.y);
	z += p.gx * ((double)first - (double)ref.x);
	precise float lane = (float)p.gx * (float)((x & 3) - (left & 3));
	z += (double)lane;
	z += (double)((x >> 2) - (left >> 2)) * (4.0 * p.gx);
	return p.overflow != 0.0f ? rounded_depth_word(z) : truncated_depth_word(z);
}
#endif

// The word as depth, truncated to the float the target holds.
float exact_depth(PS_INPUT input, float2 position)
{
	double d = (double)exact_depth_word(input, position) * (double)(1.0f / 4294967296.0f);
	float f = (float)d;
	if ((double)f > d)
		f = asfloat(asuint(f) - 1u);
	return f;
}
#endif

#define PS_OUTPUT_PLACEHOLDER (!(PS_DATE == 1 || PS_DATE == 2) && (PS_NO_COLOR || PS_ROV_COLOR) && \
	!DEPTH_COPY_OUTPUT && !(WRITES_DEPTH && !PS_ROV_DEPTH))

struct PS_OUTPUT
{
#if PS_DATE == 1 || PS_DATE == 2
	float c0 : SV_Target0;
#elif !PS_NO_COLOR && !PS_ROV_COLOR
	float4 c0 : SV_Target0;
#if !PS_NO_COLOR1
	float4 c1 : SV_Target1;
#endif
#endif
#if DEPTH_COPY_OUTPUT && PS_DATE != 1 && PS_DATE != 2
	float depth_copy : SV_Target1;
#endif
#if WRITES_DEPTH && PS_DATE != 1 && PS_DATE != 2 && !PS_ROV_DEPTH
#if PS_HAS_CONSERVATIVE_DEPTH && !SW_DEPTH && !PS_ZEXACT && !CLAMPS_DEPTH
	float depth : SV_DepthLessEqual;
#else
	float depth : SV_Depth;
#endif
#endif
#if PS_OUTPUT_PLACEHOLDER
	// Nothing else to write (only the tests and fixed-function depth): an
	// empty output struct is no stage output a GLSL translation can declare.
	// The colour mask is off for such draws, so no target takes this.
	float4 unused : SV_Target0;
#endif
};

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
Walk walk_begin(float2 a, float2 d, bool xMajor, int m, int n)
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
		[unroll] for (int i = 0; i < 4; i++)
			if (err >= h)
				err -= w.g, n++;
		[unroll] for (int j = 0; j < 4; j++)
			if (err < -h)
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
float coverage_alpha(float c) { return float(int(clamp(c, 0.0f, 65535.0f)) >> 9); }

int2 gs_pixel(float4 pos) { return int2(floor(pos.xy * RcpScaleFactor)); }

float2 window_position(int2 p12_4) { return float2(p12_4 - int2(WindowOffset)) * (1.0f / 16.0f); }

// The line's (or a triangle edge's) ends in window pixels, its major axis
// and direction, and the first and last major coordinates of its walk.
struct LineEnds
{
	float2 a;
	float2 b;
	bool xMajor;
	int sM;
	int m;
	int last;
};

// ps_main finds them once a pixel; the walk and its steps read them.
static LineEnds line_ends;

#if PS_AA1 == 1 || PS_LINE_WALK
// The line's ends and the first and last steps of its walk: the walk
// leaves out the ends its diamond rule leaves.
LineEnds walk_ends(VS_OUTPUT input)
{
	LineEnds e;
	float2 a = window_position(input.aa1_a.xy);
	float2 b = window_position(input.aa1_a.zw);
	float2 d = b - a;
	bool xMajor = abs(d.x) >= abs(d.y);
	int sM = (xMajor ? d.x : d.y) >= 0.0f ? 1 : -1;
	float2 r0 = floor(a + 0.5f), r1 = floor(b + 0.5f);
	float2 f0 = a - r0, f1 = b - r1;
	float e0 = abs(f0.x) + abs(f0.y), e1 = abs(f1.x) + abs(f1.y);
	float f0M = xMajor ? f0.x : f0.y, f0N = xMajor ? f0.y : f0.x;
	float f1M = xMajor ? f1.x : f1.y, f1N = xMajor ? f1.y : f1.x;
	bool leaves0 = f0M * float(sM) > 0.0f && (e0 > 0.5f || (e0 == 0.5f && f0N >= 0.0f));
	bool leaves1 = f1M * float(sM) > 0.0f && (e1 > 0.5f || (e1 == 0.5f && f1N >= 0.0f));
	e.a = a;
	e.b = b;
	e.xMajor = xMajor;
	e.sM = sM;
	e.m = int(xMajor ? r0.x : r0.y) + (leaves0 ? sM : 0);
	e.last = int(xMajor ? r1.x : r1.y) - (leaves1 ? 0 : sM);
	return e;
}

// The GS's walk along the line at this pixel's major coordinate, from the
// first step its diamond rule leaves to the last: false where the walk does
// not reach, else the pixel's minor coordinate (pn), the walk's (n) and its
// error term there (err / g).
bool line_walk(VS_OUTPUT input, out int pn, out int n, out int err, out int g)
{
	pn = 0;
	n = 0;
	err = 0;
	g = 0;
	float2 a = line_ends.a, b = line_ends.b;
	bool xMajor = line_ends.xMajor;
	int sM = line_ends.sM, m = line_ends.m, last = line_ends.last;
	float2 d = b - a;
	float2 r0 = floor(a + 0.5f);
	int2 p = gs_pixel(input.p);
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
bool line_coverage(VS_OUTPUT input, out float alpha)
{
	alpha = 0.0f;
	int pn, n, err, g;
	if (!line_walk(input, pn, n, err, g))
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
bool inside_edge(int2 a, int2 b, int2 p, bool flip, int bias)
{
	int2 d = b - a, q = p * 16 - a;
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
bool inside_fill(VS_OUTPUT input)
{
	if (input.aa1_b.z != 3)
		return true;
	int2 off = int2(WindowOffset);
	int2 P[3] = {input.aa1_a.xy - off, input.aa1_a.zw - off, input.aa1_b.xy - off};
	bool o = input.aa1_b.w != 0;
	int2 p = gs_pixel(input.p);
	return inside_edge(P[0], P[1], p, o, (P[0].y == P[1].y || !o) ? 1 : 0) && inside_edge(P[2], P[0], p, o, o ? 1 : 0) &&
		inside_edge(P[1], P[2], p, o, (P[1].y != P[2].y && !o) ? 1 : 0);
}

// An antialiased triangle's alpha at this pixel outside its fill: along
// each edge the GS draws the first pixel past the edge on the minor axis,
// inside the other two edges, by how far the edge reaches into it.
bool edge_coverage(VS_OUTPUT input, out float alpha)
{
	alpha = 0.0f;
	int2 off = int2(WindowOffset);
	int2 P[3] = {input.aa1_a.xy - off, input.aa1_a.zw - off, input.aa1_b.xy - off};
	int edge = input.aa1_b.z;
	bool o = input.aa1_b.w != 0;
	int bias01 = (P[0].y == P[1].y || !o) ? 1 : 0;
	int bias20 = o ? 1 : 0;
	int bias12 = (P[1].y != P[2].y && !o) ? 1 : 0;
	int ia = edge == 2 ? 1 : 0, ib = edge == 0 ? 1 : 2;
	int bias = edge == 0 ? bias01 : edge == 1 ? bias20 : bias12;
	float2 a = float2(P[ia]) * (1.0f / 16.0f), b = float2(P[ib]) * (1.0f / 16.0f);
	float2 d = b - a;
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
	int2 p = gs_pixel(input.p);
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
LineEnds edge_ends(VS_OUTPUT input)
{
	int edge = input.aa1_b.z;
	int2 pa = edge == 2 ? input.aa1_a.zw : input.aa1_a.xy, pb = edge == 0 ? input.aa1_a.zw : input.aa1_b.xy;
	LineEnds e;
	e.a = window_position(pa);
	e.b = window_position(pb);
	float2 d = e.b - e.a;
	e.xMajor = abs(d.x) >= abs(d.y);
	e.sM = (e.xMajor ? d.x : d.y) >= 0.0f ? 1 : -1;
	float aM = e.xMajor ? e.a.x : e.a.y, bM = e.xMajor ? e.b.x : e.b.y;
	e.m = int(e.sM > 0 ? ceil(aM - 1.0f) : floor(aM + 1.0f));
	e.last = int(e.sM > 0 ? floor(bM + 1.0f) : ceil(bM - 1.0f));
	return e;
}
#endif

// A line's (or an AA1 fringe pixel's edge's) colour, fog and texture
// coordinates as the GS steps them along its walk, from end a's attributes
// to b's: the first step's are a's moved along the line by the distance to
// it over the major extent, then each step adds one float step, its
// rounding adding up. Each division is done in double and rounded once, as
// the software rasterizer's are.
// Colour (c) and texture coordinates, Q and fog (t), in one loop: each only
// where the draw reads it.
void walk_attributes(VS_OUTPUT input, out float4 c, out float4 t)
{
	float4 c0 = input.walk_c0, c1 = input.walk_c1, t0 = input.walk_t0, t1 = input.walk_t1;
#if WALK_FST_UV
	// Bilinear without levels, the GS steps UV from its taps' centres.
	if (WalkUV.x < 0.0f) {
		t0.xy -= 0.5f;
		t1.xy -= 0.5f;
	}
#endif
	float2 a = line_ends.a, b = line_ends.b;
	bool xMajor = line_ends.xMajor;
	int sM = line_ends.sM, m = line_ends.m, last = line_ends.last;
	int2 p = gs_pixel(input.p);
	int steps = clamp(((xMajor ? p.x : p.y) - m) * sM, 0, max((last - m) * sM, 0));
	double adM = (double)abs(xMajor ? b.x - a.x : b.y - a.y);
	precise float dist = (float(m) - (xMajor ? a.x : a.y)) * float(sM);
	float k0 = adM > (double)0 ? (float)((double)dist / adM) : 0.0f;
	float k1 = adM > (double)0 ? (float)((double)1 / adM) : 0.0f;
	precise float4 dc = c1 - c0;
	precise float4 dt = t1 - t0;
	precise float4 ac = c0 + dc * k0;
	precise float4 at = t0 + dt * k0;
	precise float4 sc = dc * k1;
	precise float4 st = dt * k1;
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
float4 walk_fixed(float4 v) { return trunc(v * 128.0f) / 128.0f; }

// The GS's texture coordinates at this pixel of the walk, and whether the
// pixel is the walk's (walk_steps sets them).
static float2 walk_uv;
static bool walked = false;

// The GS's own float steps along the walk at this pixel: its colour, fog,
// Q and texture coordinates (a triangle's fill keeps its plane's). The GS
// clamps each step's colour and fog to 0-255: an edge's walk starts one step
// behind its first end and ends one past its second.
void walk_steps(inout VS_OUTPUT v)
{
#if PS_AA1 == 1 || PS_LINE_WALK
	line_ends = walk_ends(v);
	walked = true;
#else
	line_ends = edge_ends(v);
	walked = v.interior == 0u;
#endif
	if (!walked)
		return;
	float4 walk_c, walk_t;
	walk_attributes(v, walk_c, walk_t);
#if PS_IIP != 0
	v.c = walk_fixed(clamp(walk_c, 0.0f, 255.0f));
#endif
#if WALK_TEX
	v.t.z = walk_fixed(clamp(walk_t, 0.0f, 255.0f)).w / 255.0f;
	v.t.w = walk_t.z;
#endif
#if WALK_UV
	walk_uv = float2((double2)walk_t.xy / (double)walk_t.z);
#elif WALK_FST_UV
	walk_uv = walk_t.xy;
#endif
}
#endif

// The target texel at this pixel, 0-1.
float4 fetch_rt(float4 pos)
{
#if PS_ROV_COLOR
	return RovColor[int2(pos.xy)];
#else
	return RtTexture.Load(int3(int2(pos.xy), 0));
#endif
}

float stored_depth(float4 pos)
{
#if PS_ROV_DEPTH
	return RovDepth[int2(pos.xy)];
#else
	return DepthTexture.Load(int3(int2(pos.xy), 0)).r;
#endif
}

#if PS_ZINT
// Z_32 against the depth target's words: a float depth target keeps only
// the top 24 bits of a word. Each batch of the draw's primitives is free of
// overlaps, with a copy of the float depth before it, so a pixel's load and
// store here are the only ones until the next batch.
RWTexture2D<uint> DepthWords : register(u2);

// The float the depth target holds for a word: its top 24 bits.
float word_depth(uint w)
{
	uint kept = (w >> 24) != 0u ? w & ~((1u << (firstbithigh(w) - 23u)) - 1u) : w;
	return float(kept) * exp2(-32.0f);
}

// The stored word where it owns the float depth (the float is its top 24
// bits, truncated or rounded), else the float's own word: whatever wrote the
// float alone since holds.
uint stored_word(float4 pos)
{
	uint w = DepthWords[int2(pos.xy)];
	float f = stored_depth(pos);
	uint fw = f >= 1.0f ? 0xFFFFFFFFu : uint(max(f, 0.0f) * 4294967296.0f);
	uint step = (w >> 24) != 0u ? 1u << (firstbithigh(w) - 23u) : 1u;
	uint truncated = w & ~(step - 1u);
	bool own = fw == truncated || fw == truncated + step || (fw == 0xFFFFFFFFu && truncated == 0xFFFFFF00u);
	return own ? w : fw;
}
#endif

int2 texture_last(Texture2D t)
{
	uint w, h;
	t.GetDimensions(w, h);
	return max(int2(w, h) - 1, int2(0, 0));
}

float manual_level(float q)
{
	return min(LODParams.x - log2(abs(q)) * LODParams.y, LODParams.w) - LODParams.z;
}

#if PS_ANISOTROPIC_FILTERING > 1
// Anisotropic filtering along the major axis of the pixel's footprint.
float4 sample_aniso(float2 uv, float q)
{
	if (any(isnan(uv)) || any(isinf(uv)))
		uv = float2(0.0f, 0.0f);
	uv = clamp(uv, -8388608.0f, 8388608.0f);
	float2 dx = ddx(uv) * WH.zw;
	float2 dy = ddy(uv) * WH.zw;
	float det = dx.x * dy.y - dx.y * dy.x;
	float d = dot(dx, dy);
	bool finite = !any(isnan(float4(dx, dy))) && !any(isinf(float4(dx, dy)));
	if (length(dx) >= 0.001f && length(dy) >= 0.001f && abs(det) >= 0.001f && abs(d) >= 0.001f && finite) {
		// The principal axes of the ellipse the two derivatives span.
		float a = dot(float2(dx.x, dy.x), float2(dx.x, dy.x));
		float b = dot(float2(dx.x, dy.x), float2(dx.y, dy.y));
		float c = dot(float2(dx.y, dy.y), float2(dx.y, dy.y));
		float root = sqrt(max((a - c) * (a - c) * 0.25f + b * b, 0.0f));
		float l1 = (a + c) * 0.5f + root;
		float l2 = max((a + c) * 0.5f - root, 0.0f);
		float2 axis = abs(b) > 0.0f ? normalize(float2(l1 - c, b)) : (a >= c ? float2(1.0f, 0.0f) : float2(0.0f, 1.0f));
		float2 major = axis * sqrt(l1);
		float2 minor = float2(-axis.y, axis.x) * sqrt(l2);
		if (!any(isnan(float4(major, minor))) && !any(isinf(float4(major, minor)))) {
			dx = major;
			dy = minor;
		}
	}
	float2 major_axis = length(dx) >= length(dy) ? dx : dy;
	float major_len = max(length(dx), length(dy));
	float minor_len = min(length(dx), length(dy));
	if (major_len <= 1.0f)
		return Texture.SampleLevel(TextureSampler, uv, 0.0f);
	float ratio = min(major_len / max(minor_len, 1e-6f), float(PS_ANISOTROPIC_FILTERING));
	float level_len = major_len / ratio;
	if (level_len < 1.0f)
		ratio = max(1.0f, ratio * level_len);
	ratio = round(ratio);
#if PS_AUTOMATIC_LOD
	float level = log2(level_len);
#elif PS_MANUAL_LOD
	float level = manual_level(q);
#else
	float level = 0.0f;
#endif
	float2 half_axis = major_axis * 0.5f / WH.zw;
	float4 sum = float4(0.0f, 0.0f, 0.0f, 0.0f);
	[unroll] for (int i = 0; i < PS_ANISOTROPIC_FILTERING; i++) {
		if (float(i) < ratio)
			sum += Texture.SampleLevel(TextureSampler, uv - half_axis + (0.5f + float(i)) * 2.0f * half_axis / ratio, level);
	}
	return sum / ratio;
}
#endif

float4 sample_c(float2 uv, float4 pos, float q)
{
#if PS_TEX_IS_FB
	return fetch_rt(pos);
#else
#if PS_POINT_SAMPLER
	// The texel centre: the GPU's point sampling may round the other way.
	uv = (trunc(uv * WH.zw) + 0.5f) / WH.zw;
#endif
#if PS_ANISOTROPIC_FILTERING > 1
	return sample_aniso(uv, q);
#elif PS_AUTOMATIC_LOD
	return Texture.Sample(TextureSampler, uv);
#elif PS_MANUAL_LOD
	return Texture.SampleLevel(TextureSampler, uv, manual_level(q));
#else
	return Texture.SampleLevel(TextureSampler, uv, 0.0f);
#endif
#endif
}

float4 sample_p(uint index)
{
	return Palette.Load(int3(int(index), 0, 0));
}

float4 texel_bytes(float4 c) { return trunc(c * 255.0f + 0.05f); }

// One axis of the four-tap wrap, both taps' coordinates at once: the
// axis's wrap mode, its MinMax pair (the masks of mode 3) and its size.
float2 clamp_wrap_axis(float2 t, int mode, float lo, float hi, float size)
{
	if (mode == 2)
		return clamp(t, lo, hi);
	if (mode == 3) {
		// The texel, taken below 2^11 (a multiple of every GS texture
		// size) to stay an integer: the source may be of another size than
		// the GS texture the masks wrap, so no fraction of its own size.
		float2 n = floor(t * size);
		n -= floor(n * (1.0f / 2048.0f)) * 2048.0f;
		return (float2((int2(n) & asint(lo)) | asint(hi)) + 0.5f) / size;
	}
	if (PS_REGION_RECT != 0 && mode == 0)
		return frac(t);
	if (PS_REGION_RECT != 0 && mode == 1)
		return saturate(t);
	return t;
}

// Wrap of the four-tap path (the one-tap path leaves it to the sampler).
float4 clamp_wrap_uv(float4 uv)
{
	float4 r;
	r.xz = clamp_wrap_axis(uv.xz, PS_WMS, MinMax.x, MinMax.z, WH.x);
	r.yw = clamp_wrap_axis(uv.yw, PS_WMT, MinMax.y, MinMax.w, WH.y);
	return r;
}

// Alpha expansion of 24- and 16-bit texels, in 0-255 units.
float4 expand_alpha(float4 c)
{
#if PS_AEM_FMT == 1
	c.a = (PS_AEM == 0 || any(c.rgb != 0.0f)) ? TA.x * 255.0f : 0.0f;
#elif PS_AEM_FMT == 2
	if (c.a >= 128.0f)
		c.a = TA.y * 255.0f;
	else
		c.a = (PS_AEM == 0 || any((uint3(c.rgb) & 0xF8u) != 0u)) ? TA.x * 255.0f : 0.0f;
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
float4 tap(float2 uv, float4 pos, float q)
{
#if PS_REGION_RECT
	float2 t = clamp(uv * WH.zw + STRange.xy, STRange.xy, STRange.zw);
	float4 c = Texture.Load(int3(int2(t), 0));
#else
	float4 c = sample_c(uv, pos, q);
#endif
#if PS_PAL_FMT != 0
	c = sample_p(palette_index(c.a));
#endif
	float4 bytes = texel_bytes(c);
#if PS_RTA_SRC_CORRECTION && PS_PAL_FMT == 0
	// The target keeps its alpha in the corrected form, as the one-tap read.
	bytes.a = trunc(c.a * 128.5f + 0.05f);
#endif
	return expand_alpha(bytes);
}

// Raw reads of a depth or colour target at integer coordinates.
int2 raw_coord(VS_OUTPUT input)
{
#if PS_FST
	float2 uv = input.ti.zw;
#else
	float2 uv = input.ti.zw / input.t.w;
#endif
	int2 c = int2(uv);
#if PS_WMS == 2
	c.x = clamp(c.x, asint(MinMax.x) << 4, asint(MinMax.z) << 4);
#elif PS_WMS == 3
	c.x = (c.x & (asint(MinMax.x) << 4)) | (asint(MinMax.z) << 4);
#endif
#if PS_WMT == 2
	c.y = clamp(c.y, asint(MinMax.y) << 4, asint(MinMax.w) << 4);
#elif PS_WMT == 3
	c.y = (c.y & (asint(MinMax.y) << 4)) | (asint(MinMax.w) << 4);
#endif
	c = int2(float2(c) * ScaledScaleFactor);
#if PS_REGION_RECT
	c = clamp(c + int2(STRange.xy), int2(STRange.xy), int2(STRange.zw));
#endif
	return clamp(c, int2(0, 0), texture_last(Texture));
}

uint raw_depth_at(int2 c)
{
	float d = Texture.Load(int3(c, 0)).r;
	return d >= 1.0f ? 0xFFFFFFFFu : uint(max(d, 0.0f) * exp2(32.0f));
}

float4 raw_read(VS_OUTPUT input)
{
	int2 c = raw_coord(input);
#if PS_DEPTH_FMT == 1
	uint d = raw_depth_at(c);
	float4 t = float4(uint4(d, d >> 8, d >> 16, d >> 24) & 0xFFu);
#elif PS_DEPTH_FMT == 2
	uint d = raw_depth_at(c) & 0xFFFFu;
	float4 t = float4(float((d & 0x1Fu) << 3), float(((d >> 5) & 0x1Fu) << 3), float(((d >> 10) & 0x1Fu) << 3),
		(d & 0x8000u) != 0u ? 128.0f : 0.0f);
#else
	float4 texel = Texture.Load(int3(c, 0));
	float4 t = texel_bytes(texel);
#if PS_RTA_SRC_CORRECTION && PS_PAL_FMT == 0
	t.a = trunc(texel.a * 128.5f + 0.05f);
#endif
#endif
#if PS_PAL_FMT != 0
	t = texel_bytes(sample_p(palette_bits(uint(t.a))));
#else
	t = expand_alpha(t);
#endif
	return t;
}

#if PS_CHANNEL_FETCH != 0
float4 channel_fetch(float4 pos)
{
	int2 c = clamp(int2(pos.xy + ChannelShuffleOffset), int2(0, 0), texture_last(Texture));
#if PS_DEPTH_FMT == 1 || PS_DEPTH_FMT == 2
	uint d = raw_depth_at(c);
	uint4 bytes = uint4(d, d >> 8, d >> 16, d >> 24) & 0xFFu;
#else
	uint4 bytes = uint4(Texture.Load(int3(c, 0)) * 255.5f) & 0xFFu;
#endif
#if PS_CHANNEL_FETCH == 1
	return texel_bytes(sample_p(bytes.r));
#elif PS_CHANNEL_FETCH == 2
	return texel_bytes(sample_p(bytes.g));
#elif PS_CHANNEL_FETCH == 3
	return texel_bytes(sample_p(bytes.b));
#elif PS_CHANNEL_FETCH == 4
	return texel_bytes(sample_p(bytes.a));
#elif PS_CHANNEL_FETCH == 5
	return texel_bytes(float4(sample_p(bytes.r).r, sample_p(bytes.g).g, sample_p(bytes.b).b, 1.0f));
#elif PS_DEPTH_FMT == 1 || PS_DEPTH_FMT == 2
	return float4((d >> uint(8 + ChannelShuffle.w)) & 0xFFu, 0, 0, 0).xxxx;
#else
	uint v = ((bytes.g >> uint(ChannelShuffle.w)) & uint(ChannelShuffle.z)) |
		((bytes.b << uint(ChannelShuffle.y)) & uint(ChannelShuffle.x));
	return float(v & 0xFFu).xxxx;
#endif
}
#endif

// The texel T, 0-255.
// The GS's blend of two texels by w sixteenths: the step rounds down.
float4 gs_lerp(float4 a, float4 b, float w) { return a + floor((b - a) * w / 16.0f); }

#if PS_MANUAL_LOD
// The GS's log2 of |Q|: its polynomial of the mantissa plus the exponent,
// step by step as it evaluates it (no fused steps).
float gs_log2(float q)
{
	uint bits = asuint(q);
	precise float m = asfloat((bits & 0x7FFFFFu) | 0x3F800000u);
	precise float t = asfloat(0x3E515A4Bu) * m;
	t = t + asfloat(0xBF8649E9u);
	t = t * m;
	t = t + asfloat(0x401221A2u);
	t = t * (m - 1.0f);
	precise float l = t + float(int((bits >> 23) & 0xFFu) - 127);
	return l;
}

// The level of detail in 1/65536 of a level: K - log2|Q| x 2^L (or the
// constant level), clamped to 0 and the largest, to the nearest unit (ties
// to even, as the GS's conversion).
int gs_lod(float q)
{
	precise float l = LODParams.x - gs_log2(q) * LODParams.y;
	l = l > 0.0f ? l : 0.0f;
	l = l < LODMax ? l : LODMax;
	float u = l * 65536.0f;
	float f = floor(u);
	float d = u - f;
	if (d > 0.5f || (d == 0.5f && fmod(f, 2.0f) != 0.0f))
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

float4 gs_level_texel(int2 c, int r)
{
	float4 t = Texture.Load(int3(c, r));
#if PS_PAL_FMT != 0
	t = sample_p(palette_index(t.a));
#endif
	return expand_alpha(trunc(t * 255.0f + 0.05f));
}

// One level's texel, bilinear in sixteenths where the draw filters.
float4 gs_level_sample(float2 uv, int r)
{
	int2 size = max(int2(WH.zw) >> r, int2(1, 1));
	float2 t = uv * float2(size);
#if PS_LTF
	t -= 0.5f;
#endif
	float2 i = floor(t);
	float2 dd = floor((t - i) * 16.0f);
	int2 c = int2(i);
	int4 lohi = asint(MinMax);
	int x0 = gs_wrap(c.x, PS_WMS, size.x, lohi.x, lohi.z, r);
	int y0 = gs_wrap(c.y, PS_WMT, size.y, lohi.y, lohi.w, r);
	float4 c00 = gs_level_texel(int2(x0, y0), r);
#if PS_LTF
	int x1 = gs_wrap(c.x + 1, PS_WMS, size.x, lohi.x, lohi.z, r);
	int y1 = gs_wrap(c.y + 1, PS_WMT, size.y, lohi.y, lohi.w, r);
	float4 c10 = gs_level_texel(int2(x1, y0), r);
	float4 c01 = gs_level_texel(int2(x0, y1), r);
	float4 c11 = gs_level_texel(int2(x1, y1), r);
	return gs_lerp(gs_lerp(c00, c10, dd.x), gs_lerp(c01, c11, dd.x), dd.y);
#else
	return c00;
#endif
}

// The levels the GS reads: the one the level of detail falls in (or the
// nearest), and where levels blend the next one, weighed by the fraction
// in the GS's fixed point, each step rounding down.
float4 gs_levels_sample(float2 uv, float q)
{
	int lod = gs_lod(q);
	int level = (lod + int(LODRound * 65536.0f)) >> 16;
	int first = int(LODParams.z);
	int last = int(LODParams.w) - first;
	int r = clamp(level - first, 0, last);
	float4 t = gs_level_sample(uv, r);
	int w = LODRound == 0.0f ? (lod & 0xFFFF) >> 1 : 0;
	if (w != 0) {
		float4 t2 = gs_level_sample(uv, min(r + 1, last));
		t += floor((t2 - t) * float(w) / 32768.0f);
	}
	return t;
}
#endif

#if PS_SPRITE_ROWS
// One axis of a sprite as the GS starts its steps along it (tfx_fs.glsl
// says how): the coordinate at the first pixel the scissor leaves from
// `lo` (x), the step a pixel (y) and that pixel (z).
float3 sprite_axis(float4 c, float q, float offset, float unit, float lo)
{
	precise float t0 = c.x;
	precise float t1 = c.z;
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
	precise float d = (tMax - tMin) / (pMax - pMin);
	float first = max(ceil(pMin), lo);
	precise float t = tMin + (first - pMin) * d;
	return float3(t, d, first);
}

// The coordinates the GS samples a sprite's pixel at, in sixteenths of a
// texel of level 0 (UV) or of the source's first level (ST, as WH counts
// it; tfx_fs.glsl says how it steps them). Corners: walk_c0
// has U (12.4) or S of each with its X (12.4), walk_t0 V or T with Y,
// walk_t1 Q and, for UV, what the vertex stage scales it by (x, zw).
float2 sprite_sixteenths(VS_OUTPUT input)
{
#if PS_FST
	float2 unit = float2(1.0f / 16.0f, 1.0f / 16.0f);  // texels a 12.4 unit
#else
	float2 unit = WH.xy;  // texels an S or T unit
#endif
	float2 scale = unit * 65536.0f;
	float q = input.walk_t1.x;
	float2 pixel = floor(input.p.xy * RcpScaleFactor);
	float3 row = sprite_axis(input.walk_t0, q, WindowOffset.y, unit.y, ScissorTop);
	precise float t = row.x;
	int rows = int(pixel.y) - int(row.z);
	[loop] for (int i = 0; i < rows; i++)
		t += row.y;
	float3 col = sprite_axis(input.walk_c0, q, WindowOffset.x, unit.x, ScissorLeft);
	int skip = int(col.z) & 3;
	int d = int(pixel.x) - (int(col.z) - skip);
	int groups = d >> 2;
	float lane = float((d & 3) - skip);
#if PS_FST || !SPRITE_LEVELS
	int u = int(trunc(col.x * scale.x)) + int(trunc(col.y * scale.x * lane)) +
		groups * int(trunc(col.y * scale.x * 4.0f));
	return float2(float(u >> 12), floor(trunc(t * scale.y) / 4096.0f));
#else
	precise float s = col.x + col.y * lane;
	precise float step = col.y * 4.0f;
	[loop] for (int j = 0; j < groups; j++)
		s += step;
	// Truncated in level 0's units, then shifted by the first level: a
	// floor, which below 0 is not a truncation at that level.
	float level = SpriteLevelScale;
	return floor(trunc(float2(s / q, t / q) * (scale * level)) / (4096.0f * level));
#endif
}
#endif

// A coordinate of the GS texture into the source: into the region a source
// holds alone, or rescaled to a source of another size.
float2 source_uv(float2 uv)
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

float4 sample_texel(VS_OUTPUT input)
{
	float4 pos = input.p;
#if PS_CHANNEL_FETCH != 0
	return channel_fetch(pos);
#elif PS_DEPTH_FMT != 0 && (PS_URBAN_CHAOS_HLE || PS_TALES_OF_ABYSS_HLE)
	// The depth at the pixel itself (OpenGL adds the channel offset).
	uint d = raw_depth_at(clamp(int2(pos.xy), int2(0, 0), texture_last(Texture)));
#if PS_TALES_OF_ABYSS_HLE
	return texel_bytes(sample_p((d >> 8) & 0xFFu));
#else
	float4 t = texel_bytes(sample_p(d & 0xFFu));
	t.g = min(t.g + min(float((d >> 8) & 0xFFu) * 36.0f, 255.0f), 255.0f);
	return t;
#endif
#elif PS_DEPTH_FMT != 0
	return raw_read(input);
#else
	// The vertex stage's nudge moved the coordinates with the positions:
	// the GS samples at the pixel itself, so they go back by their own
	// derivatives (a line's steps took them to its own point already).
	float nudge = LineSteps != 0.0f ? 0.0f : VERTEX_NUDGE / 16.0f * NudgeScale;
#if PS_FST
	float2 uv = input.ti.xy - (ddx(input.ti.xy) + ddy(input.ti.xy)) * nudge;
#else
	float3 stq = input.t.xyw - (ddx(input.t.xyw) + ddy(input.t.xyw)) * nudge;
	float2 uv = stq.xy / stq.z;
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
	float q = input.t.w;
#if PS_TCOFFSETHACK
	uv += TC_OffsetHack;
#endif
	uv = source_uv(uv);
	// A coordinate on a texel boundary is that texel's, as the GS's fixed
	// point has it, whatever the interpolant's last bit says (a line's ST
	// over Q is the GS's own already).
#if WALK_UV
	// (Unless a target's size rescales them.)
	if (!walked || WalkUV.x == 0.0f || any(STScale != float2(1.0f, 1.0f)))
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
		float2 v = (sprite_sixteenths(input) + 0.5f) / 16.0f;
#if PS_LTF && !SPRITE_LEVELS
		v += 0.5f;
#endif
#if PS_FST
		v = v * 16.0f * input.walk_t1.zw;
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
	float4 c = sample_c(uv, pos, q);
	float4 t = texel_bytes(c);
#if PS_RTA_SRC_CORRECTION
	t.a = trunc(c.a * 128.5f + 0.05f);
#endif
	return t;
#else
#if PS_LTF
	float4 uv4 = uv.xyxy + HalfTexel;
	float2 dd = frac(uv4.xy * WH.zw);
#if PS_FST == 0
	// Direct3D's weight stays below 1 so the far tap never takes over.
	dd = clamp(dd, 0.0f, 0.9999999f);
#endif
	// The GS weighs in sixteenths.
	dd = floor(dd * 16.0f);
#else
	float4 uv4 = uv.xyxy;
	float2 dd = float2(0.0f, 0.0f);
#endif
	uv4 = clamp_wrap_uv(uv4);
	float4 c0 = tap(uv4.xy, pos, q);
#if PS_LTF
	float4 c1 = tap(uv4.zy, pos, q);
	float4 c2 = tap(uv4.xw, pos, q);
	float4 c3 = tap(uv4.zw, pos, q);
	return gs_lerp(gs_lerp(c0, c1, dd.x), gs_lerp(c2, c3, dd.x), dd.y);
#else
	return c0;
#endif
#endif
#endif
}

float4 tfx(float4 T, float4 C)
{
	// The GS keeps an interpolated colour to 1/128: products take the
	// fraction, sums and the colour as it stands only the whole part.
	float4 c;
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
	return min(c, 255.0f);
}

bool atst(float4 c)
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
float4 shuffle_read(float2 half16)
{
	uint lo = uint(half16.x);
	uint hi = uint(half16.y);
	return float4(float((lo << 3) & 0xF8u), float(((lo >> 2) & 0x38u) | ((hi << 6) & 0xC0u)),
		float((hi << 1) & 0xF8u), float(hi & 0x80u));
}

// The target's colour in whole steps: 16-bit ones where the colour-clip
// target holds it, else 8-bit.
float3 target_colour_steps(float4 rt)
{
#if PS_COLCLIP_HW
	return trunc(rt.rgb * 65535.0f + 0.1f);
#else
	return trunc(rt.rgb * 255.0f + 0.1f);
#endif
}

// The target's colour and alpha as the blend reads them.
float4 target_for_blend(float4 pos)
{
	float4 rt = fetch_rt(pos);
#if SHUFFLE_16
	// A shuffle's target holds the 16-bit half it writes.
#if (PS_PROCESS_BA & 2) != 0
	rt = shuffle_read(trunc(rt.ba * 255.0f + 0.1f)) / 255.0f;
#else
	rt = shuffle_read(trunc(rt.rg * 255.0f + 0.1f)) / 255.0f;
#endif
#endif
	float3 cd = target_colour_steps(rt);
#if PS_RTA_CORRECTION
	float ad = trunc(rt.a * 128.0f + 0.1f) / 128.0f;
#else
	float ad = trunc(rt.a * 255.0f + 0.1f) / 128.0f;
#endif
	return float4(cd, ad);
}

// The blend's A, B or D by its selector: source, destination or zero.
float3 blend_colour(int selector, float3 Cs, float3 Cd)
{
	return selector == 0 ? Cs : selector == 1 ? Cd : float3(0.0f, 0.0f, 0.0f);
}

// As is the blend's source alpha factor, the target's alpha where that goes
// to the unit; PABE tests the source's own alpha, source_a.
void ps_blend(inout float4 colour, inout float4 alpha_blend, float As, float source_a, float4 pos)
{
#if SW_BLEND
	float4 rt = target_for_blend(pos);
	float3 Cs = colour.rgb;
	float3 Cd = rt.rgb;
	float3 A = blend_colour(PS_BLEND_A, Cs, Cd);
	float3 B = blend_colour(PS_BLEND_B, Cs, Cd);
#if PS_BLEND_C == 0
	float C = As;
#elif PS_BLEND_C == 1
	float C = rt.a;
#else
	float C = Af;
#endif
	float3 D = blend_colour(PS_BLEND_D, Cs, Cd);
#if PS_PABE
	if (source_a < 1.0f) {
		alpha_blend.rgb = float3(0.0f, 0.0f, 0.0f);
		return;
	}
	alpha_blend.rgb = float3(1.0f, 1.0f, 1.0f);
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
	alpha_blend.rgb = C - max(1.0f, colour.rgb / 255.0f);
#elif PS_BLEND_HW == 2
	colour.rgb = colour.rgb / (1.0f + C);
#elif PS_BLEND_HW == 3
	alpha_blend.rgb = Cp - max(0.0f, (colour.rgb - 255.0f) / 255.0f);
#endif
#else
#if PS_BLEND_C == 2
	float F = Af;
#else
	float F = As;
#endif
#if PS_BLEND_HW == 1
	colour.rgb = float3(255.0f, 255.0f, 255.0f);
#elif PS_BLEND_HW == 2
	colour.rgb = clamp(F - 1.0f, 0.0f, 1.0f) * 255.0f;
#elif PS_BLEND_HW == 3 && PS_RTA_CORRECTION == 0
	colour.rgb = colour.rgb * 255.0f / max(128.0f, max(colour.r, max(colour.g, colour.b)));
#elif PS_BLEND_HW == 4
	alpha_blend.rgb = F * 128.0f / 255.0f;
	colour.rgb = float3(127.5f, 127.5f, 127.5f);
#elif PS_BLEND_HW == 5
	float Fp = F * 128.0f / 255.0f;
	alpha_blend.rgb = Fp - 0.5f;
	colour.rgb = colour.rgb * Fp;
#elif PS_BLEND_HW == 6
	float Fp = F * 128.0f / 255.0f;
	alpha_blend.rgb = Fp;
	colour.rgb = colour.rgb * (Fp - 0.5f);
#endif
#endif
}

float dither_value(float4 pos)
{
#if PS_DITHER == 1
	int2 p = int2(pos.xy * RcpScaleFactor);
#else
	int2 p = int2(pos.xy);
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
float3 line_step_params(VS_OUTPUT v)
{
	float2 P = v.line_xy - WindowOffset / 16.0f;
	float2 px = ddx(P), py = ddy(P);
	float2 p = floor(v.p.xy);
	if (px.x <= 0.0f && py.y <= 0.0f)
		return float3(0.0f, 0.0f, 0.0f);
	// Within rounding of 45 degrees the GS steps along x.
	if (px.x >= py.y * (1.0f - 1.0e-5f))
		return float3(1.0f, px.y / px.x, p.x - P.x);
	return float3(0.0f, py.x / py.y, p.y - P.y);
}

float4 line_step(float4 v, float3 s)
{
	float4 gx = ddx(v), gy = ddy(v);
	return v + (s.x != 0.0f ? gx + gy * s.y : gy + gx * s.y) * s.z;
}

// A shuffle's colour as the target's channels take it.
float4 shuffle_write(float4 colour)
{
#if SHUFFLE_16
	uint4 s = uint4(clamp(colour, 0.0f, 255.0f));
	float lo = float(((s.r >> 3) & 0x1Fu) | ((s.g << 2) & 0xE0u));
	float hi = float(((s.g >> 6) & 3u) | ((s.b >> 1) & 0x7Cu) | (s.a & 0x80u));
#if (PS_PROCESS_BA & 1) != 0
	colour.ba = float2(lo, hi);
#else
	colour.rg = float2(lo, hi);
#endif
#elif PS_SHUFFLE && PS_SHUFFLE_SAME
#if (PS_PROCESS_BA & 1) != 0
	colour = float((uint(colour.b) & 0x7Fu) | (uint(colour.a) & 0x80u)).xxxx;
#else
	colour.ga = colour.rg;
#endif
#elif PS_SHUFFLE && PS_READ16_SRC
	uint4 s = uint4(clamp(colour, 0.0f, 255.0f));
	colour.rb = float((s.r >> 3) | (((s.g >> 3) & 7u) << 5)).xx;
	colour.ga = float((s.g >> 6) | ((s.b >> 3) << 2) | (uint(round(TA.x * 255.0f)) & 0x80u)).xx;
#elif PS_SHUFFLE && PS_SHUFFLE_ACROSS
#if PS_PROCESS_BA == 3 && PS_PROCESS_RG == 3
	colour = colour.barg;
#elif (PS_PROCESS_BA & 1) != 0
	colour = colour.baba;
#else
	colour = colour.rgrg;
#endif
#endif
	return colour;
}

// The dither and the colour's clamp or wrap to the frame's steps.
void colour_steps(inout float4 colour, float As, float4 pos)
{
#if PS_DITHER != 0
	float dv = dither_value(pos);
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
	colour.rgb = float3(uint3(int3(colour.rgb)) & 0xF8u);
#elif PS_COLCLIP || PS_COLCLIP_HW
	colour.rgb = float3(uint3(int3(colour.rgb)) & 0xFFu);
#endif
#elif PS_DST_FMT == 2 && PS_BLEND_MIX == 0 && PS_BLEND_HW == 0
	colour.rgb = float3(uint3(colour.rgb) & 0xF8u);
#endif
}

#if PS_ROV_COLOR && !PS_ROV_DEPTH && !WRITES_DEPTH
[earlydepthstencil]
#endif
PS_OUTPUT ps_main(PS_INPUT input)
{
	PS_OUTPUT o;
#if PS_OUTPUT_PLACEHOLDER
	o.unused = float4(0.0f, 0.0f, 0.0f, 0.0f);
#endif
	if (LineSteps != 0.0f) {
		float3 steps = line_step_params(input.v);
		input.v.c = line_step(input.v.c, steps);
		input.v.t = line_step(input.v.t, steps);
		input.v.ti = line_step(input.v.ti, steps);
	}
#if PS_AA1 != 0 || PS_LINE_WALK
	walk_steps(input.v);
#endif
	float4 C = input.v.c;
	float fog = input.v.t.z;
	float4 pos = input.v.p;
	float depth = pos.z;
#if PS_SPAN_START && PS_ZEXACT && PS_AA1 == 0 && !PS_LINE_WALK
	if (left_of_span(input, pos.xy))
		discard;
#endif
#define FRINGE_BAND_DEPTH ((PS_AA1 == 2 || PS_AA1 == 3) && PS_ZEXACT)
#if FRINGE_BAND_DEPTH
	// An AA1 fringe pixel lies outside its triangle's plane: it takes its
	// edge's depth, which the band carries.
	float band_depth = floor((depth - (ddx(depth) + ddy(depth)) * (VERTEX_NUDGE / 16.0f * NudgeScale)) *
		exp2(32.0f)) * exp2(-32.0f);
	bool fringe = input.v.interior == 0u;
#endif
#if PS_ZINT
#if PS_ZEXACT
	uint zword = exact_depth_word(input, pos.xy);
#else
	uint zword = input.v.z;
#endif
#if FRINGE_BAND_DEPTH
	if (fringe) {
		double w = (double)band_depth * (double)4294967296.0f;
		zword = w <= (double)0.0f ? 0u : w < (double)0xFFFFFFFFu ? (uint)w : 0xFFFFFFFFu;
	}
#endif
	uint zstored = stored_word(pos);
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
	depth = exact_depth(input, pos.xy);
#if FRINGE_BAND_DEPTH
	if (fringe)
		depth = band_depth;
#endif
#elif PS_ZFLOOR
	// The vertex stage moves every position up and left by VERTEX_NUDGE 12.4
	// units, and the depth plane with it: the GS's depth is that of the pixel
	// itself, so the plane goes back before the truncation.
	depth -= (ddx(depth) + ddy(depth)) * (VERTEX_NUDGE / 16.0f * NudgeScale);
	depth = floor(depth * exp2(32.0f)) * exp2(-32.0f);
#endif
#if CLAMPS_DEPTH
	// The test here sees the depth the fixed-function test would, as the
	// GS's walk clamps it.
	depth = saturate(depth);
#endif
#if PS_ZTST == 2 && !PS_ZINT
	if (depth < stored_depth(pos))
		discard;
#elif PS_ZTST == 3 && !PS_ZINT
	if (depth <= stored_depth(pos))
		discard;
#endif

#if NEEDS_TEX
	float4 T = sample_texel(input.v);
#if SHUFFLE_16
	T = shuffle_read((PS_PROCESS_BA & 1) != 0 ? T.ba : T.rg);
	if (T.a >= 128.0f)
		T.a = TA.y * 255.0f;
	else
		T.a = (PS_AEM == 0 || any((uint3(T.rgb) & 0xF8u) != 0u)) ? TA.x * 255.0f : 0.0f;
#endif
#else
	float4 T = float4(0.0f, 0.0f, 0.0f, 0.0f);
#endif
	float4 colour = tfx(T, C);
#if PS_FOG
	colour.rgb = trunc(FogColor + (colour.rgb - FogColor) * fog * 255.0f / 256.0f);
#endif

#if PS_AA1 != 0
	// The GS writes its coverage as alpha: 128 inside a triangle.
	float coverage = 128.0f;
#if PS_AA1 == 1
	if (!line_coverage(input.v, coverage))
		discard;
#else
	// (HLSL evaluates both sides of &&.)
	if (input.v.interior == 0u) {
		if (!edge_coverage(input.v, coverage))
			discard;
	} else if (!inside_fill(input.v)) {
		discard;
	}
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
	if (!line_walk(input.v, walk_pn, walk_n, walk_err, walk_g) || walk_pn != walk_n)
		discard;
#endif

	bool atst_pass = atst(colour);
#if PS_AFAIL == 0 && PS_ATST != 0
	if (!atst_pass)
		discard;
#endif

#if PS_SCANMSK & 2
	if ((int(pos.y) & 1) == (PS_SCANMSK & 1))
		discard;
#endif

	float4 alpha_blend;
#if SW_AD_TO_HW
	alpha_blend = (fetch_rt(pos).a * 255.0f / 128.0f).xxxx;
#else
	alpha_blend = (colour.a / 128.0f).xxxx;
#endif
	float As = alpha_blend.a;
	float source_a = colour.a / 128.0f;

#if PS_DST_FMT == 2
	colour.a = (PS_FBA != 0 || colour.a >= 128.0f) ? 128.0f : 0.0f;
#elif PS_FBA
	if (colour.a < 128.0f)
		colour.a += 128.0f;
#endif

#if PS_DATE == 5 || PS_DATE == 6
#if PS_WRITE_RG
	float rt_a = fetch_rt(pos).g;
#else
	float rt_a = fetch_rt(pos).a;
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
	if (draw_primitive_id(input.prim) > PrimMinTexture.Load(int3(int2(pos.xy), 0)).r)
		discard;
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
	o.c0 = first ? draw_primitive_id(input.prim) : 2147483647.0f;
	return o;
#else

	ps_blend(colour, alpha_blend, As, source_a, pos);

	colour = shuffle_write(colour);
	colour_steps(colour, As, pos);

#if PS_FBMASK
	float4 rt = fetch_rt(pos);
	uint3 rt_c = uint3(target_colour_steps(rt));
#if PS_RTA_CORRECTION
	uint rt_a2 = uint(round(rt.a * 128.0f));
#else
	uint rt_a2 = uint(round(rt.a * 255.0f));
#endif
	colour = float4((uint4(max(colour, 0.0f)) & ~FbMask) | (uint4(rt_c, rt_a2) & FbMask));
#endif

#if PS_AFAIL == 4
	alpha_blend.a = atst_pass ? 1.0f : 0.0f;
#endif

	float4 out_c;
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

	// Alpha-test failures that keep part of the target or of the depth.
#if PS_AFAIL == 2
	if (!atst_pass)
		out_c = fetch_rt(pos);
#elif PS_AFAIL == 3 || PS_AFAIL == 5
	if (!atst_pass)
		out_c.a = fetch_rt(pos).a;
#endif
#if (PS_AFAIL == 1 || PS_AFAIL == 5) && PS_ZINT
	if (!atst_pass) {
		depth = word_depth(zstored);
		zkeep = true;
	}
#elif PS_AFAIL == 1 || PS_AFAIL == 5
	if (!atst_pass)
		depth = stored_depth(pos);
#endif

#if PS_ZCLAMP
	depth = min(depth, MaxDepthPS);
#endif
#if PS_AA1 == 3
	// The fringe tests depth and keeps what is there.
	if (input.v.interior == 0u) {
#if PS_ZINT
		depth = word_depth(zstored);
		zkeep = true;
#else
		depth = stored_depth(pos);
#endif
	}
#endif

#if PS_ROV_COLOR
	RovColor[int2(pos.xy)] = out_c;
#elif !PS_NO_COLOR
	o.c0 = out_c;
#if !PS_NO_COLOR1
	o.c1 = alpha_blend;
#endif
#endif
#if PS_ROV_DEPTH == 1 && WRITES_DEPTH
	RovDepth[int2(pos.xy)] = depth;
#elif WRITES_DEPTH && !PS_ROV_DEPTH
	o.depth = depth;
#endif
#if DEPTH_COPY_OUTPUT
	o.depth_copy = depth;
#endif
#if PS_ZINT && PS_ZINT_WRITE
	// Last: nothing after this rejects the fragment.
	if (!zkeep)
		DepthWords[int2(pos.xy)] = zword;
#endif
	return o;
#endif // date 1, 2
}

#endif // PIXEL_SHADER
