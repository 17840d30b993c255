// Fuzz target: CLUT decisions, loads, invalidation and expansion over guest
// register values. Input: records of one operation byte and two 64-bit
// values. Whatever the values, no load may write past CLUT entry 751.
#include "FuzzSupport.h"
#include "GSActiveConfig.h"
#include "GSLocalMemory.h"
#include "GSPaletteServices.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct FuzzTexture : GSTexture {
    void* GetApiHandle() const override { return nullptr; }
    bool UploadRect(const GSRect&, const void*, uint32_t, int32_t) override { return false; }
    bool MapForWrite(Mapping&, const GSRect&, int32_t) override { return false; }
    void Unmap() override {}
    void BuildMipmaps() override {}
};

struct FuzzRenderer : GSPaletteSourceRenderer {
    GSTexture* FindPaletteSourceTexture(uint32_t cbp, uint32_t, uint32_t, int32_t& offsetX, int32_t&, float& scale,
                                        int32_t, int32_t) override
    {
        // The guest's cbp steers the answer: 3 shifts the offset by 3 and finds the texture, while
        // 4 to 7 in the low three bits find none.
        scale = 1.0f;
        offsetX += static_cast<int32_t>(cbp & 3);
        return (cbp & 4) ? nullptr : &source;
    }
    FuzzTexture source;
};

struct FuzzDevice : GSPaletteTextureDevice {
    // Every other request fails, as a device out of memory would.
    GSTexture* AcquireRenderTargetAux(int32_t, int32_t, GSTexture::PixelFormat, bool, bool) override
    {
        return (++calls & 1) ? nullptr : new FuzzTexture;
    }
    void WriteClutToTexture(GSTexture*, float, int32_t, int32_t, GSTexture*, int32_t entryOffset, int32_t count,
                            uint32_t) override
    {
        // The range may end exactly at 752: offset 496 with 256 entries passes, 497 with 256
        // aborts.
        if (entryOffset < 0 || entryOffset + count > 752)
            std::abort();
    }
    unsigned calls = 0;
};

// One operation byte plus two 8-byte values.
constexpr size_t kRecordBytes = 17;
constexpr int kUntouchedFrom = 752;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GSLocalMemory memory;
    static FuzzRenderer renderer;
    static FuzzDevice device;
    GSRendererInUse = &renderer;
    GSDeviceInUse = &device;
    ActiveGSConfig.paletteFromTargets = 0;

    GSClut& clut = memory.clut;
    // The memory is static, so the CLUT starts over here for each input.
    clut.Reset();
    // A tail shorter than a record is ignored: 40 bytes give two records and leave 6 unread.
    for (size_t at = 0; at + kRecordBytes <= size; at += kRecordBytes) {
        const uint8_t op = data[at];
        const uint64_t a = fuzz_support::read64(data + at + 1), b = fuzz_support::read64(data + at + 9);
        const TEX0Register tex0(a);
        // Bit 3 of op does not affect the choice, so case 3 can use it as a flag: 3 and 11 both
        // land there, with false and true.
        switch (op % 8) {
        case 0: clut.CanLoad(tex0, b & 1); break;
        case 1:
            if (clut.NeedsLoad(tex0, TEXCLUTRegister(b)))
                clut.Load(tex0, TEXCLUTRegister(b));
            break;
        // Loads without asking NeedsLoad first, unlike case 1.
        case 2: clut.Load(tex0, TEXCLUTRegister(b)); break;
        case 3:
            clut.SetPendingTex0(a);
            clut.InvalidateBlockRange(static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32), op & 8);
            break;
        case 4: {
            clut.UpdatePalette(tex0, TEXARegister(b));
            int32_t lo, hi;
            clut.GetAlphaRange(lo, hi);
            if (lo < 0 || hi > 255 || lo > hi)
                std::abort();
            break;
        }
        case 5: clut.ClearPendingReload(); break;
        case 6: clut.Reset(); break;
        // Gives 0 or 2, never 1.
        case 7: ActiveGSConfig.paletteFromTargets = static_cast<uint8_t>(a & 2); break;
        }
        // Checked after every record, so an abort points at the operation that wrote too far.
        for (int i = kUntouchedFrom; i < 1024; i++)
            if (clut.ClutBuffer()[i] != 0)
                std::abort();
    }
    ActiveGSConfig.paletteFromTargets = 0;
    return 0;
}
