// Random GS scenes (tests/GS/GSRandomScene.h) through the hardware renderer on
// the OpenGL device and on the Direct3D 11 device (our layer), both on
// llvmpipe at native scale, and through the runtime's CPU back end, each
// against the software renderer. CI draws a fixed set; the campaign test
// (disabled, run by scripts/gs_stream_differential.py) draws any range from
// any seed, shrinks failing scenes and prints one line per scene.
#include "GLDeviceTestSupport.h"
#include "GSDevice11TestSupport.h"
#include "GSRendererHWEmulationSupport.h"
#include "GSStreamDifferential.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>

using namespace gsscene;

namespace {

enum class Target { OpenGL, Direct3D11, CpuBackEnd };

const char* TargetName(Target t)
{
    return t == Target::OpenGL ? "gl" : t == Target::Direct3D11 ? "d3d11" : "cpu";
}

struct Tally {
    size_t streams = 0, differing = 0, exact = 0, compileFailures = 0;
    size_t againstGl = 0, glWithinOne = 0;
    std::map<uint32_t, std::pair<size_t, size_t>> features;  // feature: (streams, differing)

    void Add(const Outcome& o, uint64_t features_)
    {
        streams++;
        differing += o.Differs();
        exact += o.exact;
        for (uint32_t f = 0; f < kFeatureCount; f++)
            if (features_ & Bit(f)) {
                features[f].first++;
                features[f].second += o.Differs();
            }
    }
    double Share() const { return streams ? double(differing) / double(streams) : 0.0; }
    void Print(const char* name) const
    {
        std::printf("[ %s ] %zu scenes: %zu exact, %zu differ beyond 8 on over 1%% of the drawn area (%.1f%%); "
                    "%zu shader compile failures\n",
                    name, streams, exact, differing, 100.0 * Share(), compileFailures);
        if (againstGl)
            std::printf("[ %s ] within 1 step of OpenGL on %zu of %zu scenes\n", name, glWithinOne, againstGl);
        for (const auto& [f, c] : features)
            if (c.second)
                std::printf("    %-20s %4zu of %4zu differ\n", FeatureName(f), c.second, c.first);
    }
};

void PrintDifferingPixels(const Memory& want, const Memory& got, const Scene& scene, size_t limit);
GifStream Packet(GifStream s, const char* text);

class StreamDifferential : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestGLContext();
        ResetLayerScript();
        saved = ActiveGSConfig;
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
        ActiveGSConfig.UpscaleFactor = 1.0f;
        ActiveGSConfig.paletteFromTargets = 2;
        // The GS's depth as exactly as the devices can give it, and AA1
        // edges with the GS's coverage.
        ActiveGSConfig.setOption(GSOptionExactDepth, true);
        ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, true);
        EmuHost::state().acquireWindowHook = [this](bool) -> std::optional<WindowInfo> { return windowInfo; };
    }
    void TearDown() override
    {
        GSSetCurrentDevice(nullptr);
        GSSetShaderSourceOverride(nullptr);
        EmuHost::state().acquireWindowHook = nullptr;
        ActiveGSConfig = saved;
        ResetLayerScript();
    }

    // The device the hardware renderer draws on from now on. OpenGL goes
    // first: the layer sets every state it draws with, the OpenGL device's
    // state cache starts from GL's defaults.
    void Use(Target t)
    {
        GSSetCurrentDevice(nullptr);
        if (t == Target::OpenGL) {
            GSSetShaderSourceOverride(&TestShaderSource);
            auto d = std::make_unique<TestDeviceOGL>();
            ASSERT_TRUE(d->OpenOnCurrentContext()) << log.text();
            if (glCopies) {
                // Direct3D 11's way of reading the target: copies, no
                // barrier and no framebuffer fetch.
                d->features.textureBarrier = 0;
                d->features.framebufferFetch = 0;
                d->features.framebufferCopy = 1;
            }
            GSSetCurrentDevice(std::move(d));
        } else if (t == Target::Direct3D11) {
            GSSetShaderSourceOverride(&Device11ShaderSource);
            auto d = std::make_unique<TestDevice11>();
            ASSERT_TRUE(d->OpenDevice(VSyncMode::FIFO, false)) << log.text();
            GSSetCurrentDevice(std::move(d));
        }
    }

    static Memory Run(Target t, const GifStream& s)
    {
        return t == Target::CpuBackEnd ? RunCpuBackEnd(s) : RunHardware(s);
    }

    // `s` on each GPU device against the software renderer over the scene's
    // buffers; `check` sees each outcome, then the pixels where it is not
    // exact are printed.
    void OnBothDevices(const GifStream& s, const Scene& scene, const std::function<bool(const Outcome&)>& check)
    {
        OnBothDevices(s, scene, [&](const Outcome& o, const Memory&, const Memory&) { return check(o); });
    }
    // The same, `check` seeing the reference's memory and the device's.
    void OnBothDevices(const GifStream& s, const Scene& scene,
                       const std::function<bool(const Outcome&, const Memory& want, const Memory& got)>& check)
    {
        const Memory want = RunSoftware(s);
        for (Target t : {Target::OpenGL, Target::Direct3D11}) {
            SCOPED_TRACE(TargetName(t));
            Use(t);
            const Memory got = Run(t, s);
            const Outcome o = Compare(want, got, scene);
            EXPECT_GT(o.drawn, 0u);
            if (!check(o, want, got))
                PrintDifferingPixels(want, got, scene, 10);
        }
    }

    // Scenes [first, first + count) of `seed` on each target in turn, a few
    // at a time; `each` sees every outcome. The OpenGL buffers of the few are
    // kept for Direct3D 11.
    using Each = std::function<void(Target, uint64_t index, const Scene&, const Outcome&, int compileFailures,
                                    const Outcome* againstGl)>;
    std::map<Target, Tally> RunAll(uint64_t seed, uint64_t first, uint64_t count, std::vector<Target> targets,
                                   const Each& each = nullptr, Options options = {})
    {
        std::map<Target, Tally> tallies;
        const bool keepGl = std::count(targets.begin(), targets.end(), Target::Direct3D11) > 0;
        for (uint64_t from = first; from < first + count; from += kScenesPerDevice) {
            const uint64_t to = std::min(first + count, from + kScenesPerDevice);
            std::map<uint64_t, Memory> gl;
            for (Target t : targets) {
                // A device keeps every program it was asked for, and random
                // scenes keep asking for new ones (about 2 MB each on
                // llvmpipe): a device of its own for each few bounds them.
                Use(t);
                Tally& tally = tallies[t];
                for (uint64_t i = from; i < to; i++) {
                    const Scene scene = Make(seed, i, options);
                    const GifStream s = scene.Stream();
                    const Memory want = RunSoftware(s);
                    const int before = log.count("ailed to compile");
                    const Memory got = Run(t, s);
                    const int failures = log.count("ailed to compile") - before;
                    const Outcome o = Compare(want, got, scene);
                    tally.Add(o, scene.Features());
                    tally.compileFailures += failures > 0;
                    std::optional<Outcome> vsGl;
                    if (t == Target::OpenGL && keepGl)
                        gl[i] = BufferBytes(got);
                    if (t == Target::Direct3D11 && gl.count(i)) {
                        vsGl = Compare(gl[i], BufferBytes(got), scene, false);
                        tally.againstGl++;
                        tally.glWithinOne += vsGl->steps == 0;
                        if (vsGl->steps && vsGlPixels) {
                            std::printf("first run: Direct3D 11 vs OpenGL\n");
                            PrintDifferingPixels(gl[i], BufferBytes(got), scene, vsGlPixels);
                            std::printf("first run: Direct3D 11 vs software\n");
                            PrintDifferingPixels(want, got, scene, vsGlPixels);
                        }
                    }
                    if (each)
                        each(t, i, scene, o, failures, vsGl ? &*vsGl : nullptr);
                }
            }
        }
        return tallies;
    }

    // The selector programs the current device holds.
    static size_t DevicePrograms()
    {
        GSDevice* d = GSGetCurrentDevice();
        if (auto* gl = dynamic_cast<GSDeviceOGL*>(d))
            return gl->ProgramMap.size();
        if (auto* d3d = dynamic_cast<GSDevice11*>(d))
            return d3d->PixelShaderCount();
        return 0;
    }

    static constexpr uint64_t kScenesPerDevice = 25;

    WindowInfo windowInfo;
    LogCapture log;
    GSConfig saved;
    // The OpenGL device reads its targets through copies instead of texture
    // barriers, as the Direct3D 11 device does, so that the renderer makes
    // the same choices for both.
    bool glCopies = false;
    size_t vsGlPixels = 0;
};

// The CI set: its own seed, a few hundred scenes per device.
constexpr uint64_t kCiSeed = 87;
constexpr uint64_t kCiScenes = 200;

TEST_F(StreamDifferential, TheHardwareRendererDrawsWhatTheSoftwareRendererDraws)
{
    size_t programs = 0;
    auto tallies = RunAll(kCiSeed, 0, kCiScenes, {Target::OpenGL, Target::Direct3D11},
                          [&](Target, uint64_t, const Scene&, const Outcome&, int, const Outcome*) {
                              programs = std::max(programs, DevicePrograms());
                          });
    const Tally &gl = tallies[Target::OpenGL], &d3d = tallies[Target::Direct3D11];
    gl.Print("OpenGL");
    d3d.Print("Direct3D 11");
    EXPECT_EQ(gl.streams, kCiScenes);
    // Guards at the shares as measured: they only ever come down. Within
    // one step keeps two scenes of slack: 200 of 200 measured.
    EXPECT_LE(gl.Share(), 0.01);
    EXPECT_LE(d3d.Share(), 0.01);
    EXPECT_GE(double(d3d.glWithinOne), 0.99 * double(d3d.againstGl));
    EXPECT_EQ(gl.compileFailures, 0u);
    // Each device draws a few scenes: one for all 200 held 469 programs
    // (about 2 MB each on llvmpipe), and a campaign process grew by 4 MB a
    // scene.
    EXPECT_LE(programs, 200u);
}

TEST_F(StreamDifferential, TheCpuBackEndDrawsWhatTheSoftwareRendererDraws)
{
    auto tallies = RunAll(kCiSeed, 0, kCiScenes, {Target::CpuBackEnd});
    const Tally& cpu = tallies[Target::CpuBackEnd];
    cpu.Print("CPU back end");
    EXPECT_LE(cpu.Share(), 0.64);
}

// Without edges between pixel centres and without what the CPU back end draws
// by rules of its own, it draws what the software renderer draws, byte for
// byte: sprites alone, and points among sprites.
TEST_F(StreamDifferential, TheCpuBackEndDrawsEdgeFreeScenesAsTheSoftwareRendererDoes)
{
    for (const uint32_t prims : {1u << GS_SPRITE, 1u << GS_POINTLIST | 1u << GS_SPRITE}) {
        Options options;
        options.integerCoords = options.withoutCpuOwnRules = true;
        options.spritesOnly = prims == 1u << GS_SPRITE;
        options.prims = prims;
        SCOPED_TRACE(options.spritesOnly ? "sprites" : "points and sprites");
        const auto tallies = RunAll(
            kCiSeed, 0, kCiScenes, {Target::CpuBackEnd},
            [](Target, uint64_t i, const Scene&, const Outcome& o, int, const Outcome*) {
                EXPECT_TRUE(o.exact) << "scene " << i << ": " << o.first;
            },
            options);
        const Tally& cpu = tallies.at(Target::CpuBackEnd);
        EXPECT_EQ(cpu.streams, kCiScenes);
        EXPECT_EQ(cpu.exact, kCiScenes);
    }
}

// The comparison tells a wrong drawing apart: a frame whose every 16th
// pixel is 9 off in green differs; one a single step off somewhere does not.
TEST(StreamDifferentialHarness, TheComparisonCountsWhatItShould)
{
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide}};
    Memory want(kGSMemorySize, 0);
    for (size_t at = 0; at < size_t(kSide) * kSide * 4; at++)
        want[at] = uint8_t(at * 7 + 1);
    Memory wrong = want, close = want;
    for (size_t at = 0; at < size_t(kSide) * kSide * 4; at += 64)
        wrong[at + 1] = uint8_t(wrong[at + 1] + 9);
    close[5] = uint8_t(close[5] + 1);
    const Outcome w = Compare(want, wrong, scene), c = Compare(want, close, scene);
    EXPECT_TRUE(w.Differs());
    EXPECT_EQ(w.beyond, size_t(kSide) * kSide / 16);
    EXPECT_EQ(w.drawn, size_t(kSide) * kSide);
    EXPECT_FALSE(c.Differs());
    EXPECT_FALSE(c.exact);
    EXPECT_EQ(c.steps, 0u);
    // A byte outside every buffer counts too.
    Memory outside = want;
    outside[0x3000 * 256 + 3] = 0x40;
    EXPECT_EQ(Compare(want, outside, scene).beyond, 1u);
}

// Shrinking keeps exactly the packets a failure needs.
TEST(StreamDifferentialHarness, ShrinkingKeepsThePacketsTheFailureNeeds)
{
    const Scene scene = Make(kCiSeed, 3);
    ASSERT_GE(scene.packets.size(), 3u);
    const std::vector<uint8_t>& a = scene.packets[0];
    const std::vector<uint8_t>& b = scene.packets.back();
    auto contains = [](const GifStream& s, const std::vector<uint8_t>& p) {
        return std::search(s.bytes.begin(), s.bytes.end(), p.begin(), p.end()) != s.bytes.end();
    };
    const std::vector<bool> keep =
        Shrink(scene, [&](const GifStream& s) { return contains(s, a) && contains(s, b); });
    EXPECT_EQ(std::count(keep.begin(), keep.end(), true), 2);
    EXPECT_TRUE(keep.front());
    EXPECT_TRUE(keep.back());
}

// Single draws: one draw packet of an allowed type after the set-up, the
// clear and at most one upload, with at most one feature beyond plain state.
TEST(StreamDifferentialHarness, SingleDrawsHoldOneDrawOfTheAskedType)
{
    EXPECT_EQ(PrimMask("triangle,sprite"), (1u << GS_TRIANGLELIST) | (1u << GS_SPRITE));
    EXPECT_EQ(PrimMask("triangle,square"), 0u);
    const uint64_t types = Bit(kPoint) | Bit(kLine) | Bit(kLineStrip) | Bit(kTriangle) | Bit(kTriangleStrip) |
                           Bit(kTriangleFan) | Bit(kSprite);
    const uint64_t geometry = types | Bit(kFractional) | Bit(kSeveralPerBatch) | Bit(kPlain) | Bit(kStq);
    // Sub-features that come with a texture or a blend.
    const uint64_t texturing = Bit(kTex32) | Bit(kTex24) | Bit(kTex16) | Bit(kTex8) | Bit(kTex4) | Bit(kTex8H) |
                               Bit(kTex4H) | Bit(kClutCt16) | Bit(kClutCsm2) | Bit(kClutLoadModes) |
                               Bit(kRegionClamp) | Bit(kRegionRepeat) | Bit(kBilinear) | Bit(kMipmap) |
                               Bit(kTextureInFrame) | Bit(kContext2);
    Options options;
    options.singleDraw = true;
    options.prims = PrimMask("linestrip,sprite");
    size_t plain = 0;
    for (uint64_t i = 0; i < 300; i++) {
        const Scene scene = Make(kCiSeed, i, options);
        ASSERT_GE(scene.packets.size(), 3u);
        ASSERT_LE(scene.packets.size(), 4u);
        const uint64_t draw = scene.features.back();
        const uint64_t type = draw & types;
        EXPECT_TRUE(type == Bit(kLineStrip) || type == Bit(kSprite)) << i;
        uint64_t rest = scene.Features() & ~geometry;
        EXPECT_EQ((draw & Bit(kPlain)) != 0, rest == 0) << i;
        if (rest & Bit(kTextured))
            rest &= ~(texturing | Bit(kTextured));
        if (rest & Bit(kBlend))
            rest &= ~(Bit(kColourWrap) | Bit(kPabe));
        if (rest & Bit(kDate))
            rest &= ~Bit(kDatm);
        EXPECT_LE(std::popcount(rest), 1) << i << ": " << std::hex << rest;
        plain += (draw & Bit(kPlain)) != 0;
    }
    EXPECT_GT(plain, 5u);
}

// Up to `limit` pixels of the scene's buffers where `got` is not `want`.
void PrintDifferingPixels(const Memory& want, const Memory& got, const Scene& scene, size_t limit)
{
    for (const Buffer& b : scene.buffers)
        for (int y = 0; y < b.height; y++)
            for (int x = 0; x < b.width; x++) {
                const Channels a = Decode(want, b, x, y), c = Decode(got, b, x, y);
                if (std::equal(a.value, a.value + a.n, c.value) || limit == 0)
                    continue;
                limit--;
                std::printf("  %s (%d, %d): %d %d %d %d, reference %d %d %d %d\n", b.what, x, y, c.value[0],
                            c.value[1], c.value[2], c.value[3], a.value[0], a.value[1], a.value[2], a.value[3]);
            }
}

// ---- Faults the random scenes found, each kept as its few packets ----

using namespace gsstate;

GifStream& Setup(GifStream& s, uint32_t framePsm = PSM_C_32, uint32_t depthPsm = PSM_Z_32)
{
    return s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, framePsm)}, {kSCISSOR_1, Scissor(0, kSide - 1, 0, kSide - 1)},
                 {kXYOFFSET_1, 0}, {kPRMODECONT, 1}, {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 1)},
                 {kZBUF_1, ZbufWord(kDepthBlock / 32, depthPsm, false)}, {kALPHA_1, 0}, {kCOLCLAMP, 1},
                 {kDTHE, 0}, {kPABE, 0}, {kFBA_1, 0}});
}

GifStream& Sprite(GifStream& s, int x0, int y0, int x1, int y1, uint32_t rgba, uint32_t z = 0, uint64_t prim = GS_SPRITE)
{
    return s.AD({{kPRIM, prim}, {kRGBAQ, rgba | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(x0 * 16, y0 * 16, z)},
                 {kXYZ2, Xyz(x1 * 16, y1 * 16, z)}});
}

// FBMSK all ones with an alpha test and depth writes: a pixel shader with no
// colour output. Only the sprite whose alpha passes may write depth.
GifStream AlphaTestedDepthOnly()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x80402010u, 0x1000);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_32, 0xFFFFFFFFu)},
          {kTEST_1, TestWord(true, 5, 0x80, 0, false, 0, true, 1)}});
    Sprite(s, 8, 8, 72, 72, 0x40FFFFFFu, 0x2000);
    Sprite(s, 56, 40, 120, 100, 0xC0FFFFFFu, 0x3000);
    return s;
}

// A random C_32 image over the whole frame, alpha bits mixed.
GifStream& UploadFrame(GifStream& s, uint32_t seed)
{
    return UploadRandomImage(s, kFrameBlock, kBw, kSide, kSide, seed);
}

// Destination alpha tests over an uploaded frame (no draw made it).
template <uint32_t Datm> GifStream DestinationAlphaOverUpload()
{
    GifStream s;
    UploadFrame(s, 1);
    Setup(s);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, true, Datm, true, 1)}});
    return Sprite(s, 4, 4, 100, 90, 0x80FF8040u);
}

// A random image uploaded over the frame, a sprite in its top rows that
// makes a target of them, then a triangle under the destination alpha test
// (DATM 0) writing depth alone (FBMSK all ones) over rows below: it writes
// its depth only where the upload's alpha bit is clear.
GifStream MaskedDateDrawBelowTheTarget()
{
    GifStream s;
    UploadFrame(s, 3);
    Setup(s);
    Sprite(s, 8, 4, 100, 30, 0x80FF8040u, 0, GS_SPRITE);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_32, 0xFFFFFFFFu)},
          {kTEST_1, TestWord(false, 0, 0, 0, true, 0, true, 1)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, 0x80204080u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(20 * 16, 10 * 16, 0x5000)}, {kXYZ2, Xyz(120 * 16, 60 * 16, 0x5000)},
                 {kXYZ2, Xyz(30 * 16, 120 * 16, 0x5000)}});
}

// Blends that wrap (COLCLAMP 0): Cs x FIX + Cd and (Cs - Cd) x As + Cd.
template <uint32_t A, uint32_t B, uint32_t C, uint32_t D> GifStream WrappingBlend()
{
    GifStream s;
    UploadFrame(s, 2);
    Setup(s);
    s.AD({{kALPHA_1, AlphaWord(A, B, C, D, 0xA0)}, {kCOLCLAMP, 0}});
    return Sprite(s, 0, 0, 96, 80, 0x60F0C080u, 0, GS_SPRITE | 0x40);
}

// A 64 x 64 texture sampled with a region of 8 texels (clamp 2..9, or
// repeat with mask 7 and fix 8) over a 128 x 128 sprite.
template <uint32_t Wm> GifStream SubRegion()
{
    GifStream s;
    UploadRandomImage(s, 0x1000, 1, 64, 64, 3);
    Setup(s);
    const uint64_t clamp = Wm == 2 ? uint64_t{2} | 2 << 2 | 2 << 4 | uint64_t{9} << 14 | uint64_t{2} << 24 | uint64_t{9} << 34
                                   : uint64_t{3} | 3 << 2 | 7 << 4 | uint64_t{8} << 14 | uint64_t{7} << 24 | uint64_t{8} << 34;
    s.AD({{kTEX0_1, swtest::Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEX1_1, 0}, {kCLAMP_1, clamp}, {kTEXFLUSH, 0},
          {kPRIM, GS_SPRITE | 0x110}, {kRGBAQ, 0x80808080u}, {kUV, 0}, {kXYZ2, Xyz(0, 0, 0)},
          {kUV, uint64_t{128 * 16} | uint64_t{128 * 16} << 16}, {kXYZ2, Xyz(kSide * 16, kSide * 16, 0)}});
    return s;
}

// Cd x Ad + Cs with two overlapping sprites in one batch over a drawn frame.
GifStream OverlappingDestinationAlphaBlend()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x40302010u);
    s.AD({{kALPHA_1, AlphaWord(1, 2, 1, 0)}});
    Sprite(s, 8, 8, 80, 80, 0x80201008u, 0, GS_SPRITE | 0x40);
    Sprite(s, 40, 40, 120, 120, 0x80201008u, 0, GS_SPRITE | 0x40);
    return s;
}

// Cd x As + Cs with As = 200 over an uploaded frame.
GifStream SourceAlphaAboveOne()
{
    GifStream s;
    UploadFrame(s, 4);
    Setup(s);
    s.AD({{kALPHA_1, AlphaWord(1, 2, 0, 0)}});
    return Sprite(s, 0, 0, 100, 100, 0xC8100804u, 0, GS_SPRITE | 0x40);
}

// A target drawn at block 0x1000, then a texture uploaded over it and sampled.
GifStream UploadOverTarget()
{
    GifStream s;
    Setup(s);
    s.AD({{kFRAME_1, Frame(0x1000 / 32, 1, PSM_C_32)}});
    Sprite(s, 0, 0, 64, 64, 0x80FF0000u);
    Setup(s);
    UploadRandomImage(s, 0x1000, 1, 64, 64, 5);
    s.AD({{kTEX0_1, swtest::Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEX1_1, 0}, {kCLAMP_1, 1 | 1 << 2}, {kTEXFLUSH, 0},
          {kPRIM, GS_SPRITE | 0x110}, {kRGBAQ, 0x80808080u}, {kUV, 0}, {kXYZ2, Xyz(0, 0, 0)},
          {kUV, uint64_t{64 * 16} | uint64_t{64 * 16} << 16}, {kXYZ2, Xyz(64 * 16, 64 * 16, 0)}});
    return s;
}

// An uploaded Z_32 buffer with all 32 bits set, a draw over part of it.
GifStream DepthBitsOutsideTheDraw()
{
    GifStream s;
    UploadRandomImage(s, kDepthBlock, kBw, kSide, kSide, 6);
    Setup(s);
    return Sprite(s, 16, 16, 48, 48, 0x80808080u, 0x123400);
}

// A clear of the frame and of depth in `depthPsm` to `z`, then a w x h image
// of `psm` uploaded at (x, y) of the buffer at `block`.
GifStream ClearThenUpload(uint32_t block, uint32_t psm, uint32_t depthPsm, uint32_t z, uint32_t x, uint32_t y,
                          uint32_t w, uint32_t h)
{
    GifStream s;
    Setup(s, PSM_C_32, depthPsm);
    Sprite(s, 0, 0, kSide, kSide, 0x40302010u, z);
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, block, kBw, psm)}, {kTRXPOS, Trxpos(0, 0, x, y)}, {kTRXREG, Trxreg(w, h)},
          {kTRXDIR, 0}});
    std::vector<uint8_t> texels(size_t(w) * h * BitsPerPixel(psm) / 8);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = uint8_t(i * 13 + 5);
    s.Image(texels);
    return s;
}

// A clear, then an image uploaded into part of the cleared frame or depth
// buffer: the rest keeps the clear.
template <uint32_t Block, uint32_t Psm> GifStream UploadIntoClearedBuffer()
{
    return ClearThenUpload(Block, Psm, PSM_Z_32, 0x5566, 40, 48, 32, 24);
}

// A sprite over the whole C_32 frame whose colour is one 16-bit value in
// both halves, writing Z_32 depth: it looks like a 16-bit clear through a
// 32-bit frame, which is drawn as one of twice the rows, but depth must
// stay in its buffer (16,384 words past it were written).
GifStream SixteenBitLookingClearWritingDepth()
{
    GifStream s;
    Setup(s);
    return Sprite(s, 0, 0, kSide, kSide, 0xD297D297u, 0xA6F6);
}

// The same clear with depth kept (ZMSK) over a square uploaded into the depth
// buffer (an upload, so no frame target says the frame is 32-bit): it is
// drawn as one of twice the rows, and the depth buffer keeps the square.
GifStream SixteenBitLookingClearKeepingDepth()
{
    GifStream s;
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, kDepthBlock, kBw, PSM_Z_32)}, {kTRXPOS, Trxpos(0, 0, 24, 40)},
          {kTRXREG, Trxreg(64, 64)}, {kTRXDIR, 0}});
    std::vector<uint8_t> square(size_t(64) * 64 * 4);
    for (size_t i = 2; i < square.size(); i += 4)
        square[i] = 1;  // Z 0x10000
    s.Image(square);
    Setup(s);
    s.AD({{kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)}});
    return Sprite(s, 0, 0, kSide, kSide, 0xD297D297u, 0xA6F6);
}

// Sprites of one colour and depth over most of context 2's frame, blended
// Cs x FIX: no clear of the frame, and nothing where no sprite lies.
GifStream BlendedSpritesLikeAClear()
{
    GifStream s;
    s.AD({{kFRAME_2, Frame(kFrame2Block / 32, kBw, PSM_C_32)}, {0x4F, ZbufWord(kDepthBlock / 32, PSM_Z_32, false)},
          {kSCISSOR_2, Scissor(0, kSide - 1, 0, kSide - 1)}, {kTEST_2, TestWord(false, 0, 0, 0, false, 0, true, 1)},
          {0x43, AlphaWord(0, 2, 2, 2, 14)}, {kCOLCLAMP, 1}});
    const int corners[][4] = {{105, 44, 128, 103}, {0, 0, 11, 14}, {11, 127, 13, 168}, {97, 71, 119, 88},
                              {54, 103, 114, 153}};
    for (const auto& c : corners)
        Sprite(s, c[0], c[1], c[2], c[3], 0x8F808061u, 0x28C2A00, GS_SPRITE | 0x40 | 0x200);
    return s;
}

// A 16 x 24 upload at the origin of a cleared Z_16S depth buffer: the rest
// keeps the clear, the upload its texels.
GifStream UploadAtTheOriginOfClearedDepth16S()
{
    return ClearThenUpload(kDepthBlock, PSM_Z_16S, PSM_Z_16S, 0xD23E, 0, 0, 16, 24);
}

// A blend of Cs over a cleared frame, depth testing off (ZTE 0) or ALWAYS:
// every pixel is drawn.
template <uint64_t Prim, bool Zte> GifStream DepthTestOff()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, Zte, 1)}, {kALPHA_1, AlphaWord(1, 1, 2, 0)}});
    s.AD({{kPRIM, Prim}, {kRGBAQ, 0x80FF8040u}, {kXYZ2, Xyz(10 * 16, 10 * 16, 0x100)}, {kXYZ2, Xyz(90 * 16, 70 * 16, 0x100)},
          {kXYZ2, Xyz(20 * 16, 100 * 16, 0x100)}});
    return s;
}

// An image of `psm` pixels at `block`, random bytes from `seed`.
GifStream& UploadImage(GifStream& s, uint32_t block, uint32_t bw, uint32_t psm, uint32_t w, uint32_t h, uint32_t seed)
{
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, block, bw, psm)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(w, h)}, {kTRXDIR, 0}});
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size_t(w) * h * BitsPerPixel(psm) / 8);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return s.Image(bytes);
}

// A random frame of `psm` over the whole frame.
GifStream& UploadFrameOf(GifStream& s, uint32_t psm, uint32_t seed)
{
    return psm == PSM_C_32 ? UploadFrame(s, seed) : UploadImage(s, kFrameBlock, kBw, psm, kSide, kSide, seed);
}

// An 8-bit or 4-bit texture through a C_16 CLUT (CSM 1), TEXA's alphas, over
// a 64 x 64 sprite.
template <uint32_t Psm> GifStream SixteenBitPalette()
{
    GifStream s;
    UploadImage(s, 0x1000, 2, Psm, 64, 64, 7);
    UploadImage(s, 0x3800, 1, PSM_C_16, Psm == PSM_P_8 ? 16 : 8, Psm == PSM_P_8 ? 16 : 2, 8);
    Setup(s);
    const uint64_t tex0 = swtest::Tex0(0x1000, 2, Psm, 6, 6, 1, 1) | uint64_t{0x3800} << 37 |
                          uint64_t{PSM_C_16} << 51 | uint64_t{1} << 61;
    s.AD({{kTEXA, 0x30 | uint64_t{0xC0} << 32}, {kTEX0_1, tex0}, {kTEX1_1, 0}, {kCLAMP_1, 1 | 1 << 2},
          {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110}, {kRGBAQ, 0x80808080u}, {kUV, 0}, {kXYZ2, Xyz(0, 0, 0)},
          {kUV, uint64_t{64 * 16} | uint64_t{64 * 16} << 16}, {kXYZ2, Xyz(64 * 16, 64 * 16, 0)}});
    return s;
}

// A triangle with depth varying over it, written whole (ZTST ALWAYS), into
// a depth buffer of `DepthPsm`.
template <uint32_t DepthPsm, uint32_t Z0, uint32_t Z1, uint32_t Z2> GifStream InterpolatedDepth()
{
    GifStream s;
    Setup(s, PSM_C_32, DepthPsm);
    s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, 0x80402010u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(4 * 16, 2 * 16, Z0)},
          {kXYZ2, Xyz(120 * 16, 30 * 16, Z1)}, {kXYZ2, Xyz(30 * 16, 124 * 16, Z2)}});
    return s;
}

// A frame and depth buffer cleared by a sprite.
GifStream ClearedFrame()
{
    GifStream s;
    Setup(s);
    return Sprite(s, 0, 0, kSide, kSide, 0x80204060u, 0x100);
}

// AA1 triangles over a cleared frame: `abe` blends (Cs - Cd) x As + Cd,
// `alpha` is the vertices' alpha, `depth` writes depth with ZTST GEQUAL.
template <bool Abe, uint32_t Alpha, bool Depth> GifStream AntialiasedTriangles()
{
    GifStream s = ClearedFrame();
    s.AD({{kALPHA_1, AlphaWord(0, 1, 0, 1)}, {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, Depth ? 2 : 1)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, !Depth)}});
    s.AD({{kPRIM, GS_TRIANGLELIST | 0x08 | uint64_t{Abe} << 6 | 0x80}, {kRGBAQ, 0x00F0C080u | Alpha << 24},
          {kXYZ2, Xyz(10 * 16 + 5, 12 * 16 + 3, 0x10000)}, {kRGBAQ, 0x00408020u | Alpha << 24},
          {kXYZ2, Xyz(110 * 16 + 9, 50 * 16, 0x20000)}, {kRGBAQ, 0x0020F010u | Alpha << 24},
          {kXYZ2, Xyz(30 * 16, 118 * 16 + 12, 0x30000)}});
    return s;
}

// AA1 triangles over a cleared frame whose blend gives back Cd
// ((Cs - Cs) x F + Cd), writing depth (ZTST ALWAYS), the frame under the
// mask `fbmsk`; `pabe` leaves the fringe's coverage below 128 unblended, so
// the fringe writes Cs.
// `date` tests destination alpha (DATM 1) over a frame whose left half has
// alpha 0.
template <bool Pabe, uint32_t Fbmsk, uint32_t Psm = PSM_C_32, bool Date = false> GifStream AntialiasedBlendKeepingCd()
{
    GifStream s = ClearedFrame();
    if (Date)
        Sprite(s, 0, 0, kSide / 2, kSide, 0x00204060u, 0x100);
    s.AD({{kALPHA_1, AlphaWord(0, 0, 2, 1, 0x40)}, {kPABE, Pabe}, {kFRAME_1, Frame(kFrameBlock / 32, kBw, Psm, Fbmsk)}, {kTEST_1, TestWord(false, 0, 0, 0, Date, 1, true, 1)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, false)}});
    s.AD({{kPRIM, GS_TRIANGLELIST | 0x08 | 0x40 | 0x80}, {kRGBAQ, 0x80F0C080u},
          {kXYZ2, Xyz(10 * 16 + 5, 12 * 16 + 3, 0x10000)}, {kRGBAQ, 0x80408020u},
          {kXYZ2, Xyz(110 * 16 + 9, 50 * 16, 0x20000)}, {kRGBAQ, 0x8020F010u},
          {kXYZ2, Xyz(30 * 16, 118 * 16 + 12, 0x30000)}});
    return s;
}

// AA1 triangles blended (Cs - Cd) x As + Cd, their frame's alpha masked,
// writing depth (ZTST ALWAYS), vertex alphas 0, 0x40 and 0x80 under an alpha
// test (LESS 1, ZB_ONLY) that narrows the colour the draw writes to alpha 0:
// a blend that gives back Cd.
GifStream AntialiasedAlphaTestedToCd()
{
    GifStream s = ClearedFrame();
    s.AD({{kALPHA_1, AlphaWord(0, 1, 0, 1)}, {kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_32, 0xFF000000)},
          {kTEST_1, TestWord(true, 2, 1, 2, false, 0, true, 1)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, false)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST | 0x08 | 0x40 | 0x80}, {kRGBAQ, 0x00F0C080u},
                 {kXYZ2, Xyz(10 * 16 + 5, 12 * 16 + 3, 0x10000)}, {kRGBAQ, 0x40408020u},
                 {kXYZ2, Xyz(110 * 16 + 9, 50 * 16, 0x20000)}, {kRGBAQ, 0x8020F010u},
                 {kXYZ2, Xyz(30 * 16, 118 * 16 + 12, 0x30000)}});
}

// AA1 triangles writing depth whose blend gives back Cd on a 16-bit frame
// with its alpha masked and dither on.
GifStream AntialiasedDitherOnly()
{
    GifStream s = ClearedFrame();
    s.AD({{kALPHA_1, AlphaWord(2, 2, 2, 1, 0xF6)}, {kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_16S, 0x80000000)},
          {kDTHE, 1}, {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 1)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, false)}});
    return s.AD({{kPRIM, GS_TRIANGLESTRIP | 0x40 | 0x80}, {kRGBAQ, 0x8F468FBEu}, {kXYZ2, Xyz(6 * 16, 56 * 16, 0x19BD1700)},
                 {kXYZ2, Xyz(0, 87 * 16, 0x13993000)}, {kXYZ2, Xyz(130 * 16, 111 * 16, 0x19BD1700)},
                 {kXYZ2, Xyz(56 * 16, 100 * 16, 0x19BD1700)}, {kXYZ2, Xyz(62 * 16, 28 * 16, 0x19BD1700)}});
}

// A cleared frame, then one flat-coloured primitive of `prim` through the
// vertices (12.4 fixed point): the pixels of its edges.
GifStream Shape(uint64_t prim, std::initializer_list<std::pair<uint32_t, uint32_t>> xy)
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u);
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, prim}, {kRGBAQ, 0x80C0A080u | uint64_t{0x3F800000} << 32}};
    for (const auto& [x, y] : xy)
        w.push_back({kXYZ2, Xyz(x, y, 0)});
    return s.AD(w);
}

struct RootCause {
    const char* name;
    GifStream (*build)();
    std::vector<Target> targets;
    float scale = 1.0f;  // the hardware renderer's upscale factor
};

void PrintTo(const RootCause& c, std::ostream* os) { *os << c.name; }

class RootCauseTest : public StreamDifferential, public testing::WithParamInterface<RootCause> {};

TEST_P(RootCauseTest, DrawsWhatTheSoftwareRendererDraws)
{
    const RootCause& c = GetParam();
    ActiveGSConfig.UpscaleFactor = c.scale;
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide},
                     {"depth", kDepthBlock, kBw, PSM_Z_32, kSide, kSide}};
    const GifStream s = c.build();
    const Memory want = RunSoftware(s);
    for (Target t : c.targets) {
        SCOPED_TRACE(TargetName(t));
        Use(t);
        const int before = log.count("ailed to compile");
        const Memory got = Run(t, s);
        const Outcome o = Compare(want, got, scene);
        EXPECT_EQ(log.count("ailed to compile"), before);
        EXPECT_GT(o.drawn, 0u);
        EXPECT_EQ(o.beyond, 0u) << o.first;
        if (o.beyond)
            PrintDifferingPixels(want, got, scene, 20);
    }
}

