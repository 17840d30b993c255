// The interim software renderer behind the kelvanegs calls.
#include "HostTestSupport.h"
#include "KelvaneGs.h"
#include "SoftwareDepthReads.h"
#include "SoftwareGsBridge.h"
#include "graphics/GraphicsHooks.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace kelvanegs;

// One PACKED A+D quadword per register write.
void addRegister(std::vector<std::uint8_t>& packet, std::uint8_t reg, std::uint64_t value)
{
    std::uint8_t q[16] = {};
    std::memcpy(q, &value, 8);
    q[8] = reg;
    packet.insert(packet.end(), q, q + 16);
}

std::vector<std::uint8_t> adPacket(const std::vector<std::pair<std::uint8_t, std::uint64_t>>& writes)
{
    std::vector<std::uint8_t> packet(16, 0);
    const std::uint64_t tag = std::uint64_t(writes.size()) | (1ull << 15) | (1ull << 60);
    const std::uint64_t regs = 0xE;
    std::memcpy(packet.data(), &tag, 8);
    std::memcpy(packet.data() + 8, &regs, 8);
    for (const auto& [reg, value] : writes)
        addRegister(packet, reg, value);
    return packet;
}

void put64(std::vector<std::uint8_t>& block, std::size_t offset, std::uint64_t value)
{
    std::memcpy(block.data() + offset, &value, 8);
}

constexpr std::uint8_t kRed = 0xF0, kGreen = 0x40, kBlue = 0x10;

TEST(SoftwareGsBridgeTest, DrawsComposesPresentsAndReadsBackASprite)
{
    host_test::SdlSession sdl{SDL_INIT_VIDEO};
    ASSERT_TRUE(sdl.ok()) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("bridge", 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    installGsBridge(makeSoftwareGsBridge());
    attachPresentWindow(window);
    std::string error;
    ASSERT_TRUE(open(NativeWindow{}, Settings{}, error)) << error;
    EXPECT_EQ(rendererName(), "software");
    // As under the host: the runtime's packets go to a hook, yet the bridge's
    // own device still draws.
    setGifPacketHook([](uint32_t, const uint8_t*, uint32_t) {});

    // A sprite over (0,0)-(64,64) of a 640-wide 32-bit frame at block 0, with
    // depth always passing and never written.
    const std::uint64_t colour = kRed | kGreen << 8 | kBlue << 16 | 0x80u << 24;
    const std::vector<std::uint8_t> draw = adPacket({
        {0x47, (1ull << 16) | (1ull << 17)},  // TEST_1: ZTE, ZTST always
        {0x4E, 0x100 | (1ull << 32)},         // ZBUF_1: elsewhere, ZMSK
        {0x00, 6},                            // PRIM: sprite
        {0x01, colour},                       // RGBAQ
        {0x05, 0},                            // XYZ2 (0,0)
        {0x05, (64u << 4) | (64ull << 4) << 16},
    });
    transferGif(3, draw.data(), std::uint32_t(draw.size() / 16));

    std::vector<std::uint8_t> block(8192, 0);
    put64(block, 0x0000, 1);                                 // PMODE: circuit 1
    put64(block, 0x0070, 10ull << 9);                        // DISPFB1: block 0, 640 wide
    put64(block, 0x0080, (639ull << 32) | (447ull << 44));   // DISPLAY1: 640x448
    vsync(block.data());

    std::vector<std::uint8_t> rgba;
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(readFramebuffer(&rgba, &w, &h));
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 448u);
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = rgba.data() + (std::size_t(y) * w + x) * 4;
        return std::vector<std::uint8_t>{p[0], p[1], p[2]};
    };
    const std::vector<std::uint8_t> expected{kRed, kGreen, kBlue}, black{0, 0, 0};
    EXPECT_EQ(pixel(0, 0), expected);
    EXPECT_EQ(pixel(63, 63), expected);
    EXPECT_EQ(pixel(64, 10), black);
    EXPECT_EQ(pixel(300, 300), black);

    // The window surface shows the scaled picture.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    std::vector<std::uint8_t> shownPixels(64 * 48 * 4, 0);
    SDL_Surface* copy = SDL_CreateSurfaceFrom(64, 48, SDL_PIXELFORMAT_ABGR8888, shownPixels.data(), 64 * 4);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(SDL_BlitSurfaceScaled(surface, nullptr, copy, nullptr)) << SDL_GetError();
    SDL_DestroySurface(copy);
    auto shown = [&](int x, int y) {
        const std::uint8_t* p = shownPixels.data() + (y * 64 + x) * 4;
        return std::vector<std::uint8_t>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(shown(2, 2), expected);
    EXPECT_EQ(shown(40, 30), black);

    // Local-to-host transfer of the first four pixels, answered at once.
    const std::vector<std::uint8_t> read = adPacket({
        {0x50, 10ull << 16},          // BITBLTBUF: source block 0, 640 wide, 32-bit
        {0x51, 0},                    // TRXPOS
        {0x52, 4 | (1ull << 32)},     // TRXREG: 4x1
        {0x53, 1},                    // TRXDIR: local to host
    });
    transferGif(3, read.data(), std::uint32_t(read.size() / 16));
    std::uint8_t back[32];
    std::memset(back, 0xCC, sizeof(back));
    readLocalMemory(back, 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back[i * 4 + 0], kRed) << i;
        EXPECT_EQ(back[i * 4 + 1], kGreen) << i;
        EXPECT_EQ(back[i * 4 + 2], kBlue) << i;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(back + 16, back + 32), std::vector<std::uint8_t>(16, 0));

    setGifPacketHook(nullptr);
    close();
    attachPresentWindow(nullptr);
    installGsBridge(nullptr);
    SDL_DestroyWindow(window);
}

