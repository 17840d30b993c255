/*
 * Keeps the bookkeeping for GPU textures that stand for ranges of GS local memory: who owns each
 * texture, which lists it is linked in and which byte total counts it. Targets live in one list
 * per kind; sources live in a set plus one list per GS page they read. A source may own its
 * texture, borrow a target's (shared) or hold a counted reference to a hash cache entry, and
 * DestroySource tells these cases apart. Teardown runs from sources to targets to hash entries,
 * because sources point at both of the others.
 */
#include "Renderers/HW/GSTextureCache.h"

#include "Assertions.h"

#include <algorithm>
#include <cstring>
#include <xxhash.h>

GSTextureCache* g_texture_cache = nullptr;

namespace {

GSDevice* Device() { return GSGetCurrentDevice(); }

void ReturnTexture(GSTexture* t)
{
    if (t && Device())
        Device()->ReturnToPool(t);
}

}  // namespace

uint64_t GSTextureCache::TextureBytes(const GSTexture* t)
{
    if (!t)
        return 0;
    // Widening before the multiply keeps the product in 64 bits. A 512 x 512 texture counts 262144
    // bytes as UNorm8 and 1048576 in any other format.
    const uint64_t pixels = static_cast<uint64_t>(t->width) * static_cast<uint64_t>(t->height);
    return t->format == GSTexture::PixelFormat::UNorm8 ? pixels : pixels * 4;
}

// ---- Records ----

bool GSTextureCache::Surface::Overlaps(uint32_t bp, uint32_t end) const
{
    const uint32_t start = BaseBlock();
    const uint32_t last = UnwrappedEndBlock();
    // An end below its start means the range wraps, so it is unwrapped the same way as the
    // surface's own. For bp 0x3FF0 and end 0x0010, end becomes 0x4010; a surface at 0x0008 to
    // 0x000F then fails the first two tests and meets the third, since 0x3FF0 <= 0x400F and 0x4008
    // <= 0x4010.
    if (end < bp)
        end += kGSBlockCount;
    // A range that wraps also meets blocks just after 0 from below.
    return (bp <= last && start <= end) || (bp + kGSBlockCount <= last && start <= end + kGSBlockCount) ||
           (bp <= last + kGSBlockCount && start + kGSBlockCount <= end);
}

GSTextureCache::Target::Target(uint32_t bp, uint32_t bw, uint32_t psm, int32_t kind_) : kind(kind_)
{
    TEX0.TBP0 = bp & kGSBlockMask;
    TEX0.TBW = bw & 0x3F;
    TEX0.PSM = psm & 0x3F;
    endBlock = BaseBlock();
    used = kind == 0;
    // These layouts store no alpha, so the range starts as the fixed value 128 instead of 0.
    if (TEX0.PSM == PSM_C_24 || TEX0.PSM == PSM_Z_24)
        alphaMin = alphaMax = 128;
}

void GSTextureCache::Target::UpdateEndBlock()
{
    endBlock = GSLocalMemory::LastBlockOfRect(BaseBlock(), static_cast<uint32_t>(TEX0.TBW), Psm(), valid);
}

void GSTextureCache::Target::SetPsm(uint32_t psm)
{
    TEX0.PSM = psm;
    if (ValidRectSet())
        UpdateEndBlock();
    else
        endBlock = BaseBlock();
}

void GSTextureCache::Target::ExtendValidRect(const GSRect& r, bool extend)
{
    // Four zero coordinates mean "not set", so the first rectangle is taken whatever extend says;
    // a union would wrongly pull in the origin.
    if (!ValidRectSet()) {
        valid = r;
    } else if (extend) {
        valid = {std::min(valid.x0, r.x0), std::min(valid.y0, r.y0), std::max(valid.x1, r.x1),
                 std::max(valid.y1, r.y1)};
    } else {
        return;
    }
    UpdateEndBlock();
}

void GSTextureCache::Target::ReplaceValidRect(const GSRect& r)
{
    valid = r;
    UpdateEndBlock();
}

