// The content-keyed parts of the texture cache and its V-sync housekeeping:
// shared palettes, the hash cache with the linearising of texture levels,
// and the aging of sources, hash entries, targets and height records.
#include "Renderers/HW/GSTextureCache.h"

#include "Assertions.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cstring>
#define XXH_STATIC_LINKING_ONLY  // XXH3_state_t on the stack
#include <xxhash.h>

namespace {

// Asked for anew at each use and able to be null, so the callers here test the result before they
// touch the device.
GSDevice* Device() { return GSGetCurrentDevice(); }

// Hashing, linearising and the memo's page ranges all cut a level to this many texels a side. The
// limits must agree, or a hash would stand for other texels than those uploaded.
constexpr int32_t kMaxAreaSide = 2048;

bool IsPaletteFormat(uint32_t psm) { return GSLocalMemory::Format(psm).paletteSize != 0; }

// Both helpers need a unit that is a power of two: with unit 8, 13 goes down to 8 and up to 16,
// while 16 stays as it is.
int32_t AlignDown(int32_t v, int32_t unit) { return v & ~(unit - 1); }
int32_t AlignUp(int32_t v, int32_t unit) { return (v + unit - 1) & ~(unit - 1); }

// Runs when the last reference to a palette goes, which can be no earlier than its removal from
// the palette map, since the map holds a reference itself. It carries a plain pointer to the cache
// for the byte count, so no palette may outlive the cache.
struct PaletteDeleter {
    GSTextureCache* cache;
    void operator()(GSTextureCache::Palette* p) const
    {
        if (p->texture) {
            // The size is read before the texture goes back to the pool. Taking at most what is
            // left keeps the unsigned total from wrapping below zero.
            cache->sourceBytes -= std::min(cache->sourceBytes, GSTextureCache::TextureBytes(p->texture));
            if (Device())
                Device()->ReturnToPool(p->texture);
        }
        // The colours come from aligned_alloc in LookupPalette, so they go back through free and
        // not through delete.
        std::free(p->clut);
        delete p;
    }
};

}  // namespace

// Takes the base-2 logarithms of the sides. Both sides up to 512 pass, and so does 1024 by at most
// 256: (10, 8) is small, (10, 9) is not.
bool GSTextureCache::IsSmallTexture(uint32_t tw, uint32_t th)
{
    const uint32_t hi = std::max(tw, th), lo = std::min(tw, th);
    return hi < 10 || (hi == 10 && lo <= 8);
}

// A region packs x in its low half and y in its high half, each as a 16-bit start below a 16-bit
// end. A half of zero leaves that axis unrestricted: 0x00400010 gives x from 16 to 64 and y from 0
// to h.
GSRect GSTextureCache::RegionRect(uint64_t region, int32_t w, int32_t h)
{
    const bool hasX = static_cast<uint32_t>(region) != 0, hasY = static_cast<uint32_t>(region >> 32) != 0;
    return {hasX ? static_cast<int32_t>(region & 0xFFFF) : 0, hasY ? static_cast<int32_t>((region >> 32) & 0xFFFF) : 0,
            hasX ? static_cast<int32_t>((region >> 16) & 0xFFFF) : w,
            hasY ? static_cast<int32_t>((region >> 48) & 0xFFFF) : h};
}

// ---- Palettes ----

GSTexture* GSTextureCache::CreatePaletteTexture(const Palette& p)
{
    // On failure the palette stays usable through its colours in memory, and the next
    // LookupPalette that wants a texture tries again. The bytes added here are taken off again by
    // PaletteDeleter.
    GSDevice* device = Device();
    GSTexture* t = device ? device->AcquireTexture(p.entries, 1, 1, GSTexture::PixelFormat::Color) : nullptr;
    if (!t) {
        GSErrorPrintf("Failed to allocate %ux1 texture for palette", static_cast<unsigned>(p.entries));
        return nullptr;
    }
    t->UploadRect({0, 0, p.entries, 1}, p.clut, p.entries * 4u, 0);
    sourceBytes += TextureBytes(t);
    return t;
}

