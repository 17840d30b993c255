// The OpenGL device's programs by selector: the preamble by driver facts,
// the macro text of each selector, the log lines, and the program map that
// links a key once.
#include "GLDeviceTestSupport.h"

#include <sstream>

namespace {

// Adds nothing to its base but a suite name. The tests that go through device call Open() first;
// GoldenPreambles builds a GSDeviceOGL of its own, and the key tests need no open device.
class GSDeviceOGLSelectorProgramTest : public GLDeviceTest {};

// The preamble and macro text of a stage source: what comes before the file.
std::string Head(const std::string& source, const char* file)
{
    // The cut falls where the embedded text of the file begins. If the source does not hold that
    // text, find gives npos and substr returns the whole source, so defines inside the shader file
    // itself would be counted too.
    return source.substr(0, source.find(EmbeddedShaderSources().at(file)));
}

// The "#define NAME VALUE" lines of a text, in order.
std::vector<std::pair<std::string, std::string>> Defines(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string define, name, value;
        // All three words must be read, so a define without a value is skipped, and a value of
        // several words keeps only its first. "#define PS_FST 1" gives {"PS_FST", "1"}.
        if (words >> define >> name >> value && define == "#define")
            out.emplace_back(name, value);
    }
    return out;
}

TEST_F(GSDeviceOGLSelectorProgramTest, GoldenPreambles)
{
    // The expected texts are compared whole, so the order of the lines counts as well as their
    // values. Version 3.3 gives "330 core" plus a require line for 420pack; 4.5 and 4.6 both give
    // "430 core", where 420pack is listed by the driver but gets no line.
    struct Case {
        const char* name;
        int major, minor;
        std::vector<std::string> extensions;
        bool modern;  // framebuffer fetch, texture barrier, depth feedback, expansion
        GLenum stage;
        // An entry called main gets no rename line, while main2 does: the whole name decides, not
        // its first letters.
        const char* entry;
        const char* expected;
    } cases[] = {
        {"3.3 with 420pack only", 3, 3, {"GL_ARB_shading_language_420pack"}, false, GL_FRAGMENT_SHADER, "ps_main",
         "#version 330 core\n"
         "#extension GL_ARB_shading_language_420pack : require\n"
         "#define HAS_FRAMEBUFFER_FETCH 0\n"
         "#define PS_HAS_CONSERVATIVE_DEPTH 0\n"
         "#define DEPTH_FEEDBACK_SUPPORT 0\n"
         "#define HAS_CLIP_CONTROL 0\n"
         "#define FRAGMENT_SHADER 1\n"
         "#define ps_main main\n"
         "BODY"},
        {"4.6 with framebuffer fetch", 4, 6, {"GL_ARB_shading_language_420pack", "GL_EXT_shader_framebuffer_fetch"}, true,
         GL_VERTEX_SHADER, "vs_main",
         "#version 430 core\n"
         "#extension GL_EXT_shader_framebuffer_fetch : require\n"
         "#define HAS_FRAMEBUFFER_FETCH 1\n"
         "#define PS_HAS_CONSERVATIVE_DEPTH 1\n"
         "#define DEPTH_FEEDBACK_SUPPORT 1\n"
         "#define HAS_CLIP_CONTROL 1\n"
         "#define VERTEX_SHADER 1\n"
         "#define vs_main main\n"
         "BODY"},
        {"entry main is not renamed", 4, 5, {"GL_ARB_shading_language_420pack"}, false, GL_GEOMETRY_SHADER, "main",
         "#version 430 core\n"
         "#define HAS_FRAMEBUFFER_FETCH 0\n"
         "#define PS_HAS_CONSERVATIVE_DEPTH 1\n"
         "#define DEPTH_FEEDBACK_SUPPORT 0\n"
         "#define HAS_CLIP_CONTROL 1\n"
         "#define GEOMETRY_SHADER 1\n"
         "BODY"},
        {"entry main2 is", 4, 5, {"GL_ARB_shading_language_420pack"}, false, GL_FRAGMENT_SHADER, "main2",
         "#version 430 core\n"
         "#define HAS_FRAMEBUFFER_FETCH 0\n"
         "#define PS_HAS_CONSERVATIVE_DEPTH 1\n"
         "#define DEPTH_FEEDBACK_SUPPORT 0\n"
         "#define HAS_CLIP_CONTROL 1\n"
         "#define FRAGMENT_SHADER 1\n"
         "#define main2 main\n"
         "BODY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLDriverFacts facts;
        facts.major = c.major;
        facts.minor = c.minor;
        facts.extensions = c.extensions;
        // The facts are loaded before the device is constructed, and anew for each case, so no
        // case sees the version or extensions of the one before.
        LoadDriverFacts(facts);
        GSDeviceOGL d;
        // Clearing the features first leaves only the four set below, so the header depends on the
        // case and not on what a constructor may have filled in. The device is never opened:
        // BuildShaderHeader is called on it as it stands.
        d.features = {};
        d.features.framebufferFetch = c.modern;
        d.features.textureBarrier = c.modern;
        d.features.depthFeedback = c.modern;
        d.features.vsExpand = c.modern;
        EXPECT_EQ(d.BuildShaderHeader(c.entry, c.stage, "BODY"), c.expected);
    }
}

// Every bit of w0-w2 set: each field at the largest value its width holds,
// in the order of the table; the two ordered-view macros stay 0.
TEST_F(GSDeviceOGLSelectorProgramTest, PixelMacrosInOrder)
{
    Open();
    HWPixelShaderKey ps;
    ps.w[0] = ps.w[1] = ps.w[2] = 0xFFFFFFFFu;
    // Word 3 has fields in bits 0 to 9 only, and 0x3FF sets exactly those; the range test below
    // rejects bit 10. Some fields now hold values that test refuses, such as dst_fmt 3, yet the
    // source builder writes them out as they are.
    ps.w[3] = 0x3FF;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PS_FST", "1"}, {"PS_WMS", "3"}, {"PS_WMT", "3"}, {"PS_ADJS", "1"}, {"PS_ADJT", "1"}, {"PS_AEM_FMT", "3"},
        {"PS_AEM", "1"}, {"PS_TFX", "7"}, {"PS_TCC", "1"}, {"PS_DATE", "7"}, {"PS_ATST", "7"}, {"PS_AFAIL", "7"},
        {"PS_FOG", "1"}, {"PS_IIP", "1"}, {"PS_BLEND_HW", "7"}, {"PS_A_MASKED", "1"}, {"PS_FBA", "1"},
        {"PS_FBMASK", "1"}, {"PS_LTF", "1"}, {"PS_TCOFFSETHACK", "1"}, {"PS_REGION_RECT", "1"}, {"PS_SHUFFLE", "1"},
        {"PS_SHUFFLE_SAME", "1"}, {"PS_PROCESS_BA", "3"}, {"PS_PROCESS_RG", "3"}, {"PS_SHUFFLE_ACROSS", "1"},
        {"PS_READ16_SRC", "1"}, {"PS_WRITE_RG", "1"}, {"PS_CHANNEL_FETCH", "7"}, {"PS_TALES_OF_ABYSS_HLE", "1"},
        {"PS_URBAN_CHAOS_HLE", "1"}, {"PS_DST_FMT", "3"}, {"PS_DEPTH_FMT", "3"}, {"PS_PAL_FMT", "3"},
        {"PS_COLCLIP_HW", "1"}, {"PS_RTA_CORRECTION", "1"}, {"PS_RTA_SRC_CORRECTION", "1"}, {"PS_COLCLIP", "1"},
        {"PS_BLEND_A", "3"}, {"PS_BLEND_B", "3"}, {"PS_BLEND_C", "3"}, {"PS_BLEND_D", "3"}, {"PS_BLEND_MIX", "3"},
        {"PS_ROUND_INV", "1"}, {"PS_FIXED_ONE_A", "1"}, {"PS_PABE", "1"}, {"PS_DITHER", "3"},
        {"PS_DITHER_ADJUST", "1"}, {"PS_ZCLAMP", "1"}, {"PS_ZFLOOR", "1"}, {"PS_SCANMSK", "3"},
        {"PS_AUTOMATIC_LOD", "1"}, {"PS_MANUAL_LOD", "1"}, {"PS_TEX_IS_FB", "1"}, {"PS_NO_COLOR", "1"},
        {"PS_NO_COLOR1", "1"}, {"PS_ZTST", "3"}, {"PS_AA1", "3"}, {"PS_ABE", "1"}, {"PS_ANISOTROPIC_FILTERING", "31"},
        {"PS_ROV_COLOR", "0"}, {"PS_ROV_DEPTH", "0"}, {"PS_ZEXACT", "1"}, {"PS_ZINT", "3"}, {"PS_ZINT_WRITE", "1"},
        {"PS_LINE_WALK", "1"}, {"PS_SPRITE_ROWS", "3"}, {"PS_SPAN_START", "1"},
    };
    std::vector<std::pair<std::string, std::string>> macros;
    for (const auto& d : Defines(Head(device->BuildPixelShaderSource(ps), "shaders/opengl/tfx_fs.glsl"))) {
        // rfind with position 0 is a test for the prefix. PS_HAS_CONSERVATIVE_DEPTH shares the
        // prefix but comes from the preamble, not from the selector, so it is left out. The
        // ps_main define is lower case and does not match.
        if (d.first.rfind("PS_", 0) == 0 && d.first != "PS_HAS_CONSERVATIVE_DEPTH")
            macros.push_back(d);
    }
    // Comparing the vectors catches a missing, repeated or moved macro as well as a wrong value.
    EXPECT_EQ(macros, expected);
}