bool GSTextureCache::PaletteKey::operator==(const PaletteKey& o) const
{
    // The count is compared first so that memcmp reads the same length from both sides. Colours
    // are compared, not pointers, so the array behind a key must stay alive and unchanged while
    // the key is in a map.
    return entries == o.entries && std::memcmp(clut, o.clut, entries * sizeof(uint32_t)) == 0;
}

size_t GSTextureCache::PaletteKeyHash::operator()(const PaletteKey& k) const
{
    return XXH3_64bits(k.clut, k.entries * sizeof(uint32_t));
}

size_t GSTextureCache::HashCacheKeyHash::operator()(const HashCacheKey& k) const
{
    // The raw bytes are hashed, so the key must have no padding: equal keys with different padding
    // bytes would hash apart and miss each other.
    return XXH3_64bits(&k, sizeof(k));
}

size_t GSTextureCache::TranslationMemoHash::operator()(const TranslationMemoKey& k) const
{
    return XXH3_64bits(&k, sizeof(k));
}

// ---- The source map ----

GSTextureCache::SourceMap::SourceMap()
{
    for (auto& list : pageLists)
        list = std::make_unique<FastList<Source*>>(4);
}

void GSTextureCache::SourceMap::Add(Source* s)
{
    sources.insert(s);
    s->inMap = true;
    // The slot in each page list is remembered so that Remove can unlink without searching.
    // s->pages must therefore stay the same from Add to Remove, or stale pointers would be left in
    // the lists.
    ForEachPage(s->pages, [&](uint32_t page) { s->pageSlots[page] = pageLists[page]->InsertFront(s); });
}

void GSTextureCache::SourceMap::Remove(Source* s)
{
    sources.erase(s);
    s->inMap = false;
    ForEachPage(s->pages, [&](uint32_t page) {
        // Slot 0 is the list's end marker, so 0 here means the source is not linked on that page.
        if (s->pageSlots[page])
            pageLists[page]->Erase(s->pageSlots[page]);
        s->pageSlots[page] = 0;
    });
}

void GSTextureCache::SourceMap::Reset()
{
    sources.clear();
    for (auto& list : pageLists)
        list->Reset(4);
}

// ---- The cache ----

GSTextureCache::GSTextureCache(GSLocalMemory& memory_, GSTextureCacheRenderer* renderer_)
    : memory(memory_), renderer(renderer_), targets{FastList<Target*>(4), FastList<Target*>(4)}, targetHeights(4)
{
    palettes16.reserve(kPaletteMapBuckets);
    palettes256.reserve(kPaletteMapBuckets);
    translationMemo.reserve(kTranslationMemoLimit);
    // aligned_alloc wants a size that is a multiple of the alignment, which 0x900000 is for 32.
    // The buffer is paired with std::free in the destructor.
    unswizzleBuffer = static_cast<uint8_t*>(std::aligned_alloc(32, kUnswizzleBufferSize));
    if (!unswizzleBuffer)
        ReportAssertionFailure("GS/Renderers/HW/GSTextureCache", __LINE__, "GSTextureCache::GSTextureCache",
                               "Failed to allocate unswizzle buffer");
}

GSTextureCache::~GSTextureCache()
{
    DropAll(true, true, true);
    // A temporary source still held at teardown would leak.
    DropHeldObject();
    agingScratch.clear();
    std::free(unswizzleBuffer);
    readback32.reset();
    readback16.reset();
    readbackDepth.reset();
    readbackWords.reset();
    if (g_texture_cache == this)
        g_texture_cache = nullptr;
}