const RootCause kRootCauses[] = {
    {"alphaTestedDepthOnly", AlphaTestedDepthOnly, {Target::OpenGL, Target::Direct3D11}},
    {"dateDatm0OverUpload", DestinationAlphaOverUpload<0>, {Target::OpenGL, Target::Direct3D11}},
    {"dateDatm1OverUpload", DestinationAlphaOverUpload<1>, {Target::OpenGL, Target::Direct3D11}},
    {"maskedDateDrawBelowTheTarget", MaskedDateDrawBelowTheTarget, {Target::OpenGL, Target::Direct3D11}},
    {"wrapCsFixPlusCd", WrappingBlend<0, 2, 2, 1>, {Target::OpenGL, Target::Direct3D11}},
    {"wrapCsMinusCdAsPlusCd", WrappingBlend<0, 1, 0, 1>, {Target::OpenGL, Target::Direct3D11}},
    {"regionClamp", SubRegion<2>, {Target::OpenGL, Target::Direct3D11}},
    {"regionRepeat", SubRegion<3>, {Target::OpenGL, Target::Direct3D11}},
    {"overlappingCdAdPlusCs", OverlappingDestinationAlphaBlend, {Target::OpenGL, Target::Direct3D11}},
    {"cdAsPlusCsAs200", SourceAlphaAboveOne, {Target::OpenGL, Target::Direct3D11}},
    {"blendedSpritesLikeAClear", BlendedSpritesLikeAClear, {Target::OpenGL, Target::Direct3D11}},
    {"sixteenBitLookingClearWritingDepth", SixteenBitLookingClearWritingDepth, {Target::OpenGL, Target::Direct3D11}},
    {"sixteenBitLookingClearKeepingDepth", SixteenBitLookingClearKeepingDepth, {Target::OpenGL, Target::Direct3D11}},
    {"uploadAtTheOriginOfClearedDepth16S", UploadAtTheOriginOfClearedDepth16S, {Target::OpenGL, Target::Direct3D11}},
    {"uploadOverTarget", UploadOverTarget, {Target::OpenGL, Target::Direct3D11}},
    {"uploadIntoClearedFrame", UploadIntoClearedBuffer<kFrameBlock, PSM_C_32>, {Target::OpenGL, Target::Direct3D11}},
    {"uploadIntoClearedDepth", UploadIntoClearedBuffer<kDepthBlock, PSM_Z_32>, {Target::OpenGL, Target::Direct3D11}},
    {"spriteWithoutDepthTest", DepthTestOff<GS_SPRITE | 0x40, false>, {Target::OpenGL, Target::Direct3D11}},
    {"spriteDepthAlways", DepthTestOff<GS_SPRITE | 0x40, true>, {Target::OpenGL, Target::Direct3D11}},
    {"depthBitsOutsideTheDraw", DepthBitsOutsideTheDraw, {Target::OpenGL, Target::Direct3D11}},
    {"eightBitTextureSixteenBitClut", SixteenBitPalette<PSM_P_8>, {Target::OpenGL, Target::Direct3D11, Target::CpuBackEnd}},
    {"fourBitTextureSixteenBitClut", SixteenBitPalette<PSM_P_4>, {Target::OpenGL, Target::Direct3D11, Target::CpuBackEnd}},
    // A triangle edge that passes within 1/256 of a pixel centre, and a
    // vertex on a pixel centre with a left edge of slope above one: a
    // twentieth of a 12.4 unit taken off the positions snaps to 1/256 of a
    // pixel on the GPU and moves both across the centre.
    {"edgeNearAPixelCentre",
     [] { return Shape(GS_TRIANGLELIST, {{0x39f, 0x622}, {0x55, 0x3a9}, {0x571, 0x604}}); },
     {Target::OpenGL, Target::Direct3D11}},
    {"vertexOnAPixelCentre",
     [] { return Shape(GS_TRIANGLELIST, {{116 * 16, 130 * 16}, {34 * 16, 109 * 16}, {76 * 16, 77 * 16}}); },
     {Target::OpenGL, Target::Direct3D11}},
    // Which pixels a draw covers. Points half way between two pixel centres
    // (x, y or both on .5) go to the lower-right pixel, as do the ones a
    // sixteenth past; a sixteenth short stays.
    {"pointsHalfWayBetweenPixels",
     [] {
         return Shape(GS_POINTLIST, {{10 * 16 + 8, 20 * 16 + 8}, {30 * 16 + 8, 40 * 16}, {50 * 16, 60 * 16 + 8},
                                     {70 * 16 + 7, 80 * 16 + 9}, {90 * 16 + 9, 100 * 16 + 7}});
     },
     {Target::OpenGL, Target::Direct3D11}},
    // An untextured quad whose top and bottom edges run through pixel
    // centres: the top row is drawn, the bottom one is not, on both devices
    // (our Direct3D 11 layer rasterized with Y flipped and took the other
    // row, and other ties on sloped edges).
    {"horizontalEdgesOnPixelCentres",
     [] {
         return Shape(GS_TRIANGLESTRIP,
                      {{10 * 16, 10 * 16}, {40 * 16, 10 * 16}, {10 * 16, 30 * 16}, {40 * 16, 30 * 16}, {60 * 16, 50 * 16}});
     },
     {Target::OpenGL, Target::Direct3D11}},
    // Lines whose minor coordinate falls half way between two pixel centres
    // at some step (an x-major line at y 45.5 in column 58, a y-major one at
    // x 10.5 in row 15): the GS takes the larger coordinate.
    // An AA1 draw whose blend leaves the colour as it was still writes its
    // depth, and with PABE its fringe's colour.
    {"antialiasedBlendKeepingCd", AntialiasedBlendKeepingCd<false, 0>, {Target::OpenGL, Target::Direct3D11}},
    {"antialiasedBlendKeepingCdAlphaMasked", AntialiasedBlendKeepingCd<false, 0xFF000000>,
     {Target::OpenGL, Target::Direct3D11}},
    {"antialiasedPabeBlendKeepingCd", AntialiasedBlendKeepingCd<true, 0>, {Target::OpenGL, Target::Direct3D11}},
    // One whose colour changes only by the 16-bit frame's dither, its alpha
    // masked: it has no coverage, and the vertex stage drew the coverage
    // band all the same, over the target's depth.
    {"antialiasedDitherOnlyWritesDepth", AntialiasedDitherOnly, {Target::OpenGL, Target::Direct3D11}},
    {"antialiasedPabeBlendKeepingCdAlphaMasked", AntialiasedBlendKeepingCd<true, 0xFF000000>,
     {Target::OpenGL, Target::Direct3D11}},
    // One whose colour is kept but which tests destination alpha: DATE
    // leaves it a colour draw, without coverage all the same.
    {"antialiasedBlendKeepingCdUnderDate", AntialiasedBlendKeepingCd<false, 0xFF000000, PSM_C_32, true>,
     {Target::OpenGL, Target::Direct3D11}},
    // One that has coverage until its alpha test narrows the alpha it
    // blends with to 0: the coverage band is drawn by both stages or by
    // neither.
    {"antialiasedAlphaTestedToCd", AntialiasedAlphaTestedToCd, {Target::OpenGL, Target::Direct3D11}},
    {"lineHalfWayBetweenTwoPixels",
     [] { return Shape(GS_LINELIST, {{88 * 16, 45 * 16}, {28 * 16, 46 * 16}, {10 * 16, 10 * 16}, {12 * 16, 30 * 16}}); },
     {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RootCauseTest, testing::ValuesIn(kRootCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// ---- Draw state: what a draw does to the pixels it writes ----

// A cleared frame, then three sprites of one colour in one batch, with gaps
// between them and a rectangle around them that covers the whole frame.
// Depth kept (ZMSK), or written under an alpha test every pixel passes.
template <bool AlphaTested> GifStream GappedSpritesOverAClear()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x184E313Du, 0x2A6A);
    s.AD({{kTEST_1, TestWord(AlphaTested, 7, 0xCF, 2, false, 0, true, 1)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, !AlphaTested)}});
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_SPRITE}};
    for (const auto& r : {std::array{0, 96, 20, 132}, std::array{10, 12, 51, 56}, std::array{122, 0, 128, 31}}) {
        const uint64_t rgbaq = 0x5620558Fu | uint64_t{0x3F800000} << 32;
        w.insert(w.end(), {{kRGBAQ, rgbaq}, {kXYZ2, Xyz(r[0] * 16, r[1] * 16, 0x1B636)}, {kRGBAQ, rgbaq},
                           {kXYZ2, Xyz(r[2] * 16, r[3] * 16, 0x1B636)}});
    }
    return s.AD(w);
}

// A C_24 texture over a cleared frame, decal with TCC: the written alpha is
// TEXA's (TA0, or 0 for black texels with AEM), though the blend's colour is
// Cd - Cd + 0 and needs no texel.
template <bool Aem> GifStream TexaAlphaUnderABlackBlend()
{
    GifStream s;
    UploadImage(s, 0x1000, 1, PSM_C_24, 64, 64, 9);
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x80204060u);
    const uint64_t tex0 = swtest::Tex0(0x1000, 1, PSM_C_24, 6, 6, 1, 1);
    s.AD({{kALPHA_1, AlphaWord(1, 1, 1, 2)}, {kTEXA, 0x58 | uint64_t{Aem} << 15 | uint64_t{0xC0} << 32},
          {kTEX0_1, tex0}, {kTEX1_1, 0}, {kCLAMP_1, 1 | 1 << 2}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x150},
          {kRGBAQ, 0x1F808080u}, {kUV, 0}, {kXYZ2, Xyz(8 * 16, 8 * 16, 0)},
          {kUV, uint64_t{64 * 16} | uint64_t{64 * 16} << 16}, {kXYZ2, Xyz(72 * 16, 72 * 16, 0)}});
    return s;
}

// An AA1 line strip folding back over itself on a cleared frame, blended
// Cd x As + Cd under a frame mask of some bits of each colour channel. With
// or without ABE it blends, and the masked bits must stay the clear's: the
// blend unit given the shader's masked colour blends them too (a device
// reading its target through copies, 133 pixels off in a random scene).
template <bool Abe> GifStream MaskedAntialiasedLineStripOverItself()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x40EC0209u);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_32, 0x004B0FAFu)}, {kALPHA_1, AlphaWord(1, 2, 0, 1)}});
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_LINESTRIP | 0x08 | uint64_t{Abe} << 6 | 0x80}};
    for (const auto& [x, y] : {std::pair{8 * 16, 46 * 16}, {100 * 16, 7 * 16}, {113 * 16, 7 * 16},
                               {77 * 16, 22 * 16}, {39 * 16, 74 * 16}})
        w.insert(w.end(), {{kRGBAQ, 0x80A35F30u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(x, y, 0)}});
    return s.AD(w);
}

const RootCause kDrawStateCauses[] = {
    {"maskedAntialiasedLineStripOverItself", MaskedAntialiasedLineStripOverItself<false>,
     {Target::OpenGL, Target::Direct3D11}},
    {"maskedBlendedAntialiasedLineStripOverItself", MaskedAntialiasedLineStripOverItself<true>,
     {Target::OpenGL, Target::Direct3D11}},
    {"texaAlphaUnderABlackBlend", TexaAlphaUnderABlackBlend<false>, {Target::OpenGL, Target::Direct3D11}},
    {"texaAlphaAemUnderABlackBlend", TexaAlphaUnderABlackBlend<true>, {Target::OpenGL, Target::Direct3D11}},
    {"gappedSpritesOverAClear", GappedSpritesOverAClear<false>, {Target::OpenGL, Target::Direct3D11}},
    {"gappedAlphaTestedSpritesOverAClear", GappedSpritesOverAClear<true>, {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(DrawState, RootCauseTest, testing::ValuesIn(kDrawStateCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// A depth word of the buffer at kDepthBlock, in its format's bits.
uint32_t DepthWord(const Memory& m, uint32_t psm, int x, int y)
{
    const uint32_t index = GSLocalMemory::Format(psm).PixelIndex(x, y, kDepthBlock, kBw);
    if (BitsPerPixel(psm) == 16) {
        uint16_t v;
        std::memcpy(&v, &m[size_t(index) * 2], 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, &m[size_t(index) * 4], 4);
    return BitsPerPixel(psm) == 24 ? v & 0xFFFFFF : v;
}

struct DepthCase {
    const char* name;
    uint32_t psm;
    GifStream (*build)();
    uint32_t within;    // units a pixel may be off
    double exactShare;  // of the pixels, at least this many exact
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class DepthTest : public StreamDifferential, public testing::WithParamInterface<DepthCase> {};

// Interpolated depth is the GS's on every pixel both renderers drew (edges
// are another matter): the pixel stage takes the triangle's plane from its
// vertices in double precision and steps each row from its span's first
// pixel as the software rasterizer does, so that every word is exact (a
// pixel within rounding of a whole unit was one off before), Z_32 too, by
// its words.
TEST_P(DepthTest, InterpolatedDepthIsTheGSDepth)
{
    const DepthCase& c = GetParam();
    const GifStream s = c.build();
    const Memory want = RunSoftware(s);
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        SCOPED_TRACE(TargetName(t));
        Use(t);
        const Memory got = Run(t, s);
        size_t both = 0, exact = 0, beyond = 0;
        std::string first;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) {
                const uint32_t a = DepthWord(want, c.psm, x, y), b = DepthWord(got, c.psm, x, y);
                if (a == 0 || b == 0)
                    continue;
                both++;
                exact += a == b;
                if ((a > b ? a - b : b - a) > c.within && beyond++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(b) + " for " +
                            std::to_string(a);
            }
        EXPECT_GT(both, 6000u);
        EXPECT_EQ(beyond, 0u) << first;
        EXPECT_GE(double(exact), c.exactShare * double(both)) << exact << " of " << both << " exact";
    }
}

// The same triangle in every depth format: from 1/16 of the range to nearly all of it.
const DepthCase kDepthCases[] = {
    {"z32", PSM_Z_32, InterpolatedDepth<PSM_Z_32, 0x10000000, 0xFFFFFF00, 0x87654321>, 0, 1.0},
    {"z32Below24Bits", PSM_Z_32, InterpolatedDepth<PSM_Z_32, 0x100000, 0xFFFF00, 0x876543>, 0, 1.0},
    {"z24", PSM_Z_24, InterpolatedDepth<PSM_Z_24, 0x100000, 0xFFFF00, 0x876543>, 0, 1.0},
    {"z16", PSM_Z_16, InterpolatedDepth<PSM_Z_16, 0x1000, 0xFF00, 0x8765>, 0, 1.0},
    {"z16s", PSM_Z_16S, InterpolatedDepth<PSM_Z_16S, 0x1000, 0xFF00, 0x8765>, 0, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Formats, DepthTest, testing::ValuesIn(kDepthCases),
                         [](const testing::TestParamInfo<DepthCase>& i) { return std::string(i.param.name); });

// A triangle whose depth falls to the right and down, drawn with depth
// writes, then again in another colour testing GEQUAL without writing: the
// second draw passes on every pixel.
GifStream DepthRetestedEqual()
{
    GifStream s = ClearedFrame();
    const auto triangle = [&](uint32_t rgba) {
        s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, rgba | uint64_t{0x3F800000} << 32},
              {kXYZ2, Xyz(6 * 16, 4 * 16, 0xE0000)}, {kXYZ2, Xyz(122 * 16, 20 * 16, 0x30000)},
              {kXYZ2, Xyz(20 * 16, 124 * 16, 0x20000)}});
    };
    s.AD({{kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_24, false)}});
    triangle(0x80102030u);
    s.AD({{kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_24, true)}, {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}});
    triangle(0x80F0E0D0u);
    return s;
}

// Two triangles over the same pixels under a window offset, the second
// tested GEQUAL, whose Z_24 planes cross about five units apart per pixel: a
// float interpolant a few units off gives pixels near the crossing the
// other triangle's colour.
GifStream CrossingDepthPlanes()
{
    GifStream s;
    Setup(s, PSM_C_32, PSM_Z_24);
    Sprite(s, 0, 0, kSide, kSide, 0x80204060u);
    constexpr uint32_t ox = 2048 * 16, oy = 1024 * 16;
    s.AD({{kXYOFFSET_1, ox | uint64_t{oy} << 32}});
    const auto triangle = [&](uint32_t rgba, uint32_t z0, uint32_t z1, uint32_t z2) {
        s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, rgba | uint64_t{0x3F800000} << 32},
              {kXYZ2, Xyz(ox + 6 * 16 + 5, oy + 4 * 16 + 3, z0)}, {kXYZ2, Xyz(ox + 122 * 16 + 9, oy + 20 * 16, z1)},
              {kXYZ2, Xyz(ox + 20 * 16, oy + 124 * 16 + 12, z2)}});
    };
    triangle(0x80102030u, 0x100000, 0xF00000, 0x800000);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}});
    triangle(0x80F0E0D0u, 0x100000 - 300, 0xF00000 + 300, 0x800000 - 300);
    return s;
}

struct InsideCase {
    const char* name;
    GifStream (*build)();
};

void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.name; }

class InsideTest : public StreamDifferential, public testing::WithParamInterface<InsideCase> {};

// Inside a primitive's edges (edges are another matter) frame and depth are
// the GS's. Without edge coverage (the default) an AA1 triangle is drawn as a
// plain one: only the edge pixels the GS blends by coverage are left out.
TEST_P(InsideTest, InsideTheirEdgesPrimitivesDrawTheGSPixels)
{
    const GifStream s = GetParam().build();
    const Memory want = RunSoftware(s);
    const Buffer frame{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide};
    const Memory clear = RunSoftware(ClearedFrame());
    auto drawn = [&](const Memory& m, int x, int y) {
        const Channels a = Decode(m, frame, x, y), b = Decode(clear, frame, x, y);
        return !std::equal(a.value, a.value + 4, b.value);
    };
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        SCOPED_TRACE(TargetName(t));
        Use(t);
        const Memory got = Run(t, s);
        size_t inside = 0, wrong = 0;
        std::string first;
        for (int y = 1; y + 1 < kSide; y++)
            for (int x = 1; x + 1 < kSide; x++) {
                bool all = true;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        all = all && drawn(want, x + dx, y + dy) && drawn(got, x + dx, y + dy);
                if (!all)
                    continue;
                inside++;
                const Channels a = Decode(want, frame, x, y), b = Decode(got, frame, x, y);
                const uint32_t za = DepthWord(want, PSM_Z_32, x, y), zb = DepthWord(got, PSM_Z_32, x, y);
                bool same = (za > zb ? za - zb : zb - za) <= 1;
                for (int i = 0; i < 4; i++)
                    same = same && std::abs(a.value[i] - b.value[i]) <= 1;
                if (!same && wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(b.value[0]) + " " +
                            std::to_string(b.value[3]) + " for " + std::to_string(a.value[0]) + " " +
                            std::to_string(a.value[3]);
            }
        EXPECT_GT(inside, 3000u);
        EXPECT_EQ(wrong, 0u) << first;
    }
}

const InsideCase kInsideCases[] = {
    {"aa1Unblended", AntialiasedTriangles<false, 0x40, false>},
    {"aa1BlendedAlpha128", AntialiasedTriangles<true, 0x80, false>},
    {"aa1BlendedAlpha64", AntialiasedTriangles<true, 0x40, false>},
    {"aa1DepthTested", AntialiasedTriangles<false, 0x40, true>},
    {"depthRetestedEqual", DepthRetestedEqual},
    {"crossingDepthPlanes", CrossingDepthPlanes},
};

INSTANTIATE_TEST_SUITE_P(Cases, InsideTest, testing::ValuesIn(kInsideCases),
                         [](const testing::TestParamInfo<InsideCase>& i) { return std::string(i.param.name); });

// ---- Uploads, moves and the frame read as a texture over cached targets ----

// A w x h image of `psm` at (x, y) of the buffer at `block`, bytes from `seed`.
GifStream& UploadAt(GifStream& s, uint32_t block, uint32_t bw, uint32_t psm, uint32_t x, uint32_t y, uint32_t w,
                    uint32_t h, uint32_t seed)
{
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, block, bw, psm)}, {kTRXPOS, Trxpos(0, 0, x, y)}, {kTRXREG, Trxreg(w, h)},
          {kTRXDIR, 0}});
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size_t(w) * h * BitsPerPixel(psm) / 8);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return s.Image(bytes);
}

// A frame of `psm` cleared by a sprite.
GifStream& ClearFrame(GifStream& s, uint32_t psm)
{
    Setup(s, psm);
    return Sprite(s, 0, 0, kSide, kSide, 0x5A3C7E21u);
}

// A cleared frame blended over whole ((Cs - Cd) x As + Cd): drawn by the
// GPU, where a clear alone may be a fill of GS memory.
GifStream& DrawnFrame(GifStream& s, uint32_t psm)
{
    ClearFrame(s, psm);
    s.AD({{kALPHA_1, AlphaWord(0, 1, 0, 1)}});
    Sprite(s, 0, 0, kSide, kSide, 0x40A01060u, 0, GS_SPRITE | 0x40);
    return s.AD({{kALPHA_1, 0}});
}

// Context 2 draws into frame 2 (C_32) a sprite textured texel for texel from
// frame 1 (`psm`, read as a 128 x 128 texture) over (x0, y0)-(x1, y1).
GifStream& DrawFrameAsTexture(GifStream& s, uint32_t psm, int x0, int y0, int x1, int y1)
{
    return s.AD({{kFRAME_2, Frame(kFrame2Block / 32, kBw, PSM_C_32)}, {0x4F, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
                 {kSCISSOR_2, Scissor(0, kSide - 1, 0, kSide - 1)}, {kTEST_2, TestWord(false, 0, 0, 0, false, 0, true, 1)},
                 {0x43, 0}, {kTEX0_2, swtest::Tex0(kFrameBlock, kBw, psm, 7, 7, 1, 1)}, {0x15, 0}, {0x09, 1 | 1 << 2},
                 {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110 | 0x200}, {kRGBAQ, 0x80808080u},
                 {kUV, uint64_t(x0 * 16) | uint64_t(y0 * 16) << 16}, {kXYZ2, Xyz(x0 * 16, y0 * 16, 0)},
                 {kUV, uint64_t(x1 * 16) | uint64_t(y1 * 16) << 16}, {kXYZ2, Xyz(x1 * 16, y1 * 16, 0)}});
}

// A drawn frame, an image uploaded into part of it, then the frame read as
// a texture: both frames keep the upload and the drawing around it.
template <uint32_t Psm> GifStream FrameReadAfterUpload()
{
    GifStream s;
    DrawnFrame(s, Psm);
    UploadAt(s, kFrameBlock, kBw, Psm, 16, 24, 72, 8, 11);
    return DrawFrameAsTexture(s, Psm, 8, 8, 120, 100);
}

// A drawn frame, an image over all of it but its first X columns and Y rows,
// then the frame read as a texture. The upload's blocks cover the frame,
// its pixels do not: the drawing left of and above it is still only in
// the target.
template <uint32_t Psm, uint32_t X, uint32_t Y>
GifStream FrameReadAfterUploadFromInsideABlock()
{
    GifStream s;
    DrawnFrame(s, Psm);
    UploadAt(s, kFrameBlock, kBw, Psm, X, Y, kSide - X, kSide - Y, 16);
    return DrawFrameAsTexture(s, Psm, 0, 0, kSide, kSide);
}

// A drawn frame of `Psm`, then an image of another layout over the frame's
// memory from column X of its own rows (`Rows` of them), the frame read
// as a texture after it or not. The image's blocks are marked by the pages
// of the frame they fall in, its pixels leave the first blocks' columns
// before X as they were: the drawing there was lost.
template <uint32_t Psm, uint32_t UploadPsm, uint32_t X, uint32_t Rows, bool Read>
GifStream OtherLayoutUploadFromInsideABlock()
{
    GifStream s;
    DrawnFrame(s, Psm);
    UploadAt(s, kFrameBlock, kBw, UploadPsm, X, 0, kSide - X, Rows, 16);
    return Read ? DrawFrameAsTexture(s, Psm, 0, 0, kSide, kSide) : s;
}

// An upload that runs past the right edge of a cleared frame: its pixels
// beyond the frame's width land in the next page row of the buffer.
template <uint32_t Psm> GifStream UploadPastTheRightEdge()
{
    GifStream s;
    ClearFrame(s, Psm);
    return UploadAt(s, kFrameBlock, kBw, Psm, 32, 16, 120, 56, 12);
}

// An image over the top 96 rows of the frame, a sprite that makes a target
// of the rows it draws (64), then a sprite reaching below them, plain or
// with the destination-alpha test: the rows the target gains keep the image.
template <bool Date> GifStream DrawBelowAnUploadedTarget()
{
    GifStream s;
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 0, 0, 96, 96, 13);
    Setup(s);
    Sprite(s, 64, 16, 80, 56, 0x80204080u);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, Date, 1, true, 1)}});
    return Sprite(s, 69, 48, 120, 96, 0x80C06030u);
}

// An image that runs past the frame's right edge (into the next page row),
// a sprite that makes a target of the top 64 rows, then one down the whole
// frame: the rows the target gains keep the image, the wrapped part too.
GifStream DrawOverAnUploadPastTheRightEdge()
{
    GifStream s;
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 48, 32, 104, 88, 14);
    Setup(s);
    Sprite(s, 121, 30, 128, 35, 0x80204080u);
    return Sprite(s, 56, 0, 121, 128, 0x80C06030u, 0, GS_SPRITE | 0x40);
}

// Sprites in two corners of a drawn frame, their bounding box the whole
// frame, after an image was uploaded between them: the image stays.
GifStream ApartSpritesOverAnUpload()
{
    GifStream s;
    DrawnFrame(s, PSM_C_32);
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 48, 40, 32, 48, 15);
    s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, 0x80306090u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(0, 0, 0)},
          {kXYZ2, Xyz(32 * 16, 32 * 16, 0)}, {kXYZ2, Xyz(96 * 16, 96 * 16, 0)}, {kXYZ2, Xyz(kSide * 16, kSide * 16, 0)}});
    return s;
}

// A sprite that makes a target of the frame's top 96 rows, then, without
// depth writes, a blend of Cd x Ad (a draw that leaves the recorded height
// alone) below them: its rows are drawn all the same.
GifStream BlendBelowTheRecordedHeight()
{
    GifStream s;
    Setup(s);
    s.AD({{kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)}});
    Sprite(s, 61, 58, 67, 78, 0x80204080u);
    s.AD({{kALPHA_1, AlphaWord(1, 2, 1, 2)}});
    return Sprite(s, 0, 97, 41, 128, 0x80C06030u, 0, GS_SPRITE | 0x40);
}

// A random image uploaded into the frame's middle rows, a sprite that makes
// a target of rows above them short of the frame's right edge, then the
// frame read as a 128 x 128 texture into the second frame with V past the
// bottom, clamped: the rows below the target come from the upload, and the
// clamp stops at row 127, not at the target's last row. Without TCC the
// read takes no alpha, but the rows the target gains hold the upload's for
// a sprite that then keeps the frame's alpha (FBMSK 0xFF000000) over them.
template <uint32_t Tcc> GifStream ClampPastAShortTarget()
{
    GifStream s;
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 40, 48, 56, 64, 4);
    Setup(s);
    Sprite(s, 24, 15, 105, 80, 0x80FF8040u);
    s.AD({{kFRAME_1, Frame(kFrame2Block / 32, kBw, PSM_C_32)},
          {kTEX0_1, swtest::Tex0(kFrameBlock, kBw, PSM_C_32, 7, 7, Tcc, 1)}, {kTEX1_1, 0}, {kCLAMP_1, 1 | 1 << 2},
          {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110}, {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32}, {kUV, 0},
          {kXYZ2, Xyz(0, 0, 0)}, {kUV, uint64_t{kSide * 16} | uint64_t{180 * 16} << 16},
          {kXYZ2, Xyz(kSide * 16, kSide * 16, 0)}});
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_32, 0xFF000000u)}});
    return Sprite(s, 30, 84, 110, 120, 0x80306090u);
}

// As above with a second target drawn below the first over the whole
// width, where the rows the first gains for a 256-row read lie: they hold
// its sprite left of the first's valid area too.
GifStream ClampPastAShortTargetOverAnother()
{
    GifStream s;
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 40, 48, 56, 64, 4);
    Setup(s);
    Sprite(s, 24, 15, 105, 80, 0x80FF8040u);
    s.AD({{kFRAME_1, Frame((kFrameBlock + 0x100) / 32, kBw, PSM_C_32)}});
    Sprite(s, 0, 0, kSide, 80, 0x80306090u);
    return s.AD({{kFRAME_1, Frame(kFrame2Block / 32, kBw, PSM_C_32)},
                 {kTEX0_1, swtest::Tex0(kFrameBlock, kBw, PSM_C_32, 7, 8, 1, 1)}, {kTEX1_1, 0},
                 {kCLAMP_1, 1 | 1 << 2}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110},
                 {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32}, {kUV, 0}, {kXYZ2, Xyz(0, 0, 0)},
                 {kUV, uint64_t{kSide * 16} | uint64_t{200 * 16} << 16}, {kXYZ2, Xyz(kSide * 16, kSide * 16, 0)}});
}

// An upload into the frame, a sprite over its top rows (the frame is then
// a target 32 rows high), then a quad in the second frame sampling the
// frame by ST under REPEAT with rows 162 to 176 of a 128-row texture: the
// GS wraps them at 128, to rows 34 to 48 of the upload, which the target
// grows over. The source the target gives is 49 rows high, not 128, and
// the shader wrapped its coordinates over those 49 rows.
GifStream RepeatPastAShortTarget()
{
    GifStream s;
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 8, 24, 72, 24, 5);
    Setup(s);
    Sprite(s, 4, 4, 120, 20, 0x80FF8040u);
    s.AD({{kFRAME_1, Frame(kFrame2Block / 32, kBw, PSM_C_32)},
          {kTEX0_1, swtest::Tex0(kFrameBlock, kBw, PSM_C_32, 7, 7, 0, 1)}, {kTEX1_1, 0}, {kCLAMP_1, 0},
          {kTEXFLUSH, 0}, {kPRIM, GS_TRIANGLESTRIP | 0x10}});
    const float t0 = 162.0f / 128.0f, t1 = 176.0f / 128.0f;
    for (const auto& [x, y, u, v] : {std::array{0.0f, 0.0f, 0.0f, t0}, std::array{128.0f, 0.0f, 1.0f, t0},
                                     std::array{0.0f, 96.0f, 0.0f, t1}, std::array{128.0f, 96.0f, 1.0f, t1}})
        s.AD({{kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32}, {kST, swtest::St(u, v)},
              {kXYZ2, Xyz(uint32_t(x * 16), uint32_t(y * 16), 0)}});
    return s;
}

struct TargetMemoryCase {
    const char* name;
    GifStream (*build)();
    uint32_t framePsm;
    uint32_t depthPsm = PSM_Z_32;
};

void PrintTo(const TargetMemoryCase& c, std::ostream* os) { *os << c.name; }

class TargetMemoryTest : public StreamDifferential, public testing::WithParamInterface<TargetMemoryCase> {};

// GS memory under both frames and depth comes out as the software renderer
// leaves it, on both devices.
TEST_P(TargetMemoryTest, MemoryIsWhatTheSoftwareRendererLeaves)
{
    const TargetMemoryCase& c = GetParam();
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, c.framePsm, kSide, kSide},
                     {"frame 2", kFrame2Block, kBw, PSM_C_32, kSide, kSide},
                     {"depth", kDepthBlock, kBw, c.depthPsm, kSide, kSide}};
    const GifStream s = c.build();
    const Memory want = RunSoftware(s);
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        SCOPED_TRACE(TargetName(t));
        Use(t);
        const Outcome o = Compare(want, Run(t, s), scene);
        EXPECT_GT(o.drawn, 0u);
        EXPECT_EQ(o.beyond, 0u) << o.first;
    }
}

const TargetMemoryCase kTargetMemoryCases[] = {
    {"frameReadAfterUploadC32", FrameReadAfterUpload<PSM_C_32>, PSM_C_32},
    {"frameReadAfterUploadC16", FrameReadAfterUpload<PSM_C_16>, PSM_C_16},
    {"frameReadAfterUploadFromColumn4C32", FrameReadAfterUploadFromInsideABlock<PSM_C_32, 4, 0>, PSM_C_32},
    {"frameReadAfterUploadFromRow4C32", FrameReadAfterUploadFromInsideABlock<PSM_C_32, 0, 4>, PSM_C_32},
    {"frameReadAfterUploadFromRow2C24", FrameReadAfterUploadFromInsideABlock<PSM_C_24, 0, 2>, PSM_C_24},
    {"c32UploadFromColumn4OverAC16Frame", OtherLayoutUploadFromInsideABlock<PSM_C_16, PSM_C_32, 4, 64, false>,
     PSM_C_16},
    {"c16UploadFromColumn8OverAC32FrameRead", OtherLayoutUploadFromInsideABlock<PSM_C_32, PSM_C_16, 8, 256, true>,
     PSM_C_32},
    {"c32UploadFromColumn8OverAC16FrameRead", OtherLayoutUploadFromInsideABlock<PSM_C_16, PSM_C_32, 8, 64, true>,
     PSM_C_16},
    {"uploadPastTheRightEdgeC24", UploadPastTheRightEdge<PSM_C_24>, PSM_C_24},
    {"uploadPastTheRightEdgeC32", UploadPastTheRightEdge<PSM_C_32>, PSM_C_32},
    {"drawBelowAnUploadedTarget", DrawBelowAnUploadedTarget<false>, PSM_C_32},
    {"dateDrawBelowAnUploadedTarget", DrawBelowAnUploadedTarget<true>, PSM_C_32},
    {"drawOverAnUploadPastTheRightEdge", DrawOverAnUploadPastTheRightEdge, PSM_C_32},
    {"apartSpritesOverAnUpload", ApartSpritesOverAnUpload, PSM_C_32},
    {"blendBelowTheRecordedHeight", BlendBelowTheRecordedHeight, PSM_C_32},
    {"clampPastAShortTarget", ClampPastAShortTarget<1>, PSM_C_32},
    {"clampPastAShortTargetWithoutAlpha", ClampPastAShortTarget<0>, PSM_C_32},
    {"clampPastAShortTargetOverAnother", ClampPastAShortTargetOverAnother, PSM_C_32},
    {"repeatPastAShortTarget", RepeatPastAShortTarget, PSM_C_32},
};

INSTANTIATE_TEST_SUITE_P(Cases, TargetMemoryTest, testing::ValuesIn(kTargetMemoryCases),
                         [](const testing::TestParamInfo<TargetMemoryCase>& i) { return std::string(i.param.name); });

// ---- What a textured draw samples ----

// CLAMP with both axes in one mode: `wm`, and per axis the minimum (or mask)
// and the maximum (or fix).
uint64_t ClampWord(uint32_t wm, uint32_t minU, uint32_t maxU, uint32_t minV, uint32_t maxV)
{
    return uint64_t{wm} | uint64_t{wm} << 2 | uint64_t{minU} << 4 | uint64_t{maxU} << 14 | uint64_t{minV} << 24 |
           uint64_t{maxV} << 34;
}

// A random C_32 texture of 2^tw x 2^th at 0x1000, then a 128 x 128 sprite
// from texel (u0, v0) to (u1, v1) (sixteenths allowed) with `clamp`, nearest
// or bilinear, in UV or (with `stq`) in ST with Q 1.5.
GifStream TexturedSprite(uint32_t tw, uint32_t th, uint64_t clamp, bool bilinear, float u0, float v0, float u1,
                         float v1, bool stq = false)
{
    GifStream s;
    UploadRandomImage(s, 0x1000, std::max(1u, (1u << tw) / 64), 1u << tw, 1u << th, 5);
    Setup(s);
    s.AD({{kTEX0_1, swtest::Tex0(0x1000, std::max(1u, (1u << tw) / 64), PSM_C_32, tw, th, 1, 1)},
          {kTEX1_1, bilinear ? 0x60u : 0u}, {kCLAMP_1, clamp}, {kTEXFLUSH, 0},
          {kPRIM, GS_SPRITE | (stq ? 0x10u : 0x110u)}});
    const auto corner = [&](float u, float v, int xy) {
        if (stq)
            s.AD({{kRGBAQ, 0x80808080u | uint64_t{std::bit_cast<uint32_t>(1.5f)} << 32},
                  {kST, swtest::St(1.5f * u / float(1u << tw), 1.5f * v / float(1u << th))}});
        else
            s.AD({{kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32},
                  {kUV, uint64_t(u * 16.0f) | uint64_t(v * 16.0f) << 16}});
        s.AD({{kXYZ2, Xyz(uint32_t(xy) * 16, uint32_t(xy) * 16, 0)}});
    };
    corner(u0, v0, 0);
    corner(u1, v1, kSide);
    return s;
}

// A 32 x 8 C_32 texture with its 16 x 4 level 1, drawn from level 1 alone
// (LCM with K 1.0) by UV with `clamp` (level 0's fields) over 128 x 128.
GifStream SpriteFromLevelOne(uint64_t clamp)
{
    GifStream s;
    UploadRandomImage(s, 0x1000, 1, 32, 8, 6);
    UploadRandomImage(s, 0x1040, 1, 16, 4, 7);
    Setup(s);
    s.AD({{kTEX0_1, swtest::Tex0(0x1000, 1, PSM_C_32, 5, 3, 1, 1)}, {kMIPTBP1_1, uint64_t{0x1040} | uint64_t{1} << 14},
          {kTEX1_1, 1 | 1 << 2 | 2 << 6 | uint64_t{16} << 32}, {kCLAMP_1, clamp}, {kTEXFLUSH, 0},
          {kPRIM, GS_SPRITE | 0x110}, {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32}, {kUV, 0},
          {kXYZ2, Xyz(0, 0, 0)}, {kUV, uint64_t{64 * 16} | uint64_t{16 * 16} << 16},
          {kXYZ2, Xyz(kSide * 16, kSide * 16, 0)}});
    return s;
}

// A frame cleared to alpha 0x20, then read as a texture (`clamp`, nearest
// or bilinear) into the second frame, texel alpha written.
GifStream FrameReadIntoFrameTwo(uint64_t clamp, bool bilinear)
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20C08040u);
    s.AD({{kFRAME_1, Frame(kFrame2Block / 32, kBw, PSM_C_32)},
          {kTEX0_1, swtest::Tex0(kFrameBlock, kBw, PSM_C_32, 7, 7, 1, 1)}, {kTEX1_1, bilinear ? 0x60u : 0u},
          {kCLAMP_1, clamp}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110},
          {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32}, {kUV, uint64_t{5 * 16} | uint64_t{2 * 16} << 16},
          {kXYZ2, Xyz(0, 0, 0)}, {kUV, uint64_t{100 * 16} | uint64_t{90 * 16} << 16},
          {kXYZ2, Xyz(96 * 16, 64 * 16, 0)}});
    return s;
}

// A random 32 x 16 C_32 texture with levels 1 and 2 (MIPTBP1), decal
// through `tex1` on a sprite from (40, 59) to (67, 80) whose U rises from
// 13 to 40 texels (or to 43) and V falls from 27 to 18, in UV or in ST (Q
// 1). The GS steps V down the rows by one float add a row: on rows 66 and
// 73 it ends a rounding under texels 24 and 21, where the interpolant lies
// on them. U to 43 steps 10/9 of a texel a pixel, four pixels at a time:
// in columns 49 and 58 it ends under texels 23 and 33. A scissor left of
// `left` clips the first columns: the steps start at its column. CLAMP
// `clamp`; in ST, Q `q` at both corners, and S `s` at the left one where
// not 0. `fromFrame`: level 0 is drawn repeating over the frame's first 64
// x 32 pixels, which the sprite then reads (a target) into frame 2.
template <uint64_t Tex1, bool Uv, uint32_t URight = 40, uint32_t Left = 0, uint64_t Clamp = 0, float Q = 1.0f,
          float S = 0.0f, bool FromFrame = false>