std::shared_ptr<GSTextureCache::Palette> GSTextureCache::LookupPalette(const uint32_t* clut, uint16_t entries,
                                                                      bool needTexture)
{
    // Any count other than 16 is handled as 256, so clut must then be readable for 1024 bytes,
    // whatever count was passed.
    entries = entries == 16 ? 16 : 256;
    auto& map = entries == 16 ? palettes16 : palettes256;
    auto it = map.find({clut, entries});
    if (it != map.end()) {
        // The entry may have been made for a caller that needed no texture; it gets one at the
        // first request.
        if (needTexture && !it->second->texture)
            it->second->texture = CreatePaletteTexture(*it->second);
        return it->second;
    }
    // Unused palettes stay for reuse until the map outgrows this limit. Then the ones nobody but
    // the map refers to are erased; palettes still held by a source survive, so the map can remain
    // above the limit.
    if (map.size() > kPaletteMapBuckets) {
        const size_t before = map.size();
        std::erase_if(map, [](const auto& kv) { return kv.second.use_count() <= 1; });
        if (map.size() != before)
            map.reserve(std::max(map.size(), kPaletteMapBuckets));
    }
    auto* p = new Palette;
    p->entries = entries;
    // aligned_alloc wants a size that is a multiple of the alignment: 16 entries make exactly 64
    // bytes, 256 make 1024.
    p->clut = static_cast<uint32_t*>(std::aligned_alloc(64, AlignUp(entries * 4, 64)));
    std::memcpy(p->clut, clut, entries * 4u);
    uint8_t range[2];
    // Scanned as a single row of colours. The range spans the whole palette, including entries
    // that no texel may use.
    GSScanColorRange(range, p->clut, entries, 1, entries * 4u);
    p->alphaMin = range[0];
    p->alphaMax = range[1];
    // From here on the deleter owns both the colours and any texture set afterwards, so neither
    // needs separate cleanup.
    std::shared_ptr<Palette> shared(p, PaletteDeleter{this});
    if (needTexture)
        p->texture = CreatePaletteTexture(*p);
    // The key points at the palette's own copy of the colours and not at the caller's clut, which
    // may change after this call. It stays readable because the map's reference keeps the palette
    // alive.
    map.emplace(PaletteKey{p->clut, entries}, shared);
    return shared;
}

// ---- Texture levels ----

const uint8_t* GSTextureCache::LinearizeLevel(const TEX0Register& tex0, const TEXARegister& texa, uint64_t region,
                                              bool paletteIndex, GSRect& area, uint32_t& pitch)
{
    // Reads the whole blocks around the wanted area into the shared unswizzleBuffer and returns
    // the address of the area's first texel inside it. The result holds only until the buffer is
    // next filled, so callers hash or upload it at once. Null means there is nothing to read; area
    // is set even then, but pitch may not be.
    const uint32_t psm = static_cast<uint32_t>(tex0.PSM);
    const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
    const int32_t w = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), kMaxTextureLog2);
    const int32_t h = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), kMaxTextureLog2);
    GSRect r = RegionRect(region, w, h);
    r = {std::clamp(r.x0, 0, kMaxAreaSide), std::clamp(r.y0, 0, kMaxAreaSide), std::clamp(r.x1, 0, kMaxAreaSide),
         std::clamp(r.y1, 0, kMaxAreaSide)};
    area = r;
    // The readers work in whole blocks, so the area grows outward: with blocks 8 wide, x from 10
    // to 50 is read as 8 to 56.
    const GSRect block = {AlignDown(r.x0, f.blockSize[0]), AlignDown(r.y0, f.blockSize[1]),
                          AlignUp(r.x1, f.blockSize[0]), AlignUp(r.y1, f.blockSize[1])};
    if (block.IsEmpty())
        return nullptr;
    const uint32_t bpp = paletteIndex ? 1 : 4;
    // Rows are padded to 32 bytes: a row of 8 palette indices takes 32 bytes, a row of 24 colours
    // takes 96 and needs no padding.
    pitch = static_cast<uint32_t>(AlignUp(block.Width() * static_cast<int32_t>(bpp), 32));
    // Must come before the unswizzling, which writes pitch times height bytes without a check of
    // its own here.
    if (static_cast<size_t>(pitch) * block.Height() > kUnswizzleBufferSize) {
        ReportAssertionFailure("GS/Renderers/HW/GSTextureCache", __LINE__, "GSTextureCache::LinearizeLevel",
                               "Texture larger than the unswizzle buffer");
        return nullptr;
    }
    const GSAddressHelper helper = GSAddressHelper::Make(static_cast<uint32_t>(tex0.TBP0),
                                                         static_cast<uint32_t>(tex0.TBW), psm);
    (paletteIndex ? f.UnswizzleTextureIndexed : f.UnswizzleTexture)(memory, helper, block, unswizzleBuffer,
                                                                    static_cast<int>(pitch), texa);
    // Steps over the texels read only to fill up blocks. With an area from x 10, a block from x 8
    // and 4 bytes a texel, the row starts 8 bytes in.
    return unswizzleBuffer + static_cast<size_t>(r.y0 - block.y0) * pitch +
           static_cast<size_t>(r.x0 - block.x0) * bpp;
}

