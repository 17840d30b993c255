// The real bridge opened on llvmpipe (surfaceless EGL, as under SDL's dummy
// driver): renderer choice and names, the settings it applies, the folders,
// the traffic into the GS state, the saves of the program list and the late
// reads' snapshot and depth copies.
#include "GsBridgeState.h"

#include "Config.h"
#include "EmuFolders.h"
#include "EmuHost.h"
#include "EmuLog.h"
#include "GS.h"
#include "GSActiveConfig.h"
#include "GSDrawTypes.h"
#include "GifPacketBuilder.h"
#include "GsCacheFiles.h"
#include "HostFile.h"
#include "PrivilegedBlock.h"
#include "Renderers/Common/GSDevice.h"
#include "Renderers/Common/GSRenderer.h"
#include "Renderers/OpenGL/GSDeviceOGL.h"
#include "Renderers/SW/GSRendererSW.h"
#ifdef LYRPORT_D3D11
#include "D3D11LayerScript.h"
#include "GSDevice11.h"
#endif

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

// The read traces are read once per process: on for every test here.
const bool kReadTraceOn = (::setenv("LY1_READTRACE", "1", 1), true);

using namespace kelvanegs;
namespace fs = std::filesystem;

struct FakeTextureCache final : TextureCacheView {
    DepthTarget target;
    const DepthTarget* FindDepthTargetCovering(std::uint32_t bp, std::uint32_t bw, std::uint32_t) override
    {
        return target.texture && bp == 0x100 && bw == 2 ? &target : nullptr;
    }
    std::uint64_t SourceBytes() const override { return 1; }
    std::uint64_t TargetBytes() const override { return 2; }
    std::uint64_t HashCacheBytes() const override { return 3; }
};

// A program key: the pixel selector's texture function (w0 bits 24-26) and
// the vertex selector.
ProgramRecord record(std::uint8_t tfx, std::uint8_t vertex)
{
    ProgramRecord r{};
    r[3] = tfx;
    r[16] = vertex;
    return r;
}

GSDeviceOGL* openGLDevice() { return dynamic_cast<GSDeviceOGL*>(openDevice()); }

// The device's keys, sorted: all of them, or those whose build succeeded.
std::vector<ProgramRecord> deviceKeys(bool linkedOnly)
{
    std::vector<ProgramRecord> keys;
    for (const auto& [key, program] : openGLDevice()->ProgramMap)
        if (!linkedOnly || program.GetProgramID() != 0)
            keys.push_back(key.bytes);
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<ProgramRecord> savedKeys(const fs::path& file)
{
    const auto saved = HostFile::readAllBytes(file.c_str());
    if (!saved)
        return {};
    std::vector<ProgramRecord> keys = parseProgramList(saved->data(), saved->size()).value_or(std::vector<ProgramRecord>{});
    std::sort(keys.begin(), keys.end());
    return keys;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    ASSERT_TRUE(HostFile::writeAllBytes(path.c_str(), bytes.data(), bytes.size()));
}

class KelvaneGsBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("kelvanegs_test_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        bridge = makeKelvaneGsBridge();
        setTextureCacheView(nullptr);
        EmuCacheFolder.clear();
        EmuLogFolder.clear();
        settings.cacheDirectory = (folder / "cache").string();
    }
    void TearDown() override
    {
        bridge->close();
        setTextureCacheView(nullptr);
        fs::remove_all(folder);
    }
    bool open(std::string* error = nullptr)
    {
        std::string e;
        const bool ok = bridge->open(window, settings, e);
        if (error)
            *error = e;
        return ok;
    }
    void vsyncs(int n)
    {
        std::vector<std::uint8_t> block(kPrivilegedBlockBytes, 0);
        for (int i = 0; i < n; ++i)
            bridge->vsync(block.data());
    }
    void gif(int path, const giftest::GifPacketBuilder& p) { bridge->transferGif(path, p.data(), p.size() / 16); }

    fs::path folder;
    std::unique_ptr<GsBridge> bridge;
    NativeWindow window{kWindowSurfaceless, nullptr, 0, 320, 240, 1.0, {}};
    Settings settings;
};

TEST_F(KelvaneGsBridgeTest, RendererChoiceAndNames)
{
    struct Case {
        const char* name;
        int renderer;
        bool software, nullRenderer;
        bool opens;
        std::uint8_t code;
        const char* rendererName;  // a prefix
        const char* error;
    } cases[] = {
        {"OpenGL", 0, false, false, true, 12, "OpenGL on ", ""},
        {"an unknown request", 7, false, false, true, 12, "OpenGL on ", ""},
#ifdef LYRPORT_D3D11
        // Our layer's adapter has no PCI vendor: Direct3D 11, as for any
        // unknown vendor.
        {"automatic", 3, false, false, true, 3, "Direct3D 11 on ", ""},
        {"Direct3D 11", 1, false, false, true, 3, "Direct3D 11 on ", ""},
        {"Direct3D 12 is Direct3D 11", 2, false, false, true, 3, "Direct3D 11 on ", ""},
#else
        {"automatic", 3, false, false, true, 12, "OpenGL on ", ""},
        {"Direct3D 11 unbuilt", 1, false, false, false, 0, "", "the GS could not open its renderer (Direct3D 11)"},
        {"Direct3D 12 is Direct3D 11", 2, false, false, false, 0, "",
         "the GS could not open its renderer (Direct3D 11)"},
#endif
        {"software", 0, true, false, true, 13, "software", ""},
        {"null wins", 1, true, true, true, 11, "null", ""},
    };
    for (const Case& c : cases) {
        settings.renderer = c.renderer;
        settings.software = c.software;
        settings.nullRenderer = c.nullRenderer;
        std::string error;
        EXPECT_EQ(open(&error), c.opens) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        if (c.opens) {
            EXPECT_EQ(bridgeState().rendererCode, c.code) << c.name;
            EXPECT_EQ(ActiveGSConfig.RendererCode, c.code) << c.name;
            const std::string name = bridge->rendererName();
            EXPECT_EQ(name.rfind(c.rendererName, 0), 0u) << c.name << ": " << name;
            if (c.code == 11 || c.code == 13) {
                EXPECT_EQ(name, c.rendererName) << c.name;
            }
            TextureMemory memory;
            bridge->textureMemoryStatistics(memory);
            if (c.code != 12) {
                EXPECT_EQ(memory.sources + memory.targets + memory.hashCache + memory.pool, 0u) << c.name;
            }
        }
        bridge->close();
        EXPECT_FALSE(bridgeState().open) << c.name;
    }
}