void GSTextureCache::DropAll(bool dropSources, bool dropTargets, bool dropHashCache)
{
    ReleaseTemporary();
    // A reset or a loaded state may have replaced GS memory unseen.
    hashMemo.fill({});
    // The temporary source may hold a hash entry or read a target.
    if (dropSources || dropTargets || dropHashCache)
        DropHeldObject();

    // DestroySource does not unlink, so the set can be walked while its sources are deleted; the
    // map is emptied in one go afterwards.
    if (dropSources || dropTargets) {
        // Sources may read targets, so dropping targets drops them too.
        for (Source* s : sourceMap.sources)
            DestroySource(s);
        sourceMap.Reset();
        palettes16.clear();
        palettes256.clear();
        palettes16.reserve(kPaletteMapBuckets);
        palettes256.reserve(kPaletteMapBuckets);
        sourceBytes = 0;
    }

    if (dropTargets) {
        for (FastList<Target*>& list : targets) {
            for (uint16_t i = list.First(); i; i = list.Next(i)) {
                FreeTarget(list[i]);
                delete list[i];
            }
            list.Reset(4);
        }
        targetHeights.Reset(4);
        translationMemo.clear();
        targetBytes = 0;
    }

    // Sources hold raw pointers to these entries and lower refCount through them, so this step has
    // to follow the source pass.
    if (dropHashCache) {
        for (auto& [key, entry] : hashCache)
            ReturnTexture(entry.texture);
        hashCache.clear();
        hashCacheBytes = 0;
        replacementBytes = 0;
    }
}

void GSTextureCache::FreeTarget(Target* t)
{
    if (t->texture) {
        // The totals are unsigned; taking at most what is left stops them from wrapping to a huge
        // value.
        targetBytes -= std::min(targetBytes, TextureBytes(t->texture));
        ReturnTexture(t->texture);
        t->texture = nullptr;
    }
    t->dirty.clear();
    t->dirty.shrink_to_fit();
}

void GSTextureCache::RemoveSourcesOfTarget(const Target* t)
{
    // RemoveSource erases from the set being walked, which would invalidate the loop's iterator,
    // so matches are collected first. The temporary source is checked separately because it is
    // held outside the map.
    std::vector<Source*> doomed;
    for (Source* s : sourceMap.sources)
        if (s->target == t)
            doomed.push_back(s);
    for (Source* s : doomed)
        RemoveSource(s);
    if (temporarySource && temporarySource->target == t)
        DropHeldObject();
}

void GSTextureCache::RemoveTarget(Target* t)
{
    RemoveSourcesOfTarget(t);
    FastList<Target*>& list = targets[t->kind & 1];
    for (uint16_t i = list.First(); i; i = list.Next(i)) {
        if (list[i] == t) {
            list.Erase(i);
            break;
        }
    }
    FreeTarget(t);
    delete t;
}

void GSTextureCache::RetireTargetTexture(GSTexture* old, GSTexture* fresh, float scale, bool toPool)
{
    // Without this return the texture still in use would be handed to the pool. The target's own
    // texture pointer is not changed here; that is left to the caller.
    if (old == fresh)
        return;
    targetBytes -= std::min(targetBytes, TextureBytes(old));
    targetBytes += TextureBytes(fresh);
    if (!old)
        return;
    auto follow = [&](Source* s) {
        if (s && s->shared && s->texture == old) {
            s->texture = fresh;
            s->scale = scale;
        }
    };
    for (Source* s : sourceMap.sources)
        follow(s);
    follow(temporarySource);
    if (toPool)
        ReturnTexture(old);
    else
        delete old;
}

bool GSTextureCache::Source::KeepTargetTexture(const Target* t, const GSTexture* tex)
{
    if (target != t || !tex || texture != tex || !shared)
        return false;
    // Clearing shared passes ownership: DestroySource will now uncount and return this texture.
    // After a true result the target must forget its pointer without freeing the texture.
    direct = 0;
    shared = 0;
    return true;
}

void GSTextureCache::RemoveSource(Source* s)
{
    if (s->inMap)
        sourceMap.Remove(s);
    DestroySource(s);
}

