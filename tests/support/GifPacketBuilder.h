// Builds GIF packets for the GS device and back-end tests: tags, A+D pairs,
// PACKED descriptors, REGLIST values and image data, in whole quadwords.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace giftest {

// These values go into bits 58-59 of the tag, and gifTagLow keeps only two bits of them.
enum Flag : uint32_t { kPacked = 0, kReglist = 1, kImage = 2 };

// The low 64 bits of a GIF tag; the high 64 are its REGS.
constexpr uint64_t gifTagLow(uint64_t nloop, uint64_t flg, uint64_t nreg, bool eop = false, bool pre = false,
                             uint64_t prim = 0)
{
    // Each field is masked so that it cannot spill into the next; an nreg of 16 is therefore
    // stored as 0, which the GIF reads as 16. With nloop 2, kPacked, nreg 1 and eop the result is
    // 0x1000000000008002.
    return (nloop & 0x7FFF) | uint64_t(eop) << 15 | uint64_t(pre) << 46 | (prim & 0x7FF) << 47 | (flg & 3) << 58 |
           (nreg & 0xF) << 60;
}

// Calls append in order and return the builder for chaining. Nothing checks that the data after a
// tag matches its nloop and nreg; the caller must keep them in step.
class GifPacketBuilder {
public:
    GifPacketBuilder& tag(uint32_t nloop, uint32_t flg, uint32_t nreg, uint64_t regs, bool eop = false,
                          bool pre = false, uint32_t prim = 0)
    {
        return qword(gifTagLow(nloop, flg, nreg, eop, pre, prim), regs);
    }
    // One PACKED tag of A+D pairs.
    GifPacketBuilder& ad(std::initializer_list<std::pair<uint8_t, uint64_t>> pairs, bool eop = false)
    {
        // The loop count is the number of pairs, with one descriptor, 0xE for A+D. Each pair
        // becomes a quadword with the value low and the register address high, so two pairs take
        // 16 + 32 = 48 bytes.
        tag(uint32_t(pairs.size()), kPacked, 1, 0xE, eop);
        for (const auto& [reg, value] : pairs)
            qword(value, reg);
        return *this;
    }
    GifPacketBuilder& qword(uint64_t lo, uint64_t hi)
    {
        word64(lo);
        return word64(hi);
    }
    GifPacketBuilder& word64(uint64_t v)
    {
        // The old size is kept as an offset, not a pointer, since resize may move the storage.
        const size_t at = bytes.size();
        bytes.resize(at + 8);
        std::memcpy(bytes.data() + at, &v, 8);
        return *this;
    }
    GifPacketBuilder& raw(const std::vector<uint8_t>& data)
    {
        // Appends without alignment, so data that is not a multiple of 16 bytes needs pad() before
        // the next tag.
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // Pads to a whole quadword.
    GifPacketBuilder& pad()
    {
        // Rounds up and fills with zeros: 20 bytes become 32, while 16 stay 16.
        bytes.resize((bytes.size() + 15) & ~size_t(15));
        return *this;
    }
    // The pointer is good only until the next append.
    const uint8_t* data() const { return bytes.data(); }
    uint32_t size() const { return uint32_t(bytes.size()); }

    std::vector<uint8_t> bytes;
};

// Register values.
inline uint64_t xyz2(uint32_t x16, uint32_t y16, uint32_t z)
{
    // Coordinates are in sixteenths of a pixel, so 10 pixels are 160.
    return uint64_t(x16 & 0xFFFF) | uint64_t(y16 & 0xFFFF) << 16 | uint64_t(z) << 32;
}
inline uint64_t rgbaq(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // The upper 32 bits, the Q field, stay zero.
    return uint64_t(r) | uint64_t(g) << 8 | uint64_t(b) << 16 | uint64_t(a) << 24;
}
inline uint64_t bitbltbuf(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw, uint32_t dpsm)
{
    // Neither this helper nor those below mask their fields, so a value that is too wide corrupts
    // its neighbour.
    return uint64_t(sbp) | uint64_t(sbw) << 16 | uint64_t(spsm) << 24 | uint64_t(dbp) << 32 | uint64_t(dbw) << 48 |
           uint64_t(dpsm) << 56;
}
inline uint64_t trxpos(uint32_t ssax, uint32_t ssay, uint32_t dsax, uint32_t dsay, uint32_t dir = 0)
{
    return uint64_t(ssax) | uint64_t(ssay) << 16 | uint64_t(dsax) << 32 | uint64_t(dsay) << 48 | uint64_t(dir) << 59;
}
inline uint64_t trxreg(uint32_t w, uint32_t h)
{
    return uint64_t(w) | uint64_t(h) << 32;
}
inline uint64_t frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t fbmsk = 0)
{
    return uint64_t(fbp) | uint64_t(fbw) << 16 | uint64_t(psm) << 24 | uint64_t(fbmsk) << 32;
}
inline uint64_t tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, uint32_t tcc, uint32_t tfx,
                     uint32_t cbp = 0, uint32_t cpsm = 0, uint32_t csm = 0, uint32_t csa = 0, uint32_t cld = 0)
{
    // tw and th are base-2 logarithms, 8 for 256 texels. th covers bits 30-33, which is why the
    // values are widened before shifting.
    return uint64_t(tbp) | uint64_t(tbw) << 14 | uint64_t(psm) << 20 | uint64_t(tw) << 26 | uint64_t(th) << 30 |
           uint64_t(tcc) << 34 | uint64_t(tfx) << 35 | uint64_t(cbp) << 37 | uint64_t(cpsm) << 51 |
           uint64_t(csm) << 55 | uint64_t(csa) << 56 | uint64_t(cld) << 61;
}
inline uint64_t scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    // The bounds are inclusive, so a width of 640 needs x0 = 0 and x1 = 639. Both x values come
    // before the y values.
    return uint64_t(x0) | uint64_t(x1) << 16 | uint64_t(y0) << 32 | uint64_t(y1) << 48;
}

}  // namespace giftest
