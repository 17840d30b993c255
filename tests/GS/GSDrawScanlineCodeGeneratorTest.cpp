// The draw-scanline generator: the instruction-form layer and its helpers run
// as small routines, the routine layout read back through objdump, and the
// generated span routines against the C++ routine (the oracle) on random
// keys, parameters and spans, GS memory compared byte for byte.
#include "GSScanlineTestSupport.h"
#include "GSDataAccess.h"
#include "Renderers/SW/GSDrawScanlineChoiceFile.h"
#include "Renderers/SW/GSDrawScanlineCodeGenerator.h"
#include "Renderers/SW/GSSetupPrimCodeGenerator.h"

#include "Assertions.h"
#include "VectorIsa.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gstest::ScanlineRig;
using isa_native::GSDrawScanline;
using Xbyak::Xmm;

// A run above the processor's level has nothing to check.
bool LevelUnavailable()
{
    const CpuFeatures cpu = DetectCpuFeatures();
    const uint32_t level = g_vectorIsa.level;
    return (level >= VectorIsaAvx && !cpu.avx) || (level >= VectorIsaAvx2 && !cpu.avx2) ||
           (g_vectorIsa.hasFma && !cpu.fma3);
}
#define SKIP_ABOVE_PROCESSOR()                                                                                  \
    do {                                                                                                        \
        if (LevelUnavailable())                                                                                 \
            GTEST_SKIP() << "the processor lacks the level this run asks for";                                  \
    } while (0)

// Executable pages of our own for the small routines.
struct ExecutableBuffer {
    static constexpr size_t kSize = 1 << 16;
    uint8_t* bytes = static_cast<uint8_t*>(
        mmap(nullptr, kSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ~ExecutableBuffer() { munmap(bytes, kSize); }
};

// A routine (in, out) of the form layer: xmm1-xmm3 from in, xmm0-xmm3 to out.
using LaneRoutine = void(LYR_MS_ABI*)(const void* in, void* out);
[[gnu::noinline]] void RunLanes(LaneRoutine routine, const void* in, void* out)
{
    routine(in, out);
}

struct alignas(16) Lanes {
    uint16_t w[4][8];
};

template <class Body>
Lanes RunSnippet(const Lanes& input, Body body)
{
    ExecutableBuffer buffer;
    GSNewCodeGenerator g(GSScanlineKey::FromValue(0), buffer.bytes, ExecutableBuffer::kSize);
    for (int i = 1; i < 4; i++)
        g.movdqu(Xmm(i), g.ptr[g.rcx + 16 * i]);
    body(g);
    for (int i = 0; i < 4; i++)
        g.movdqu(g.ptr[g.rdx + 16 * i], Xmm(i));
    g.ret();
    Lanes out{};
    RunLanes(reinterpret_cast<LaneRoutine>(const_cast<uint8_t*>(g.getCode())), &input, &out);
    return out;
}

TEST(GSNewCodeGeneratorTest, SplitBytes16GivesTheSameBytesInEveryAliasing)
{
    SKIP_ABOVE_PROCESSOR();
    Lanes in{};
    for (int j = 0; j < 8; j++)
        in.w[1][j] = in.w[2][j] = in.w[3][j] = static_cast<uint16_t>(0x1234 * (j + 1));
    const Lanes distinct = RunSnippet(in, [](GSNewCodeGenerator& g) { g.SplitBytes16(g.xmm0, g.xmm1, g.xmm3); });
    const Lanes intoHigh = RunSnippet(in, [](GSNewCodeGenerator& g) { g.SplitBytes16(g.xmm0, g.xmm1, g.xmm1); });
    const Lanes intoLow = RunSnippet(in, [](GSNewCodeGenerator& g) { g.SplitBytes16(g.xmm0, g.xmm1, g.xmm0); });
    // xmm0 starts undefined in the low case: load it from the source first.
    const Lanes lowLoaded = RunSnippet(in, [](GSNewCodeGenerator& g) {
        g.movdqa(g.xmm0, g.xmm3);
        g.SplitBytes16(g.xmm0, g.xmm1, g.xmm0);
    });
    (void)intoLow;
    for (int j = 0; j < 8; j++) {
        const uint16_t v = in.w[1][j];
        EXPECT_EQ(distinct.w[0][j], v & 0xFF);
        EXPECT_EQ(distinct.w[1][j], v >> 8);
        EXPECT_EQ(intoHigh.w[0][j], v & 0xFF);
        EXPECT_EQ(intoHigh.w[1][j], v >> 8);
        EXPECT_EQ(lowLoaded.w[0][j], v & 0xFF);
        EXPECT_EQ(lowLoaded.w[1][j], v >> 8);
    }
}

TEST(GSNewCodeGeneratorTest, BlendByMaskTakesBWhereTheMaskIsSet)
{
    SKIP_ABOVE_PROCESSOR();
    for (const uint16_t mask : {uint16_t{0xFFFF}, uint16_t{0}}) {
        Lanes in{};
        for (int j = 0; j < 8; j++) {
            in.w[1][j] = static_cast<uint16_t>(0x1111 * j);
            in.w[2][j] = static_cast<uint16_t>(0xA0A0 + j);
            in.w[3][j] = mask;
        }
        const Lanes out = RunSnippet(in, [](GSNewCodeGenerator& g) { g.BlendByMask(g.xmm1, g.xmm2, g.xmm3); });
        for (int j = 0; j < 8; j++)
            EXPECT_EQ(out.w[1][j], mask ? in.w[2][j] : in.w[1][j]) << "mask " << mask << " lane " << j;
    }
}

TEST(GSNewCodeGeneratorTest, ThreeOperandFormsWithoutTheirFlagEmitNothing)
{
    if (g_vectorIsa.level != VectorIsaSse41)
        GTEST_SKIP() << "only a level-0 run lacks the flag";
    std::vector<uint8_t> buffer(256);
    GSNewCodeGenerator g(GSScanlineKey::FromValue(0), buffer.data(), buffer.size());
    static std::string reported;
    reported.clear();
    SetAssertionPrompt([](const char* text) {
        reported = text;
        return AssertionChoice::Ignore;
    });
    g.vpor(g.xmm0, g.xmm1, g.xmm2);
    SetAssertionPrompt(nullptr);
    EXPECT_NE(reported.find("GSNewCodeGenerator::vpor"), std::string::npos) << reported;
    EXPECT_NE(reported.find("used AVX instruction in SSE code"), std::string::npos) << reported;
    EXPECT_EQ(g.getSize(), 0u);
}

TEST(GSNewCodeGeneratorTest, CommittedRoutinesAdvanceTheArea)
{
    SwJitCodeArea::Reset();
    uint8_t* const start = SwJitCodeArea::Current();
    EXPECT_EQ(SwJitCodeArea::UsedBytes(), 0u);
    SwJitCodeArea::Commit(300);
    SwJitCodeArea::Commit(500);
    EXPECT_EQ(SwJitCodeArea::Current(), start + 800);
    SwJitCodeArea::Reset();
}

// ---- Disassembly ----------------------------------------------------------

struct Instruction {
    uint64_t offset;
    std::string mnemonic;
    std::string operands;
};

std::vector<Instruction> Disassemble(const uint8_t* code, size_t size)
{
    char path[] = "/tmp/gs_scanline_code_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, code, size), static_cast<ssize_t>(size));
    close(fd);
    const std::string command = std::string("objdump -D -b binary -m i386:x86-64 ") + path;
    std::vector<Instruction> out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof(line), pipe)) {
            // "   1f:\t0f 84 ...\tje     0x20"
            std::string text(line);
            const size_t colon = text.find(":\t");
            const size_t tab = colon == std::string::npos ? colon : text.find('\t', colon + 2);
            if (tab == std::string::npos || text.find_first_not_of(' ') >= colon)
                continue;
            Instruction ins{};
            ins.offset = std::stoull(text.substr(0, colon), nullptr, 16);
            std::istringstream rest(text.substr(tab + 1));
            rest >> ins.mnemonic;
            std::getline(rest, ins.operands);
            out.push_back(ins);
        }
        pclose(pipe);
    }
    unlink(path);
    return out;
}