GifStream RowsSteppedUnderATexelBoundary()
{
    GifStream s;
    const uint32_t block[3] = {0x1000, 0x1040, 0x1080};
    for (uint32_t l = 0; l < 3; l++)
        UploadRandomImage(s, block[l], 1, 32 >> l, 16 >> l, 21 + l);
    Setup(s);
    uint64_t tex0 = swtest::Tex0(block[0], 1, PSM_C_32, 5, 4, 1, 1);
    if (FromFrame) {
        s.AD({{kTEX0_1, tex0}, {kTEX1_1, 0}, {kCLAMP_1, 0}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110u},
              {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32}, {kUV, 0}, {kXYZ2, Xyz(0, 0, 0)},
              {kUV, uint64_t{64 * 16} | uint64_t{32 * 16} << 16}, {kXYZ2, Xyz(64 * 16, 32 * 16, 0)},
              {kFRAME_1, Frame(kFrame2Block / 32, kBw, PSM_C_32)}});
        tex0 = swtest::Tex0(kFrameBlock, kBw, PSM_C_32, 6, 5, 1, 1);
    }
    if (Left != 0)
        s.AD({{kSCISSOR_1, Scissor(Left, kSide - 1, 0, kSide - 1)}});
    s.AD({{kTEX0_1, tex0},
          {kMIPTBP1_1, (block[1] | uint64_t{1} << 14) | (block[2] | uint64_t{1} << 14) << 20}, {kTEX1_1, Tex1},
          {kCLAMP_1, Clamp}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | (Uv ? 0x110u : 0x10u)}});
    const auto corner = [&](uint32_t u, uint32_t v, uint32_t x, uint32_t y, float st) {
        s.AD({{kRGBAQ, 0x80808080u | uint64_t{std::bit_cast<uint32_t>(Q)} << 32}});
        if (Uv)
            s.AD({{kUV, uint64_t{u * 16} | uint64_t{v * 16} << 16}});
        else
            s.AD({{kST, swtest::St(st != 0.0f ? st : Q * (float(u) / 32.0f), Q * (float(v) / 16.0f))}});
        s.AD({{kXYZ2, Xyz(x * 16, y * 16, 0)}});
    };
    corner(13, 27, 40, 59, S);
    corner(URight, 18, 67, 80, 0.0f);
    return s;
}

// A case is a named scene, as the inside cases are.
class TextureSamplingTest : public StreamDifferential, public testing::WithParamInterface<InsideCase> {};

// Both devices read the texels the GS reads: no pixel more than one step off
// the software renderer (bilinear weights round otherwise).
TEST_P(TextureSamplingTest, ReadsTheGSTexels)
{
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide},
                     {"frame 2", kFrame2Block, kBw, PSM_C_32, kSide, kSide}};
    OnBothDevices(GetParam().build(), scene, [](const Outcome& o) {
        EXPECT_EQ(o.steps, 0u) << o.first;
        return o.steps == 0;
    });
}

const InsideCase kSamplingCases[] = {
    // Region repeat whose fix shares bits with the mask: no plain repeat of
    // a region does it, the shader masks integer texels, and reads mask and
    // fix as the integers' own bits.
    {"regionRepeatFixInsideTheMask", [] { return TexturedSprite(4, 4, ClampWord(3, 1, 11, 3, 5), false, 0, 0, 64, 64); }},
    // The same filtered from U = 0: the first tap lies at texel -1, which
    // the mask takes to texel mask | fix.
    {"regionRepeatBilinearFromTexelMinusOne",
     [] { return TexturedSprite(4, 4, ClampWord(3, 3, 1, 3, 5), true, 0, 0, 64, 64); }},
    // Region clamp to one column and 16 rows: the source holds the region
    // alone, and the coordinates are moved into it.
    {"regionClampOfAFewTexels", [] { return TexturedSprite(3, 6, ClampWord(2, 0, 0, 17, 32), false, 13, 57, 0, 0); }},
    // U and V falling across the sprite, one texel a pixel: each pixel
    // samples on a texel boundary, where the vertex stage's nudge took the
    // coordinate below it.
    {"uvFallingOneTexelAPixel", [] { return TexturedSprite(7, 7, 0, false, 127, 127, 0, 0); }},
    // Magnified 128 texels over 64 wide and 8 high: bilinear weights of
    // every sixteenth, which the GS takes in sixteenths rounding down.
    {"bilinearInSixteenths", [] { return TexturedSprite(6, 3, 0, true, 3, 1, 50, 8); }},
    // 41.4375 texels over 128 pixels: in some columns the weight lands just
    // under a sixteenth, where the sampling point has to be the GS's own.
    {"bilinearJustUnderASixteenth", [] { return TexturedSprite(6, 6, 0, true, 0, 0, 41.4375f, 41.4375f); }},
    // A region of level 1 counts in level 1's texels.
    {"regionRepeatOfLevelOne", [] { return SpriteFromLevelOne(ClampWord(3, 0, 0, 3, 4)); }},
    // A frame whose alpha the target keeps in the corrected form, read by
    // the four-tap path: bilinear, or a region clamp.
    {"correctedAlphaFilteredAsTexture", [] { return FrameReadIntoFrameTwo(0, true); }},
    {"correctedAlphaInARegion", [] { return FrameReadIntoFrameTwo(ClampWord(2, 10, 45, 0, 127), false); }},
    // ST over Q counts in the GS texture's units, not the region source's.
    {"regionClampOfAFewTexelsInSt",
     [] { return TexturedSprite(3, 6, ClampWord(2, 0, 0, 17, 32), false, 13, 57, 0, 0, true); }},
    // Rows whose stepped V ends under a texel boundary read the texel
    // below it; nearest and bilinear (TEX1 0x60), in UV and in ST.
    {"uvRowsSteppedUnderATexelBoundary", RowsSteppedUnderATexelBoundary<0, true>},
    {"stRowsSteppedUnderATexelBoundary", RowsSteppedUnderATexelBoundary<0, false>},
    {"bilinearUvRowsSteppedUnderATexelBoundary", RowsSteppedUnderATexelBoundary<0x60, true>},
    {"bilinearStRowsSteppedUnderATexelBoundary", RowsSteppedUnderATexelBoundary<0x60, false>},
    // And columns whose stepped U ends under one.
    {"uvColumnsSteppedUnderATexelBoundary", RowsSteppedUnderATexelBoundary<0, true, 43>},
    {"stColumnsSteppedUnderATexelBoundary", RowsSteppedUnderATexelBoundary<0, false, 43>},
    {"bilinearStColumnsSteppedUnderATexelBoundary", RowsSteppedUnderATexelBoundary<0x60, false, 43>},
    // The same columns with the scissor's left inside the sprite.
    {"uvColumnsSteppedFromAScissorAt42", RowsSteppedUnderATexelBoundary<0, true, 43, 42>},
    {"stColumnsSteppedFromAScissorAt43", RowsSteppedUnderATexelBoundary<0, false, 43, 43>},
    {"uvColumnsSteppedFromAScissorAt46", RowsSteppedUnderATexelBoundary<0, true, 43, 46>},
    {"bilinearStColumnsSteppedFromAScissorAt47", RowsSteppedUnderATexelBoundary<0x60, false, 43, 47>},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextureSamplingTest, testing::ValuesIn(kSamplingCases),
                         [](const testing::TestParamInfo<InsideCase>& i) { return std::string(i.param.name); });

// ---- Triangle and line edges, and what is interpolated along them ----

// A cleared frame, then one textured (nearest, UV one texel a pixel, U and V
// the vertex's own X and Y and half a texel) or Gouraud primitive of `prim` through `xy`
// (12.4 units); Gouraud vertices take the colours in turn.
GifStream ShadedShape(uint64_t prim, bool textured, std::initializer_list<std::pair<uint32_t, uint32_t>> xy)
{
    GifStream s;
    if (textured)
        UploadRandomImage(s, 0x1000, 2, kSide, kSide, 11);
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u);
    if (textured)
        s.AD({{kTEX0_1, swtest::Tex0(0x1000, 2, PSM_C_32, 7, 7, 1, 1)}, {kTEX1_1, 0}, {kCLAMP_1, 1 | 1 << 2},
              {kTEXFLUSH, 0}});
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, prim | (textured ? 0x110u : 0x08u)}};
    static constexpr uint32_t kColours[] = {0x80F01008u, 0x2010E0F0u, 0xC060A010u};
    size_t i = 0;
    for (const auto& [x, y] : xy) {
        w.push_back({kRGBAQ, (textured ? 0x80808080u : kColours[i++ % 3]) | uint64_t{0x3F800000} << 32});
        // Half a texel past the position: no pixel centre samples near a
        // texel boundary.
        if (textured)
            w.push_back({kUV, uint64_t{x + 8} | uint64_t{y + 8} << 16});
        w.push_back({kXYZ2, Xyz(x, y, 0)});
    }
    return s.AD(w);
}

// A Gouraud triangle whose colours change by whole 1/128 steps per pixel
// (red up by 1/2 a pixel to the right, green down by 1/2 a pixel down, alpha
// up by one a pixel to the right), so that the GS's fixed-point steps are
// exact: the GS writes the whole part of the colour, where the device
// rounded the interpolant to the nearest. No edge passes a pixel centre.
GifStream GouraudHalfSteps()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u);
    const uint32_t x0 = 10 * 16 + 1, y0 = 10 * 16 + 1;
    return s.AD({{kPRIM, GS_TRIANGLELIST | 0x08}, {kRGBAQ, 0x0064FF00u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(x0, y0, 0)}, {kRGBAQ, 0x4064FF20u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(x0 + 64 * 16, y0, 0)}, {kRGBAQ, 0x0064DF00u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(x0, y0 + 64 * 16, 0)}});
}

// Two Gouraud lines, one x-major and one y-major, 64 pixels along their
// major axis and 32 across it, whose colours change by whole steps per
// pixel along the major axis: the GS steps them from pixel to pixel there,
// where the device took the value at the pixel centre's projection on the
// line (up to 0.4 off). No minor coordinate falls half way between pixels.
GifStream GouraudLines()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u);
    const uint64_t q = uint64_t{0x3F800000} << 32;
    return s.AD({{kPRIM, GS_LINELIST | 0x08}, {kRGBAQ, 0x00001EC8u | q}, {kXYZ2, Xyz(10 * 16, 10 * 16 + 2, 0)},
                 {kRGBAQ, 0x401E4880u | q}, {kXYZ2, Xyz(74 * 16, 42 * 16 + 2, 0)},
                 {kRGBAQ, 0x100000FFu | q}, {kXYZ2, Xyz(90 * 16 + 2, 20 * 16, 0)},
                 {kRGBAQ, 0x5000807Fu | q}, {kXYZ2, Xyz(58 * 16 + 2, 84 * 16, 0)}});
}

// A case is a named scene, as the inside cases are.
class EdgeTest : public StreamDifferential, public testing::WithParamInterface<InsideCase> {};

// Both devices leave GS memory exactly as the software renderer does: the
// same pixels drawn, each of the same colour.
TEST_P(EdgeTest, DrawsExactlyTheGSPixels)
{
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide}};
    OnBothDevices(GetParam().build(), scene, [](const Outcome& o) {
        EXPECT_TRUE(o.exact) << o.drawn << " pixels drawn, " << o.beyond << " beyond 8: " << o.first;
        return o.exact;
    });
}

const InsideCase kEdgeCases[] = {
    // The untextured cases' triangles textured: the vertex stage's nudge
    // moved the edge near a centre, and the vertex on one, across it.
    {"texturedEdgeNearAPixelCentre",
     [] { return ShadedShape(GS_TRIANGLELIST, true, {{0x39f, 0x622}, {0x55, 0x3a9}, {0x571, 0x604}}); }},
    {"texturedVertexOnAPixelCentre",
     [] { return ShadedShape(GS_TRIANGLELIST, true, {{116 * 16, 130 * 16}, {34 * 16, 109 * 16}, {76 * 16, 77 * 16}}); }},
    {"gouraudWholePartOfTheColour", GouraudHalfSteps},
    // Triangles reaching two rows past the bottom of their target, and to
    // its last row's lower edge (half a pixel past its centre), their right
    // edges through pixel centres: the device's clipper cut the edge at the
    // target's end and took the centres in.
    {"edgePastTheTargetThroughPixelCentres",
     [] { return Shape(GS_TRIANGLELIST, {{88 * 16, 75 * 16}, {124 * 16, 76 * 16}, {88 * 16, 130 * 16}}); }},
    {"edgeToTheTargetsEndThroughPixelCentres",
     [] { return Shape(GS_TRIANGLELIST, {{88 * 16, 75 * 16}, {124 * 16, 76 * 16}, {88 * 16, 128 * 16}}); }},
    {"gouraudLinesStepAlongTheMajorAxis", GouraudLines},
};

INSTANTIATE_TEST_SUITE_P(Cases, EdgeTest, testing::ValuesIn(kEdgeCases),
                         [](const testing::TestParamInfo<InsideCase>& i) { return std::string(i.param.name); });


// ---- Edge-free scenes: what the texture cache and the draw state keep ----

// A draw that tests depth without writing it makes a depth target of its
// column; then a sprite beside it writes depth and no colour: its alpha test
// fails everywhere with AFAIL ZB_ONLY, or FBMSK masks every bit. Its depth
// reaches GS memory all the same.
template <bool AlphaFails> GifStream DepthOnlyBesideADepthTestedDraw()
{
    GifStream s;
    Setup(s, PSM_C_32, PSM_Z_24);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_24, true)}});
    Sprite(s, 27, 48, 40, 128, 0x80A0F04Au, 0x244395);
    s.AD({{kTEST_1, TestWord(AlphaFails, 4, 0x73, 2, false, 0, true, 1)},
          {kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_32, AlphaFails ? 0 : 0xFFFFFFFFu)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_24, false)}});
    return Sprite(s, 40, 71, 128, 86, 0xD18DC7E7u, 0xED8FFF);
}

// An image over the frame's rows 0 to 104, a sprite that makes a target of
// the top 64 rows, then a move inside the frame to row `Dy` (below the
// target, or past the frame's bottom): the rows the target gains beside the
// move keep the image.
template <int32_t Dy> GifStream MoveBelowATargetOverAnUpload()
{
    GifStream s;
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 32, 0, 24, 104, 21);
    Setup(s, PSM_C_32, PSM_Z_24);
    Sprite(s, 9, 37, 31, 40, 0x80A0F04Au, 0x244395);
    return s.AD({{kBITBLTBUF, Bitbltbuf(kFrameBlock, kBw, PSM_C_32, kFrameBlock, kBw, PSM_C_32)},
                 {kTRXPOS, Trxpos(24, 8, 64, Dy)}, {kTRXREG, Trxreg(8, 56)}, {kTRXDIR, 2}});
}

// A textured sprite over a cleared frame of `Psm`, blended (Cs - Cs) x As + Cd
// (the frame as it was) under PABE: pixels whose alpha is below 128 are not
// blended and write the texture's colour. Every pixel below (TCC 0, vertex
// alpha 0x40), or the texel alphas deciding (TCC 1).
template <uint32_t Psm, bool Tcc> GifStream PabeOverABlendThatKeepsTheFrame()
{
    GifStream s;
    UploadRandomImage(s, 0x1000, 1, 64, 64, 22);
    ClearFrame(s, Psm);
    s.AD({{kALPHA_1, AlphaWord(0, 0, 0, 1)}, {kPABE, 1},
          {kTEX0_1, swtest::Tex0(0x1000, 1, PSM_C_32, 6, 6, Tcc, 0)}, {kTEX1_1, 0}, {kCLAMP_1, 1 | 1 << 2},
          {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x150}, {kRGBAQ, (Tcc ? 0x80u : 0x40u) << 24 | 0x806040u},
          {kUV, 0}, {kXYZ2, Xyz(16 * 16, 8 * 16, 0)}, {kUV, uint64_t{64 * 16} | uint64_t{64 * 16} << 16},
          {kXYZ2, Xyz(80 * 16, 72 * 16, 0)}});
    return s;
}

// Two overlapping sprites in one batch over a cleared frame under PABE, one
// of alpha 0x40 (not blended: it writes Cs) and one of 0xC0 (blended), with
// a blend the device's blend unit could do alone: (Cd - Cs) x Ad.
GifStream PabeOverTwoAlphas()
{
    GifStream s;
    ClearFrame(s, PSM_C_32);
    s.AD({{kALPHA_1, AlphaWord(1, 0, 1, 2)}, {kPABE, 1}, {kPRIM, GS_SPRITE | 0x40}, {kRGBAQ, 0x40806040u},
          {kXYZ2, Xyz(8 * 16, 8 * 16, 0)}, {kXYZ2, Xyz(60 * 16, 100 * 16, 0)}, {kRGBAQ, 0xC0306090u},
          {kXYZ2, Xyz(40 * 16, 20 * 16, 0)}, {kXYZ2, Xyz(120 * 16, 120 * 16, 0)}});
    return s;
}

// A sprite that makes a target of the frame's top 64 rows, then the frame
// read as a 128 x 128 texture by UV into the second frame, rows 47 to 53,
// clamped from U 156 (column 127): the target is shorter than the texture,
// and UV counts texels all the same.
GifStream UvReadOfATargetShorterThanTheTexture()
{
    GifStream s;
    Setup(s);
    Sprite(s, 74, 0, 131, 54, 0x38417F77u);
    return s.AD({{kFRAME_2, Frame(kFrame2Block / 32, kBw, PSM_C_32)}, {0x4F, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
                 {kSCISSOR_2, Scissor(0, kSide - 1, 0, kSide - 1)}, {kTEST_2, TestWord(false, 0, 0, 0, false, 0, true, 1)},
                 {0x43, 0}, {kTEX0_2, swtest::Tex0(kFrameBlock, kBw, PSM_C_32, 7, 7, 1, 1)}, {0x15, 0},
                 {0x09, 1 | 1 << 2}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110 | 0x200}, {kRGBAQ, 0x80808080u},
                 {kUV, uint64_t{156 * 16} | uint64_t{47 * 16} << 16}, {kXYZ2, Xyz(77 * 16, 103 * 16, 0)},
                 {kUV, uint64_t{218 * 16} | uint64_t{53 * 16} << 16}, {kXYZ2, Xyz(120 * 16, 109 * 16, 0)}});
}

// A Gouraud strip on a C_24 frame, a move inside the frame to rows 120 to
// 135 (the target grows past its 128 rows), then the frame read as a
// 128 x 128 C_24 texture into the second frame, repeating from V 144. The
// source shares the grown target's texture with the texture as its region;
// the shader repeated over the target's 136 rows and read row 8, not 16
// (79 pixels beyond 8 on both devices). `RegionRepeatSt` reads by ST with
// Q 1, WMT REGION_REPEAT masking V with 0x7F: the shader's wrap of ST into
// the texture went over the 136 rows just the same (79 pixels).
template <bool RegionRepeatSt> GifStream RepeatOverATargetAMoveMadeTaller()
{
    GifStream s = Packet(GifStream{},
        "47=3af36 4c=1020000 4e=100000020 40=7f0000007f0000 4a=0 45=1 42=b90000000a 46=0 49=1 00=4c "
        "01=3f8000008033709e 05=d62cab0001c00360 01=3f80000080eed79f 05=d62cab00005001b0 "
        "01=3f800000eedb9c0d 05=d62cab0004f002e0 01=3f80000080097ad5 05=d62cab0003000090");
    s.AD({{kBITBLTBUF, Bitbltbuf(kFrameBlock, kBw, PSM_C_24, kFrameBlock, kBw, PSM_C_24)},
          {kTRXPOS, Trxpos(0, 0, 80, 120)}, {kTRXREG, Trxreg(40, 16)}, {kTRXDIR, 2}});
    s = Packet(s, "48=3bcfe 4d=20010 4f=100000020 41=7f0000007f0000 4b=0 45=0 43=6b00000004 46=1 49=0 "
                  "07=1ddc108000 15=60");
    if (RegionRepeatSt)
        return Packet(s,
            "09=7f13027e 00=253 02=3fcd00003f8e0000 01=3f8000004c805015 05=eab60006400000 02=3f9200003de00000 "
            "01=3f8000004c805015 05=5cf770004b00400 02=3e9800003edc0000 01=3f8000004c805015 05=eab60000000770");
    return Packet(s,
        "09=130272 00=353 03=cd008e0 01=3f8000004c805015 05=eab60006400000 03=92000e0 "
        "01=3f8000004c805015 05=5cf770004b00400 03=2600370 01=3f8000004c805015 05=eab60000000770");
}

// A Gouraud triangle on a C_24 frame, a region-clamped read of it into a
// C_16 second frame that leaves its target 88 rows tall, then an AA1 line
// strip reading the frame as a 128 x 128 C_24 texture, repeating on both
// axes, bilinear. Repeated over the target's 88 rows instead of 128, rows
// 88 on read rows 0 on (12 pixels beyond 8 on both devices). With texels
// uploaded below the target's rows first, those rows must come from GS
// memory: the shader read past the target's texture instead.
template <bool TexelsBelow> GifStream RepeatOverATargetShorterThanTheTexture()
{
    GifStream s;
    if (TexelsBelow)
        UploadAt(s, kFrameBlock, kBw, PSM_C_24, 0, 88, kSide, kSide - 88, 31);
    s = Packet(s,
        "47=3b238 4c=1020000 4e=100000020 40=7f0000007f0000 4a=0 45=0 00=c 01=3f8000006c96886b "
        "05=5a4786eb01900480 01=3f800000c824e4f1 05=16756f0002200490 01=3f800000d06ab0a8 05=1104330000900340");
    s = Packet(s,
        "48=38f5e 4d=429e80d102020010 4f=100000020 41=7f0000007f0000 4b=0 45=0 07=9dc108000 15=60 "
        "09=158070d001e 00=31c 03=4e002d0 01=3f800000801d70a3 05=d9ba80002e2068c 03=fc00570 "
        "01=3f80000003518b00 05=35883000568000b 03=4e00880 01=3f800000f55db63e 05=18bf1c0006150569 "
        "03=b500a60 01=3f8000001b149bcd 05=6241ff0006d8042a 03=5700900 01=3f8000008003db42 05=d9ba800034c052d "
        "03=ca00b30 01=3f80000079a5f34c 05=5c5190001c2080c 03=9500f90 01=3f800000d11e666b 05=4a520003a604de");
    return Packet(s,
        "48=2a73e 4d=2020010 4f=20 41=7f0000007f0000 4b=0 45=0 07=9dc108000 15=60 09=0 00=392 "
        "03=2d004a0 01=3f800000d7d4a0c7 05=3bff80003dd0393 03=a800e20 01=3f800000d7d4a0c7 05=3bff800002c07f5 "
        "03=f3005e0 01=3f800000d7d4a0c7 05=3bff800056e00a7 03=3c00f30 01=3f800000d7d4a0c7 05=3bff800004106c5 "
        "03=fa00ce0 01=3f800000d7d4a0c7 05=1dff3000067c0387 03=b300cc0 01=3f800000d7d4a0c7 05=3bff80003a0087d");
}

const RootCause kShortTargetCauses[] = {
    {"repeatOverATargetShorterThanTheTexture", RepeatOverATargetShorterThanTheTexture<false>,
     {Target::OpenGL, Target::Direct3D11}},
    {"repeatOverTexelsBelowAShortTarget", RepeatOverATargetShorterThanTheTexture<true>,
     {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(ShortTargets, RootCauseTest, testing::ValuesIn(kShortTargetCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

const TargetMemoryCase kMovedTargetCases[] = {
    {"repeatOverATargetAMoveMadeTaller", RepeatOverATargetAMoveMadeTaller<false>, PSM_C_24},
    {"regionRepeatStOverATargetAMoveMadeTaller", RepeatOverATargetAMoveMadeTaller<true>, PSM_C_24},
};

INSTANTIATE_TEST_SUITE_P(MovedTargets, TargetMemoryTest, testing::ValuesIn(kMovedTargetCases),
                         [](const testing::TestParamInfo<TargetMemoryCase>& i) { return std::string(i.param.name); });

// How an ST read wraps: CLAMP on both axes with T 0 to 1 (inside the
// texture), WMT REGION_REPEAT masking V with 0x7F from V 128 on, or T from 1
// to 2 clamped (row 127 throughout) or repeated on both axes.
enum class StWrap { kInside, kRegionRepeat, kClampPast, kRepeatPast };

// A 2^tw x 128 texture at `tbp` read by ST with Q 1 into the second frame.
GifStream& StReadIntoTheSecondFrame(GifStream& s, uint32_t tbp, uint32_t texPsm, uint32_t zPsm, StWrap wrap,
                                    uint32_t tw = 7)
{
    constexpr uint8_t kClamp2 = 0x09, kTex1_2 = 0x15, kScissor2 = 0x41, kTest2 = 0x48, kFrame2 = 0x4D, kZbuf2 = 0x4F;
    const uint64_t clamp = wrap == StWrap::kRegionRepeat ? 0x7Full << 24 | 0x1 | 0x3 << 2
                           : wrap == StWrap::kRepeatPast ? 0
                                                         : 0x1 | 0x1 << 2;
    const float t0 = wrap == StWrap::kInside ? 0.0f : 1.0f;
    const uint64_t q1 = 0x80808080u | uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
    return s.AD({{kScissor2, Scissor(0, kSide - 1, 0, kSide - 1)},
                 {kTest2, 0x30000},
                 {kFrame2, Frame(kFrame2Block / 32, kBw, PSM_C_32)},
                 {kZbuf2, ZbufWord(kDepthBlock / 32, zPsm, true)},
                 {kTEX0_2, swtest::Tex0(tbp, kBw, texPsm, tw, 7, 1, 1)},
                 {kTex1_2, 0},
                 {kClamp2, clamp},
                 {kTEXFLUSH, 0},
                 {kPRIM, GS_SPRITE | 0x10 | 0x200},
                 {kRGBAQ, q1},
                 {kST, swtest::St(0.25f / kSide, t0 + 0.25f / kSide)},
                 {kXYZ2, Xyz(0, 0, 0)},
                 {kRGBAQ, q1},
                 {kST, swtest::St(1.0f + 0.25f / kSide, t0 + 1.0f + 0.25f / kSide)},
                 {kXYZ2, Xyz(kSide * 16, kSide * 16, 0)}});
}

// Z_32 depth written in bands of 8 rows down to row 135 (the depth target
// grows past the texture's 128 rows), then the depth read as a 128 x 128
// Z_32 texture into the second frame. The source is the whole depth target
// (160 rows), no region of it: the raw depth read took T in the target's
// rows, reading row T x 160 (14,208 pixels beyond 8 clamped, all 16,384
// repeating, on both devices). With `TexPsm` a colour format the same depth
// bits are read as colour (`ZPsm` the depth buffer's format).
template <StWrap Wrap, uint32_t ZPsm = PSM_Z_32, uint32_t TexPsm = ZPsm, uint32_t BlockOffset = 0, uint32_t Tw = 7>
GifStream StOverADepthTargetTallerThanTheTexture()
{
    GifStream s;
    Setup(s, PSM_C_32, ZPsm);
    s.AD({{kSCISSOR_1, Scissor(0, kSide - 1, 0, kSide + 7)}});
    const uint32_t zMax = (ZPsm & 0xF) == 0 ? 0xFFFFFFFFu : (ZPsm & 0xF) == 1 ? 0xFFFFFFu : 0xFFFFu;
    for (int band = 0; band < 17; ++band)
        Sprite(s, 0, band * 8, kSide, band * 8 + 8, 0x80000000u | 0x0F1E2Du * band,
               (0x00A3C5E7u - 0x00012345u * band) & zMax);
    return StReadIntoTheSecondFrame(s, kDepthBlock + BlockOffset, TexPsm, ZPsm, Wrap, Tw);
}

// CLAMP and REPEAT past the texture count in its 128 rows too, not the
// target's 160: clamped, rows 128 to 159 were read for row 127.
const TargetMemoryCase kTallerTargetCases[] = {
    {"stOverADepthTargetTallerThanTheTexture", StOverADepthTargetTallerThanTheTexture<StWrap::kInside>, PSM_C_32},
    {"regionRepeatStOverADepthTargetTallerThanTheTexture",
     StOverADepthTargetTallerThanTheTexture<StWrap::kRegionRepeat>, PSM_C_32},
    {"clampPastADepthTargetsTexture", StOverADepthTargetTallerThanTheTexture<StWrap::kClampPast>, PSM_C_32},
    {"repeatPastADepthTargetsTexture", StOverADepthTargetTallerThanTheTexture<StWrap::kRepeatPast>, PSM_C_32},
};

INSTANTIATE_TEST_SUITE_P(TallerTargets, TargetMemoryTest, testing::ValuesIn(kTallerTargetCases),
                         [](const testing::TestParamInfo<TargetMemoryCase>& i) { return std::string(i.param.name); });

// Bands of colour down a `FramePsm` frame, then the frame read by ST as a
// 128 x 128 texture of the matching depth format `TexPsm` into the second
// frame: the GS reads the same bits as depth.
template <uint32_t FramePsm, uint32_t TexPsm>
GifStream StOverAColourTargetReadAsDepth()
{
    GifStream s;
    Setup(s, FramePsm);
    for (int band = 0; band < 16; ++band)
        Sprite(s, 0, band * 8, kSide, band * 8 + 8, 0x80A3C5E7u - 0x0812345u * band);
    return StReadIntoTheSecondFrame(s, kFrameBlock, TexPsm, PSM_Z_32, StWrap::kInside);
}

// Depth bands down a Z_32 target, then the target read into the second
// frame by half-page sprites (32 x 16) of C_32, each from the half page the
// GS's block swap puts its depth at: the game's way of copying depth as
// colour, which the console draws as a straight copy.
GifStream HalfPageSpritesOverADepthTarget()
{
    GifStream s;
    Setup(s);
    for (int band = 0; band < 16; ++band)
        Sprite(s, 0, band * 8, kSide, band * 8 + 8, 0x80000000u | 0x0F1E2Du * band, 0x00A3C5E7u - 0x00012345u * band);
    constexpr uint8_t kClamp2 = 0x09, kTex1_2 = 0x15, kTest2 = 0x48, kZbuf2 = 0x4F;
    s.AD({{kSCISSOR_2, Scissor(0, kSide - 1, 0, kSide - 1)},
          {kTest2, 0x30000},
          {kFRAME_2, Frame(kFrame2Block / 32, kBw, PSM_C_32)},
          {kZbuf2, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
          {kTEX0_2, swtest::Tex0(kDepthBlock, kBw, PSM_C_32, 7, 7, 1, 1)},
          {kTex1_2, 0},
          {kClamp2, 0x1 | 0x1 << 2},
          {kTEXFLUSH, 0},
          {kPRIM, GS_SPRITE | 0x110 | 0x200}});
    const auto uv = [](int u, int v) { return uint64_t(u * 16) | uint64_t(v * 16) << 16; };
    for (int y = 0; y < kSide; y += 16)
        for (int x = 0; x < kSide; x += 32) {
            const int u = x ^ 32, v = y ^ 16;
            s.AD({{kRGBAQ, 0x80808080u},
                  {kUV, uv(u, v)},
                  {kXYZ2, Xyz(x * 16, y * 16, 0)},
                  {kUV, uv(u + 32, v + 16)},
                  {kXYZ2, Xyz((x + 32) * 16, (y + 16) * 16, 0)}});
        }
    return s;
}

const TargetMemoryCase kDepthAsColourCases[] = {
    {"halfPageSpritesOverADepthTarget", HalfPageSpritesOverADepthTarget, PSM_C_32},
    // A colour texture whose base lies inside a page of the depth target:
    // its pages straddle the target's, no rectangle of it holds the texture,
    // so the texels come from GS memory as the GS lays them out. Half a page
    // in, a block in, and in the target's last page row, running past its
    // end.
    {"z32ReadAsC32FromHalfAPageIn", StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_32, PSM_C_32, 16, 6>,
     PSM_C_32},
    {"z32ReadAsC32FromABlockIn", StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_32, PSM_C_32, 1>,
     PSM_C_32},
    {"z32ReadAsC32PastTheTargetsEnd",
     StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_32, PSM_C_32, 8 * 32 + 8>, PSM_C_32},
    {"z32ReadAsC32FromItsLastPageRowPastItsEnd",
     StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_32, PSM_C_32, 8 * 32>, PSM_C_32},
    {"z16ReadAsC16FromHalfAPageIn", StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_16, PSM_C_16, 16>,
     PSM_C_32, PSM_Z_16},
};

INSTANTIATE_TEST_SUITE_P(DepthAsColour, TargetMemoryTest, testing::ValuesIn(kDepthAsColourCases),
                         [](const testing::TestParamInfo<TargetMemoryCase>& i) { return std::string(i.param.name); });

// A target read raw by the other kind's format. The hardware renderer reads
// the bits at the texel's own coordinates: a depth target by a colour format
// takes the depth format's raw read (the 24 or 16 colour bits of the value),
// a colour target by a depth format reads its red as the depth value (the
// value's top two bytes are that red). The software renderer reads the GS's
// own layout, block swap included, and so differs here by design.
struct RawReadCase {
    const char* name;
    GifStream (*build)();
    uint32_t framePsm;
    uint32_t depthPsm;
    bool fromDepth;  // the depth target is read, else the frame
    int depthRow = 0;  // the depth row the texture's first row lies on
};

void PrintTo(const RawReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class RawReadTest : public StreamDifferential, public testing::WithParamInterface<RawReadCase> {};

// The stored bits of pixel (x, y) of a `psm` buffer at `block`.
uint32_t StoredPixel(const Memory& m, uint32_t psm, uint32_t block, int x, int y)
{
    const size_t index = GSLocalMemory::Format(psm).PixelIndex(x, y, block, kBw);
    const size_t bytes = BitsPerPixel(psm) == 16 ? 2 : 4;
    uint32_t v = 0;
    if (index * bytes + bytes <= m.size())
        std::memcpy(&v, &m[index * bytes], bytes);
    return BitsPerPixel(psm) == 24 ? v & 0xFFFFFFu : v;
}

// The second frame's texel (x, y) as the raw read of the source pixel (x, y)
// of `m` gives it; unchecked channels are -1.
std::array<int, 4> RawReadTexel(const RawReadCase& c, const Memory& m, int x, int y)
{
    if (c.fromDepth) {
        // The depth bands end at row 136.
        if (y + c.depthRow >= kSide + 8)
            return {-1, -1, -1, -1};
        const uint32_t d = StoredPixel(m, c.depthPsm, kDepthBlock, x, y + c.depthRow);
        if (BitsPerPixel(c.depthPsm) == 16)
            return {int(d & 0x1F) << 3, int((d >> 5) & 0x1F) << 3, int((d >> 10) & 0x1F) << 3, -1};
        return {int(d & 0xFF), int((d >> 8) & 0xFF), int((d >> 16) & 0xFF),
                BitsPerPixel(c.depthPsm) == 32 ? int(d >> 24) : -1};
    }
    const uint32_t p = StoredPixel(m, c.framePsm, kFrameBlock, x, y);
    const int red = BitsPerPixel(c.framePsm) == 16 ? int(p & 0x1F) << 3 : int(p & 0xFF);
    // 16 bits of the value: its blue is bits 2-6 of the red.
    if (BitsPerPixel(c.framePsm) == 16)
        return {-1, -1, ((red >> 2) & 0x1F) << 3, -1};
    return {-1, -1, red, red};
}

TEST_P(RawReadTest, SecondFrameHoldsTheSourceBitsAtTheSameCoordinates)
{
    const RawReadCase& c = GetParam();
    const GifStream s = c.build();
    const Memory source = RunSoftware(s);
    const Buffer frame2{"frame 2", kFrame2Block, kBw, PSM_C_32, kSide, kSide};
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        SCOPED_TRACE(TargetName(t));
        Use(t);
        const Memory got = Run(t, s);
        size_t wrong = 0, checked = 0;
        std::string first;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) {
                const std::array<int, 4> want = RawReadTexel(c, source, x, y);
                const Channels g = Decode(got, frame2, x, y);
                bool bad = false;
                for (int i = 0; i < 4; i++) {
                    checked += want[i] >= 0;
                    bad |= want[i] >= 0 && std::abs(want[i] - g.value[i]) > 8;
                }
                if (bad && wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(g.value[0]) +
                            " " + std::to_string(g.value[1]) + " " + std::to_string(g.value[2]) + " " +
                            std::to_string(g.value[3]) + ", wanted " + std::to_string(want[0]) + " " +
                            std::to_string(want[1]) + " " + std::to_string(want[2]) + " " + std::to_string(want[3]);
            }
        EXPECT_GT(checked, 0u);
        EXPECT_EQ(wrong, 0u) << first;
    }
}

const RawReadCase kRawReadCases[] = {
    {"z32ReadAsC32", StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_32, PSM_C_32>, PSM_C_32, PSM_Z_32, true},
    {"regionRepeatZ32ReadAsC32", StOverADepthTargetTallerThanTheTexture<StWrap::kRegionRepeat, PSM_Z_32, PSM_C_32>, PSM_C_32, PSM_Z_32,
     true},
    {"z24ReadAsC24", StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_24, PSM_C_24>, PSM_C_32, PSM_Z_24, true},
    {"z16ReadAsC16", StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_16, PSM_C_16>, PSM_C_32, PSM_Z_16, true},
    {"z16sReadAsC16s", StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_16S, PSM_C_16S>, PSM_C_32, PSM_Z_16S, true},
    // From a whole page row in: the target's own rows from there.
    {"z32ReadAsC32FromItsSecondPageRow", StOverADepthTargetTallerThanTheTexture<StWrap::kInside, PSM_Z_32, PSM_C_32, 64>,
     PSM_C_32, PSM_Z_32, true, 32},
    {"c32ReadAsZ32", StOverAColourTargetReadAsDepth<PSM_C_32, PSM_Z_32>, PSM_C_32, PSM_Z_32, false},
    {"c16ReadAsZ16", StOverAColourTargetReadAsDepth<PSM_C_16, PSM_Z_16>, PSM_C_16, PSM_Z_32, false},
};

INSTANTIATE_TEST_SUITE_P(DepthAsColour, RawReadTest, testing::ValuesIn(kRawReadCases),
                         [](const testing::TestParamInfo<RawReadCase>& i) { return std::string(i.param.name); });

// ---- Palette formats over a depth target ----

constexpr uint32_t kClutBlock = 0x3800, kPaletteImageBlock = 0x1000;

// A C_32 CLUT of the size of `texPsm`'s palette at kClutBlock.
GifStream& UploadClut(GifStream& s, uint32_t texPsm)
{
    const bool eightBit = GSLocalMemory::Format(texPsm).paletteSize == 256;
    return UploadImage(s, kClutBlock, 1, PSM_C_32, eightBit ? 16 : 8, eightBit ? 16 : 2, 11);
}

// A 128-wide `texPsm` texture of `rows` rows (a power of two) at `tbp` read
// texel for texel through the CLUT into the second frame of `framePsm`, each
// texel `shift` pixels right of its own coordinates.
GifStream& DrawPaletteIntoTheSecondFrame(GifStream& s, uint32_t tbp, uint32_t texPsm, uint32_t zPsm = PSM_Z_32,
                                         int rows = kSide, uint32_t framePsm = PSM_C_32, int shift = 0)
{
    constexpr uint8_t kClamp2 = 0x09, kTex1_2 = 0x15, kTest2 = 0x48, kZbuf2 = 0x4F;
    uint32_t th = 0;
    while ((1 << th) < rows)
        th++;
    const uint64_t tex0 = swtest::Tex0(tbp, kBw, texPsm, 7, th, 1, 1) | uint64_t{kClutBlock} << 37 |
                          uint64_t{PSM_C_32} << 51 | uint64_t{1} << 61;
    return s.AD({{kSCISSOR_2, Scissor(0, kSide - 1, 0, kSide - 1)},
                 {kTest2, 0x30000},
                 {kFRAME_2, Frame(kFrame2Block / 32, kBw, framePsm)},
                 {kZbuf2, ZbufWord(kDepthBlock / 32, zPsm, true)},
                 {kTEX0_2, tex0},
                 {kTex1_2, 0},
                 {kClamp2, 0x1 | 0x1 << 2},
                 {kTEXFLUSH, 0},
                 {kPRIM, GS_SPRITE | 0x110 | 0x200},
                 {kRGBAQ, 0x80808080u},
                 {kUV, 0},
                 {kXYZ2, Xyz(shift * 16, 0, 0)},
                 {kUV, uint64_t((kSide - shift) * 16) | uint64_t(rows * 16) << 16},
                 {kXYZ2, Xyz(kSide * 16, rows * 16, 0)}});
}

// Z_32 depth over all 32 bits in 8 x 32 tiles down a 128 x 128 depth
// buffer, a C_32 CLUT of the format's size at kClutBlock, then the depth
// buffer's blocks read texel for texel as a `TexPsm` texture through that
// CLUT into the second frame, `Rows` rows of it, from `TexBlock` on (of
// `FramePsm`, `Shift` pixels right).
template <uint32_t TexPsm, uint32_t ZPsm = PSM_Z_32, int Rows = kSide, uint32_t TexBlock = kDepthBlock,
          uint32_t FramePsm = PSM_C_32, int Shift = 0>
GifStream PaletteOverADepthTarget()
{
    GifStream s;
    UploadClut(s, TexPsm);
    Setup(s, PSM_C_32, ZPsm);
    const uint32_t zMax = ZPsm == PSM_Z_32 ? 0xFFFFFFFFu : ZPsm == PSM_Z_24 ? 0xFFFFFFu : 0xFFFFu;
    for (int y = 0; y < kSide; y += 8)
        for (int x = 0; x < kSide; x += 32)
            Sprite(s, x, y, x + 32, y + 8, 0x80000000u, 0x1F3D5B79u * uint32_t(y / 8 * 4 + x / 32 + 1) & zMax);
    return DrawPaletteIntoTheSecondFrame(s, TexBlock, TexPsm, ZPsm, Rows, FramePsm, Shift);
}

// The depth tiles of PaletteOverADepthTarget, then a channel shuffle of the
// depth words' third byte into the second frame's first page: P_8 over
// the depth buffer through an identity CLUT, 8 x 2 sprites each reading the
// texels that hold their pixels' byte (every other row pair with the halves
// of its columns swapped, as the 8-bit layout stores them).
template <uint32_t ZPsm> GifStream ChannelShuffleOverADepthTarget()
{
    GifStream s;
    std::vector<uint8_t> clut(256 * 4);
    for (uint32_t i = 0; i < 256; i++) {
        const uint32_t at = (i & ~0x18u) | (i & 8) << 1 | (i & 16) >> 1;
        for (int c = 0; c < 4; c++)
            clut[at * 4 + c] = uint8_t(i);
    }
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, kClutBlock, 1, PSM_C_32)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 16)},
          {kTRXDIR, 0}});
    s.Image(clut);
    Setup(s, PSM_C_32, ZPsm);
    const uint32_t zMax = ZPsm == PSM_Z_32 ? 0xFFFFFFFFu : 0xFFFFu;
    for (int y = 0; y < kSide; y += 8)
        for (int x = 0; x < kSide; x += 32)
            Sprite(s, x, y, x + 32, y + 8, 0x80000000u, 0x1F3D5B79u * uint32_t(y / 8 * 4 + x / 32 + 1) & zMax);
    s.AD({{kFRAME_1, Frame(kFrame2Block / 32, kBw, PSM_C_32, 0xFF000000u)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, ZPsm, true)},
          {kTEX0_1, swtest::Tex0(kDepthBlock, 2 * kBw, PSM_P_8, 8, 7, 1, 1) | uint64_t{kClutBlock} << 37 |
                        uint64_t{1} << 61},
          {kTEX1_1, 0},
          {kCLAMP_1, 0},
          {kTEXFLUSH, 0}});
    const auto uvSprite = [&](int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1) {
        s.AD({{kPRIM, GS_SPRITE | 0x110}, {kRGBAQ, 0x80808080u}, {kUV, uint64_t(u0 * 16) | uint64_t(v0 * 16) << 16},
              {kXYZ2, Xyz(x0 * 16, y0 * 16, 0)}, {kUV, uint64_t(u1 * 16) | uint64_t(v1 * 16) << 16},
              {kXYZ2, Xyz(x1 * 16, y1 * 16, 0)}});
    };
    for (int k = 0; k < 16; k++)
        for (int x = 0; x < 64; x += 8) {
            const int y = 2 * k, v = 4 * k;
            if (k % 2 == 0) {
                uvSprite(x, y, x + 8, y + 2, 2 * x + 8, v, 2 * x + 16, v + 2);
            } else {
                uvSprite(x, y, x + 4, y + 2, 2 * x + 12, v, 2 * x + 16, v + 2);
                uvSprite(x + 4, y, x + 8, y + 2, 2 * x + 8, v, 2 * x + 12, v + 2);
            }
        }
    return s;
}