#ifdef LYRPORT_D3D11
// renderer = auto opens what the adapter's vendor and feature level give,
// asking DXGI once: a later open keeps the answer.
TEST_F(KelvaneGsBridgeTest, AutomaticRendererByTheAdaptersFeatureLevel)
{
    struct Case {
        const char* name;
        uint32_t vendor;
        D3D_FEATURE_LEVEL level;
        std::uint8_t code;
    } cases[] = {
        {"NVIDIA at 11_0", 0x10DE, D3D_FEATURE_LEVEL_11_0, 12},
        {"NVIDIA at 12_0: the Direct3D 12 answer opens Direct3D 11", 0x10DE, D3D_FEATURE_LEVEL_12_0, 3},
        {"AMD at 11_0", 0x1002, D3D_FEATURE_LEVEL_11_0, 3},
        {"Intel at 12_1", 0x8086, D3D_FEATURE_LEVEL_12_1, 3},
    };
    settings.renderer = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLayerScript();
        LayerScript().adapters[0].vendorId = c.vendor;
        LayerScript().adapters[0].maxLevel = c.level;
        // Forget the last answer; opening registers the detector again.
        GSSetRendererDetector(nullptr);
        // The detection makes a device of its own; a Direct3D 11 open one more.
        const int deviceOpen = c.code == 3 ? 1 : 0;
        ASSERT_TRUE(open());
        EXPECT_EQ(bridgeState().rendererCode, c.code);
        EXPECT_EQ(LayerScript().Calls("D3D11CreateDevice"), 1 + deviceOpen);
        bridge->close();
        // Another adapter now, the same answer, not asked again.
        LayerScript().calls.clear();
        LayerScript().adapters[0].vendorId = c.vendor == 0x10DE ? 0x1002 : 0x10DE;
        LayerScript().adapters[0].maxLevel = D3D_FEATURE_LEVEL_11_0;
        ASSERT_TRUE(open());
        EXPECT_EQ(bridgeState().rendererCode, c.code);
        EXPECT_EQ(LayerScript().Calls("D3D11CreateDevice"), deviceOpen);
        bridge->close();
    }
    ResetLayerScript();
    GSSetRendererDetector(nullptr);
}
#endif

TEST_F(KelvaneGsBridgeTest, SettingsReachTheConfiguration)
{
    struct Case {
        int halfPixel, nativeScaling;
        std::uint8_t wantHalfPixel, wantNativeScaling;
    } cases[] = {{0, 0, 0, 0}, {5, 4, 5, 4}, {6, 5, 0, 0}, {1, 1, 1, 1}, {-1, -3, 0, 0}};
    for (const Case& c : cases) {
        settings.halfPixelMode = c.halfPixel;
        settings.nativeScalingMode = c.nativeScaling;
        settings.upscale = 2.0f;
        ASSERT_TRUE(open());
        EXPECT_EQ(EmuConfig.GS.HalfPixelMode, c.wantHalfPixel) << c.halfPixel;
        EXPECT_EQ(EmuConfig.GS.NativeScalingMode, c.wantNativeScaling) << c.nativeScaling;
        EXPECT_EQ(ActiveGSConfig.HalfPixelMode, c.wantHalfPixel);
        EXPECT_EQ(EmuConfig.GS.UpscaleFactor, 2.0f);
        EXPECT_EQ(EmuConfig.GS.ScreenshotAspect, 2);
        EXPECT_EQ(EmuConfig.CurrentAspectRatio, 2);
        bridge->close();
    }
}

TEST_F(KelvaneGsBridgeTest, SoftwareRendererOpensWithItsWorkerCount)
{
    struct Case {
        int threads;
        std::uint16_t want;
    } cases[] = {{0, 0}, {4, 4}, {16, 16}, {17, 16}, {-1, 0}};
    settings.software = true;
    for (const Case& c : cases) {
        settings.softwareThreads = c.threads;
        ASSERT_TRUE(open());
        EXPECT_NE(dynamic_cast<isa_native::GSRendererSW*>(GSGetCurrentRenderer()), nullptr);
        EXPECT_EQ(ActiveGSConfig.RendererCode, kCodeSoftware);
        EXPECT_EQ(ActiveGSConfig.SoftwareThreads, c.want) << c.threads;
        EXPECT_EQ(bridge->rendererName(), "software");
        bridge->close();
    }
}

