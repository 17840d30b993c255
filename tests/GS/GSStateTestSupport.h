// Shared pieces of the GS state tests: a renderer that records every draw it
// is given, and builders of GIF packets.
#pragma once

#include "GifPacketBuilder.h"
#include "Renderers/Common/GSRenderer.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace gsstate {

// Everything is held by value, so a record stays valid after the queues are reused or the renderer
// is destroyed. Element i of vertices belongs to element i of indices, so a vertex shared by two
// triangles appears twice.
struct RecordedDraw {
    int32_t reason;
    uint64_t prim;
    GSDrawContext context;
    GSEnvRegisters env;
    std::vector<GSDrawVertex> vertices;  // by index order
    std::vector<uint16_t> indices;
    VertexTrace::Bounds min, max;
    uint32_t equal;
    int64_t serial;
};

// The register is kept raw, and the same shape serves for writes, reads and CLUT reads.
struct WriteNotice {
    uint64_t bitbltbuf;
    GSRect rect;
};

class RecordingRenderer final : public GSRenderer {
public:
    RecordingRenderer() { SetInUse(this); }
    // This passes null whichever recorder was registered last, so a test keeps only one alive at a
    // time.
    ~RecordingRenderer() override { SetInUse(nullptr); }

    void DrawPrimitives() override
    {
        RecordedDraw d;
        d.reason = flushReason;
        d.prim = *primAttributes;
        // Copied through the state's pointers and not from env, because env may already hold the
        // register write that caused the flush.
        d.context = *context;
        d.env = *activeEnv;
        for (uint32_t i = 0; i < indexQueue->count; i++) {
            d.indices.push_back(indexQueue->buffer[i]);
            d.vertices.push_back(vertexQueue->buffer[indexQueue->buffer[i]]);
        }
        d.min = vertexTrace.min;
        d.max = vertexTrace.max;
        d.equal = vertexTrace.equal;
        d.serial = drawSerial;
        draws.push_back(d);
    }
    void OnLocalMemoryWrite(const BITBLTBUFRegister& b, const GSRect& r) override { writes.push_back({b.u64, r}); }
    // What each discard asked for: "sources", "targets", "hash", by flag.
    void DiscardCachedTextures(bool sources, bool targets, bool hashCache) override
    {
        std::string what;
        // The first element fixes the pair type, so the other two can be plain braces. Flags true,
        // false, true give "sources hash", and a call with no flag set still adds an empty string.
        for (auto [on, name] : {std::pair{sources, "sources"}, {targets, "targets"}, {hashCache, "hash"}})
            if (on)
                what += what.empty() ? name : std::string(" ") + name;
        discards.push_back(what);
    }
    std::vector<std::string> discards;
    void WriteBackCachedTargets() override { writeBacks++; }
    int writeBacks = 0;
    void OnLocalMemoryRead(const BITBLTBUFRegister& b, const GSRect& r, bool clut) override
    {
        (clut ? clutReads : reads).push_back({b.u64, r});
    }

    // Chosen display textures: circuit 0, circuit 1, both (-1).
    GSTexture* RenderDisplayOutput(int circuit, float& scale, int& verticalOffset) override
    {
        displayRequests.push_back(circuit);
        scale = displayScale;
        verticalOffset = displayOffset;
        // Any negative circuit selects slot 2, the merged output. The slots start as null, so a
        // test must set a texture to get one back.
        return displayTextures[circuit < 0 ? 2 : circuit & 1];
    }

    // A palette source for the CLUT's GPU palette step.
    GSTexture* FindPaletteSourceTexture(uint32_t, uint32_t, uint32_t, int32_t&, int32_t&, float& scale, int32_t,
                                        int32_t) override
    {
        // Without a source, the caller's scale is left as it was.
        if (paletteSource)
            scale = 1.0f;
        return paletteSource;
    }

    float UpscaleMultiplier() override { return upscale; }

    std::vector<RecordedDraw> draws;
    std::vector<WriteNotice> writes, reads, clutReads;
    float upscale = 1.0f;
    // The texture pointers are borrowed: this class never frees them, so the test must keep the
    // textures alive.
    GSTexture* paletteSource = nullptr;
    GSTexture* displayTextures[3] = {nullptr, nullptr, nullptr};
    float displayScale = 1.0f;
    int displayOffset = 0;
    std::vector<int> displayRequests;
};

// A GIF stream under construction, in 16-byte units.
class GifStream {
public:
    GifStream& Tag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg, uint64_t regs, bool pre = false,
                   uint32_t prim = 0)
    {
        // A tag fills one unit, with its fields in the low half and the register list in the high
        // half.
        return Unit(giftest::gifTagLow(nloop, flg, nreg, eop, pre, prim), regs);
    }
    GifStream& Unit(uint64_t lo, uint64_t hi)
    {
        // An offset is kept and not a pointer, because resize may move the storage. For the same
        // reason a pointer from Data is stale after the next append.
        const size_t at = bytes.size();
        bytes.resize(at + 16);
        std::memcpy(&bytes[at], &lo, 8);
        std::memcpy(&bytes[at + 8], &hi, 8);
        return *this;
    }
    // An A+D packet of (address, value) pairs.
    GifStream& AD(const std::vector<std::pair<uint8_t, uint64_t>>& writes, bool eop = false)
    {
        // Packed format with the single register 0xE, so each loop is one unit with the value low
        // and the address high. Two writes make three units, tag included.
        Tag(static_cast<uint32_t>(writes.size()), eop, 0, 1, 0xE);
        for (auto& [addr, value] : writes)
            Unit(value, addr);
        return *this;
    }
    GifStream& Image(const std::vector<uint8_t>& data, bool eop = false)
    {
        // Rounded up to whole units, with the tail zero-filled: 20 bytes take 2 units, the last 12
        // bytes being padding.
        const uint32_t units = static_cast<uint32_t>((data.size() + 15) / 16);
        Tag(units, eop, 2, 0, 0);
        const size_t at = bytes.size();
        bytes.resize(at + 16 * units, 0);
        std::memcpy(&bytes[at], data.data(), data.size());
        return *this;
    }
    const uint8_t* Data() const { return bytes.data(); }
    uint32_t Units() const { return static_cast<uint32_t>(bytes.size() / 16); }

    std::vector<uint8_t> bytes;
};