struct PaletteCase {
    const char* name;
    uint32_t texPsm;
    GifStream (*build)();
    bool raw = true;  // read raw from the target, else from GS memory
    uint32_t framePsm = PSM_C_32;  // the second frame's format
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

// Each case at native scale and at 2x: the second frame goes back to GS
// memory at the GS's own resolution either way.
class PaletteOverDepthTest : public StreamDifferential,
                             public testing::WithParamInterface<std::tuple<PaletteCase, float>> {};

// The formats that index by the top byte of a 32-bit word read it raw from
// the depth target where the texel lies, as the colour formats over depth
// do: the second frame is what the software renderer draws of the same
// draw from a C_32 image holding the depth words at their own coordinates.
// P_8 has a layout of its own, which no coordinates of the target give; a
// 32-bit texture over a 16-bit target of as many rows runs past its end, and
// one inside it finds another depth value where its top byte would be; a
// Z_24 target holds no top byte: those come from GS memory, as the software
// renderer reads them.
TEST_P(PaletteOverDepthTest, SecondFrameIndexesTheDepthBits)
{
    const PaletteCase& c = std::get<0>(GetParam());
    const GifStream s = c.build();
    const Memory source = RunSoftware(s);
    ActiveGSConfig.UpscaleFactor = std::get<1>(GetParam());
    Memory want = source;
    if (c.raw) {
        std::vector<uint8_t> words(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) {
                const uint32_t d = StoredPixel(source, PSM_Z_32, kDepthBlock, x, y);
                std::memcpy(&words[(size_t(y) * kSide + x) * 4], &d, 4);
            }
        GifStream r;
        UploadClut(r, c.texPsm);
        r.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, kPaletteImageBlock, kBw, PSM_C_32)},
              {kTRXPOS, 0},
              {kTRXREG, Trxreg(kSide, kSide)},
              {kTRXDIR, 0}});
        r.Image(words);
        want = RunSoftware(DrawPaletteIntoTheSecondFrame(r, kPaletteImageBlock, c.texPsm));
    }
    Scene scene;
    scene.buffers = {{"frame 2", kFrame2Block, kBw, c.framePsm, kSide, kSide}};
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        SCOPED_TRACE(TargetName(t));
        Use(t);
        const Outcome o = Compare(want, Run(t, s), scene, false);
        EXPECT_GT(o.drawn, 0u);
        EXPECT_EQ(o.beyond, 0u) << o.first;
    }
}

const PaletteCase kPaletteCases[] = {
    {"p8hOverZ32", PSM_P_8H, PaletteOverADepthTarget<PSM_P_8H>},
    {"p4hlOverZ32", PSM_P_4HL, PaletteOverADepthTarget<PSM_P_4HL>},
    {"p4hhOverZ32", PSM_P_4HH, PaletteOverADepthTarget<PSM_P_4HH>},
    {"p8OverZ32", PSM_P_8, PaletteOverADepthTarget<PSM_P_8>, false},
    {"p8hOverZ16", PSM_P_8H, PaletteOverADepthTarget<PSM_P_8H, PSM_Z_16>, false},
    {"p4hhOverZ16", PSM_P_4HH, PaletteOverADepthTarget<PSM_P_4HH, PSM_Z_16>, false},
    // Inside the 16-bit target: its blocks hold other bits than the top byte
    // of a 32-bit word.
    {"p8hOverZ16Inside", PSM_P_8H, PaletteOverADepthTarget<PSM_P_8H, PSM_Z_16, 64>, false},
    {"p4hlOverZ16Inside", PSM_P_4HL, PaletteOverADepthTarget<PSM_P_4HL, PSM_Z_16, 64>, false},
    {"p4hhOverZ16Inside", PSM_P_4HH, PaletteOverADepthTarget<PSM_P_4HH, PSM_Z_16, 64>, false},
    {"p8hOverZ16InsideTh5", PSM_P_8H, PaletteOverADepthTarget<PSM_P_8H, PSM_Z_16, 32>, false},
    // From the last block of the target (four Z_16 pages) on.
    {"p8hFromTheLastBlockOfZ16", PSM_P_8H, PaletteOverADepthTarget<PSM_P_8H, PSM_Z_16, kSide, kDepthBlock + 127>,
     false},
    {"p8hOverZ24", PSM_P_8H, PaletteOverADepthTarget<PSM_P_8H, PSM_Z_24>, false},
    // Into a C_16 frame 8 pixels right: the draw may be a texture shuffle,
    // not a channel one, and P_8's own layout is read all the same.
    {"p8OverZ16AsATextureShuffleCandidate", PSM_P_8,
     PaletteOverADepthTarget<PSM_P_8, PSM_Z_16, 64, kDepthBlock, PSM_C_16, 8>, false, PSM_C_16},
    // A channel shuffle (8 x 2 sprites within a page) comes from GS memory
    // too: its fetch would find the byte where a colour target keeps it.
    {"p8ChannelShuffleOverZ32", PSM_P_8, ChannelShuffleOverADepthTarget<PSM_Z_32>, false},
    {"p8ChannelShuffleOverZ16", PSM_P_8, ChannelShuffleOverADepthTarget<PSM_Z_16>, false},
    {"p8OverZ32AsATextureShuffleCandidate", PSM_P_8,
     PaletteOverADepthTarget<PSM_P_8, PSM_Z_32, 64, kDepthBlock, PSM_C_16, 8>, false, PSM_C_16},
};

INSTANTIATE_TEST_SUITE_P(DepthAsColour, PaletteOverDepthTest,
                         testing::Combine(testing::ValuesIn(kPaletteCases), testing::Values(1.0f, 2.0f)),
                         [](const testing::TestParamInfo<std::tuple<PaletteCase, float>>& i) {
                             const float scale = std::get<1>(i.param);
                             return std::string(std::get<0>(i.param).name) + (scale == 1.0f ? "" : "At2x");
                         });

// A C_16 frame cleared with Z_24 depth, an image uploaded past the frame's
// right edge (two dirty areas: its rows, and what lands in the next page
// row), then a move from between the two to a place past the right edge,
// which GS memory does: the moved pixels are the clear the target holds.
GifStream MoveFromBetweenTwoDirtyAreas()
{
    GifStream s;
    Setup(s, PSM_C_16, PSM_Z_24);
    Sprite(s, 0, 0, kSide, kSide, 0x5A3C7E21u, 0xD451F5);
    UploadAt(s, kFrameBlock, kBw, PSM_C_16, 56, 0, 96, 16, 23);
    return s.AD({{kBITBLTBUF, Bitbltbuf(kFrameBlock, kBw, PSM_C_16, kFrameBlock, kBw, PSM_C_16)},
                 {kTRXPOS, Trxpos(24, 32, 88, 80)}, {kTRXREG, Trxreg(48, 16)}, {kTRXDIR, 2}});
}

const TargetMemoryCase kEdgeFreeCases[] = {
    {"zbOnlyBesideADepthTestedDraw", DepthOnlyBesideADepthTestedDraw<true>, PSM_C_32, PSM_Z_24},
    {"maskedFrameBesideADepthTestedDraw", DepthOnlyBesideADepthTestedDraw<false>, PSM_C_32, PSM_Z_24},
    {"moveBelowATargetOverAnUpload", MoveBelowATargetOverAnUpload<64>, PSM_C_32, PSM_Z_24},
    {"movePastTheFrameOverAnUpload", MoveBelowATargetOverAnUpload<112>, PSM_C_32, PSM_Z_24},
    {"pabeUnblendedC32", PabeOverABlendThatKeepsTheFrame<PSM_C_32, false>, PSM_C_32},
    {"pabeUnblendedC24", PabeOverABlendThatKeepsTheFrame<PSM_C_24, false>, PSM_C_24},
    {"pabeByTexelAlpha", PabeOverABlendThatKeepsTheFrame<PSM_C_24, true>, PSM_C_24},
    {"pabeOverAUnitBlend", PabeOverTwoAlphas, PSM_C_32},
    {"uvReadOfATargetShorterThanTheTexture", UvReadOfATargetShorterThanTheTexture, PSM_C_32},
    {"moveFromBetweenTwoDirtyAreas", MoveFromBetweenTwoDirtyAreas, PSM_C_16, PSM_Z_24},
};

// The faults edge-free scenes found, through the same comparison.
INSTANTIATE_TEST_SUITE_P(EdgeFree, TargetMemoryTest, testing::ValuesIn(kEdgeFreeCases),
                         [](const testing::TestParamInfo<TargetMemoryCase>& i) { return std::string(i.param.name); });


// ---- Mip levels ----

constexpr uint64_t Tex1Word(uint32_t lcm, uint32_t mxl, uint32_t mmin, uint32_t l, int32_t k)
{
    return uint64_t{lcm} | uint64_t{mxl} << 2 | uint64_t{mmin} << 6 | uint64_t{l} << 19 |
           uint64_t(static_cast<uint32_t>(k) & 0xFFFu) << 32;
}

// A random 32 x 8 C_32 texture with its levels 1 (16 x 4) and 2 (8 x 2),
// drawn whole over a 128 x 128 sprite with `tex1`: in UV, or with q above 0
// in ST with that Q at both vertices (the level then comes from Q unless
// LCM). Vertex colour `rgba`, texture function `tfx`, wrap `clamp`.
GifStream MipSprite(uint64_t tex1, float q, uint32_t tfx = 1, uint32_t rgba = 0x80808080u, uint64_t clamp = 0)
{
    GifStream s;
    const uint32_t block[3] = {0x1000, 0x1040, 0x1080};
    for (uint32_t l = 0; l < 3; l++)
        UploadRandomImage(s, block[l], 1, 32 >> l, 8 >> l, 11 + l);
    const uint64_t tex0 = swtest::Tex0(block[0], 1, PSM_C_32, 5, 3, 1, tfx);
    Setup(s);
    s.AD({{kTEX0_1, tex0}, {kMIPTBP1_1, (block[1] | uint64_t{1} << 14) | (block[2] | uint64_t{1} << 14) << 20},
          {kTEX1_1, tex1}, {kCLAMP_1, clamp}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | (q > 0 ? 0x10u : 0x110u)}});
    const auto corner = [&](uint32_t u, uint32_t v, int xy) {
        if (q > 0)
            s.AD({{kRGBAQ, rgba | uint64_t{std::bit_cast<uint32_t>(q)} << 32},
                  {kST, swtest::St(q * float(u) / 32.0f, q * float(v) / 8.0f)}});
        else
            s.AD({{kRGBAQ, rgba | uint64_t{0x3F800000} << 32}, {kUV, uint64_t{u * 16} | uint64_t{v * 16} << 16}});
        s.AD({{kXYZ2, Xyz(uint32_t(xy) * 16, uint32_t(xy) * 16, 0)}});
    };
    corner(0, 0, 0);
    corner(32, 8, kSide);
    return s;
}

// CLAMP of a region clamp of U from 12 to 25 with V repeating.
constexpr uint64_t kRegionClampOfU = 2 | 12 << 4 | 25 << 14;

// Both devices read and blend the levels the GS does, as the sampling
// cases read their texels.
const InsideCase kMipCases[] = {
    // LCM with K 0.5625 and mip-linear: the GS blends levels 0 and 1 by
    // 9/16, where the nearest level is 1.
    {"constantLevelBetweenTwoLevels", [] { return MipSprite(Tex1Word(1, 1, 3, 0, 9), 0); }},
    // K 1.5: levels 1 and 2, the source starting at level 1.
    {"constantLevelAboveLevelZero", [] { return MipSprite(Tex1Word(1, 2, 3, 0, 24), 0); }},
    // The level of detail from Q (1, K 1.5) and bilinear in both levels:
    // the source's second level is level 2, not level 1 again.
    {"levelsFromQAboveLevelZero", [] { return MipSprite(Tex1Word(0, 2, 5, 0, 24), 1.0f); }},
    // A region clamp of a few texels of each level (K 0.5 from Q 1): two
    // levels cannot be one source's region, each is read whole.
    {"levelsOfARegionClamp",
     [] { return MipSprite(Tex1Word(0, 1, 3, 0, 8), 1.0f, 1, 0x80808080u, ClampWord(2, 5, 12, 2, 5)); }},
    // Without the hash cache each level is uploaded into the source on its
    // own, by its own TEX0 (the set-up keeps the setting until the case
    // ends).
    {"levelsUploadedOneByOne",
     [] {
         ActiveGSConfig.TexturePreloading = 0;
         return MipSprite(Tex1Word(0, 2, 5, 0, 24), 1.0f);
     }},
    // The blend weight is the GS's 15 bits, each step rounding down; a
    // highlight by a colour of 255 doubles any step the device's weight is
    // off (K 0.3125).
    {"levelWeightUnderAHighlight",
     [] { return MipSprite(Tex1Word(0, 1, 3, 0, 5), 1.0f, 2, 0x80FFFFFFu); }},
    // Rows stepped under a texel boundary (a shrunk random scene): level
    // 0 and level 1 (K 11/16 from Q 1, magnified bilinear, minified nearest
    // with the levels blended) take the texels below it; the GS divides by
    // Q at each row there, where without levels it divides each corner.
    // And in UV with a constant level (LCM, K 1/2) blending levels 0 and 1.
    {"levelRowsSteppedUnderATexelBoundary",
     RowsSteppedUnderATexelBoundary<Tex1Word(0, 1, 3, 0, 11) | 0x20, false>},
    {"uvLevelRowsSteppedUnderATexelBoundary",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 1, 5, 0, 8) | 0x20, true>},
    // Columns too, stepped in UV's fixed point.
    {"uvLevelColumnsSteppedUnderATexelBoundary",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 1, 5, 0, 8) | 0x20, true, 43>},
    // Level 1 alone (LCM, K 1.0, nearest): the steps are level 0's, the
    // texel is level 1's; on row 66 V ends under 24, a texel boundary of
    // level 1 too. In UV and in ST.
    {"uvLevelOneRowsSteppedUnderATexelBoundary", RowsSteppedUnderATexelBoundary<Tex1Word(1, 2, 2, 0, 16), true>},
    {"stLevelOneRowsSteppedUnderATexelBoundary", RowsSteppedUnderATexelBoundary<Tex1Word(1, 2, 2, 0, 16), false>},
    // The same through a region clamp of U (12 to 25, V repeating), which
    // the source holds alone and the device reads without the shader's
    // levels; and bilinear there (MMIN 4), whose taps start half a texel of
    // level 1 earlier.
    {"uvLevelOneRowsSteppedInARegion",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 2, 2, 0, 16), true, 40, 0, kRegionClampOfU>},
    {"stLevelOneRowsSteppedInARegion",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 2, 2, 0, 16), false, 40, 0, kRegionClampOfU>},
    {"bilinearUvLevelOneRowsSteppedInARegion",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 2, 4, 0, 16), true, 40, 0, kRegionClampOfU>},
    {"bilinearStLevelOneRowsSteppedInARegion",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 2, 4, 0, 16), false, 40, 0, kRegionClampOfU>},
    // Q 1.5 there: the GS divides by Q at each row, and on row 66 lands on
    // 24 where stepping the corners' T / Q ends under it.
    {"stLevelOneRowsSteppedInARegionByQ",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 2, 2, 0, 16), false, 40, 0, kRegionClampOfU, 1.5f>},
    // Level 1 alone again, S from below 0 and repeating, Q 1.0999756: the
    // GS truncates S / Q in level 0's 1/65536 of a texel and shifts by the
    // level, which floors. In column 55 it lands at -655361.5 (nearest:
    // texel -6 of level 1, where truncating at level 1 reads -5), in
    // column 56 of the bilinear one at -114689.79 (a weight a sixteenth
    // less).
    // Level 0 alone with levels on (LCM, K 1/4, nearest), read from a
    // target, which the device reads without the shader's levels: the
    // steps still are the GS's.
    {"uvLevelZeroOfATargetRowsSteppedUnderATexelBoundary",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 1, 2, 0, 4), true, 40, 0, 0, 1.0f, 0.0f, true>},
    {"stLevelOneNegativeSUnderATexel",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 2, 2, 0, 16), false, 3, 0, 0, 1.0999755859375f, -14783.0f / 16384.0f>},
    {"bilinearStLevelOneNegativeSUnderASixteenth",
     RowsSteppedUnderATexelBoundary<Tex1Word(1, 2, 4, 0, 16), false, 17, 0, 0, 1.0999755859375f, -16345.0f / 16384.0f>},
};

INSTANTIATE_TEST_SUITE_P(MipLevels, TextureSamplingTest, testing::ValuesIn(kMipCases),
                         [](const testing::TestParamInfo<InsideCase>& i) { return std::string(i.param.name); });

// ---- Z_32 beyond a float depth target's 24 bits ----

// The whole Z_32 buffer uploaded as one word.
GifStream& UploadDepthWord(GifStream& s, uint32_t word)
{
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, kDepthBlock, kBw, PSM_Z_32)}, {kTRXPOS, Trxpos(0, 0, 0, 0)},
          {kTRXREG, Trxreg(kSide, kSide)}, {kTRXDIR, 0}});
    std::vector<uint8_t> bytes(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t(word >> (8 * (i & 3)));
    return s.Image(bytes);
}

// Depth uploaded as 0xEEE86972, then sprites whose Z differs from it in the
// low 8 bits only (a float keeps 0xEEE869xx of both): GEQUAL with 0x60
// fails, GREATER with 0x75 passes and writes 0xEEE86975.
GifStream SpritesTestedByTheLowBitsOfAnUpload()
{
    GifStream s;
    UploadDepthWord(s, 0xEEE86972u);
    Setup(s);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}});
    Sprite(s, 8, 8, 60, 60, 0x80102030u, 0xEEE86960u);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 3)}});
    return Sprite(s, 64, 64, 120, 120, 0x80F0E0D0u, 0xEEE86975u);
}

// Depth uploaded as words sharing their top 24 bits, 0xEEE869xx, with a low
// byte of its own in each pixel, then a GEQUAL sprite at 0xEEE86980 over the
// left half and a GREATER one at 0xEEE86940 over the right: about half the
// pixels of each pass. Upscaled, each texel must hold the word of the GS
// pixel it lies in and the write-back take the words of each pixel's own
// texels, or pixels test and keep a neighbour's low byte. Last a GEQUAL
// sprite at 0xEEE869FF starting 1/16 before pixel (21, 21): at 1.5x it
// leaves the first texel of that row and column as it was, which the
// write-back must not take.
GifStream SpritesTestedByLowBitsOfEachPixel()
{
    GifStream s;
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, kDepthBlock, kBw, PSM_Z_32)}, {kTRXPOS, Trxpos(0, 0, 0, 0)},
          {kTRXREG, Trxreg(kSide, kSide)}, {kTRXDIR, 0}});
    std::vector<uint8_t> bytes(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < bytes.size() / 4; i++) {
        const uint32_t word = 0xEEE86900u | ((uint32_t(i % kSide) * 29 + uint32_t(i / kSide) * 71) & 0xFF);
        std::memcpy(&bytes[4 * i], &word, 4);
    }
    s.Image(bytes);
    Setup(s);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}});
    Sprite(s, 4, 4, 64, 124, 0x80102030u, 0xEEE86980u);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 3)}});
    Sprite(s, 64, 4, 124, 124, 0x80F0E0D0u, 0xEEE86940u);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}});
    return s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, 0x80608040u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(21 * 16 - 1, 21 * 16 - 1, 0xEEE869FFu)}, {kXYZ2, Xyz(41 * 16, 41 * 16, 0xEEE869FFu)}});
}

// Depth cleared by a sprite to 0xEEE86972 (a clear of the target), then a
// GREATER sprite at 0xEEE86975 over part of it: it passes, and the rest of
// the buffer keeps the clear's low bits.
GifStream SpriteOverAClearOfTheSameTop24Bits()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x80402010u, 0xEEE86972u);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 3)}});
    return Sprite(s, 20, 30, 90, 100, 0x80F0E0D0u, 0xEEE86975u);
}

// Two overlapping triangles of one draw, tested GEQUAL and written, whose Z
// ties in the top 24 bits: the second, 0x30 lower, stays behind the first.
// With `OneDraw` false each is a draw of its own (one Z a draw).
template <bool OneDraw> GifStream OverlappingTrianglesTiedInTheTop24Bits()
{
    GifStream s = ClearedFrame();
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}});
    const auto triangle = [&](uint32_t rgba, uint32_t z, int dx) {
        s.AD({{kRGBAQ, rgba | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz((6 + dx) * 16, 4 * 16, z)},
              {kXYZ2, Xyz((100 + dx) * 16, 20 * 16, z)}, {kXYZ2, Xyz((20 + dx) * 16, 120 * 16, z)}});
    };
    s.AD({{kPRIM, GS_TRIANGLELIST}});
    triangle(0x80102030u, 0x87654380u, 0);
    if (!OneDraw)
        s.AD({{kPRIM, GS_TRIANGLELIST}});
    triangle(0x80F0E0D0u, 0x87654350u, 20);
    return s;
}

const RootCause kDepthWordCauses[] = {
    {"spritesTestedByTheLowBitsOfAnUpload", SpritesTestedByTheLowBitsOfAnUpload, {Target::OpenGL, Target::Direct3D11}},
    {"spriteOverAClearOfTheSameTop24Bits", SpriteOverAClearOfTheSameTop24Bits, {Target::OpenGL, Target::Direct3D11}},
    {"overlappingTrianglesTiedInTheTop24Bits", OverlappingTrianglesTiedInTheTop24Bits<true>, {Target::OpenGL, Target::Direct3D11}},
    {"trianglesOfOneZTiedInTheTop24Bits", OverlappingTrianglesTiedInTheTop24Bits<false>, {Target::OpenGL, Target::Direct3D11}},
    // Upscaled: the write-back takes the words at the texels it samples, an
    // upload writes them over every texel its copy covers, and a target
    // grown by the second sprite keeps them.
    {"spriteOverAClearOfTheSameTop24BitsAt2x", SpriteOverAClearOfTheSameTop24Bits, {Target::OpenGL, Target::Direct3D11},
     2.0f},
    {"spritesTestedByTheLowBitsOfAnUploadAt2x", SpritesTestedByTheLowBitsOfAnUpload,
     {Target::OpenGL, Target::Direct3D11}, 2.0f},
    // Which texels hold and give back which GS pixel's word, at an odd, an
    // even and a fractional scale.
    {"spritesTestedByLowBitsOfEachPixel", SpritesTestedByLowBitsOfEachPixel, {Target::OpenGL, Target::Direct3D11}},
    {"spritesTestedByLowBitsOfEachPixelAt1_5x", SpritesTestedByLowBitsOfEachPixel,
     {Target::OpenGL, Target::Direct3D11}, 1.5f},
    {"spritesTestedByLowBitsOfEachPixelAt2x", SpritesTestedByLowBitsOfEachPixel,
     {Target::OpenGL, Target::Direct3D11}, 2.0f},
    {"spritesTestedByLowBitsOfEachPixelAt3x", SpritesTestedByLowBitsOfEachPixel,
     {Target::OpenGL, Target::Direct3D11}, 3.0f},
};

// ---- Points and line ends on the draw rectangle's far edges ----

// Four points into a frame no draw has made a target of yet, two of them on
// the largest X and the largest Y: the draw rectangle ended before them, so
// its scissor and the target's drawn area left both out.
GifStream PointsOnTheFarEdges()
{
    GifStream s;
    std::vector<std::pair<uint8_t, uint64_t>> w = {
        {kTEST_1, TestWord(false, 0, 0, 0, false, 1, true, 1)}, {kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_32, 0)},
        {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_16, false)}, {kSCISSOR_1, Scissor(0, kSide - 1, 0, kSide - 1)},
        {kPRIM, GS_POINTLIST}};
    for (const auto& [x, y] : {std::pair{37, 0}, {15, 92}, {21, 66}, {87, 0}}) {
        w.push_back({kRGBAQ, 0x265BCC51u | uint64_t{0x3F800000} << 32});
        w.push_back({kXYZ2, Xyz(uint32_t(x * 16), uint32_t(y * 16), 0x3D3F)});
    }
    return s.AD(w);
}

const RootCause kFarEdgeCauses[] = {
    {"pointsOnTheFarEdges", PointsOnTheFarEdges, {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(FarEdges, RootCauseTest, testing::ValuesIn(kFarEdgeCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(DepthWords, RootCauseTest, testing::ValuesIn(kDepthWordCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });


// ---- AA1 lines and triangles with edge coverage ----

// A strip of AA1 lines with Gouraud colours over a cleared frame, blended
// (Cs - Cd) x As + Cd, steep and shallow, on and off whole pixels.
GifStream AntialiasedLineStrip()
{
    GifStream s = ClearedFrame();
    s.AD({{kALPHA_1, AlphaWord(0, 1, 0, 1)}});
    s.AD({{kPRIM, GS_LINESTRIP | 0x08 | 0x80}, {kRGBAQ, 0x40F0C080u}, {kXYZ2, Xyz(6 * 16 + 5, 9 * 16 + 11, 0x100)},
          {kRGBAQ, 0x40408020u}, {kXYZ2, Xyz(117 * 16 + 2, 40 * 16 + 7, 0x100)}, {kRGBAQ, 0x4020F010u},
          {kXYZ2, Xyz(96 * 16 + 8, 121 * 16, 0x100)}, {kRGBAQ, 0x80FFFFFFu}, {kXYZ2, Xyz(20 * 16, 70 * 16 + 8, 0x100)}});
    return s;
}

// A fan of AA1 triangles sharing edges, flat-shaded: the fringes of
// neighbours fall on each other's fills.
GifStream AntialiasedFan()
{
    GifStream s = ClearedFrame();
    s.AD({{kALPHA_1, AlphaWord(0, 1, 0, 1)}});
    s.AD({{kPRIM, GS_TRIANGLEFAN | 0x80}, {kRGBAQ, 0x80F0C080u}, {kXYZ2, Xyz(64 * 16 + 3, 60 * 16 + 9, 0)},
          {kRGBAQ, 0x80408020u}, {kXYZ2, Xyz(10 * 16 + 7, 20 * 16 + 1, 0)}, {kRGBAQ, 0x8020F010u},
          {kXYZ2, Xyz(100 * 16 + 12, 8 * 16 + 4, 0)}, {kRGBAQ, 0x80FF00FFu}, {kXYZ2, Xyz(120 * 16, 90 * 16 + 15, 0)},
          {kRGBAQ, 0x8000FFFFu}, {kXYZ2, Xyz(30 * 16 + 2, 118 * 16 + 6, 0)}});
    return s;
}

// Two overlapping AA1 triangles tested GREATER and writing depth: the depth
// test moves into the pixel stage, which on OpenGL with framebuffer fetch
// (and so no barriers) read its depth copy as a texture, a primitive behind:
// the second triangle lost to the first one's old depth (2,609 pixels).
GifStream OverlappingAntialiasedTrianglesTestedGreater()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x80204060u, 0);
    s.AD({{kALPHA_1, AlphaWord(0, 1, 0, 1)}, {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 3)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, false)}});
    s.AD({{kPRIM, GS_TRIANGLELIST | 0x08 | 0x80}, {kRGBAQ, 0x40F0C080u},
          {kXYZ2, Xyz(10 * 16 + 5, 12 * 16 + 3, 0x1000)}, {kRGBAQ, 0x40408020u},
          {kXYZ2, Xyz(110 * 16 + 9, 50 * 16, 0x2000)}, {kRGBAQ, 0x4020F010u},
          {kXYZ2, Xyz(30 * 16, 118 * 16 + 12, 0x3000)},
          {kRGBAQ, 0x40F0C080u}, {kXYZ2, Xyz(100 * 16 + 5, 2 * 16 + 3, 0x1000)}, {kRGBAQ, 0x40408020u},
          {kXYZ2, Xyz(20 * 16 + 9, 70 * 16, 0x2000)}, {kRGBAQ, 0x4020F010u},
          {kXYZ2, Xyz(120 * 16, 110 * 16 + 12, 0x3000)}});
    return s;
}

class EdgeCoverageTest : public StreamDifferential, public testing::WithParamInterface<InsideCase> {
protected:
    void SetUp() override
    {
        StreamDifferential::SetUp();
        ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, true);
    }
};

// With edge coverage the GS's AA1 pixels are drawn as the GS draws them:
// each edge's fringe and each line step's two pixels, their coverage as
// alpha, blended by it (colour within two steps: the GS steps Gouraud colour
// along an edge in its own fixed point). The band the fringe is found in once
// moved its vertices by a pixel in clip units on GS positions (1/64 of a 12.4
// unit), so no fringe was drawn at all.
TEST_P(EdgeCoverageTest, AntialiasedPixelsAreTheGSPixels)
{
    const GifStream s = GetParam().build();
    const Memory want = RunSoftware(s);
    const Buffer frame{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide};
    Scene scene;
    scene.buffers = {frame, {"depth", kDepthBlock, kBw, PSM_Z_32, kSide, kSide}};
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        SCOPED_TRACE(TargetName(t));
        Use(t);
        const Memory got = Run(t, s);
        const Outcome o = Compare(want, got, scene);
        EXPECT_EQ(o.beyond, 0u) << o.first;
        size_t coverage = 0, wrong = 0;
        std::string first;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) {
                const Channels a = Decode(want, frame, x, y), b = Decode(got, frame, x, y);
                coverage += a.value[3] < 128;
                bool same = a.value[3] == b.value[3];
                for (int i = 0; i < 3; i++)
                    same = same && std::abs(a.value[i] - b.value[i]) <= 2;
                if (!same && wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + ": alpha " + std::to_string(b.value[3]) +
                            " for " + std::to_string(a.value[3]);
            }
        EXPECT_GT(coverage, 150u);
        EXPECT_EQ(wrong, 0u) << first;
    }
}

const InsideCase kCoverageCases[] = {
    {"triangleUnblended", AntialiasedTriangles<false, 0x40, false>},
    {"triangleBlendedAlpha128", AntialiasedTriangles<true, 0x80, false>},
    {"triangleBlendedAlpha64", AntialiasedTriangles<true, 0x40, false>},
    {"triangleDepthTested", AntialiasedTriangles<false, 0x40, true>},
    {"lineStrip", AntialiasedLineStrip},
    {"flatFan", AntialiasedFan},
    {"overlappingTestedGreater", OverlappingAntialiasedTrianglesTestedGreater},
};

INSTANTIATE_TEST_SUITE_P(Cases, EdgeCoverageTest, testing::ValuesIn(kCoverageCases),
                         [](const testing::TestParamInfo<InsideCase>& i) { return std::string(i.param.name); });

// Single AA1 draws of every line and triangle type with edge coverage: none
// differs from the GS (before the band was drawn in GS units a fifth did).
TEST_F(StreamDifferential, SingleAntialiasedDrawsWithEdgeCoverageDrawWhatTheGSDraws)
{
    ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, true);
    Options options;
    options.singleDraw = true;
    options.singleFeature = kAa1;
    options.prims = PrimMask("line,linestrip,triangle,tristrip,trifan");
    constexpr uint64_t kScenes = 200;
    auto tallies = RunAll(kCiSeed, 0, kScenes, {Target::OpenGL, Target::Direct3D11}, nullptr, options);
    const Tally &gl = tallies[Target::OpenGL], &d3d = tallies[Target::Direct3D11];
    gl.Print("OpenGL");
    d3d.Print("Direct3D 11");
    EXPECT_EQ(gl.streams, kScenes);
    EXPECT_EQ(gl.differing, 0u);
    EXPECT_EQ(d3d.differing, 0u);
    // 188 while the OpenGL device of every block but the first inherited
    // the Direct3D 11 layer's depth clamp: clipped, an AA1 fringe whose
    // depth falls below zero loses a pixel or two in five scenes.
    EXPECT_GE(gl.exact, 183u);
    EXPECT_EQ(d3d.glWithinOne, d3d.againstGl);
}

// ---- AA1 with edge coverage among the rest of the draw state ----

// An AA1 strip with Z over the whole 32 bits, tested GEQUAL and
// written, over a cleared frame and depth of `DepthPsm`. The fill took
// depth from the float interpolant (its planes were numbered as the draw's
// triangles, not the seven a triangle the coverage band makes), so Z_32
// lost its low 8 bits on every pixel and Z_24 was a unit off on most.
template <uint32_t DepthPsm> GifStream AntialiasedStripWritingDepth()
{
    GifStream s;
    Setup(s, PSM_C_32, DepthPsm);
    Sprite(s, 0, 0, kSide, kSide, 0x80204060u, 0x100);
    const uint32_t top = DepthPsm == PSM_Z_32 ? 0xFFFFFFFFu : 0xFFFFFFu;
    s.AD({{kALPHA_1, AlphaWord(0, 1, 0, 1)}, {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}});
    s.AD({{kPRIM, GS_TRIANGLESTRIP | 0x80}, {kRGBAQ, 0x80F0C080u}, {kXYZ2, Xyz(4 * 16 + 9, 5 * 16 + 2, top / 7 * 6)},
          {kRGBAQ, 0x80408020u}, {kXYZ2, Xyz(118 * 16 + 3, 20 * 16 + 11, top / 9 * 2)}, {kRGBAQ, 0x8020F010u},
          {kXYZ2, Xyz(12 * 16 + 6, 77 * 16 + 5, top / 5 * 3)}, {kRGBAQ, 0x80FF00FFu},
          {kXYZ2, Xyz(101 * 16 + 14, 122 * 16 + 1, top / 3)}});
    return s;
}