// Adds one level to a running hash. The caller resets the state before and takes the digest after,
// which lets LookupHashCache chain several levels into one value.
void GSTextureCache::HashTextureLevel(const TEX0Register& tex0, const TEXARegister& texa, uint64_t region,
                                      void* xxh3State)
{
    auto* state = static_cast<XXH3_state_t*>(xxh3State);
    const uint32_t psm = static_cast<uint32_t>(tex0.PSM);
    const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
    const int32_t tw = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), kMaxTextureLog2);
    const int32_t th = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), kMaxTextureLog2);
    const GSRect rr = RegionRect(region, tw, th);
    const bool hasX = static_cast<uint32_t>(region) != 0, hasY = static_cast<uint32_t>(region >> 32) != 0;
    const int32_t w = std::min(rr.Width(), kMaxAreaSide), h = std::min(rr.Height(), kMaxAreaSide);
    // The block walk starts at texel (0, 0), so a region that limits x or starts below the top
    // takes the linearised way. A region that only cuts the height may pass: with blocks 8 high
    // and h at 20, rows 0, 8 and 16 are walked and the hash takes in texels down to 24.
    if (w >= f.blockSize[0] && h >= f.blockSize[1] && !hasX && (!hasY || rr.y0 == 0) && f.frameBitMask == 0xFFFFFFFFu) {
        // Whole blocks of a format whose every bit is texel data: hash GS
        // memory as it lies, no unswizzling.
        const GSAddressHelper helper = GSAddressHelper::Make(static_cast<uint32_t>(tex0.TBP0),
                                                             static_cast<uint32_t>(tex0.TBW), psm);
        for (int32_t y = 0; y < h; y += f.blockSize[1])
            for (int32_t x = 0; x < w; x += f.blockSize[0])
                XXH3_64bits_update(state, memory.BlockPointer(helper.BlockNumber(x, y)), kGSBlockSize);
        return;
    }
    GSRect area;
    uint32_t pitch = 0;
    // Paletted formats are hashed as indices, whether or not the texture will hold indices. The
    // colours enter the cache key separately, as its CLUT hash.
    const bool indexed = IsPaletteFormat(psm);
    const uint8_t* data = LinearizeLevel(tex0, texa, region, indexed, area, pitch);
    // The state is left untouched, so an empty level adds nothing to the hash.
    if (!data)
        return;
    const size_t rowBytes = static_cast<size_t>(area.Width()) * (indexed ? 1 : 4);
    // Without padding, all rows go in as one run. Otherwise each row goes in alone, because the
    // padding holds leftovers of earlier use and neighbouring texels, which would make equal
    // textures hash differently. XXH3 gives the same value however its input is split, so both
    // ways agree.
    if (rowBytes == pitch) {
        XXH3_64bits_update(state, data, rowBytes * area.Height());
        return;
    }
    for (int32_t y = 0; y < area.Height(); y++)
        XXH3_64bits_update(state, data + static_cast<size_t>(y) * pitch, rowBytes);
}

// Reads one level from GS memory and uploads it, cut to what the texture has at that level. When
// nothing can be read, neither the texture nor alphaRange is touched, which is why callers preset
// the range.
void GSTextureCache::UploadTextureLevel(const TEX0Register& tex0, const TEXARegister& texa, uint64_t region,
                                        bool paletteIndex, GSTexture* texture, int32_t level, uint8_t* alphaRange)
{
    GSRect area;
    uint32_t pitch = 0;
    const uint8_t* data = LinearizeLevel(tex0, texa, region, paletteIndex, area, pitch);
    if (!data)
        return;
    // A level halves with each step but never falls below one texel: a 256-wide texture is 64 wide
    // at level 2.
    const GSRect to = {0, 0, std::min(area.Width(), std::max(texture->width >> level, 1)),
                       std::min(area.Height(), std::max(texture->height >> level, 1))};
    // Indices carry no alpha of their own, so only colour texels are scanned, and only the part
    // that is uploaded.
    if (alphaRange && !paletteIndex)
        GSScanColorRange(alphaRange, data, static_cast<uint32_t>(to.Width()), static_cast<uint32_t>(to.Height()),
                         pitch);
    texture->UploadRect(to, data, pitch, level);
}

// ---- The hash cache ----

