// The random-scene differential: a scene's stream through the software
// renderer (the reference), the hardware renderer on the current device at
// native scale, or the runtime's CPU back end, each from zeroed GS memory,
// and the frames, the depth buffer and the rest of GS memory compared pixel
// by pixel in each format's own channels.
#pragma once

#include "GSRandomScene.h"
#include "GSRendererRuns.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gsscene {

using gsruns::Memory;
using gsruns::RunCpuBackEnd;
using gsruns::RunHardware;
using gsruns::RunSoftware;

// A pixel's channels in the format's own steps, and their widths in bits.
struct Channels {
    int n = 0;
    int value[4] = {};
    int bits[4] = {};
};

inline Channels Decode(const Memory& m, const Buffer& b, int x, int y)
{
    const uint32_t index = GSLocalMemory::Format(b.psm).PixelIndex(x, y, b.block, b.bw);
    Channels c;
    if (BitsPerPixel(b.psm) == 16) {
        uint16_t v = 0;
        if (size_t(index) * 2 + 2 <= m.size())
            std::memcpy(&v, &m[size_t(index) * 2], 2);
        if (b.psm == PSM_Z_16 || b.psm == PSM_Z_16S) {
            c.n = 2;
            c.value[0] = v & 0xFF, c.value[1] = v >> 8;
            c.bits[0] = c.bits[1] = 8;
        } else {
            c.n = 4;
            const int shifts[4] = {0, 5, 10, 15}, widths[4] = {5, 5, 5, 1};
            for (int i = 0; i < 4; i++)
                c.value[i] = (v >> shifts[i]) & ((1 << widths[i]) - 1), c.bits[i] = widths[i];
        }
        return c;
    }
    uint32_t v = 0;
    if (size_t(index) * 4 + 4 <= m.size())
        std::memcpy(&v, &m[size_t(index) * 4], 4);
    c.n = BitsPerPixel(b.psm) == 24 ? 3 : 4;
    for (int i = 0; i < c.n; i++)
        c.value[i] = (v >> (8 * i)) & 0xFF, c.bits[i] = 8;
    return c;
}

struct Outcome {
    size_t drawn = 0;     // pixels either side changed from zeroed memory
    size_t beyond = 0;    // of them, differing by more than 8 (in 8-bit terms) in a channel
    size_t steps = 0;     // of them, differing by more than one step in a channel
    bool exact = true;    // every byte of GS memory equal
    std::string first;    // the first pixel beyond 8

    // The figure the campaign counts: beyond 8 on more than 1% of the drawn area.
    bool Differs() const { return double(beyond) > 0.01 * double(drawn); }
};

inline void Account(Outcome& o, const Channels& a, const Channels& b, bool changed, const char* what, int x, int y)
{
    int worst8 = 0, worstSteps = 0;
    for (int i = 0; i < a.n; i++) {
        const int d = std::abs(a.value[i] - b.value[i]);
        worstSteps = std::max(worstSteps, d);
        worst8 = std::max(worst8, d << (8 - a.bits[i]));
    }
    if (!changed && worstSteps == 0)
        return;
    o.drawn++;
    o.steps += worstSteps > 1;
    if (worst8 > 8 && o.beyond++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%s (%d, %d): %d %d %d %d, reference %d %d %d %d", what, x, y, b.value[0],
                      b.value[1], b.value[2], b.value[3], a.value[0], a.value[1], a.value[2], a.value[3]);
        o.first = text;
    }
}