// The software renderer's workers write GS memory: the snapshot published at
// the V-blank waits for them, so a late read sees the depth the last draw left.
TEST_F(KelvaneGsBridgeTest, SoftwareSnapshotHoldsWhatTheWorkersDrew)
{
    settings.software = true;
    settings.softwareThreads = 4;
    ASSERT_TRUE(open());
    constexpr std::uint32_t kDepthBlock = 0x1400, kWidth = 640, kHeight = 448, kDepth = 0x00ABCDEF;
    constexpr std::uint64_t kZbuf = kDepthBlock / 32, kDepthTestAlways = 1u << 16 | 1u << 17;
    // Two full-screen draws, the second over the first: the copy holds the
    // second's depth everywhere.
    for (std::uint32_t z : {1u, kDepth}) {
        giftest::GifPacketBuilder p;
        p.ad({{0x4C, giftest::frame(0, kWidth / 64, 0)},
              {0x4E, kZbuf},
              {0x47, kDepthTestAlways},
              {0x40, giftest::scissor(0, kWidth - 1, 0, kHeight - 1)},
              {0x18, 0},
              {0x00, 6},
              {0x01, giftest::rgbaq(1, 2, 3, 4)},
              {0x05, giftest::xyz2(0, 0, z)},
              {0x05, giftest::xyz2(kWidth * 16, kHeight * 16, z)},
              {0x50, giftest::bitbltbuf(kDepthBlock, kWidth / 64, 0x30, 0, 1, 0)}});
        gif(3, p);
        GSGetCurrentRenderer()->FlushForReason(GSFlushIdle);
    }
    bridge->noteDepthBuffer();
    bridge->collectDepthCopies();
    std::vector<std::uint32_t> depth(kWidth * kHeight);
    bridge->readDepth(reinterpret_cast<std::uint8_t*>(depth.data()), std::uint32_t(depth.size() * 4),
                      giftest::bitbltbuf(kDepthBlock, kWidth / 64, 0x30, 0, 1, 0), 0,
                      giftest::trxreg(kWidth, kHeight));
    EXPECT_EQ(std::count(depth.begin(), depth.end(), kDepth), std::ptrdiff_t(depth.size()));
}

TEST_F(KelvaneGsBridgeTest, FoldersAndLogLevel)
{
    ::setenv("LY1_GS_LOG", "", 1);
    ASSERT_TRUE(open());
    EXPECT_EQ(EmuLog::maxLevel(), 3);
    EXPECT_EQ(EmuCacheFolder, settings.cacheDirectory);
    EXPECT_EQ(EmuLogFolder, settings.cacheDirectory);
    EXPECT_TRUE(fs::is_directory(settings.cacheDirectory));
    bridge->close();
    ::unsetenv("LY1_GS_LOG");

    const std::string kept = EmuCacheFolder;
    settings.cacheDirectory.clear();
    ASSERT_TRUE(open());
    EXPECT_EQ(EmuLog::maxLevel(), 2);
    EXPECT_EQ(EmuCacheFolder, kept);
    bridge->close();
    // A folder that cannot be made keeps the old one too, and is said.
    writeFile(folder / "plain", {1});
    const struct {
        fs::path cache;
        std::string reason;
    } cases[] = {
        {folder / "plain" / "cache", "mkdir() failed: "},
        {folder / "plain", "something else is in its place); no caches are kept there\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cache);
        settings.cacheDirectory = c.cache.string();
        testing::internal::CaptureStderr();
        const bool opened = open();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened);
        EXPECT_EQ(EmuCacheFolder, kept);
        EXPECT_NE(err.find("[gs] cannot make the cache folder " + c.cache.string() + " (" + c.reason), std::string::npos)
            << err;
        bridge->close();
    }
}

TEST_F(KelvaneGsBridgeTest, ClosedBridgeDoesNothing)
{
    bridge->close();
    bridge->close();
    std::uint8_t buffer[32];
    std::memset(buffer, 0xEE, sizeof buffer);
    bridge->readLocalMemory(buffer, 2);
    EXPECT_EQ(std::count(buffer, buffer + 32, 0), 32);
    std::memset(buffer, 0xEE, sizeof buffer);
    bridge->readDepth(buffer, 16, 0x32000000, 0, 4);
    EXPECT_EQ(std::count(buffer, buffer + 16, 0), 16);
    EXPECT_FALSE(bridge->copyDepth());
    std::vector<std::uint8_t> rgba;
    std::uint32_t w = 0, h = 0;
    EXPECT_FALSE(bridge->readFramebuffer(&rgba, &w, &h));
    vsyncs(1);
    EXPECT_EQ(bridgeVsyncCount(), 0u);
    ASSERT_TRUE(open());
    bridge->close();
    bridge->close();
    EXPECT_FALSE(bridgeState().open);
    EXPECT_EQ(bridge->rendererName(), "OpenGL");
}

TEST_F(KelvaneGsBridgeTest, WindowKinds)
{
    int display = 0;
    const NativeWindow x11{kWindowX11, &display, 0x1234, 640, 480, 1.5, {}};
    const WindowInfo a = renderWindowOf(x11);
    EXPECT_EQ(a.type, WindowInfo::Other);
    EXPECT_EQ(a.displayConnection, &display);
    EXPECT_EQ(a.windowHandle, reinterpret_cast<void*>(std::uintptr_t{0x1234}));
    EXPECT_EQ(a.surfaceWidth, 640u);
    EXPECT_EQ(a.surfaceHeight, 480u);
    EXPECT_EQ(a.surfaceScale, 1.5f);
    const WindowInfo b = renderWindowOf(window);
    EXPECT_EQ(b.type, WindowInfo::Surfaceless);
    EXPECT_EQ(b.windowHandle, nullptr);
    ASSERT_TRUE(open());
    const auto hooked = EmuHost::acquireRenderWindow(true);
    ASSERT_TRUE(hooked);
    EXPECT_EQ(hooked->type, WindowInfo::Surfaceless);
    EXPECT_EQ(hooked->surfaceWidth, 320u);
}

TEST_F(KelvaneGsBridgeTest, UnknownPathsGoToPath3)
{
    ASSERT_TRUE(open());
    GSRenderer* renderer = GSGetCurrentRenderer();
    ASSERT_TRUE(renderer);
    for (int path : {0, 7, 3}) {
        // A tag whose one loop has not come yet leaves its path waiting.
        giftest::GifPacketBuilder p;
        p.tag(1, giftest::kPacked, 1, 0xE);
        gif(path, p);
        EXPECT_EQ(renderer->gifPath[2].nloop, 1u) << path;
        EXPECT_EQ(renderer->gifPath[0].nloop, 0u) << path;
        giftest::GifPacketBuilder rest;
        rest.qword(0, 0x7F);  // A+D to a register nothing reads
        gif(path, rest);
        EXPECT_EQ(renderer->gifPath[2].nloop, 0u) << path;
    }
    giftest::GifPacketBuilder p;
    p.tag(1, giftest::kPacked, 1, 0xE);
    gif(2, p);
    EXPECT_EQ(renderer->gifPath[1].nloop, 1u);
}

