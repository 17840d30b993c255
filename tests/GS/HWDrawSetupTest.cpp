// The selector records' bit layouts and the draw-configuration dump.
#include "HostFile.h"
#include "Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// One field of a selector: how to set it, its bit position in the record's
// bytes and its width.
template <typename Key>
struct Field {
    const char* name;
    // A bit field has no address and can't be named by a member pointer, so the write goes through
    // a callable.
    std::function<void(Key&, uint32_t)> set;
    // Counted from the lowest bit of byte 0 across the whole record, so bit 32 is the lowest bit
    // of byte 4.
    uint32_t firstBit;
    uint32_t bits;
};

// Comparing raw bytes also covers bits that no named field reaches, which a field-by-field
// comparison would miss.
template <typename Key>
std::vector<uint8_t> BytesOf(const Key& k)
{
    std::vector<uint8_t> bytes(sizeof(Key));
    std::memcpy(bytes.data(), &k, sizeof(Key));
    return bytes;
}

// Each field alone at its maximum sets exactly its own bits; all together
// set the union, and every other bit stays zero.
template <typename Key>
void CheckLayout(const std::vector<Field<Key>>& fields, size_t usedBits)
{
    // Default construction has to leave the record all zero. Both this key and the single-field
    // keys below start that way, and a stray default bit would show up as a mismatch.
    Key all;
    std::vector<uint8_t> expectedAll(sizeof(Key), 0);
    size_t total = 0;
    for (const Field<Key>& f : fields) {
        Key k;
        // Shifting a 32-bit value by 32 is undefined, so a full-width field gets its maximum as a
        // literal. A 5-bit field gives 31.
        const uint32_t max = f.bits == 32 ? 0xFFFFFFFFu : (1u << f.bits) - 1;
        f.set(k, max);
        f.set(all, max);
        std::vector<uint8_t> expected(sizeof(Key), 0);
        // Builds the expected bytes bit by bit, independently of the compiler's bit-field layout.
        // A 3-bit field at bit 12 covers bits 12 to 14, which is 0x70 in byte 1.
        for (uint32_t b = f.firstBit; b < f.firstBit + f.bits; b++) {
            expected[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
            expectedAll[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
        }
        EXPECT_EQ(BytesOf(k), expected) << f.name;
        total += f.bits;
    }
    EXPECT_EQ(BytesOf(all), expectedAll);
    // The expected union comes from the same list as the writes, so a field left out of the list
    // would pass the comparison above. The caller's separate bit count catches that.
    EXPECT_EQ(total, usedBits);
}

// The member name is used twice: as text for failure messages and as the bit field assigned inside
// the lambda. A wrong position or width in the table therefore fails under the field's own name.
#define FIELD(Key, name, first, bits) Field<Key>{#name, [](Key& k, uint32_t v) { k.name = v; }, first, bits}

} // namespace

TEST(HWDrawSetup, PixelShaderKeyLayout)
{
    using K = HWPixelShaderKey;
    // The first two words are full. The third stops after rov_color at bit 94, leaving bit 95
    // unused, and rov_depth opens the fourth word at bit 96. That gives the sum 32 + 32 + 31 + 2.
    // A new field needs both a table entry and a change to this sum.
    CheckLayout<K>(
        {
            FIELD(K, aem_fmt, 0, 2), FIELD(K, pal_fmt, 2, 2), FIELD(K, dst_fmt, 4, 2), FIELD(K, depth_fmt, 6, 2),
            FIELD(K, aem, 8, 1), FIELD(K, fba, 9, 1), FIELD(K, fog, 10, 1), FIELD(K, iip, 11, 1),
            FIELD(K, date, 12, 3), FIELD(K, atst, 15, 3), FIELD(K, afail, 18, 3), FIELD(K, ztst, 21, 2),
            FIELD(K, fst, 23, 1), FIELD(K, tfx, 24, 3), FIELD(K, tcc, 27, 1), FIELD(K, wms, 28, 2),
            FIELD(K, wmt, 30, 2),
            FIELD(K, adjs, 32, 1), FIELD(K, adjt, 33, 1), FIELD(K, ltf, 34, 1), FIELD(K, shuffle, 35, 1),
            FIELD(K, shuffle_same, 36, 1), FIELD(K, real16src, 37, 1), FIELD(K, process_ba, 38, 2),
            FIELD(K, process_rg, 40, 2), FIELD(K, shuffle_across, 42, 1), FIELD(K, write_rg, 43, 1),
            FIELD(K, fbmask, 44, 1), FIELD(K, blend_a, 45, 2), FIELD(K, blend_b, 47, 2), FIELD(K, blend_c, 49, 2),
            FIELD(K, blend_d, 51, 2), FIELD(K, fixed_one_a, 53, 1), FIELD(K, blend_hw, 54, 3),
            FIELD(K, a_masked, 57, 1), FIELD(K, colclip_hw, 58, 1), FIELD(K, rta_correction, 59, 1),
            FIELD(K, rta_source_correction, 60, 1), FIELD(K, colclip, 61, 1), FIELD(K, blend_mix, 62, 2),
            FIELD(K, round_inv, 64, 1), FIELD(K, pabe, 65, 1), FIELD(K, no_color, 66, 1), FIELD(K, no_color1, 67, 1),
            FIELD(K, channel, 68, 3), FIELD(K, dither, 71, 2), FIELD(K, dither_adjust, 73, 1),
            FIELD(K, zclamp, 74, 1), FIELD(K, zfloor, 75, 1), FIELD(K, tcoffsethack, 76, 1),
            FIELD(K, urban_chaos_hle, 77, 1), FIELD(K, tales_of_abyss_hle, 78, 1), FIELD(K, tex_is_fb, 79, 1),
            FIELD(K, automatic_lod, 80, 1), FIELD(K, manual_lod, 81, 1), FIELD(K, point_sampler, 82, 1),
            FIELD(K, region_rect, 83, 1), FIELD(K, scanmsk, 84, 2), FIELD(K, aa1, 86, 2), FIELD(K, abe, 88, 1),
            FIELD(K, sw_aniso, 89, 5), FIELD(K, rov_color, 94, 1),
            FIELD(K, rov_depth, 96, 2),
        },
        32 + 32 + 31 + 2);
    // Equal keys compare and hash as two halves.
    K a, b;
    // Bit 96 is the lowest bit of w[3], so writing 2 to the field or to the word gives the same
    // key. Since w[3] is the upper half of key[1], the value appears there shifted left by 32.
    a.rov_depth = 2;
    b.w[3] = 2;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.key[1], 2ull << 32);
}