void GSTextureCache::DestroySource(Source* s)
{
    if (HashCacheEntry* e = s->hashEntry) {
        // An entry that loses its last user stays in the hash cache with its age restarted, so its
        // unused time is counted from now. Its texture is not returned here.
        if (e->refCount && --e->refCount == 0)
            e->age = 0;
    } else if (s->texture && !s->shared) {
        // The total has to be the one the texture was added to; AdoptSource picks between the two
        // by the same flag.
        uint64_t& total = s->fromTarget ? targetBytes : sourceBytes;
        total -= std::min(total, TextureBytes(s->texture));
        ReturnTexture(s->texture);
    }
    delete s;
}

GSTextureCache::Target* GSTextureCache::AdoptTarget(Target* t)
{
    // Kind doubles as the list index, so it is reduced to 0 or 1 before use. From here on the
    // cache owns the target.
    t->kind &= 1;
    targets[t->kind].InsertFront(t);
    targetBytes += TextureBytes(t->texture);
    return t;
}

GSTextureCache::Source* GSTextureCache::AdoptSource(Source* s)
{
    // The size exponent is capped at 11, so TW 10 gives 1024 texels and any TW above 11 gives
    // 2048.
    const uint32_t tw = 1u << std::min<uint32_t>(static_cast<uint32_t>(s->TEX0.TW), 11);
    const uint32_t th = 1u << std::min<uint32_t>(static_cast<uint32_t>(s->TEX0.TH), 11);
    const GSRect r = {0, 0, static_cast<int32_t>(tw), static_cast<int32_t>(th)};
    // The page range must be ready before sourceMap.Add, which links the source into one list per
    // page of it.
    s->pages = GSAddressHelper::Make(s->BaseBlock(), static_cast<uint32_t>(s->TEX0.TBW), s->Psm())
                   .PageRangesForRect(r);
    // Borrowed and hash cache textures are skipped, matching the cases in which DestroySource
    // subtracts nothing.
    if (s->texture && !s->shared && !s->hashEntry)
        (s->fromTarget ? targetBytes : sourceBytes) += TextureBytes(s->texture);
    sourceMap.Add(s);
    return s;
}

void GSTextureCache::SetTemporaryTextureInfo(uint32_t bp, uint32_t a, uint32_t b)
{
    temporaryDesc = {bp, {a, b}, {0, 0, 0, 0}};
}

void GSTextureCache::ReleaseTemporary()
{
    ReturnTexture(temporaryTexture);
    temporaryTexture = nullptr;
}

void GSTextureCache::DropHeldObject()
{
    if (!temporarySource)
        return;
    // The source is destroyed without being unlinked, so a source that is in the map must not be
    // held as the temporary one.
    DestroySource(temporarySource);
    temporarySource = nullptr;
}

std::pair<int32_t, int32_t> GSTextureCache::RecordTargetHeight(uint32_t bp, uint32_t bw, uint32_t psm, int32_t w,
                                                               int32_t h, bool update)
{
    const uint32_t key = TargetHeightKey(bp, bw, psm);
    for (uint16_t i = targetHeights.First(); i; i = targetHeights.Next(i)) {
        TargetHeightElem& e = targetHeights[i];
        if (e.key != key)
            continue;
        // Sizes only grow, each axis on its own: 640 x 448 updated with 512 x 512 becomes 640 x
        // 512. Without update the stored size is returned unchanged, though the entry still
        // becomes the newest. A layout not yet listed is recorded even when update is false.
        if (update) {
            e.width = std::max(e.width, w);
            e.height = std::max(e.height, h);
        }
        e.age = 0;
        targetHeights.MoveFront(i);
        return {e.width, e.height};
    }
    targetHeights.InsertFront({key, w, h, 0});
    return {w, h};
}

void GSTextureCache::MemoInsert(const TranslationMemoKey& key, const TranslationMemoValue& value)
{
    // The whole memo is emptied at the limit instead of evicting single entries, so references
    // into it do not survive an insert. emplace leaves an existing entry for the same key as it
    // was.
    if (translationMemo.size() >= kTranslationMemoLimit)
        translationMemo.clear();
    translationMemo.emplace(key, value);
}
