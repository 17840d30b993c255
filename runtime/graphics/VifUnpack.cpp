/*
 * Expands packed VIF data into 16-byte qwords of VU data memory and works out how many payload
 * bytes follow a command word. decodeCommand splits the word, and WriteCycle turns CL, WL and NUM
 * into an element count and target addresses; sizing and writing share both, so the size agrees
 * with what the writers step over. For VIF1, fastKind chooses between a shortcut and the general
 * loop, which handles masks and ROW addition and is the one path that changes regs.row. In verify
 * mode both paths run and the resulting memories are compared. VIF0 has a reduced loop of its own.
 */
#include "VifUnpack.h"

#include "PS2Memory.h"
#include "common/UnalignedWords.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace {

// VIF1 wraps its addresses to their width, which spans VU1 data memory.
static_assert((kVifAddressMask + 1) * 16 == kVu1MemorySize);
// Highest byte address at which a whole qword still fits VU0 data memory: 0x1000 - 16 = 4080.
constexpr uint32_t kVu0LastQwordByte = kVu0MemorySize - 16;
// Applies to the tight and the straight form separately, so at most 40 lines are printed.
constexpr uint32_t kVerifyReportCap = 20;

struct UnpackFields {
    uint32_t addr;
    bool usn;
    bool flg;
    uint32_t num;
    // Component width: 0 is 32 bits, 1 is 16, 2 is 8. 3 is valid only with vn 3, the packed 16-bit
    // V4-5 element. vn is the component count minus one.
    uint32_t vl;
    uint32_t vn;
    bool masked;
};

// Example: 0x6C028010 has vl 0 and vn 3 (V4-32), NUM 2, FLG set, USN clear and address 0x010.
UnpackFields decodeCommand(uint32_t command)
{
    UnpackFields f;
    f.addr = command & kVifAddressMask;
    f.usn = (command >> 14) & 1;
    f.flg = (command >> 15) & 1;
    f.num = (command >> 16) & 0xFF;
    // A NUM of 0 stands for 256, so num is 1..256 and the output loops run at least once.
    if (f.num == 0)
        f.num = 256;
    f.vl = (command >> 24) & 3;
    f.vn = (command >> 26) & 3;
    f.masked = (command >> 28) & 1;
    return f;
}

// The write cycle of one command: how many elements it reads and where output
// qword i goes.
struct WriteCycle {
    uint32_t cl;  // CL, or 1 for 0
    uint32_t wl;  // WL, or 1 for 0
    bool filling;
    uint32_t elements;

    WriteCycle(uint32_t cycle, uint32_t num)
    {
        const uint32_t rawCl = cycle & 0xFF;
        const uint32_t rawWl = (cycle >> 8) & 0xFF;
        cl = rawCl ? rawCl : 1;
        wl = rawWl ? rawWl : 1;
        // CL below WL is a filling write: of each group of WL outputs, the first CL take elements
        // and the others have no data. Otherwise it is a skipping write: WL qwords are written,
        // then CL - WL are left alone. A raw WL of 0 can never fill, as cl is at least 1.
        filling = cl < rawWl;
        // Example: CL 2, WL 4, NUM 10 gives two whole groups with 2 elements each, plus min(2, 10
        // % 4) = 2 from the partial group, 6 in all.
        elements = filling ? std::min(cl, num % wl) + cl * (num / wl) : num;
    }
    // Example for skipping with CL 4, WL 2: outputs 0..4 go to start + 0, 1, 4, 5, 8. The result
    // is not wrapped, so callers must apply kVifAddressMask.
    uint32_t address(uint32_t start, uint32_t i) const
    {
        return filling ? start + i : start + i % wl + (i / wl) * cl;
    }
    // The second test stops reading at the element count that the payload size was computed from.
    bool takesData(uint32_t i, uint32_t taken) const { return (!filling || i % wl < cl) && taken < elements; }
};

