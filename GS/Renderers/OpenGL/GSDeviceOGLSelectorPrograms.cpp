// The OpenGL device's hardware-draw programs: the macro text of each shader
// selector over the two embedded stage files, and the program map that links
// each key once (through the program-binary cache) and then only binds it.
#include "GSDeviceOGL.h"

#include "Assertions.h"
#include "GSLog.h"
#include "Renderers/Common/HWDrawHelpers.h"

#include <fmt/format.h>

namespace {

using HWDrawHelpers::FieldValue;
using HWDrawHelpers::PixelMacro;

constexpr PixelMacro kPixelMacros[] = {
    {"PS_FST", 0, 23, 1},
    {"PS_WMS", 0, 28, 2},
    {"PS_WMT", 0, 30, 2},
    {"PS_ADJS", 1, 0, 1},
    {"PS_ADJT", 1, 1, 1},
    {"PS_AEM_FMT", 0, 0, 2},
    {"PS_PAL_FMT", 0, 2, 2},
    {"PS_DST_FMT", 0, 4, 2},
    {"PS_DEPTH_FMT", 0, 6, 2},
    {"PS_CHANNEL_FETCH", 2, 4, 3},
    {"PS_DEPTH_HLE_A", 2, 13, 1},
    {"PS_DEPTH_HLE_B", 2, 14, 1},
    {"PS_TEX_IS_FB", 2, 15, 1},
    {"PS_AEM", 0, 8, 1},
    {"PS_TFX", 0, 24, 3},
    {"PS_TCC", 0, 27, 1},
    {"PS_ATST", 0, 15, 3},
    {"PS_AFAIL", 0, 18, 3},
    {"PS_FOG", 0, 10, 1},
    {"PS_BLEND_HW", 1, 22, 3},
    {"PS_A_MASKED", 1, 25, 1},
    {"PS_FBA", 0, 9, 1},
    {"PS_LTF", 1, 2, 1},
    {"PS_AUTOMATIC_LOD", 2, 16, 1},
    {"PS_MANUAL_LOD", 2, 17, 1},
    {"PS_COLCLIP", 1, 29, 1},
    {"PS_DATE", 0, 12, 3},
    {"PS_TCOFFSETHACK", 2, 12, 1},
    {"PS_REGION_RECT", 2, 19, 1},
    {"PS_BLEND_A", 1, 13, 2},
    {"PS_BLEND_B", 1, 15, 2},
    {"PS_BLEND_C", 1, 17, 2},
    {"PS_BLEND_D", 1, 19, 2},
    {"PS_IIP", 0, 11, 1},
    {"PS_SHUFFLE", 1, 3, 1},
    {"PS_SHUFFLE_SAME", 1, 4, 1},
    {"PS_PROCESS_BA", 1, 6, 2},
    {"PS_PROCESS_RG", 1, 8, 2},
    {"PS_SHUFFLE_ACROSS", 1, 10, 1},
    {"PS_READ16_SRC", 1, 5, 1},
    {"PS_WRITE_RG", 1, 11, 1},
    {"PS_FBMASK", 1, 12, 1},
    {"PS_COLCLIP_HW", 1, 26, 1},
    {"PS_RTA_CORRECTION", 1, 27, 1},
    {"PS_RTA_SRC_CORRECTION", 1, 28, 1},
    {"PS_DITHER", 2, 7, 2},
    {"PS_DITHER_ADJUST", 2, 9, 1},
    {"PS_ZCLAMP", 2, 10, 1},
    {"PS_ZFLOOR", 2, 11, 1},
    {"PS_BLEND_MIX", 1, 30, 2},
    {"PS_ROUND_INV", 2, 0, 1},
    {"PS_FIXED_ONE_A", 1, 21, 1},
    {"PS_PABE", 2, 1, 1},
    {"PS_SCANMSK", 2, 20, 2},
    {"PS_NO_COLOR", 2, 2, 1},
    {"PS_NO_COLOR1", 2, 3, 1},
    {"PS_ZTST", 0, 21, 2},
    {"PS_AA1", 2, 22, 2},
    {"PS_ABE", 2, 24, 1},
    {"PS_ANISOTROPIC_FILTERING", 2, 25, 5},
    // The ordered-view fields stay in the key but OpenGL has no such views.
    {"PS_ROV_COLOR", 0, 0, 0},
    {"PS_ROV_DEPTH", 0, 0, 0},
    {"PS_ZEXACT", 3, 2, 1},
    {"PS_ZINT", 3, 3, 2},
    {"PS_ZINT_WRITE", 3, 5, 1},
    {"PS_LINE_WALK", 3, 6, 1},
};
static_assert(std::size(kPixelMacros) == 66);

} // namespace

bool GLProgramKeyInRange(const GLProgramKey& key)
{
    const HWPixelShaderKey ps = key.ps();
    const HWVertexShaderKey vs = key.vs();
    return vs.expand <= HWVertexShaderKey::ExpandTriangleAA1 && (vs.key & 0x80) == 0 && ps.dst_fmt <= 2 &&
           ps.date != 4 && ps.date != 7 && ps.atst <= 4 && ps.afail <= 5 && ps.tfx <= 4 && ps.blend_a <= 2 &&
           ps.blend_b <= 2 && ps.blend_c <= 2 && ps.blend_d <= 2 && ps.blend_hw <= 6 && ps.channel <= 6 &&
           ps.dither <= 2 && ps.rov_depth <= 2 && (ps.w[2] >> 31) == 0 && (ps.w[3] >> 7) == 0;
}

std::string GSDeviceOGL::BuildVertexShaderSource(HWVertexShaderKey vs) const
{
    LogDebugFormat("GL: Compiling new vertex shader with selector 0x%llX", static_cast<unsigned long long>(vs.key));
    // tme has no macro: OpenGL always computes the texture coordinates.
    std::string macros = fmt::format("#define VS_FST {}\n#define VS_IIP {}\n#define VS_POINT_SIZE {}\n"
                                     "#define VS_EXPAND {}\n",
                                     +vs.fst, +vs.iip, +vs.point_size, +vs.expand);
    std::string text = BuildShaderHeader("vs_main", GL_VERTEX_SHADER, macros);
    text += m_tfxVertexSource;
    return text;
}

std::string GSDeviceOGL::BuildPixelShaderSource(const HWPixelShaderKey& ps) const
{
    LogDebugFormat("GL: Compiling new pixel shader with selector 0x%016llX_%016llX",
                   static_cast<unsigned long long>(ps.key[1]), static_cast<unsigned long long>(ps.key[0]));
    std::string macros;
    macros.reserve(62 * 32);
    for (const PixelMacro& m : kPixelMacros)
        fmt::format_to(std::back_inserter(macros), "#define {} {}\n", m.name, FieldValue(ps, m));
    std::string text = BuildShaderHeader("ps_main", GL_FRAGMENT_SHADER, macros);
    text += m_tfxFragmentSource;
    return text;
}

void GSDeviceOGL::FindOrLinkProgram(const GLProgramKey& key)
{
    HWDrawHelpers::FindOrAdd(ProgramMap, key, [&] {
#ifndef NDEBUG
        if (!GLProgramKeyInRange(key))
            ReportAssertionFailure("GS/Renderers/OpenGL/GSDeviceOGL", __LINE__, "GSDeviceOGL::FindOrLinkProgram",
                                   "Program key field out of range");
#endif
        GLShaderProgram program;
        m_programCache.GetProgram(&program, BuildVertexShaderSource(key.vs()), BuildPixelShaderSource(key.ps()), {});
        return program;
    }).Use();
}
