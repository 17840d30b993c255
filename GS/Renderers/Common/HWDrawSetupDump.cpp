// The text dump of one hardware draw ("%05d_hwconfig.txt"): every field by
// name, selector values by their names. Any value prints; one outside its
// name table prints "Unknown" (or "UNKNOWN") with its number.
#include "GSDevice.h"

#include "GSPsm.h"
#include "HostFile.h"

#include <fmt/format.h>

#include <cstdio>
#include <span>

namespace {

using Names = std::span<const char* const>;

// The tables below are indexed by a selector's numeric value, so the order of the strings is their
// meaning: 2 in `topology` prints "Triangle". A string added, dropped or moved in the middle
// renames the values after it. The length comes from the array itself when it converts to `Names`,
// so no count needs updating.
constexpr const char* kTopology[] = {"Point", "Line", "Triangle"};
constexpr const char* kTexHazard[] = {"NONE", "RT", "DEPTH"};
constexpr const char* kDestinationAlpha[] = {"Off", "Stencil", "StencilOne", "PrimIDTracking", "Full"};
constexpr const char* kDatm[] = {"DATM0", "DATM1", "DATM0_RTA_CORRECTION", "DATM1_RTA_CORRECTION"};
constexpr const char* kColclipMode[] = {"NoModify", "ConvertOnly", "ResolveOnly", "ConvertAndResolve", "EarlyResolve"};
constexpr const char* kDstFmt[] = {"32bit", "24bit", "16bit"};
constexpr const char* kDepthFmt[] = {"None", "32bit", "16bit", "RGBA"};
// The null holds place 4, which has no name, so that 5 and 6 still land on the two barrier
// strings. `NameOf` turns it into the unknown text: a `date` of 4 prints "Unknown (4)".
constexpr const char* kDate[] = {"Off", "PrimID Init DATM=0", "PrimID Init DATM=1", "PrimID Main", nullptr,
                                 "Barrier DATM=0", "Barrier DATM=1"};
constexpr const char* kAtst[] = {"NONE", "LEQUAL", "GEQUAL", "EQUAL", "NOTEQUAL"};
constexpr const char* kAfail[] = {"KEEP", "FB_ONLY", "ZB_ONLY", "RGB_ONLY", "RGB_ONLY_DSB", "RGB_ONLY_SW_Z"};
constexpr const char* kZtst[] = {"NEVER", "ALWAYS", "GEQUAL", "GREATER"};
constexpr const char* kTcc[] = {"RGB", "RGBA"};
// Shared by `wms` and `wmt`, so a change here shows in both lines.
constexpr const char* kWrap[] = {"REPEAT", "CLAMP", "REGION_CLAMP", "REGION_REPEAT"};
constexpr const char* kBlendColour[] = {"Cs", "Cd", "0"};
constexpr const char* kBlendAlpha[] = {"As", "Ad", "Af"};
constexpr const char* kBlendHW[] = {"Off", "SRC_ONE_DST_FACTOR", "SRC_ALPHA_DST_FACTOR", "SRC_DOUBLE",
                                    "SRC_HALF_ONE_DST_FACTOR", "SRC_INV_DST_BLEND_HALF", "INV_SRC_DST_BLEND_HALF"};
// Read in place of `kBlendHW` when `blend_mix` is not zero. The same number then means something
// else: 3 is "SRC_DOUBLE" there and "BMIX2_OVERFLOW" here. Values 4 to 6 have names in the other
// table but are marked invalid in this one.
constexpr const char* kBlendHWMix[] = {"Off", "BMIX1_ALPHA_HIGH_ONE", "BMIX1_SRC_HALF", "BMIX2_OVERFLOW",
                                       "INVALID (Blend Mix)", "INVALID (Blend Mix)", "INVALID (Blend Mix)"};
constexpr const char* kChannel[] = {"None", "FetchRed", "FetchGreen", "FetchBlue", "FetchAlpha", "FetchRGB",
                                    "FetchGXBY"};
constexpr const char* kDither[] = {"None", "Standard", "ReciprocalScaled"};
constexpr const char* kScanmsk[] = {"Normal", "Reserved", "Even prohibited", "Odd prohibited"};
constexpr const char* kAA1[] = {"NONE", "LINE", "TRIANGLE", "TRIANGLE_SW_Z"};
constexpr const char* kRovDepth[] = {"NONE", "READ_WRITE", "READ_ONLY"};
constexpr const char* kExpand[] = {"None", "Point", "Line", "Sprite", "LineAA1", "TriangleAA1"};
constexpr const char* kTriln[] = {"Nearest", "Linear", "Nearest_Mipmap_Nearest", "Nearest_Mipmap_Linear",
                                  "Linear_Mipmap_Nearest", "Linear_Mipmap_Linear"};
// Factors and their complements sit in pairs, the complement at the odd place: 6 is As and 7 is (1
// - As). The last pair is the constants, 14 for 1 and 15 for 0.
constexpr const char* kFactor[] = {"Cs", "(1 - Cs)", "Cd", "(1 - Cd)", "Cs1", "(1 - Cs1)", "As", "(1 - As)",
                                   "Ad", "(1 - Ad)", "As1", "(1 - As1)", "Cf", "(1 - Cf)", "1", "0"};
// Reverse subtract has no sign here, because `DumpBlend` catches it first and swaps the terms.
constexpr const char* kOpSign[] = {"+", "-"};

const char* NameOf(Names names, uint32_t value, const char* unknown = "Unknown")
{
    // The range test must come before the lookup, since it keeps the index inside the table. The
    // second test catches a null gap, which would otherwise reach the formatter as a null string.
    return value < names.size() && names[value] ? names[value] : unknown;
}

// Builds the whole dump in memory, one line per call. `depth` is the number of tabs put before
// each line, and only `Section` and `End` change it, so the helpers that print fields need not
// know how deeply they are nested.
class DumpWriter {
public:
    // The other printing methods go through here, which keeps indentation and the line end in one
    // place. The format has to be a constant expression, as fmt checks it against the argument
    // types at compile time.
    template <typename... Args>
    void Line(fmt::format_string<Args...> format, Args&&... args)
    {
        text.append(depth, '\t');
        fmt::format_to(std::back_inserter(text), format, std::forward<Args>(args)...);
        text.push_back('\n');
    }
    // The comparison makes a bool, so the line reads "true" or "false" and any value above 1 also
    // shows as true. A field with more than two states belongs in `Number` or `Named`.
    void Flag(const char* name, uint32_t value) { Line("{}: {}", name, value != 0); }
    void Number(const char* name, uint32_t value) { Line("{}: {}", name, value); }
    // The number follows the name, so a value outside the table can still be identified:
    // `topology` 2 gives "topology: Triangle (2)", and 7 gives "topology: Unknown (7)".
    void Named(const char* name, Names names, uint32_t value, const char* unknown = "Unknown")
    {
        Line("{}: {} ({})", name, NameOf(names, value, unknown), value);
    }
    void Rect(const char* name, const GSRect& r) { Line("{}: [{}, {}, {}, {}]", name, r.x0, r.y0, r.x1, r.y1); }
    // Taking the array by reference fixes its length at four, so a field of another length does
    // not compile. The element type is left open for constants that are not floats.
    template <typename T>
    void Four(const char* name, const T (&v)[4])
    {
        Line("{}: [{}, {}, {}, {}]", name, v[0], v[1], v[2], v[3]);
    }
    void Two(const char* name, const float (&v)[2]) { Line("{}: [{}, {}]", name, v[0], v[1]); }
    // The heading is written before the depth grows, so it stands one tab to the left of its
    // fields.
    void Section(const char* name)
    {
        Line("{}:", name);
        depth++;
    }
    // Must pair with exactly one earlier `Section`. The depth is unsigned, so one call too many
    // would wrap it to a huge tab count for the next line.
    void End() { depth--; }

