// Expansion of the CLUT buffer into the 32-bit palette for a TEXA, its alpha
// range, and the GPU palette made from a render target that holds the CLUT.
#include "GSClut.h"

#include "GSActiveConfig.h"
#include "GSLocalMemory.h"
#include "GSPaletteServices.h"
#include "GSSimd.h"

#include <algorithm>

namespace {

constexpr uint32_t kLastGroupStart = 240;

// TEXA bits that enter the expansion: TA0 and AEM for C_24, TA1 as well for
// the 16-bit CLUTs.
constexpr uint64_t kTexaTa0Aem = 0xFF | 0x8000;
constexpr uint64_t kTexaTa0AemTa1 = kTexaTa0Aem | uint64_t{0xFF} << 32;

bool IsFourBit(uint32_t psm) { return psm == PSM_P_4 || psm == PSM_P_4HL || psm == PSM_P_4HH; }
bool IsEightBit(uint32_t psm) { return psm == PSM_P_8 || psm == PSM_P_8H; }
bool Is32BitClut(uint32_t cpsm) { return cpsm == PSM_C_32 || cpsm == PSM_C_24; }
bool Is16BitClut(uint32_t cpsm) { return cpsm == PSM_C_16 || cpsm == PSM_C_16S; }

struct Expand16Constants {
    Simd128i ta0, ta1;  // alpha in bits 24-31
    bool aem;
    explicit Expand16Constants(const TEXARegister& texa)
        : ta0(Simd128i::I32(static_cast<int32_t>(static_cast<uint32_t>(texa.TA0) << 24))),
          ta1(Simd128i::I32(static_cast<int32_t>(static_cast<uint32_t>(texa.TA1) << 24))),
          aem(texa.AEM != 0)
    {
    }
};

// Four 16-bit colours (zero-extended to 32 bits) to RGBA8; the low three bits
// of each channel stay 0.
inline Simd128i Expand16(Simd128i c, const Expand16Constants& k)
{
    const Simd128i five = Simd128i::I32(0x1F);
    const Simd128i rgb =
        (c & five).Sll32<3>() | (c.Srl32<5>() & five).Sll32<11>() | (c.Srl32<10>() & five).Sll32<19>();
    const Simd128i high = (c & Simd128i::I32(0x8000)).Eq32(Simd128i::I32(0x8000));
    const Simd128i ta0 = k.aem ? c.Eq32(Simd128i::Zero()).AndNot(k.ta0) : k.ta0;
    return rgb | ta0.Blend8(k.ta1, high);
}

template <int count>
void Expand16Entries(const uint16_t* src, uint32_t* dst, const TEXARegister& texa)
{
    const Expand16Constants k(texa);
    for (int i = 0; i < count; i += 8) {
        const Simd128i h = Simd128i::Load<true>(src + i);
        Simd128i::Store<true>(dst + i, Expand16(h.Widen16To32(), k));
        Simd128i::Store<true>(dst + i + 4, Expand16(h.Srl128<8>().Widen16To32(), k));
    }
}

// Eight 32-bit entries from their low halves at src and high halves 256 on.
inline void Join8(const uint16_t* src, uint32_t* dst)
{
    const Simd128i low = Simd128i::Load<true>(src), high = Simd128i::Load<true>(src + GSClut::kHighHalves);
    Simd128i::Store<true>(dst, low.UnpackLo16(high));
    Simd128i::Store<true>(dst + 4, low.UnpackHi16(high));
}

}  // namespace

void GSClut::UpdatePalette(const TEX0Register& tex0, const TEXARegister& texa)
{
    const uint32_t cpsm = static_cast<uint32_t>(tex0.CPSM);
    const uint64_t texaMask = cpsm == PSM_C_24 ? kTexaTa0Aem : cpsm >= PSM_C_16 ? kTexaTa0AemTa1 : 0;
    const bool stale = readState.dirty || ((tex0.u64 ^ readState.tex0.u64) & kTex0ClutFields) != 0 ||
                       GSLocalMemory::Format(static_cast<uint32_t>(tex0.PSM)).paletteSize !=
                           GSLocalMemory::Format(static_cast<uint32_t>(readState.tex0.PSM)).paletteSize ||
                       ((texa.u64 ^ readState.texa.u64) & texaMask) != 0;
    readState.tex0 = tex0;
    readState.texa = texa;
    if (!stale)
        return;

    readState.dirty = false;
    readState.alphaStale = true;
    ExpandPalette(tex0, texa);
    UpdateGpuPalette(tex0);
}

void GSClut::ExpandPalette(const TEX0Register& tex0, const TEXARegister& texa)
{
    const uint32_t psm = static_cast<uint32_t>(tex0.PSM);
    const uint32_t cpsm = static_cast<uint32_t>(tex0.CPSM);
    const bool fourBit = IsFourBit(psm);
    if (!fourBit && !IsEightBit(psm))
        return;

    if (Is16BitClut(cpsm)) {
        const uint16_t* src = clutBuffer + static_cast<uint32_t>(tex0.CSA) * 16;
        if (fourBit) {
            Expand16Entries<16>(src, palette32, texa);
            BuildPairTable(palette32, palettePairs);
        } else {
            Expand16Entries<256>(src, palette32, texa);
        }
    } else if (Is32BitClut(cpsm)) {
        const uint32_t start = static_cast<uint32_t>(tex0.CSA & 15) * 16;
        if (fourBit) {
            // A CSM 1 read of a CSM 0 load takes the second half of its 16
            // entries from the next group.
            const uint32_t secondHalf = (tex0.CSM == 1 && writeState.tex0.CSM == 0) ? 16 : 8;
            Join8(clutBuffer + start, palette32);
            Join8(clutBuffer + start + secondHalf, palette32 + 8);
            BuildPairTable(palette32, palettePairs);
        } else {
            // Groups past the last one repeat entries 240 to 255.
            for (uint32_t i = 0; i < 256; i += 16) {
                const uint32_t group = std::min(start + i, kLastGroupStart);
                Join8(clutBuffer + group, palette32 + i);
                Join8(clutBuffer + group + 8, palette32 + i + 8);
            }
        }
    }
}

