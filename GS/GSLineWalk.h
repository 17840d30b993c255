// The GS's rule for where a line's walk starts and ends, shared by the
// software rasterizer and the hardware renderer's line depth.
#pragma once

// Whether an end of a line lies past its pixel's centre in the walk
// direction sM (fM, fN: its offsets from the centre along the major and
// minor axes) and on or outside the pixel's diamond (e = |fM| + |fN|): the
// walk then starts a pixel further on, or ends at that pixel.
inline bool GSLeavesDiamond(float fM, float fN, float e, int sM)
{
    return fM * static_cast<float>(sM) > 0 && (e > 0.5f || (e == 0.5f && fN >= 0));
}