bool IsBranch(const Instruction& ins)
{
    return ins.mnemonic[0] == 'j' || ins.mnemonic == "call";
}
uint64_t BranchTarget(const Instruction& ins)
{
    const size_t at = ins.operands.find("0x");
    return at == std::string::npos ? ~0ull : std::stoull(ins.operands.substr(at), nullptr, 16);
}

// ---- The differential harness ---------------------------------------------

// Class 3: a frame in an 8-bit palette format, a depth buffer of a
// format the GS does not define (ZBUF PSM 3): both whole 32-bit words.
constexpr uint32_t kUndefinedDepthPsm = 0x33;
uint32_t FramePsm(uint32_t formatClass)
{
    const uint32_t psm[4] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_P_8H};
    return psm[formatClass];
}
uint32_t DepthPsm(uint32_t formatClass)
{
    const uint32_t psm[4] = {PSM_Z_32, PSM_Z_24, PSM_Z_16, kUndefinedDepthPsm};
    return psm[formatClass];
}

// Which family of keys a draw is taken from.
enum class KeyClass {
    Flat, Gouraud, Depth, DepthOnly, AlphaTests, Fog, Blend, Sprite, Edge, Nearest, Bilinear, Palette, Mipmapped,
    Any
};

struct DrawCase {
    GSScanlineKey key;
    uint32_t frameMask;  // the partial mask, before the format's own bits
    uint32_t depthMask;  // 0 or all ones
};

// A key as the draw set-up makes it, rfb whenever the frame must be read,
// and the keys it leaves to odd registers: class-3 frames and depth, the
// reserved blend selector and texture functions, whole-group spans of
// other primitives, a level from Q with integer coordinates.
DrawCase RandomDraw(std::mt19937& rng, KeyClass kind)
{
    auto bit = [&] { return rng() & 1; };
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const bool any = kind == KeyClass::Any;
    uint32_t prim = kind == KeyClass::Sprite ? 3 : kind == KeyClass::Edge ? 1 + pick(2) : pick(4);
    GSScanlineKey k = GSScanlineKey::Initial(prim);
    k.fpsm = pick(4);
    k.zpsm = pick(4);
    k.tfx = 4;
    k.fwrite = 1;
    k.iip = kind == KeyClass::Gouraud || ((any || kind == KeyClass::Edge) && bit());
    k.atst = 1;
    k.afail = 0;
    if (kind == KeyClass::Depth || kind == KeyClass::DepthOnly || any || kind == KeyClass::Sprite ||
        kind == KeyClass::Edge) {
        k.ztest = bit();
        k.zwrite = bit() || !k.ztest;
        k.ztst = pick(4);
        k.zoverflow = bit();
        k.zclamp = bit();
        k.zequal = pick(4) == 0;
    }
    if (kind == KeyClass::AlphaTests || any) {
        k.atst = pick(8);
        k.afail = pick(4);
        k.date = bit();
        k.datm = bit();
        k.fwrite = pick(4) != 0;
        k.ftest = !k.fwrite;
        if (!k.zwrite && !k.ztest && bit()) {
            k.zwrite = 1;
            k.zpsm = pick(4);
        }
    }
    if (kind == KeyClass::Fog || any)
        k.fge = 1;
    if (kind == KeyClass::Blend || kind == KeyClass::Edge || any) {
        k.abe = kind != KeyClass::Edge || bit();
        k.aba = pick(4);
        k.abb = pick(4);
        k.abc = pick(4);
        k.abd = pick(4);
        k.pabe = bit();
        k.colclamp = bit();
        k.fba = bit();
        k.dthe = k.fpsm == 2 && bit();
    }
    const bool mip = kind == KeyClass::Mipmapped;
    const bool texture = kind == KeyClass::Nearest || kind == KeyClass::Bilinear || kind == KeyClass::Palette || mip;
    if (texture || (any && bit())) {
        k.tfx = pick(8) ? pick(4) : 5 + pick(3);
        k.tcc = bit();
        k.fst = prim == 3 || bit();
        k.ltf = kind == KeyClass::Bilinear || (kind != KeyClass::Nearest && bit());
        k.tlu = kind == KeyClass::Palette || (any && bit());
        k.tw = 3;  // the rig's 64-texel rows
        if (mip) {
            // As the draw set-up keys them: integer coordinates take the
            // draw's level; a level from Q rounds once more under FMA, so
            // FMA runs keep to the fixed level.
            k.mmin = 1 + pick(2);
            k.fst = prim != 3 && bit() && bit();
            k.lcm = g_vectorIsa.hasFma || bit();
        }
        k.wms = pick(4);
        k.wmt = pick(4);
        if (kind != KeyClass::Any) {
            k.iip = bit();
            k.ztest = bit();
            k.zwrite = bit();
            k.ztst = pick(4);
        }
    }
    if (kind == KeyClass::Edge) {
        k.aa1 = 1;
        if (bit())
            k = k.EdgeKey();
    }
    DrawCase draw{k, 0, 0};
    if (bit())
        draw.frameMask = rng() & rng();
    if (k.zwrite && bit())
        draw.depthMask = 0xFFFFFFFF;
    const bool readsDest = k.fwrite && (k.abe || k.aa1) &&
                           (k.aba == k.abb ? k.abd == 1
                                           : (k.aba == 1 || k.abb == 1 || k.abc == 1 || k.abd == 1));
    draw.key.rfb = readsDest || k.date || k.afail == 3 || draw.frameMask != 0;
    if (!k.ztest && !k.ftest && (prim == 3 ? bit() : pick(8) == 0))
        draw.key.notest = 1;
    // Depth alone, the frame fields as the draw set-up leaves them.
    if (kind == KeyClass::DepthOnly || (!k.fwrite && !k.ftest) || (any && pick(8) == 0)) {
        GSScanlineKey depth = GSScanlineKey::Initial(prim);
        depth.zpsm = k.zpsm;
        depth.ztst = k.ztst;
        depth.ztest = k.ztest;
        depth.zwrite = 1;
        depth.zoverflow = k.zoverflow;
        depth.zclamp = k.zclamp;
        depth.zequal = k.zequal;
        depth.notest = prim == 3 && !k.ztest && bit();
        draw = {depth, 0, draw.depthMask};
    }
    return draw;
}

