// The hardware-draw vertex stage: GS vertices to clip space, texture
// coordinates, colour and fog; with VS_EXPAND the stage pulls its vertices
// from storage buffers and expands points, lines, sprites and antialiased
// triangles itself.

// 12.4 units every position moves up and left, so that a coordinate on a
// pixel boundary rounds as the GS rounds it (tfx_fs.glsl takes the depth
// plane back by as much).
#define VERTEX_NUDGE 0.05f

#ifndef VS_FST
#define VS_FST 0
#endif
#ifndef VS_IIP
#define VS_IIP 0
#endif
#ifndef VS_POINT_SIZE
#define VS_POINT_SIZE 0
#endif
#ifndef VS_EXPAND
#define VS_EXPAND 0
#endif
#ifndef HAS_CLIP_CONTROL
#define HAS_CLIP_CONTROL 1
#endif

layout(std140, binding = 1) uniform cb20
{
	vec2 VertexScale;
	vec2 VertexOffset;
	vec2 TextureScale;
	vec2 TextureOffset;
	vec2 PointSize;
	uint MaxDepth;
	float LineAA1Width;
};

out vec4 vs_t_float;
out vec4 vs_t_int;
#if VS_IIP != 0
out vec4 vs_c;
#else
flat out vec4 vs_c;
#endif
flat out uint vs_interior;
out vec2 vs_line;  // the vertex's own position in pixels (line steps)
// The primitive's Z_32 word, for the pixel stage's test against the depth
// target's words (points and sprites: one Z a primitive).
flat out uint vs_z;
// What the pixel stage needs to find the GS's pixels of an antialiased walk:
// the 12.4 positions of a line's two ends (a) and its first vertex's index
// (b.x), or of a triangle's vertices in the order the GS walks its edges (a,
// then b.xy) with the edge (b.z) and the winding (b.w).
flat out ivec4 vs_aa1_a;
flat out ivec4 vs_aa1_b;
// A line's two ends for the pixel stage's steps along its walk: colour
// (c0, c1), and texture coordinates as the pixel stage reads them, Q and
// fog in 0-255 (t0, t1); a sprite's corners (c0, t0, t1: tfx_fs.glsl).
flat out vec4 vs_walk_c0;
flat out vec4 vs_walk_c1;
flat out vec4 vs_walk_t0;
flat out vec4 vs_walk_t1;

struct GSVertex
{
	vec2 st;
	vec4 rgba;
	float q;
	vec2 xy;
	uint z;
	vec2 uv;
	float fog;
};

// Position, depth (z, clamped) and the values the pixel stage interpolates.
void emit_at(GSVertex v, float z, uint interior)
{
	vec2 p = (v.xy - VERTEX_NUDGE) * VertexScale - VertexOffset;
	float depth = z * exp2(-32.0f);
#if !HAS_CLIP_CONTROL
	depth = depth * 2.0f - 1.0f;
#endif
	gl_Position = vec4(p, depth, 1.0f);
	vs_t_float = vec4(v.st - TextureOffset, v.fog, v.q);
	vs_t_int.xy = (v.uv - TextureOffset) * TextureScale;
#if VS_FST
	vs_t_int.zw = v.uv - TextureOffset;
#else
	vs_t_int.zw = (v.st - TextureOffset) / TextureScale;
#endif
	vs_c = v.rgba;
	vs_interior = interior;
	vs_line = v.xy / 16.0f;
	vs_z = min(v.z, MaxDepth);
	vs_aa1_a = ivec4(0);
	vs_aa1_b = ivec4(0);
	vs_walk_c0 = vs_walk_c1 = vs_walk_t0 = vs_walk_t1 = vec4(0.0f);
#if VS_POINT_SIZE
	gl_PointSize = PointSize.x;
#endif
}

void emit(GSVertex v, uint interior)
{
	emit_at(v, float(min(v.z, MaxDepth)), interior);
}

#if VS_EXPAND == 0

layout(location = 0) in vec2 i_st;
layout(location = 2) in uvec4 i_c;
layout(location = 3) in float i_q;
layout(location = 4) in uvec2 i_p;
layout(location = 5) in uint i_z;
layout(location = 6) in uvec2 i_uv;
layout(location = 7) in vec4 i_f;

void vs_main()
{
	emit(GSVertex(i_st, vec4(i_c), i_q, vec2(i_p), i_z, vec2(i_uv), i_f.x), 1u);
}

#else

struct RawVertex
{
	vec2 ST;
	uint RGBA;
	float Q;
	uint XY;
	uint Z;
	uint UV;
	uint FOG;
};

layout(std140, binding = 4) uniform cb22
{
	uint BaseVertex;
	uint BaseIndex;
	uint ExpandPad0;
	uint ExpandPad1;
};