// Widens one component to 32 bits: the half 0xFFFE becomes 0xFFFFFFFE, or 0x0000FFFE with usn. The
// 16-bit case is built from bytes, so p needs no alignment there; usn has no effect on 32-bit
// components.
uint32_t component(const uint8_t* p, uint32_t vl, bool usn)
{
    switch (vl) {
    case 0: return load32(p);
    case 1: {
        const uint16_t v = uint16_t(p[0] | p[1] << 8);
        return usn ? uint32_t(v) : uint32_t(int32_t(int16_t(v)));
    }
    default: return usn ? uint32_t(p[0]) : uint32_t(int32_t(int8_t(p[0])));
    }
}

// Gives 4, 2, 1 bytes for vl 0, 1, 2. Callers must deal with vl 3 first, since its elements are
// not made of equal components.
uint32_t componentBytes(uint32_t vl)
{
    return 4u >> vl;
}

// Bytes of one packed element of the command's format.
uint32_t elementBytes(const UnpackFields& f)
{
    // V4-5 packs its four fields into 2 bytes. The invalid vl 3 formats are sized like 16-bit
    // ones, so their payload still has a definite length to step over.
    if (f.vl == 3)
        return f.vn == 3 ? 2 : 2 * (f.vn + 1);
    return (f.vn + 1) * componentBytes(f.vl);
}

// Decodes one element into out; false for the invalid formats (vl 3, vn < 3),
// which decode to nothing. old supplies w of a V3 element whose w bytes lie
// past the buffer.
bool decodeElement(const UnpackFields& f, const uint8_t* p, const uint8_t* bufferEnd, const uint32_t old[4],
                   uint32_t out[4])
{
    if (f.vl == 3) {
        if (f.vn != 3)
            return false;
        // V4-5: the 5:5:5:1 fields as plain integers, unscaled: 0x1F stays
        // 0x1F and w is 0 or 1.
        const uint32_t v = uint32_t(p[0] | p[1] << 8);
        out[0] = v & 0x1F;
        out[1] = (v >> 5) & 0x1F;
        out[2] = (v >> 10) & 0x1F;
        out[3] = v >> 15;
        return true;
    }
    const uint32_t cb = componentBytes(f.vl);
    switch (f.vn) {
    case 0:
        // A single component is repeated in all four lanes.
        out[0] = out[1] = out[2] = out[3] = component(p, f.vl, f.usn);
        break;
    case 1:
        // V2 repeats its pair: x, y, x, y.
        out[0] = out[2] = component(p, f.vl, f.usn);
        out[1] = out[3] = component(p + cb, f.vl, f.usn);
        break;
    case 2:
        out[0] = component(p, f.vl, f.usn);
        out[1] = component(p + cb, f.vl, f.usn);
        out[2] = component(p + 2 * cb, f.vl, f.usn);
        // A V3 element carries no w, so w comes from the bytes after it, which within a run are
        // the x of the next element. The bounds test keeps the last element of a buffer from
        // reading past the end.
        out[3] = (p + 4 * cb <= bufferEnd) ? component(p + 3 * cb, f.vl, f.usn) : old[3];
        break;
    default:
        for (uint32_t j = 0; j < 4; ++j)
            out[j] = component(p + j * cb, f.vl, f.usn);
        break;
    }
    return true;
}