// Fields by position: one field set at a time shows in its macro only.
TEST_F(GSDeviceOGLSelectorProgramTest, PixelFieldPositions)
{
    Open();
    // The full key above cannot tell two fields of equal width apart, since both read the same
    // maximum; single bits can. PS_TALES_OF_ABYSS_HLE is written before PS_URBAN_CHAOS_HLE but
    // sits one bit higher, at 14 against 13, so macro order is not bit order.
    struct Case {
        int word, bit;
        const char* macro;
        const char* value;
    } cases[] = {
        {2, 13, "PS_URBAN_CHAOS_HLE", "1"}, {2, 14, "PS_TALES_OF_ABYSS_HLE", "1"}, {0, 24, "PS_TFX", "1"},
        {1, 31, "PS_BLEND_MIX", "2"},   {2, 29, "PS_ANISOTROPIC_FILTERING", "16"}, {0, 21, "PS_ZTST", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macro);
        HWPixelShaderKey ps;
        // The expected value shows where in its field the bit lies. Bit 31 of word 1 is the upper
        // bit of the two-bit PS_BLEND_MIX, hence 2; bit 29 of word 2 is the top bit of the
        // five-bit PS_ANISOTROPIC_FILTERING, hence 16.
        ps.w[c.word] = 1u << c.bit;
        for (const auto& [name, value] :
             Defines(Head(device->BuildPixelShaderSource(ps), "shaders/opengl/tfx_fs.glsl"))) {
            if (name == c.macro) {
                EXPECT_EQ(value, c.value);
            } else if (name.rfind("PS_", 0) == 0 && name != "PS_HAS_CONSERVATIVE_DEPTH") {
                // A bit that leaked into a neighbouring field would make that macro nonzero, and
                // the streamed name tells which one.
                EXPECT_EQ(value, "0") << name;
            }
        }
    }
}