float Uniform(std::mt19937& rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

void RandomVertex(std::mt19937& rng, GSVertexSW& v)
{
    v = gstest::Vertex();
    for (float& c : v.c.f)
        c = Uniform(rng, 0, 255 * 128);
    v.p.d[1] = std::uniform_real_distribution<double>(0, 4294967295.0)(rng);
    v.p.f[3] = Uniform(rng, 0, 255 * 128);
    v.t.f[3] = Uniform(rng, 0, 255 * 128);
    v.p.u[0] = (v.p.u[0] & ~0xFFFFu) | (rng() & 0xFFFF);
}

void RandomGradient(std::mt19937& rng, GSVertexSW& d)
{
    d = gstest::Vertex();
    for (float& c : d.c.f)
        c = Uniform(rng, -600, 600);
    d.p.d[1] = std::uniform_real_distribution<double>(-3e6, 3e6)(rng);
    d.t.f[3] = Uniform(rng, -600, 600);
}

// Level 0 and the palette random; per coordinate a clamp or a repeat
// inside the rig's 64 x 64 texels, as the draw set-up fills them.
void RandomTexture(std::mt19937& rng, ScanlineRig& rig)
{
    for (uint32_t& texel : rig.levels[0])
        texel = rng();
    for (uint32_t& entry : rig.clut)
        entry = rng();
    uint16_t* mask16 = reinterpret_cast<uint16_t*>(rig.p.texMask);
    for (int c = 0; c < 2; c++) {
        const bool repeat = rng() & 1;
        uint16_t lo, hi;
        if (repeat) {
            lo = static_cast<uint16_t>((1u << (rng() % 7)) - 1);
            hi = static_cast<uint16_t>(rng() % 64 & ~lo);
        } else {
            lo = static_cast<uint16_t>(rng() % 32);
            hi = static_cast<uint16_t>(lo + rng() % (64 - lo));
        }
        for (int k = 0; k < 4; k++) {
            rig.p.texMin[4 * c + k] = lo;
            rig.p.texMax[4 * c + k] = hi;
            mask16[4 * c + k] = repeat ? 0xFFFF : 0;
        }
        rig.p.texMinMax[c] = lo;
        rig.p.texMinMax[2 + c] = hi;
    }
}

// The level parameters as the draw set-up fills them (MXL 1-6, K, L) and
// every level random.
void RandomLevels(std::mt19937& rng, ScanlineRig& rig)
{
    GSScanlineDrawParams& p = rig.p;
    for (int level = 1; level < 7; level++)
        for (uint32_t& texel : rig.levels[level])
            texel = rng();
    const int mxl = 1 + static_cast<int>(rng() % 6);
    const int32_t maxLevel = (mxl << 16) - (p.key.mmin == 2 ? 1 : 0);
    const int32_t k = (static_cast<int32_t>(rng() % 4096) - 2048) * 4096 / 8;
    for (int i = 0; i < 4; i++) {
        p.mxl[i] = static_cast<float>(maxLevel);
        p.k[i] = static_cast<float>(k);
        p.l[i] = -65536.0f * static_cast<float>(1 << (rng() % 4));
    }
    int32_t lod = std::clamp(k, 0, maxLevel);
    if (p.key.mmin == 1)
        lod = (lod + 0x8000) & 0x7FFF0000;
    for (int i = 0; i < 4; i++)
        p.lod[i] = static_cast<uint32_t>(lod >> 16);
    for (uint16_t& f : p.lodFrac)
        f = static_cast<uint16_t>(lod & 0xFFFF);
}

// S, T, Q of a vertex (or their gradients): 16.16 texels with fst, else
// scaled by a Q near 1.
void RandomCoordinates(std::mt19937& rng, GSScanlineKey key, GSVertexSW& v, GSVertexSW& d)
{
    if (key.fst) {
        if (key.mmin && !key.lcm)
            v.t.f[2] = std::exp2(Uniform(rng, -4, 4));
        v.t.f[0] = static_cast<float>(static_cast<int32_t>(rng() % (1u << 23)) - (1 << 20));
        v.t.f[1] = static_cast<float>(static_cast<int32_t>(rng() % (1u << 23)) - (1 << 20));
        d.t.f[0] = Uniform(rng, -70000, 70000);
        d.t.f[1] = Uniform(rng, -70000, 70000);
        d.t.f[2] = 0;
    } else {
        // Mipmapped keys: a wide Q for levels of detail across the range.
        v.t.f[2] = key.mmin ? std::exp2(Uniform(rng, -4, 4)) : Uniform(rng, 0.5f, 2.0f);
        v.t.f[0] = Uniform(rng, -4e6f, 4e6f) * v.t.f[2];
        v.t.f[1] = Uniform(rng, -4e6f, 4e6f) * v.t.f[2];
        d.t.f[0] = Uniform(rng, -70000, 70000);
        d.t.f[1] = Uniform(rng, -70000, 70000);
        d.t.f[2] = Uniform(rng, -0.01f, 0.01f) * (key.mmin ? v.t.f[2] * 8 : 1);
    }
}

// The rig's GS memory before, after the C++ routine and after the generated one.
// The buffers are kept from span to span: fresh 4 MB images for each span
// cost more than the draws they check.
struct Differential {
    explicit Differential(ScanlineRig& drawn) : rig(drawn) {}

    ScanlineRig& rig;
    std::vector<uint8_t> before;
    std::vector<uint8_t> expected;

    [[gnu::noinline]] void RunGenerated(GSDrawScanlineRoutine routine, int pixels, int left, int top,
                                        const GSVertexSW& scan)
    {
        routine(pixels, left, top, scan, rig.local);
    }
    // Empty when both runs leave the same memory, else the first difference.
    std::string Compare(GSDrawScanlineRoutine routine, int pixels, int left, int top, const GSVertexSW& scan)
    {
        const uint8_t* memory = rig.mem.memoryBase;
        before.assign(memory, memory + kGSMemorySize);
        rig.Span(pixels, left, top, scan);
        expected.assign(memory, memory + kGSMemorySize);
        gstest::Restore(rig.mem, before);
        RunGenerated(routine, pixels, left, top, scan);
        const uint8_t* got = rig.mem.memoryBase;
        if (std::memcmp(got, expected.data(), expected.size()) == 0)
            return {};
        for (size_t i = 0; i < expected.size(); i++)
            if (got[i] != expected[i]) {
                char text[128];
                std::snprintf(text, sizeof(text), "byte %zx: generated %02x, C++ %02x (was %02x)", i, got[i],
                              expected[i], before[i]);
                return text;
            }
        return {};
    }
};

// The key's own code, not the tail jump to the C++ routine; every branch of
// it lands inside it; none is over the limit.
void ExpectGeneratedAndSelfContained(GSScanlineKey key)
{
    std::vector<uint8_t> buffer(GSCodeGeneratorFunctionMap<GSDrawScanlineRoutine>::kRoutineLimit);
    const GSGeneratedRoutine made = GenerateDrawScanlineRoutine(key.key, buffer.data(), buffer.size());
    ASSERT_LE(made.size, buffer.size());
    const std::vector<Instruction> code = Disassemble(buffer.data(), made.size);
    ASSERT_GT(code.size(), 2u) << "a tail jump for " << SelectorToString(key);
    EXPECT_NE(code[0].mnemonic, "jmp") << SelectorToString(key);
    for (const Instruction& ins : code) {
        if (IsBranch(ins) && ins.operands.find('%') == std::string::npos) {
            EXPECT_LT(BranchTarget(ins), made.size) << ins.mnemonic << ins.operands << " in " << SelectorToString(key);
        }
    }
}

GSScanlineKey FlatKey()
{
    GSScanlineKey k = GSScanlineKey::Initial(2);
    k.fpsm = 0;
    k.tfx = 4;
    k.fwrite = 1;
    k.atst = 1;
    return k;
}

TEST(GSDrawScanlineLayoutTest, TheReferenceRoutineIsOneJump)
{
    GSScanlineKey textured = FlatKey();
    textured.tfx = 0;
    // As a choice file of Y lines sends every key.
    SetReferenceDrawScanlineForAll(true);
    struct Restore {
        ~Restore() { SetReferenceDrawScanlineForAll(false); }
    } restore;
    // Within reach of the program image: jmp rel32.
    SwJitCodeArea::Reset();
    const GSGeneratedRoutine nearRoutine =
        GenerateDrawScanlineRoutine(textured.key, SwJitCodeArea::Current(), 8192);
    EXPECT_EQ(nearRoutine.size, 5u);
    const std::vector<Instruction> jump = Disassemble(static_cast<const uint8_t*>(nearRoutine.entry), 5);
    ASSERT_EQ(jump.size(), 1u);
    EXPECT_EQ(jump[0].mnemonic, "jmp");

    // Far from it: mov rax, imm64; jmp rax.
    const uintptr_t image = reinterpret_cast<uintptr_t>(&DrawScanlineReference);
    void* far = mmap(reinterpret_cast<void*>((image + (1ull << 36)) & ~0xFFFFull), 4096, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(far, MAP_FAILED);
    if (JumpWithinReach(static_cast<uint8_t*>(far) + 5, reinterpret_cast<const void*>(&DrawScanlineReference))) {
        munmap(far, 4096);
        GTEST_SKIP() << "no far mapping";
    }
    const GSGeneratedRoutine farRoutine = GenerateDrawScanlineRoutine(textured.key, static_cast<uint8_t*>(far), 4096);
    EXPECT_EQ(farRoutine.size, 12u);
    uint64_t target;
    std::memcpy(&target, static_cast<uint8_t*>(far) + 2, 8);
    EXPECT_EQ(target, image);
    munmap(far, 4096);
}

TEST(GSDrawScanlineLayoutTest, ReachIsCountedFromTheRoutine)
{
    const auto* base = reinterpret_cast<const uint8_t*>(uintptr_t{1} << 40);
    EXPECT_TRUE(JumpWithinReach(base, base + INT32_MAX));
    EXPECT_FALSE(JumpWithinReach(base, base + INT32_MAX + 1ll));
    EXPECT_TRUE(JumpWithinReach(base, base - (1ll << 31)));
    EXPECT_FALSE(JumpWithinReach(base, base - (1ll << 31) - 1));
    EXPECT_TRUE(ConstantTableWithinReach(base, base - 0x7FF00000));
    EXPECT_FALSE(ConstantTableWithinReach(base, base - 0x7FF00001));
    EXPECT_FALSE(ConstantTableWithinReach(base, base + 0x80000000ll));
}

TEST(GSDrawScanlineLayoutTest, AnEdgeRoutineHasNeitherAlignmentNorLoop)
{
    SKIP_ABOVE_PROCESSOR();
    GSScanlineKey edge = FlatKey();
    edge.aa1 = 1;
    edge.abe = 1;
    edge.aba = 0;
    edge.abb = 1;
    edge.abc = 0;
    edge.abd = 1;
    edge.rfb = 1;
    edge = edge.EdgeKey();
    std::vector<uint8_t> buffer(8192);
    const GSGeneratedRoutine made = GenerateDrawScanlineRoutine(edge.key, buffer.data(), buffer.size());
    ASSERT_GT(made.size, 12u);
    for (const Instruction& ins : Disassemble(buffer.data(), made.size)) {
        EXPECT_NE(ins.mnemonic.rfind("nop", 0), 0u) << ins.mnemonic;
        if (IsBranch(ins)) {
            EXPECT_GT(BranchTarget(ins), ins.offset) << ins.mnemonic << ins.operands;
        }
    }
    // The span routine of the same key loops back and aligns its loop.
    GSScanlineKey span = edge;
    span.edge = 0;
    const GSGeneratedRoutine looped = GenerateDrawScanlineRoutine(span.key, buffer.data(), buffer.size());
    bool backward = false;
    for (const Instruction& ins : Disassemble(buffer.data(), looped.size))
        backward |= IsBranch(ins) && BranchTarget(ins) < ins.offset;
    EXPECT_TRUE(backward);
}

// The stages that test hasAVX2: a constant depth's and an edge's broadcasts,
// and the per-pixel level shifts.
bool TestsAvx2(GSScanlineKey k)
{
    const bool textured = k.fb() && k.tfx != 4;
    return (k.prim != 3 && k.zb() && k.zequal) || (k.fb() && k.edge) || (textured && k.mmin && !k.lcm);
}

// An AVX and an AVX2 generator emit the same bytes but where a stage tests hasAVX2.
TEST(GSDrawScanlineLayoutTest, AvxAndAvx2RoutinesDifferOnlyWhereAvx2IsTested)
{
    const VectorIsaInfo chosen = g_vectorIsa;
    g_vectorIsa.hasFma = 0;
    std::mt19937 rng(12);
    std::vector<uint8_t> avx(8192), avx2(8192);
    int differing = 0;
    for (int i = 0; i < 80; i++) {
        const GSScanlineKey key = RandomDraw(rng, i % 2 ? KeyClass::Mipmapped : KeyClass::Any).key;
        // At one place: the rip-relative displacements count from it.
        g_vectorIsa.level = VectorIsaAvx;
        const GSGeneratedRoutine a = GenerateDrawScanlineRoutine(key.key, avx2.data(), avx2.size());
        avx = avx2;
        g_vectorIsa.level = VectorIsaAvx2;
        const GSGeneratedRoutine b = GenerateDrawScanlineRoutine(key.key, avx2.data(), avx2.size());
        const bool same = a.size == b.size && std::memcmp(avx.data(), avx2.data(), a.size) == 0;
        EXPECT_EQ(same, !TestsAvx2(key)) << SelectorToString(key);
        differing += !same;
    }
    EXPECT_GT(differing, 10);
    g_vectorIsa = chosen;
}

TEST(GSDrawScanlineLayoutTest, LevelZeroRoutinesUseOnlyLegacyEncodings)
{
    if (g_vectorIsa.level != VectorIsaSse41)
        GTEST_SKIP() << "a level-0 run checks this";
    std::mt19937 rng(11);
    std::vector<uint8_t> buffer(8192);
    for (int i = 0; i < 60; i++) {
        const GSScanlineKey key = RandomDraw(rng, i % 3 ? KeyClass::Any : KeyClass::Mipmapped).key;
        const GSGeneratedRoutine made = GenerateDrawScanlineRoutine(key.key, buffer.data(), buffer.size());
        for (const Instruction& ins : Disassemble(buffer.data(), made.size))
            EXPECT_NE(ins.mnemonic[0], 'v') << ins.mnemonic << ins.operands << " in " << SelectorToString(key);
    }
    // A level from Q under FMA: the fused multiply-adds alone are VEX forms.
    const VectorIsaInfo chosen = g_vectorIsa;
    g_vectorIsa.hasFma = 1;
    GSScanlineKey mip = FlatKey();
    mip.tfx = 0;
    mip.mmin = 2;
    mip.ltf = 1;
    const GSGeneratedRoutine made = GenerateDrawScanlineRoutine(mip.key, buffer.data(), buffer.size());
    g_vectorIsa = chosen;
    int fused = 0;
    for (const Instruction& ins : Disassemble(buffer.data(), made.size)) {
        if (ins.mnemonic == "vfmadd213ps")
            fused++;
        else
            EXPECT_NE(ins.mnemonic[0], 'v') << ins.mnemonic << ins.operands;
    }
    EXPECT_EQ(fused, 4);
}

// The long campaign (scripts/scanline-differential.sh) multiplies the draws
// and moves the seeds; CI runs the fixed few hundred.
int EnvironmentNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

class GSDrawScanlineGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override { SKIP_ABOVE_PROCESSOR(); }
    void TearDown() override
    {
        if (keysTried)
            RecordProperty("keys_generated", keysTried);
    }

    // Draws `draws` random keys of a class, several primitives and spans
    // each, through the drawer's generated routine and the C++ one.
    void RunClass(KeyClass kind, uint32_t seed, int draws)
    {
        GSDrawScanline drawer(GSDrawScanline::ReferenceSetupGenerator, GenerateDrawScanlineRoutine);
        std::mt19937 rng(seed + static_cast<uint32_t>(EnvironmentNumber("SCANLINE_DIFF_SEED", 0)) * 1000);
        draws *= std::max(1, EnvironmentNumber("SCANLINE_DIFF_SCALE", 1));
        for (int d = 0; d < draws; d++) {
            const DrawCase draw = RandomDraw(rng, kind);
            const GSScanlineKey key = draw.key;
            ScanlineRig rig(key, FramePsm(key.fpsm), DepthPsm(key.zpsm));
            gstest::FillRandom(rig.mem, rng());
            for (int k = 0; k < 4; k++) {
                rig.p.fm[k] |= draw.frameMask;
                rig.p.zm[k] |= draw.depthMask;
                rig.p.aref[k] = rng() % 260 - 2;
                rig.p.fogRB[k] = (rng() & 0x00FF00FF);
                rig.p.fogGA[k] = (rng() & 0x00FF00FF);
            }
            const uint16_t fix = static_cast<uint16_t>((rng() % 256) << 7);
            for (uint16_t& a : rig.p.afix)
                a = fix;
            for (auto& row : rig.dimx)
                for (int16_t& v : row)
                    v = static_cast<int16_t>(rng() % 8) - 4;
            RandomTexture(rng, rig);
            if (key.mmin)
                RandomLevels(rng, rig);
            isa_native::GSRasterizerData& data = rig.data;
            ASSERT_TRUE(LookupDrawFunctions(drawer, data));
            const GSDrawScanlineRoutine routine = key.edge ? data.drawScanline : data.drawScanline;
            ASSERT_NE(reinterpret_cast<const void*>(routine), reinterpret_cast<const void*>(&DrawScanlineReference))
                << SelectorToString(key);
            ExpectGeneratedAndSelfContained(key);
            keysTried++;
            Differential diff{rig};
            for (int prim = 0; prim < 3; prim++) {
                GSVertexSW last, dscan, scan;
                RandomVertex(rng, last);
                RandomGradient(rng, dscan);
                RandomCoordinates(rng, key, last, dscan);
                rig.Setup(dscan, last);
                for (int span = 0; span < 4; span++) {
                    RandomVertex(rng, scan);
                    RandomCoordinates(rng, key, scan, dscan);
                    int pixels = 1 + static_cast<int>(rng() % 20);
                    int left = static_cast<int>(rng() % 600);
                    if (key.notest) {
                        left &= ~3;
                        pixels = (pixels + 3) & ~3;
                    }
                    const int top = static_cast<int>(rng() % 448);
                    const std::string fault = diff.Compare(routine, pixels, left, top, scan);
                    ASSERT_EQ(fault, "") << SelectorToString(key) << " key " << std::hex << key.key << std::dec
                                         << " span " << pixels << " at (" << left << ", " << top << ")";
                }
            }
        }
    }

    int keysTried = 0;
};

// The lanes of the first and last groups: exactly the span's pixels are drawn.
TEST_F(GSDrawScanlineGeneratorTest, SpansDrawExactlyTheirPixels)
{
    GSDrawScanline drawer(GSDrawScanline::ReferenceSetupGenerator, GenerateDrawScanlineRoutine);
    struct Span {
        int pixels, left;
    };
    for (const Span span : {Span{1, 7}, Span{6, 2}, Span{2, 0}, Span{9, 3}}) {
        ScanlineRig rig(FlatKey());
        ASSERT_TRUE(LookupDrawFunctions(drawer, rig.data));
        GSVertexSW colour = gstest::Vertex();
        colour.c.f[0] = colour.c.f[3] = 255 * 128;
        rig.Setup(gstest::Vertex(), colour);
        Differential diff{rig};
        ASSERT_EQ(diff.Compare(rig.data.drawScanline, span.pixels, span.left, 5, colour), "");
        for (int x = 0; x < 16; x++)
            EXPECT_EQ(rig.Frame(x, 5) != 0, x >= span.left && x < span.left + span.pixels)
                << span.pixels << " pixels at x = " << span.left << ", pixel " << x;
    }
}

// The level of detail from Q: log2 of 1 and 2 exact, rounding to the nearest
// level with mmin 1, the fraction with mmin 2, the clamps to 0 and the maximum.
TEST_F(GSDrawScanlineGeneratorTest, LevelsOfDetailFromQ)
{
    if (g_vectorIsa.hasFma)
        GTEST_SKIP() << "a fused level may differ in its last bit";
    struct Case {
        float q, k;
        uint32_t mmin;
        int32_t level;
        uint16_t fraction;
    };
    const Case cases[] = {
        {1.0f, 0x18000, 1, 2, 0},       // 1.5 rounds up
        {1.0f, 0x18000, 2, 1, 0x8000},  // level 1, half way to 2
        {2.0f, 0x30000, 2, 2, 0},       // log2 2 = 1 exactly: a level below K
        {0.5f, 0, 2, 1, 0},             // log2 0.5 = -1: one level down
        {1.0f, 10 << 16, 1, 3, 0},      // above the maximum (3)
        {4.0f, 0, 1, 0, 0},             // negative: level 0
    };
    GSDrawScanline drawer(GSDrawScanline::ReferenceSetupGenerator, GenerateDrawScanlineRoutine);
    for (const Case& c : cases) {
        GSScanlineKey key = FlatKey();
        key.tfx = 1;
        key.tw = 3;
        key.mmin = c.mmin;
        ScanlineRig rig(key);
        for (int i = 0; i < 4; i++) {
            rig.p.mxl[i] = static_cast<float>((3 << 16) - (c.mmin == 2 ? 1 : 0));
            rig.p.k[i] = c.k;
            rig.p.l[i] = -65536.0f;
        }
        ASSERT_TRUE(LookupDrawFunctions(drawer, rig.data));
        GSVertexSW scan = gstest::Vertex();
        scan.t.f[2] = c.q;
        rig.Setup(gstest::Vertex(), scan);
        Differential diff{rig};
        ASSERT_EQ(diff.Compare(rig.data.drawScanline, 4, 0, 3, scan), "") << c.q << " " << c.k;
        // The levels and the fraction as the generated routine left them.
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(rig.local.work.lodLevel[i], c.level) << "Q " << c.q << ", K " << c.k << ", mmin " << c.mmin;
        }
        if (c.mmin == 2) {
            EXPECT_EQ(static_cast<uint16_t>(rig.local.work.lodFrac[0]), c.fraction) << "Q " << c.q;
        }
    }
}

