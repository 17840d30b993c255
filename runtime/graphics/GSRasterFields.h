// The GS register fields as the raster records hold them, read the same way
// by the runtime's GS device and the bridge's interim renderer.
#pragma once

#include "GSRasterBackend.h"

#include <cstdint>

namespace raster_fields {

inline uint32_t field(uint64_t v, int lo, int count)
{
    return uint32_t((v >> lo) & ((1ull << count) - 1));
}

// The format and palette fields of TEX0, where TEX2 has them too.
inline void setTex2(GSRasterTex0& t, uint64_t v)
{
    t.PSM = uint8_t(field(v, 20, 6));
    t.CBP = field(v, 37, 14);
    t.CPSM = uint8_t(field(v, 51, 4));
    t.CSM = uint8_t(field(v, 55, 1));
    t.CSA = uint8_t(field(v, 56, 5));
    t.CLD = uint8_t(field(v, 61, 3));
}

inline void setTex0(GSRasterTex0& t, uint64_t v)
{
    t.TBP0 = field(v, 0, 14);
    t.TBW = uint8_t(field(v, 14, 6));
    t.TW = uint8_t(field(v, 26, 4));
    t.TH = uint8_t(field(v, 30, 4));
    t.TCC = uint8_t(field(v, 34, 1));
    t.TFX = uint8_t(field(v, 35, 2));
    setTex2(t, v);
}

inline void setFrame(GSRasterContext& c, uint64_t v)
{
    c.FBP = field(v, 0, 9);
    c.FBW = field(v, 16, 6);
    c.PSM = uint8_t(field(v, 24, 6));
    c.FBMSK = uint32_t(v >> 32);
}

inline void setScissor(GSRasterContext& c, uint64_t v)
{
    c.SCAX0 = uint16_t(field(v, 0, 11));
    c.SCAX1 = uint16_t(field(v, 16, 11));
    c.SCAY0 = uint16_t(field(v, 32, 11));
    c.SCAY1 = uint16_t(field(v, 48, 11));
}

inline void setXyoffset(GSRasterContext& c, uint64_t v)
{
    c.OFX = uint16_t(field(v, 0, 16));
    c.OFY = uint16_t(field(v, 32, 16));
}

inline void setZbuf(GSRasterContext& c, uint64_t v)
{
    c.ZBP = field(v, 0, 9);
    c.ZPSM = uint8_t(0x30 | field(v, 24, 4));
    c.ZMSK = uint8_t(field(v, 32, 1));
}

// PRIM's attribute bits, which PRMODE has too.
inline GSRasterAttributes attributes(uint64_t v)
{
    GSRasterAttributes a;
    a.type = uint8_t(field(v, 0, 3));
    a.IIP = uint8_t(field(v, 3, 1));
    a.TME = uint8_t(field(v, 4, 1));
    a.FGE = uint8_t(field(v, 5, 1));
    a.ABE = uint8_t(field(v, 6, 1));
    a.AA1 = uint8_t(field(v, 7, 1));
    a.FST = uint8_t(field(v, 8, 1));
    a.CTXT = uint8_t(field(v, 9, 1));
    a.FIX = uint8_t(field(v, 10, 1));
    return a;
}

inline GSRasterTexClut texClut(uint64_t v)
{
    GSRasterTexClut t;
    t.CBW = uint8_t(field(v, 0, 6));
    t.COU = uint8_t(field(v, 6, 6));
    t.COV = uint16_t(field(v, 12, 10));
    return t;
}

}  // namespace raster_fields