    std::string text;
    size_t depth = 0;
};

// Serves both the main pass and the alpha second pass, so a field added here appears in both. Each
// field takes one line whatever its value, at the depth the caller has set.
void DumpPixelShader(DumpWriter& out, const HWPixelShaderKey& ps)
{
    out.Number("aem_fmt", ps.aem_fmt);
    out.Number("pal_fmt", ps.pal_fmt);
    out.Named("dst_fmt", kDstFmt, ps.dst_fmt);
    out.Named("depth_fmt", kDepthFmt, ps.depth_fmt);
    out.Flag("aem", ps.aem);
    out.Flag("fba", ps.fba);
    out.Flag("fog", ps.fog);
    out.Flag("iip", ps.iip);
    out.Named("date", kDate, ps.date);
    out.Named("atst", kAtst, ps.atst, "UNKNOWN");
    out.Named("afail", kAfail, ps.afail, "UNKNOWN");
    out.Flag("fst", ps.fst);
    out.Number("tfx", ps.tfx);
    out.Named("tcc", kTcc, ps.tcc);
    out.Named("wms", kWrap, ps.wms);
    out.Named("wmt", kWrap, ps.wmt);
    out.Flag("adjs", ps.adjs);
    out.Flag("adjt", ps.adjt);
    out.Flag("ltf", ps.ltf);
    out.Flag("shuffle", ps.shuffle);
    out.Flag("shuffle_same", ps.shuffle_same);
    out.Flag("real16src", ps.real16src);
    // Printed as numbers because `Flag` would show 1, 2 and 3 alike as true.
    out.Number("process_ba", ps.process_ba);
    out.Number("process_rg", ps.process_rg);
    out.Flag("shuffle_across", ps.shuffle_across);
    out.Flag("write_rg", ps.write_rg);
    out.Flag("fbmask", ps.fbmask);
    // Four selectors are folded into one formula, by name only. With a = 0, b = 1, c = 0 and d = 1
    // it reads "(Cs - Cd) * As + Cd".
    out.Line("blend: ({} - {}) * {} + {}", NameOf(kBlendColour, ps.blend_a), NameOf(kBlendColour, ps.blend_b),
             NameOf(kBlendAlpha, ps.blend_c), NameOf(kBlendColour, ps.blend_d));
    out.Flag("fixed_one_a", ps.fixed_one_a);
    // The table depends on `blend_mix`, which is itself printed a few lines further down.
    out.Named("blend_hw", ps.blend_mix ? Names(kBlendHWMix) : Names(kBlendHW), ps.blend_hw);
    out.Flag("a_masked", ps.a_masked);
    out.Flag("colclip_hw", ps.colclip_hw);
    out.Flag("rta_correction", ps.rta_correction);
    out.Flag("rta_source_correction", ps.rta_source_correction);
    out.Flag("colclip", ps.colclip);
    out.Number("blend_mix", ps.blend_mix);
    out.Flag("round_inv", ps.round_inv);
    out.Flag("pabe", ps.pabe);
    out.Flag("no_color", ps.no_color);
    out.Flag("no_color1", ps.no_color1);
    out.Named("channel", kChannel, ps.channel);
    out.Named("dither", kDither, ps.dither);
    out.Flag("dither_adjust", ps.dither_adjust);
    out.Flag("zclamp", ps.zclamp);
    out.Flag("tcoffsethack", ps.tcoffsethack);
    out.Flag("urban_chaos_hle", ps.urban_chaos_hle);
    out.Flag("tales_of_abyss_hle", ps.tales_of_abyss_hle);
    out.Flag("tex_is_fb", ps.tex_is_fb);
    out.Flag("automatic_lod", ps.automatic_lod);
    out.Flag("manual_lod", ps.manual_lod);
    out.Flag("point_sampler", ps.point_sampler);
    out.Flag("region_rect", ps.region_rect);
    out.Named("scanmsk", kScanmsk, ps.scanmsk);
    out.Named("aa1", kAA1, ps.aa1);
    out.Flag("abe", ps.abe);
    out.Number("sw_aniso", ps.sw_aniso);
    out.Flag("rov_color", ps.rov_color);
    out.Named("rov_depth", kRovDepth, ps.rov_depth);
    out.Named("ztst", kZtst, ps.ztst);
    out.Flag("zfloor", ps.zfloor);
}

// Writes the factors out as equations. An ordinary alpha blend, with source factor 6, destination
// factor 7 and operation 0, reads "equation: Cs * As + Cd * (1 - As)".
void DumpBlend(DumpWriter& out, const BlendSelector& b)
{
    out.Flag("enable", b.enable);
    out.Flag("constant_enable", b.constant_enable);
    out.Number("constant", b.constant);
    // Reverse subtract names the destination term first.
    if (b.op == BlendSelector::OpReverseSubtract)
        out.Line("{}: Cd * {} - Cs * {}", "equation", kFactor[b.dst_factor], kFactor[b.src_factor]);
    else
        out.Line("{}: Cs * {} {} Cd * {}", "equation", kFactor[b.src_factor], NameOf(kOpSign, b.op),
                 kFactor[b.dst_factor]);
    // The alpha equation always adds.
    out.Line("{}: Cs * {} {} Cd * {}", "equation_alpha", kFactor[b.src_factor_alpha], "+",
             kFactor[b.dst_factor_alpha]);
}

// Used for the main depth state and for the second pass's `dss`. Here `date` is a plain switch,
// unlike the pixel shader's field of that name, which selects among several modes.
void DumpDepth(DumpWriter& out, const DepthStencilSelector& d)
{
    out.Named("ztst", kZtst, d.ztst);
    out.Flag("zwe", d.zwe);
    out.Flag("date", d.date);
    out.Flag("date_one", d.date_one);
}

} // namespace

