/*
 * Keeps linear copies of guest textures and refreshes them block by block. Lookup finds or creates
 * a texture and lists it under every guest page it covers; Update then reads the blocks of a
 * rectangle whose valid bits are still clear. InvalidatePages walks the lists of written pages and
 * clears those bits, so the next Update reads the blocks again. IncAge drops textures that Lookup
 * has not returned for a while. m_textures owns the objects, and the page lists hold plain
 * pointers that must go before or together with them.
 */
#include "GSTextureCacheSW.h"

#include "GSLog.h"
#include "GSPageWalk.h"
#include "GSPerfCounters.h"
#include "GSPsm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kReportLimit = 8;

// TW and TH are four-bit fields that can name sizes above the largest supported one, so larger
// exponents are held at the limit.
uint32_t SizeExponent(uint64_t field) { return std::min<uint32_t>(static_cast<uint32_t>(field), GSTextureCacheSW::kMaxSizeExponent); }

} // namespace

// ---- Texture ----

GSTextureCacheSW::Texture::Texture(GSLocalMemory& mem, int pitchExponent, uint64_t tex0, uint64_t texa) : m_mem(mem)
{
    Init(pitchExponent, tex0, texa);
}

GSTextureCacheSW::Texture::~Texture() { std::free(m_buffer); }

void GSTextureCacheSW::Texture::Reset(int pitchExponent, uint64_t tex0, uint64_t texa)
{
    const TEX0Register before(m_tex0), after(tex0);
    // Must be taken before Init, which replaces the pitch and TEX0 that BufferBytes reads.
    const size_t bytesBefore = BufferBytes();
    Init(pitchExponent, tex0, texa);
    // The copy's size follows the row pitch too: a wider pitch over the same
    // texture size would write past a kept buffer.
    if (m_buffer &&
        (before.TW != after.TW || before.TH != after.TH || before.PSM != after.PSM || BufferBytes() != bytesBefore)) {
        std::free(m_buffer);
        m_buffer = nullptr;
    }
}

void GSTextureCacheSW::Texture::Init(int pitchExponent, uint64_t tex0Value, uint64_t texa)
{
    const TEX0Register tex0(tex0Value);
    const uint32_t psm = static_cast<uint32_t>(tex0.PSM);
    const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
    const uint32_t tw = SizeExponent(tex0.TW), th = SizeExponent(tex0.TH);
    const bool palette = f.paletteSize != 0;
    // Either minimum makes a row at least 32 bytes: 2^5 one-byte indices or 2^3 four-byte colours.
    const int ownPitch = static_cast<int>(std::max<uint32_t>(tw, palette ? 5 : 3));
    int pitch = pitchExponent != 0 ? pitchExponent : ownPitch;
    // A row must hold a whole block, or block reads would overlap rows.
    pitch = std::max<int>(pitch, f.blockShiftX);
    m_pitchShift = pitch;
    m_age = 0;
    m_complete = false;
    m_blockMap = nullptr;
    m_tex0 = tex0Value;
    m_texa = texa;
    m_valid.fill(0);
    m_psmCompat = GSPsmCompatRow(psm);
    m_layout = GSAddressHelper::Make(static_cast<uint32_t>(tex0.TBP0), static_cast<uint32_t>(tex0.TBW), psm);
    m_pages = m_layout.PageRangesForRect(GSRect{0, 0, 1 << tw, 1 << th});

    const uint32_t tbw = static_cast<uint32_t>(tex0.TBW);
    // A texture wider than its buffer width meets the same memory block at several positions. With
    // TBW 1 and TW 7 in a 32-bit format, the second page of the first page row is also the first
    // page of the second. One bit per memory block would then skip the later position, so valid
    // bits follow texture positions instead.
    m_useBlockMap = tbw * 64 < (1u << tw);
    // A page is 128x64 texels in the 8-bit format and 128x128 in the 4-bit one, so these tests
    // pick textures larger than one page in either direction.
    if (tbw <= 1) {
        if (psm == PSM_P_8 && (th > 6 || tw >= 8))
            m_useBlockMap = true;
        if (psm == PSM_P_4 && (tw >= 8 || th >= 8))
            m_useBlockMap = true;
    }
    if (m_useBlockMap)
        m_blockMap = m_mem.GetPageTileMap(tex0Value);
}

uint32_t GSTextureCacheSW::Texture::Width() const
{
    const GSPixelFormatDesc& f = GSLocalMemory::Format(m_layout.psm);
    // A texture smaller than a block still occupies a whole one, as blocks are read whole.
    return std::max<uint32_t>(1u << SizeExponent(TEX0Register(m_tex0).TW), f.blockMask[0] + 1);
}

uint32_t GSTextureCacheSW::Texture::Height() const
{
    const GSPixelFormatDesc& f = GSLocalMemory::Format(m_layout.psm);
    return std::max<uint32_t>(1u << SizeExponent(TEX0Register(m_tex0).TH), f.blockMask[1] + 1);
}

size_t GSTextureCacheSW::Texture::BufferBytes() const
{
    const size_t pitch = (size_t{1} << m_pitchShift) * (IsPalette() ? 1 : 4);
    return 4 * size_t{Height()} * pitch;
}