uint64_t GSTextureCache::LevelDataHash(const TEX0Register& tex0, const TEXARegister& texa, uint64_t region)
{
    // Every write of GS memory passes the page step of the write
    // invalidation (or the readback), which stamps its pages: a layout none
    // of whose pages carries a newer stamp than its hash still hashes alike.
    const uint64_t tex0Bits = tex0.u64 & 0x3FFFFFFFFull, texaBits = texa.u64;
    // The memo has one slot for each hash value modulo its size. Two layouts can fall into the
    // same slot, so all three words are compared below; a clash costs a new hash and never gives a
    // wrong one.
    const uint64_t words[3] = {tex0Bits, texaBits, region};
    HashMemo& m = hashMemo[XXH3_64bits(words, sizeof(words)) % kHashMemoSlots];
    // A stamp of zero never matches, which keeps a slot that was never filled from being taken for
    // a result.
    if (m.stamp && m.tex0Bits == tex0Bits && m.texaBits == texaBits && m.region == region) {
        bool unchanged = true;
        // A page stamped with the memo's own value was written before the hash was taken. With a
        // memo at 7, a page at 7 is covered by it and a page at 8 forces a new hash.
        SourceMap::ForEachPage(m.pages, [&](uint32_t page) { unchanged &= pageWriteStamp[page] <= m.stamp; });
        if (unchanged)
            return m.dataHash;
    }
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    HashTextureLevel(tex0, texa, region, &state);
    const uint32_t psm = static_cast<uint32_t>(tex0.PSM);
    const int32_t tw = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), kMaxTextureLog2);
    const int32_t th = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), kMaxTextureLog2);
    const GSRect r = RegionRect(region, tw, th);
    // Same limits as in LinearizeLevel, so the remembered pages are those of the area that was
    // hashed.
    const GSRect c = {std::clamp(r.x0, 0, kMaxAreaSide), std::clamp(r.y0, 0, kMaxAreaSide),
                      std::clamp(r.x1, 0, kMaxAreaSide), std::clamp(r.y1, 0, kMaxAreaSide)};
    // An empty area still remembers the page of its first texel, so that the entry has a page to
    // watch.
    m = {tex0Bits, texaBits, region, XXH3_64bits_digest(&state), writeClock,
         GSAddressHelper::Make(static_cast<uint32_t>(tex0.TBP0), static_cast<uint32_t>(tex0.TBW), psm)
             .PageRangesForRect(c.IsEmpty() ? GSRect{0, 0, 1, 1} : c)};
    return m.dataHash;
}

void GSTextureCache::NotePagesWritten(const GSPageRanges& pages)
{
    // The clock moves before the pages are stamped. A hash remembered at 7 thus sees 8 on the
    // pages written after it.
    const uint64_t stamp = ++writeClock;
    SourceMap::ForEachPage(pages, [&](uint32_t page) { pageWriteStamp[page] = stamp; });
}

