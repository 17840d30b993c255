// Vertex streams into the GS vertex kicks: the first byte picks the
// primitive type and the scissor, then every 6 bytes are one vertex: its
// register form, ADC bit and position. The stream goes in pieces cut by the
// vertex bytes, so run tags are also finished register by register.
#include "Renderers/Common/GSRenderer.h"
#include "GifPacketBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class NullRenderer final : public GSRenderer {
public:
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void DrawPrimitives() override
    {
        // An index naming no queued vertex is a fault.
        for (uint32_t i = 0; i < indexQueue->count; i++)
            if (indexQueue->buffer[i] >= vertexQueue->tail)
                __builtin_trap();
    }
};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullRenderer* gs = new NullRenderer;
    if (size < 1)
        return 0;
    gs->ResetGS(true);
    giftest::GifPacketBuilder s;
    const uint64_t scissor = (data[0] & 0x80) ? 0x01BF0000027F0000ull : 0x0010002000300040ull;
    s.tag(4, giftest::kPacked, 1, 0xE);
    s.qword(0xA0000ull, 0x4C);           // FRAME_1
    s.qword(scissor, 0x40);              // SCISSOR_1
    s.qword((data[0] & 0x40) ? 0x80008000ull : 0, 0x18);  // XYOFFSET_1
    s.qword(((data[0] >> 3) & 7) | ((data[0] & 0x20) ? 0x80 : 0), 0x00);  // PRIM, AA1 sometimes
    std::vector<size_t> cuts;
    for (size_t at = 1; at + 6 <= size; at += 6) {
        const uint8_t form = data[at];
        const uint32_t x = data[at + 1] | (uint32_t{data[at + 2]} << 8);
        const uint32_t y = data[at + 3] | (uint32_t{data[at + 4]} << 8);
        const bool adc = data[at + 5] & 1;
        const uint64_t xy64 = x | (uint64_t{y} << 16) | (uint64_t{data[at + 5]} << 32);
        const uint64_t packedLo = x | (uint64_t{y} << 32);
        const uint64_t packedHi = data[at + 5] | (uint64_t{adc} << 47);
        switch (form % 8) {
        case 0: s.tag(1, giftest::kPacked, 1, 0xE), s.qword(xy64, 0x04 + (form >> 7)); break;          // XYZF2 / XYZ2
        case 1: s.tag(1, giftest::kPacked, 1, 0xE), s.qword(xy64, 0x0C + (form >> 7)); break;          // XYZF3 / XYZ3
        case 2: s.tag(1, giftest::kPacked, 1, 4 + (form >> 7)), s.qword(packedLo, packedHi); break;    // packed kick
        case 3: s.tag(1, giftest::kPacked, 1, 12 + (form >> 7)), s.qword(packedLo, packedHi); break;   // packed store
        case 4: s.tag(1, giftest::kReglist, 1, 4 + (form >> 7)), s.qword(xy64, 0); break;              // REGLIST
        case 5: s.tag(1, giftest::kPacked, 1, 0xE), s.qword(form >> 3, 0x00); break;                  // PRIM
        default: {  // a run tag of one or more groups
            const uint32_t groups = 1 + (form >> 5);
            s.tag(groups, giftest::kPacked, 3, (form & 0x10) ? 0x512 : 0x412);
            for (uint32_t g = 0; g < groups; g++) {
                s.qword(0x3F80000000000000ull, (g == 0 && (form & 8)) ? 0 : 0x3F800000);
                s.qword(0x000000FF000000FFull, 0);
                s.qword(packedLo + g * 0x10, packedHi);
            }
            break;
        }
        }
        cuts.push_back(data[at + 5] >> 1);
    }
    const uint32_t units = static_cast<uint32_t>(s.size() / 16);
    uint32_t at = 0;
    size_t c = 0;
    while (at < units) {
        const uint32_t n = std::min<uint32_t>(1 + (c < cuts.size() ? static_cast<uint32_t>(cuts[c++]) : 64), units - at);
        gs->TransferGIFPath3(s.data() + 16 * at, n);
        at += n;
    }
    gs->FlushForReason(1);
    return 0;
}