TEST(HWDrawSetup, SmallSelectorLayouts)
{
    using V = HWVertexShaderKey;
    CheckLayout<V>({FIELD(V, fst, 0, 1), FIELD(V, tme, 1, 1), FIELD(V, iip, 2, 1), FIELD(V, point_size, 3, 1),
                    FIELD(V, expand, 4, 3)},
                   7);
    using B = BlendSelector;
    // This selector uses all 32 of its bits, so a further field would need a larger record.
    CheckLayout<B>({FIELD(B, enable, 0, 1), FIELD(B, constant_enable, 1, 1), FIELD(B, op, 2, 6),
                    FIELD(B, src_factor, 8, 4), FIELD(B, dst_factor, 12, 4), FIELD(B, src_factor_alpha, 16, 4),
                    FIELD(B, dst_factor_alpha, 20, 4), FIELD(B, constant, 24, 8)},
                   32);
    using S = SamplerSelector;
    CheckLayout<S>({FIELD(S, tau, 0, 1), FIELD(S, tav, 1, 1), FIELD(S, biln, 2, 1), FIELD(S, triln, 3, 3),
                    FIELD(S, lodclamp, 6, 1)},
                   7);
    using D = DepthStencilSelector;
    CheckLayout<D>({FIELD(D, ztst, 0, 2), FIELD(D, zwe, 2, 1), FIELD(D, date, 3, 1), FIELD(D, date_one, 4, 1)}, 5);

    HWDrawSetup setup;
    // The flags member overlays the bit fields. Clearing it first leaves just the bits written
    // afterwards, so the full barrier at bit 2 reads back as 4.
    setup.alpha_second_pass.flags = 0;
    setup.alpha_second_pass.require_full_barrier = 1;
    EXPECT_EQ(setup.alpha_second_pass.flags, 4);
    setup.blend_multi_pass.flags = 0;
    setup.blend_multi_pass.blend_hw = 7;
    setup.blend_multi_pass.dither = 3;
    // blend_hw starts at bit 2 and dither at bit 5: 7 << 2 is 28 and 3 << 5 is 96, so flags is
    // 124.
    EXPECT_EQ(setup.blend_multi_pass.flags, (7u << 2) | (3u << 5));
}