// One AA1 triangle blended (Cs - Cd) x As + Cd without depth, then again
// writing depth (tested in the pixel stage, the depth copy the second
// target). The first left a second-source blend in our Direct3D 11 layer's
// GL state with its blending off; GL refused the second draw to two
// targets (its fringe, 8,458 pixels, kept the first draw's blend).
GifStream AntialiasedTriangleThenWritingDepth()
{
    GifStream s;
    Setup(s, PSM_C_32, PSM_Z_24);
    s.AD({{kALPHA_1, AlphaWord(0, 1, 0, 1)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_24, true)}});
    const auto triangle = [&] {
        s.AD({{kPRIM, GS_TRIANGLELIST | 0x08 | 0x80}, {kRGBAQ, 0x8040FF00u | uint64_t{0x3F800000} << 32},
              {kXYZ2, Xyz(0, 0, 0)}, {kRGBAQ, 0x808000FFu | uint64_t{0x3F800000} << 32},
              {kXYZ2, Xyz(128 * 16, 5, 0x80000)}, {kRGBAQ, 0x80FF0040u | uint64_t{0x3F800000} << 32},
              {kXYZ2, Xyz(3, 128 * 16, 0x40000)}});
    };
    triangle();
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_24, false)}});
    triangle();
    return s;
}

// An AA1 line or triangle without ABE under FBA: the GS writes coverage
// | 0x80 as alpha. The draw's alpha range was its vertices' (128), so the
// target kept alpha as a fraction of 128 (its alpha-correction) and every
// edge pixel wrote 128 (a line: 160 of 170 pixels).
template <uint32_t Prim> GifStream AntialiasedUnderFba()
{
    GifStream s;
    Setup(s);
    s.AD({{kFBA_1, 1}, {kPRIM, Prim | 0x80}, {kRGBAQ, 0x80BE9EF7u | uint64_t{0x3F800000} << 32},
          {kXYZ2, Xyz(0x650, 0x1F0, 0)}, {kXYZ2, Xyz(0x100, 0x0, 0)}, {kXYZ2, Xyz(0x400, 0x700, 0)}});
    return s;
}

// An AA1 triangle and an AA1 line into a fresh frame, the triangle's top
// edge half a pixel below a row: the GS draws edge pixels in that row and a
// pixel past the line's sides. The draw rectangle (the device's scissor and
// the target's drawn area) was the vertices' bounds, so those pixels never
// reached GS memory (73 pixels here).
GifStream AntialiasedEdgesPastTheVertices()
{
    GifStream s;
    Setup(s);
    s.AD({{kALPHA_1, AlphaWord(0, 1, 0, 1)}, {kPRIM, GS_TRIANGLELIST | 0x40 | 0x80},
          {kRGBAQ, 0x433DB2C4u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(0x63E, 0x713 + 0x140, 0)},
          {kXYZ2, Xyz(0x4B9, 0x148, 0)}, {kXYZ2, Xyz(0x45, 0x14D, 0)}});
    s.AD({{kPRIM, GS_LINELIST | 0x80}, {kRGBAQ, 0x80F0C080u | uint64_t{0x3F800000} << 32},
          {kXYZ2, Xyz(0x80, 0x7A8, 0)}, {kXYZ2, Xyz(0x7C4, 0x6F0, 0)}});
    return s;
}

// A large AA1 triangle whose sloped edges pass through pixel corners,
// alpha tested GREATER 0x77 and writing depth: the device's rasterizer gave
// a few such ties to the fill (alpha 128, depth written) where the GS's
// edge functions leave them to the fringe (OpenGL: one pixel here).
GifStream AntialiasedTriangleWithTiesOnItsEdges()
{
    GifStream s;
    Setup(s);
    s.AD({{kTEST_1, TestWord(true, 6, 0x77, 0, false, 0, true, 2)}, {kDTHE, 1}});
    s.AD({{kPRIM, GS_TRIANGLESTRIP | 0x80}, {kRGBAQ, 0x80E5AF42u | uint64_t{0x3F800000} << 32},
          {kXYZ2, Xyz(0x090, 0x750, 0x49D00)}, {kXYZ2, Xyz(0x810, 0x4F0, 0xF4831F27)},
          {kXYZ2, Xyz(0x310, 0x4D0, 0x67DFF00)}});
    return s;
}

struct MixedCoverageCase {
    const char* name;
    GifStream (*build)();
    uint32_t framePsm = PSM_C_32, depthPsm = PSM_Z_32;
    // Depth units a pixel may be off: over the whole Z_32 range the exact
    // planes are a unit or more off the software rasterizer's on about one
    // pixel in eight, AA1 or not (the depth class).
    int64_t depthUnits = 0;
    // Every frame pixel the GS's, byte for byte.
    bool exactFrame = false;
};

void PrintTo(const MixedCoverageCase& c, std::ostream* os) { *os << c.name; }

// AA1 draws with edge coverage in the company of other state, on both
// devices: at most a few frame pixels beyond 8 in a channel (line ends and
// edge ties of their own classes), and at most 1% of the depth pixels more
// than the case's units off (a float interpolant leaves most).
class EdgeCoverageMixedTest : public StreamDifferential, public testing::WithParamInterface<MixedCoverageCase> {
protected:
    void SetUp() override
    {
        StreamDifferential::SetUp();
        ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, true);
    }
};

TEST_P(EdgeCoverageMixedTest, DrawsWhatTheGSDraws)
{
    const MixedCoverageCase& c = GetParam();
    const Buffer frame{"frame", kFrameBlock, kBw, c.framePsm, kSide, kSide};
    const Buffer depth{"depth", kDepthBlock, kBw, c.depthPsm, kSide, kSide};
    Scene scene;
    scene.buffers = {frame, depth};
    OnBothDevices(c.build(), scene, [&](const Outcome&, const Memory& want, const Memory& got) {
        size_t inexact = 0, frameBeyond = 0, frameInexact = 0;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) {
                const Channels a = Decode(want, depth, x, y), b = Decode(got, depth, x, y);
                int64_t za = 0, zb = 0;
                for (int i = a.n - 1; i >= 0; i--) {
                    za = za << a.bits[i] | a.value[i];
                    zb = zb << b.bits[i] | b.value[i];
                }
                inexact += std::abs(za - zb) > c.depthUnits;
                // The frame by channels (a unit off in a word's low byte may
                // carry into the next, so depth goes by units).
                const Channels f = Decode(want, frame, x, y), g = Decode(got, frame, x, y);
                bool beyond = false;
                for (int i = 0; i < f.n; i++)
                    beyond = beyond || std::abs(f.value[i] - g.value[i]) << (8 - f.bits[i]) > 8;
                frameBeyond += beyond;
                frameInexact += !std::equal(f.value, f.value + f.n, g.value);
            }
        EXPECT_LE(inexact, size_t(kSide) * kSide / 100);
        EXPECT_LE(frameBeyond, 8u);
        if (c.exactFrame) {
            EXPECT_EQ(frameInexact, 0u);
        }
        return inexact <= size_t(kSide) * kSide / 100 && frameBeyond <= 8 && (!c.exactFrame || frameInexact == 0);
    });
}

const MixedCoverageCase kMixedCoverageCases[] = {
    {"stripWritingDepth32", AntialiasedStripWritingDepth<PSM_Z_32>, PSM_C_32, PSM_Z_32, 8},
    {"stripWritingDepth24", AntialiasedStripWritingDepth<PSM_Z_24>, PSM_C_32, PSM_Z_24},
    {"triangleThenWritingDepth", AntialiasedTriangleThenWritingDepth, PSM_C_32, PSM_Z_24},
    {"lineUnderFba", AntialiasedUnderFba<GS_LINELIST>},
    {"triangleUnderFba", AntialiasedUnderFba<GS_TRIANGLELIST>},
    {"edgesPastTheVertices", AntialiasedEdgesPastTheVertices},
    {"tiesOnSlopedEdges", AntialiasedTriangleWithTiesOnItsEdges, PSM_C_32, PSM_Z_32, 8, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EdgeCoverageMixedTest, testing::ValuesIn(kMixedCoverageCases),
                         [](const testing::TestParamInfo<MixedCoverageCase>& i) { return std::string(i.param.name); });

// ---- Direct3D 11 against OpenGL: what the device's way of reading its
// targets makes the renderer choose ----

struct DeviceCase {
    const char* name;
    GifStream (*build)();
    uint32_t framePsm = PSM_C_32, depthPsm = PSM_Z_32;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// Each case on OpenGL with texture barriers and framebuffer fetch, on
// OpenGL reading its targets through copies, and on Direct3D 11 (copies):
// each draws what the software renderer draws, and the last two within one
// step of the first.
class DeviceFeatureTest : public StreamDifferential, public testing::WithParamInterface<DeviceCase> {
protected:
    using Way = std::pair<Target, bool>;  // the device, and whether OpenGL reads through copies
    void DrawTheGSPixels(std::initializer_list<Way> ways);
};

TEST_P(DeviceFeatureTest, EveryWayOfReadingTheTargetDrawsTheGSPixels)
{
    DrawTheGSPixels({{Target::OpenGL, false}, {Target::OpenGL, true}, {Target::Direct3D11, true}});
}

// Each way in turn against the software renderer, and each after the first
// within one step of the first.
void DeviceFeatureTest::DrawTheGSPixels(std::initializer_list<Way> ways)
{
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, GetParam().framePsm, kSide, kSide},
                     {"depth", kDepthBlock, kBw, GetParam().depthPsm, kSide, kSide}};
    const GifStream s = GetParam().build();
    const Memory want = RunSoftware(s);
    Memory first;
    for (const auto& [t, copies] : ways) {
        SCOPED_TRACE(std::string(TargetName(t)) + (copies ? " with copies" : " with barriers"));
        glCopies = copies;
        Use(t);
        const Memory got = Run(t, s);
        const Outcome o = Compare(want, got, scene);
        EXPECT_GT(o.drawn, 0u);
        EXPECT_FALSE(o.Differs()) << o.beyond << " of " << o.drawn << " pixels: " << o.first;
        if (first.empty()) {
            first = BufferBytes(got);
            continue;
        }
        const Outcome vs = Compare(first, BufferBytes(got), scene, false);
        EXPECT_EQ(vs.steps, 0u) << vs.first;
        if (vs.steps)
            PrintDifferingPixels(first, BufferBytes(got), scene, 10);
    }
}

// A blend whose factor is above one over an uploaded frame, one sprite
// tested GREATER and writing depth. Without a texture barrier the blend is
// two passes over the same pixels; the second must find the depth the draw
// found, not the first pass's own.
template <uint32_t A, uint32_t B, uint32_t D> GifStream TwoPassBlendOverDepth()
{
    GifStream s;
    UploadFrame(s, 9);
    Setup(s);
    s.AD({{kALPHA_1, AlphaWord(A, B, 2, D, 0xBF)}, {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 3)}});
    return Sprite(s, 8, 4, 104, 90, 0x80A0C060u, 0x4000, GS_SPRITE | 0x40);
}

// Two overlapping sprites blended with colours wrapping (COLCLAMP 0) over
// an uploaded frame: a blend that subtracts goes below zero, which a clip
// texture cannot hold.
template <uint32_t A, uint32_t B, uint32_t C, uint32_t D, uint32_t Rgba = 0x90C06030u, uint32_t Psm = PSM_C_32>
GifStream WrappingOverlap()
{
    GifStream s;
    UploadFrameOf(s, Psm, 10);
    Setup(s, Psm);
    s.AD({{kALPHA_1, AlphaWord(A, B, C, D, 0x8B)}, {kCOLCLAMP, 0}, {kPRIM, GS_SPRITE | 0x40}});
    for (const auto& r : {std::array{4, 6, 80, 70}, std::array{40, 30, 120, 110}})
        s.AD({{kRGBAQ, Rgba | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(r[0] * 16, r[1] * 16, 0)},
              {kXYZ2, Xyz(r[2] * 16, r[3] * 16, 0)}});
    return s;
}

// A fan over its own pixels over a cleared frame, Cs x Ad + Cd wrapping:
// each triangle doubles Cs by the alpha the one before wrote.
GifStream FanDoublingByAd()
{
    GifStream s;
    Setup(s);
    s.AD({{kALPHA_1, AlphaWord(0, 2, 1, 1)}, {kCOLCLAMP, 0}});
    const uint32_t xy[8][2] = {{1801, 2099}, {450, 381}, {1, 2118}, {903, 279},
                               {957, 1465}, {1505, 1909}, {744, 1002}, {310, 2089}};
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_TRIANGLEFAN | 0x40},
                                                   {kRGBAQ, 0xF8E81862u | uint64_t{0x3F800000} << 32}};
    for (const auto& v : xy)
        w.push_back({kXYZ2, Xyz(v[0], v[1], 0)});
    return s.AD(w);
}

// Overlapping Gouraud triangles over an empty frame, destination alpha
// tested (DATM 0) and the alpha test GEQUAL 0xDB failing to RGB_ONLY with
// depth written: a later triangle meets the alpha an earlier one wrote.
GifStream OverlapUnderDestinationAlpha()
{
    GifStream s;
    Setup(s, PSM_C_32, PSM_Z_16);
    s.AD({{kTEST_1, TestWord(true, 5, 0xDB, 3, true, 0, true, 1)}, {kDTHE, 1}});
    const uint32_t v[15][4] = {{0x561818ED, 0xF1, 44, 78}, {0x80394FA4, 0x21C3, 0, 97},  {0x80AD2508, 0x9E75, 21, 44},
                               {0x03356268, 0x21C3, 36, 70}, {0x728ED236, 0x6AF8, 129, 70}, {0x80BC64DF, 0x21C3, 61, 17},
                               {0x7B1565E4, 0x82AD, 22, 9}, {0x13BBFD9E, 0x21C3, 44, 27},  {0x804078C8, 0xC323, 131, 63},
                               {0x3A4BE586, 0x2E00, 36, 0}, {0x703421A9, 0x1070, 35, 117}, {0xB005DFDB, 0x21C3, 4, 128},
                               {0x80D5291C, 0x21C3, 119, 63}, {0xF1CE3F73, 0x463F, 6, 79}, {0x51434AE3, 0x21C3, 23, 113}};
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_TRIANGLELIST | 0x08}};
    for (const auto& p : v)
        w.insert(w.end(), {{kRGBAQ, p[0] | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(p[2] * 16, p[3] * 16, p[1])}});
    return s.AD(w);
}

// A dithered C_16S frame left as it is by Cd - Cd x Ad + Cd, colours
// wrapping, over a fan.
GifStream DitheredWrapKeepingCd()
{
    GifStream s;
    Setup(s, PSM_C_16S);
    s.AD({{kALPHA_1, AlphaWord(0, 0, 1, 1, 0xDB)}, {kCOLCLAMP, 0}, {kDTHE, 1}, {kDIMX, 0x68de460710c64850},
          {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 3)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)}});
    const uint32_t v[5][3] = {{131, 17, 0xc1a000}, {92, 123, 0xc1a000}, {35, 59, 0xc1a000}, {102, 0, 0xc1a000},
                              {49, 35, 0x3544400}};
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_TRIANGLEFAN | 0x48}};
    for (const auto& p : v)
        w.insert(w.end(), {{kRGBAQ, 0x74BC2DE8u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(p[0] * 16, p[1] * 16, p[2])}});
    return s.AD(w);
}

// A blend by the frame's alpha over an uploaded frame (Ad up to 255, so a
// factor up to two), one sprite: the draw is disjoint, so one copy of the
// target gives the shader every pixel's Cd.
template <uint32_t A, uint32_t B, uint32_t D> GifStream AdBlendOverAnUpload()
{
    GifStream s;
    UploadFrame(s, 11);
    Setup(s);
    s.AD({{kALPHA_1, AlphaWord(A, B, 1, D)}});
    return Sprite(s, 8, 4, 104, 90, 0x80A0C060u, 0, GS_SPRITE | 0x40);
}

// A draw that writes only depth (FBMSK all ones) under the destination
// alpha test, over an uploaded C_16S frame: the frame's alpha bit picks the
// pixels that take the depth.
template <uint32_t Datm> GifStream DepthOnlyUnderDestinationAlpha()
{
    GifStream s;
    UploadImage(s, kFrameBlock, kBw, PSM_C_16S, kSide, kSide, 12);
    Setup(s, PSM_C_16S, PSM_Z_24);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_16S, 0xFFFFFFFFu)},
          {kTEST_1, TestWord(false, 0, 0, 0, true, Datm, true, 1)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(6 * 16 + 5, 4 * 16 + 3, 0x040839)}, {kXYZ2, Xyz(120 * 16 + 9, 30 * 16, 0x040839)},
                 {kXYZ2, Xyz(40 * 16, 124 * 16 + 12, 0x040839)}});
}

// A Gouraud triangle over an uploaded frame under the destination alpha
// test and the alpha test GEQUAL 0x90 failing to RGB_ONLY (3) or FB_ONLY
// (1), depth written: the alpha test splits the draw into a colour pass and
// a depth pass, and the depth pass must test the frame's alpha as the draw
// found it.
template <uint32_t Datm, uint32_t Afail = 3> GifStream AlphaTestedDepthUnderDestinationAlpha()
{
    GifStream s;
    UploadFrame(s, 13);
    Setup(s, PSM_C_32, PSM_Z_24);
    s.AD({{kTEST_1, TestWord(true, 5, 0x90, Afail, true, Datm, true, 1)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST | 0x08}, {kRGBAQ, 0x40F0C080u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(6 * 16 + 5, 4 * 16 + 3, 0x040839)}, {kRGBAQ, 0xC0408020u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(120 * 16 + 9, 30 * 16, 0x050839)}, {kRGBAQ, 0xF020F010u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(40 * 16, 124 * 16 + 12, 0x060839)}});
}

// A Z_24 line strip writing depth that falls and rises over the whole
// range. Our Direct3D 11 device clamped depth instead of clipping it, and
// llvmpipe then interpolates line depth a few units off the OpenGL
// device's.
GifStream LineStripDepth()
{
    GifStream s;
    Setup(s, PSM_C_32, PSM_Z_24);
    const uint32_t v[6][3] = {{1283, 643, 0xD4CF3D}, {1059, 1155, 0x1051CE}, {130, 77, 0xFFF0E1},
                              {2011, 390, 0x000F12}, {77, 2003, 0x7A5A5A}, {1900, 1790, 0xE0E0E0}};
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_LINESTRIP | 0x08}};
    for (const auto& p : v)
        w.insert(w.end(), {{kRGBAQ, (0x80000000u | p[2] >> 4) | uint64_t{0x3F800000} << 32},
                           {kXYZ2, Xyz(p[0], p[1], p[2])}});
    return s.AD(w);
}

// Flat triangles over a frame of alpha 0xC1, destination alpha tested
// (DATM 1) and blended (Cs - Cd) x Ad + Cd: each pixel takes the first
// triangle over it, whose alpha 0x2B fails the test for the rest.
GifStream OverlapBlendedByAdUnderDestinationAlpha()
{
    GifStream s;
    Setup(s, PSM_C_32, PSM_Z_24);
    Sprite(s, 0, 0, kSide, kSide, 0xC18BAD63u, 0xF4B512);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, true, 1, true, 1)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_24, true)},
          {kALPHA_1, AlphaWord(0, 1, 1, 1, 0x32)}});
    const uint64_t xyz[18] = {0xbd00dc03aa084f, 0x2971a7087a043f, 0x1a882a08410696, 0x57aca9009d07e8, 0x1c8f9500990725,
                              0x1a882a053c0361, 0x1a882a03b1000c, 0x220603031005db, 0x2f53401450034,  0xa1cb3c051a01cb,
                              0x1a882a03e103f4, 0xf56f86009b0658, 0x3dad2406b7000d, 0x1a882a011a0073, 0x1a882a0215007c,
                              0x29aca9058b0438, 0x1a882a0541028b, 0x9bca8d06f40354};
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_TRIANGLELIST | 0x40}};
    for (const uint64_t v : xyz)
        w.insert(w.end(), {{kRGBAQ, 0x2BA4E814u | uint64_t{0x3F800000} << 32}, {kXYZ2, v}});
    return s.AD(w);
}

// A Gouraud fan whose triangles overlap, alpha tested GREATER 0x65 failing
// to RGB_ONLY, ALPHA's C Ad but ABE off. A device without fetch drew the
// passing pixels of every triangle, then the RGB of the failing ones, so a
// pixel an earlier triangle failed over a later one's took the earlier RGB.
GifStream RgbOnlyOverAnOverlappingFan()
{
    GifStream s;
    Setup(s);
    const uint64_t v[8][2] = {{0x459f2e70, 0xc136d0d900be07f2}, {0x81dcbd25, 0x15389c0005150091},
                              {0xf7923c6a, 0x77b900029e00a8},   {0x3709e3de, 0x15389c00043506e6},
                              {0x9a61f819, 0x58c0900000f0021},  {0x802a3f4d, 0xbc1eb84605980036},
                              {0xc706aa17, 0x15389c00004d078b}, {0x80d30f44, 0x15389c0000ec0205}};
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kTEST_1, TestWord(true, 6, 0x65, 3, false, 0, true, 1)},
                                                   {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
                                                   {kALPHA_1, AlphaWord(0, 1, 1, 1, 0x8F)},
                                                   {kPRIM, GS_TRIANGLEFAN | 0x08}};
    for (const auto& p : v)
        w.insert(w.end(), {{kRGBAQ, p[0] | uint64_t{0x3F800000} << 32}, {kXYZ2, p[1]}});
    return s.AD(w);
}

// A fan over an uploaded frame that winds on past a full turn round its
// centre, Cd - Cs x FIX with colours wrapping: through copies the shader
// blends from a copy per batch of primitives that do not overlap, and the
// fan's third triangle, over its first, went into the first's batch.
GifStream FanWindingPastAFullTurn()
{
    GifStream s;
    UploadFrame(s, 14);
    Setup(s);
    s.AD({{kALPHA_1, AlphaWord(1, 0, 2, 2, 0x8B)}, {kCOLCLAMP, 0}});
    const int xy[8][2] = {{47, 92}, {97, 52}, {0, 134}, {133, 4}, {59, 112}, {131, 31}, {118, 132}, {77, 93}};
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_TRIANGLEFAN | 0x40},
                                                   {kRGBAQ, 0x80C06030u | uint64_t{0x3F800000} << 32}};
    for (const auto& v : xy)
        w.push_back({kXYZ2, Xyz(v[0] * 16, v[1] * 16, 0)});
    return s.AD(w);
}

// A textured Gouraud strip whose triangles overlap, alpha tested GREATER
// 0x8E failing to ZB_ONLY, depth tested ALWAYS and written. A device without
// fetch drew the passing pixels' colour and depth, then the failing ones'
// depth, so a pixel an earlier triangle failed over a later one's took the
// earlier depth.
GifStream DepthOnlyFailuresOverAnOverlappingStrip()
{
    GifStream s;
    Setup(s, PSM_C_16, PSM_Z_24);
    const uint64_t v[7][3] = {{0x3fe80000808b2b04, 0x4009c0003fe80000, 0x1eef7500d00320},
                              {0x3ff800005df6f334, 0x403ce800400a8800, 0x9081c206700000},
                              {0x401c0000e6ca5672, 0x4006100040013000, 0xaf4b28085005e0},
                              {0x3f800000473a5029, 0x3ed400003f040000, 0xc1f1500000730},
                              {0x3f800000e0c7ce70, 0x3efc00003f6a0000, 0x1b615e02b002f0},
                              {0x4016000080ac6785, 0x407744003ed7a000, 0x711ec302e00410},
                              {0x3fb80000bc7a79ce, 0x40232800402bc800, 0x5a7d3806c001e0}};
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kTEST_1, TestWord(true, 6, 0x8E, 2, false, 0, true, 1)},
                                                   {kALPHA_1, AlphaWord(0, 2, 1, 2)},
                                                   {kTEX0_1, 0x9dc108000},
                                                   {kTEX1_1, 0x60},
                                                   {kCLAMP_1, 1},
                                                   {kPRIM, GS_TRIANGLESTRIP | 0x08 | 0x10 | 0x40}};
    for (const auto& p : v)
        w.insert(w.end(), {{kRGBAQ, p[0]}, {kST, p[1]}, {kXYZ2, p[2]}});
    return s.AD(w);
}

const DeviceCase kDeviceCases[] = {
    // (0 - Cd) x F + Cs, (Cd - 0) x F + Cs: Cd x F in the first pass.
    {"twoPassMinusCdFPlusCsOverDepth", TwoPassBlendOverDepth<2, 1, 0>},
    {"twoPassCdFPlusCsOverDepth", TwoPassBlendOverDepth<1, 2, 0>},
    // (Cs - Cd) x F + 0, + Cd, and (Cd - Cs) x F + Cs: the mixes split in two.
    {"twoPassCsMinusCdFOverDepth", TwoPassBlendOverDepth<0, 1, 2>},
    {"twoPassCsMinusCdFPlusCdOverDepth", TwoPassBlendOverDepth<0, 1, 1>},
    {"twoPassCdMinusCsFPlusCsOverDepth", TwoPassBlendOverDepth<1, 0, 0>},
    // (Cd - Cs) x F, (Cs - Cd) x As, Cd - Cs x F: the unit subtracts.
    {"wrapCdMinusCsFixOverlapping", WrappingOverlap<1, 0, 2, 2>},
    {"wrapCsMinusCdAsOverlapping", WrappingOverlap<0, 1, 0, 2>},
    {"wrapCdMinusCsFixAccumulated", WrappingOverlap<2, 0, 2, 1>},
    // (Cs - Cd) x As + Cd, As above one: the unit's factors stop at one.
    {"wrapMixAsAboveOneOverlapping", WrappingOverlap<0, 1, 0, 1>},
    {"wrapMixFixAboveOneOverlapping", WrappingOverlap<0, 1, 2, 1>},
    {"fanDoublingByAd", FanDoublingByAd},
    {"overlapUnderDestinationAlpha", OverlapUnderDestinationAlpha, PSM_C_32, PSM_Z_16},
    {"ditheredWrapKeepingCd", DitheredWrapKeepingCd, PSM_C_16S},
    // Cs x F + Cd adds: the clip texture holds it.
    {"wrapCsFixPlusCdOverlapping", WrappingOverlap<0, 2, 2, 1>},
    // (Cs - Cd) x Ad, Cs x Ad + Cd: the unit's Ad stops at one.
    {"csMinusCdByAdOverAnUpload", AdBlendOverAnUpload<0, 1, 2>},
    {"csByAdPlusCdOverAnUpload", AdBlendOverAnUpload<0, 2, 1>},
    {"depthOnlyUnderDestinationAlpha0", DepthOnlyUnderDestinationAlpha<0>, PSM_C_16S, PSM_Z_24},
    {"depthOnlyUnderDestinationAlpha1", DepthOnlyUnderDestinationAlpha<1>, PSM_C_16S, PSM_Z_24},
    {"alphaTestedDepthUnderDestinationAlpha0", AlphaTestedDepthUnderDestinationAlpha<0>, PSM_C_32, PSM_Z_24},
    {"alphaTestedDepthUnderDestinationAlpha1", AlphaTestedDepthUnderDestinationAlpha<1>, PSM_C_32, PSM_Z_24},
    {"frameOnlyAlphaTestedDepthUnderDestinationAlpha",
     AlphaTestedDepthUnderDestinationAlpha<0, 1>, PSM_C_32, PSM_Z_24},
    // Cd x As + Cd, As at most one: the unit doubles Cd in the clip texture.
    {"wrapCdAsPlusCdOverlapping", WrappingOverlap<1, 2, 0, 1, 0x60C06030u>},
    {"wrapCdAsPlusCdOverlapping16", WrappingOverlap<1, 2, 0, 1, 0x60C06030u, PSM_C_16>, PSM_C_16},
    // Depth clipped, not clamped, on every device.
    {"lineStripDepth", LineStripDepth, PSM_C_32, PSM_Z_24},
    {"overlapBlendedByAdUnderDestinationAlpha", OverlapBlendedByAdUnderDestinationAlpha, PSM_C_32, PSM_Z_24},
    {"rgbOnlyOverAnOverlappingFan", RgbOnlyOverAnOverlappingFan},
    {"fanWindingPastAFullTurn", FanWindingPastAFullTurn},
    {"depthOnlyFailuresOverAnOverlappingStrip", DepthOnlyFailuresOverAnOverlappingStrip, PSM_C_16, PSM_Z_24},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceFeatureTest, testing::ValuesIn(kDeviceCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

// ---- Textures in mixed scenes ----

// A cleared C_16S frame with an upload into it, read as a C_16S texture
// (bilinear, repeat across, down `clampV`, a region of rows 48 to 51) into a
// C_16 frame 2 by a sprite whose U and V fall.
GifStream FrameSixteenSInARegion(uint64_t clampV)
{
    GifStream s;
    Setup(s, PSM_C_16S, PSM_Z_16);
    Sprite(s, 0, 0, kSide, kSide, 0x6A061FE2u, 0x6898);
    UploadAt(s, kFrameBlock, kBw, PSM_C_16S, 24, 32, 80, 104, 31);
    return s.AD({{kFRAME_2, Frame(kFrame2Block / 32, kBw, PSM_C_16)}, {kSCISSOR_2, Scissor(0, kSide - 1, 0, kSide - 1)},
                 {kXYOFFSET_2, 0}, {kTEST_2, TestWord(false, 0, 0, 0, false, 0, true, 1)},
                 {0x4F /* ZBUF_2 */, ZbufWord(kDepthBlock / 32, PSM_Z_16, false)},
                 {kTEX0_2, swtest::Tex0(kFrameBlock, kBw, PSM_C_16S, 7, 7, 0, 1)}, {0x15 /* TEX1_2 */, 0x60},
                 {0x09 /* CLAMP_2 */, clampV}, {kTEXFLUSH, 0},
                 {kPRIM, GS_SPRITE | 0x318}, {kRGBAQ, 0xFE02A264u | uint64_t{0x3F800000} << 32},
                 {kUV, uint64_t{246 * 16} | uint64_t{163 * 16} << 16}, {kXYZ2, Xyz(74 * 16, 3 * 16, 0)},
                 {kRGBAQ, 0x803EEFC3u | uint64_t{0x3F800000} << 32},
                 {kUV, uint64_t{204 * 16} | uint64_t{111 * 16} << 16}, {kXYZ2, Xyz(109 * 16, 38 * 16, 0)}});
}

// A C_32 frame 96 rows tall (a clear of 128 x 96, then an upload into it),
// read as a 128 x 128 texture by a region repeat whose fix shares a bit with
// its mask (rows 66 to 79, which the shader masks) into frame 2.
GifStream RegionRepeatOfAShortFrame()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, 96, 0x40302010u);
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 40, 56, 88, 40, 51);
    return s.AD({{kFRAME_2, Frame(kFrame2Block / 32, kBw, PSM_C_32)}, {kSCISSOR_2, Scissor(0, kSide - 1, 0, kSide - 1)},
                 {kXYOFFSET_2, 0}, {kTEST_2, TestWord(false, 0, 0, 0, false, 0, true, 1)},
                 {0x4F /* ZBUF_2 */, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
                 {kTEX0_2, swtest::Tex0(kFrameBlock, kBw, PSM_C_32, 7, 7, 0, 1)}, {0x15 /* TEX1_2 */, 0},
                 {0x09 /* CLAMP_2 */, 3 << 2 | uint64_t{15} << 24 | uint64_t{66} << 34}, {kTEXFLUSH, 0},
                 {kPRIM, GS_SPRITE | 0x310}, {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32}, {kUV, 0},
                 {kXYZ2, Xyz(0, 0, 0)}, {kUV, uint64_t{kSide * 16} | uint64_t{kSide * 16} << 16},
                 {kXYZ2, Xyz(kSide * 16, kSide * 16, 0)}});
}

struct MixedTextureCase {
    const char* name;
    GifStream (*build)();
    uint32_t framePsm = PSM_C_32, frame2Psm = PSM_C_32;
};

void PrintTo(const MixedTextureCase& c, std::ostream* os) { *os << c.name; }

class MixedTextureTest : public StreamDifferential, public testing::WithParamInterface<MixedTextureCase> {};

// What random mixed scenes got wrong in texturing, shrunk: both devices
// within one step of the software renderer on every pixel.
TEST_P(MixedTextureTest, SamplesWhatTheGSSamples)
{
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, GetParam().framePsm, kSide, kSide},
                     {"frame 2", kFrame2Block, kBw, GetParam().frame2Psm, kSide, kSide}};
    OnBothDevices(GetParam().build(), scene, [](const Outcome& o) {
        EXPECT_EQ(o.steps, 0u) << o.first;
        return o.steps == 0;
    });
}

const MixedTextureCase kMixedTextureCases[] = {
    // A new source read from the frame target: its region counts from the
    // target's origin, the rows are the shader's to pick.
    {"regionRepeatOfAFrameAfterAnUpload", [] { return FrameSixteenSInARegion(3 << 2 | uint64_t{3} << 24 | uint64_t{48} << 34); },
     PSM_C_16S, PSM_C_16},
    // Texels a region masks count in the source's size, which a target
    // shorter than the texture has otherwise.
    {"regionRepeatOfAFrameShorterThanTheTexture", RegionRepeatOfAShortFrame},
};

INSTANTIATE_TEST_SUITE_P(Cases, MixedTextureTest, testing::ValuesIn(kMixedTextureCases),
                         [](const testing::TestParamInfo<MixedTextureCase>& i) { return std::string(i.param.name); });

// ---- Mixed draw state: blends, 16-bit frames, masks and tests over what
// earlier draws and uploads left ----

// A drawn frame, then a sprite past its right edge under a scissor that
// lets it: the GS puts the columns beyond the width in the next page row.
GifStream SpritePastTheRightEdge()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x80204080u);
    s.AD({{kSCISSOR_1, Scissor(0, 143, 0, kSide - 1)}});
    return Sprite(s, 100, 10, 144, 40, 0x80C06030u);
}

// The same past the edge with a blend that reads the frame and a depth test
// that passes where the first sprite's depth is lower (frame and depth both
// wrap into the next page row).
GifStream BlendedDepthTestedPastTheRightEdge()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x80204080u, 0x3000);
    Sprite(s, 0, 48, 64, 64, 0x20F0F0F0u, 0x1000);
    s.AD({{kSCISSOR_1, Scissor(0, 140, 0, kSide - 1)}, {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 3)},
          {kALPHA_1, AlphaWord(0, 1, 0, 1)}});
    return Sprite(s, 90, 6, 150, 36, 0x60C06030u, 0x2000, GS_SPRITE | 0x40);
}

// A Gouraud triangle whose alpha falls from 128 towards one corner, with
// FBA: the GS truncates the interpolated alpha, so pixels just below 128
// write 0xFF, those on 128 write 0x80.
// Blend: A | B << 2 | C << 4 | D << 6.
template <uint32_t Pabe, uint32_t Abe, uint32_t Blend> GifStream FbaOverGouraudAlpha()
{
    GifStream s;
    Setup(s);
    s.AD({{kFBA_1, 1}, {kPABE, Pabe}, {kALPHA_1, Blend}, {kPRIM, GS_TRIANGLELIST | 0x08 | Abe << 6},
          {kRGBAQ, 0x80A5B7C8u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(98 * 16, 90 * 16, 0)},
          {kRGBAQ, 0x8078329Fu | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(43 * 16, 0, 0)},
          {kRGBAQ, 0x09F7BFE9u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(127 * 16, 3 * 16, 0)}});
    return s;
}

// A 16-bit frame drawn, then a dithered draw under a frame mask that keeps
// some bits of the frame; the blend (Cs - Cd) x As + Cd with As 128 leaves
// Cs. A sprite, or a triangle of Gouraud colour.
template <uint32_t Psm, uint32_t Fbmsk, uint32_t Prim = GS_SPRITE> GifStream DitherUnderAFrameMask()
{
    GifStream s;
    Setup(s, Psm);
    Sprite(s, 0, 0, kSide, kSide, 0x80204080u);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, Psm, Fbmsk)}, {kDTHE, 1}, {kDIMX, 0x38809FBF66166DE4u},
          {kALPHA_1, AlphaWord(0, 1, 0, 1)},
          {kPRIM, Prim}, {kRGBAQ, 0x80302010u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(8 * 16, 8 * 16, 0)},
          {kRGBAQ, 0x80F0E0D0u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(120 * 16, 120 * 16, 0)},
          {kRGBAQ, 0x80F0E0D0u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(8 * 16, 120 * 16, 0)}});
    return s;
}

// A clear of a 16-bit buffer, then an image over all of it but the last
// eight columns, half a block: those keep the clear.
template <uint32_t Psm> GifStream UploadShortOfTheLastBlockColumn()
{
    GifStream s;
    Setup(s, Psm == PSM_Z_16 ? PSM_C_32 : Psm, PSM_Z_16);
    Sprite(s, 0, 0, kSide, kSide, 0x40302010u, 0xADB3);
    return UploadAt(s, Psm == PSM_Z_16 ? kDepthBlock : kFrameBlock, kBw, Psm, 0, 0, 120, kSide, 16);
}

// An image uploaded into the frame (alpha bits mixed), then a triangle
// under the destination alpha test whose alpha test fails to the frame
// only, writing depth: depth only where both tests pass.
template <uint32_t Ate, uint32_t Zpsm> GifStream AlphaTestedDepthUnderDate()
{
    GifStream s;
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 8, 48, 56, 16, 21);
    Setup(s, PSM_C_32, Zpsm);
    s.AD({{kTEST_1, TestWord(Ate != 0, 2, 0xF1, 1, true, 0, true, 1)}, {kPRIM, GS_TRIANGLELIST | 0x08},
          {kRGBAQ, 0x490FEB11u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(59 * 16, 45 * 16, 0xFF6F)},
          {kRGBAQ, 0xF23E83E8u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(32 * 16, 21 * 16, 0xFF6F)},
          {kRGBAQ, 0x8095C69Eu | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(18 * 16, 76 * 16, 0x91)}});
    return s;
}

const TargetMemoryCase kMixedStateCases[] = {
    {"alphaTestedDepthUnderDate", AlphaTestedDepthUnderDate<1, PSM_Z_16S>, PSM_C_32, PSM_Z_16S},
    {"alphaTestedDepthUnderDateZ32", AlphaTestedDepthUnderDate<1, PSM_Z_32>, PSM_C_32, PSM_Z_32},
    {"depthUnderDate", AlphaTestedDepthUnderDate<0, PSM_Z_16S>, PSM_C_32, PSM_Z_16S},
    {"uploadShortOfTheLastBlockColumnZ16", UploadShortOfTheLastBlockColumn<PSM_Z_16>, PSM_C_32, PSM_Z_16},
    {"uploadShortOfTheLastBlockColumnC16", UploadShortOfTheLastBlockColumn<PSM_C_16>, PSM_C_16, PSM_Z_16},
    // Dither reaches every pixel of a 16-bit frame, a flat sprite's too
    // (one the software renderer could fill), also where a frame mask keeps
    // the low bit of a channel.
    {"ditheredSpriteUnderAFrameMask", DitherUnderAFrameMask<PSM_C_16, 0x9CD524D8u>, PSM_C_16},
    {"ditheredSpriteUnderALowBitMask", DitherUnderAFrameMask<PSM_C_16S, 0x80080808u>, PSM_C_16S},
    {"ditheredSpriteBlendedAsItIs", DitherUnderAFrameMask<PSM_C_16, 0x8u, GS_SPRITE | 0x48>, PSM_C_16},
    {"ditheredTriangleUnderALowBitMask", DitherUnderAFrameMask<PSM_C_16, 0x8u, GS_TRIANGLELIST | 0x08>, PSM_C_16},
    // Points a quarter and three sixteenths past a pixel, into a fresh
    // frame, are on it: the draw rectangle (the new target's drawn area)
    // rounded its near edges up to the next pixel.
    {"pointsAQuarterPastTheirPixel",
     [] {
         GifStream s;
         Setup(s);
         return s.AD({{kPRIM, GS_POINTLIST}, {kRGBAQ, 0x968B40C8u | uint64_t{0x3F800000} << 32},
                      {kXYZ2, Xyz(18 * 16 + 4, 70 * 16, 0)}, {kXYZ2, Xyz(112 * 16 + 10, 46 * 16 + 3, 0)},
                      {kXYZ2, Xyz(60 * 16 + 7, 100 * 16 + 9, 0)}});
     },
     PSM_C_32},
    {"fbaOverGouraudAlphaPabe", FbaOverGouraudAlpha<1, 1, 0x90>, PSM_C_32},
    {"fbaOverGouraudAlphaBlended", FbaOverGouraudAlpha<0, 1, 0x44>, PSM_C_32},
    {"fbaOverGouraudAlphaUnblended", FbaOverGouraudAlpha<0, 0, 0>, PSM_C_32},
    {"spritePastTheRightEdge", SpritePastTheRightEdge, PSM_C_32},
    {"blendedDepthTestedPastTheRightEdge", BlendedDepthTestedPastTheRightEdge, PSM_C_32},
};