// Register addresses.
enum : uint8_t {
    // The suffixes _1 and _2 stand for the two drawing contexts.
    kPRIM = 0x00, kRGBAQ = 0x01, kST = 0x02, kUV = 0x03, kXYZF2 = 0x04, kXYZ2 = 0x05, kTEX0_1 = 0x06,
    kTEX0_2 = 0x07, kCLAMP_1 = 0x08, kFOG = 0x0A, kXYZ3 = 0x0D, kTEX1_1 = 0x14, kTEX2_1 = 0x16,
    kXYOFFSET_1 = 0x18, kXYOFFSET_2 = 0x19, kPRMODECONT = 0x1A, kPRMODE = 0x1B, kTEXCLUT = 0x1C,
    kSCANMSK = 0x22, kMIPTBP1_1 = 0x34, kTEXA = 0x3B, kFOGCOL = 0x3D, kTEXFLUSH = 0x3F, kSCISSOR_1 = 0x40,
    kSCISSOR_2 = 0x41, kALPHA_1 = 0x42, kDIMX = 0x44, kDTHE = 0x45, kCOLCLAMP = 0x46, kTEST_1 = 0x47,
    kTEST_2 = 0x48, kPABE = 0x49, kFBA_1 = 0x4A, kFRAME_1 = 0x4C, kFRAME_2 = 0x4D, kZBUF_1 = 0x4E,
    kBITBLTBUF = 0x50, kTRXPOS = 0x51, kTRXREG = 0x52, kTRXDIR = 0x53, kHWREG = 0x54,
};

// x and y are in sixteenths of a pixel and are not masked, so an x above 0xFFFF would spill into
// y.
inline uint64_t Xyz(uint32_t x, uint32_t y, uint32_t z) { return x | (uint64_t{y} << 16) | (uint64_t{z} << 32); }
// Both x bounds come before the y bounds, and all are inclusive: 0, 639 covers 640 pixels.
inline uint64_t Scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    return x0 | (uint64_t{x1} << 16) | (uint64_t{y0} << 32) | (uint64_t{y1} << 48);
}
// fbp counts pages and fbw units of 64 pixels, so 10 means 640. A set bit in fbmsk protects that
// bit of the frame.
inline uint64_t Frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t fbmsk = 0)
{
    return fbp | (uint64_t{fbw} << 16) | (uint64_t{psm} << 24) | (uint64_t{fbmsk} << 32);
}
// The source is in the low half and the destination in the high half. An upload leaves the source
// zero, a readback the destination.
inline uint64_t Bitbltbuf(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw, uint32_t dpsm)
{
    return sbp | (uint64_t{sbw} << 16) | (uint64_t{spsm} << 24) | (uint64_t{dbp} << 32) | (uint64_t{dbw} << 48) |
           (uint64_t{dpsm} << 56);
}
inline uint64_t Trxpos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t dir = 0)
{
    return sx | (uint64_t{sy} << 16) | (uint64_t{dx} << 32) | (uint64_t{dy} << 48) | (uint64_t{dir} << 59);
}
inline uint64_t Trxreg(uint32_t w, uint32_t h) { return w | (uint64_t{h} << 32); }

// A host-to-local upload of w x h random C_32 texels to (dbp, dbw).
inline GifStream& UploadRandomImage(GifStream& s, uint32_t dbp, uint32_t dbw, uint32_t w, uint32_t h, uint32_t seed)
{
    // TRXDIR comes last because writing it starts the transfer with the other three registers as
    // they stand. The image data must follow it.
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, dbp, dbw, 0)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(w, h)}, {kTRXDIR, 0}});
    std::mt19937 rng(seed);
    // The cast makes the product size_t, so a large image does not overflow 32 bits.
    std::vector<uint8_t> texels(static_cast<size_t>(w) * h * 4);
    for (auto& b : texels)
        b = static_cast<uint8_t>(rng());
    return s.Image(texels);
}

// A common set-up: context 1 with a 640-pixel C_32 frame at 0 and a full scissor.
inline GifStream& BasicSetup(GifStream& s)
{
    // ZBUF places depth at page 0x100, and bit 32 masks depth writes.
    return s.AD({{kFRAME_1, Frame(0, 10, 0)}, {kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0},
                 {kTEST_1, 0}, {kZBUF_1, 0x100 | (uint64_t{1} << 32)}});
}

}  // namespace gsstate
