// Presentation filters from the final frame to the window, drawn over the
// vertex stage of convert.glsl.

#ifdef FRAGMENT_SHADER

in vec4 PSin_p;
in vec2 PSin_t;
in vec4 PSin_c;

layout(binding = 0) uniform sampler2D TextureSampler;

uniform vec4 u_source_rect;
uniform vec4 u_target_rect;
uniform vec2 u_source_size;
uniform vec2 u_target_size;
uniform vec2 u_target_resolution;
uniform vec2 u_rcp_target_resolution;
uniform vec2 u_source_resolution;
uniform vec2 u_rcp_source_resolution;
uniform float u_time;

layout(location = 0) out vec4 SV_Target0;

vec4 sample_c(vec2 uv) { return texture(TextureSampler, uv); }

// The present draws the picture bottom-up (the window's rows run from the
// bottom); the position filters count output lines from the top, as the
// Direct3D 11 shaders do.
vec2 output_position() { return vec2(gl_FragCoord.x, u_target_resolution.y - gl_FragCoord.y); }

// Keeps one channel of three and halves the others and alpha.
vec4 channel_mask(vec4 c, int keep)
{
	vec4 mask = vec4(0.5f);
	mask[keep] = 1.0f;
	return c * mask;
}

#ifdef ps_copy
void ps_copy() { SV_Target0 = sample_c(PSin_t); }
#endif

#ifdef ps_filter_scanlines
void ps_filter_scanlines()
{
	vec4 c = sample_c(PSin_t);
	float level = (int(output_position().y) & 1) == 0 ? 1.0f : 0.5f;
	SV_Target0 = vec4(c.rgb * level, c.a * 0.5f);
}
#endif

#ifdef ps_filter_diagonal
void ps_filter_diagonal()
{
	ivec2 p = ivec2(output_position());
	SV_Target0 = channel_mask(sample_c(PSin_t), (p.x + p.y % 3) % 3);
}
#endif

#ifdef ps_filter_triangular
void ps_filter_triangular()
{
	ivec2 p = ivec2(output_position());
	SV_Target0 = channel_mask(sample_c(PSin_t), ((p.x + ((p.y >> 1) & 1) * 3) >> 1) % 3);
}
#endif

#ifdef ps_filter_complex
void ps_filter_complex()
{
	float height = float(textureSize(TextureSampler, 0).y);
	vec2 centre = vec2(PSin_t.x, (floor(PSin_t.y * height) + 0.5f) / height);
	float level = 0.9f - 0.4f * cos(2.0f * 3.14159265f * PSin_t.y * height);
	SV_Target0 = sample_c(centre) * level;
}
#endif

#ifdef ps_filter_lottes
// A CRT: Gaussian scanlines and pixels on a 640 x 480 grid, a wide bloom and
// a shadow mask, all in linear light.
const vec2 kCrtGrid = vec2(640.0f, 480.0f);
const float kHardScan = -8.0f;
const float kHardPix = -3.0f;
const float kHardBloomPix = -1.5f;
const float kHardBloomScan = -2.0f;
const float kBloomAmount = 0.15f;
const float kMaskDark = 0.5f;
const float kMaskLight = 1.5f;

vec3 to_linear(vec3 c) { return mix(c / 12.92f, pow((c + 0.055f) / 1.055f, vec3(2.4f)), step(0.04045f, c)); }
vec3 to_srgb(vec3 c) { return mix(c * 12.92f, 1.055f * pow(max(c, vec3(0.0f)), vec3(1.0f / 2.4f)) - 0.055f, step(0.0031308f, c)); }

vec3 crt_fetch(vec2 pos, vec2 off)
{
	pos = (floor(pos * kCrtGrid + off) + 0.5f) / kCrtGrid;
	return to_linear(sample_c(pos).rgb);
}

vec2 crt_dist(vec2 pos)
{
	pos = pos * kCrtGrid;
	return -(fract(pos) - 0.5f);
}

float crt_gaus(float pos, float scale) { return exp2(scale * pos * pos); }

vec3 crt_horz(vec2 pos, float off, int taps, float hardness)
{
	float dst = crt_dist(pos).x;
	vec3 sum = vec3(0.0f);
	float weight = 0.0f;
	for (int i = -taps; i <= taps; i++) {
		float w = crt_gaus(dst + float(i), hardness);
		sum += crt_fetch(pos, vec2(float(i), off)) * w;
		weight += w;
	}
	return sum / weight;
}

float crt_scan(vec2 pos, float off, float hardness) { return crt_gaus(crt_dist(pos).y + off, hardness); }

vec3 crt_tri(vec2 pos)
{
	vec3 sum = vec3(0.0f);
	for (int i = -1; i <= 1; i++)
		sum += crt_horz(pos, float(i), 1, kHardPix) * crt_scan(pos, float(i), kHardScan);
	return sum;
}

vec3 crt_bloom(vec2 pos)
{
	vec3 sum = vec3(0.0f);
	for (int i = -2; i <= 2; i++)
		sum += crt_horz(pos, float(i), abs(i) == 2 ? 2 : 3, kHardBloomPix) * crt_scan(pos, float(i), kHardBloomScan);
	return sum;
}

// The mask of type 4: a shadow mask stepping by three every two lines.
vec3 crt_mask(vec2 pos)
{
	pos = floor(pos * vec2(1.0f, 0.5f));
	float x = fract((pos.x + pos.y * 3.0f) / 6.0f);
	vec3 mask = vec3(kMaskDark);
	if (x < 0.333f)
		mask.r = kMaskLight;
	else if (x < 0.666f)
		mask.g = kMaskLight;
	else
		mask.b = kMaskLight;
	return mask;
}

void ps_filter_lottes()
{
	vec3 colour = crt_tri(PSin_t) + crt_bloom(PSin_t) * kBloomAmount;
	colour *= crt_mask(output_position());
	SV_Target0 = vec4(to_srgb(colour), 1.0f);
}
#endif

#ifdef ps_4x_rgss
void ps_4x_rgss()
{
	vec2 dxy = vec2(dFdx(PSin_t.x), dFdy(PSin_t.y));
	vec3 c = sample_c(PSin_t + vec2(0.125f, 0.375f) * dxy).rgb;
	c += sample_c(PSin_t + vec2(0.375f, -0.125f) * dxy).rgb;
	c += sample_c(PSin_t + vec2(-0.125f, -0.375f) * dxy).rgb;
	c += sample_c(PSin_t + vec2(-0.375f, 0.125f) * dxy).rgb;
	SV_Target0 = vec4(c * 0.25f, 1.0f);
}
#endif

#ifdef ps_automagical_supersampling
void ps_automagical_supersampling()
{
	vec2 ratio = u_source_size / u_target_size * 0.5f;
	ivec2 steps = ivec2(floor(ratio));
	vec2 texel = 1.0f / vec2(textureSize(TextureSampler, 0));
	vec3 c = sample_c(PSin_t).rgb;
	for (int y = 0; y < steps.y; y++)
		for (int x = 0; x < steps.x; x++)
			c += sample_c(PSin_t + (vec2(x, y) - ratio * 0.5f) * 2.0f * texel).rgb;
	SV_Target0 = vec4(c / float(steps.x * steps.y + 1), 1.0f);
}
#endif

#endif