namespace {

// One record with every section filled, the cases the dump's edge list
// names among them.
HWDrawSetup FilledSetup()
{
    HWDrawSetup s;
    s.Clear();
    s.topology = HWDrawSetup::Triangle;
    s.require_one_barrier = true;
    s.drawarea = {0, 0, 640, 448};
    s.samplearea = {-1, 2, 3, 4};
    s.tex_hazard = HWDrawSetup::HazardRT;
    s.destination_alpha = HWDrawSetup::DAPrimIDTracking;
    s.datm = static_cast<HWDrawSetup::Datm>(7);  // outside the table
    s.line_expand = true;
    s.colormask = 0xF;
    // Also outside its table, but this line of the dump prints the name alone, without the number
    // that datm gets.
    s.colclip_mode = static_cast<HWDrawSetup::ColclipMode>(9);
    // Packed as a frame register: base 0x40 in the low bits, width 10 from bit 16, format 0 from
    // bit 24. The dump unpacks it to FBP 0x0040, FBW 10 and C_32, with a zero mask.
    s.colclip_frame = (uint64_t{0x40}) | (uint64_t{10} << 16) | (uint64_t{0} << 24);
    s.colclip_update_area = {1, 2, 3, 4};
    s.ps.dst_fmt = 1;
    s.ps.depth_fmt = 3;
    s.ps.date = 4;   // Unknown
    s.ps.atst = 6;   // UNKNOWN
    s.ps.afail = 5;
    s.ps.ztst = 3;
    s.ps.tfx = 4;
    s.ps.tcc = 1;
    s.ps.wms = 2;
    s.ps.wmt = 3;
    // The four selectors print as one formula, (A - B) * C + D. Here 1, 3, 2 and 0 become (Cd -
    // Unknown) * Af + Cs, so one invalid selector spoils its own term only.
    s.ps.blend_a = 1;
    s.ps.blend_b = 3;  // Unknown
    s.ps.blend_c = 2;
    s.ps.blend_d = 0;
    // The name printed for blend_hw depends on blend_mix as well. This 2 prints as BMIX1_SRC_HALF,
    // while the same 2 in the second pass below, where blend_mix is 0, prints differently.
    s.ps.blend_hw = 2;
    s.ps.blend_mix = 1;  // BMIX1_SRC_HALF
    s.ps.channel = 7;
    s.ps.dither = 2;
    s.ps.urban_chaos_hle = 1;
    s.ps.scanmsk = 2;
    s.ps.aa1 = 3;
    s.ps.sw_aniso = 16;
    s.ps.rov_depth = 1;
    s.ps.zfloor = 1;
    s.vs.tme = 1;
    s.vs.expand = 3;
    s.blend.enable = 1;
    // Reverse subtract puts the destination term first: factors 6 and 7 print as Cd * (1 - As) -
    // Cs * As. The alpha equation keeps its plus sign whatever this operation is, and factors 14
    // and 15 print there as 1 and 0.
    s.blend.op = BlendSelector::OpReverseSubtract;
    s.blend.src_factor = 6;
    s.blend.dst_factor = 7;
    s.blend.src_factor_alpha = 14;
    s.blend.dst_factor_alpha = 15;
    s.blend.constant = 128;
    s.sampler.biln = 1;
    s.sampler.triln = 5;
    s.depth.ztst = 2;
    s.depth.zwe = 1;
    s.alpha_second_pass.enable = 1;
    s.alpha_second_pass.colormask = 0x7;
    s.alpha_second_pass.ps_aref = 0.5f;
    s.alpha_second_pass.ps.blend_hw = 2;  // blend_mix 0: SRC_ALPHA_DST_FACTOR
    s.alpha_second_pass.ps.tales_of_abyss_hle = 1;
    s.alpha_second_pass.dss.date_one = 1;
    s.blend_multi_pass.enable = 1;
    s.blend_multi_pass.blend_hw = 6;
    s.blend_multi_pass.dither = 2;
    s.blend_multi_pass.blend.op = BlendSelector::OpMin;  // printed as Unknown
    s.blend_multi_pass.blend.src_factor = 14;
    s.blend_multi_pass.blend.dst_factor = 15;
    // Values chosen to pin the number format: 0.1 must print without rounding digits and -2.0
    // without a decimal point.
    s.cb_vs.vertex_scale[0] = 0.1f;
    s.cb_vs.vertex_scale[1] = -2.0f;
    s.cb_vs.max_depth = 0xFFFFFF;
    s.cb_vs.line_aa1_width = 1.5f;
    s.cb_ps.FogColor_AREF[3] = 128.0f;
    s.cb_ps.FbMask[0] = -1;
    s.cb_ps.ChannelShuffle[2] = 3;
    s.cb_ps.STScale[1] = 0.25f;
    s.cb_ps.DitherMatrix[3][3] = -4.0f;
    s.cb_ps.LineCovScale = 2.0f;
    return s;
}

std::string GoldenPath() { return std::string(LYR_TEST_DATA_DIR) + "/hwconfig_golden.txt"; }

} // namespace

TEST(HWDrawSetup, DumpMatchesGolden)
{
    const std::string text = GSDevice::DumpHWDrawConfigText(FilledSetup());
    // The variable's presence is enough, even with an empty value. The file is written before it
    // is read back, so an update run compares the text with itself; only a run without the
    // variable tests the dump.
    if (std::getenv("LYR_UPDATE_GOLDEN"))
        HostFile::writeAllBytes(GoldenPath().c_str(), text.data(), text.size());
    const std::optional<std::string> golden = HostFile::readAllText(GoldenPath().c_str());
    // Stops the test when the file can't be read, before the optional is dereferenced.
    ASSERT_TRUE(golden.has_value());
    EXPECT_EQ(text, *golden);
}