// Builds each output qword lane by lane: data, ROW, COL or the old contents, as the mask and the
// write cycle decide. Mode 2 changes regs.row on the way, so running a command twice is not the
// same as running it once.
void runGeneral(uint8_t* vu, Vif1Registers& regs, const UnpackFields& f, const uint8_t* payload,
                const uint8_t* bufferEnd)
{
    const WriteCycle wc(regs.cycle, f.num);
    const uint32_t stride = elementBytes(f);
    const uint32_t start = f.addr + (f.flg ? regs.tops : 0);
    // V4-5 never takes the ROW addition, whatever the mode.
    const bool addsRow = (regs.mode == 1 || regs.mode == 2) && !(f.vl == 3 && f.vn == 3);
    uint32_t taken = 0;
    for (uint32_t i = 0; i < f.num; ++i) {
        // Wrapping each qword address lets a command run past the end of VU1 memory: 0x3FF is
        // followed by 0.
        uint8_t* q = vu + (wc.address(start, i) & kVifAddressMask) * 16;
        uint32_t old[4];
        // The old qword must be read before the write, since protected lanes, invalid formats and
        // a missing w all keep it.
        std::memcpy(old, q, 16);
        const uint32_t k = i % wc.wl;
        const bool takes = wc.takesData(i, taken);
        uint32_t decoded[4] = {};
        bool haveElement = false;
        if (takes) {
            const uint8_t* element = payload + taken * stride;
            ++taken;
            // Unmasked invalid formats without ROW addition copy their raw 2, 4 or 6 bytes over
            // the start of the qword and leave the rest. With a mask or an addition mode they go
            // on to decodeElement, which fails, so data lanes keep their old value.
            if (f.vl == 3 && f.vn != 3 && !f.masked && (regs.mode == 0 || regs.mode == 3)) {
                std::memcpy(q, element, 2 * (f.vn + 1));
                continue;
            }
            haveElement = decodeElement(f, element, bufferEnd, old, decoded);
        }
        // The mask has one byte for each of the cycle positions 0..3, and later positions reuse
        // the last: with WL 6, position 5 reads byte 3.
        const uint32_t r = std::min<uint32_t>(k, 3);
        uint32_t result[4];
        for (uint32_t j = 0; j < 4; ++j) {
            // Two bits per lane: position 1, lane z (j = 2) sits at bit 8 * 1 + 2 * 2 = 12.
            const uint32_t sel = (regs.mask >> (8 * r + 2 * j)) & 3;
            // An output without data cannot select data, so a selector of 0, or no mask at all,
            // gives ROW instead.
            const uint32_t selection = takes ? (f.masked ? sel : 0) : ((f.masked && sel) ? sel : 1);
            switch (selection) {
            case 0:
                if (!haveElement) {
                    result[j] = old[j];
                } else if (addsRow) {
                    result[j] = decoded[j] + regs.row[j];
                    // Mode 2 keeps a running sum: with ROW 10, the elements 1, 2, 3 write 11, 13,
                    // 16 and leave ROW at 16.
                    if (regs.mode == 2)
                        regs.row[j] = result[j];
                } else {
                    result[j] = decoded[j];
                }
                break;
            case 1: result[j] = regs.row[j]; break;
            // COL is picked by cycle position, not by lane, so the lanes that select it in one
            // qword get the same value.
            case 2: result[j] = regs.col[r]; break;
            default: result[j] = old[j]; break;
            }
        }
        std::memcpy(q, result, 16);
    }
}

enum FastKind { kNotFast = 0, kFastV4_32 = 1, kFastV3_32 = 2, kFastV2_32 = 3, kFastV4_16 = 4 };

// Only unmasked commands without ROW addition qualify, which is why runFast can take the registers
// as const.
FastKind fastKind(const UnpackFields& f, uint32_t mode)
{
    if (f.masked || (mode != 0 && mode != 3))
        return kNotFast;
    if (f.vl == 0 && f.vn == 3)
        return kFastV4_32;
    if (f.vl == 0 && f.vn == 2)
        return kFastV3_32;
    if (f.vl == 0 && f.vn == 1)
        return kFastV2_32;
    if (f.vl == 1 && f.vn == 3)
        return kFastV4_16;
    return kNotFast;
}

inline void decodeFast(FastKind kind, bool usn, const uint8_t* p, const uint8_t* bufferEnd, uint8_t* q)
{
    switch (kind) {
    case kFastV4_32:
        std::memcpy(q, p, 16);
        break;
    case kFastV3_32:
        std::memcpy(q, p, 12);
        // The same bound on a borrowed w as in decodeElement; when it fails, the old w stays
        // because q is written in place.
        if (p + 16 <= bufferEnd)
            std::memcpy(q + 12, p + 12, 4);
        break;
    case kFastV2_32:
        std::memcpy(q, p, 8);
        std::memcpy(q + 8, p, 8);
        break;
    default: {
        // V4-16: four halves widened at once (SSE2).
        const __m128i halves = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        // The signed path puts each half in the upper 16 bits and shifts it down arithmetically:
        // 0x8001 becomes 0x80010000, then 0xFFFF8001. The load reads just the element's 8 bytes.
        const __m128i wide = usn ? _mm_unpacklo_epi16(halves, _mm_setzero_si128())
                                 : _mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), halves), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), wide);
        break;
    }
    }
}