INSTANTIATE_TEST_SUITE_P(MixedState, TargetMemoryTest, testing::ValuesIn(kMixedStateCases),
                         [](const testing::TestParamInfo<TargetMemoryCase>& i) { return std::string(i.param.name); });


// Whether a stream draws an AA1 line or triangle: a PRIM write by A+D with
// AA1 set and a type from lines to fans (the scenes write PRIM no other way).
bool DrawsAntialiased(const GifStream& s)
{
    bool found = false;
    ForEachWrite(
        s.bytes,
        [&](uint8_t reg, uint64_t value) {
            const uint32_t type = value & 7;
            found |= reg == kPRIM && (value & 0x80) && type >= GS_LINELIST && type <= GS_TRIANGLEFAN;
        },
        [](uint32_t) {});
    return found;
}

uint64_t EnvNumber(const char* name, uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

// LYR_STREAMS_SEED, _FIRST, _COUNT, _TARGETS ("gl,d3d11,cpu"), _ACCURACY
// (BlendingAccuracy), _SHRINK (failing scenes to shrink per target),
// _INTEGER (1: vertices on whole pixels only), _SPRITES (1: sprites only),
// _PLAIN_SAMPLING (1: textures texel for texel), _NO_Z32 (1: Z_24 for Z_32),
// _SINGLE (1: single draws), _PRIMS ("triangle,sprite": the PRIM types drawn),
// _FEATURE ("textured": every single draw's one feature, "plain state" for none),
// _NO_CPU_RULES (1: none of what the CPU back end draws by rules of its own),
// _PIXELS (N: the packets and first N differing pixels of every inexact scene),
// _EXACT_DEPTH (0: triangle depth from the float interpolant), _EDGE_COVERAGE
// (0: AA1 lines and triangles drawn as plain ones; by default with coverage
// alpha, `EdgeCoverageAlpha`), _GL_COPIES (1:
// the OpenGL device reads its targets through copies, no barriers),
// _NO_AA1 (1: AA1 lines and triangles drawn as plain ones), _SHRINK_AA1 (1:
// shrunk scenes keep an AA1 line or triangle draw). One
// "feature" line per feature bit, one "scene" line per scene and target, one
// "shrunk" line per shrunk scene.
TEST_F(StreamDifferential, DISABLED_Campaign)
{
    const uint64_t seed = EnvNumber("LYR_STREAMS_SEED", 1), first = EnvNumber("LYR_STREAMS_FIRST", 0);
    const uint64_t count = EnvNumber("LYR_STREAMS_COUNT", 100);
    ActiveGSConfig.BlendingAccuracy = uint8_t(EnvNumber("LYR_STREAMS_ACCURACY", ActiveGSConfig.BlendingAccuracy));
    ActiveGSConfig.setOption(GSOptionExactDepth, EnvNumber("LYR_STREAMS_EXACT_DEPTH", 1) != 0);
    glCopies = EnvNumber("LYR_STREAMS_GL_COPIES", 0) != 0;
    ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha,
                             EnvNumber("LYR_STREAMS_EDGE_COVERAGE", ActiveGSConfig.EdgeCoverageAlpha()) != 0);
    size_t shrinkLeft = EnvNumber("LYR_STREAMS_SHRINK", 0);
    size_t shrinkVsGlLeft = EnvNumber("LYR_STREAMS_SHRINK_VS_GL", 0);
    const size_t pixels = EnvNumber("LYR_STREAMS_PIXELS", 0);
    vsGlPixels = pixels;
    Options options;
    options.singleDraw = EnvNumber("LYR_STREAMS_SINGLE", 0) != 0;
    if (const char* prims = std::getenv("LYR_STREAMS_PRIMS"); prims && *prims) {
        options.prims = PrimMask(prims);
        ASSERT_NE(options.prims, 0u) << "LYR_STREAMS_PRIMS: unknown type in " << prims;
    }
    options.integerCoords = EnvNumber("LYR_STREAMS_INTEGER", 0) != 0;
    options.spritesOnly = EnvNumber("LYR_STREAMS_SPRITES", 0) != 0;
    options.withoutCpuOwnRules = EnvNumber("LYR_STREAMS_NO_CPU_RULES", 0) != 0;
    options.plainSampling = EnvNumber("LYR_STREAMS_PLAIN_SAMPLING", 0) != 0;
    options.depthWithin24Bits = EnvNumber("LYR_STREAMS_NO_Z32", 0) != 0;
    options.noAA1 = EnvNumber("LYR_STREAMS_NO_AA1", 0) != 0;
    options.fullDepthWords = EnvNumber("LYR_STREAMS_FULL_DEPTH_WORDS", 0) != 0;
    if (const char* feature = std::getenv("LYR_STREAMS_FEATURE"); feature && *feature) {
        uint32_t f = 0;
        while (f < kFeatureCount && std::string(FeatureName(f)) != feature)
            f++;
        ASSERT_LT(f, uint32_t{kFeatureCount}) << "LYR_STREAMS_FEATURE: unknown feature " << feature;
        options.singleFeature = static_cast<Feature>(f);
    }
    glCopies = EnvNumber("LYR_STREAMS_GL_COPIES", 0) != 0;
    const bool shrinkKeepsAA1 = EnvNumber("LYR_STREAMS_SHRINK_AA1", 0) != 0;
    const char* names = std::getenv("LYR_STREAMS_TARGETS");
    const std::string list = names ? names : "gl,d3d11,cpu";
    std::vector<Target> targets;
    for (Target t : {Target::OpenGL, Target::Direct3D11, Target::CpuBackEnd})
        if (list.find(TargetName(t)) != std::string::npos)
            targets.push_back(t);
    for (uint32_t f = 0; f < kFeatureCount; f++)
        std::printf("feature\t%u\t%s\n", f, FeatureName(f));
    std::map<Target, size_t> shrunk;
    RunAll(seed, first, count, targets,
           [&](Target t, uint64_t i, const Scene& scene, const Outcome& o, int failures, const Outcome* vsGl) {
               std::printf("scene\t%s\t%llu\t%llu\t%zu\t%zu\t%d\t%d\t%llx\t%d\t%d\n", TargetName(t),
                           static_cast<unsigned long long>(seed), static_cast<unsigned long long>(i), o.drawn,
                           o.beyond, int(o.exact), int(o.Differs()),
                           static_cast<unsigned long long>(scene.Features()), failures,
                           vsGl ? int(vsGl->steps == 0) : -1);
               std::fflush(stdout);
               if (pixels && !o.exact) {
                   const GifStream s = scene.Stream();
                   for (size_t p = 0; p < scene.packets.size(); p++)
                       std::printf("  packet %zu: %s\n", p, Describe(scene.packets[p]).c_str());
                   PrintDifferingPixels(RunSoftware(s), Run(t, s), scene, pixels);
               }
               if (vsGl && vsGl->steps && shrinkVsGlLeft) {
                   // The two devices against each other: each try draws on both.
                   shrinkVsGlLeft--;
                   auto both = [&](const GifStream& s, size_t print = 0) {
                       Use(Target::OpenGL);
                       const Memory a = Run(Target::OpenGL, s);
                       Use(Target::Direct3D11);
                       const Memory b = Run(Target::Direct3D11, s);
                       if (print)
                           PrintDifferingPixels(a, b, scene, print);
                       return Compare(BufferBytes(a), BufferBytes(b), scene, false);
                   };
                   const std::vector<bool> keep = Shrink(scene, [&](const GifStream& s) {
                       return (!shrinkKeepsAA1 || DrawsAntialiased(s)) && both(s).steps > 0;
                   });
                   const Outcome small = both(scene.Stream(keep));
                   std::printf("shrunk\tvs-gl\t%llu\t%llu\t%zu of %zu packets\t%zu pixels beyond one step: %s\n",
                               static_cast<unsigned long long>(seed), static_cast<unsigned long long>(i),
                               size_t(std::count(keep.begin(), keep.end(), true)), keep.size(), small.steps,
                               small.first.c_str());
                   for (size_t p = 0; p < keep.size(); p++)
                       if (keep[p])
                           std::printf("  packet %zu: %s\n", p, Describe(scene.packets[p]).c_str());
                   // Direct3D 11's pixels, "reference" OpenGL's.
                   if (pixels)
                       both(scene.Stream(keep), pixels);
                   std::fflush(stdout);
               }
               if (!o.Differs() || shrunk[t] >= shrinkLeft)
                   return;
               if (shrinkKeepsAA1 && !DrawsAntialiased(scene.Stream()))
                   return;
               shrunk[t]++;
               const std::vector<bool> keep = Shrink(scene, [&](const GifStream& s) {
                   return (!shrinkKeepsAA1 || DrawsAntialiased(s)) && Compare(RunSoftware(s), Run(t, s), scene).Differs();
               });
               const Outcome small = Compare(RunSoftware(scene.Stream(keep)), Run(t, scene.Stream(keep)), scene);
               std::printf("shrunk\t%s\t%llu\t%llu\t%zu of %zu packets\t%zu of %zu pixels: %s\n", TargetName(t),
                           static_cast<unsigned long long>(seed), static_cast<unsigned long long>(i),
                           size_t(std::count(keep.begin(), keep.end(), true)), keep.size(), small.beyond,
                           small.drawn, small.first.c_str());
               for (size_t p = 0; p < keep.size(); p++)
                   if (keep[p])
                       std::printf("  packet %zu: %s\n", p, Describe(scene.packets[p]).c_str());
               // The shrunk stream's own pixels, the device's first.
               if (pixels)
                   PrintDifferingPixels(RunSoftware(scene.Stream(keep)), Run(t, scene.Stream(keep)), scene, pixels);
               std::fflush(stdout);
           },
           options);
}

// ---- Lines: the pixels of the GS's walk ----

struct LineVertex {
    uint32_t x, y;  // 12.4
    uint32_t z;
    uint32_t rgba;
};

// A frame and a depth of `depthPsm` cleared to `clearZ`, then lines of
// `prim` tested with `ztst`, depth written unless `zmsk`, the frame under
// the mask `fbmsk`.
GifStream DepthLines(uint64_t prim, uint32_t depthPsm, std::initializer_list<LineVertex> v, uint32_t ztst, bool zmsk,
                     uint32_t clearZ = 0, uint32_t fbmsk = 0)
{
    GifStream s;
    Setup(s, PSM_C_32, depthPsm);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u, clearZ);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_32, fbmsk)},
          {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, ztst)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, depthPsm, zmsk)}});
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, prim}};
    for (const LineVertex& p : v) {
        w.push_back({kRGBAQ, p.rgba | uint64_t{0x3F800000} << 32});
        w.push_back({kXYZ2, Xyz(p.x, p.y, p.z)});
    }
    return s.AD(w);
}

// The same over Z_32, depth not written.
GifStream Lines(uint64_t prim, std::initializer_list<LineVertex> v, uint32_t ztst = 1, uint32_t clearZ = 0)
{
    return DepthLines(prim, PSM_Z_32, v, ztst, true, clearZ);
}

GifStream FlatLine(uint64_t prim, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    return Lines(prim, {{x0, y0, 0, 0x80C0A080u}, {x1, y1, 0, 0x80C0A080u}});
}

// Lines of `prim` (Gouraud with IIP) over a cleared C_32 frame without
// depth, blended by `alpha` with COLCLAMP `colclamp`.
GifStream BlendedLines(uint64_t prim, uint64_t alpha, uint32_t colclamp, std::initializer_list<LineVertex> v)
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 1)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
          {kALPHA_1, alpha}, {kCOLCLAMP, colclamp}});
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, prim | 0x40}};
    for (const LineVertex& p : v) {
        w.push_back({kRGBAQ, p.rgba | uint64_t{0x3F800000} << 32});
        w.push_back({kXYZ2, Xyz(p.x, p.y, p.z)});
    }
    return s.AD(w);
}

struct TexturedLineVertex {
    uint32_t x, y;  // 12.4
    float s, t, q;
    uint32_t rgba = 0x80808080u;
};

// An 8 x 8 random C_32 texture sampled by STQ (nearest, TFX `tfx`) along
// lines of `prim` over a cleared C_32 frame.
GifStream TexturedLines(uint64_t prim, std::initializer_list<TexturedLineVertex> v, uint32_t tfx = 1)
{
    GifStream s;
    UploadRandomImage(s, 0x1000, 1, 8, 8, 7);
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u);
    s.AD({{kTEX0_1, swtest::Tex0(0x1000, 1, PSM_C_32, 3, 3, 1, tfx)}, {kTEX1_1, 0}, {kCLAMP_1, 0}, {kTEXFLUSH, 0}});
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, prim | 0x10}};
    for (const TexturedLineVertex& p : v) {
        w.push_back({kRGBAQ, p.rgba | uint64_t{std::bit_cast<uint32_t>(p.q)} << 32});
        w.push_back({kST, swtest::St(p.s, p.t)});
        w.push_back({kXYZ2, Xyz(p.x, p.y, 0)});
    }
    return s.AD(w);
}

struct UvLineVertex {
    uint32_t x, y;  // 12.4
    uint32_t u, v;  // 10.4
};

// A 16 x 16 random C_32 texture sampled by UV (bilinear when asked, REPEAT)
// along a line list over a cleared C_32 frame.
GifStream UvLines(bool bilinear, const std::vector<UvLineVertex>& v)
{
    GifStream s;
    UploadRandomImage(s, 0x1000, 1, 16, 16, 11);
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u);
    s.AD({{kTEX0_1, swtest::Tex0(0x1000, 1, PSM_C_32, 4, 4, 1, 1)}, {kTEX1_1, bilinear ? 0x60u : 0u}, {kCLAMP_1, 0},
          {kTEXFLUSH, 0}});
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_LINELIST | 0x110}, {kRGBAQ, 0x80808080u}};
    for (const UvLineVertex& p : v) {
        w.push_back({kUV, p.u | uint64_t{p.v} << 16});
        w.push_back({kXYZ2, Xyz(p.x, p.y, 0)});
    }
    return s.AD(w);
}

struct LineCase {
    const char* name;
    GifStream (*build)();
    bool edgeCoverage;  // AA1 drawn with coverage alpha
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineWalkTest : public StreamDifferential, public testing::WithParamInterface<LineCase> {};

// Both devices leave GS memory exactly as the software renderer does: the
// walk's pixels, each of the GS's colour and depth.
TEST_P(LineWalkTest, DrawsTheGSPixels)
{
    ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, GetParam().edgeCoverage);
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide},
                     {"depth", kDepthBlock, kBw, PSM_Z_32, kSide, kSide}};
    OnBothDevices(GetParam().build(), scene, [](const Outcome& o) {
        EXPECT_TRUE(o.exact) << o.drawn << " pixels drawn, " << o.beyond << " beyond 8: " << o.first;
        return o.exact;
    });
}

const LineCase kLineCases[] = {
    // The first end at (92.4375, 68.1875) lies inside the diamond of pixel
    // (92, 68), so the walk starts there; the device's line started at
    // (93, 68).
    {"endPixelInsideItsDiamond", [] { return FlatLine(GS_LINESTRIP, 0x5C7, 0x443, 0x71A, 0x001); }, false},
    // At row 16 the line is at x 4.4996, which the walk rounds down; the
    // device's line, moved down and right by the tie-breaking nudge, took
    // pixel 5.
    {"minorCoordinateJustShortOfHalfWay", [] { return FlatLine(GS_LINESTRIP, 0x008, 0x00D, 0x18E, 0x5D6); }, false},
    // A shallow line whose error term, kept in 1/512 pixel, puts two steps
    // on the other row than the exact slope would.
    {"errorTermOfAShallowLine", [] { return FlatLine(GS_LINESTRIP, 0x00F, 0x67C, 0x63D, 0x586); }, false},
    // A line whose depth falls from 0x06E3D700 to 0x00085E00 under GEQUAL
    // against 0x00515200, so its last two rows fail: the band drawn around
    // an antialiased line clamped the depth of its corners past the end to
    // zero, which raised the depth of those rows above the clear.
    {"aa1DepthPastTheEnd",
     [] {
         return Lines(GS_LINESTRIP | 0x80, {{0x310, 0x0F0, 0x06E3D700, 0x80C0A080u}, {0x390, 0x430, 0x00085E00, 0x80C0A080u}},
                      2, 0x00515200);
     },
     true},
    // The same line plain, drawn as such a band.
    {"depthPastTheEnd",
     [] {
         return Lines(GS_LINESTRIP, {{0x310, 0x0F0, 0x06E3D700, 0x80C0A080u}, {0x390, 0x430, 0x00085E00, 0x80C0A080u}},
                      2, 0x00515200);
     },
     false},
    // The same lines ending at depth 0 against a clear of 0, which every
    // pixel of the walk passes: a band's depth past the end lies below zero,
    // where the GS would clamp it to 0 and draw.
    {"depthPastTheEndAtZero",
     [] {
         return Lines(GS_LINESTRIP, {{0x310, 0x0F0, 0x06E3D700, 0x80C0A080u}, {0x390, 0x430, 0, 0x80C0A080u}}, 2, 0);
     },
     false},
    {"aa1DepthPastTheEndAtZero",
     [] {
         return Lines(GS_LINESTRIP | 0x80, {{0x310, 0x0F0, 0x06E3D700, 0x80C0A080u}, {0x390, 0x430, 0, 0x80C0A080u}},
                      2, 0);
     },
     true},
    // A line from (40.0625, 87.9375) at depth 0x1CA1, rising steeply: the
    // walk's first pixel, (40, 88), lies a little behind the first end,
    // where the band's depth falls below zero and the GS's is the end's.
    // The device clipped the band there and lost the pixel, plain or AA1.
    {"firstPixelBeforeADepthNearZero",
     [] { return Lines(GS_LINESTRIP, {{0x281, 0x57F, 0x1CA1, 0x88861352u}, {0x000, 0x1D3, 0x7FCFB8, 0x88861352u}}); },
     false},
    {"aa1FirstPixelBeforeADepthNearZero",
     [] { return Lines(GS_LINESTRIP | 0x80, {{0x281, 0x57F, 0x1CA1, 0x88861352u}, {0x000, 0x1D3, 0x7FCFB8, 0x88861352u}}); },
     true},
    // A line into a fresh frame and depth from x 51.125: the walk starts in
    // column 51, which the draw rectangle (the targets' drawn area) began
    // after, so its first pixel never reached GS memory.
    {"firstPixelBelowTheSmallestCoordinate",
     [] {
         GifStream s;
         Setup(s).AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 1)}});
         return s.AD({{kPRIM, GS_LINELIST}, {kRGBAQ, 0x80C0A080u | uint64_t{0x3F800000} << 32},
                      {kXYZ2, Xyz(0x332, 0x23F, 0x100000)}, {kXYZ2, Xyz(0x6A0, 0x64D, 0x100000)}});
     },
     false},
    // A Gouraud line whose alpha crosses AREF under LESS with AFAIL
    // RGB_ONLY: its second pass (colour where the test fails) drew the
    // whole band, colour and depth, around the line.
    {"alphaTestSecondPass",
     [] {
         GifStream s;
         Setup(s);
         Sprite(s, 0, 0, kSide, kSide, 0x20406080u, 0x200000);
         s.AD({{kTEST_1, TestWord(true, 2, 0x80, 3, false, 0, true, 1)},
               {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, false)}});
         const uint64_t q = uint64_t{0x3F800000} << 32;
         return s.AD({{kPRIM, GS_LINELIST | 0x08}, {kRGBAQ, 0x10C0A080u | q}, {kXYZ2, Xyz(10 * 16 + 3, 20 * 16 + 5, 0x100000)},
                      {kRGBAQ, 0xF0204060u | q}, {kXYZ2, Xyz(110 * 16 + 9, 70 * 16 + 2, 0x100000)}});
     },
     false},
    // Flat lines whose two vertices differ in colour take the second one's,
    // over the whole band (its corners mix the two).
    {"flatLineOfTwoColours",
     [] {
         return Lines(GS_LINELIST, {{20 * 16 + 3, 30 * 16, 0, 0x80102030u}, {100 * 16 + 5, 62 * 16 + 7, 0, 0x80F0D0B0u},
                                    {40 * 16, 100 * 16, 0, 0x80406080u}, {60 * 16 + 9, 20 * 16, 0, 0x8020A0E0u}});
     },
     false},
    // (0 - Cs) x 129/128 + Cs wrapping: -Cs/128 is just below zero, which
    // the GS's shift rounds down to -1 (255 after the wrap); the shader
    // truncated it to 0 (every pixel of the strip).
    {"wrappedBlendJustBelowZero",
     [] {
         return BlendedLines(GS_LINESTRIP, AlphaWord(2, 0, 0, 0), 0,
                             {{0x540, 0x200, 0, 0x811CCD5Au}, {0x080, 0x3A5, 0, 0x811CCD5Au},
                              {0x380, 0x690, 0, 0x811CCD5Au}});
     },
     false},
    // A Gouraud line 88 pixels long into a C_16S frame, (Cd - Cs) x As + Cs
    // wrapping, under an alpha test that fails to RGB_ONLY: the GS steps
    // colour and alpha in float from the first pixel (+= step), a unit
    // below the plane the band interpolated on some pixels, which the
    // blend by As above one carries across a wrap (green 0 for 31).
    {"gouraudStepsAddUp",
     [] {
         GifStream s;
         const uint64_t q = uint64_t{0x3F800000} << 32;
         return s.AD({{kTEST_1, 0x3B249}, {kFRAME_1, 0xA020000}, {kZBUF_1, 0x20}, {kSCISSOR_1, 0x7F0000007F0000},
                      {kXYOFFSET_1, 0}, {kDTHE, 0}, {kALPHA_1, 0x9800000001}, {kCOLCLAMP, 0}, {kFBA_1, 0},
                      {kPRIM, 0x49}, {kRGBAQ, 0xA67F75AAu | q}, {kXYZ2, 0x1857500015E02F3}, {kRGBAQ, 0x808D0373u | q},
                      {kXYZ2, 0x3CEBB600015A06D9}});
     },
     false},
    // A line down whose S / Q is 1.5 at both ends (U 12.0, a texel
    // boundary, all along it): the GS steps S and Q in float and divides,
    // which puts U just below 12 on most pixels, texel 3; the band's
    // interpolants, on the boundary and biased into the texel above, took
    // texel 4 (97 pixels).
    {"stqStepsBelowATexelBoundary",
     [] {
         return TexturedLines(GS_LINELIST,
                              {{0x1F0, 0x0C0, 3.046875f, 2.28515625f, 2.03125f}, {0x0A0, 0x6E0, 1.5f, 1.875f, 1.0f}});
     },
     false},
    // A Gouraud line modulating a texture: the GS multiplies by the stepped
    // colour's 1/128 too, so its whole part alone is a unit off on some
    // pixels.
    {"gouraudModulationTakesTheFraction",
     [] {
         return TexturedLines(GS_LINELIST | 0x08,
                              {{0x100, 0x200, 0.1f, 0.2f, 1.0f, 0x44D5EE0Bu}, {0x700, 0x600, 0.9f, 0.7f, 1.0f, 0x65D6853Fu}},
                              0);
     },
     false},
    // Red from 132 to 255 over 123 steps: the float step is just below one
    // and each float sum rounds up onto a whole number, where the step's
    // product lies just below it (red a unit lower on 122 pixels).
    {"gouraudSumsRoundOntoWholeNumbers",
     [] {
         return Lines(GS_LINELIST | 0x08, {{2 * 16, 60 * 16, 0, 0x80404084u}, {125 * 16, 60 * 16, 0, 0x804040FFu}});
     },
     false},
    // A strip turning back at (113.875, 0.1875) by a few degrees, (0 - Cs)
    // x FIX + Cd wrapping (blended in the shader): the second segment
    // blends over the first on the five pixels they share. Its three
    // vertices were taken for one primitive, drawn in one batch, and
    // Direct3D 11 read the frame from the copy made before it, so the
    // second segment blended over the clear.
    {"blendedStripTurningBack",
     [] {
         return BlendedLines(GS_LINESTRIP, AlphaWord(2, 0, 2, 1, 0x74), 0,
                             {{0x3C9, 0x34D, 0, 0x40F02010u}, {0x71E, 0x003, 0, 0x40F02010u},
                              {0x004, 0x7BC, 0, 0x4010E0F0u}});
     },
     false},
    // An AA1 triangle narrowing to a tip at (32.75, 113.6875), its depth
    // falling steeply toward it: the walk of its long edge goes on a step
    // past the tip, to column 32, whose pixel above the edge lies inside the
    // other two edges' lines and takes coverage 11, its depth below zero
    // clamped to 0. The band the device finds the edge's pixels in carried
    // that depth below zero, and the device clipped the pixel.
    // Bilinear lines in UV across the frame: the GS steps from the taps'
    // centres, half a texel back, and truncates; stepped from the
    // coordinates themselves, one sum on each of these lines rounds to the
    // other side of a sixteenth of a texel, a pixel off by the bilinear
    // weights' step (one pixel each).
    {"bilinearLinesInUVStepFromTheTapsCentres",
     [] {
         return UvLines(true, {{33, 810, 703, 2259}, {2029, 822, 2099, 97},
                               {46, 1384, 938, 1375}, {2009, 1393, 2448, 2963},
                               {34, 1383, 1137, 1948}, {2031, 1385, 816, 3677}});
     },
     false},
    {"aa1PixelPastASharpTip",
     [] {
         return Lines(GS_TRIANGLELIST | 0x80, {{0x20C, 0x71B, 0xC9400, 0x80C0A080u},
                                               {0x4EE, 0x642, 0xAF02EC00u, 0x80C0A080u},
                                               {0x3C7, 0x70B, 0xC9400, 0x80C0A080u}});
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineWalkTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

// ---- Lines: the depth of the GS's walk ----

struct LineDepthCase {
    const char* name;
    GifStream (*build)();
    uint32_t depthPsm;
};

void PrintTo(const LineDepthCase& c, std::ostream* os) { *os << c.name; }

class LineDepthTest : public StreamDifferential, public testing::WithParamInterface<LineDepthCase> {};

// The GS walks a line's depth from its first step by a double step a
// pixel; both devices leave frame and depth word for word as the software
// renderer does.
TEST_P(LineDepthTest, WalksTheGSDepth)
{
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide},
                     {"depth", kDepthBlock, kBw, GetParam().depthPsm, kSide, kSide}};
    OnBothDevices(GetParam().build(), scene, [](const Outcome& o) {
        EXPECT_TRUE(o.exact) << o.drawn << " pixels drawn, " << o.beyond << " beyond 8: " << o.first;
        return o.exact;
    });
}

constexpr uint32_t kLineColour = 0x80C0A080u;

const LineDepthCase kLineDepthCases[] = {
    // A steep Z_32 line written from 0x0015ED00 to 0x1A50BD00: the band's
    // float depth kept 24 bits of each word, and its interpolant at the
    // pixel centre was off the walk's first step (0x0015ED22 there).
    {"z32WordsOfASteepLine",
     [] {
         return DepthLines(GS_LINELIST, PSM_Z_32, {{0x1C0, 0x550, 0x0015ED00, kLineColour}, {0x090, 0x690, 0x1A50BD00, kLineColour}},
                           1, false);
     },
     PSM_Z_32},
    // From 0x80000000 to 0x80000100 under GEQUAL against 0x80000080: only
    // the low byte decides, which the float depth does not hold.
    {"z32TestedByTheLowByte",
     [] {
         return DepthLines(GS_LINESTRIP, PSM_Z_32, {{0x0A8, 0x144, 0x80000000u, kLineColour}, {0x76C, 0x3C8, 0x80000100u, kLineColour}},
                           2, false, 0x80000080u);
     },
     PSM_Z_32},
    // A draw reaching 2^31 rounds its words: at row 69 the walk's sum is
    // 3507259919.9999995, which the GS writes as 3507259920.
    {"z32RoundedPast2To31",
     [] {
         return DepthLines(GS_LINELIST, PSM_Z_32, {{1104, 992, 0xEBAD8F12u, kLineColour}, {1024, 1440, 0x81297B0Au, kLineColour}},
                           1, false);
     },
     PSM_Z_32},
    // Below 2^31 words truncate the walk's sum, which at row 91 is
    // 1796749474.9999967 where the first step plus 57 steps gives
    // 1796749475: the step is added pixel by pixel.
    {"z32SummedStepByStep",
     [] {
         return DepthLines(GS_LINELIST, PSM_Z_32, {{683, 544, 0x5A1CF9E3u, kLineColour}, {1337, 1570, 0x6D37A07Bu, kLineColour}},
                           1, false);
     },
     PSM_Z_32},
    // A Z_24 strip over most of the range: the float interpolant of depth
    // is a unit off on some of its pixels.
    {"z24StripOverTheRange",
     [] {
         return DepthLines(GS_LINESTRIP, PSM_Z_24,
                           {{0x055, 0x03B, 0x00F00010u, kLineColour}, {0x781, 0x28E, 0x00012345u, kLineColour},
                            {0x1E9, 0x7C3, 0x00FFFFF0u, kLineColour}, {0x64C, 0x5A5, 0x00700001u, kLineColour}},
                           1, false);
     },
     PSM_Z_24},
    // An AA1 line under GEQUAL against the low byte of a Z_32 clear: its
    // pixel and the neighbour of each step test the step's word.
    {"aa1TestedByTheLowByte",
     [] {
         return DepthLines(GS_LINESTRIP | 0x80, PSM_Z_32,
                           {{0x0A8, 0x144, 0x9A000000u, kLineColour}, {0x76C, 0x3C8, 0x9A000100u, kLineColour}}, 2, true,
                           0x9A000080u);
     },
     PSM_Z_32},
    // An AA1 line that neither writes nor tests the frame (FBMSK all ones)
    // is a plain line to the GS, which writes its depth; the renderer took
    // it for one drawn with coverage, which writes none, and drew nothing.
    {"aa1WithoutAFrameWritesDepth",
     [] {
         return DepthLines(GS_LINESTRIP | 0x80, PSM_Z_16S, {{0x270, 0x730, 0xB739, kLineColour}, {0x060, 0x000, 0xBB47, kLineColour}},
                           1, false, 0x100, 0xFFFFFFFFu);
     },
     PSM_Z_16S},
    // A Z_32 strip under GEQUAL turning back at (113.875, 0.1875) by a few
    // degrees: the second segment starts below the first's depth on the
    // five pixels the two share, where the first's words stay. The two
    // segments' shapes only meet at the turn, so the overlap walk put them
    // in one batch, and Direct3D 11, which owns a word by the float depth
    // of the copy before each batch, took the first's words for stale and
    // wrote the second's.
    {"stripTurningBackSharply",
     [] {
         return DepthLines(GS_LINESTRIP, PSM_Z_32,
                           {{0x00E, 0x1D6, 0x1CBB0000u, kLineColour}, {0x3C9, 0x34D, 0x1CBB0000u, kLineColour},
                            {0x71E, 0x003, 0x0029A300u, kLineColour}, {0x004, 0x7BC, 0x1CBB0000u, kLineColour}},
                           2, false);
     },
     PSM_Z_32},
    // The turn alone, a strip of three vertices: the draw was taken for one
    // primitive, which cannot overlap itself, and drawn as one batch.
    {"threeVertexStripTurningBack",
     [] {
         return DepthLines(GS_LINESTRIP, PSM_Z_32,
                           {{0x3C9, 0x34D, 0x1CBB0000u, kLineColour}, {0x71E, 0x003, 0x0029A300u, kLineColour},
                            {0x004, 0x7BC, 0x1CBB0000u, kLineColour}},
                           2, false);
     },
     PSM_Z_32},
    // aa1PixelPastASharpTip writing depth under GEQUAL against a clear of
    // 0, over Z_32 words and Z_24: the pixel a step past the tip takes its
    // depth below zero clamped to 0, which passes. The pixel stage runs the
    // test itself for AA1 triangles that write depth, and must test that
    // clamped depth, not its own.
    {"aa1TipPastZeroTestedInTheShader",
     [] {
         return DepthLines(GS_TRIANGLELIST | 0x80, PSM_Z_32,
                           {{0x20C, 0x71B, 0xC9400, 0x80C0A080u}, {0x4EE, 0x642, 0xAF02EC00u, 0x80C0A080u},
                            {0x3C7, 0x70B, 0xC9400, 0x80C0A080u}},
                           2, false);
     },
     PSM_Z_32},
    {"aa1TipPastZeroTestedInTheShaderZ24",
     [] {
         return DepthLines(GS_TRIANGLELIST | 0x80, PSM_Z_24,
                           {{0x20C, 0x71B, 0xC9400, 0x80C0A080u}, {0x4EE, 0x642, 0xAF02EC, 0x80C0A080u},
                            {0x3C7, 0x70B, 0xC9400, 0x80C0A080u}},
                           2, false);
     },
     PSM_Z_24},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineDepthTest, testing::ValuesIn(kLineDepthCases),
                         [](const testing::TestParamInfo<LineDepthCase>& i) { return std::string(i.param.name); });

// Random single line draws that write depth, Z_32 values over all 32 bits:
// the depth each device leaves is the GS's, word for word (the colour a line
// steps is another question).
TEST_F(StreamDifferential, SingleLineDrawsWriteTheGSDepth)
{
    Options options;
    options.singleDraw = true;
    options.singleFeature = kDepthWrite;
    options.prims = PrimMask("line,linestrip");
    options.fullDepthWords = true;
    constexpr uint64_t kScenes = 200;
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        SCOPED_TRACE(TargetName(t));
        size_t exact = 0;
        for (uint64_t i = 0; i < kScenes; i++) {
            if (i % kScenesPerDevice == 0)
                Use(t);
            Scene scene = Make(kCiSeed, i, options);
            const GifStream s = scene.Stream();
            const Memory want = RunSoftware(s);
            const Memory got = Run(t, s);
            scene.buffers.erase(std::remove_if(scene.buffers.begin(), scene.buffers.end(),
                                               [](const Buffer& b) { return std::string(b.what) != "depth"; }),
                                scene.buffers.end());
            const Outcome o = Compare(want, got, scene);
            exact += o.exact;
            EXPECT_TRUE(o.exact) << "scene " << i << ": " << o.first;
        }
        std::printf("%s: %zu of %llu single line draws leave the GS depth\n", TargetName(t), exact,
                    static_cast<unsigned long long>(kScenes));
    }
}


// ---- Triangles: the software rasterizer's stepped depth ----

// One packet of A+D writes from "reg=value" pairs in hex, as the campaign
// prints a shrunk scene's packets.
GifStream Packet(GifStream s, const char* text)
{
    std::vector<std::pair<uint8_t, uint64_t>> writes;
    for (const char* at = text; *at;) {
        char* end = nullptr;
        const unsigned long reg = std::strtoul(at, &end, 16);
        if (end == at || *end != '=')
            break;
        at = end + 1;
        writes.push_back({uint8_t(reg), std::strtoull(at, &end, 16)});
        for (at = end; *at == ' ';)
            at++;
    }
    return s.AD(writes);
}

struct PlaneCase {
    const char* name;
    const char* packet;  // drawn over zeroed memory
    uint32_t depthPsm;
};

void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.name; }

class TrianglePlaneTest : public StreamDifferential, public testing::WithParamInterface<PlaneCase> {};

// Every depth word both devices leave is the software rasterizer's.
TEST_P(TrianglePlaneTest, DepthWordsAreTheSteppedOnes)
{
    const PlaneCase& c = GetParam();
    Scene scene;
    scene.buffers = {{"depth", kDepthBlock, kBw, c.depthPsm, kSide, kSide}};
    OnBothDevices(Packet(GifStream{}, c.packet), scene, [&](const Outcome& o, const Memory& want, const Memory& got) {
        size_t differ = 0;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++)
                differ += DepthWord(want, c.depthPsm, x, y) != DepthWord(got, c.depthPsm, x, y);
        EXPECT_GT(o.drawn, 100u);
        EXPECT_EQ(differ, 0u) << "of " << o.drawn << " drawn";
        return differ == 0;
    });
}

