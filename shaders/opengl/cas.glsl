// Contrast-adaptive sharpening of the final frame; the device puts the two
// headers in place of the include lines.

#ifdef FRAGMENT_SHADER

#define A_GPU 1
#define A_GLSL 1

#ifndef CAS_SHARPEN_ONLY
#define CAS_SHARPEN_ONLY 0
#endif

layout(binding = 0) uniform sampler2D imgSrc;

uniform uvec4 const0;
uniform uvec4 const1;
uniform ivec2 srcOffset;

layout(location = 0) out vec4 SV_Target0;

#include "ffx_a.h"

// Reads stay inside the source.
vec3 CasLoad(ivec2 p)
{
	ivec2 last = max(textureSize(imgSrc, 0) - 1, ivec2(0));
	return texelFetch(imgSrc, clamp(srcOffset + p, ivec2(0), last), 0).rgb;
}

#include "ffx_cas.h"

void main()
{
	vec3 c;
	CasFilter(c.r, c.g, c.b, uvec2(gl_FragCoord.xy), const0, const1, CAS_SHARPEN_ONLY != 0);
	SV_Target0 = vec4(c, 1.0f);
}

#endif
