// The GS drawing test program's host side when lyrport's own entry runs it:
// the picture stays well past the 60th V-blank, and with GS_DRAW_AWAIT_SHOT
// set until the first screenshot is on disk as well (the built-in window
// counts its own frames, which a loaded machine draws more slowly than the
// V-blanks come); the read-back is checked against the reference picture and
// reported on standard output.
#include "GsDrawTestStubs.h"

#include "PS2Runtime.h"
#include "PictureTolerance.h"
#include "PngPicture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace gs_draw_test_stubs {

namespace {
constexpr std::uint32_t kShownVblanks = 150;
// Half a minute of V-blanks: a window that has drawn nothing by then never
// will, and the test's own time limit leaves room for the message saying so.
constexpr std::uint32_t kLongestShownVblanks = 1800;
constexpr std::uint32_t kReadX = 24, kReadY = 24, kReadSize = 16;
constexpr std::uint32_t kGuestRamBytes = 32u << 20;

// GS_DRAW_TOLERANCE and GS_DRAW_MAX_SHARE take lyr_png_compare's --tolerance
// and --max-share, for a renderer that draws within them of the reference.
bool readTolerance(PictureTolerance& out)
{
    const char* lsb = std::getenv("GS_DRAW_TOLERANCE");
    const char* share = std::getenv("GS_DRAW_MAX_SHARE");
    if (lsb && *lsb && !parseToleranceLsb(lsb, out.lsb)) {
        std::printf("[gs_draw] bad GS_DRAW_TOLERANCE: %s\n", lsb);
        return false;
    }
    if (share && *share && !parseToleranceShare(share, out.maxShare)) {
        std::printf("[gs_draw] bad GS_DRAW_MAX_SHARE: %s\n", share);
        return false;
    }
    return true;
}
// The first screenshot the run asked for is saved, or none is awaited.
bool firstShotSaved(const PS2Runtime& runtime)
{
    const char* await = std::getenv("GS_DRAW_AWAIT_SHOT");
    if (!await || !*await || runtime.screenshotEvery == 0 || runtime.screenshotDir.empty())
        return true;
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06u.png", unsigned(runtime.screenshotEvery));
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(runtime.screenshotDir) / name, error);
}
} // namespace

std::atomic<uint32_t> readBackAddress{0};
int32_t readBackResult = 0;
std::atomic<uint32_t> shownVblanks{kShownVblanks};

void gs_draw_report(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    readBackAddress = ctx->gpr[guest_reg::a0].u32[0];
    readBackResult = int32_t(ctx->gpr[guest_reg::a1].u32[0]);
    if (readBackResult != 0 || readBackAddress > kGuestRamBytes - kReadSize * kReadSize * 4) {
        std::printf("[gs_draw] read-back failed (%d)\n", int(readBackResult));
        return;
    }
    // A renderer with its own picture names it (the software renderer samples
    // at the pixels' corners, the reference's renderer at their centres).
    const char* referencePath = std::getenv("GS_DRAW_REFERENCE");
    if (!referencePath || !*referencePath)
        referencePath = GS_DRAW_REFERENCE;
    PngPicture reference;
    if (!readPngPicture(referencePath, reference) || reference.width < kReadX + kReadSize ||
        reference.height < kReadY + kReadSize) {
        std::printf("[gs_draw] no reference picture at %s\n", referencePath);
        return;
    }
    PictureTolerance tolerance;
    if (!readTolerance(tolerance))
        return;
    // R, G and B as shown; alpha is the drawn one, which the picture does not keep.
    const std::uint8_t* back = rdram + readBackAddress;
    std::size_t beyond = 0;
    std::uint32_t firstX = 0, firstY = 0;
    for (std::uint32_t y = 0; y < kReadSize; ++y)
        for (std::uint32_t x = 0; x < kReadSize; ++x)
            if (channelDistance(back + (y * kReadSize + x) * 4,
                                &reference.rgba[((kReadY + y) * reference.width + kReadX + x) * 4], 3) > tolerance.lsb &&
                beyond++ == 0)
                firstX = x, firstY = y;
    if (!withinTolerance(beyond, kReadSize * kReadSize, tolerance)) {
        std::printf("[gs_draw] read-back differs from the reference at %u,%u\n", firstX, firstY);
        return;
    }
    std::printf("[gs_draw] read-back equals the reference\n");
}

void gs_draw_keep_showing(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    const std::uint32_t shown = ctx->gpr[guest_reg::a0].u32[0];
    ctx->gpr[guest_reg::v0].u64[0] =
        shown < shownVblanks.load() || (shown < kLongestShownVblanks && runtime && !firstShotSaved(*runtime));
}

} // namespace gs_draw_test_stubs