TEST_F(KelvaneGsBridgeTest, ReadBacksAndTheirTraceLinesAreCapped)
{
    ASSERT_TRUE(open());
    GSRenderer* renderer = GSGetCurrentRenderer();
    for (std::uint32_t i = 0; i < 16; ++i)
        renderer->mem.Words()[i] = 0x01020300u + i;
    giftest::GifPacketBuilder p;
    p.ad({{0x50, giftest::bitbltbuf(0, 1, 0, 0, 1, 0)}, {0x51, 0}, {0x52, 4 | std::uint64_t{1} << 32}, {0x53, 1}});
    gif(3, p);
    testing::internal::CaptureStderr();
    std::uint8_t buffer[32];
    std::memset(buffer, 0xEE, sizeof buffer);
    bridge->readLocalMemory(buffer, 2);
    // Four pixels of the transfer, then zeros where it has no more.
    std::uint32_t first;
    std::memcpy(&first, buffer, 4);
    EXPECT_EQ(first, 0x01020300u);
    EXPECT_EQ(std::count(buffer + 16, buffer + 32, 0), 16);
    for (int i = 0; i < 450; ++i)
        bridge->readLocalMemory(buffer, 1);
    const std::string log = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (std::size_t at = log.find("[gs read] qwc "); at != std::string::npos; at = log.find("[gs read] qwc ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 400u);
    EXPECT_NE(log.find("[gs read] qwc 2 from bp 0 bw 1 psm 0 at 0,0 size 4x1; ZBUF zbp 0 psm 0 zmsk 0; FRAME fbp 0 fbw "
                       "0 psm 0; got 00 03 02 01\n"),
              std::string::npos)
        << log.substr(0, 300);
}

// A renderer that keeps the fields its V-blanks were given.
class FieldRenderer final : public GSRenderer {
public:
    void DrawPrimitives() override {}
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void OnVSync(int field, bool registersWritten, bool) override
    {
        fields.push_back(field);
        EXPECT_TRUE(registersWritten);
        EXPECT_EQ(privileged->CSR, csr);
    }
    static inline std::vector<int> fields;
    static inline std::uint64_t csr = 0;
};

TEST_F(KelvaneGsBridgeTest, VblanksTakeTheFieldFromCsr)
{
    GSRegisterRendererFactory(12, [] { return std::make_unique<FieldRenderer>(); });
    FieldRenderer::fields.clear();
    ASSERT_TRUE(open());
    std::vector<std::uint8_t> block(kPrivilegedBlockBytes, 0);
    for (std::uint64_t csr : {std::uint64_t{0}, std::uint64_t{1} << 13, std::uint64_t{0x2008}, std::uint64_t{8}}) {
        FieldRenderer::csr = csr;
        std::memcpy(block.data() + kBlockCsr, &csr, 8);
        bridge->vsync(block.data());
    }
    EXPECT_EQ(FieldRenderer::fields, (std::vector<int>{1, 0, 0, 1}));
    bridge->close();
    GSRegisterRendererFactory(12, nullptr);
}

TEST_F(KelvaneGsBridgeTest, ProgramListsArePreloadedLinkedAndSavedWhenTheCountChanged)
{
    fs::create_directories(settings.cacheDirectory);
    const fs::path cacheFile = fs::path(settings.cacheDirectory) / "ly1_programs.bin";
    writeFile(cacheFile, buildProgramList({record(0, 0), record(1, 3)}));
    settings.programList = (folder / "ly2_programs.bin").string();
    // Texture function 7 names no configuration: skipped. Vertex selector 4
    // interpolates what the flat pixel selector does not: its link fails.
    writeFile(settings.programList, buildProgramList({record(1, 3), record(7, 0), record(2, 4)}));

    testing::internal::CaptureStderr();
    ASSERT_TRUE(open());
    const std::string log = testing::internal::GetCapturedStderr();
    // The cache's programs first; the list adds only what is missing.
    EXPECT_EQ(deviceKeys(false), (std::vector<ProgramRecord>{record(0, 0), record(1, 3), record(2, 4)}));
    EXPECT_EQ(deviceKeys(true), (std::vector<ProgramRecord>{record(0, 0), record(1, 3)}));
    EXPECT_NE(log.find("[gs] 3 shader programs ready in "), std::string::npos) << log;
    EXPECT_NE(log.find(" (0 from the cache, 3 compiled)\n"), std::string::npos) << log;
    EXPECT_EQ(savedProgramCount(), 3u);
    Statistics stats;
    bridge->takeStatistics(stats);
    EXPECT_EQ(stats.shadersCompiled.count, 0u);

    // Saves come every 600th V-blank, only when the count changed, and hold
    // the programs that linked. The V-blank count runs on across opens.
    vsyncs(int((600 - bridgeVsyncCount() % 600) % 600));
    fs::remove(cacheFile);
    vsyncs(600);
    EXPECT_FALSE(fs::exists(cacheFile));
    openGLDevice()->FindOrLinkProgram(GLProgramKey::FromBytes(record(3, 1).data()));  // as a draw would
    vsyncs(599);
    EXPECT_FALSE(fs::exists(cacheFile));
    vsyncs(1);
    EXPECT_EQ(savedProgramCount(), 4u);
    EXPECT_EQ(savedKeys(cacheFile), (std::vector<ProgramRecord>{record(0, 0), record(1, 3), record(3, 1)}));

    // A failed write passes without a word and is tried again at the next
    // occasion.
    openGLDevice()->FindOrLinkProgram(GLProgramKey::FromBytes(record(4, 2).data()));
    fs::remove_all(settings.cacheDirectory);
    testing::internal::CaptureStderr();
    vsyncs(1200);
    const std::string failed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed.find("ly1_programs.bin"), std::string::npos) << failed;
    EXPECT_EQ(savedProgramCount(), 4u);
    fs::create_directories(settings.cacheDirectory);
    const std::vector<ProgramRecord> linked = deviceKeys(true);
    ASSERT_EQ(linked.size(), 4u);
    bridge->close();
    EXPECT_EQ(savedProgramCount(), 5u);
    EXPECT_EQ(savedKeys(cacheFile), linked);

    // Read back: the next open links the same programs from the saved file.
    std::remove(settings.programList.c_str());
    ASSERT_TRUE(open());
    EXPECT_EQ(deviceKeys(false), linked);
    EXPECT_EQ(deviceKeys(true), linked);
    EXPECT_EQ(savedProgramCount(), 4u);
}

TEST_F(KelvaneGsBridgeTest, AnEmptyProgramListStillLogs)
{
    settings.programList = (folder / "ly2_programs.bin").string();
    writeFile(settings.programList, buildProgramList({}));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(open());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[gs] 0 shader programs ready in "), std::string::npos) << log;
    EXPECT_EQ(savedProgramCount(), 0u);
}

// Lists that are missing, short, wrongly versioned or misaligned are passed
// over without a word: nothing comes from them, and the player's files stay
// as they were unless the run has programs to save over a broken cache.
TEST_F(KelvaneGsBridgeTest, BrokenOrMissingProgramListsAreIgnoredSilently)
{
    fs::create_directories(settings.cacheDirectory);
    const fs::path cacheFile = fs::path(settings.cacheDirectory) / "ly1_programs.bin";
    settings.programList = (folder / "ly2_programs.bin").string();
    const std::vector<std::uint8_t> valid = buildProgramList({record(1, 3)});
    std::vector<std::uint8_t> wrongVersion = valid, wrongRecordSize = valid, misaligned = valid;
    wrongVersion[8] = 121;
    wrongRecordSize[12] = 16;
    misaligned.push_back(0);
    const std::vector<std::uint8_t> shortHeader(valid.begin(), valid.begin() + 10);
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    const struct {
        const char* name;
        Bytes cache, list;
        bool fromList;  // the list is valid and preloaded
    } cases[] = {
        {"a first run", std::nullopt, std::nullopt, false},
        {"a short cache", shortHeader, std::nullopt, false},
        {"a cache of another version", wrongVersion, std::nullopt, false},
        {"a cache of 16-byte records", wrongRecordSize, std::nullopt, false},
        {"an empty cache, a misaligned list", std::vector<std::uint8_t>{}, misaligned, false},
        {"a misaligned cache, a valid list", misaligned, valid, true},
    };
    for (const auto& c : cases) {
        fs::remove(cacheFile);
        fs::remove(settings.programList);
        if (c.cache)
            writeFile(cacheFile, *c.cache);
        if (c.list)
            writeFile(settings.programList, *c.list);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(open()) << c.name;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("programs.bin"), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(log.find("shader programs ready") != std::string::npos, c.fromList) << c.name << ": " << log;
        EXPECT_EQ(deviceKeys(false), c.fromList ? std::vector<ProgramRecord>{record(1, 3)} : std::vector<ProgramRecord>{})
            << c.name;
        EXPECT_EQ(savedProgramCount(), 0u) << c.name;
        bridge->close();
        EXPECT_EQ(HostFile::readAllBytes(settings.programList.c_str()), c.list) << c.name;
        // With nothing linked there is nothing to save; what the list
        // linked is saved over the broken cache.
        EXPECT_EQ(HostFile::readAllBytes(cacheFile.c_str()), c.fromList ? Bytes(valid) : c.cache) << c.name;
    }
}

TEST_F(KelvaneGsBridgeTest, NotedReadBackSnapshotLastsOneVblank)
{
    ASSERT_TRUE(open());
    giftest::GifPacketBuilder p;
    p.ad({{0x50, giftest::bitbltbuf(0x3FFF, 1, 0x30, 0, 1, 0)}});
    gif(3, p);
    bridge->noteDepthBuffer();
    bridge->collectDepthCopies();
    EXPECT_EQ(bridgeState().lateReads.snapshotStart(), 0x3FE000u);
    EXPECT_EQ(bridgeState().lateReads.snapshotBytes(), 0x2000u);
    vsyncs(1);
    bridge->collectDepthCopies();
    EXPECT_FALSE(bridgeState().lateReads.snapshotValid());
}

TEST_F(KelvaneGsBridgeTest, DepthCopiesOneAVblankCollectedOnceReady)
{
    FakeTextureCache cache;
    // Opening installs the renderer's own cache; the fake stands in after it.
    ASSERT_TRUE(open());
    setTextureCacheView(&cache);
    GSDevice* device = GSGetCurrentDevice();
    ASSERT_TRUE(device);
    cache.target.texture = device->AcquireRenderTarget(64, 32, GSTexture::PixelFormat::DepthStencil, true);
    ASSERT_TRUE(cache.target.texture);
    cache.target.tex0 = 0x32u << 20;
    cache.target.width = 64;
    cache.target.height = 32;

    giftest::GifPacketBuilder p;
    p.ad({{0x50, giftest::bitbltbuf(0x100, 2, 0x32, 0, 1, 0)}});
    gif(3, p);
    ASSERT_TRUE(bridge->copyDepth());
    BridgeState& s = bridgeState();
    EXPECT_TRUE(s.slots[0].pending);
    EXPECT_TRUE(s.slots[0].fence);
    // The second read of the V-blank makes no copy.
    EXPECT_TRUE(bridge->copyDepth());
    EXPECT_FALSE(s.slots[1].pending);
    // Age 0 is left; by age 1 llvmpipe has finished the copy.
    bridge->collectDepthCopies();
    EXPECT_TRUE(s.slots[0].pending);
    EXPECT_EQ(s.slots[0].age, 1u);
    glFinish();
    bridge->collectDepthCopies();
    EXPECT_FALSE(s.slots[0].pending);
    EXPECT_TRUE(s.lateReads.depthCopyValid());
    std::uint8_t got[8];
    std::memset(got, 0xEE, sizeof got);
    bridge->readDepth(got, sizeof got, giftest::bitbltbuf(0x100, 2, 0x32, 0, 0, 0), 0, 4);
    EXPECT_EQ(std::count(got, got + 8, 0xEE), 0);
    // A V-blank without copies in flight or made drops the copy.
    bridge->collectDepthCopies();
    EXPECT_FALSE(s.lateReads.depthCopyValid());

    device->ReturnToPool(cache.target.texture);
}

constexpr std::uint64_t kTestZteAlways = (1u << 16) | (1u << 17);
constexpr std::uint64_t kZbufZ16AtBlock100 = 8 | (0x2u << 24);

// The frame, a Z_16 buffer at block 0x100 written by every pixel, and the
// scissor of a frame width pages wide.
giftest::GifPacketBuilder& drawSetup(giftest::GifPacketBuilder& p, std::uint32_t width)
{
    p.ad({{0x4C, giftest::frame(0x20, width, 0)},
          {0x4E, kZbufZ16AtBlock100},
          {0x47, kTestZteAlways},
          {0x40, giftest::scissor(0, 64 * width - 1, 0, 31)},
          {0x18, 0}});
    return p;
}

// A one-colour sprite over one page: a depth target of 64 x 32 at 0x100.
giftest::GifPacketBuilder depthSprite()
{
    giftest::GifPacketBuilder p;
    drawSetup(p, 1).ad({{0x00, 6},
                        {0x01, giftest::rgbaq(10, 20, 30, 128)},
                        {0x05, giftest::xyz2(0, 0, 0x1234)},
                        {0x05, giftest::xyz2(64 * 16, 32 * 16, 0x1234)}});
    return p;
}

// A Gouraud triangle blended over the frame: no clear the renderer could
// take a shortcut for, drawn on the GPU.
giftest::GifPacketBuilder blendedTriangle()
{
    constexpr std::uint64_t kAlphaBlendOverDestination = 0x44, kPrimTriangleIipAbe = 3 | 1u << 3 | 1u << 6;
    giftest::GifPacketBuilder p;
    drawSetup(p, 8).ad({{0x42, kAlphaBlendOverDestination},
                        {0x00, kPrimTriangleIipAbe},
                        {0x01, giftest::rgbaq(200, 0, 0, 128)},
                        {0x05, giftest::xyz2(0, 0, 0x1234)},
                        {0x01, giftest::rgbaq(0, 200, 0, 64)},
                        {0x05, giftest::xyz2(300 * 16, 8 * 16, 0x1234)},
                        {0x01, giftest::rgbaq(0, 0, 200, 32)},
                        {0x05, giftest::xyz2(40 * 16, 30 * 16, 0x1234)}});
    return p;
}

// The bridge reads the hardware renderer's own cache: the depth copy comes
// from the depth target the draw made, the statistics count its bytes, and
// a new device or renderer gives the bridge the cache that lives then.
TEST_F(KelvaneGsBridgeTest, DepthCopyAndStatisticsReadTheRenderersOwnCache)
{
    ASSERT_TRUE(open());
    BridgeState& s = bridgeState();
    ASSERT_NE(s.textureCache, nullptr);
    gif(2, depthSprite());
    giftest::GifPacketBuilder p;
    p.ad({{0x50, giftest::bitbltbuf(0x100, 1, 0x32, 0, 1, 0)}});
    gif(3, p);
    // The slots alternate across opens.
    DepthCopySlot& made = s.slots[s.nextSlot];
    ASSERT_TRUE(bridge->copyDepth());
    EXPECT_TRUE(made.pending);
    EXPECT_EQ(made.width, 64u);
    EXPECT_EQ(made.height, 32u);
    TextureMemory memory;
    bridge->textureMemoryStatistics(memory);
    EXPECT_GT(memory.targets, 0u);
    EXPECT_GT(memory.pool, 0u);

    // A new device: the copies of the old one are gone, the cache emptied.
    ASSERT_TRUE(GSreopen(true, false, kCodeOpenGL, nullptr));
    EXPECT_FALSE(made.pending);
    EXPECT_FALSE(made.readback);
    ASSERT_NE(s.textureCache, nullptr);
    bridge->textureMemoryStatistics(memory);
    EXPECT_EQ(memory.targets, 0u);
    // A new renderer: its cache draws and is read.
    ASSERT_TRUE(GSreopen(false, true, kCodeOpenGL, nullptr));
    ASSERT_NE(s.textureCache, nullptr);
    gif(2, depthSprite());
    gif(3, p);
    EXPECT_TRUE(bridge->copyDepth());
    bridge->textureMemoryStatistics(memory);
    EXPECT_GT(memory.targets, 0u);
    bridge->close();
    EXPECT_EQ(s.textureCache, nullptr);
}

// The value of a "Name: value" line of a statistics file; -1 without one.
long long statisticOf(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("\n" + name + ": ");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + name.size() + 3);
}