uint32_t fastElementBytes(FastKind kind)
{
    switch (kind) {
    case kFastV4_32: return 16;
    case kFastV3_32: return 12;
    case kFastV2_32: return 8;
    default: return 8;
    }
}

// The tight form (skipping: every output takes an element) and the straight
// form (filling: outputs with data are decoded directly, the others are ROW).
void runFast(uint8_t* vu, const Vif1Registers& regs, const UnpackFields& f, FastKind kind, const uint8_t* payload,
             const uint8_t* bufferEnd)
{
    const WriteCycle wc(regs.cycle, f.num);
    const uint32_t start = f.addr + (f.flg ? regs.tops : 0);
    const uint32_t eb = fastElementBytes(kind);
    if (!wc.filling) {
        const uint8_t* p = payload;
        // CL = WL writes one contiguous run: whole V4-32 commands are one copy.
        if (kind == kFastV4_32 && wc.cl == wc.wl && (start & kVifAddressMask) + f.num <= kVifAddressMask + 1) {
            // One copy cannot wrap, so the run must end within memory: start 0x3FE with NUM 4
            // reaches 0x402, above 0x400, and takes the loop instead.
            std::memcpy(vu + (start & kVifAddressMask) * 16, payload, size_t(f.num) * 16);
            return;
        }
        for (uint32_t i = 0; i < f.num; ++i, p += eb)
            decodeFast(kind, f.usn, p, bufferEnd, vu + (wc.address(start, i) & kVifAddressMask) * 16);
        return;
    }
    // Counts elements read, not outputs written, as filled outputs consume no payload.
    uint32_t taken = 0;
    for (uint32_t i = 0; i < f.num; ++i) {
        uint8_t* q = vu + ((start + i) & kVifAddressMask) * 16;
        if (wc.takesData(i, taken))
            decodeFast(kind, f.usn, payload + eb * taken++, bufferEnd, q);
        else
            std::memcpy(q, regs.row, 16);
    }
}

bool verifyRequested()
{
    // Read once, on the first call; later changes to the environment have no effect. Any value
    // that begins with 1 turns the check on.
    static const bool on = [] {
        const char* v = std::getenv("VAXO_VIF_VERIFY");
        return v && v[0] == '1';
    }();
    return on;
}

void reportDifference(const UnpackFields& f, FastKind kind, const WriteCycle& wc)
{
    static std::atomic<uint32_t> tightReports{0};
    static std::atomic<uint32_t> straightReports{0};
    if (!wc.filling) {
        if (tightReports.fetch_add(1) < kVerifyReportCap)
            std::fprintf(stderr, "[vif1] tight unpack differs: kind %d cl %u wl %u num %u\n", int(kind), wc.cl,
                         wc.wl, f.num);
    } else if (straightReports.fetch_add(1) < kVerifyReportCap) {
        std::fprintf(stderr, "[vif1] straight unpack differs: kind %d vn %u vl %u cl %u wl %u\n", int(kind), f.vn,
                     f.vl, wc.cl, wc.wl);
    }
}

}  // namespace

// Example: three V3-16 elements are 3 * 6 = 18 bytes, rounded up to 20. A filling write counts
// fewer elements than NUM.
uint32_t vifUnpackPayloadBytes(uint32_t command, uint32_t cycle)
{
    const UnpackFields f = decodeCommand(command);
    const WriteCycle wc(cycle, f.num);
    return (wc.elements * elementBytes(f) + 3) & ~3u;
}

