/*
 * Formats every named field of a scanline key except debugBreak as name:value text, so keys that
 * differ only in that bit print alike.
 */
#include "GSScanlineKey.h"

#include <cstdio>

std::string SelectorToString(GSScanlineKey k)
{
    char text[1024];
    // fb and zb each print two flags as one number, write in bit 0 and test in bit 1: fb:2 is a
    // frame test without a write.
    std::snprintf(text, sizeof(text),
                  "fpsm:%u zpsm:%u ztst:%u ztest:%u atst:%u afail:%u iip:%u rfb:%u fb:%u zb:%u zw:%u tfx:%u tcc:%u "
                  "fst:%u ltf:%u tlu:%u wms:%u wmt:%u mmin:%u lcm:%u tw:%u fba:%u cclamp:%u date:%u datm:%u prim:%u "
                  "abe:%u %u%u%u%u fge:%u dthe:%u notest:%u pabe:%u aa1:%u fwrite:%u ftest:%u zoverflow:%u "
                  "zequal:%u zclamp:%u edge:%u",
                  k.fpsm, k.zpsm, k.ztst, k.ztest, k.atst, k.afail, k.iip, k.rfb, k.fb(), k.zb(), k.zwrite, k.tfx,
                  k.tcc, k.fst, k.ltf, k.tlu, k.wms, k.wmt, k.mmin, k.lcm, k.tw, k.fba, k.colclamp, k.date, k.datm,
                  k.prim, k.abe, k.aba, k.abb, k.abc, k.abd, k.fge, k.dthe, k.notest, k.pabe, k.aa1, k.fwrite,
                  k.ftest, k.zoverflow, k.zequal, k.zclamp, k.edge);
    return text;
}
