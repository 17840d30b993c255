// A scalar model of the GS pixel pipeline's last stages for one pixel: the
// alpha test with AFAIL, the destination-alpha test and the blend
// (A - B) * C + D with PABE and COLCLAMP. Tests hold the GPU set-up to it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace gsref {

struct BlendRegs {
    uint32_t a = 0, b = 1, c = 0, d = 1;  // ALPHA selectors; 3 is reserved
    uint32_t fix = 0;
    bool colclamp = true;
    bool pabe = false;
};

// One channel of the blend: Cs, Cd the colours, as, ad the alphas.
inline int BlendChannel(const BlendRegs& r, int cs, int cd, int as, int ad)
{
    if (r.pabe && as < 128)
        return cs;
    auto pick = [&](uint32_t s) { return s == 0 ? cs : s == 1 ? cd : 0; };
    const int factor = r.c == 0 ? as : r.c == 1 ? ad : static_cast<int>(r.fix);
    // The GS shifts the signed product right: it rounds towards minus infinity.
    const int v = pick(r.d) + ((pick(r.a) - pick(r.b)) * factor >> 7);
    return r.colclamp ? std::clamp(v, 0, 255) : (v & 0xFF);
}

// The unclamped value: whether a channel needs wrapping at all.
inline int BlendChannelRaw(const BlendRegs& r, int cs, int cd, int as, int ad)
{
    auto pick = [&](uint32_t s) { return s == 0 ? cs : s == 1 ? cd : 0; };
    const int factor = r.c == 0 ? as : r.c == 1 ? ad : static_cast<int>(r.fix);
    return pick(r.d) + ((pick(r.a) - pick(r.b)) * factor >> 7);
}

inline bool AlphaTestPasses(uint32_t atst, int a, int aref)
{
    switch (atst & 7) {
    case 0: return false;
    case 1: return true;
    case 2: return a < aref;
    case 3: return a <= aref;
    case 4: return a == aref;
    case 5: return a >= aref;
    case 6: return a > aref;
    default: return a != aref;
    }
}

// What a pixel writes after the alpha test: colour (RGB), alpha, depth.
struct Writes {
    bool rgb, alpha, depth;
    bool operator==(const Writes&) const = default;
};

inline Writes AlphaTestWrites(bool ate, uint32_t atst, uint32_t afail, int a, int aref, bool frame32)
{
    if (!ate || AlphaTestPasses(atst, a, aref))
        return {true, true, true};
    switch (afail & 3) {
    case 0: return {false, false, false};
    case 1: return {true, true, false};
    case 2: return {false, false, true};
    default: return {true, !frame32, false};  // RGB_ONLY keeps alpha only on 32-bit frames
    }
}

inline bool DestinationAlphaPasses(bool date, uint32_t datm, int storedAlpha)
{
    return !date || ((storedAlpha >> 7) & 1) == static_cast<int>(datm & 1);
}

}  // namespace gsref