uint32_t vifPayloadBytes(uint32_t word, uint32_t cycle)
{
    constexpr uint32_t kMpgDefaultBytes = 2048;
    constexpr uint32_t kDirectDefaultQwords = 65536;
    const uint32_t code = vif_cmd::code(word);
    const uint32_t imm = vif_cmd::immediate(word);
    const uint32_t num = vif_cmd::num(word);
    switch (code) {
    case vif_cmd::kStmask: return 4;
    case vif_cmd::kStrow:
    case vif_cmd::kStcol: return 16;
    // A zero count means the maximum: 256 instructions of 8 bytes here, and 65536 qwords (1 MiB)
    // for the direct transfers.
    case vif_cmd::kMpg: return num ? num * 8 : kMpgDefaultBytes;
    case vif_cmd::kDirect:
    case vif_cmd::kDirectHl: return (imm ? imm : kDirectDefaultQwords) * 16;
    default: return isVifUnpackCode(code) ? vifUnpackPayloadBytes(word, cycle) : 0;
    }
}

void vif1UnpackGeneral(uint8_t* vu1Data, Vif1Registers& regs, uint32_t command, const uint8_t* payload,
                       const uint8_t* bufferEnd)
{
    if (!vu1Data)
        return;
    runGeneral(vu1Data, regs, decodeCommand(command), payload, bufferEnd);
}

void vif1Unpack(uint8_t* vu1Data, Vif1Registers& regs, uint32_t command, const uint8_t* payload,
                const uint8_t* bufferEnd)
{
    if (!vu1Data)
        return;
    const UnpackFields f = decodeCommand(command);
    const FastKind kind = fastKind(f, regs.mode);
    if (kind == kNotFast) {
        runGeneral(vu1Data, regs, f, payload, bufferEnd);
        return;
    }
    if (!verifyRequested()) {
        runFast(vu1Data, regs, f, kind, payload, bufferEnd);
        return;
    }
    // The copy must be taken before either path runs, so that both start from the same memory. The
    // shortcut works on the copy and the general result is the one that stays in vu1Data, even
    // when they differ.
    std::vector<uint8_t> copy(vu1Data, vu1Data + kVu1MemorySize);
    runFast(copy.data(), regs, f, kind, payload, bufferEnd);
    runGeneral(vu1Data, regs, f, payload, bufferEnd);
    if (std::memcmp(copy.data(), vu1Data, kVu1MemorySize) != 0)
        reportDifference(f, kind, WriteCycle(regs.cycle, f.num));
}

// Masks and addition modes are not applied here, and a command with a format other than 32-bit
// writes nothing.
void vif0Unpack(uint8_t* vu0Data, const Vif0Registers& regs, uint32_t command, const uint8_t* payload,
                const uint8_t* bufferEnd)
{
    const UnpackFields f = decodeCommand(command);
    if (!vu0Data || f.vl != 0)
        return;
    const WriteCycle wc(regs.cycle, f.num);
    const uint32_t start = f.addr + (f.flg ? regs.tops : 0);
    const uint32_t elementBytes = 4 * (f.vn + 1);
    uint32_t taken = 0;
    for (uint32_t i = 0; i < f.num; ++i) {
        if (!wc.takesData(i, taken))
            continue;
        // The element is consumed before the range test, so a dropped qword does not shift the
        // data of those after it.
        const uint8_t* p = payload + elementBytes * taken++;
        // The same 10-bit address as VIF1's; past VU0's 4 KiB the qword is dropped.
        const uint32_t byteAddress = (wc.address(start, i) & kVifAddressMask) * 16;
        if (byteAddress > kVu0LastQwordByte)
            continue;
        uint8_t* q = vu0Data + byteAddress;
        switch (f.vn) {
        case 3: std::memcpy(q, p, 16); break;
        case 2:
            std::memcpy(q, p, 12);
            if (p + 16 <= bufferEnd)
                std::memcpy(q + 12, p + 12, 4);
            break;
        case 1:
            std::memcpy(q, p, 8);
            std::memcpy(q + 8, p, 8);
            break;
        default:
            for (uint32_t j = 0; j < 4; ++j)
                std::memcpy(q + 4 * j, p, 4);
            break;
        }
    }
}
