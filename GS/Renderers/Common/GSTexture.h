// The device texture of the GS renderer and the CPU-readable staging texture
// of readbacks and screenshots: the description every user reads, the
// pixel-format block arithmetic and saving to an image file. The GPU back
// ends derive their textures from these bases.
#pragma once

#include "GSRect.h"

#include <cstdint>
#include <string>

class GSTexture {
public:
    enum class PixelFormat : uint8_t {
        Invalid = 0,
        Color = 1,
        ColorHQ = 2,
        ColorHDR = 3,
        ColorClip = 4,
        DepthStencil = 5,
        DepthColor = 6,
        UNorm8 = 7,
        UInt16 = 8,
        UInt32 = 9,
        PrimID = 10,
        BC1 = 11,
        BC2 = 12,
        BC3 = 13,
        BC7 = 14,
    };
    static constexpr uint32_t kPixelFormatCount = 15;

    // Bits of the usage byte; 0 is a plain sampled texture.
    enum Usage : uint8_t {
        UsageDepthStencil = 1,
        UsageRenderTarget = 2,
        UsageFeedback = 4,  // may be sampled while bound as a target
        UsageUnorderedAccess = 8,
    };

    enum class ContentState : uint8_t {
        Valid = 0,
        Cleared = 1,  // the clear value is pending
        Dirty = 2,    // contents undefined; the back end may discard them
    };

    struct Mapping {
        uint8_t* bits = nullptr;
        uint32_t pitch = 0;
    };

    GSTexture() = default;
    GSTexture(const GSTexture&) = delete;
    GSTexture& operator=(const GSTexture&) = delete;
    // A depth-stencil texture drops the current device's depth-as-colour
    // helper when the helper mirrors it.
    virtual ~GSTexture();

    virtual void* GetApiHandle() const = 0;
    virtual bool UploadRect(const GSRect& rect, const void* data, uint32_t pitch, int32_t level = 0) = 0;
    // The Direct3D 11 texture always refuses; callers then upload by rows.
    virtual bool MapForWrite(Mapping& out, const GSRect& rect, int32_t level = 0) = 0;
    virtual void Unmap() = 0;
    virtual void BuildMipmaps() = 0;
    virtual bool HasUnorderedAccess() const { return usage & UsageUnorderedAccess; }

    static bool IsColorOrDepthColor(PixelFormat f) { return f == PixelFormat::Color || f == PixelFormat::DepthColor; }
    static bool IsBlockCompressed(PixelFormat f) { return f >= PixelFormat::BC1 && f <= PixelFormat::BC7; }
    // Bytes per block (a pixel, or 4 x 4 pixels for BC1-BC7); an unknown
    // format fails the assertion and counts as 1.
    static int32_t GetCompressedBytesPerBlock(PixelFormat f);
    // Pixels in a row of that many bytes: whole blocks, rounded up.
    static uint32_t PixelsForBytes(PixelFormat f, uint32_t bytes);
    // Bytes of a row of width pixels, in blocks of that many bytes.
    static uint32_t RowBytes(PixelFormat f, uint32_t width, uint32_t bytesPerBlock);
    // Rows x pitch, the pitch aligned up to alignment (a power of two).
    static uint32_t CalcUploadSize(uint32_t width, uint32_t height, PixelFormat f, uint32_t alignment);

    int32_t GetBlockSize() const { return IsBlockCompressed(format) ? 4 : 1; }
    uint32_t WidthFromPitch(uint32_t bytes) const { return PixelsForBytes(format, bytes); }
    bool IsDepthStencil() const { return usage & UsageDepthStencil; }
    bool IsRenderTargetOrDepth() const { return usage & (UsageDepthStencil | UsageRenderTarget); }
    GSRect Rect() const { return {0, 0, width, height}; }
    // Bytes the pool counts for it: 4 a pixel, 1 for UNorm8; levels ignored.
    uint64_t PoolBytes() const;

    // Rebuilds levels 1.. when level 0 changed since the last build.
    void GenerateMipmapsIfNeeded();
    // Writes level 0 to an image file (PNG); depth and primitive-id textures
    // are converted into a colour target first. False with a log line when
    // the format cannot be saved or the readback fails.
    bool Save(const std::string& path);

    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    uint8_t usage = 0;
    PixelFormat format = PixelFormat::Invalid;
    ContentState state = ContentState::Valid;
    uint32_t lastUsedFrame = 0;  // stamped by the pool
    uint8_t mipState = 1;        // 1: lower levels need rebuilding
    union {
        uint32_t clearColor = 0;  // red in bits 0-7 ... alpha in 24-31
        float clearDepth;
    };
    uint32_t clearDepthWord = 0;  // the pending depth clear as a Z_32 word
};

class GSDownloadTexture {
public:
    struct TransferRect {
        uint32_t offset;
        uint32_t rowBytes;
        uint32_t rows;
    };

    GSDownloadTexture(uint32_t width, uint32_t height, GSTexture::PixelFormat format)
        : width(width), height(height), format(format)
    {
    }
    GSDownloadTexture(const GSDownloadTexture&) = delete;
    GSDownloadTexture& operator=(const GSDownloadTexture&) = delete;
    virtual ~GSDownloadTexture() = default;

    virtual void CopyFromDeviceTexture(const GSRect& destination, GSTexture* source, const GSRect& sourceRect,
                                       uint32_t level, bool useTransferPitch) = 0;
    virtual bool MapReadback(const GSRect& rect) = 0;
    virtual void UnmapReadback() = 0;
    // Waits until the queued copy has landed.
    virtual void FlushCopy() = 0;

    uint32_t CalcUploadPitch(uint32_t rowWidth, uint32_t alignment) const;
    // Where a rectangle of the mapping starts and how much of each row it
    // covers, in whole blocks.
    TransferRect GetTransferRect(const GSRect& rect) const;

    uint32_t width;
    uint32_t height;
    GSTexture::PixelFormat format;
    const uint8_t* mapped = nullptr;
    uint32_t mappedPitch = 0;
    bool needsFlush = false;  // a copy is queued
};