TEST_F(GSDeviceOGLSelectorProgramTest, VertexMacrosAndTheLogLines)
{
    Open();
    HWVertexShaderKey vs;
    // 0x7D is binary 1111101. Its six set bits are used up by three one-bit flags and the three
    // bits of expand, which reads 7.
    vs.key = 0x7D;  // fst, iip, point_size, expand 7; tme set too
    const std::string text = Head(device->BuildVertexShaderSource(vs), "shaders/opengl/tfx_vgs.glsl");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VS_FST", "1"}, {"VS_IIP", "1"}, {"VS_POINT_SIZE", "1"}, {"VS_EXPAND", "7"}};
    std::vector<std::pair<std::string, std::string>> macros;
    for (const auto& d : Defines(text)) {
        if (d.first.rfind("VS_", 0) == 0)
            macros.push_back(d);
    }
    // There is no macro for tme, which is why two vertex keys differing only in tme build the same
    // text in ProgramMapBuildsEachKeyOnce.
    EXPECT_EQ(macros, expected);
    EXPECT_TRUE(log.contains("GL: Compiling new vertex shader with selector 0x7D"));

    HWPixelShaderKey ps;
    // Each byte holds its own index, so the logged selector shows where every byte went. The upper
    // eight bytes are printed first, each half as a little-endian 64-bit number: bytes 8 to 15
    // read 0F0E0D0C0B0A0908. The leading zeros must be kept.
    for (int i = 0; i < 16; i++)
        reinterpret_cast<uint8_t*>(ps.w)[i] = static_cast<uint8_t>(i);
    device->BuildPixelShaderSource(ps);
    EXPECT_TRUE(log.contains("GL: Compiling new pixel shader with selector 0x0F0E0D0C0B0A0908_0706050403020100"))
        << log.text();
}