// Finds or builds a texture by content, so that equal texels share one entry wherever they lie in
// GS memory. The returned entry has already been counted once for this call. paletteIndex goes
// both ways: it asks for an index texture, and comes back false if the entry found holds colours.
// Null means the texture does not qualify or could not be made.
GSTextureCache::HashCacheEntry* GSTextureCache::LookupHashCache(const TEX0Register& tex0, const TEXARegister& texa,
                                                                bool& paletteIndex, const uint32_t* clut,
                                                                const int32_t* mips, uint64_t region)
{
    const uint32_t psm = static_cast<uint32_t>(tex0.PSM);
    const uint32_t tw = static_cast<uint32_t>(tex0.TW), th = static_cast<uint32_t>(tex0.TH);
    const uint32_t hi = std::max(tw, th), lo = std::min(tw, th);
    const uint8_t preload = ActiveGSConfig.TexturePreloading;
    const bool paletted = IsPaletteFormat(psm);
    const bool highPalette = psm == PSM_P_8H || psm == PSM_P_4HL || psm == PSM_P_4HH;
    // Formats with indices in the upper bits qualify at any preloading setting but 0, up to 512 a
    // side or 1024 by 256. All others need full preloading and at most 1024 a side.
    const bool eligible = highPalette ? (preload != 0 && (hi <= 9 || (hi == 10 && lo < 9)))
                                      : (preload == 2 && tw < 11 && th < 11);
    // Dumps do nothing here; their eligibility rule stays, but never for
    // sizes the GS cannot address.
    const bool dumping = ActiveGSConfig.DumpTextures() && hi <= kMaxTextureLog2;
    if (!eligible && !dumping)
        return nullptr;
    if (!eligible && paletteIndex && hi > 10)
        return nullptr;

    HashCacheKey key;
    // An index texture does not depend on the colours, so its key normally leaves the CLUT out and
    // serves all palettes. The lengths are 16 and 256 entries of 4 bytes.
    if (clut && !(paletteIndex && !dumping))
        key.clutHash = XXH3_64bits(clut, GSLocalMemory::Format(psm).paletteSize == 16 ? 64 : 1024);
    // Keeps the format and the two size fields of TEX0 but drops base block and buffer width, so a
    // copy of the texture at another address finds the same entry.
    key.tex0Bits = tex0.u64 & 0x3FFF00000ull;
    const uint32_t cls = GSLocalMemory::Format(psm).formatClass;
    // For other formats TEXA is left at zero, so that a change of it does not split entries with
    // equal content.
    key.texaBits = (!paletted && (cls == 1 || cls == 2)) ? (texa.u64 & kTexaBits) : 0;
    // With zero passed as the full size, an unrestricted axis gives 0 in the key. A region enters
    // by size only; where it lies shows through the data hash alone.
    const GSRect rr = RegionRect(region, 0, 0);
    key.regionWidth = static_cast<uint32_t>(std::max(rr.Width(), 0));
    key.regionHeight = static_cast<uint32_t>(std::max(rr.Height(), 0));

    // Layer n holds GS level mips[0] + n: a source may start above level 0.
    const int32_t extraLevels = (mips && renderer) ? std::clamp(mips[1] - mips[0], 0, 6) : 0;
    // A single level can use the memo of LevelDataHash. Several levels run through one state and
    // are hashed afresh at each lookup.
    if (extraLevels == 0) {
        key.dataHash = LevelDataHash(tex0, texa, region);
    } else {
        XXH3_state_t state;
        XXH3_64bits_reset(&state);
        HashTextureLevel(tex0, texa, region, &state);
        for (int32_t level = 1; level <= extraLevels; level++)
            HashTextureLevel(TEX0Register(renderer->MipLevelTex0(mips[0] + level)), texa, ScaleRegion(region, level), &state);
        key.dataHash = XXH3_64bits_digest(&state);
    }

    auto it = hashCache.find(key);
    // While dumping, the CLUT hash is computed for index textures too, although they are stored
    // under CLUT hash 0. The second lookup finds those.
    if (it == hashCache.end() && dumping && paletteIndex && key.clutHash) {
        HashCacheKey plain = key;
        plain.clutHash = 0;
        it = hashCache.find(plain);
    }
    if (it != hashCache.end()) {
        paletteIndex = paletteIndex && it->second.texture->format == GSTexture::PixelFormat::UNorm8;
        it->second.refCount++;
        return &it->second;
    }

    GSDevice* device = Device();
    if (!device)
        return nullptr;
    const int32_t w = key.regionWidth ? static_cast<int32_t>(key.regionWidth) : 1 << std::min(tw, kMaxTextureLog2);
    const int32_t h = key.regionHeight ? static_cast<int32_t>(key.regionHeight) : 1 << std::min(th, kMaxTextureLog2);
    const int32_t levels = !mips ? 1
                           : ActiveGSConfig.HardwareMipmapping()
                               ? std::min(GSDevice::MipLevelsForSize(w, h), extraLevels + 1)
                               : -1;
    // Nothing has been counted or stored yet, so a failure here needs no undoing.
    GSTexture* texture = device->AcquireTexture(
        w, h, levels, paletteIndex ? GSTexture::PixelFormat::UNorm8 : GSTexture::PixelFormat::Color);
    if (!texture)
        return nullptr;
    // The range starts inside out, so the first level scanned replaces it and later ones widen it:
    // 0x40 to 0x80 with 0x20 to 0x60 becomes 0x20 to 0x80.
    uint8_t range[2] = {0xFF, 0};
    UploadTextureLevel(tex0, texa, region, paletteIndex, texture, 0, paletteIndex ? nullptr : range);
    for (int32_t level = 1; level <= extraLevels; level++) {
        uint8_t r[2] = {0xFF, 0};
        UploadTextureLevel(TEX0Register(renderer->MipLevelTex0(mips[0] + level)), texa, ScaleRegion(region, level),
                           paletteIndex, texture, level, paletteIndex ? nullptr : r);
        range[0] = std::min(range[0], r[0]);
        range[1] = std::max(range[1], r[1]);
    }
    if (mips)
        texture->mipState = 0;
    // Has to follow the lookups, which still use the CLUT hash while dumping.
    if (paletteIndex)
        key.clutHash = 0;
    HashCacheEntry entry;
    entry.texture = texture;
    entry.refCount = 1;
    entry.alphaMin = range[0];
    entry.alphaMax = range[1];
    // For indices the range still has its inside-out start values and must not be read; the alpha
    // then depends on the palette.
    entry.alphaRangeValid = !paletteIndex;
    hashCacheBytes += TextureBytes(texture);
    auto [slot, inserted] = hashCache.emplace(key, entry);
    if (!inserted) {
        // A palette-index entry stored under CLUT hash 0 already exists.
        device->ReturnToPool(texture);
        hashCacheBytes -= TextureBytes(texture);
        slot->second.refCount++;
    }
    // Sources keep this address in hashEntry, so an entry must stay in place while it is
    // referenced.
    return &slot->second;
}

// Brings a packed region down to a mip level: x from 16 to 80 at level 2 becomes 4 to 20.
uint64_t GSTextureCache::ScaleRegion(uint64_t region, int32_t level)
{
    uint64_t out = 0;
    for (int axis = 0; axis < 2; axis++) {
        const uint32_t half = static_cast<uint32_t>(region >> (32 * axis));
        // An unrestricted axis stays zero and so stays unrestricted at each level.
        if (!half)
            continue;
        const uint32_t lo = (half & 0xFFFF) >> level;
        // At least one texel remains. A region from 0 to 2 at level 3 would otherwise pack to
        // zero, which means the whole axis.
        const uint32_t size = std::max(((half >> 16) - (half & 0xFFFF)) >> level, 1u);
        out |= static_cast<uint64_t>(lo | ((lo + size) << 16)) << (32 * axis);
    }
    return out;
}