// Field-doubled output: the field that vsync composes comes from CSR.FIELD.
TEST(SoftwareGsBridgeTest, FieldOfTheComposedPictureFollowsCsr)
{
    installGsBridge(makeSoftwareGsBridge());
    std::string error;
    ASSERT_TRUE(open(NativeWindow{}, Settings{}, error)) << error;
    const std::vector<std::uint8_t> draw = adPacket({
        {0x47, (1ull << 16) | (1ull << 17)},
        {0x4E, 0x100 | (1ull << 32)},
        {0x00, 6},
        {0x01, 0xFFu | 0x80u << 24},  // row 0 red
        {0x05, 0},
        {0x05, (64u << 4) | (1ull << 4) << 16},
        {0x01, 0xFFu << 8 | 0x80u << 24},  // row 1 green
        {0x05, (1ull << 4) << 16},
        {0x05, (64u << 4) | (2ull << 4) << 16},
    });
    transferGif(3, draw.data(), std::uint32_t(draw.size() / 16));
    std::vector<std::uint8_t> block(8192, 0);
    put64(block, 0x0000, 1);
    put64(block, 0x0020, 1);  // SMODE2: interlaced, field mode
    put64(block, 0x0070, 10ull << 9);
    put64(block, 0x0080, (639ull << 32) | (447ull << 44));
    for (const std::uint64_t csr : {0x0ull, 0x2000ull}) {
        put64(block, 0x1000, csr);
        vsync(block.data());
        std::vector<std::uint8_t> rgba;
        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE(readFramebuffer(&rgba, &w, &h));
        ASSERT_GE(h, 2u);
        const std::uint8_t expectRed = csr ? 0 : 0xFF, expectGreen = csr ? 0xFF : 0;
        for (std::uint32_t y : {0u, 1u}) {
            EXPECT_EQ(rgba[std::size_t(y) * w * 4 + 0], expectRed) << csr << " row " << y;
            EXPECT_EQ(rgba[std::size_t(y) * w * 4 + 1], expectGreen) << csr << " row " << y;
        }
    }
    close();
    installGsBridge(nullptr);
}

// A host-to-local upload of w x h 16-bit depth values 0xV000 + index.
std::vector<std::uint8_t> depthUpload(std::uint32_t block, std::uint32_t w, std::uint32_t h, std::uint16_t high)
{
    std::vector<std::uint8_t> packet = adPacket({
        {0x50, (std::uint64_t(block) << 32) | (1ull << 48) | (std::uint64_t(0x32) << 56)},  // Z16, 64 wide
        {0x51, 0},
        {0x52, w | (std::uint64_t(h) << 32)},
        {0x53, 0},
    });
    const std::uint32_t bytes = w * h * 2;
    std::uint8_t tag[16] = {};
    const std::uint64_t image = (bytes / 16) | (1ull << 15) | (2ull << 58);
    std::memcpy(tag, &image, 8);
    packet.insert(packet.end(), tag, tag + 16);
    for (std::uint32_t i = 0; i < w * h; ++i) {
        const std::uint16_t v = std::uint16_t(high | i);
        packet.push_back(std::uint8_t(v));
        packet.push_back(std::uint8_t(v >> 8));
    }
    return packet;
}

