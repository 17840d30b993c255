/*
 * Does the size arithmetic for textures and their readbacks, and writes a texture to an image file
 * through the current device. Every size is built from one table of bytes per block, counted in 64
 * bits and clamped to 32 on return, so an oversized texture yields the maximum rather than a small
 * wrapped number. Saving draws on the device for a readback texture, which must be copied to,
 * flushed and mapped in that order before its bytes are read. Depth and primitive-id textures take
 * a detour through a temporary colour target.
 */
#include "GSTexture.h"

#include "Assertions.h"
#include "GSActiveConfig.h"
#include "GSDevice.h"
#include "GSImageWriter.h"
#include "GSLog.h"

namespace {

// Indexed by the PixelFormat value, so the order must follow the enum. The last four entries cover
// 4 x 4 pixels each. No entry is 0, which keeps the division in PixelsForBytes valid even for
// Invalid.
constexpr int32_t kBytesPerBlock[GSTexture::kPixelFormatCount] = {1, 4, 4, 8, 8, 4, 4, 1, 2, 4, 4, 8, 16, 16, 16};

uint32_t AlignUp(uint64_t value, uint32_t alignment)
{
    // The mask trick needs a power of two: 100 aligned to 64 is 163 with the low six bits cleared,
    // 128. An alignment of 0 leaves the value unchanged.
    const uint64_t mask = alignment ? alignment - 1 : 0;
    const uint64_t aligned = (value + mask) & ~mask;
    // Sizes of real textures are far below this; a guest-driven one is
    // clamped rather than wrapped.
    return aligned > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(aligned);
}

uint32_t Saturate(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

} // namespace

GSTexture::~GSTexture()
{
    if (IsDepthStencil()) {
        // The back end's part of the object is already destroyed here, so virtual calls on this
        // texture no longer reach it. The device may be gone as well, hence the check.
        if (GSDevice* device = GSGetCurrentDevice())
            device->ReleaseIfHeld(this);
    }
}

int32_t GSTexture::GetCompressedBytesPerBlock(PixelFormat f)
{
    const uint32_t index = static_cast<uint32_t>(f);
    if (index >= kPixelFormatCount) {
        ReportAssertionFailure("GS/Renderers/Common/GSTexture", __LINE__, "static GSTexture::GetCompressedBytesPerBlock",
                               "Invalid texture format");
        return 1;
    }
    return kBytesPerBlock[index];
}

uint32_t GSTexture::PixelsForBytes(PixelFormat f, uint32_t bytes)
{
    const uint32_t perBlock = static_cast<uint32_t>(GetCompressedBytesPerBlock(f));
    // Rounds up through the remainder, since adding perBlock - 1 first could overflow. For BC1, 20
    // bytes are 3 blocks, or 12 pixels.
    const uint32_t blocks = bytes / perBlock + (bytes % perBlock != 0);
    return IsBlockCompressed(f) ? Saturate(uint64_t{blocks} * 4) : blocks;
}

uint32_t GSTexture::RowBytes(PixelFormat f, uint32_t width, uint32_t bytesPerBlock)
{
    // Widened before the 3 is added, so a width near the 32-bit limit cannot wrap. A BC1 row of 10
    // pixels takes 3 blocks, 24 bytes.
    const uint64_t blocks = IsBlockCompressed(f) ? (uint64_t{width} + 3) / 4 : width;
    return Saturate(blocks * bytesPerBlock);
}

uint32_t GSTexture::CalcUploadSize(uint32_t width, uint32_t height, PixelFormat f, uint32_t alignment)
{
    const uint64_t rows = IsBlockCompressed(f) ? (uint64_t{height} + 3) / 4 : height;
    // A 10 x 10 BC1 texture aligned to 256 has 3 block rows with a pitch of 256, so 768 bytes.
    const uint32_t pitch = AlignUp(RowBytes(f, width, static_cast<uint32_t>(GetCompressedBytesPerBlock(f))), alignment);
    return Saturate(rows * pitch);
}

uint64_t GSTexture::PoolBytes() const
{
    return uint64_t(uint32_t(width)) * uint32_t(height) * (format == PixelFormat::UNorm8 ? 1 : 4);
}

void GSTexture::GenerateMipmapsIfNeeded()
{
    // Returning here leaves mipState as it is; it is cleared only when a build really follows.
    if (mipState != 1 || mipLevels < 2 || IsBlockCompressed(format))
        return;
    mipState = 0;
    BuildMipmaps();
}

bool GSTexture::Save(const std::string& path)
{
    GSDevice* device = GSGetCurrentDevice();
    if (format == PixelFormat::DepthStencil || format == PixelFormat::DepthColor || format == PixelFormat::PrimID) {
        GSTexture* colour = device ? device->AcquireRenderTarget(width, height, PixelFormat::Color, false, true)
                                   : nullptr;
        if (!colour) {
            GSErrorPrintf("Failed to allocate %dx%d texture for depth conversion", width, height);
            return false;
        }
        device->CopyConvertingFormatsWhole(this, colour, false, 0, 32);
        // The recursion goes one level deep, because Color is not one of the formats converted
        // above. The target goes back to the pool whether or not the save worked.
        const bool saved = colour->Save(path);
        device->ReturnToPool(colour);
        return saved;
    }
    if (format != PixelFormat::Color && format != PixelFormat::UNorm8) {
        GSErrorPrintf("Format %d not saved to image", static_cast<int>(format));
        return false;
    }
    std::unique_ptr<GSDownloadTexture> readback =
        device ? device->CreateReadbackTexture(width, height, format) : nullptr;
    if (!readback) {
        GSErrorPrintf("(GSTexture) DownloadTexture() failed.");
        return false;
    }
    const GSRect whole = Rect();
    readback->CopyFromDeviceTexture(whole, this, whole, 0, true);
    readback->FlushCopy();
    if (!readback->MapReadback(whole) || !readback->mapped) {
        GSErrorPrintf("(GSTexture) DownloadTexture() failed.");
        return false;
    }
    // Bit 0 of the dump flags drops alpha from colour images; single-channel textures are written
    // as grey.
    const GSImageKind kind = format == PixelFormat::UNorm8 ? GSImageKind::Grey
                             : (ActiveGSConfig.DumpFlags() & 1) ? GSImageKind::RGB
                                                                : GSImageKind::RGBA;
    // The writer reads straight from the mapping, so the unmap has to wait until it returns.
    const bool written = GSWriteImage(path, kind, width, height, readback->mapped, readback->mappedPitch,
                                      ActiveGSConfig.ImageCompressionLevel, false);
    readback->UnmapReadback();
    return written;
}

uint32_t GSDownloadTexture::CalcUploadPitch(uint32_t rowWidth, uint32_t alignment) const
{
    return AlignUp(GSTexture::RowBytes(format, rowWidth,
                                       static_cast<uint32_t>(GSTexture::GetCompressedBytesPerBlock(format))),
                   alignment);
}

GSDownloadTexture::TransferRect GSDownloadTexture::GetTransferRect(const GSRect& rect) const
{
    const uint32_t perBlock = static_cast<uint32_t>(GSTexture::GetCompressedBytesPerBlock(format));
    const uint32_t block = GSTexture::IsBlockCompressed(format) ? 4 : 1;
    // Left and top round down and right and bottom round up, so partly covered blocks are
    // included; negative edges count as 0. For BC1 with a pitch of 256, the rectangle from (5,5)
    // to (9,9) covers blocks 1 and 2 each way: offset 264, 16 bytes per row, 2 rows.
    const uint32_t left = static_cast<uint32_t>(std::max(rect.x0, 0)) / block;
    const uint32_t top = static_cast<uint32_t>(std::max(rect.y0, 0)) / block;
    const uint32_t right = (static_cast<uint32_t>(std::max(rect.x1, 0)) + block - 1) / block;
    const uint32_t bottom = (static_cast<uint32_t>(std::max(rect.y1, 0)) + block - 1) / block;
    // An empty or inverted rectangle gives 0 instead of a wrapped unsigned difference.
    const uint32_t columns = right > left ? right - left : 0;
    const uint32_t rows = bottom > top ? bottom - top : 0;
    return {Saturate(uint64_t{top} * mappedPitch + uint64_t{perBlock} * left), Saturate(uint64_t{perBlock} * columns),
            rows};
}