// The 16.16 level of a Q, each multiply-add fused or rounded twice as the
// C++ routine does; clamped to 0 and the maximum and rounded to even.
int32_t LevelOfDetail(float q, float l, float k, float maxLevel, bool fused)
{
    const uint32_t bits = GSFloatToBits(q);
    const float m = GSBitsToFloat((bits & 0x7FFFFF) | 0x3F800000);
    const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 127);
    const float c0 = GSBitsToFloat(0x3E515A4B), c1 = GSBitsToFloat(0xBF8649E9), c2 = GSBitsToFloat(0x401221A2);
    float log2q, lod;
    if (fused) {
        log2q = std::fmaf(m - 1.0f, std::fmaf(std::fmaf(c0, m, c1), m, c2), e);
        lod = std::fmaf(log2q, l, k);
    } else {
        float t = c0 * m;
        t = t + c1;
        t = t * m;
        t = t + c2;
        log2q = (m - 1.0f) * t + e;
        lod = log2q * l;
        lod = lod + k;
    }
    lod = lod > 0.0f ? lod : 0.0f;
    lod = lod < maxLevel ? lod : maxLevel;
    return static_cast<int32_t>(std::nearbyint(lod));
}

// With FMA the level of each pixel is the fused one exactly, and at most
// one 16.16 step from the C++ routine's (its multiply-adds round twice).
TEST_F(GSDrawScanlineGeneratorTest, FusedLevelsOfDetailStayWithinOneStep)
{
    if (!g_vectorIsa.hasFma)
        GTEST_SKIP() << "an FMA run checks this";
    GSDrawScanline drawer(GSDrawScanline::ReferenceSetupGenerator, GenerateDrawScanlineRoutine);
    std::mt19937 rng(15);
    int pixels = 0, apart = 0;
    for (int i = 0; i < 400; i++) {
        GSScanlineKey key = FlatKey();
        key.tfx = 1;
        key.tw = 3;
        key.mmin = 2;
        ScanlineRig rig(key);
        const float l = -65536.0f * static_cast<float>(1 << (rng() % 4));
        const float k = static_cast<float>((static_cast<int32_t>(rng() % 4096) - 2048) * 512);
        const float maxLevel = static_cast<float>((6 << 16) - 1);
        for (int j = 0; j < 4; j++) {
            rig.p.mxl[j] = maxLevel;
            rig.p.k[j] = k;
            rig.p.l[j] = l;
        }
        ASSERT_TRUE(LookupDrawFunctions(drawer, rig.data));
        GSVertexSW scan = gstest::Vertex(), dscan = gstest::Vertex();
        scan.t.f[2] = std::exp2(Uniform(rng, -8, 8));
        dscan.t.f[2] = Uniform(rng, -0.1f, 0.1f) * scan.t.f[2];
        rig.Setup(dscan, scan);
        Differential diff{rig};
        diff.RunGenerated(rig.data.drawScanline, 4, 0, 3, scan);
        for (int j = 0; j < 4; j++) {
            const float q = scan.t.f[2] + rig.local.skip[0].q[j];
            const int32_t got = static_cast<int32_t>(static_cast<uint32_t>(rig.local.work.lodLevel[j]) << 16 |
                                                     static_cast<uint16_t>(rig.local.work.lodFrac[2 * j]));
            const int32_t reference = LevelOfDetail(q, l, k, maxLevel, false);
            ASSERT_EQ(got, LevelOfDetail(q, l, k, maxLevel, true)) << "Q " << q << ", L " << l << ", K " << k;
            ASSERT_LE(std::abs(got - reference), 1) << "Q " << q << ", L " << l << ", K " << k;
            pixels++;
            apart += got != reference;
        }
    }
    RecordProperty("pixels", pixels);
    RecordProperty("one_step_from_the_cxx_routine", apart);
}