// Returns false only when the buffer cannot be allocated; m_buffer then stays null and the next
// call tries again. An empty rectangle succeeds without reading.
bool GSTextureCacheSW::Texture::Update(const GSRect& requested)
{
    if (m_complete)
        return true;
    const GSPixelFormatDesc& f = GSLocalMemory::Format(m_layout.psm);
    const int bw = static_cast<int>(f.blockMask[0]) + 1, bh = static_cast<int>(f.blockMask[1]) + 1;
    const int W = static_cast<int>(Width()), H = static_cast<int>(Height());
    // Guest rectangles may reach outside the texture: only its texels are read,
    // and never more columns than a row of the copy holds.
    const int columns = std::min(W, 1 << m_pitchShift);
    GSRect r{std::clamp(requested.x0, 0, columns), std::clamp(requested.y0, 0, H), std::clamp(requested.x1, 0, columns),
             std::clamp(requested.y1, 0, H)};
    // Grows the rectangle outwards to whole blocks: with 8-texel blocks, 5 to 13 becomes 0 to 16.
    // The clamp limits are powers of two no smaller than a block, so rounding up cannot pass them.
    r.x0 &= ~(bw - 1);
    r.y0 &= ~(bh - 1);
    r.x1 = (r.x1 + bw - 1) & ~(bw - 1);
    r.y1 = (r.y1 + bh - 1) & ~(bh - 1);

    const bool palette = IsPalette();
    const int pitch = (1 << m_pitchShift) * (palette ? 1 : 4);
    if (!m_buffer) {
        // aligned_alloc wants a size that is a multiple of the alignment.
        const size_t bytes = (BufferBytes() + 31) & ~size_t{31};
        m_buffer = static_cast<uint8_t*>(std::aligned_alloc(32, bytes));
        if (!m_buffer)
            return false;
        std::memset(m_buffer, 0, bytes);
    }
    // Only a single request for the whole texture sets this; partial updates that add up to it do
    // not. The loop below still reads whatever blocks remain.
    if (r.x0 == 0 && r.y0 == 0 && r.x1 == W && r.y1 == H)
        m_complete = true;
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return true;

    const GSUnswizzleBlockFn readBlock = palette ? f.UnswizzleTextureBlockIndexed : f.UnswizzleTextureBlock;
    const TEXARegister texa(m_texa);
    const uint32_t pageColumns = 1u << (f.pageShiftX - f.blockShiftX);
    const uint32_t pageRows = 1u << (f.pageShiftY - f.blockShiftY);
    const uint32_t rowStride = 32 * m_layout.widthInPages;
    const int bytesPerTexel = palette ? 1 : 4;
    uint32_t blocksRead = 0;
    const uint32_t c0 = static_cast<uint32_t>(r.x0 / bw), c1 = static_cast<uint32_t>(r.x1 / bw);
    const uint32_t r0 = static_cast<uint32_t>(r.y0 / bh), r1 = static_cast<uint32_t>(r.y1 / bh);
    for (uint32_t row = r0; row < r1; row++) {
        const uint32_t rowBase = m_layout.baseBlock + rowStride * (row / pageRows);
        for (uint32_t col = c0; col < c1; col++) {
            // A page is 32 blocks. With 8 block columns to a page, column 9 lies in the next page,
            // 32 blocks on, at table column 1.
            const uint32_t pageBase = rowBase + 32 * (col / pageColumns);
            const uint32_t block = ((f.blockTable[row & 7][col & 7] + pageBase) ^ f.blockXor) & kGSBlockMask;
            // A position bit allows 128 block columns per row: row 2, column 5 is bit 261, which
            // is word 8, bit 5. A memory block's bit falls in the word numbered by its page.
            const uint32_t bit = m_useBlockMap ? row * 128 + col : block;
            uint32_t& word = m_valid[(bit >> 5) & (kGSPageCount - 1)];
            const uint32_t mask = 1u << (bit & 31);
            if (word & mask)
                continue;
            word |= mask;
            uint8_t* dst = m_buffer + static_cast<size_t>(row * bh) * pitch + static_cast<size_t>(col * bw) * bytesPerTexel;
            readBlock(m_mem, block, dst, pitch, &texa);
            blocksRead++;
        }
    }
    if (blocksRead && m_perf) {
        const uint32_t shift = f.blockShiftX + (palette ? 0 : 2);
        m_perf->Add(GSPerfCounters::Unswizzle, static_cast<double>((uint64_t{static_cast<uint32_t>(bw * bh)} * blocksRead) << shift));
    }
    return true;
}

bool GSTextureCacheSW::Texture::Save(const std::string& /*path*/) const
{
    // Dumps have no image writer in this program: nothing reaches a file.
    return false;
}

// ---- The cache ----

GSTextureCacheSW::GSTextureCacheSW(GSLocalMemory& mem, GSPerfCounters* perf) : m_mem(mem), m_perf(perf)
{
    // Index 0 marks the end of a list, so Lookup and InvalidatePages stop on it.
    for (auto& list : m_pageLists)
        list = std::make_unique<FastList<Texture*>>(4);
}

