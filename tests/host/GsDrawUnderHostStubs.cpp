// The GS drawing test program's host side when lyrport's own entry runs it:
// the picture stays well past the 60th V-blank (one screenshot interval, with
// room for a slow built-in window loop), and the read-back is checked against
// the reference picture and reported on standard output.
#include "GsDrawTestStubs.h"

#include "PS2Runtime.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace gs_draw_test_stubs {

namespace {
constexpr std::uint32_t kShownVblanks = 150;
constexpr std::uint32_t kReadX = 24, kReadY = 24, kReadSize = 16;
constexpr std::uint32_t kGuestRamBytes = 32u << 20;
} // namespace

uint32_t readBackAddress = 0;
int32_t readBackResult = 0;

void gs_draw_report(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    readBackAddress = ctx->gpr[guest_reg::a0].u32[0];
    readBackResult = int32_t(ctx->gpr[guest_reg::a1].u32[0]);
    if (readBackResult != 0 || readBackAddress > kGuestRamBytes - kReadSize * kReadSize * 4) {
        std::printf("[gs_draw] read-back failed (%d)\n", int(readBackResult));
        return;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> reference;
    if (png_image_begin_read_from_file(&image, GS_DRAW_REFERENCE)) {
        image.format = PNG_FORMAT_RGBA;
        reference.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, reference.data(), 0, nullptr))
            reference.clear();
    }
    if (reference.empty() || image.width < kReadX + kReadSize || image.height < kReadY + kReadSize) {
        std::printf("[gs_draw] no reference picture at %s\n", GS_DRAW_REFERENCE);
        return;
    }
    // R, G and B as shown; alpha is the drawn one, which the picture does not keep.
    const std::uint8_t* back = rdram + readBackAddress;
    for (std::uint32_t y = 0; y < kReadSize; ++y)
        for (std::uint32_t x = 0; x < kReadSize; ++x)
            for (std::uint32_t c = 0; c < 3; ++c)
                if (back[(y * kReadSize + x) * 4 + c] != reference[((kReadY + y) * image.width + kReadX + x) * 4 + c]) {
                    std::printf("[gs_draw] read-back differs from the reference at %u,%u\n", x, y);
                    return;
                }
    std::printf("[gs_draw] read-back equals the reference\n");
}

void gs_draw_shown_vblanks(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->gpr[guest_reg::v0].u64[0] = kShownVblanks;
}

void gs_draw_stop(uint8_t*, R5900Context*, PS2Runtime* runtime)
{
    runtime->requestStop();
}

} // namespace gs_draw_test_stubs