// The fields up to `colclip_update_area` are printed whatever `sections` says; each later group
// appears only when its switch is set. Those switches are separate from the setup's own `enable`
// fields, so a disabled pass is still written out when its section is asked for.
std::string GSDevice::DumpHWDrawConfigText(const HWDrawSetup& s, const HWDumpSections& sections)
{
    DumpWriter out;
    out.Named("topology", kTopology, s.topology);
    out.Flag("require_one_barrier", s.require_one_barrier);
    out.Flag("require_full_barrier", s.require_full_barrier);
    out.Rect("drawarea", s.drawarea);
    out.Rect("samplearea", s.samplearea);
    out.Line("tex_hazard: {}", NameOf(kTexHazard, s.tex_hazard));
    out.Named("destination_alpha", kDestinationAlpha, s.destination_alpha);
    out.Named("datm", kDatm, s.datm);
    out.Flag("line_expand", s.line_expand);
    out.Line("colormask: 0x{:x}", s.colormask);
    out.Line("colclip_mode: {}", NameOf(kColclipMode, s.colclip_mode));
    // Unpacks the 64-bit frame value: FBP in bits 0 to 8, FBW in 16 to 21, PSM in 24 to 29 and
    // FBMSK in the upper half. For example 0xFF000000000A0150 gives FBP 0x0150, FBW 10, PSM number
    // 0 and FBMSK 0xff000000. The doubled braces in the format print as single ones.
    const uint64_t frame = s.colclip_frame;
    out.Line("colclip_frame: {{ FBP: 0x{:04x}, FBW: {}, PSM: {}, FBMSK: 0x{:08x} }}", frame & 0x1FF,
             (frame >> 16) & 0x3F, GSPsmName(static_cast<uint32_t>((frame >> 24) & 0x3F)), frame >> 32);
    out.Rect("colclip_update_area", s.colclip_update_area);

    if (sections.ps) {
        out.Section("ps");
        DumpPixelShader(out, s.ps);
        out.End();
    }
    if (sections.vs) {
        out.Section("vs");
        out.Flag("fst", s.vs.fst);
        out.Flag("tme", s.vs.tme);
        out.Flag("iip", s.vs.iip);
        out.Flag("point_size", s.vs.point_size);
        out.Named("expand", kExpand, s.vs.expand);
        out.End();
    }
    if (sections.blend) {
        out.Section("blend");
        DumpBlend(out, s.blend);
        out.End();
    }
    if (sections.sampler) {
        out.Section("sampler");
        out.Flag("tau", s.sampler.tau);
        out.Flag("tav", s.sampler.tav);
        out.Flag("biln", s.sampler.biln);
        out.Named("triln", kTriln, s.sampler.triln);
        out.Flag("lodclamp", s.sampler.lodclamp);
        out.End();
    }
    if (sections.depth) {
        out.Section("depth");
        DumpDepth(out, s.depth);
        out.End();
    }
    if (sections.alpha_second_pass) {
        const HWDrawSetup::AlphaSecondPass& a = s.alpha_second_pass;
        out.Section("alpha_second_pass");
        out.Flag("enable", a.enable);
        out.Flag("require_one_barrier", a.require_one_barrier);
        out.Flag("require_full_barrier", a.require_full_barrier);
        out.Line("colormask: 0x{:x}", a.colormask);
        out.Line("ps_aref: {}", a.ps_aref);
        // Nested one level deeper than the main "ps" section, so its fields carry two tabs.
        out.Section("ps");
        DumpPixelShader(out, a.ps);
        out.End();
        out.Section("dss");
        DumpDepth(out, a.dss);
        out.End();
        // Closes `alpha_second_pass` itself; the `End` before it closed only "dss".
        out.End();
    }
    if (sections.blend_multi_pass) {
        const HWDrawSetup::BlendMultiPass& m = s.blend_multi_pass;
        out.Section("blend_multi_pass");
        out.Flag("enable", m.enable);
        out.Flag("no_color1", m.no_color1);
        // This pass has no `blend_mix` choice, so its value is looked up in the plain table.
        out.Named("blend_hw", kBlendHW, m.blend_hw);
        out.Number("dither", m.dither);
        out.Section("blend");
        DumpBlend(out, m.blend);
        out.End();
        out.End();
    }
    if (sections.cb_vs) {
        const HWVertexConstants& c = s.cb_vs;
        out.Section("cb_vs");
        out.Two("vertex_scale", c.vertex_scale);
        out.Two("vertex_offset", c.vertex_offset);
        out.Two("texture_scale", c.texture_scale);
        out.Two("texture_offset", c.texture_offset);
        out.Two("point_size", c.point_size);
        out.Number("max_depth", c.max_depth);
        out.Line("line_aa1_width: {}", c.line_aa1_width);
        out.End();
    }
    if (sections.cb_ps) {
        const HWPixelConstants& c = s.cb_ps;
        out.Section("cb_ps");
        out.Four("FogColor_AREF", c.FogColor_AREF);
        out.Four("WH", c.WH);
        out.Four("TA_MaxDepth_Af", c.TA_MaxDepth_Af);
        out.Four("FbMask", c.FbMask);
        out.Four("HalfTexel", c.HalfTexel);
        out.Four("MinMax", c.MinMax);
        out.Four("LODParams", c.LODParams);
        out.Four("STRange", c.STRange);
        out.Four("ChannelShuffle", c.ChannelShuffle);
        out.Two("ChannelShuffleOffset", c.ChannelShuffleOffset);
        out.Two("TCOffsetHack", c.TCOffsetHack);
        out.Two("STScale", c.STScale);
        // `Four` takes a flat array, so the matrix goes out one row at a time under numbered
        // names.
        out.Four("DitherMatrix_0", c.DitherMatrix[0]);
        out.Four("DitherMatrix_1", c.DitherMatrix[1]);
        out.Four("DitherMatrix_2", c.DitherMatrix[2]);
        out.Four("DitherMatrix_3", c.DitherMatrix[3]);
        out.Four("ScaleFactor", c.ScaleFactor);
        out.Line("LineCovScale: {}", c.LineCovScale);
        out.End();
    }
    // A member of a local is not moved implicitly on return, so without the explicit move the
    // whole text would be copied.
    return std::move(out.text);
}

// The text is complete before the file is touched. Nothing is returned, so a caller cannot learn
// from this call whether the write succeeded.
void GSDevice::DumpHWDrawConfig(const std::string& path, const HWDrawSetup& setup, const HWDumpSections& sections)
{
    HostFile::writeTextQuietly(path.c_str(), DumpHWDrawConfigText(setup, sections));
}