// Does not look at refCount: callers must pass entries that no source refers to, since a source
// would be left with a dangling pointer. Returns the next entry, so a loop can go on after the
// removal.
GSTextureCache::HashCacheMap::iterator GSTextureCache::RemoveHashCacheEntry(HashCacheMap::iterator it)
{
    uint64_t& total = it->second.replacement ? replacementBytes : hashCacheBytes;
    total -= std::min(total, TextureBytes(it->second.texture));
    if (Device())
        Device()->ReturnToPool(it->second.texture);
    return hashCache.erase(it);
}

// Swaps what a source shows. A texture is held in one of three ways: through a counted hash entry,
// as shared and owned elsewhere, or as the source's own, counted in sourceBytes. The old one is
// let go by its kind, then the new one is counted by the same rules.
void GSTextureCache::ReleaseSourceTexture(Source* s, GSTexture* texture, float scale, const int32_t size[2],
                                          HashCacheEntry* entry, bool shared)
{
    if (s->hashEntry) {
        // An entry that loses its last user is not freed; it starts aging from zero and AgeEntries
        // removes it later. Passing the same entry in again is therefore fine, even if its count
        // touches zero in between.
        if (s->hashEntry->refCount && --s->hashEntry->refCount == 0)
            s->hashEntry->age = 0;
    } else if (s->texture && !s->shared) {
        sourceBytes -= std::min(sourceBytes, TextureBytes(s->texture));
        if (Device())
            Device()->ReturnToPool(s->texture);
    }
    s->texture = texture;
    s->shared = shared;
    s->hashEntry = entry;
    s->unscaledSize[0] = size[0];
    s->unscaledSize[1] = size[1];
    s->scale = scale;
    if (entry)
        entry->refCount++;
    else if (texture && !shared)
        sourceBytes += TextureBytes(texture);
}

// Only ever sets flags. Bits set in fbmsk are protected from the draw, so a channel becomes valid
// when at least one of its bits can be written. For a 32-bit format, 0x0F000000 validates the
// upper alpha half and the colour but not the lower half; a 24-bit format can validate colour
// only.
void GSTextureCache::UpdateAlphaValidity(Target* t, uint32_t psm, uint32_t fbmsk)
{
    const uint32_t bits = GSLocalMemory::Format(psm).transferBpp;
    t->alphaLowValid |= bits == 16 || (bits == 32 && (fbmsk & 0x0F000000u) != 0x0F000000u);
    t->alphaHighValid |= bits == 16 || (bits == 32 && fbmsk < 0xF0000000u);
    t->colorValid |= bits == 16 || (bits > 23 && (fbmsk & 0x00FFFFFFu) != 0x00FFFFFFu);
}

// Tests a rectangle against the blocks from start to end, both included. It compares the range
// between two corner blocks, so it can report an overlap for blocks that the rectangle itself
// skips.
bool GSTextureCache::RectOverlapsBlockRange(uint32_t start, uint32_t end, uint32_t bp, uint32_t bw, uint32_t psm,
                                            const GSRect& r)
{
    const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
    uint32_t first = f.BlockNumber(r.x0, r.y0, bp, bw);
    uint32_t last = f.BlockNumber(r.x1 - 1, r.y1 - 1, bp, bw);
    // Blocks within a page do not run in reading order, so the lower right corner can have the
    // smaller number: 40 and 35 are swapped. When the rectangle ends on a page edge the last page
    // counts whole, and 37 becomes 63.
    if ((r.x1 & static_cast<int32_t>(f.pageMask[0])) || (r.y1 & static_cast<int32_t>(f.pageMask[1]))) {
        if (last < first && first - last < 32)
            std::swap(first, last);
    } else {
        last = (last | 31);
    }
    // A range that runs past the end of memory goes on at block 0. For start 16000 and end 16500,
    // a write of blocks 100 to 130 is moved up to 16484 to 16514 and then meets it.
    if (end >= 16385 && last < start) {
        first += kGSBlockCount;
        last += kGSBlockCount;
    }
    return start <= last && first <= end;
}

// ---- Aging ----