TEST_F(GSDeviceOGLSelectorProgramTest, KeysCompareWholeAndHashWithoutTheTail)
{
    HWPixelShaderKey ps;
    ps.tfx = 4;
    HWVertexShaderKey vs;
    vs.fst = 1;
    const GLProgramKey a(ps, vs);
    GLProgramKey b = a;
    // Byte 31 lies past what the hash reads, but equality still sees it. That is sound for a hash
    // map: equal keys must hash alike, while unequal keys may collide and are then told apart by
    // the comparison.
    b.bytes[31] = 1;
    EXPECT_NE(a, b);
    EXPECT_EQ(GLProgramKeyHash{}(a), GLProgramKeyHash{}(b));
    EXPECT_EQ(a.ps(), ps);
    EXPECT_EQ(a.vs(), vs);
    EXPECT_EQ(GLProgramKey::FromBytes(a.bytes.data()), a);
    // Byte 16 and both halves of the pixel key take part.
    for (size_t i : {0u, 8u, 16u}) {
        GLProgramKey c = a;
        c.bytes[i] ^= 0x10;
        EXPECT_NE(GLProgramKeyHash{}(c), GLProgramKeyHash{}(a)) << i;
    }
}

// A key is in range when every field holds a value its selector names and
// no bit lies outside a field: the newest fields of word 3 are fields.
TEST(GLProgramKeyRange, FieldsAndUnusedBits)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. Each one changes a key
        // that already has tfx 4, and the "plain" case shows that this base is in range by itself.
        void (*set)(HWPixelShaderKey&);
        bool inRange;
    } cases[] = {
        {"plain", [](HWPixelShaderKey&) {}, true},
        {"line_walk", [](HWPixelShaderKey& k) { k.line_walk = 1; }, true},
        {"sprite_rows", [](HWPixelShaderKey& k) { k.sprite_rows = 1; }, true},
        {"sprite_rows with levels", [](HWPixelShaderKey& k) { k.sprite_rows = 2; }, true},
        {"sprite_rows 3", [](HWPixelShaderKey& k) { k.sprite_rows = 3; }, false},
        {"zint GREATER writing", [](HWPixelShaderKey& k) { k.zint = 3, k.zint_write = 1; }, true},
        {"span_start", [](HWPixelShaderKey& k) { k.span_start = 1; }, true},
        {"word 3 bit 10", [](HWPixelShaderKey& k) { k.w[3] |= 1u << 10; }, false},
        {"word 3 bit 31", [](HWPixelShaderKey& k) { k.w[3] |= 1u << 31; }, false},
        {"word 2 bit 31", [](HWPixelShaderKey& k) { k.w[2] |= 1u << 31; }, false},
        {"dst_fmt 3", [](HWPixelShaderKey& k) { k.dst_fmt = 3; }, false},
    };
    for (const Case& c : cases) {
        HWPixelShaderKey ps;
        ps.tfx = 4;
        c.set(ps);
        EXPECT_EQ(GLProgramKeyInRange(GLProgramKey(ps, {})), c.inRange) << c.name;
    }
}

