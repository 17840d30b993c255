// The OpenGL device's hardware-draw programs: the macro text of each shader
// selector over the two embedded stage files, and the program map that links
// each key once (through the program-binary cache) and then only binds it.
#include "GSDeviceOGL.h"

#include "Assertions.h"
#include "GSLog.h"
#include "Renderers/Common/HWDrawHelpers.h"

#include <fmt/format.h>

namespace {

// The bits of pixel-selector word `word` that some macro reads.
constexpr uint32_t UsedPixelKeyBits(uint8_t word)
{
    uint32_t bits = 0;
    // A macro of width 3 at shift 4 adds ((1 << 3) - 1) << 4 = 0x70. The width must stay below 32,
    // as a shift by 32 is undefined.
    for (const HWDrawHelpers::PixelMacro& m : HWDrawHelpers::kPixelMacros)
        if (m.word == word)
            bits |= ((1u << m.width) - 1) << m.shift;
    return bits;
}

} // namespace

// Many fields have room for values the limits here exclude, such as 4 and 7 in date. The last four
// tests refuse any set bit that no macro reads: such a bit cannot change the shader text, so it
// would only produce a second key, and a second link, for the same program.
bool GLProgramKeyInRange(const GLProgramKey& key)
{
    const HWPixelShaderKey ps = key.ps();
    const HWVertexShaderKey vs = key.vs();
    return vs.expand <= HWVertexShaderKey::ExpandTriangleAA1 && (vs.key & 0x80) == 0 && ps.dst_fmt <= 2 &&
           ps.date != 4 && ps.date != 7 && ps.atst <= 4 && ps.afail <= 5 && ps.tfx <= 4 && ps.blend_a <= 2 &&
           ps.blend_b <= 2 && ps.blend_c <= 2 && ps.blend_d <= 2 && ps.blend_hw <= 6 && ps.channel <= 6 &&
           ps.dither <= 2 && ps.rov_depth <= 2 && ps.sprite_rows <= 2 && (ps.w[0] & ~UsedPixelKeyBits(0)) == 0 &&
           (ps.w[1] & ~UsedPixelKeyBits(1)) == 0 && (ps.w[2] & ~UsedPixelKeyBits(2)) == 0 &&
           (ps.w[3] & ~UsedPixelKeyBits(3)) == 0;
}

// The unary plus turns each key field into a plain int, so fmt prints it as a number and does not
// have to bind a reference to a bit-field.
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
    // Only a starting size of 62 * 32 = 1984 bytes, to spare reallocations; longer text still
    // grows the string.
    macros.reserve(62 * 32);
    for (const HWDrawHelpers::PixelMacro& m : HWDrawHelpers::kPixelMacros) {
        using HWDrawHelpers::OpenGLUse;
        // None leaves the macro out. Field prints the key's value, and any other use prints 0, so
        // the shader text still finds the name defined.
        if (m.openGL != OpenGLUse::None)
            fmt::format_to(std::back_inserter(macros), "#define {} {}\n", m.name,
                           m.openGL == OpenGLUse::Field ? HWDrawHelpers::FieldValue(ps, m) : 0u);
    }
    std::string text = BuildShaderHeader("ps_main", GL_FRAGMENT_SHADER, macros);
    text += m_tfxFragmentSource;
    return text;
}

// The lambda runs only for a key the map lacks; Use then binds the program whether it was found or
// just linked.
void GSDeviceOGL::FindOrLinkProgram(const GLProgramKey& key)
{
    HWDrawHelpers::FindOrAdd(ProgramMap, key, [&] {
#ifndef NDEBUG
        // Checked in debug builds only, and once per new key, so repeated draws with a known key
        // do not pay for it.
        if (!GLProgramKeyInRange(key))
            ReportAssertionFailure("GS/Renderers/OpenGL/GSDeviceOGL", __LINE__, "GSDeviceOGL::FindOrLinkProgram",
                                   "Program key field out of range");
#endif
        GLShaderProgram program;
        m_programCache.GetProgram(&program, BuildVertexShaderSource(key.vs()), BuildPixelShaderSource(key.ps()), {});
        return program;
    }).Use();
}