// Found by the long campaign: highlight with a vertex alpha past 255 (a
// stepped or wrapped colour) adds in words and stops at 255, as the C++
// routine does; a byte-saturating add let the high byte through.
TEST_F(GSDrawScanlineGeneratorTest, HighlightAlphaPast255StopsAt255)
{
    GSScanlineKey key = FlatKey();
    key.tfx = 2;
    key.tcc = 1;
    key.fst = 1;
    key.tw = 3;
    GSDrawScanline drawer(GSDrawScanline::ReferenceSetupGenerator, GenerateDrawScanlineRoutine);
    ScanlineRig rig(key);
    for (uint32_t& texel : rig.levels[0])
        texel = 0x10204080;
    ASSERT_TRUE(LookupDrawFunctions(drawer, rig.data));
    GSVertexSW scan = gstest::Vertex();
    scan.c.f[0] = scan.c.f[1] = scan.c.f[2] = 128 * 128;
    scan.c.f[3] = 300 * 128;  // alpha 300
    rig.Setup(gstest::Vertex(), scan);
    Differential diff{rig};
    ASSERT_EQ(diff.Compare(rig.data.drawScanline, 4, 0, 2, scan), "");
    EXPECT_EQ(rig.Frame(0, 2) >> 24, 0xFFu);
}