GSTextureCacheSW::~GSTextureCacheSW() { RemoveAll(); }

// Returns null when one of the texture's pages has no room left, so callers must handle a missing
// texture. A pitchExponent of 0 accepts any row pitch.
GSTextureCacheSW::Texture* GSTextureCacheSW::Lookup(uint64_t tex0Value, uint64_t texa, int pitchExponent)
{
    const TEX0Register tex0(tex0Value);
    const GSPixelFormatDesc& f = GSLocalMemory::Format(static_cast<uint32_t>(tex0.PSM));
    // TEXA supplies alpha only for 16-bit and 24-bit texels: 16 | 8 and 24 | 8 both give 24, while
    // 32 | 8 gives 40. For other formats a changed TEXA still finds the same copy.
    const bool texaMatters = tex0.TCC && (f.transferBpp | 8) == 24;
    // The low 34 bits of TEX0 are TBP0, TBW, PSM, TW and TH; the function and palette fields above
    // them do not affect the copy.
    constexpr uint64_t kIdentity = (uint64_t{1} << 34) - 1;
    FastList<Texture*>& base = *m_pageLists[(tex0.TBP0 >> 5) & (kGSPageCount - 1)];
    for (uint16_t i = base.First(); i != 0; i = base.Next(i)) {
        Texture* t = base[i];
        if (((t->m_tex0 ^ tex0Value) & kIdentity) != 0)
            continue;
        if (texaMatters && t->m_texa != texa)
            continue;
        if (pitchExponent != 0 && t->m_pitchShift != pitchExponent)
            continue;
        base.MoveFront(i);
        t->m_age = 0;
        return t;
    }

    auto t = std::make_unique<Texture>(m_mem, pitchExponent, tex0Value, texa);
    t->m_perf = m_perf;
    // A list at its largest cannot take one more: decline rather than abort.
    bool full = false;
    // Checks every page before inserting anywhere, so a refusal leaves no half-listed texture; the
    // unique_ptr then frees it.
    GSForEachPage(t->m_pages, [&](uint32_t page) {
        const FastList<Texture*>& list = *m_pageLists[page];
        full = full || (list.capacity() >= FastList<Texture*>::kMaxCapacity && list.size() + 1u >= list.capacity());
    });
    if (full) {
        if (m_fullListReports < kReportLimit) {
            m_fullListReports++;
            GSWarningPrintf("GS software texture cache: a page holds 65534 textures, texture %05x not cached",
                            static_cast<unsigned>(tex0.TBP0));
        }
        return nullptr;
    }
    Texture* raw = t.release();
    m_textures.insert(raw);
    // The node index is kept for each page so that Remove can erase the entry without a search.
    GSForEachPage(raw->m_pages, [&](uint32_t page) { raw->m_pageNode[page] = m_pageLists[page]->InsertFront(raw); });
    return raw;
}

void GSTextureCacheSW::InvalidatePages(const GSPageRanges& pages, uint32_t psm)
{
    GSForEachPage(pages, [&](uint32_t page) {
        FastList<Texture*>& list = *m_pageLists[page];
        for (uint16_t i = list.First(); i != 0; i = list.Next(i)) {
            Texture* t = list[i];
            // Where this test fails for the written format, the texture keeps its valid bits.
            if (!GSPsmBitClear(psm, t->m_psmCompat))
                continue;
            if (t->m_useBlockMap) {
                // The low part of an entry selects a valid word and the high 32 bits are the bits
                // to keep: 0xFFFFFFDF00000008 clears bit 5 of word 8.
                for (const uint64_t entry : (*t->m_blockMap)[page])
                    t->m_valid[entry & (kGSPageCount - 1)] &= static_cast<uint32_t>(entry >> 32);
            } else {
                t->m_valid[page] = 0;
            }
            // Without this, Update would return early and never look at the cleared bits.
            t->m_complete = false;
        }
    });
}

void GSTextureCacheSW::Remove(Texture* t)
{
    // Relies on m_pages and m_pageNode being unchanged since Lookup inserted the texture, and has
    // to run before the delete.
    GSForEachPage(t->m_pages, [&](uint32_t page) { m_pageLists[page]->Erase(t->m_pageNode[page]); });
    m_textures.erase(t);
    delete t;
}

void GSTextureCacheSW::RemoveAll()
{
    for (Texture* t : m_textures)
        delete t;
    m_textures.clear();
    // Resetting whole lists replaces erasing node by node; skipping it would leave pointers to
    // deleted textures.
    for (auto& list : m_pageLists)
        list->Reset(4);
}

void GSTextureCacheSW::IncAge()
{
    // Remove erases from m_textures, which would invalidate the iterator of the loop below, so old
    // textures are collected first. Lookup sets the age back to 0, so a texture goes on call
    // kMaxAge + 1 after its last use.
    std::vector<Texture*> old;
    for (Texture* t : m_textures)
        if (++t->m_age > kMaxAge)
            old.push_back(t);
    for (Texture* t : old)
        Remove(t);
}
