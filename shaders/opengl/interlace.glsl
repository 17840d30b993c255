// Deinterlacing. ZrH = (field index, one line in texture units, vertical
// resolution, motion sensitivity).

#ifdef FRAGMENT_SHADER

in vec2 PSin_t;

layout(binding = 0) uniform sampler2D TextureSampler;
uniform vec4 ZrH;

layout(location = 0) out vec4 SV_Target0;

float largest(vec3 v) { return max(v.r, max(v.g, v.b)); }

// Weave: only the lines of this field are written.
#ifdef ps_main0
void ps_main0()
{
	if ((int(gl_FragCoord.y) & 1) != (int(ZrH.x) & 1))
		discard;
	SV_Target0 = texture(TextureSampler, PSin_t);
}
#endif

#ifdef ps_main1
void ps_main1() { SV_Target0 = texture(TextureSampler, PSin_t); }
#endif

#ifdef ps_main2
void ps_main2()
{
	vec2 line = vec2(0.0f, ZrH.y);
	vec4 above = texture(TextureSampler, PSin_t - line);
	vec4 centre = texture(TextureSampler, PSin_t);
	vec4 below = texture(TextureSampler, PSin_t + line);
	SV_Target0 = (above + 2.0f * centre + below) * 0.25f;
}
#endif

// Weave of a frame whose two fields sit in one texture: an odd half height
// shifts the second bank's parity.
#ifdef ps_main3
void ps_main3()
{
	int field = int(ZrH.x);
	int vres = int(ZrH.z) >> 1;
	int shift = ((((vres + 1) >> 1) << 1) - vres) & (field >> 1);
	if (((int(gl_FragCoord.y) + shift) & 1) != (field & 1))
		discard;
	SV_Target0 = texture(TextureSampler, PSin_t);
}
#endif

// Motion-adaptive: the texture holds the new and the old field pairs one
// above the other.
#ifdef ps_main4
void ps_main4()
{
	int field = int(ZrH.x) & 3;
	int y = int(gl_FragCoord.y);
	float sensitivity = ZrH.w;
	vec2 c = vec2(PSin_t.x, PSin_t.y * 0.5f);
	vec2 cp = c + vec2(0.0f, 0.5f);
	// Tap positions p0-p3 by field index.
	vec2 p0 = (field == 2 || field == 3) ? cp : c;
	vec2 p1 = (field == 0 || field == 3) ? cp : c;
	vec2 p2 = (field == 0 || field == 1) ? cp : c;
	vec2 p3 = (field == 1 || field == 2) ? cp : c;
	vec2 line = vec2(0.0f, ZrH.y * 0.5f);

	vec3 newAbove = texture(TextureSampler, p0 - line).rgb;
	vec4 newCentre = texture(TextureSampler, p1);
	vec3 newBelow = texture(TextureSampler, p0 + line).rgb;
	vec3 oldAbove = texture(TextureSampler, p2 - line).rgb;
	vec3 oldCentre = texture(TextureSampler, p3).rgb;
	vec3 oldBelow = texture(TextureSampler, p2 + line).rgb;

	vec3 dAbove = abs(newAbove - oldAbove);
	vec3 dCentre = abs(newCentre.rgb - oldCentre);
	vec3 dBelow = abs(newBelow - oldBelow);
	float motion = max(largest(dAbove), max(largest(dCentre), largest(dBelow))) - sensitivity;

	vec4 mean = vec4((newAbove + newBelow) * 0.5f, newCentre.a);
	if ((y & 1) == (int(ZrH.x) & 1)) {
		SV_Target0 = texture(TextureSampler, p0);
	} else if (y == 0 || y >= int(ZrH.z) - 1) {
		SV_Target0 = newCentre;
	} else if (motion > 0.0f) {
		SV_Target0 = mean;
	} else if (all(equal(dAbove + dCentre + dBelow, vec3(0.0f)))) {
		SV_Target0 = newCentre;
	} else {
		float across = largest(abs(newAbove - newBelow)) - sensitivity;
		float toCentre = largest(abs(newAbove - newCentre.rgb)) - sensitivity;
		SV_Target0 = (across < 0.0f && toCentre >= 0.9f * across) ? mean : newCentre;
	}
}
#endif

#endif