// Keys that build the same texts still get programs of their own; a key
// seen before binds its program and builds nothing.
TEST_F(GSDeviceOGLSelectorProgramTest, ProgramMapBuildsEachKeyOnce)
{
    Open();
    HWPixelShaderKey ps;
    ps.tfx = 4;
    HWVertexShaderKey plain, tme;
    tme.tme = 1;
    HWPixelShaderKey rov = ps;
    // The rov_depth bit changes the key but not the text, because PS_ROV_DEPTH is written as 0
    // whatever the selector holds.
    rov.rov_depth = 1;
    EXPECT_EQ(device->BuildVertexShaderSource(plain), device->BuildVertexShaderSource(tme));
    EXPECT_EQ(device->BuildPixelShaderSource(ps), device->BuildPixelShaderSource(rov));

    // The order matters further down: the rov key is linked last, so keys[0] is not the bound
    // program when the counting starts.
    const GLProgramKey keys[] = {{ps, plain}, {ps, tme}, {rov, plain}};
    for (const GLProgramKey& k : keys)
        device->FindOrLinkProgram(k);
    EXPECT_EQ(device->ProgramMap.size(), 3u);
    for (const GLProgramKey& k : keys) {
        const auto it = device->ProgramMap.find(k);
        ASSERT_NE(it, device->ProgramMap.end());
        EXPECT_TRUE(it->second.IsValid());
    }

    // The spies are created only after the three links, so they count nothing from the building
    // above.
    GLCallSpy<&glad_glCreateShader> compiles;
    GLCallSpy<&glad_glProgramBinary> binaries;
    GLCallSpy<&glad_glUseProgram> uses;
    device->FindOrLinkProgram(keys[0]);
    device->FindOrLinkProgram(keys[0]);
    EXPECT_EQ(compiles.count(), 0);
    EXPECT_EQ(binaries.count(), 0);
    // Two lookups make one glUseProgram call: the first switches from the rov program to that of
    // keys[0], the second finds it already bound and skips the call.
    EXPECT_EQ(uses.count(), 1);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), device->ProgramMap.find(keys[0])->second.GetProgramID());
}

// A fragment text that does not build: the key keeps its failed program
// and costs one attempt, not one per draw.
TEST_F(GSDeviceOGLSelectorProgramTest, ABadSelectorCostsOneAttempt)
{
    GSSetShaderSourceOverride([](std::string_view name) -> std::optional<std::string> {
        // Only the fragment file is replaced, by a body that calls an undeclared function. Other
        // names still get their usual test source, so the vertex side and whatever else the device
        // compiles are not affected.
        if (name == "shaders/opengl/tfx_fs.glsl")
            return std::string("#ifdef FRAGMENT_SHADER\nvoid ps_main() { undefined_name(); }\n#endif\n");
        return TestShaderSource(name);
    });
    Open();
    HWPixelShaderKey ps;
    ps.tfx = 4;
    const GLProgramKey key(ps, HWVertexShaderKey{});
    GLCallSpy<&glad_glCreateShader> compiles;
    device->FindOrLinkProgram(key);
    EXPECT_GT(compiles.count(), 0);
    // The number of shaders created by one attempt is not fixed here; it only has to be above zero
    // and stay the same after the second lookup.
    const int first = compiles.count();
    device->FindOrLinkProgram(key);
    EXPECT_EQ(compiles.count(), first);
    // The failed program stays in the map under its key, and finding it there is what stops a
    // second build. The ASSERT also guards the next line, which dereferences the result of find.
    ASSERT_EQ(device->ProgramMap.count(key), 1u);
    EXPECT_FALSE(device->ProgramMap.find(key)->second.IsValid());
    EXPECT_TRUE(log.contains("Shader failed to compile"));
}

} // namespace