TEST_F(GSDrawScanlineGeneratorTest, FlatColourEqualsTheCxxRoutine) { RunClass(KeyClass::Flat, 1, 24); }
TEST_F(GSDrawScanlineGeneratorTest, GouraudColourEqualsTheCxxRoutine) { RunClass(KeyClass::Gouraud, 2, 24); }
TEST_F(GSDrawScanlineGeneratorTest, DepthTestAndWriteEqualTheCxxRoutine) { RunClass(KeyClass::Depth, 3, 48); }
TEST_F(GSDrawScanlineGeneratorTest, DepthOnlyDrawsEqualTheCxxRoutine) { RunClass(KeyClass::DepthOnly, 14, 48); }
TEST_F(GSDrawScanlineGeneratorTest, AlphaTestsAndMasksEqualTheCxxRoutine) { RunClass(KeyClass::AlphaTests, 4, 48); }
TEST_F(GSDrawScanlineGeneratorTest, FogEqualsTheCxxRoutine) { RunClass(KeyClass::Fog, 5, 24); }
TEST_F(GSDrawScanlineGeneratorTest, BlendingAndFrameWriteEqualTheCxxRoutine) { RunClass(KeyClass::Blend, 6, 48); }
TEST_F(GSDrawScanlineGeneratorTest, SpritesEqualTheCxxRoutine) { RunClass(KeyClass::Sprite, 7, 32); }
TEST_F(GSDrawScanlineGeneratorTest, AntiAliasedEdgesEqualTheCxxRoutine) { RunClass(KeyClass::Edge, 8, 32); }
TEST_F(GSDrawScanlineGeneratorTest, NearestTexturesEqualTheCxxRoutine) { RunClass(KeyClass::Nearest, 10, 40); }
TEST_F(GSDrawScanlineGeneratorTest, BilinearTexturesEqualTheCxxRoutine) { RunClass(KeyClass::Bilinear, 11, 40); }
TEST_F(GSDrawScanlineGeneratorTest, PaletteTexturesEqualTheCxxRoutine) { RunClass(KeyClass::Palette, 12, 40); }
TEST_F(GSDrawScanlineGeneratorTest, MipmappedTexturesEqualTheCxxRoutine) { RunClass(KeyClass::Mipmapped, 13, 64); }
TEST_F(GSDrawScanlineGeneratorTest, MixedKeysEqualTheCxxRoutine) { RunClass(KeyClass::Any, 9, 96); }

} // namespace