TEST(HWDrawSetup, DumpLines)
{
    const std::string text = GSDevice::DumpHWDrawConfigText(FilledSetup());
    // These lines are spelled out in the test, so regenerating the golden file can't hide a change
    // in them. They cover values past a name table and text built from several fields. Two leading
    // tabs belong to records nested inside the second-pass and multi-pass sections.
    for (const char* line : {
             "topology: Triangle (2)\n",
             "datm: Unknown (7)\n",
             "colclip_mode: Unknown\n",
             "colclip_frame: { FBP: 0x0040, FBW: 10, PSM: C_32, FBMSK: 0x00000000 }\n",
             "\tdate: Unknown (4)\n",
             "\tatst: UNKNOWN (6)\n",
             "\tblend: (Cd - Unknown) * Af + Cs\n",
             "\tblend_hw: BMIX1_SRC_HALF (2)\n",
             "\t\tblend_hw: SRC_ALPHA_DST_FACTOR (2)\n",
             "\turban_chaos_hle: true\n",
             "\t\ttales_of_abyss_hle: true\n",
             "\tequation: Cd * (1 - As) - Cs * As\n",
             "\tequation_alpha: Cs * 1 + Cd * 0\n",
             "\t\tequation: Cs * 1 Unknown Cd * 0\n",
             "\tblend_hw: INV_SRC_DST_BLEND_HALF (6)\n",
             "\ttriln: Linear_Mipmap_Linear (5)\n",
             "\tvertex_scale: [0.1, -2]\n",
             "\tLineCovScale: 2\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // blend_hw 0 is Off, 7 Unknown.
    HWDrawSetup s = FilledSetup();
    // The main and second passes get different edge values, so one dump checks both.
    s.ps.blend_hw = 0;
    s.alpha_second_pass.ps.blend_hw = 7;
    const std::string edges = GSDevice::DumpHWDrawConfigText(s);
    EXPECT_NE(edges.find("\tblend_hw: Off (0)\n"), std::string::npos);
    EXPECT_NE(edges.find("\t\tblend_hw: Unknown (7)\n"), std::string::npos);

    // Sections left out are not written; a dump to a folder that does not
    // exist writes nothing and reports nothing.
    HWDumpSections none;
    // Nine flags, one per optional section. The list is positional, so adding a section to the
    // struct calls for another false here.
    none = {false, false, false, false, false, false, false, false, false};
    const std::string top = GSDevice::DumpHWDrawConfigText(s, none);
    EXPECT_EQ(top.find("ps:"), std::string::npos);
    // The 13 remaining lines are the top-level ones that no section flag controls. A new top-level
    // line in the dump changes this count.
    EXPECT_EQ(std::count(top.begin(), top.end(), '\n'), 13);
    // Nothing is asserted here; the test only needs the call to return without throwing or
    // crashing.
    GSDevice::DumpHWDrawConfig("/nonexistent-folder/00001_hwconfig.txt", s);
    const std::string path = (std::filesystem::temp_directory_path() / "lyr_00001_hwconfig.txt").string();
    GSDevice::DumpHWDrawConfig(path, s);
    // The read gives an optional. If the file was not written, an empty optional compares unequal
    // to the text and the check fails without a dereference.
    EXPECT_EQ(HostFile::readAllText(path.c_str()), GSDevice::DumpHWDrawConfigText(s));
    std::filesystem::remove(path);
}

TEST(HWDrawSetup, DumpPrintsAnyValue)
{
    // Every byte of the record at 0xFF: all names past their tables.
    HWDrawSetup s;
    // The cast to void pointer tells the compiler that overwriting a class object bytewise is
    // intended.
    std::memset(static_cast<void*>(&s), 0xFF, sizeof(s));
    // Reading a bool whose byte is 0xFF is undefined, so these members must be made valid after
    // the fill and before the dump.
    s.require_one_barrier = s.require_full_barrier = s.line_expand = true;  // a bool holds 0 or 1 only
    const std::string text = GSDevice::DumpHWDrawConfigText(s);
    EXPECT_NE(text.find("topology: Unknown (255)\n"), std::string::npos);
    EXPECT_NE(text.find("tex_hazard: Unknown\n"), std::string::npos);
    // All-ones shows the width of each unpacked part: 9 bits of base give 0x1ff, 6 bits of width
    // give 63, and the format value has no name and prints as BAD_PSM.
    EXPECT_NE(text.find("colclip_frame: { FBP: 0x01ff, FBW: 63, PSM: BAD_PSM, FBMSK: 0xffffffff }"),
              std::string::npos);
}
