// The software renderer's textures: linear copies of GS memory per texture
// setting, filled block by block as draws need them, invalidated by the pages
// written, found through per-page lists and dropped after ten idle V-syncs.
#pragma once

#include "GSLocalMemory.h"
#include "Renderers/Common/GSFastList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

class GSPerfCounters;

class GSTextureCacheSW {
public:
    // Samplers treat size exponents above 10 as 1 texel; copies and page
    // ranges never go past 1024.
    static constexpr uint32_t kMaxSizeExponent = 10;
    static constexpr uint32_t kMaxAge = 10;

    class Texture {
    public:
        // pitchExponent 0: the texture's own (at least 32 bytes a row).
        Texture(GSLocalMemory& mem, int pitchExponent, uint64_t tex0, uint64_t texa);
        virtual ~Texture();
        Texture(const Texture&) = delete;
        Texture& operator=(const Texture&) = delete;

        void Reset(int pitchExponent, uint64_t tex0, uint64_t texa);
        // Makes the texels of the rectangle (right and bottom exclusive) valid
        // in the copy; false only when the copy cannot be allocated.
        bool Update(const GSRect& rect);
        bool Save(const std::string& path) const;

        // Width and height in texels as the copy holds them (at least a block).
        uint32_t Width() const;
        uint32_t Height() const;
        bool IsPalette() const { return GSLocalMemory::Format(m_layout.psm).paletteSize != 0; }
        size_t BufferBytes() const;

        GSLocalMemory& m_mem;
        GSAddressHelper m_layout;
        GSPageRanges m_pages;
        uint64_t m_tex0 = 0;
        uint64_t m_texa = 0;
        uint8_t* m_buffer = nullptr;
        int m_pitchShift = 0;
        uint32_t m_age = 0;
        bool m_complete = false;
        bool m_useBlockMap = false;
        std::shared_ptr<const GSPageTileMap> m_blockMap;
        std::array<uint32_t, kGSPageCount> m_valid{};
        std::array<uint16_t, kGSPageCount> m_pageNode{};
        uint64_t m_psmCompat = 0;
        GSPerfCounters* m_perf = nullptr;  // where "Unswizzle" counts; none when null

    private:
        void Init(int pitchExponent, uint64_t tex0, uint64_t texa);
    };

    explicit GSTextureCacheSW(GSLocalMemory& mem, GSPerfCounters* perf = nullptr);
    virtual ~GSTextureCacheSW();
    GSTextureCacheSW(const GSTextureCacheSW&) = delete;
    GSTextureCacheSW& operator=(const GSTextureCacheSW&) = delete;

    // Null only when a page list of the texture is full (65535 nodes): the
    // draw is then declined.
    Texture* Lookup(uint64_t tex0, uint64_t texa, int pitchExponent);
    void InvalidatePages(const GSPageRanges& pages, uint32_t psm);
    void RemoveAll();
    void IncAge();

    size_t Count() const { return m_textures.size(); }
    const FastList<Texture*>& PageList(uint32_t page) const { return *m_pageLists[page & (kGSPageCount - 1)]; }

private:
    void Remove(Texture* t);

    GSLocalMemory& m_mem;
    GSPerfCounters* m_perf;
    std::unordered_set<Texture*> m_textures;
    std::array<std::unique_ptr<FastList<Texture*>>, kGSPageCount> m_pageLists;
    uint32_t m_fullListReports = 0;
};