void GSTextureCache::AgeEntries()
{
    // One call is one aging step. Expired sources are gathered first and removed afterwards,
    // because removing one changes the set being walked.
    const uint8_t preload = ActiveGSConfig.TexturePreloading;
    std::vector<Source*> expired;
    for (Source* s : sourceMap.sources) {
        const int32_t limit =
            (preload && !s->hashEntry &&
             IsSmallTexture(static_cast<uint32_t>(s->TEX0.TW), static_cast<uint32_t>(s->TEX0.TH)))
                ? 30
                : 3;
        // Compared before counting: with limit 3, a source whose age is not reset goes at the
        // fourth call. Small preloaded ones outside the hash cache last until the 31st.
        if (s->age++ >= limit)
            expired.push_back(s);
    }
    for (Source* s : expired)
        RemoveSource(s);

    // Stale keys from an earlier V-sync could name erased entries: start clean.
    agingScratch.clear();
    for (auto it = hashCache.begin(); it != hashCache.end();) {
        HashCacheEntry& e = it->second;
        // Only unreferenced entries grow older; they go at the 31st step in a row without a user.
        if (e.refCount == 0 && ++e.age > 30) {
            it = RemoveHashCacheEntry(it);
            continue;
        }
        if (e.refCount == 0 && hashCache.size() > kHashCacheSoftLimit)
            agingScratch.emplace_back(it->first, e.age);
        ++it;
    }
    if (hashCache.size() > kHashCacheSoftLimit) {
        // Oldest first, and only as many as exceed the limit. If 8 unreferenced entries remain and
        // the cache is 5 over, 5 go; referenced ones are kept even if the cache stays too large.
        std::stable_sort(agingScratch.begin(), agingScratch.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        const size_t n = std::min(hashCache.size() - kHashCacheSoftLimit, agingScratch.size());
        for (size_t i = 0; i < n; i++)
            if (auto it = hashCache.find(agingScratch[i].first); it != hashCache.end())
                RemoveHashCacheEntry(it);
    }

    // Old age alone does not remove a target. It goes when another target's blocks overlap it, or
    // when GS memory is newer for all of its valid area. The next index is read first, as the
    // current node may be erased.
    for (FastList<Target*>& list : targets) {
        for (uint16_t i = list.First(); i;) {
            const uint16_t next = list.Next(i);
            Target* t = list[i];
            if (t->age++ < 60) {
                i = next;
                continue;
            }
            bool overlapped = false;
            for (FastList<Target*>& other : targets)
                for (uint16_t j = other.First(); j && !overlapped; j = other.Next(j))
                    overlapped = other[j] != t && other[j]->Overlaps(t->BaseBlock(), t->UnwrappedEndBlock());
            bool stale = false;
            // The union is a bounding box, and it has to hold the whole valid rectangle.
            if (!overlapped && !t->dirty.empty()) {
                const GSRect u = t->dirty.UnionForPsm(static_cast<uint32_t>(t->TEX0.u64), t->valid.x1, t->valid.y1);
                stale = u.x0 <= t->valid.x0 && u.y0 <= t->valid.y0 && u.x1 >= t->valid.x1 && u.y1 >= t->valid.y1;
            }
            if (overlapped || stale) {
                // Sources taken from it must not outlive it.
                RemoveSourcesOfTarget(t);
                list.Erase(i);
                FreeTarget(t);
                delete t;
            } else {
                // Set back to 10 and not to 0, so an idle target passes 50 more steps before it is
                // tested again.
                t->age = 10;
            }
            i = next;
        }
    }

    // Height records count up to 120 and are erased at the step after that.
    for (uint16_t i = targetHeights.First(); i;) {
        const uint16_t next = targetHeights.Next(i);
        if (targetHeights[i].age < 120)
            targetHeights[i].age++;
        else
            targetHeights.Erase(i);
        i = next;
    }
}

// ---- Source levels ----

void GSTextureCache::Source::RefreshLayer(int32_t level)
{
    // Brings one level up to date by content: the level is hashed, and uploaded only if the hash
    // differs or the level was marked invalid.
    GSTextureCache* tc = g_texture_cache;
    if (!tc || !texture || level < 0 || level > 6)
        return;
    const TEX0Register tex0 = level == 0 || !layerTEX0[level] ? TEX0 : TEX0Register(layerTEX0[level]);
    const uint64_t levelRegion = level ? ScaleRegion(region, level) : region;
    const uint64_t hash = tc->LevelDataHash(tex0, TEXA, levelRegion);
    const uint8_t bit = static_cast<uint8_t>(1u << level);
    // Set even when no upload follows: it records that the level was checked, while validLayers
    // records that the texture has its content.
    hashedLayers |= bit;
    if ((validLayers & bit) && layerHash[level] == hash)
        return;
    validLayers |= bit;
    layerHash[level] = hash;
    uint8_t range[2] = {0xFF, 0};
    const bool indexed = paletteTexture != nullptr;
    tc->UploadTextureLevel(tex0, TEXA, levelRegion, indexed, texture, level,
                           alphaRangeValid && !indexed ? range : nullptr);
    if (alphaRangeValid && !indexed) {
        // The range is widened and never narrowed, since texels of other levels still count. It
        // can thus be wider than the present content.
        alphaMin = std::min(alphaMin, range[0]);
        alphaMax = std::max(alphaMax, range[1]);
    }
}

void GSTextureCache::Source::UploadPending(size_t count, int32_t level)
{
    GSTextureCache* tc = g_texture_cache;
    // The given number of rectangles leaves the list on each path, including the early return, so
    // one that cannot be uploaded is not tried again.
    count = std::min(count, pending.size());
    if (!tc || !texture || level < 0 || level > 6) {
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(count));
        return;
    }
    const uint32_t psm = static_cast<uint32_t>(TEX0.PSM);
    const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
    const bool indexed = paletteTexture != nullptr;
    const uint32_t bpp = indexed ? 1 : 4;
    const GSAddressHelper helper =
        GSAddressHelper::Make(static_cast<uint32_t>(TEX0.TBP0), static_cast<uint32_t>(TEX0.TBW), psm);
    const GSRect tex = {0, 0, std::max(texture->width >> level, 1), std::max(texture->height >> level, 1)};
    const GSRect regionArea = RegionRect(tex.x1, tex.y1);
    for (size_t i = 0; i < count; i++) {
        const GSRect p = pending[i];
        // Pending rectangles are in level 0 texels. Each keeps at least one texel after scaling: x
        // from 3 to 4 at level 2 becomes 0 to 1.
        const GSRect r = {p.x0 >> level, p.y0 >> level, std::max(p.x1 >> level, (p.x0 >> level) + 1),
                          std::max(p.y1 >> level, (p.y0 >> level) + 1)};
        // Texture coordinates are relative to the region's corner.
        const GSRect at = {r.x0 - regionArea.x0, r.y0 - regionArea.y0, r.x1 - regionArea.x0, r.y1 - regionArea.y0};
        // The block readers write whole blocks: only an aligned rectangle
        // goes straight into a mapping.
        const bool aligned = at.x0 % f.blockSize[0] == 0 && at.x1 % f.blockSize[0] == 0 &&
                             at.y0 % f.blockSize[1] == 0 && at.y1 % f.blockSize[1] == 0 &&
                             r.x0 % f.blockSize[0] == 0 && r.y0 % f.blockSize[1] == 0;
        GSTexture::Mapping map;
        if (aligned && at.x0 >= 0 && at.y0 >= 0 && at.x1 <= tex.x1 && at.y1 <= tex.y1 &&
            texture->MapForWrite(map, at, level)) {
            // The block readers store 16 bytes at a time, aligned.
            if (map.pitch % 16 == 0 && reinterpret_cast<uintptr_t>(map.bits) % 16 == 0) {
                (indexed ? f.UnswizzleTextureIndexed : f.UnswizzleTexture)(tc->memory, helper, r, map.bits,
                                                                           static_cast<int>(map.pitch), TEXA);
                texture->Unmap();
                continue;
            }
            // The mapping has to be closed before the buffered path below uploads the same area.
            texture->Unmap();
        }
        const GSRect clipped = {std::max(at.x0, 0), std::max(at.y0, 0), std::min(at.x1, tex.x1),
                                std::min(at.y1, tex.y1)};
        if (clipped.IsEmpty())
            continue;
        // Back to GS coordinates after the clipping. With a region starting at x 16, a rectangle
        // from 20 to 40 lies at 4 to 24 in the texture and is read from 20 to 40, in blocks from
        // 16 to 40 if they are 8 wide.
        const GSRect src = {clipped.x0 + regionArea.x0, clipped.y0 + regionArea.y0, clipped.x1 + regionArea.x0,
                            clipped.y1 + regionArea.y0};
        const GSRect blocks = {AlignDown(src.x0, f.blockSize[0]), AlignDown(src.y0, f.blockSize[1]),
                               AlignUp(src.x1, f.blockSize[0]), AlignUp(src.y1, f.blockSize[1])};
        // Never narrower than the blocks being read, so rows in the buffer cannot run into each
        // other.
        const uint32_t pitch = static_cast<uint32_t>(
            AlignUp(std::max(std::min(tex.x1, 2048), blocks.Width()) * static_cast<int32_t>(bpp), 32));
        if (static_cast<size_t>(pitch) * blocks.Height() > kUnswizzleBufferSize) {
            ReportAssertionFailure("GS/Renderers/HW/GSTextureCache", __LINE__, "GSTextureCache::Source::UploadPending",
                                   "Texture larger than the unswizzle buffer");
            continue;
        }
        (indexed ? f.UnswizzleTextureIndexed : f.UnswizzleTexture)(tc->memory, helper, blocks, tc->unswizzleBuffer,
                                                                   static_cast<int>(pitch), TEXA);
        texture->UploadRect(clipped,
                            tc->unswizzleBuffer + static_cast<size_t>(src.y0 - blocks.y0) * pitch +
                                static_cast<size_t>(src.x0 - blocks.x0) * bpp,
                            pitch, level);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(count));
}