layout(std430, binding = 2) readonly buffer VertexBuffer
{
	RawVertex vertex_buffer[];
};

layout(std430, binding = 3) readonly buffer IndexBuffer
{
	uint index_buffer[];
};

// Reads stay inside the bound buffer: an id past its end takes the last
// vertex, which makes a degenerate primitive.
GSVertex load_vertex(uint index)
{
	uint count = uint(vertex_buffer.length());
	RawVertex raw = vertex_buffer[min(BaseVertex + index, max(count, 1u) - 1u)];
	GSVertex v;
	v.st = raw.ST;
	v.rgba = vec4(uvec4(raw.RGBA, raw.RGBA >> 8, raw.RGBA >> 16, raw.RGBA >> 24) & 0xFFu);
	v.q = raw.Q;
	v.xy = vec2(float(raw.XY & 0xFFFFu), float(raw.XY >> 16));
	v.z = raw.Z;
	v.uv = vec2(float(raw.UV & 0xFFFFu), float(raw.UV >> 16));
	v.fog = float(raw.FOG & 0xFFu) / 255.0f;
	return v;
}

// 16-bit indices two to a word; an odd index takes the high half.
uint load_index(uint i)
{
	uint at = BaseIndex + i;
	uint words = uint(index_buffer.length());
	uint word = index_buffer[min(at >> 1, max(words, 1u) - 1u)];
	return (at & 1u) != 0u ? word >> 16 : word & 0xFFFFu;
}

#if VS_EXPAND == 4 || VS_EXPAND == 5
// A line end's (or a triangle edge end's) texture coordinates as the pixel
// stage steps them (UV in the GS's texels, or ST), Q and fog in 0-255.
vec4 walk_texcoords(GSVertex v)
{
#if VS_FST
	// The GS's texels: the steps round as its own.
	vec2 t = v.uv / 16.0f;
#else
	vec2 t = v.st - TextureOffset;
#endif
	return vec4(t, v.q, round(v.fog * 255.0f));
}
#endif

#if VS_EXPAND == 4 || VS_EXPAND == 5
// A corner of the band in which the pixel stage finds the pixels the GS walks
// along a to b: from a pixel and a half before a's major coordinate to as far
// past b's, `side` (-1 or 1) `margin` pixels across. The attributes follow the
// edge and stay the same across it: the GS takes a walk pixel's from the
// point of the edge at its major coordinate.
void emit_band(GSVertex a, GSVertex b, bool atB, float side, float margin)
{
	vec2 d = b.xy - a.xy;
	bool xMajor = abs(d.x) >= abs(d.y);
	float dM = xMajor ? d.x : d.y;
	GSVertex r = atB ? b : a;
	float z = float(r.z);
	if (dM != 0.0f) {
		float t = (atB ? 1.0f : 0.0f) + (atB ? 24.0f : -24.0f) / abs(dM);
		r.st = mix(a.st, b.st, t);
		r.rgba = mix(a.rgba, b.rgba, t);
		r.q = mix(a.q, b.q, t);
		r.xy = mix(a.xy, b.xy, t);
		r.uv = mix(a.uv, b.uv, t);
		r.fog = mix(a.fog, b.fog, t);
		z = mix(float(a.z), float(b.z), t);
		if (xMajor)
			r.xy.y += side * margin * 16.0f;
		else
			r.xy.x += side * margin * 16.0f;
	}
	// A sloped depth goes on past the ends, out of range too (the device
	// clips it there): clamped at a corner it would bend the depth of every
	// pixel between. One depth along the edge clamps as a vertex's does.
	emit_at(r, a.z != b.z ? z : clamp(z, 0.0f, float(MaxDepth)), 0u);
}
#endif