namespace {

using SetupRoutine = GSSetupPrimRoutine;

[[gnu::noinline]] void RunSetup(SetupRoutine routine, const GSVertexSW* vertices, const uint16_t* index,
                                const GSVertexSW& dscan, GSScanlineLocalData& local)
{
    routine(vertices, index, dscan, local);
}

// Every set-up key: the fields the set-up reads, all combinations.
std::vector<GSScanlineKey> SetupKeys()
{
    std::vector<GSScanlineKey> keys;
    for (uint32_t bits = 0; bits < (1u << 11); bits++) {
        GSScanlineKey k = GSScanlineKey::FromValue(0);
        k.iip = bits & 1;
        k.tfx = (bits >> 1) & 1 ? 4 : ((bits >> 2) & 1 ? 1 : 0);
        k.tcc = (bits >> 3) & 1;
        k.fst = (bits >> 4) & 1;
        k.fge = (bits >> 5) & 1;
        k.fwrite = (bits >> 6) & 1;
        k.zwrite = (bits >> 7) & 1;
        k.prim = (bits >> 8) & 3;
        k.notest = (bits >> 10) & 1;
        if (k.SetupKey().key == k.key)
            keys.push_back(k);
    }
    return keys;
}

// Every set-up key (the fields the set-up reads, all combinations) against
// the C++ set-up routine, field for field on poisoned local data.
TEST(GSSetupPrimGeneratorTest, EverySetupKeyWritesWhatTheCxxRoutineWrites)
{
    SKIP_ABOVE_PROCESSOR();
    ExecutableBuffer buffer;
    std::mt19937 rng(21);
    alignas(32) static GSScanlineLocalData expected, got;
    alignas(32) static GSScanlineDrawParams params;
    int keys = 0;
    for (const GSScanlineKey k : SetupKeys()) {
        keys++;
        const GSGeneratedRoutine made = GenerateSetupPrimRoutine(k.key, buffer.bytes, 8192);
        ASSERT_LT(made.size, 8192u);
        params.key = k;
        GSVertexSW vertices[3], dscan;
        for (GSVertexSW& v : vertices)
            RandomVertex(rng, v);
        RandomGradient(rng, dscan);
        for (float& f : dscan.t.f)
            f = Uniform(rng, -70000, 70000);
        dscan.c.f[0] = -1.5f;  // a falling red: -1 at offset 1, -6 per group
        const uint16_t index[3] = {2, 0, 1};
        std::memset(&expected, 0xA5, sizeof(expected));
        std::memset(&got, 0xA5, sizeof(got));
        expected.params = got.params = &params;
        SetupPrimReference(vertices, index, dscan, expected);
        RunSetup(reinterpret_cast<SetupRoutine>(const_cast<void*>(made.entry)), vertices, index, dscan, got);
        const auto* e = reinterpret_cast<const uint8_t*>(&expected);
        const auto* g = reinterpret_cast<const uint8_t*>(&got);
        for (size_t i = 0; i < offsetof(GSScanlineLocalData, params); i++)
            ASSERT_EQ(g[i], e[i]) << "byte " << i << " of the local data, " << SelectorToString(k);
    }
    EXPECT_GT(keys, 100);
}

// Under AVX every vector instruction of every set-up routine is a VEX form:
// a legacy SSE instruction beside VEX ones costs a state transition.
TEST(GSSetupPrimGeneratorTest, AvxRoutinesUseOnlyVexEncodings)
{
    const VectorIsaInfo chosen = g_vectorIsa;
    g_vectorIsa.level = VectorIsaAvx;
    std::vector<uint8_t> buffer(8192);
    int keys = 0, vector = 0;
    for (const GSScanlineKey k : SetupKeys()) {
        keys++;
        const GSGeneratedRoutine made = GenerateSetupPrimRoutine(k.key, buffer.data(), buffer.size());
        for (const Instruction& ins : Disassemble(buffer.data(), made.size)) {
            if (ins.operands.find("%xmm") == std::string::npos)
                continue;
            vector++;
            EXPECT_EQ(ins.mnemonic[0], 'v') << ins.mnemonic << ins.operands << " in " << SelectorToString(k);
        }
    }
    g_vectorIsa = chosen;
    EXPECT_GT(keys, 100);
    EXPECT_GT(vector, 1000);
}

} // namespace
