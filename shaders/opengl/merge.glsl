// Display-circuit merge: the circuit's alpha doubled back to 0-1 (alpha 128
// is 1.0 on the GS), or the background colour's alpha.

#ifdef FRAGMENT_SHADER

in vec2 PSin_t;

layout(binding = 0) uniform sampler2D TextureSampler;
uniform vec4 BGColor;

layout(location = 0) out vec4 SV_Target0;

#ifdef ps_main0
void ps_main0()
{
	vec4 c = texture(TextureSampler, PSin_t);
	SV_Target0 = vec4(c.rgb, c.a * 2.0f);
}
#endif

#ifdef ps_main1
void ps_main1() { SV_Target0 = vec4(texture(TextureSampler, PSin_t).rgb, BGColor.a); }
#endif

#endif