// Steep Z_32 planes (tens of millions of units a pixel), where the float
// lane offsets of a four-pixel group put words up to 25 units off the
// plane: the devices evaluated the plane itself. Shrunk random scenes; but
// for the last, the largest Z is 2^31 or more, where words round. The
// cases after them are built by hand, at the ends of the GS's conversion.
const PlaneCase kPlaneCases[] = {
    // A strip over a C_16S frame; 0x84BB109C where the plane gives 0x84BB1085.
    {"stripOfSteepPlanes",
     "47=3ac09 4c=a020000 4e=20 40=7f0000007f0000 4a=0 45=0 00=c 01=3f8000004d0cff17 05=2bf800051605ce "
     "01=3f8000008088cb6d 05=e4a9a1d004cf06c5 01=3f800000f70a1180 05=7878590000f5036b 01=3f800000b002499f "
     "05=713f2d0006cd0764 01=3f800000297ecb56 05=e4a9a1d0083801a1",
     PSM_Z_32},
    // A textured Gouraud fan of one triangle, 25 units off.
    {"fanOfATallThinTriangle",
     "47=33b83 4c=2020000 4e=20 40=7f0000007f0000 4a=1 45=0 06=20970200cd309200 1c=4 14=ffc00180020 "
     "08=140001803e 00=1d 01=3fdc0000804d1dc6 02=3fc080003fc08000 05=e844cf1604000070 01=3f80000036cfdf1d "
     "02=3fe000003e000000 05=42f840004700000 01=3f800000543fa8dd 02=3fc000003f000000 05=491dc0000000110 "
     "01=3f8000000834652a 02=3f6000003e800000 05=ed450005d00640",
     PSM_Z_32},
    // A fan whose largest Z is below 2^31 (words truncate instead of
    // rounding), in five rows under a scissor from x 13, which starts spans.
    {"fanUnderAScissor",
     "47=791d2 4c=2020000 4e=20 40=2d00290042000d 4a=0 45=0 42=ec00000084 46=1 49=0 06=4007001d18005000 "
     "14=1a00000000 08=1 00=5d 01=3fd0000088e282a8 02=3fa900003f770000 05=659ed610017003f0 01=401a0000c51e1282 "
     "02=4081f0003f1a0000 05=87a6d0000600750 01=3f80000080ce643b 02=3f0000003ff80000 05=13e560007e001c0 "
     "01=3f1000006e93c9dc 02=3e1000003eca8000 05=13e560002f00000 01=3f80000091b73356 02=3fd800003fec0000 "
     "05=10cb80001d00670",
     PSM_Z_32},
    // A textured strip in context 2 under an alpha test, whose thin sliver
    // is two units off.
    {"sliverUnderAnAlphaTest",
     "48=38405 4d=20a6daa700020010 4f=20 41=7f0000007f0000 4b=0 45=0 43=9e00000090 46=0 49=0 07=1ddc008000 "
     "15=60 09=0 00=354 03=2c004c0 01=3f8000006d982f37 05=474930007f00770 03=4d00b90 01=3f8000006d982f37 "
     "05=f197c1ca06b00210 03=a900a80 01=3f8000006d982f37 05=f197c1ca07500230",
     PSM_Z_32},
    // Words round to the nearest even past 2^31: down the scissor's first
    // column (x 17) z is 0x90000000 + 5 a row - 16 - 2^-21, a whole number
    // and a half from 2^31 + 0.4999995, where every other row's word is the
    // even one below; the triangles' rounding took the one above.
    {"evenWordAtAnExactHalf",
     "47=30000 4c=20000 4e=20 40=7f0000007f0011 00=3 01=3f80000080808080 05=9000000001000100 "
     "05=8ffffd0001000400 05=9000014005000100",
     PSM_Z_32},
    // Below 2^31 words truncate to signed integers: along the left edge,
    // whose ends are at Z 0, the float gradients step z a few units below
    // 0 every third row, which the GS writes as 0xFFFFFFFx; the devices
    // clamped it to 0.
    {"wordJustBelowZeroWraps",
     "47=30000 4c=20000 4e=20 40=7f0000007f0000 00=3 01=3f80000080808080 05=0000000001000100 "
     "05=7f00000001000420 05=0000000004f003a0",
     PSM_Z_32},
    // The same into Z_24 with a largest Z past the format's: the wrapped
    // word is clamped to 0xFFFFFF, where the devices wrote 0.
    {"wordJustBelowZeroWrapsToTheClamp",
     "47=30000 4c=20000 4e=1000020 40=7f0000007f0000 00=3 01=3f80000080808080 05=0000000001000100 "
     "05=7f00000001000420 05=0000000004f003a0",
     PSM_Z_24},
};

INSTANTIATE_TEST_SUITE_P(Cases, TrianglePlaneTest, testing::ValuesIn(kPlaneCases),
                         [](const testing::TestParamInfo<PlaneCase>& i) { return std::string(i.param.name); });

// Sprites writing Z_32 0x0FC15000 with every frame bit masked (context 2),
// then Gouraud sprites under a scissor from row 44, one reaching past the
// frame's width (x 131 of 128), testing GEQUAL at 0x2D730E00: a draw past
// the width goes to the software fallback, which reads its buffers back
// from its first row to a page row below its last. That read starts inside
// the depth target and runs past its end, and read none of it, so GS
// memory held none of the first draw's depth when the target took it back
// over the draw's rectangle: 928 depth words lost.
GifStream DepthUnderADrawPastTheWidth()
{
    GifStream s = Packet(GifStream{},
        "48=3117c 4d=ffffffff02020010 4f=20 41=7f0000007f0000 4b=0 45=0 07=19dc008000 15=0 09=8c0100000d 00=216 "
        "01=3f8000000a3e3a61 02=3f8100003fbb0000 05=fc1500006300470 01=3f8000000a3e3a61 02=3f5e00003f460000 "
        "05=fc1500009a006d0 01=400600000a3e3a61 02=401bfc003f94a800 05=fc1500005e00520 01=401200000a3e3a61 "
        "02=3e5b000040916e00 05=fc1500006f00880 01=3fd400000a3e3a61 02=3f5400003e7bc000 05=fc1500008000860 "
        "01=3f8000000a3e3a61 02=3f9500003fc70000 05=fc1500009300c20 01=3f8000000a3e3a61 02=3d9000003fa50000 "
        "05=fc1500006900330 01=3f8000000a3e3a61 02=3e7000003ef00000 05=fc1500007900520 01=3f8000000a3e3a61 "
        "02=3f2400003ef80000 05=fc15000030000e0 01=3f8000000a3e3a61 02=3f9500003f7e0000 05=fc1500006a001b0");
    return Packet(s, "47=528a0 4c=20000 4e=20 40=77002c008c003f 4a=0 45=1 00=e 01=3f80000080cee61d 05=2d730e0001d00360 "
                     "01=3f8000006d87f0fd 05=2d730e0004800480 01=3f8000005c059da9 05=2d730e00030007e0 "
                     "01=3f800000807aeb74 05=2d730e0006f00830");
}

const RootCause kSpriteWordCauses[] = {
    {"depthUnderADrawPastTheWidth", DepthUnderADrawPastTheWidth, {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(SpriteWords, RootCauseTest, testing::ValuesIn(kSpriteWordCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// ---- An upload over a drawn frame, then the frame read as a texture ----

// A C_16 frame cleared by a sprite, a 128 x 128 image from column 8 (its
// last 8 columns past the width, in the next page row), then context 2
// reads the frame as a C_16 texture. The image's first blocks reach column
// 0 and so cover the whole target, but its pixels leave columns 0-7 of the
// top 64 rows to the clear: the lookup dropped the target as if GS memory
// held all of it, and those 512 pixels of the clear, never written back,
// were lost. The scene read the texture through a bilinear strip; a
// sprite texel for texel reads it here, so that only the lost pixels
// differ.
GifStream UploadFromInsideABlockOfADrawnFrame()
{
    GifStream s = Packet(
        GifStream{},
        "4c=2020000 4d=20010 4e=20 4f=20 40=7f0000007f0000 41=7f0000007f0000 18=0 19=0 1a=1 47=30000 48=30000 42=0 "
        "43=0 46=1 45=0 49=0 4a=0 4b=0 3b=af00000039 3d=d87823 44=31ee554937e4355f");
    s = Packet(s, "00=6 01=a564cc17 05=239b20000000000 05=6fd0511b08000800");
    UploadAt(s, kFrameBlock, kBw, PSM_C_16, 8, 0, kSide, kSide, 17);
    return DrawFrameAsTexture(s, PSM_C_16, 0, 0, kSide, kSide);
}

const RootCause kUploadCauses[] = {
    {"uploadFromInsideABlockOfADrawnFrame", UploadFromInsideABlockOfADrawnFrame, {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(Uploads, RootCauseTest, testing::ValuesIn(kUploadCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// ---- A repeating read of a target drawn in a few rows ----

// Context 1 draws an AA1 sprite into rows 26-32 of a C_24 buffer at block
// 0x200; context 2 reads the buffer as a 128 x 128 C_24 texture, two texel
// rows a pixel down the frame (V 0 to 256, every texel centre), repeating
// in V (CLAMP as given). The lookup grew the target to twice its drawn
// rows, 64, and the device repeated the source at its size: texture rows
// 64-127, black in GS memory, came out as rows 0-63 (the campaign's scene
// had 2,920 pixels beyond 8 so, its shrunk case of two packets 296).
template <uint64_t Clamp>
GifStream RepeatOverAPartlyDrawnTarget()
{
    GifStream s = Packet(GifStream{},
        "47=38038 4c=1020010 4e=100000020 40=7f0000007f0000 4a=0 45=0 42=8e00000009 46=0 49=0 00=ce "
        "01=3f8000001506fbc2 05=6bea0c0001a00430 01=3f800000790fb1c1 05=6bea0c0002000820");
    constexpr uint8_t kClamp2 = 0x09, kTex1_2 = 0x15, kScissor2 = 0x41, kTest2 = 0x48, kFrame2 = 0x4D, kZbuf2 = 0x4F;
    constexpr uint64_t kTex0 = 0x200 | kBw << 14 | uint64_t{PSM_C_24} << 20 | 7ull << 26 | 7ull << 30 | 1ull << 35;
    const uint64_t q1 = 0x80808080u | uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
    return s.AD({{kScissor2, Scissor(0, kSide - 1, 0, kSide - 1)},
                 {kTest2, 0x30000},
                 {kFrame2, Frame(kFrameBlock / 32, kBw, PSM_C_32)},
                 {kZbuf2, 0x100000020},
                 {kTEX0_2, kTex0},
                 {kTex1_2, 0},
                 {kClamp2, Clamp},
                 {kPRIM, GS_SPRITE | 0x10 | 0x200},
                 {kRGBAQ, q1},
                 {kST, swtest::St(0.25f / kSide, 0.25f / kSide)},
                 {kXYZ2, Xyz(0, 0, 0)},
                 {kRGBAQ, q1},
                 {kST, swtest::St(1.0f + 0.25f / kSide, 2.0f + 0.25f / kSide)},
                 {kXYZ2, Xyz(kSide * 16, kSide * 16, 0)}});
}

const RootCause kRepeatCauses[] = {
    {"regionRepeatOverAPartlyDrawnTarget", RepeatOverAPartlyDrawnTarget<0x107f00000d>,
     {Target::OpenGL, Target::Direct3D11}},
    {"repeatOverAPartlyDrawnTarget", RepeatOverAPartlyDrawnTarget<0x1>, {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(Repeats, RootCauseTest, testing::ValuesIn(kRepeatCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// ---- Texels a draw samples ----

// A textured sprite (decal) of 2.5 texels a pixel whose coordinate falls as
// the position rises, on v or on u: its first pixel samples the texel of the
// largest coordinate, row 56 or column 56. The hardware renderer's range left
// that texel out, as it may where the largest coordinate lies on the
// sprite's far, undrawn edge, and the device read a texel never uploaded
// (40 pixels beyond 8 on both devices).
template <bool FallingU> GifStream SpriteSamplingItsLargestTexelFirst()
{
    GifStream s;
    UploadImage(s, kTextureBlock, 1, PSM_C_32, 64, 64, 23);
    Setup(s);
    const uint32_t u0 = FallingU ? 56 : 46, v0 = FallingU ? 46 : 56, u1 = FallingU ? 46 : 56, v1 = FallingU ? 56 : 46;
    return s.AD({{kTEX0_1, swtest::Tex0(kTextureBlock, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEX1_1, 0}, {kCLAMP_1, 0},
                 {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110}, {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32},
                 {kUV, u0 * 16 | uint64_t{v0 * 16} << 16}, {kXYZ2, Xyz(53 * 16, 5 * 16, 0)},
                 {kUV, u1 * 16 | uint64_t{v1 * 16} << 16},
                 {kXYZ2, Xyz((FallingU ? 57 : 93) * 16, (FallingU ? 45 : 9) * 16, 0)}});
}

const RootCause kSampledTexelCauses[] = {
    {"spriteSamplingItsLargestRowFirst", SpriteSamplingItsLargestTexelFirst<false>,
     {Target::OpenGL, Target::Direct3D11}},
    {"spriteSamplingItsLargestColumnFirst", SpriteSamplingItsLargestTexelFirst<true>,
     {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(SampledTexels, RootCauseTest, testing::ValuesIn(kSampledTexelCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// ---- Sprites over a source that holds a region of a texture alone ----

// A sprite (modulate) of 12 texels over 33 pixels under region repeat on
// one axis (mask 3, fix 24: texels 24-27, which the source holds alone),
// its coordinate, in UV or in ST with Q 1, landing on texel 22 exactly at
// the 22nd pixel. The GS's truncated steps end that pixel under the
// boundary (texel 21, masked to 25); interpolated, it read texel 22, masked
// to 26 (in UV along U 58 pixels beyond 8 on both devices, a column; along
// V 116, two rows).
template <bool OnV, bool Stq> GifStream RegionSourceSpriteOnATexelBoundary()
{
    GifStream s;
    UploadImage(s, kTextureBlock, 1, PSM_C_32, OnV ? 8 : 32, OnV ? 32 : 8, 29);
    Setup(s);
    const uint64_t clamp = OnV ? swtest::Clamp(0, 3, 0, 0, 3, 24) : swtest::Clamp(3, 0, 3, 24);
    // Along the region's axis texels 14 to 26 of 32, across it 4 to 3 of 8.
    const auto coord = [&](uint32_t along, uint32_t across) {
        const uint32_t u = OnV ? across : along, v = OnV ? along : across;
        return Stq ? std::pair{kST, swtest::St(float(u) / float(OnV ? 8 : 32), float(v) / float(OnV ? 32 : 8))}
                   : std::pair{kUV, swtest::Uv(u * 16, v * 16)};
    };
    const auto xy = [&](uint32_t along, uint32_t across) {
        return OnV ? Xyz(across * 16, along * 16, 0) : Xyz(along * 16, across * 16, 0);
    };
    const uint64_t q1 = 0x80A07050u | uint64_t{0x3F800000} << 32;
    return s.AD({{kTEX0_1, swtest::Tex0(kTextureBlock, 1, PSM_C_32, OnV ? 3 : 5, OnV ? 5 : 3)},
                 {kTEX1_1, 0}, {kCLAMP_1, clamp}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x18 | (Stq ? 0 : 0x100)},
                 {kRGBAQ, q1}, coord(14, 4), {kXYZ2, xy(29, 14)}, {kRGBAQ, q1}, coord(26, 3), {kXYZ2, xy(62, 72)}});
}


// A drawn C_32 frame with random texels uploaded into its top left, then
// context 2 reads it as a texture through a UV sprite of 12 texels over 33
// pixels whose U lands on texel 22 exactly at the 22nd pixel: the GS's
// steps end under the boundary, in texel 21, where the source is a target
// as where it is not (58 pixels beyond 8 on both devices before, a column).
// A texture `Tw` narrower than the target's 128 columns makes the shared
// target a region of them from column 0: it steps the same.
template <uint32_t Tw = 7> GifStream TargetSourceSpriteOnATexelBoundary()
{
    GifStream s;
    DrawnFrame(s, PSM_C_32);
    UploadAt(s, kFrameBlock, kBw, PSM_C_32, 0, 0, 32, 8, 29);
    const uint64_t q1 = 0x80A07050u | uint64_t{0x3F800000} << 32;
    return s.AD({{kFRAME_2, Frame(kFrame2Block / 32, kBw, PSM_C_32)}, {0x4F, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
                 {kSCISSOR_2, Scissor(0, kSide - 1, 0, kSide - 1)}, {kTEST_2, TestWord(false, 0, 0, 0, false, 0, true, 1)},
                 {0x43, 0}, {kTEX0_2, swtest::Tex0(kFrameBlock, kBw, PSM_C_32, Tw, 7)}, {0x15, 0}, {0x09, 0},
                 {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x118 | 0x200}, {kRGBAQ, q1}, {kUV, swtest::Uv(14 * 16, 4 * 16)},
                 {kXYZ2, Xyz(29 * 16, 14 * 16, 0)}, {kRGBAQ, q1}, {kUV, swtest::Uv(26 * 16, 3 * 16)},
                 {kXYZ2, Xyz(62 * 16, 72 * 16, 0)}});
}

const RootCause kRegionSourceCauses[] = {
    {"regionRepeatColumnsUvSpriteOnATexelBoundary", RegionSourceSpriteOnATexelBoundary<false, false>,
     {Target::OpenGL, Target::Direct3D11}},
    {"regionRepeatRowsUvSpriteOnATexelBoundary", RegionSourceSpriteOnATexelBoundary<true, false>,
     {Target::OpenGL, Target::Direct3D11}},
    {"regionRepeatColumnsStSpriteOnATexelBoundary", RegionSourceSpriteOnATexelBoundary<false, true>,
     {Target::OpenGL, Target::Direct3D11}},
    {"regionRepeatRowsStSpriteOnATexelBoundary", RegionSourceSpriteOnATexelBoundary<true, true>,
     {Target::OpenGL, Target::Direct3D11}},
    {"targetSourceUvSpriteOnATexelBoundary", TargetSourceSpriteOnATexelBoundary<>, {Target::OpenGL, Target::Direct3D11}},
    {"narrowTextureOverATargetUvSpriteOnATexelBoundary", TargetSourceSpriteOnATexelBoundary<5>,
     {Target::OpenGL, Target::Direct3D11}},
    {"halfWidthTextureOverATargetUvSpriteOnATexelBoundary", TargetSourceSpriteOnATexelBoundary<6>,
     {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(RegionSources, RootCauseTest, testing::ValuesIn(kRegionSourceCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// ---- Blended sprites that do not meet inside the box around them ----

// A C_24 frame uploaded in its top 88 rows, then textured sprites (decal,
// the vertex alpha) blended Cd x As + Cd. The renderer's draw holds the
// last four, which do not meet, but the fourth lies inside the box around
// the second and third: taken as overlapping them, the draw was blended by
// the unit, which stops the fourth's factor (As 0xFE) at one (513 pixels
// beyond 8 on both devices).
GifStream SpritesApartInsideTheirBatchBox()
{
    GifStream s;
    UploadImage(s, kFrameBlock, kBw, PSM_C_24, kSide, 88, 11);
    return Packet(s,
        "47=79cb6 4c=1020000 4e=100000020 40=7f0000007f0000 4a=0 45=1 42=6800000049 46=1 49=0 "
        "06=2007000951b05000 34=50c00508005040 14=1d0010010c 08=2c0a02c05a 00=15e "
        "03=2000190 01=3f80000080f7dd0d 05=4411700071005a0 03=1f00070 01=3f8000002fa36fa4 05=441170009400640 "
        "03=800040 01=3f80000099db69c9 05=4411700083004e0 03=100020 01=3f8000000eacfa0f 05=4411700088008a0 "
        "03=2800060 01=3f80000007f4292e 05=441170001200640 03=800180 01=3f8000008385157c 05=441170003000a20 "
        "03=29000d0 01=3f8000001adb08e4 05=441170003f00600 03=1100150 01=3f800000feec1329 05=4411700052008c0 "
        "03=1300110 01=3f8000002a75b4d8 05=4411700014001d0 03=3c00000 01=3f80000080f7d15a 05=441170002300440");
}

const RootCause kBatchCauses[] = {
    {"spritesApartInsideTheirBatchBox", SpritesApartInsideTheirBatchBox, {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(Batches, RootCauseTest, testing::ValuesIn(kBatchCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// ---- Frame colour of triangles, strips, fans and sprites ----

// A C_16 frame uploaded in its top 96 rows, a triangle below them that makes
// the target taller than the upload, then a sprite over the upload under
// the destination alpha test (DATM 1): the sprite draws where the uploaded
// alpha bit is set.
GifStream DestinationAlphaAfterADrawBelowAnUpload()
{
    GifStream s;
    UploadImage(s, kFrameBlock, kBw, PSM_C_16, kSide, 96, 14);
    Setup(s, PSM_C_16);
    s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, 0xD08050A0u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(20 * 16, 100 * 16, 0)},
          {kXYZ2, Xyz(90 * 16, 104 * 16, 0)}, {kXYZ2, Xyz(50 * 16, 127 * 16, 0)}});
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, true, 1, true, 1)}});
    return Sprite(s, 8, 10, 110, 80, 0x306FB0A9u);
}

// An unblended sprite of red 0 and green 255 on a C_16 frame, dithered by
// -4 to 3 with colours wrapping (COLCLAMP 0): the dither step wraps too.
GifStream DitherWrappingWithoutABlend()
{
    GifStream s;
    Setup(s, PSM_C_16);
    s.AD({{kCOLCLAMP, 0}, {kDTHE, 1}, {kDIMX, 0x4371341771431734}});
    return Sprite(s, 6, 5, 120, 100, 0x8004FF00u);
}

// (0 - Cs) x As + Cd over an empty frame, colours wrapping: red 1 by As
// 100 is -0.78, which the GS floors to -1 and stores as 255.
GifStream WrappedProductBelowZero()
{
    GifStream s;
    Setup(s);
    s.AD({{kALPHA_1, AlphaWord(2, 0, 0, 1)}, {kCOLCLAMP, 0}});
    return Sprite(s, 4, 6, 100, 90, 0x64400301u, 0, GS_SPRITE | 0x40);
}

// A Gouraud triangle blended under PABE over an uploaded frame, As 100 to
// 200, with an alpha test (EQUAL 112) that fails to FB_ONLY: the failing
// pixels still blend where their As is 128 or more.
GifStream PabeUnderAnAlphaTestFailingToTheFrame()
{
    GifStream s;
    UploadFrame(s, 15);
    Setup(s);
    s.AD({{kALPHA_1, AlphaWord(0, 1, 2, 1, 0x40)}, {kPABE, 1}, {kTEST_1, TestWord(true, 4, 0x70, 1, false, 0, true, 1)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST | 0x48}, {kRGBAQ, 0x64F08040u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(6 * 16, 4 * 16, 0)}, {kRGBAQ, 0xC8F08040u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(120 * 16, 30 * 16, 0)}, {kRGBAQ, 0xB0F08040u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(40 * 16, 124 * 16, 0)}});
}

// An uploaded Z_32 buffer, a sprite writing depth in a few rows of it (a
// depth target one page high), then a sprite below them tested GREATER
// without writing depth: it is drawn where the uploaded depth is below its
// own.
GifStream DepthReadPastTheDepthTarget()
{
    GifStream s;
    UploadImage(s, kDepthBlock, kBw, PSM_Z_32, kSide, 64, 16);
    Setup(s);
    Sprite(s, 10, 11, 80, 21, 0x80102030u, 0x1000);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 3)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)}});
    return Sprite(s, 8, 30, 110, 60, 0x80F0C080u, 0x80000000u);
}

// A Gouraud triangle of alpha 11 to 243 into a fresh frame, alpha tested
// LEQUAL 95 failing to FB_ONLY: the failing pixels write their alpha, above
// 128 too.
GifStream AlphaAboveOneFailingToTheFrame()
{
    GifStream s;
    Setup(s);
    s.AD({{kTEST_1, TestWord(true, 3, 95, 1, false, 0, true, 1)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST | 0x08}, {kRGBAQ, 0x0B9B29E7u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(6 * 16, 4 * 16, 0)}, {kRGBAQ, 0xF3FA7DD9u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(120 * 16, 30 * 16, 0)}, {kRGBAQ, 0x73665F56u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(40 * 16, 124 * 16, 0)}});
}

const DeviceCase kFrameColourCases[] = {
    {"destinationAlphaAfterADrawBelowAnUpload", DestinationAlphaAfterADrawBelowAnUpload, PSM_C_16},
    {"ditherWrappingWithoutABlend", DitherWrappingWithoutABlend, PSM_C_16},
    {"wrappedProductBelowZero", WrappedProductBelowZero},
    {"pabeUnderAnAlphaTestFailingToTheFrame", PabeUnderAnAlphaTestFailingToTheFrame},
    {"depthReadPastTheDepthTarget", DepthReadPastTheDepthTarget},
    {"alphaAboveOneFailingToTheFrame", AlphaAboveOneFailingToTheFrame},
};

INSTANTIATE_TEST_SUITE_P(FrameColour, DeviceFeatureTest, testing::ValuesIn(kFrameColourCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

// ---- 16-bit frames ----

// A C_16S image over the middle of the frame running past its bottom, a line
// that makes a target of the image's rows (alpha in the plain form), a sprite
// that makes it grow on three sides (fresh areas of GS memory whose bounding
// rectangle is the whole target), then a sprite under the destination alpha
// test (DATM 1): it draws where the image's alpha bit is set. The growth took
// the bounding rectangle for areas covering the target, flagged it as holding
// corrected (doubled) alpha while the image kept the plain form, and the test
// found no bit set (2,836 of 7,648 pixels).
GifStream DestinationAlphaAfterTheTargetGrewRoundAnUpload()
{
    GifStream s;
    UploadAt(s, kFrameBlock, kBw, PSM_C_16S, 8, 24, 56, 128, 17);
    Setup(s, PSM_C_16S);
    s.AD({{kPRIM, GS_LINELIST}, {kRGBAQ, 0xA5306090u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(50 * 16, 100 * 16, 0)},
          {kXYZ2, Xyz(20 * 16, 120 * 16, 0)}});
    Sprite(s, 2, 10, 110, 30, 0x80905030u);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, true, 1, true, 1)}});
    return Sprite(s, 0, 0, kSide, kSide, 0x12C06030u);
}

// A dithered triangle over an empty 16-bit frame whose blend gives back Cd
// ((Cs - Cs) x As + Cd, or (Cs - Cd) x FIX 0 + Cd), colours wrapping
// (COLCLAMP 0), the alpha bit masked and depth kept: the GS writes 0 less
// the dither step, 31 where it is negative. The draw counted as writing no
// colour and was left out (3,198 of 3,198 pixels).
template <uint32_t Psm, uint32_t A, uint32_t B, uint32_t C> GifStream DitheredBlendGivingBackCd()
{
    GifStream s;
    Setup(s, Psm);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, Psm, 0x80000000u)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
          {kALPHA_1, AlphaWord(A, B, C, 1, 0)}, {kCOLCLAMP, 0}, {kDTHE, 1}, {kDIMX, 0x4371341771431734}});
    return s.AD({{kPRIM, GS_TRIANGLELIST | 0x40}, {kRGBAQ, 0x60F08040u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(6 * 16, 4 * 16, 0)}, {kXYZ2, Xyz(120 * 16, 30 * 16, 0)}, {kXYZ2, Xyz(40 * 16, 124 * 16, 0)}});
}

// A Gouraud strip of two triangles folded over each other on an empty C_16S
// frame, alpha 26 to 255, under the alpha test (LESS 0x6B, failing to
// FB_ONLY), the destination alpha test (DATM 0) and GREATER with depth
// writes: where the first triangle fails the alpha test it writes its alpha
// bit, and the second fails the destination alpha test there. With
// framebuffer fetch the draw's passing pixels all went before its failing
// ones, and the second triangle's passing pixels and depth came first
// (958 of 3,127 pixels).
GifStream FailingPixelsBeforeALaterTrianglesPassingOnes()
{
    return Packet(GifStream{},
                  "47=756b5 4c=a020000 4e=a000020 40=7f0000007f0000 4a=0 45=0 42=8600000085 46=1 49=1 00=4c "
                  "01=3fc40000ff1eb268 05=e79a05e00080 01=3f94000059a02724 05=2829000007a0 01=40020000e3e9d8be "
                  "05=5c23069002f0 01=3f8000001a474c8d 05=e79a08000000");
}

const DeviceCase kSixteenBitCases[] = {
    {"destinationAlphaAfterTheTargetGrewRoundAnUpload", DestinationAlphaAfterTheTargetGrewRoundAnUpload, PSM_C_16S},
    {"ditheredCsMinusCsBlend", DitheredBlendGivingBackCd<PSM_C_16, 0, 0, 0>, PSM_C_16},
    {"ditheredBlendByFixZero", DitheredBlendGivingBackCd<PSM_C_16S, 0, 1, 2>, PSM_C_16S},
    {"failingPixelsBeforeALaterTrianglesPassingOnes", FailingPixelsBeforeALaterTrianglesPassingOnes, PSM_C_16S,
     PSM_Z_16S},
};

INSTANTIATE_TEST_SUITE_P(SixteenBit, DeviceFeatureTest, testing::ValuesIn(kSixteenBitCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

// Chosen packets of one random scene (LYR_REPLAY_SEED, _SCENE, _KEEP as a
// comma list of packet numbers, then _TEXT's packets as the campaign prints
// them) on both devices, with their differing pixels.
TEST_F(StreamDifferential, DISABLED_Replay)
{
    const uint64_t seed = EnvNumber("LYR_REPLAY_SEED", 1), index = EnvNumber("LYR_REPLAY_SCENE", 0);
    ActiveGSConfig.BlendingAccuracy = uint8_t(EnvNumber("LYR_STREAMS_ACCURACY", ActiveGSConfig.BlendingAccuracy));
    glCopies = EnvNumber("LYR_STREAMS_GL_COPIES", 0) != 0;
    const Scene scene = Make(seed, index);
    std::vector<bool> keep(scene.packets.size(), std::getenv("LYR_REPLAY_KEEP") == nullptr);
    if (const char* k = std::getenv("LYR_REPLAY_KEEP"))
        for (const char* p = k; *p;) {
            keep.at(std::strtoul(p, nullptr, 10)) = true;
            while (*p && *p != ',')
                p++;
            if (*p)
                p++;
        }
    for (size_t p = 0; p < keep.size(); p++)
        if (keep[p])
            std::printf("  packet %zu: %s\n", p, Describe(scene.packets[p]).c_str());
    GifStream s = scene.Stream(keep);
    // And packets of text after them, ';' between two.
    if (const char* text = std::getenv("LYR_REPLAY_TEXT"))
        for (std::string rest = text; !rest.empty();) {
            const size_t end = rest.find(';');
            s = Packet(s, rest.substr(0, end).c_str());
            rest = end == std::string::npos ? "" : rest.substr(end + 1);
        }
    const Memory want = RunSoftware(s);
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        Use(t);
        const Memory got = Run(t, s);
        const Outcome o = Compare(want, got, scene);
        std::printf("%s: %zu of %zu beyond, exact %d\n", TargetName(t), o.beyond, o.drawn, int(o.exact));
        PrintDifferingPixels(want, got, scene, EnvNumber("LYR_REPLAY_PIXELS", 20));
    }
}

// ---- Faults among the scenes that differ at the default blend level ----

// A sprite of alpha 140 into a fresh frame (a target one page in size),
// then a sprite of alpha 64 far from it that grows the target: the rows and
// columns the target gains come from GS memory in two rectangles whose
// bounding box holds the first sprite, which is no reason to take its alpha
// for the corrected form.
GifStream GrownTargetKeepsAlphaAboveOne()
{
    GifStream s;
    Setup(s);
    s.AD({{kSCISSOR_1, Scissor(4, 40, 6, 27)}});
    Sprite(s, 0, 0, 64, 32, 0x8C000000u);
    s.AD({{kSCISSOR_1, Scissor(0, kSide - 1, 0, kSide - 1)}});
    return Sprite(s, 96, 40, 120, 70, 0x40204080u);
}

// A sprite and a quad strip into a fresh frame, each ending a sixteenth of
// a pixel past its last column and row: the GS draws that column and row,
// so the draw rectangle (the device's scissor and the target's drawn area)
// must hold them.
GifStream SpriteASixteenthPastItsLastPixel()
{
    GifStream s;
    Setup(s);
    return s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, 0xC19270CDu | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(12 * 16 + 9, 92 * 16 + 6, 0x3C0)}, {kXYZ2, Xyz(27 * 16 + 1, 117 * 16 + 1, 0x3C0)}});
}

GifStream QuadASixteenthPastItsLastPixel()
{
    GifStream s;
    Setup(s);
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_TRIANGLESTRIP},
                                                   {kRGBAQ, 0x80C06030u | uint64_t{0x3F800000} << 32}};
    for (const auto& [x, y] : {std::pair{40 * 16, 10 * 16}, {60 * 16 + 1, 10 * 16}, {40 * 16, 40 * 16 + 1},
                               {60 * 16 + 1, 40 * 16 + 1}})
        w.push_back({kXYZ2, Xyz(uint32_t(x), uint32_t(y), 0x1000)});
    return s.AD(w);
}

// A Gouraud triangle of Z_32 depth with low bits, alpha 105 to 190 tested
// LEQUAL 130 and failing to RGB_ONLY: the passing pixels write all 32 bits
// of their depth (the second pass that writes it took the float's 24).
GifStream RgbOnlyAlphaTestWritesDepthWords()
{
    GifStream s;
    Setup(s);
    s.AD({{kTEST_1, TestWord(true, 3, 0x82, 3, false, 0, true, 1)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST | 0x08}, {kRGBAQ, 0x7075A550u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(128 * 16, 124 * 16, 0x44F12A62)}, {kRGBAQ, 0xBE347ADDu | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(75 * 16, 103 * 16, 0x50AB8B00)}, {kRGBAQ, 0x692F576Fu | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(44 * 16 + 5, 48 * 16, 0x44F12A62)}});
}

// Z_32 depth written 0x059E3A00 over the frame, random words uploaded into
// a corner, then a sprite of Z 0x25E6D200 tested GEQUAL over both: the
// depth target's range of top bytes holds nothing of the upload yet, so it
// is no reason to take the test for always passing.
GifStream DepthRangeBeforeAnUpload()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x692AB3C7u, 0x059E3A00u);
    UploadImage(s, kDepthBlock, kBw, PSM_Z_32, 56, 40, 17);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}});
    return Sprite(s, 4, 20, 100, 60, 0x80102040u, 0x25E6D200u);
}

const DeviceCase kDefaultLevelCases[] = {
    {"grownTargetKeepsAlphaAboveOne", GrownTargetKeepsAlphaAboveOne},
    {"spriteASixteenthPastItsLastPixel", SpriteASixteenthPastItsLastPixel},
    {"quadASixteenthPastItsLastPixel", QuadASixteenthPastItsLastPixel},
    {"rgbOnlyAlphaTestWritesDepthWords", RgbOnlyAlphaTestWritesDepthWords},
    {"depthRangeBeforeAnUpload", DepthRangeBeforeAnUpload},
};

INSTANTIATE_TEST_SUITE_P(DefaultLevel, DeviceFeatureTest, testing::ValuesIn(kDefaultLevelCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });
// ---- Maximum blend accuracy: every pixel within one step of the GS ----

// Random scenes shrunk to the packets that drew otherwise at the highest
// blend accuracy, over the scene's own buffers.
struct MaxAccuracyCase {
    const char* name;
    uint64_t seed, index;
    std::vector<size_t> keep;
    GifStream (*build)() = nullptr;  // instead of a random scene: over a C_32 frame and Z_32
};

// A sprite of one colour, then an AA1 triangle without ABE over it, vertex
// alpha 19, under PABE with (Cs - Cd) x FIX 64 + Cd and an alpha test
// (EQUAL 118) that fails to RGB_ONLY: the GS blends by the coverage, 128 in
// the fill, which fails the test and still blends its colour.
GifStream AntialiasedFillUnderPabe()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x80204080u);
    s.AD({{kALPHA_1, AlphaWord(0, 1, 2, 1, 64)}, {kPABE, 1}, {kTEST_1, TestWord(true, 4, 118, 3, false, 0, true, 1)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST | 0x80}, {kRGBAQ, 0x13FAD6B7u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(3 * 16, 68 * 16, 0)}, {kXYZ2, Xyz(69 * 16, 125 * 16, 0)}, {kXYZ2, Xyz(57 * 16, 15 * 16, 0)}});
}

// A sprite of one colour and alpha 190, then an AA1 triangle without ABE
// over it under Cd x As and an alpha test (EQUAL 39) that fails to
// RGB_ONLY: the GS blends by the coverage, 128 inside, which fails the test
// and writes Cd back; only edge pixels of coverage 39 pass.
GifStream AntialiasedFillBlendingByCoverage()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0xBEC642FBu);
    s.AD({{kALPHA_1, AlphaWord(1, 2, 0, 2)}, {kTEST_1, TestWord(true, 4, 39, 3)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST | 0x80}, {kRGBAQ, 0x10DB83A7u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(75 * 16, 61 * 16, 0)}, {kXYZ2, Xyz(38 * 16, 125 * 16, 0)}, {kXYZ2, Xyz(113 * 16, 59 * 16, 0)}});
}

// A triangle writing Z_24 0x9EFF past the frame's width (a scissor to x
// 132: the software fallback draws it), then a sprite of Z 0x11C3 tested
// GEQUAL without writing depth: it draws only where the triangle left no
// depth.
GifStream DepthOfADrawPastTheWidth()
{
    GifStream s;
    Setup(s);
    s.AD({{kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_24, false)}, {kSCISSOR_1, Scissor(0, 132, 0, kSide - 1)}});
    s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, 0xE8756F57u | uint64_t{0x3F800000} << 32},
          {kXYZ2, Xyz(46 * 16, 89 * 16, 0x9EFF)}, {kXYZ2, Xyz(113 * 16, 99 * 16, 0x9EFF)},
          {kXYZ2, Xyz(133 * 16, 77 * 16, 0x9EFF)}});
    s.AD({{kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_24, true)}, {kSCISSOR_1, Scissor(0, kSide - 1, 0, kSide - 1)},
          {kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 2)}});
    return Sprite(s, 71, 80, 110, 117, 0x80576D47u, 0x11C3);
}

// A sprite from (90.4375, 76.4375) to (111.0625, 100.0625): the GS draws
// columns 91 to 111 and rows 77 to 100.
GifStream SpriteEndingJustPastAPixelCentre()
{
    GifStream s;
    Setup(s);
    return s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, 0x80586EFBu}, {kXYZ2, Xyz(0x5A7, 0x4C7, 0)},
                 {kXYZ2, Xyz(0x6F1, 0x641, 0)}});
}

// An AA1 triangle in ST (nearest, repeat) whose edge from (47.1875, 83.125)
// to (96.3125, 104.1875) keeps T/Q at 25/16, V on a texel boundary, while Q
// goes from 1.28125 to 1: the GS takes each fringe pixel's ST and Q from its
// float steps along the edge and truncates V under the boundary where they
// end under it.
GifStream AntialiasedEdgeOnATexelBoundaryInST()
{
    GifStream s;
    Setup(s);
    UploadImage(s, 0x1000, 1, PSM_C_32, 16, 16, 950);
    s.AD({{kTEX0_1, swtest::Tex0(0x1000, 1, PSM_C_32, 4, 4, 1, 1)}, {kTEX1_1, 0}, {kCLAMP_1, 0}, {kTEXFLUSH, 0}});
    const auto vertex = [&](uint32_t q, uint32_t st, uint32_t tt, uint32_t x, uint32_t y) {
        s.AD({{kRGBAQ, 0x7EB491F0u | uint64_t{q} << 32}, {kST, st | uint64_t{tt} << 32}, {kXYZ2, Xyz(x, y, 0x5BD147)}});
    };
    s.AD({{kPRIM, GS_TRIANGLELIST | 0x10 | 0x80}});
    vertex(0x40080000u, 0x400C4000u, 0x404C0000u, 0x07E0, 0x0170);
    vertex(0x3F800000u, 0x3F380000u, 0x3FC80000u, 0x0605, 0x0683);
    vertex(0x3FA40000u, 0x3EE18000u, 0x40002000u, 0x02F3, 0x0532);
    return s;
}

