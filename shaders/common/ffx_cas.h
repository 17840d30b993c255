// Contrast-adaptive sharpening. The includer defines CasLoad(ASU2 p) -> AF3
// (a source texel) and CAS_SHARPEN_ONLY.
// const0 = (scale x, scale y, offset x, offset y) as float bits from the
// output pixel to the source (pixel x scale + offset = the source position
// in texel-centre units: scale / 2 - 1 / 2 for the offset); const1.x = the peak (-1 / (8 - 3 sharpness)).
// The weight of the four neighbours grows where the 3x3 neighbourhood has
// room below 0 and above 1, so flat areas and hard clipped edges keep their
// level and soft detail is lifted.
#ifndef FFX_CAS_H
#define FFX_CAS_H

AF3 CasSharpenAt(ASU2 sp, AF1 peak)
{
	// a b c
	// d e f
	// g h i
	AF3 a = CasLoad(sp + ASU2(-1, -1));
	AF3 b = CasLoad(sp + ASU2(0, -1));
	AF3 c = CasLoad(sp + ASU2(1, -1));
	AF3 d = CasLoad(sp + ASU2(-1, 0));
	AF3 e = CasLoad(sp);
	AF3 f = CasLoad(sp + ASU2(1, 0));
	AF3 g = CasLoad(sp + ASU2(-1, 1));
	AF3 h = CasLoad(sp + ASU2(0, 1));
	AF3 i = CasLoad(sp + ASU2(1, 1));
	// The cross and the whole square both count, so corners weigh half.
	AF3 mnCross = min(AMin3F3(d, e, f), min(b, h));
	AF3 mnRGB = mnCross + min(mnCross, AMin3F3(AMin3F3(a, c, g), i, i));
	AF3 mxCross = max(AMax3F3(d, e, f), max(b, h));
	AF3 mxRGB = mxCross + max(mxCross, AMax3F3(AMax3F3(a, c, g), i, i));
	// A black neighbourhood has no headroom to measure: no sharpening.
	AF3 amp = ASatF3(min(mnRGB, AF3_(2.0) - mxRGB) * ARcpF3(max(mxRGB, AF3_(1.0 / 65536.0))));
	AF3 w = sqrt(amp) * peak;
	AF3 rcpWeight = ARcpF3(AF3_(1.0) + AF3_(4.0) * w);
	return ASatF3((b * w + d * w + f * w + h * w + e) * rcpWeight);
}

void CasFilter(out AF1 r, out AF1 g, out AF1 b, AU2 ip, AU4 const0, AU4 const1, AP1 noScaling)
{
	AF1 peak = AF1_AU1(const1.x);
	AF3 c;
#if !CAS_SHARPEN_ONLY
	// Scaling: the four source texels around the output pixel's centre are
	// sharpened, then mixed bilinearly; picking the nearest one would
	// stretch texels into blocks.
	if (!noScaling) {
		AF2 pp = AF2_AU2(ip) * AF2_AU2_BITS(const0.xy) + AF2_AU2_BITS(const0.zw);
		AF2 fp = floor(pp);
		AF2 f = pp - fp;
		ASU2 sp = ASU2(fp);
		AF3 top = ALerpF3(CasSharpenAt(sp, peak), CasSharpenAt(sp + ASU2(1, 0), peak), AF3_(f.x));
		AF3 bottom = ALerpF3(CasSharpenAt(sp + ASU2(0, 1), peak), CasSharpenAt(sp + ASU2(1, 1), peak), AF3_(f.x));
		c = ALerpF3(top, bottom, AF3_(f.y));
	} else
#endif
	c = CasSharpenAt(ASU2_AU2(ip), peak);
	r = c.x;
	g = c.y;
	b = c.z;
}

#endif