// What the OpenGL device counts lands in the hardware renderer's own block:
// the draw's statistics file shows its draw calls, and the averages hold
// them after the 32nd frame.
TEST_F(KelvaneGsBridgeTest, DeviceCountsReachTheRenderersStatistics)
{
    ASSERT_TRUE(open());
    GSRenderer* renderer = GSGetCurrentRenderer();
    ASSERT_TRUE(renderer);
    ActiveGSConfig.HwDumpDirectory = folder.string();
    ActiveGSConfig.setOption(GSOptionDumpDraws, true);
    ActiveGSConfig.setOption(GSOptionDumpDrawStats, true);
    const long long serial = static_cast<long long>(GSState::drawSerial) + 1;
    gif(2, blendedTriangle());
    renderer->FlushForReason(GSFlushReopen);
    ActiveGSConfig.setOption(GSOptionDumpDraws, false);
    char name[48];
    std::snprintf(name, sizeof name, "%05lld_draw_stats.txt", serial);
    const auto text = HostFile::readAllBytes((folder / name).c_str());
    ASSERT_TRUE(text) << name;
    const std::string stats = "\n" + std::string(text->begin(), text->end());
    EXPECT_EQ(statisticOf(stats, "Draw"), 1);
    EXPECT_EQ(statisticOf(stats, "Prim"), 1);
    EXPECT_GE(statisticOf(stats, "DrawCalls"), 1) << stats;

    for (int frame = 0; frame < 32; ++frame) {
        gif(2, blendedTriangle());
        renderer->FlushForReason(GSFlushReopen);
        vsyncs(1);
    }
    EXPECT_GT(renderer->perf.averages[GSPerfCounters::Draw], 0.0);
    EXPECT_GT(renderer->perf.averages[GSPerfCounters::DrawCalls], 0.0);
}

