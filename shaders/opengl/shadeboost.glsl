// Shade boost; params = (brightness, contrast, saturation, gamma).

#ifdef FRAGMENT_SHADER

in vec2 PSin_t;

layout(binding = 0) uniform sampler2D TextureSampler;
uniform vec4 params;

layout(location = 0) out vec4 SV_Target0;

void ps_main()
{
	vec4 c = texture(TextureSampler, PSin_t);
	vec3 colour = c.rgb * params.x;
	float intensity = dot(colour, vec3(0.2125f, 0.7154f, 0.0721f));
	colour = mix(vec3(intensity), colour, params.z);
	colour = mix(vec3(0.5f), colour, params.y);
	// A negative base has no real power.
	colour = pow(max(colour, vec3(0.0f)), vec3(1.0f / params.w));
	SV_Target0 = vec4(colour, c.a);
}

#endif