void main()
{
	uint id = uint(gl_VertexID);
#if VS_EXPAND == 1
	GSVertex v = load_vertex(id >> 2);
	if ((id & 1u) != 0u)
		v.xy.x += PointSize.x;
	if ((id & 2u) != 0u)
		v.xy.y += PointSize.y;
	emit(v, 1u);
#elif VS_EXPAND == 2
	uint vid = id >> 2;
	bool bottom = (id & 2u) != 0u;
	bool right = (id & 1u) != 0u;
	GSVertex v = load_vertex(vid);
	GSVertex other = load_vertex(bottom ? (vid == 0u ? 0u : vid - 1u) : vid + 1u);
	vec2 p_bottom = bottom ? v.xy : other.xy;
	vec2 p_top = bottom ? other.xy : v.xy;
	vec2 dir = (p_bottom - p_top) / 16.0f;
	dir = length(dir) > 0.0f ? normalize(dir) : vec2(1.0f, 0.0f);
	vec2 expansion = vec2(-dir.y, dir.x);
	vec2 move = expansion * PointSize * 0.5f;
	v.xy += right ? move : -move;
	emit(v, 1u);
#elif VS_EXPAND == 4
	// The line's first end (a) and its second (b), whose walk the pixel
	// stage repeats over a band around it.
	uint vid = id >> 2;
	bool atB = (id & 2u) != 0u;
	GSVertex v = load_vertex(vid);
	GSVertex other = load_vertex(atB ? (vid == 0u ? 0u : vid - 1u) : vid + 1u);
	GSVertex a = atB ? other : v;
	GSVertex b = atB ? v : other;
	emit_band(a, b, atB, (id & 1u) != 0u ? 1.0f : -1.0f, 2.0f * LineAA1Width);
	vs_aa1_a = ivec4(a.xy, b.xy);
	// The line's depth record lies at its first vertex's index.
	vs_aa1_b = ivec4(int(atB ? (vid == 0u ? 0u : vid - 1u) : vid), 0, 0, 0);
#if VS_IIP == 0
	// A flat line takes its second vertex's colour, at every corner.
	vs_c = b.rgba;
#endif
	vs_walk_c0 = a.rgba;
	vs_walk_c1 = b.rgba;
	vs_walk_t0 = walk_texcoords(a);
	vs_walk_t1 = walk_texcoords(b);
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
	emit(v, 1u);
	// Both corners' coordinates with their positions, for the pixel
	// stage's steps along the rows and columns.
#if VS_FST
	vs_walk_c0 = vec4(tl.uv.x, tl.xy.x, br.uv.x, br.xy.x);
	vs_walk_t0 = vec4(tl.uv.y, tl.xy.y, br.uv.y, br.xy.y);
#else
	vs_walk_c0 = vec4(tl.st.x, tl.xy.x, br.st.x, br.xy.x);
	vs_walk_t0 = vec4(tl.st.y, tl.xy.y, br.st.y, br.xy.y);
#endif
	vs_walk_t1 = vec4(br.q, 0.0f, TextureScale);
#elif VS_EXPAND == 5
	// Seven triangles a triangle: itself, then a band around each of its
	// edges in the order the GS walks them (0-1, 0-2, 1-2 of the vertices
	// sorted by Y), in which the pixel stage finds the edge's pixels.
	uint tri = id / 21u;
	int role = int(id % 21u);
	GSVertex in_v[3];
	for (int i = 0; i < 3; i++)
		in_v[i] = load_vertex(load_index(tri * 3u + uint(i)));
	const int kOrders[24] = int[24](0, 1, 2, 1, 0, 2, 0, 1, 2, 1, 2, 0, 0, 2, 1, 0, 1, 2, 2, 0, 1, 2, 1, 0);
	int order = (in_v[1].xy.y < in_v[0].xy.y ? 1 : 0) | (in_v[2].xy.y < in_v[0].xy.y ? 2 : 0) |
		(in_v[2].xy.y < in_v[1].xy.y ? 4 : 0);
	GSVertex v[3];
	for (int i = 0; i < 3; i++)
		v[i] = in_v[kOrders[order * 3 + i]];
	vec2 d01 = (v[1].xy - v[0].xy) / 16.0f;
	vec2 d02 = (v[2].xy - v[0].xy) / 16.0f;
	precise float cross_yx = d01.y * d02.x;
	precise float cross_xy = d01.x * d02.y;
	precise float cross = cross_yx - cross_xy;
	if (role < 3) {
		// The fill keeps the pixels inside the GS's own edge functions.
		emit(in_v[role], 1u);
		vs_aa1_a = ivec4(v[0].xy, v[1].xy);
		vs_aa1_b = ivec4(v[2].xy, 3, cross < 0.0f ? 1 : 0);
		return;
	}
	int e = (role - 3) / 6;
	int pos = (role - 3) % 6;
	GSVertex a = v[e == 2 ? 1 : 0];
	GSVertex b = v[e == 0 ? 1 : 2];
	// The GS walks no edge of a triangle without area.
	if (cross == 0.0f || (v[0].xy.y == v[1].xy.y && v[1].xy.y == v[2].xy.y)) {
		emit(a, 0u);
		return;
	}
	bool atB = pos == 2 || pos >= 4;
	emit_band(a, b, atB, (pos & 1) != 0 ? 1.0f : -1.0f, 2.0f);
	vs_aa1_a = ivec4(v[0].xy, v[1].xy);
	vs_aa1_b = ivec4(v[2].xy, e, cross < 0.0f ? 1 : 0);
	// The edge's ends, from which the pixel stage steps a fringe pixel's
	// attributes as the GS walks the edge.
	vs_walk_c0 = a.rgba;
	vs_walk_c1 = b.rgba;
	vs_walk_t0 = walk_texcoords(a);
	vs_walk_t1 = walk_texcoords(b);
#endif
}

#endif