std::vector<std::uint16_t> readDepthValues(std::uint32_t block, std::uint32_t x, std::uint32_t y, std::uint32_t count)
{
    std::vector<std::uint8_t> bytes(count * 2, 0xCC);
    readDepth(bytes.data(), std::uint32_t(bytes.size()),
              block | (1ull << 16) | (std::uint64_t(0x32) << 24),  // source: Z16, 64 wide
              x | (std::uint64_t(y) << 16), count | (1ull << 32));
    std::vector<std::uint16_t> values(count);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

// Depth values for the game thread: from the renderer's memory at once, and
// from the copy the V-sync after a noted read-back made, for one V-sync.
TEST(SoftwareGsBridgeTest, DepthReadsComeFromTheNotedCopyOrTheLiveMemory)
{
    constexpr std::uint32_t kZBlock = 0x100;
    installGsBridge(makeSoftwareGsBridge());
    std::string error;
    ASSERT_TRUE(open(NativeWindow{}, Settings{}, error)) << error;
    std::vector<std::uint8_t> block(8192, 0);

    std::vector<std::uint8_t> upload = depthUpload(kZBlock, 8, 2, 0x1000);
    transferGif(3, upload.data(), std::uint32_t(upload.size() / 16));
    const std::vector<std::uint16_t> first{0x100A, 0x100B, 0x100C, 0x100D};
    EXPECT_EQ(readDepthValues(kZBlock, 2, 1, 4), first);  // live

    // The host's read-late path: copyDepth refuses, the read-back is served
    // and noted, and the next V-sync copies the buffer.
    EXPECT_FALSE(copyDepth());
    const std::vector<std::uint8_t> read = adPacket({
        {0x50, kZBlock | (1ull << 16) | (std::uint64_t(0x32) << 24)},
        {0x51, 0},
        {0x52, 8 | (1ull << 32)},
        {0x53, 1},
    });
    transferGif(3, read.data(), std::uint32_t(read.size() / 16));
    std::uint8_t scratch[16];
    readLocalMemory(scratch, 1);
    noteDepthBuffer();
    collectDepthCopies();
    vsync(block.data());

    upload = depthUpload(kZBlock, 8, 2, 0x2000);
    transferGif(3, upload.data(), std::uint32_t(upload.size() / 16));
    EXPECT_EQ(readDepthValues(kZBlock, 2, 1, 4), first);  // the copy, not the new values
    collectDepthCopies();                                 // a V-sync without a note
    EXPECT_EQ(readDepthValues(kZBlock, 2, 1, 4), (std::vector<std::uint16_t>{0x200A, 0x200B, 0x200C, 0x200D}));

    close();
    EXPECT_EQ(readDepthValues(kZBlock, 2, 1, 2), (std::vector<std::uint16_t>{0, 0}));
    installGsBridge(nullptr);
}

TEST(SoftwareDepthReadsTest, TheCopyStaysInsideGsMemory)
{
    struct Case {
        std::uint32_t base, width, start;
        std::size_t bytes;
    };
    const Case cases[] = {
        {0x100, 1, 0x10000, 0x20000},
        {0x100, 0, 0x10000, 0x20000},       // width 0 copies one unit
        {0x3FFF, 10, 0x3FE000, 0x2000},     // the last start, 8 KiB to the end
        {0x3C00, 4, 0x3C0000, 0x40000},     // cut at the end of memory
    };
    std::vector<std::uint8_t> memory(0x400000, 0);
    for (const Case& c : cases) {
        SoftwareDepthReads reads;
        reads.note(c.base, c.width);
        reads.collect(memory.data());
        EXPECT_EQ(reads.snapshotStart(), c.start) << c.base;
        EXPECT_EQ(reads.snapshotBytes(), c.bytes) << c.base;
        reads.collect(memory.data());
        EXPECT_EQ(reads.snapshotBytes(), 0u) << c.base;
    }
}

TEST(SoftwareGsBridgeTest, CallsWithoutRendererFailOrZeroFill)
{
    installGsBridge(nullptr);
    std::string error;
    EXPECT_FALSE(open(NativeWindow{}, Settings{}, error));
    EXPECT_FALSE(error.empty());
    std::uint8_t read[16];
    std::memset(read, 0xCC, sizeof(read));
    readLocalMemory(read, 1);
    EXPECT_EQ(read[15], 0);
    EXPECT_FALSE(copyDepth());
}

} // namespace