#ifdef LYRPORT_D3D11
// The Direct3D 11 legs on our layer: the shader list read at open (or the
// OpenGL program list on the first run) and written back, and the depth
// copies fenced by event queries.
class KelvaneGsBridgeD3D11Test : public KelvaneGsBridgeTest {
protected:
    void SetUp() override
    {
        KelvaneGsBridgeTest::SetUp();
        settings.renderer = 1;
        settings.programList = (folder / "ly2_programs.bin").string();
        fs::create_directories(settings.cacheDirectory);
        shaderFile = fs::path(settings.cacheDirectory) / "ly1_shaders_d3d11.bin";
    }
    GSDevice11* d3dDevice() { return dynamic_cast<GSDevice11*>(openDevice()); }
    std::vector<std::uint8_t> vertexKeys()
    {
        std::vector<std::uint8_t> keys = d3dDevice()->VertexShaderSelectors();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    std::vector<PixelSelector> pixelKeys()
    {
        std::vector<PixelSelector> keys;
        for (const HWPixelShaderKey& key : d3dDevice()->CompiledPixelShaderSelectors()) {
            PixelSelector bytes;
            std::memcpy(bytes.data(), &key, bytes.size());
            keys.push_back(bytes);
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    std::string openLogged()
    {
        testing::internal::CaptureStderr();
        const bool opened = open();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(opened) << log;
        return log;
    }

    fs::path shaderFile;
};

PixelSelector pixel(std::uint8_t tfx)
{
    PixelSelector p{};
    p[3] = tfx;
    return p;
}

TEST_F(KelvaneGsBridgeD3D11Test, FirstRunCompilesTheProgramListAndTheFirstSaveWritesTheShaderList)
{
    // Texture function 7 names no configuration: skipped.
    writeFile(settings.programList, buildProgramList({record(0, 0), record(4, 2), record(7, 1)}));
    const std::string log = openLogged();
    ASSERT_TRUE(d3dDevice());
    EXPECT_EQ(vertexKeys(), (std::vector<std::uint8_t>{0, 2}));
    EXPECT_EQ(pixelKeys(), (std::vector<PixelSelector>{pixel(0), pixel(4)}));
    EXPECT_NE(log.find("[gs] 4 Direct3D 11 shaders ready in "), std::string::npos) << log;
    EXPECT_NE(log.find(" ms (the first time: compiled from the OpenGL list that comes with the game)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(bridgeState().savedShaderCount, 0u);
    // The preload's compiles are not the game's.
    Statistics stats;
    bridge->takeStatistics(stats);
    EXPECT_EQ(stats.shadersCompiled.count, 0u);

    // A draw's new shader shows in the statistics; the first save occasion
    // writes the file.
    HWVertexShaderKey sprite;
    sprite.expand = HWVertexShaderKey::ExpandSprite;
    d3dDevice()->FindOrCompileVertexShader(sprite, HWVertexConstants{});
    bridge->takeStatistics(stats);
    EXPECT_EQ(stats.shadersCompiled.count, 1u);
    EXPECT_FALSE(fs::exists(shaderFile));
    vsyncs(int(600 - bridgeVsyncCount() % 600));
    EXPECT_EQ(bridgeState().savedShaderCount, 5u);
    bridge->close();
    const auto saved = HostFile::readAllBytes(shaderFile.c_str());
    ASSERT_TRUE(saved);
    const auto list = parseShaderListD3D11(saved->data(), saved->size());
    ASSERT_TRUE(list);
    std::vector<std::uint8_t> vertex = list->vertex;
    std::sort(vertex.begin(), vertex.end());
    EXPECT_EQ(vertex, (std::vector<std::uint8_t>{0, 2, sprite.key}));
    EXPECT_EQ(list->pixel.size(), 2u);

    // The second run loads the file and never reads the program list (a
    // valid one would add the first run's suffix).
    const std::string second = openLogged();
    EXPECT_EQ(vertexKeys(), (std::vector<std::uint8_t>{0, 2, sprite.key}));
    EXPECT_EQ(pixelKeys(), (std::vector<PixelSelector>{pixel(0), pixel(4)}));
    EXPECT_NE(second.find("[gs] 5 Direct3D 11 shaders ready in "), std::string::npos) << second;
    EXPECT_EQ(second.find("first time"), std::string::npos) << second;
    EXPECT_EQ(second.find("ly2_programs.bin"), std::string::npos) << second;
    EXPECT_EQ(bridgeState().savedShaderCount, 5u);
    // Nothing changed: close writes nothing.
    fs::remove(shaderFile);
    bridge->close();
    EXPECT_FALSE(fs::exists(shaderFile));
}

// A shader list that cannot be written passes without a word and is written
// at the next occasion.
TEST_F(KelvaneGsBridgeD3D11Test, AShaderListThatCannotBeWrittenIsSilentAndTriedAgain)
{
    writeFile(settings.programList, buildProgramList({record(0, 0), record(4, 2)}));
    openLogged();
    ASSERT_TRUE(d3dDevice());
    fs::remove_all(settings.cacheDirectory);
    testing::internal::CaptureStderr();
    vsyncs(int(600 - bridgeVsyncCount() % 600) + 600);
    const std::string failed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed.find("ly1_shaders_d3d11.bin"), std::string::npos) << failed;
    EXPECT_EQ(bridgeState().savedShaderCount, 0u);
    fs::create_directories(settings.cacheDirectory);
    bridge->close();
    EXPECT_EQ(bridgeState().savedShaderCount, 4u);
    EXPECT_TRUE(fs::exists(shaderFile));
}

TEST_F(KelvaneGsBridgeD3D11Test, StoredVertexSelectorsKeepTheirLowByte)
{
    writeFile(shaderFile, buildShaderListD3D11({0x105, 0x80}, {pixel(4)}));
    openLogged();
    // 0x80 sets the vertex selector's unused bit: left out.
    EXPECT_EQ(vertexKeys(), (std::vector<std::uint8_t>{0x05}));
    EXPECT_EQ(pixelKeys(), (std::vector<PixelSelector>{pixel(4)}));
    EXPECT_EQ(bridgeState().savedShaderCount, 2u);
}

TEST_F(KelvaneGsBridgeD3D11Test, BrokenOrMissingShaderListsStartEmptyWithoutAWord)
{
    std::vector<std::uint8_t> wrongVersion = buildShaderListD3D11({0}, {pixel(4)});
    wrongVersion[8] = 121;
    // v = 3 with room for one vertex selector only.
    std::vector<std::uint8_t> truncated = buildShaderListD3D11({0, 1, 2}, {});
    truncated.resize(28);
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    struct Case {
        const char* name;
        Bytes shaderList, programList;
        bool ready;  // the ready line: the program list served
    } cases[] = {
        {"both missing", std::nullopt, std::nullopt, false},
        {"a truncated shader list", truncated, std::nullopt, false},
        {"a wrong version", wrongVersion, std::nullopt, false},
        {"an empty file", std::vector<std::uint8_t>{}, std::nullopt, false},
        {"a broken program list", std::nullopt, std::vector<std::uint8_t>(47, 0), false},
        {"a broken shader list, an empty program list", truncated, buildProgramList({}), true},
    };
    for (const Case& c : cases) {
        fs::remove(shaderFile);
        fs::remove(settings.programList);
        if (c.shaderList)
            writeFile(shaderFile, *c.shaderList);
        if (c.programList)
            writeFile(settings.programList, *c.programList);
        const std::string log = openLogged();
        ASSERT_TRUE(d3dDevice()) << c.name;
        EXPECT_EQ(d3dDevice()->VertexShaderCount() + d3dDevice()->PixelShaderCount(), 0u) << c.name;
        EXPECT_EQ(bridgeState().savedShaderCount, 0u) << c.name;
        EXPECT_EQ(log.find("ly1_shaders_d3d11.bin"), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(log.find("ly2_programs.bin"), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(log.find("[gs] 0 Direct3D 11 shaders ready in ") != std::string::npos, c.ready) << c.name << log;
        bridge->close();
        // Nothing to save: a broken file stays as it was.
        EXPECT_EQ(HostFile::readAllBytes(shaderFile.c_str()), c.shaderList) << c.name;
        EXPECT_EQ(HostFile::readAllBytes(settings.programList.c_str()), c.programList) << c.name;
    }
}

TEST_F(KelvaneGsBridgeD3D11Test, DepthCopiesAreFencedByAnEventQuery)
{
    FakeTextureCache cache;
    ASSERT_TRUE(open());
    setTextureCacheView(&cache);
    GSDevice11* device = d3dDevice();
    ASSERT_TRUE(device);
    cache.target.texture = device->AcquireDepthStencil(64, 32, true);
    ASSERT_TRUE(cache.target.texture);
    cache.target.tex0 = 0x32u << 20;
    cache.target.width = 64;
    cache.target.height = 32;
    // Depth 0x1234 of 2^32, exact in a float depth target.
    cache.target.texture->clearDepth = float(0x1234) / 4294967296.0f;

    giftest::GifPacketBuilder p;
    p.ad({{0x50, giftest::bitbltbuf(0x100, 2, 0x32, 0, 1, 0)}});
    gif(3, p);
    BridgeState& s = bridgeState();
    // The slots alternate across opens too.
    DepthCopySlot& first = s.slots[s.nextSlot];
    DepthCopySlot& second = s.slots[s.nextSlot ^ 1];
    ASSERT_TRUE(bridge->copyDepth());
    EXPECT_TRUE(first.pending);
    EXPECT_FALSE(first.fence);
    ASSERT_TRUE(first.query);
    // Age 0 is left alone; one V-blank later the finished copy is collected.
    bridge->collectDepthCopies();
    EXPECT_TRUE(first.pending);
    device->Context()->Flush();
    glFinish();
    EXPECT_TRUE(depthCopyFenceDone(first));
    bridge->collectDepthCopies();
    EXPECT_FALSE(first.pending);
    ASSERT_TRUE(s.lateReads.depthCopyValid());
    std::uint16_t got[4] = {};
    bridge->readDepth(reinterpret_cast<std::uint8_t*>(got), sizeof got, giftest::bitbltbuf(0x100, 2, 0x32, 0, 0, 0), 0,
                      4);
    EXPECT_EQ(std::count(got, got + 4, 0x1234), 4) << std::hex << got[0];

    // The next copy takes the other slot and makes its own query; close
    // releases both.
    bridge->collectDepthCopies();
    ASSERT_TRUE(bridge->copyDepth());
    EXPECT_TRUE(second.query);
    device->ReturnToPool(cache.target.texture);
    bridge->close();
    EXPECT_FALSE(first.query);
    EXPECT_FALSE(second.query);
}
#endif

} // namespace