void GSClut::UpdateGpuPalette(const TEX0Register& tex0)
{
    if (ActiveGSConfig.paletteFromTargets == 0) {
        currentPaletteTexture = nullptr;
        return;
    }

    const bool fourBit = IsFourBit(static_cast<uint32_t>(tex0.PSM));
    uint32_t cbw = 0;
    int32_t offsetX = 0, offsetY = 0, width, height;
    if (tex0.CSM == 0) {
        width = fourBit ? 8 : 16;
        height = fourBit ? 2 : 16;
    } else {
        cbw = static_cast<uint32_t>(writeState.texclut.CBW);
        offsetX = static_cast<int32_t>(writeState.texclut.COU);
        offsetY = static_cast<int32_t>(writeState.texclut.COV);
        width = fourBit ? 16 : 256;
        height = 1;
    }

    float scale = 1.0f;
    GSTexture* source = GSRendererInUse ? GSRendererInUse->FindPaletteSourceTexture(
                                              static_cast<uint32_t>(tex0.CBP), static_cast<uint32_t>(tex0.CPSM),
                                              cbw, offsetX, offsetY, scale, width, height)
                                        : nullptr;
    if (!source) {
        currentPaletteTexture = nullptr;
        return;
    }

    GSTexture*& target = fourBit ? paletteTexture16 : paletteTexture256;
    const int32_t count = fourBit ? 16 : 256;
    if (source != currentPaletteTexture &&
        (source != lastPaletteSource || offsetX != lastPaletteOffset[0] || offsetY != lastPaletteOffset[1]))
        paletteTextureStale = true;

    // Without a texture (or a device to make or fill one) the previous
    // palette stays, and the next expansion tries again.
    if (!target) {
        target = GSDeviceInUse ? GSDeviceInUse->AcquireRenderTargetAux(count, 1, GSTexture::PixelFormat::Color,
                                                                       false, false)
                               : nullptr;
        if (!target)
            return;
        paletteTextureStale = true;
    } else if (!paletteTextureStale) {
        currentPaletteTexture = target;
        lastPaletteOffset[0] = offsetX;
        lastPaletteOffset[1] = offsetY;
        return;
    }
    if (!GSDeviceInUse)
        return;

    lastPaletteSource = source;
    // The source holds the CLUT as stored from CBP. A load puts it at CSA and
    // the expansion reads it back from there, so the palette is the image from
    // its first entry; only a 256-entry 32-bit CSM 0 load keeps each group at
    // its own place, and the expansion then starts at group CSA & 15.
    const bool groupsInPlace = Is32BitClut(static_cast<uint32_t>(tex0.CPSM)) && !fourBit && tex0.CSM == 0;
    const int32_t entryOffset = groupsInPlace ? static_cast<int32_t>(tex0.CSA & 15) * 16 : 0;
    GSDeviceInUse->WriteClutToTexture(source, scale, offsetX, offsetY, target, entryOffset, count,
                                      static_cast<uint32_t>(tex0.CSM));
    paletteTextureStale = false;
    currentPaletteTexture = target;
    lastPaletteOffset[0] = offsetX;
    lastPaletteOffset[1] = offsetY;
}

void GSClut::BuildPairTable(const uint32_t* palette, uint64_t* pairs)
{
    for (int high = 0; high < 16; high++) {
        const Simd128i h = Simd128i::I32(static_cast<int32_t>(palette[high]));
        uint64_t* row = pairs + 16 * high;
        for (int low = 0; low < 16; low += 4) {
            const Simd128i l = Simd128i::Load<false>(palette + low);
            Simd128i::Store<false>(row + low, l.UnpackLo32(h));
            Simd128i::Store<false>(row + low + 2, l.UnpackHi32(h));
        }
    }
}

void GSClut::GetAlphaRange(int32_t& min, int32_t& max)
{
    if (readState.alphaStale) {
        readState.alphaStale = false;
        const uint32_t cpsm = static_cast<uint32_t>(readState.tex0.CPSM);
        if (GSLocalMemory::Format(cpsm).transferBpp == 24 && readState.texa.AEM == 0) {
            readState.alphaMin = readState.alphaMax = static_cast<int32_t>(readState.texa.TA0);
        } else {
            const int count =
                GSLocalMemory::Format(static_cast<uint32_t>(readState.tex0.PSM)).paletteSize == 256 ? 256 : 16;
            uint32_t lo = 255, hi = 0;
            for (int i = 0; i < count; i++) {
                const uint32_t a = palette32[i] >> 24;
                lo = std::min(lo, a);
                hi = std::max(hi, a);
            }
            readState.alphaMin = static_cast<int32_t>(lo);
            readState.alphaMax = static_cast<int32_t>(hi);
        }
    }
    min = readState.alphaMin;
    max = readState.alphaMax;
}
