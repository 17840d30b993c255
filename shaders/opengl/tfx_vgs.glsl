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
out float vs_cov_inv;
flat out uint vs_interior;
out vec2 vs_line;  // the vertex's own position in pixels (line steps)
// The primitive's Z_32 word, for the pixel stage's test against the depth
// target's words (points and sprites: one Z a primitive).
flat out uint vs_z;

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

// Position, depth and the values the pixel stage interpolates.
void emit(GSVertex v, float cov_inv, uint interior)
{
	vec2 p = (v.xy - VERTEX_NUDGE) * VertexScale - VertexOffset;
	float depth = float(min(v.z, MaxDepth)) * exp2(-32.0f);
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
	vs_cov_inv = cov_inv;
	vs_interior = interior;
	vs_line = v.xy / 16.0f;
	vs_z = min(v.z, MaxDepth);
#if VS_POINT_SIZE
	gl_PointSize = PointSize.x;
#endif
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
	emit(GSVertex(i_st, vec4(i_c), i_q, vec2(i_p), i_z, vec2(i_uv), i_f.x), 0.0f, 1u);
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

#if VS_EXPAND == 5
// The fringe of an antialiased triangle: moves one vertex by dir (GS pixel
// units) and carries its attributes along the barycentric weights of the
// move unless the triangle is too thin.
GSVertex move_vertex(GSVertex v[3], int i, vec2 dir, bool extrapolate)
{
	GSVertex r = v[i];
	vec2 offset = dir * PointSize;
	r.xy += offset;
	if (!extrapolate)
		return r;
	vec2 a = v[1].xy - v[0].xy;
	vec2 b = v[2].xy - v[0].xy;
	float det = a.x * b.y - a.y * b.x;
	if (det == 0.0f)
		return r;
	// Weights of the offset on vertices 1 and 2 (vertex 0 takes the rest).
	float w1 = (offset.x * b.y - offset.y * b.x) / det;
	float w2 = (a.x * offset.y - a.y * offset.x) / det;
	float w0 = -(w1 + w2);
	r.z = uint(clamp(float(r.z) + w0 * float(v[0].z) + w1 * float(v[1].z) + w2 * float(v[2].z), 0.0f, 4294967040.0f));
	r.fog = r.fog + w0 * v[0].fog + w1 * v[1].fog + w2 * v[2].fog;
	r.q = r.q + w0 * v[0].q + w1 * v[1].q + w2 * v[2].q;
#if VS_IIP
	r.rgba = clamp(r.rgba + w0 * v[0].rgba + w1 * v[1].rgba + w2 * v[2].rgba, 0.0f, 255.0f);
#endif
	return r;
}

// The outward direction of edge e (vertex e to e + 1): vertical for a wide
// edge, horizontal for a tall one, away from the opposite vertex.
vec2 edge_out(GSVertex v[3], int e)
{
	vec2 a = v[e].xy;
	vec2 b = v[(e + 1) % 3].xy;
	vec2 o = v[(e + 2) % 3].xy;
	vec2 d = b - a;
	if (abs(d.x) >= abs(d.y)) {
		float y = a.y + (d.x != 0.0f ? (o.x - a.x) / d.x * d.y : 0.0f);
		return vec2(0.0f, o.y > y ? -1.0f : 1.0f);
	}
	float x = a.x + (o.y - a.y) / d.y * d.x;
	return vec2(o.x > x ? -1.0f : 1.0f, 0.0f);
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
	emit(v, 0.0f, 1u);
#elif VS_EXPAND == 2 || VS_EXPAND == 4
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
#if VS_EXPAND == 4
	expansion *= 2.0f * LineAA1Width;
#endif
	vec2 move = expansion * PointSize * 0.5f;
	v.xy += right ? move : -move;
	emit(v, VS_EXPAND == 4 ? (right ? 1.0f : -1.0f) : 0.0f, 1u);
#elif VS_EXPAND == 3
	uint pair = id >> 1;
	// Each corner starts from the pair's bottom-right vertex.
	GSVertex v = load_vertex((pair & ~1u) + 1u);
	GSVertex tl = load_vertex(pair & ~1u);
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
	emit(v, 0.0f, 1u);
#elif VS_EXPAND == 5
	uint tri = id / 39u;
	int role = int(id % 39u);
	GSVertex v[3];
	for (int i = 0; i < 3; i++)
		v[i] = load_vertex(load_index(tri * 3u + uint(i)));
	if (role < 3) {
		emit(v[role], 0.0f, 1u);
		return;
	}
	// The smallest height (twice the area over the longest side) decides
	// whether attributes follow the moved fringe.
	vec2 a = (v[1].xy - v[0].xy) / 16.0f;
	vec2 b = (v[2].xy - v[0].xy) / 16.0f;
	vec2 c = (v[2].xy - v[1].xy) / 16.0f;
	float area2 = abs(a.x * b.y - a.y * b.x);
	float longest = max(length(a), max(length(b), length(c)));
	bool extrapolate = longest > 0.0f && area2 / longest >= 2.0f;
	if (role < 21) {
		int e = (role - 3) / 6;
		int pos = (role - 3) % 6;
		int src = (pos >= 2 && pos <= 4) ? (e + 1) % 3 : e;
		bool outside = (pos & 1) != 0;
		if (!outside) {
			emit(v[src], 0.0f, 0u);
			return;
		}
		emit(move_vertex(v, src, edge_out(v, e), extrapolate), 1.0f, 0u);
		return;
	}
	int corner = (role - 21) / 6;
	int pos = (role - 21) % 6;
	if (pos == 0 || pos == 3) {
		emit(v[corner], 0.0f, 0u);
		return;
	}
	vec2 toNext = edge_out(v, corner);
	vec2 toPrev = edge_out(v, (corner + 2) % 3);
	vec2 dir;
	if (pos == 1) {
		dir = toNext;
	} else if (pos == 4) {
		dir = toPrev;
	} else if (all(equal(toNext, toPrev))) {
		dir = vec2(0.0f);
	} else {
		vec2 n = v[(corner + 1) % 3].xy - v[corner].xy;
		vec2 p = v[(corner + 2) % 3].xy - v[corner].xy;
		vec2 bisector = (length(n) > 0.0f ? normalize(n) : n) + (length(p) > 0.0f ? normalize(p) : p);
		dir = length(bisector) > 0.0f ? -normalize(bisector) : vec2(0.0f);
	}
	emit(move_vertex(v, corner, dir, extrapolate), 1.0f, 0u);
#endif
}

#endif