// `got` against `want`: the scene's buffers pixel by pixel, and with `rest`
// every other word of GS memory as four byte channels (counted as drawn only
// where they differ).
inline Outcome Compare(const Memory& want, const Memory& got, const Scene& scene, bool rest = true)
{
    Outcome o;
    o.exact = want == got;
    if (o.exact) {
        // Still the drawn area, for the shares.
        for (const Buffer& b : scene.buffers)
            for (int y = 0; y < b.height; y++)
                for (int x = 0; x < b.width; x++) {
                    const Channels c = Decode(want, b, x, y);
                    bool any = false;
                    for (int i = 0; i < c.n; i++)
                        any |= c.value[i] != 0;
                    o.drawn += any;
                }
        return o;
    }
    std::vector<bool> covered(kGSMemorySize / 4, false);
    for (const Buffer& b : scene.buffers)
        for (int y = 0; y < b.height; y++)
            for (int x = 0; x < b.width; x++) {
                const Channels a = Decode(want, b, x, y), c = Decode(got, b, x, y);
                bool changed = false;
                for (int i = 0; i < a.n; i++)
                    changed |= a.value[i] != 0 || c.value[i] != 0;
                Account(o, a, c, changed, b.what, x, y);
                const uint32_t index = GSLocalMemory::Format(b.psm).PixelIndex(x, y, b.block, b.bw);
                const size_t word = BitsPerPixel(b.psm) == 16 ? index / 2 : index;
                covered[word % covered.size()] = true;
            }
    for (size_t w = 0; rest && w < covered.size(); w++) {
        if (covered[w] || std::memcmp(&want[4 * w], &got[4 * w], 4) == 0)
            continue;
        Channels a, c;
        a.n = c.n = 4;
        for (int i = 0; i < 4; i++) {
            a.value[i] = want[4 * w + i], c.value[i] = got[4 * w + i];
            a.bits[i] = c.bits[i] = 8;
        }
        Account(o, a, c, true, "memory", int(w % 64), int(w / 64));
    }
    return o;
}

// The part of GS memory the scene's buffers lie in, kept to compare devices.
inline Memory BufferBytes(const Memory& m) { return Memory(m.begin(), m.begin() + kDepthBlock * 256 + 0x100 * 256); }

// Drops packets while `fails` still holds for what is left: halves, then
// quarters and so on down to single packets. Returns the packets kept.
inline std::vector<bool> Shrink(const Scene& scene, const std::function<bool(const GifStream&)>& fails)
{
    std::vector<bool> keep(scene.packets.size(), true);
    for (size_t chunk = std::max<size_t>(1, keep.size() / 2);; chunk = std::max<size_t>(1, chunk / 2)) {
        bool dropped = false;
        for (size_t at = 0; at < keep.size(); at += chunk) {
            std::vector<bool> trial = keep;
            bool any = false;
            for (size_t i = at; i < std::min(keep.size(), at + chunk); i++) {
                any |= trial[i];
                trial[i] = false;
            }
            if (any && fails(scene.Stream(trial))) {
                keep = trial;
                dropped = true;
            }
        }
        if (chunk == 1 && !dropped)
            return keep;
    }
}

// The GIF tags of a stream of A+D and image packets in order: `write`
// sees each A+D write (register, value), `image` each image's size in
// quadwords.
template <class Write, class Image>
void ForEachWrite(const std::vector<uint8_t>& bytes, const Write& write, const Image& image)
{
    for (size_t at = 0; at + 16 <= bytes.size();) {
        uint64_t lo;
        std::memcpy(&lo, &bytes[at], 8);
        const uint32_t nloop = lo & 0x7FFF, flg = (lo >> 58) & 3;
        at += 16;
        if (flg == 2) {
            image(nloop);
            at += size_t(nloop) * 16;
            continue;
        }
        for (uint32_t i = 0; i < nloop && at + 16 <= bytes.size(); i++, at += 16) {
            uint64_t value, reg;
            std::memcpy(&value, &bytes[at], 8);
            std::memcpy(&reg, &bytes[at + 8], 8);
            write(uint8_t(reg & 0xFF), value);
        }
    }
}

// A packet as text: A+D writes as "reg=value", images by their size.
inline std::string Describe(const std::vector<uint8_t>& packet)
{
    std::string out;
    char text[64];
    ForEachWrite(
        packet,
        [&](uint8_t reg, uint64_t value) {
            std::snprintf(text, sizeof text, "%02x=%llx ", unsigned(reg), static_cast<unsigned long long>(value));
            out += text;
        },
        [&](uint32_t qwords) {
            std::snprintf(text, sizeof text, "IMAGE %u qwords; ", qwords);
            out += text;
        });
    return out;
}

}  // namespace gsscene