// Two flat triangles in one draw, the second over part of the first, under
// an alpha test (LESS 100) that fails to RGB_ONLY without depth writes and a
// frame mask on one red bit: the first (alpha 50) passes, the second (alpha
// 150) fails and keeps the alpha the first wrote where they overlap.
GifStream RgbOnlyFailOverAnEarlierTriangle()
{
    GifStream s;
    Setup(s);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_32, 0x00000001u)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
          {kTEST_1, TestWord(true, 2, 100, 3, false, 0, true, 1)}});
    return s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, 0x32407080u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(10 * 16, 10 * 16, 0)}, {kXYZ2, Xyz(90 * 16, 20 * 16, 0)}, {kXYZ2, Xyz(30 * 16, 100 * 16, 0)},
                 {kRGBAQ, 0x96A05020u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(40 * 16 + 3, 30 * 16 + 5, 0)}, {kXYZ2, Xyz(120 * 16 + 7, 60 * 16 + 1, 0)},
                 {kXYZ2, Xyz(50 * 16 + 9, 120 * 16 + 2, 0)}});
}

// An AA1 Gouraud triangle over grey whose vertex colour (or fog) is 0 at
// its first corner (40.5, 10.9375) and 255 at the other two, rising 42.5 a
// row along its y-major first edge: the walk starts one step behind the
// corner, on row 10, where the stepped value lies below 0 and the GS clamps
// it. The colour blends (Cs - 0) x As + Cd at alpha 64; the fog goes to
// FOGCOL.
GifStream AntialiasedEdgeWalkedPastItsEnds(bool fog)
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x80606060u);
    s.AD({{kALPHA_1, AlphaWord(0, 2, 0, 1)}, {kFOGCOL, 0x204060u}});
    s.AD({{kPRIM, GS_TRIANGLELIST | 0x08 | 0x80 | (fog ? 0x20 : 0x40)}});
    const auto vertex = [&](uint32_t value, uint32_t x, uint32_t y) {
        const uint32_t rgb = fog ? 0xC0C0C0u : value * 0x010101u;
        s.AD({{kRGBAQ, (0x40000000u | rgb) | uint64_t{0x3F800000} << 32},
              {kXYZF2, Xyz(x, y, 0x1000) | uint64_t{fog ? value : 0u} << 56}});
    };
    vertex(0, 40 * 16 + 8, 10 * 16 + 15);
    vertex(255, 42 * 16 + 8, 16 * 16 + 15);
    vertex(255, 30 * 16 + 2, 40 * 16 + 3);
    return s;
}

// A flat triangle writing depth whose left edge from (66, 56) to (55, 122)
// runs through a pixel centre every 6 rows: the GS's float walk of the edge
// lands on the centre on rows 56, 62, 68 and 116, and just right of it
// (2^-18) on rows 74 to 110, where its span starts a pixel later.
GifStream LeftEdgeThroughPixelCentres()
{
    GifStream s;
    Setup(s);
    return s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, 0x80C06030u | uint64_t{0x3F800000} << 32},
                 {kXYZ2, Xyz(71 * 16, 66 * 16, 0x122D0600)}, {kXYZ2, Xyz(66 * 16, 56 * 16, 0x7E2B1400)},
                 {kXYZ2, Xyz(55 * 16, 122 * 16, 0x04EA3B00)}});
}

void PrintTo(const MaxAccuracyCase& c, std::ostream* os) { *os << c.name; }

class MaxAccuracyTest : public StreamDifferential, public testing::WithParamInterface<MaxAccuracyCase> {
protected:
    void SetUp() override
    {
        StreamDifferential::SetUp();
        ActiveGSConfig.BlendingAccuracy = 5;
    }
};

// Both devices within one step of the software renderer on every pixel.
TEST_P(MaxAccuracyTest, DrawsWithinOneStepOfTheGS)
{
    const MaxAccuracyCase& c = GetParam();
    Scene scene;
    GifStream s;
    if (c.build) {
        scene.buffers = {{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide},
                         {"depth", kDepthBlock, kBw, PSM_Z_32, kSide, kSide}};
        s = c.build();
    } else {
        scene = Make(c.seed, c.index);
        std::vector<bool> kept(scene.packets.size());
        for (size_t p : c.keep)
            kept.at(p) = true;
        s = scene.Stream(kept);
    }
    OnBothDevices(s, scene, [](const Outcome& o) {
        EXPECT_EQ(o.steps, 0u) << "of " << o.drawn << " drawn: " << o.first;
        return o.steps == 0;
    });
}

const MaxAccuracyCase kMaxAccuracyCases[] = {
    // An upload into the frame, a sprite beside it writing alpha 84 (a decal
    // under PABE, unblended), then a point that grows the target over GS
    // memory of no alpha in two areas around the sprite: their union covered
    // the target, so it took the corrected alpha form with the sprite's
    // alpha still plain, and halved it on the way back.
    {"pabeUnblendedBesideAnUpload", 9430, 523, {1, 5, 6}},
    // The same after a C_16S upload: a line strip grows the frame over two
    // areas, and a triangle under the destination alpha test (DATM 1) then
    // reads the upload's halved alpha and draws where the GS draws none.
    {"destinationAlphaOverAGrownUpload", 9410, 239, {1, 5, 7}},
    // A strip and a line strip grow a C_16S frame around an upload; an FBA
    // fan blended over it reads and keeps Cd otherwise.
    {"blendOverAGrownUpload", 9450, 423, {1, 5, 6, 7}},
    // Blended lines grow a fresh frame after a blended fan: the fan's
    // alpha 165 came back as 83.
    {"blendedLinesBesideABlendedFan", 9450, 770, {3, 5}},
    // A sprite whose right edge lies 1/16 past a pixel centre (x 111.0625):
    // the draw rectangle rounded it down, and column 111 was left out.
    {"spriteEndingJustPastAPixelCentre", 0, 0, {}, SpriteEndingJustPastAPixelCentre},
    {"spritesOfAC24FrameEndingJustPastACentre", 9410, 900, {5}},
    // The alpha test narrowed the alpha range the blend plans by to the
    // passing alphas for an AA1 draw without ABE, as if the failing pixels
    // did not blend: PABE saw none of 128 and left the fill unblended.
    {"antialiasedFillUnderPabe", 0, 0, {}, AntialiasedFillUnderPabe},
    // The same through an AA1 fan without ABE whose alpha test fails to
    // RGB_ONLY everywhere: Cd x FIX over a fresh frame writes black, the
    // devices wrote Cs.
    {"antialiasedFanUnderPabeFailingToRgb", 9410, 526, {4, 6}},
    // Without PABE, by As: the range narrowed to the passing 39, and the
    // devices blended every failing pixel by 39 for its coverage of 128.
    {"antialiasedFillBlendingByCoverage", 0, 0, {}, AntialiasedFillBlendingByCoverage},
    // The same through AA1 triangles under DATE after AA1 lines set Cd x As.
    {"antialiasedTrianglesAfterLinesBlendingByAs", 55000, 543, {0, 1, 3, 5, 6}},
    // A textured fan writing Z_32 under an alpha test (GEQUAL) that fails to
    // RGB_ONLY: the colour pass blends the failing pixels' alpha away by the
    // second source, the depth pass writes the passing ones, and the draw
    // went without the depth words, so every word lost its low 8 bits.
    {"alphaTestFailingToRgbWritingDepth32", 9800, 330, {6}},
    // The software fallback recorded the frame it wrote for the targets made
    // after it, not the depth: a new depth target took zeros for it.
    {"depthOfADrawPastTheWidth", 0, 0, {}, DepthOfADrawPastTheWidth},
    {"spriteInContext2OverDepthOfAFanPastTheWidth", 9430, 174, {4, 6}},
    // A flat strip blended (Cd - Cs) x FIX 197 over a cleared frame, whose
    // triangles 1 and 3 (and others, two apart and more) overlap though each
    // lies across its shared edge from its neighbour: the overlap walk took
    // the strip for one shape, so through copies the later triangles blended
    // the frame as it was before the strip (411 pixels blended once).
    {"stripFoldingBackOverItself", 12500, 867, {0, 1, 5}},
    // A sprite in UV from level 1 alone (LCM, K 1.3125, nearest) whose V
    // rises 1/7 of a texel a row: on the rows where it reaches an even
    // texel of level 0, a texel boundary of level 1, the GS's row steps
    // end under it (102 pixels read the texel row after).
    {"spriteFromLevelOneStepsUnderATexelBoundary", 64000, 937, {3, 9}},
    // An AA1 textured fan with every frame bit masked, writing Z_16S under
    // an alpha test (GEQUAL 61) its vertex alpha 39 fails and its coverage
    // of 128 inside passes: without colour the devices drew it without the
    // coverage band, and the exact depth planes, indexed as for the band,
    // gave no pixel its depth (1,138 pixels).
    {"antialiasedFanTestedByCoverageWithoutColour", 72000, 913, {7}},
    // Textured lines in UV (nearest) whose U lands on whole texels at some
    // steps (2 to 40 over 95 pixels, a region repeat; from a region source
    // of 29 texels with a region clamp): the GS steps UV in floats along its
    // walk and truncates, the devices interpolated it and took the texel
    // past each boundary the GS's steps end under (5 pixels each).
    {"linesInUVSteppedOntoTexelBoundaries", 72000, 1250, {3, 6}},
    {"linesInUVFromARegionSourceSteppedOntoTexelBoundaries", 72000, 1561, {1, 5}},
    // Textured lines in ST (bilinear, and nearest alike) under a region
    // repeat of texels 4 to 7 of 8, which the cache takes as a plain repeat
    // of a source holding the region alone: one line's S/Q is 5/8 at both
    // ends, on a texel boundary. The walk's ST over Q was left to the
    // interpolant under the region's move, and the sampler's rounding took
    // the texel past the boundary the GS's truncation ends under (79 pixels
    // past one step on both devices).
    {"linesInSTOverARegionRepeatOnATexelBoundary", 93000, 261, {1, 2}},
    // The devices gave the fringe the band's interpolated ST and Q, whose
    // TEXEL_BIAS puts V on texel 25 where the GS's steps end under it (49
    // pixels on both devices; seed 95000 scene 950, 49 to 2). The two left,
    // (54, 86) and (82, 98), are the fill's, 0.05 of a pixel inside the
    // bottom edge (no centre on it): the plane's V there is 24.999, under
    // the boundary by 1/1000 of a texel, and the devices sample another
    // texel row than the GS. Open.
    {"antialiasedEdgeOnATexelBoundaryInST", 0, 0, {}, AntialiasedEdgeOnATexelBoundaryInST},
    // The devices left the walked colour and fog unclamped: the two fringe
    // pixels of row 10 blended a colour below 0 (76 for the GS's 96) and
    // fogged past FOGCOL (up to 4 steps).
    {"antialiasedGouraudEdgeWalkedPastItsEnds", 0, 0, {}, [] { return AntialiasedEdgeWalkedPastItsEnds(false); }},
    {"antialiasedFoggedEdgeWalkedPastItsEnds", 0, 0, {}, [] { return AntialiasedEdgeWalkedPastItsEnds(true); }},
    // The draw kept the fail mode in the shader, which writes a failing
    // pixel's alpha from the target, with one read of it before the draw:
    // through copies the second triangle wrote the alpha the frame had
    // before the first (seed 105000 scene 9, 269 pixels past one step on
    // Direct3D 11 and on OpenGL with copies, 15 after).
    {"rgbOnlyFailOverAnEarlierTriangle", 0, 0, {}, RgbOnlyFailOverAnEarlierTriangle},
    // An AA1 textured line strip blended Cd x FIX + Cd, tested GREATER in
    // depth under an alpha test (LEQUAL 25) its texels' alpha 151 fails to
    // ZB_ONLY: the GS walks the lines' coverage, which writes no depth, and
    // the devices wrote the failing pixels' depth (515 pixels). Packet 1, a
    // sprite under the lines, stays beside the shrink's {0, 6}: the lines'
    // GREATER test passes over its depth, and its pixels stay drawn once the
    // lines write nothing.
    {"antialiasedLinesFailingToDepthOnly", 113000, 1887, {0, 1, 6}},
    // The devices took in the pixels on a triangle's left edge that the
    // GS's float edge walk starts its spans after (7 pixels).
    {"leftEdgeThroughPixelCentres", 0, 0, {}, LeftEdgeThroughPixelCentres},
    // The scene the case above was cut from: the same edge on a textured
    // Gouraud triangle list (PRIM 0x1b) writing depth, where the discard
    // comes ahead of the texture's sampling and the colour's steps.
    {"texturedTriangleOnItsLeftEdgeCentres", 111000, 570, {3}},
    // Under Ad with the frame's alpha masked the target's alpha stands in
    // for As as the unit's factor, and PABE tested it instead of the
    // source's: pixels over alpha 0 went unblended (894 pixels of a Gouraud
    // fan under Cd x Ad).
    {"pabeUnderAdOverAC16Frame", 115000, 1467, {4, 7}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MaxAccuracyTest, testing::ValuesIn(kMaxAccuracyCases),
                         [](const testing::TestParamInfo<MaxAccuracyCase>& i) { return std::string(i.param.name); });
// ---- Primitives that share pixels their shapes do not reach ----

// `N` points within a pixel of (10, 10), a few sixteenths apart, blended
// (0 - Cs) x FIX + Cd with colours wrapping (in the shader): the GS puts
// each on the nearest pixel and blends it over the one before. Their shapes
// did not meet, so they went in one batch (three were taken for one
// primitive), and a device that reads the frame through a copy made before
// the batch blended each over the clear.
template <int N> GifStream PointsOnOnePixel()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, 0x20406080u);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, false, 0, true, 1)}, {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, true)},
          {kALPHA_1, AlphaWord(2, 0, 2, 1, 0x74)}, {kCOLCLAMP, 0}});
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_POINTLIST | 0x40},
                                                   {kRGBAQ, 0x40506070u | uint64_t{0x3F800000} << 32}};
    for (const uint32_t p : {0xA5u, 0x9Du, 0xA2u, 0xA3u}) {
        if (w.size() == 2 + N)
            break;
        w.push_back({kXYZ2, Xyz(p, p, 0)});
    }
    return s.AD(w);
}

const DeviceCase kSharedPixelCases[] = {
    {"threePointsOnOnePixel", PointsOnOnePixel<3>},
    {"fourPointsOnOnePixel", PointsOnOnePixel<4>},
};

INSTANTIATE_TEST_SUITE_P(SharedPixels, DeviceFeatureTest, testing::ValuesIn(kSharedPixelCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });


// ---- Textured draws: Direct3D 11 against OpenGL ----

// A 64 x 64 C_32 texture at block 0x1000, each texel its own colour, the
// alpha of column x `alpha(x)`.
template <typename Alpha> GifStream& UploadColumnTexture(GifStream& s, Alpha alpha)
{
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (uint32_t y = 0; y < 64; y++)
        for (uint32_t x = 0; x < 64; x++) {
            uint8_t* t = &texels[(y * 64 + x) * 4];
            t[0] = uint8_t(x * 4), t[1] = uint8_t(y * 4), t[2] = uint8_t(0xFF - x * 2), t[3] = alpha(x);
        }
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x1000, 1, PSM_C_32)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(64, 64)},
          {kTRXDIR, 0}});
    return s.Image(texels);
}

// A 64 x 64 C_32 texture whose left half has alpha 0x20 and right half
// 0xF0, each texel its own colour; then two textured triangles over a
// cleared frame and Z_32 depth, alpha tested GEQUAL 0x80 failing to the
// frame only, depth tested GREATER and written (the pixel stage tests the
// depth words, so the draw goes in pieces of primitives that do not
// overlap). The first (nearer, its texels failing) and the second
// (farther, passing) overlap: the GS writes the first's colour, then the
// second's colour and depth, which is nearer than the clear. The OpenGL
// device drew every piece's passing pixels, then every piece's failing
// ones, so the first triangle's failing pixels met the second's depth and
// won (3,962 pixels); Direct3D 11 went piece by piece.
GifStream AlphaFailuresUnderALaterTriangle()
{
    GifStream s;
    UploadColumnTexture(s, [](uint32_t x) { return uint8_t(x < 32 ? 0x20 : 0xF0); });
    Setup(s, PSM_C_32, PSM_Z_32);
    const uint32_t top = 0xF0000000u;
    Sprite(s, 0, 0, kSide, kSide, 0x80102030u, top / 8);
    s.AD({{kTEST_1, TestWord(true, 5, 0x80, 1, false, 0, true, 3)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_32, false)},
          {kTEX0_1, swtest::Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEX1_1, 0}, {kCLAMP_1, 1 | 1 << 2},
          {kTEXFLUSH, 0}, {kPRIM, GS_TRIANGLELIST | 0x110}, {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32},
          // The first: texels of the left half, near.
          {kUV, swtest::Uv(2 * 16, 4 * 16)}, {kXYZ2, Xyz(8 * 16, 8 * 16, top)},
          {kUV, swtest::Uv(30 * 16, 4 * 16)}, {kXYZ2, Xyz(120 * 16, 16 * 16, top)},
          {kUV, swtest::Uv(16 * 16, 60 * 16)}, {kXYZ2, Xyz(40 * 16, 120 * 16, top)},
          // The second: texels of the right half, farther.
          {kUV, swtest::Uv(34 * 16, 4 * 16)}, {kXYZ2, Xyz(4 * 16, 20 * 16, top / 2)},
          {kUV, swtest::Uv(62 * 16, 4 * 16)}, {kXYZ2, Xyz(124 * 16, 30 * 16, top / 2)},
          {kUV, swtest::Uv(48 * 16, 60 * 16)}, {kXYZ2, Xyz(70 * 16, 124 * 16, top / 2)}});
    return s;
}

// An uploaded frame (alpha bits mixed), then two overlapping textured
// triangles blended (Cs - Cd) x As + Cd under the destination alpha test
// (DATM 0), the texels' alpha up to 0xF0. With framebuffer fetch the
// shader tests destination alpha and blends exactly; through copies the
// test tracked primitive ids and left the blend to the unit, whose factor
// stops at one (As above 0x80 blended as 0x80: 2,787 pixels).
GifStream BlendAboveOneUnderDestinationAlpha()
{
    GifStream s;
    UploadFrame(s, 31);
    UploadColumnTexture(s, [](uint32_t x) { return uint8_t(0x40 + x * 3); });
    Setup(s);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, true, 0, true, 1)}, {kALPHA_1, AlphaWord(0, 1, 0, 1)},
          {kTEX0_1, swtest::Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEX1_1, 0}, {kCLAMP_1, 1 | 1 << 2},
          {kTEXFLUSH, 0}, {kPRIM, GS_TRIANGLELIST | 0x150}, {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32},
          {kUV, swtest::Uv(2 * 16, 4 * 16)}, {kXYZ2, Xyz(8 * 16, 8 * 16, 0)},
          {kUV, swtest::Uv(62 * 16, 4 * 16)}, {kXYZ2, Xyz(120 * 16, 16 * 16, 0)},
          {kUV, swtest::Uv(16 * 16, 60 * 16)}, {kXYZ2, Xyz(40 * 16, 120 * 16, 0)},
          {kUV, swtest::Uv(60 * 16, 4 * 16)}, {kXYZ2, Xyz(4 * 16, 20 * 16, 0)},
          {kUV, swtest::Uv(4 * 16, 8 * 16)}, {kXYZ2, Xyz(124 * 16, 30 * 16, 0)},
          {kUV, swtest::Uv(48 * 16, 60 * 16)}, {kXYZ2, Xyz(70 * 16, 124 * 16, 0)}});
    return s;
}

// Two AA1 triangles sharing an edge, writing Z_16 (tested ALWAYS) under a
// frame mask that leaves only green to write, on a C_16 frame. The fringe
// keeps the depth there, which the pixel stage reads from the depth kept
// as colour (a copy of it for each piece of the draw). Our Direct3D 11
// device applied the frame's channel mask to that second target as well,
// so it never took the first triangle's depth and the second's fringe put
// the old depth back over the shared edge; the OpenGL device through copies
// took no copy of it at all (80 depth pixels).
GifStream AntialiasedEdgeKeepsTheDepthUnderAFrameMask()
{
    GifStream s;
    Setup(s, PSM_C_16, PSM_Z_16);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, PSM_C_16, 0xFFFF07FFu)},
          {kZBUF_1, ZbufWord(kDepthBlock / 32, PSM_Z_16, false)}, {kPRIM, GS_TRIANGLELIST | 0x80},
          {kRGBAQ, 0x80808080u | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(10 * 16, 10 * 16, 0x5000)},
          {kXYZ2, Xyz(100 * 16, 20 * 16, 0x5000)}, {kXYZ2, Xyz(30 * 16, 100 * 16, 0x5000)},
          {kXYZ2, Xyz(100 * 16, 20 * 16, 0x6000)}, {kXYZ2, Xyz(110 * 16, 110 * 16, 0x6000)},
          {kXYZ2, Xyz(30 * 16, 100 * 16, 0x6000)}});
    return s;
}

const DeviceCase kTexturedDrawCases[] = {
    {"alphaFailuresUnderALaterTriangle", AlphaFailuresUnderALaterTriangle},
    {"blendAboveOneUnderDestinationAlpha", BlendAboveOneUnderDestinationAlpha},
    {"antialiasedEdgeKeepsTheDepthUnderAFrameMask", AntialiasedEdgeKeepsTheDepthUnderAFrameMask, PSM_C_16, PSM_Z_16},
};

INSTANTIATE_TEST_SUITE_P(TexturedDraws, DeviceFeatureTest, testing::ValuesIn(kTexturedDrawCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

// ---- Blended triangles, strips and fans through copies of the target ----

// Overlapping Gouraud triangles over an uploaded frame under the destination
// alpha test, blended by `A`, `B`, `C`, `D`: with fetch the test is the
// shader's and the blend goes with it; through copies the test went by
// primitive ids (or the stencil) and the blend to the unit, which reads Ad
// as Ad/255, stops factors at one and rounds where the GS truncates.
template <uint32_t A, uint32_t B, uint32_t C, uint32_t D, uint32_t Datm, uint32_t Fba = 0, uint32_t Psm = PSM_C_32,
          uint32_t Fix = 0x5C>
GifStream OverlapBlendedUnderDestinationAlpha()
{
    GifStream s;
    UploadFrameOf(s, Psm, 17);
    Setup(s, Psm);
    s.AD({{kTEST_1, TestWord(false, 0, 0, 0, true, Datm, true, 1)}, {kALPHA_1, AlphaWord(A, B, C, D, Fix)},
          {kFBA_1, Fba}});
    const uint32_t v[9][3] = {{0x38F04010, 4, 6},    {0x20A0C0F0, 120, 20}, {0x7060E080, 30, 118},
                              {0x10D02060, 10, 60},  {0x6880F040, 112, 4},  {0x30F0F020, 96, 124},
                              {0xF0409070, 60, 2},   {0x50C03090, 126, 90}, {0x40E080C0, 2, 100}};
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_TRIANGLELIST | 0x08 | 0x40}};
    for (const auto& p : v)
        w.insert(w.end(), {{kRGBAQ, p[0] | uint64_t{0x3F800000} << 32}, {kXYZ2, Xyz(p[1] * 16, p[2] * 16, 0)}});
    return s.AD(w);
}

// An AA1 fan writing Z_16 over a C_16 frame whose mask leaves one channel
// written: the fringe keeps the depth the pixel stage reads from the depth
// copy it writes beside the colour, and our Direct3D 11 device masked and
// blended that copy as the frame (one blend for both targets), so a later
// batch's fringe over an earlier triangle read no depth and wrote 0.
GifStream AntialiasedFanUnderAFrameMask()
{
    return Packet(GifStream{},
                  "47=38817 4c=d4faebfa02020000 4e=2000020 40=7f0000007f0000 4a=0 45=0 00=85 "
                  "01=3f8000000db67305 05=9995049003c0 01=3f8000000db67305 05=321400000590 "
                  "01=3f8000000db67305 05=77fa002001b0 01=3f8000000db67305 05=1c8900900000 "
                  "01=3f8000000db67305 05=fc7c013005b0 01=3f8000000db67305 05=74ed04900690 "
                  "01=3f8000000db67305 05=eadd086001d0 01=3f8000000db67305 05=181701600770");
}

// Seed 86000 scene 1310's two packets: a flat triangle, then the three
// triangles above over it.
GifStream FbaKeepingTheTopBitUnderDestinationAlpha()
{
    const Scene scene = Make(86000, 1310);
    std::vector<bool> kept(scene.packets.size());
    kept.at(9) = kept.at(11) = true;
    return scene.Stream(kept);
}

const DeviceCase kBlendedTriangleCases[] = {
    // Cd x Ad + Cs, DATM 0: primitive ids and the unit's Ad/255.
    {"cdByAdPlusCsOverlappingUnderDestinationAlpha", OverlapBlendedUnderDestinationAlpha<1, 2, 1, 0, 0>},
    // Cd - Cs x FIX: the unit subtracts the rounded product.
    {"cdMinusCsFixOverlappingUnderDestinationAlpha", OverlapBlendedUnderDestinationAlpha<2, 0, 2, 1, 0>},
    // Cd x As + Cd, DATM 1 with FBA (the stencil): a factor up to two.
    {"cdByAsPlusCdOverlappingUnderDestinationAlpha", OverlapBlendedUnderDestinationAlpha<1, 2, 0, 1, 1, 1>},
    // (Cs - Cd) x As on C_16: the unit rounds to five bits.
    {"mixOverlappingUnderDestinationAlpha16", OverlapBlendedUnderDestinationAlpha<0, 1, 0, 2, 0, 0, PSM_C_16>,
     PSM_C_16},
    // (0 - Cd) x FIX + Cs, FIX 196 on C_16: the unit's factor stops at one.
    {"minusCdFixAboveOneOverlappingUnderDestinationAlpha16",
     OverlapBlendedUnderDestinationAlpha<2, 1, 2, 0, 0, 0, PSM_C_16, 196>, PSM_C_16},
    // (Cs - Cd) x FIX + Cs, DATM 0 with FBA, under FBMSK 0xF34EE48C, which
    // keeps the alpha's top bit: three flat triangles, the second over the
    // first, each passing where the frame passed before the draw. Taken for
    // a draw whose FBA sets the bit, it went under the stencil that lets a
    // pixel pass once: through copies the second kept the first's colour
    // (838 pixels, Direct3D 11 and OpenGL with copies).
    {"csMinusCdFixWithFbaKeepingTheTopBitUnderDestinationAlpha", FbaKeepingTheTopBitUnderDestinationAlpha},
};

INSTANTIATE_TEST_SUITE_P(BlendedTriangles, DeviceFeatureTest, testing::ValuesIn(kBlendedTriangleCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

// Faults of our Direct3D 11 device's own state.
const DeviceCase kDirect3D11StateCases[] = {
    {"antialiasedFanUnderAFrameMask16", AntialiasedFanUnderAFrameMask, PSM_C_16, PSM_Z_16},
};

INSTANTIATE_TEST_SUITE_P(Direct3D11State, DeviceFeatureTest, testing::ValuesIn(kDirect3D11StateCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

// ---- The alpha test's fail modes over overlapping primitives ----

// A textured, fogged fan in context 2 whose triangles overlap, the alpha
// test GREATER failing to RGB_ONLY, blended by Ad (A = B). Without a dual
// source pass (the blend reads Ad) the draw went in two passes, the passing
// pixels first and the failing pixels' colour after them all, so through
// copies an earlier triangle's failing colour lay over a later triangle's
// passing one (227 of 727 pixels, seed 12500 scene 14).
GifStream RgbOnlyFailuresUnderLaterPassingTriangles()
{
    GifStream s = Packet(GifStream{}, "4c=20000 4d=20010 4e=20 4f=20 40=7f0000007f0000 41=7f0000007f0000 18=0 19=0 1a=1 "
                                      "47=30000 48=30000 42=0 43=0 46=1 45=0 49=0 4a=0 4b=0 3b=7700008098 3d=2667a5 "
                                      "44=e57f7e388bb3b0a4");
    return Packet(s, "48=2b5cd 4d=20010 4f=100000020 41=3f002b004a0015 4b=0 45=0 43=9000000010 46=1 49=0 07=1dc008000 "
                     "15=0 09=b00e0e418a 00=37d 03=56005e0 01=3f800000808e4d01 04=9d29970003300210 03=2e00530 "
                     "01=3f80000080756835 04=2b6e0003e00540 03=9400f10 01=3f8000003dd3b59e 04=45e4e10003f003d0 "
                     "03=38001f0 01=3f8000007926b868 04=12acaf00008005d0 03=ec00960 01=3f800000804c15f3 "
                     "04=494d370008400830 03=d800240 01=3f800000d76bb27b 04=bf15a00015005c0 03=ba00a60 "
                     "01=3f8000008080a914 04=8929970001500740");
}

const RootCause kAlphaFailOrderCauses[] = {
    {"rgbOnlyFailuresUnderLaterPassingTriangles", RgbOnlyFailuresUnderLaterPassingTriangles,
     {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(AlphaFailOrder, RootCauseTest, testing::ValuesIn(kAlphaFailOrderCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

const DeviceCase kAlphaFailOrderCases[] = {
    {"rgbOnlyFailuresUnderLaterPassingTriangles", RgbOnlyFailuresUnderLaterPassingTriangles},
};

INSTANTIATE_TEST_SUITE_P(AlphaFailOrder, DeviceFeatureTest, testing::ValuesIn(kAlphaFailOrderCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

// A drawn target at the frame's base, then a small sprite in the other
// 16/32-bit layout there: GS memory keeps the first draw in its own layout
// beside the sprite, so the target must not carry its texels over into the
// new layout.
template <uint32_t FirstPsm, uint32_t SecondPsm>
GifStream DrawInTheOtherLayout()
{
    GifStream s;
    Setup(s, FirstPsm);
    Sprite(s, 0, 0, kSide, FirstPsm == PSM_C_32 ? kSide / 2 : kSide, 0x80C08040u, 0x1000);
    s.AD({{kFRAME_1, Frame(kFrameBlock / 32, kBw, SecondPsm)}});
    Sprite(s, 8, 8, 40, 24, 0x4010F0A0u, 0x2000);
    return s;
}

const RootCause kLayoutChangeCauses[] = {
    {"c32SpriteOverADrawnC16STarget", DrawInTheOtherLayout<PSM_C_16S, PSM_C_32>, {Target::OpenGL, Target::Direct3D11}},
    {"c32SpriteOverADrawnC16Target", DrawInTheOtherLayout<PSM_C_16, PSM_C_32>, {Target::OpenGL, Target::Direct3D11}},
    {"c16SpriteOverADrawnC32Target", DrawInTheOtherLayout<PSM_C_32, PSM_C_16>, {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(LayoutChange, RootCauseTest, testing::ValuesIn(kLayoutChangeCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// ---- AA1 with every frame bit masked ----

// A frame and depth cleared to `Clear`, then an AA1 Gouraud line with every
// frame bit masked, writing Z_32 under `Test`: the GS tests the line's
// coverage, and its pixels, all fringe, keep their depth. With nothing of
// the frame written the draw went without coverage, so the test passed on
// alpha 128 and all 96 pixels wrote depth. Without a test, or with one that
// coverage from 0 to 128 passes everywhere, the line is drawn plain.
template <uint32_t Test, uint32_t Clear = 0x80204060u> GifStream MaskedAntialiasedLine()
{
    GifStream s;
    Setup(s);
    Sprite(s, 0, 0, kSide, kSide, Clear, 0x100);
    char text[256];
    std::snprintf(text, sizeof text,
                  "47=%x 4c=ffffffff00020000 4e=20 40=7f0000007f0000 4a=0 45=0 00=48a 01=3f800000d3946c77 "
                  "05=1b9660002cb010b 01=3f8000008067aa95 05=ca2e2405044d070a",
                  Test);
    return Packet(s, text);
}

const RootCause kMaskedCoverageCauses[] = {
    {"maskedAntialiasedLineTestedGreater", MaskedAntialiasedLine<0x3041d>, {Target::OpenGL, Target::Direct3D11}},
    {"maskedAntialiasedLineTestedNotEqual", MaskedAntialiasedLine<0x3020f>, {Target::OpenGL, Target::Direct3D11}},
    {"maskedAntialiasedLineTestedEqual128", MaskedAntialiasedLine<0x30809>, {Target::OpenGL, Target::Direct3D11}},
    {"maskedAntialiasedLineUnderDate", MaskedAntialiasedLine<0x34000, 0x00204060u>, {Target::OpenGL, Target::Direct3D11}},
    {"maskedAntialiasedLineUntested", MaskedAntialiasedLine<0x30000>, {Target::OpenGL, Target::Direct3D11}},
    {"maskedAntialiasedLineTestedGequal0", MaskedAntialiasedLine<0x3000b>, {Target::OpenGL, Target::Direct3D11}},
};

INSTANTIATE_TEST_SUITE_P(MaskedCoverage, RootCauseTest, testing::ValuesIn(kMaskedCoverageCauses),
                         [](const testing::TestParamInfo<RootCause>& i) { return std::string(i.param.name); });

// ---- The same scene, the same pixels, every run ----

// A scene whose frame is cleared, read into another target, cleared again
// and then copied for the next draw to read: llvmpipe's threads may still be
// shading the clear when the Direct3D 11 layer's copy reads the frame, so
// that some runs copied a half-cleared frame (215 pixels off in most runs).
// Each run on a fresh device must give the software renderer's memory.
class RepeatableTest : public StreamDifferential {
protected:
    void ExpectC32DrawsAsTheSoftwareRenderer(const GifStream* before, const GifStream& s);
};

TEST_F(RepeatableTest, ACopyOfAClearedFrameWaitsForTheClear)
{
    const Scene scene = Make(9990, 552);
    const GifStream s = scene.Stream();
    const Memory want = RunSoftware(s);
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        SCOPED_TRACE(TargetName(t));
        for (int run = 0; run < 6; run++) {
            SCOPED_TRACE(run);
            Use(t);
            const Memory got = Run(t, s);
            const Outcome o = Compare(want, got, scene);
            EXPECT_GT(o.drawn, 0u);
            EXPECT_TRUE(o.exact) << o.beyond << " of " << o.drawn << " beyond";
            if (!o.exact) {
                PrintDifferingPixels(want, got, scene, 10);
                break;
            }
        }
    }
}

// A line strip into a C_16S frame at the frame's base.
GifStream C16SLineStrip(GifStream s)
{
    return Packet(std::move(s), "47=7b496 4c=a020000 4e=100000020 40=7f0000007f0000 4a=0 45=0 00=2 "
                                "01=3f80000074b34268 05=7137d900084d0659 01=3f80000074b34268 05=f3d60005c40355 "
                                "01=3f80000074b34268 05=58e1d0002380077 01=3f80000074b34268 05=7137d90005a901c6");
}

// An AA1 triangle into a C_32 frame of 128 x 64 at the same base (the depth
// kept as a second colour target of that size), and a point and a line
// strip into context 2's 128 x 128 frame.
GifStream C32DrawsAtTheSameBase(GifStream s)
{
    s = Packet(std::move(s), "47=38330 4c=20000 4e=a000020 40=7f0000007f0000 4a=0 45=0 00=8c "
                             "01=3f80000080385197 05=1f9600d00800 01=3f800000c8dbe60d 05=48a103a00730 "
                             "01=3f800000361e4ad5 05=76db00000200");
    s = Packet(s, "48=3203e 4d=20010 4f=10a000020 41=7f0000007f0000 4b=1 45=0 00=608 01=3f80000080c47c4f "
                  "05=424a06400000");
    return Packet(s, "48=2069f 4d=20010 4f=10a000020 41=7f0000007f0000 4b=0 45=0 43=95 46=1 49=0 00=249 "
                     "01=3f80000054473ecd 05=2d3b032007d0 01=3f8000005c495485 05=3abe00300540");
}

// Each device, after `before` when given, draws `s` as the software
// renderer does on the C_32 draws' buffers.
void RepeatableTest::ExpectC32DrawsAsTheSoftwareRenderer(const GifStream* before, const GifStream& s)
{
    Scene scene;
    scene.buffers = {{"frame", kFrameBlock, kBw, PSM_C_32, kSide, kSide / 2},
                     {"frame 2", kFrame2Block, kBw, PSM_C_32, kSide, kSide},
                     {"depth", kDepthBlock, kBw, PSM_Z_16S, kSide, kSide / 2}};
    const Memory want = RunSoftware(s);
    for (Target t : {Target::OpenGL, Target::Direct3D11}) {
        SCOPED_TRACE(TargetName(t));
        Use(t);
        if (before)
            Run(t, *before);
        const Memory got = Run(t, s);
        const Outcome o = Compare(want, got, scene);
        EXPECT_GT(o.drawn, 0u);
        EXPECT_EQ(o.beyond, 0u) << o.first;
        if (o.beyond)
            PrintDifferingPixels(want, got, scene, 10);
    }
}

// One stream after another on one device: the line strip, whose target goes
// back to the pool when the renderer ends; then the C_32 draws, where
// context 2's frame takes the recycled texture with a clear pending.
// The OpenGL device cleared it with the smaller second target still
// attached, so the clear stopped at row 64 and the line's old pixels below
// it were written back (seed 14000 scene 2684 after scene 2683: 66 pixels).
TEST_F(RepeatableTest, AClearOfARecycledTargetPastASmallerSecondTarget)
{
    const GifStream before = C16SLineStrip(GifStream{});
    ExpectC32DrawsAsTheSoftwareRenderer(&before, C32DrawsAtTheSameBase(GifStream{}));
}

// The two streams above as one: the C_32 draw took the drawn C_16S target
// for its own and its texels were later written back as C_32 words, where
// GS memory holds the line's halfwords in C_16S layout (214 of 4,971
// pixels).
TEST_F(RepeatableTest, AC32DrawOverADrawnC16STargetKeepsItsPixels)
{
    ExpectC32DrawsAsTheSoftwareRenderer(nullptr, C32DrawsAtTheSameBase(C16SLineStrip(GifStream{})));
}

// A textured fan in context 2 under destination alpha (DATM 0), the alpha
// test NOTEQUAL failing to FB_ONLY over Z_32 with ZTST ALWAYS: the depth
// pass after the colour pass tests primitive ids, and with a barrier before
// each overlapping batch each batch's call numbers its primitives from 0,
// so a later triangle passed where an earlier one's alpha should stop it.
GifStream FanDepthUnderDestinationAlphaByIds()
{
    return Packet(GifStream{},
                  "48=370ff 4d=20010 4f=20 41=7f0000007f0000 4b=1 45=1 43=7e00000028 46=0 49=0 "
                  "07=a0170408cdb05400 15=500180000 09=0 00=25d 01=400e0000eb3d6817 02=3ff880003fb18000 "
                  "05=3f8060000dc009c 01=3ff8000080eecc1c 02=3f9b0000 05=201bf70007e402e1 "
                  "01=3f80000007a22c18 02=3fb000003f900000 05=99e30000620006 01=3f800000bef5629a "
                  "02=3fd000003f800000 05=4820ce0002fd01af");
}

const DeviceCase kPrimitiveIdCases[] = {
    {"fanDepthUnderDestinationAlphaByIds", FanDepthUnderDestinationAlphaByIds},
};

INSTANTIATE_TEST_SUITE_P(PrimitiveIds, DeviceFeatureTest, testing::ValuesIn(kPrimitiveIdCases),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });


}  // namespace
