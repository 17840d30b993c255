// The words beside a Z_32 depth target brought back in step with its float
// (which holds a word's top 24 bits). A float that is a word's own, truncated
// or rounded to nearest, keeps the word; any other came from a path that
// wrote the float alone (a copy, a draw without the words), and the word
// takes the float's value.

layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0) uniform sampler2D DepthTexture;
layout(binding = 0, r32ui) uniform uimage2D DepthWords;

void main()
{
	ivec2 p = ivec2(gl_GlobalInvocationID.xy);
	if (any(greaterThanEqual(p, imageSize(DepthWords))))
		return;
	float f = texelFetch(DepthTexture, p, 0).r;
	// f x 2^32 is exact in a float, and below 2^32 exact as a word.
	uint fw = f >= 1.0f ? 0xFFFFFFFFu : uint(max(f, 0.0f) * 4294967296.0f);
	uint w = imageLoad(DepthWords, p).x;
	int msb = findMSB(w);
	uint step = msb >= 24 ? 1u << uint(msb - 23) : 1u;
	uint truncated = w & ~(step - 1u);
	bool own = fw == truncated || fw == truncated + step || (f >= 1.0f && truncated == 0xFFFFFF00u);
	if (!own)
		imageStore(DepthWords, p, uvec4(fw));
}
