// VIF unpack against a reference of its rules over random cases: single
// commands through vif1Unpack (with its shortcuts), vif1UnpackGeneral and
// vif0Unpack over random formats, write cycles, masks, modes, offsets and
// addresses near the wrap; and random command streams (cycle, mode, mask,
// ROW, COL, BASE/OFFSET, MARK, flushes, VU1 starts, MPG, MSKPATH3, unknown
// codes and unpacks, some with the interrupt bit) cut into random pieces and
// fed to the VIF1 processor, so that commands are carried from piece to piece;
// and DIRECT/DIRECTHL streams with their image continuations and PATH3
// packets between the pieces, masked or not (the direct family, below); and
// the VIF0 processor over the same random streams (vif0).
//   vif_unpack_campaign [single|stream|direct|vif0|all] [SEED=1] [COUNT=2000]
// The first failures of each family are described; the last line counts the
// cases that passed and failed.
#include "PS2Memory.h"
#include "common/UnalignedWords.h"
#include "graphics/DmaRegisters.h"
#include "graphics/GifPacketBatch.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/VifUnpack.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Failures printed in full for each family; later ones are only counted.
constexpr int kDescribed = 5;

// One generator for all families, seeded once in main. A case depends on each draw before it, so
// adding or reordering a draw changes the cases that follow, and a family run after others sees
// different cases than when run alone.
std::mt19937 rng;

// n must not be zero, as it is the divisor.
uint32_t below(uint32_t n)
{
    return uint32_t(rng() % n);
}


// The fields of an UNPACK command word. NUM 0 stands for 256. For example 0x6C010010 gives vn 3,
// vl 0 (four 32-bit components), one quadword at address 0x10, with no mask.
struct Format {
    uint32_t addr, num, vl, vn;
    bool usn, flg, m;
    explicit Format(uint32_t cmd)
        : addr(cmd & 0x3FF), num(((cmd >> 16) & 0xFF) ? (cmd >> 16) & 0xFF : 256), vl((cmd >> 24) & 3),
          vn((cmd >> 26) & 3), usn((cmd >> 14) & 1), flg((cmd >> 15) & 1), m((cmd >> 28) & 1)
    {
    }
    // The 5-bit size exists only with four components. The other three combinations still have a
    // payload length, counted as 16 bits for each component.
    bool invalid() const { return vl == 3 && vn < 3; }
    bool v45() const { return vl == 3 && vn == 3; }
    // Bytes in a component: 4, 2 or 1 for vl 0, 1 or 2.
    uint32_t width() const { return vl == 3 ? 2 : 4u >> vl; }
    // V4-5 packs its four components into one 16-bit value, so it takes 2 bytes; V3-16 takes 2 * 3
    // = 6.
    uint32_t elementBytes() const { return v45() ? 2 : width() * (vn + 1); }
};

// The write cycle from STCYCL. With CL at or above WL, writing skips quadwords in memory; with CL
// below WL it fills, and some quadwords get no data from the payload.
struct Cycle {
    uint32_t cl, wl;
    bool filling;
    Cycle(uint32_t cycle)
    {
        const uint32_t rawWl = (cycle >> 8) & 0xFF;
        cl = (cycle & 0xFF) ? cycle & 0xFF : 1;
        wl = rawWl ? rawWl : 1;
        // Uses the WL as written, not the one raised to 1, so WL 0 never counts as filling.
        filling = cl < rawWl;
    }
    // How many of the NUM written quadwords take data. When filling, only the first CL of each WL
    // do: with CL 1, WL 4 and NUM 6 that is min(1, 2) + 1 * 1 = 2.
    uint32_t elements(uint32_t num) const { return filling ? std::min(cl, num % wl) + cl * (num / wl) : num; }
};

// The payload always ends on a whole word: three V3-16 elements are 18 bytes and occupy 20.
uint32_t referencePayloadBytes(uint32_t cmd, uint32_t cycle)
{
    const Format f(cmd);
    return (Cycle(cycle).elements(f.num) * f.elementBytes() + 3) / 4 * 4;
}

uint32_t readComponent(const uint8_t* p, uint32_t width, bool usn)
{
    if (width == 4)
        return load32(p);
    const uint32_t raw = width == 2 ? uint32_t(p[0] | p[1] << 8) : p[0];
    const uint32_t sign = width == 2 ? 0x8000 : 0x80;
    // Sets the bits above the component when its sign bit is set: 0x80 as a byte gives 0x80 |
    // ~0xFF = 0xFFFFFF80.
    return (!usn && (raw & sign)) ? raw | ~(sign * 2 - 1) : raw;
}

// One VIF1 unpack by the rules, one output qword at a time.
void referenceVif1(uint8_t* vu, Vif1Registers& s, uint32_t cmd, const uint8_t* payload, const uint8_t* bufferEnd)
{
    const Format f(cmd);
    const Cycle cy(s.cycle);
    // Elements present in the payload. It can be smaller than NUM, and the loop below runs over
    // NUM.
    const uint32_t a = cy.elements(f.num);
    const uint32_t start = f.addr + (f.flg ? s.tops : 0);
    const uint32_t w = f.width();
    uint32_t taken = 0;
    for (uint32_t i = 0; i < f.num; ++i) {
        // k is the place inside the write cycle and c the number of the cycle.
        const uint32_t k = i % cy.wl, c = i / cy.wl;
        // Filling writes consecutive quadwords. Skipping moves on by CL each cycle, so CL 4 and WL
        // 1 write start, start + 4, start + 8. The mask wraps the address at the 1,024 quadwords
        // of VU1 data memory.
        uint8_t* q = vu + ((cy.filling ? start + i : start + k + c * cy.cl) & 0x3FF) * 16;
        uint32_t old[4], v[4] = {};
        std::memcpy(old, q, 16);
        const bool takes = (k < cy.cl || !cy.filling) && taken < a;
        bool decoded = false;
        if (takes) {
            const uint8_t* e = payload + f.elementBytes() * taken++;
            // A format without a definition copies its raw bytes over the start of the quadword
            // when neither a mask nor an adding mode applies. Otherwise nothing is decoded, and
            // the fields that would take data keep their old value.
            if (f.invalid()) {
                if (!f.m && (s.mode == 0 || s.mode == 3)) {
                    std::memcpy(q, e, 2 * (f.vn + 1));
                    continue;
                }
            } else if (f.v45()) {
                const uint32_t h = uint32_t(e[0] | e[1] << 8);
                // Five, five, five and one bits from the bottom up, not scaled: 0x8001 gives 1, 0,
                // 0, 1.
                v[0] = h & 0x1F, v[1] = (h >> 5) & 0x1F, v[2] = (h >> 10) & 0x1F, v[3] = h >> 15;
                decoded = true;
            } else {
                uint32_t comp[4];
                for (uint32_t j = 0; j <= f.vn; ++j)
                    comp[j] = readComponent(e + j * w, w, f.usn);
                // One component is repeated in all four fields, and two are repeated as x, y, x,
                // y. The min() below keeps the index inside the components that were read.
                const uint32_t pick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}};
                for (uint32_t j = 0; j < 4; ++j)
                    v[j] = comp[std::min(pick[f.vn][j], f.vn)];
                if (f.vn == 2)
                    v[3] = e + 4 * w <= bufferEnd ? readComponent(e + 3 * w, w, f.usn) : old[3];
                decoded = true;
            }
        }
        // The mask has four rows of 8 bits, one for each quadword of a cycle. The fourth row also
        // serves all later quadwords.
        const uint32_t r = std::min<uint32_t>(k, 3);
        uint32_t out[4];
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t bitsOf = (s.mask >> (8 * r + 2 * j)) & 3;
            // 0 is data, 1 is ROW, 2 is COL and 3 keeps the old value. A quadword without data
            // cannot choose 0, so an unmasked command, or mask bits of 0, gives it ROW instead.
            const uint32_t sel = takes ? (f.m ? bitsOf : 0) : (f.m && bitsOf ? bitsOf : 1);
            if (sel == 0 && !decoded) {
                out[j] = old[j];
            } else if (sel == 0) {
                out[j] = v[j];
                // Mode 1 adds ROW to the data, and mode 2 also stores the sum back, so later
                // quadwords of the same command build on it. V4-5 data is never added to. The sums
                // wrap at 32 bits.
                if ((s.mode == 1 || s.mode == 2) && !f.v45()) {
                    out[j] += s.row[j];
                    if (s.mode == 2)
                        s.row[j] = out[j];
                }
            } else {
                // ROW is picked by field but COL by mask row, so one COL value serves a whole
                // quadword.
                out[j] = sel == 1 ? s.row[j] : sel == 2 ? s.col[r] : old[j];
            }
        }
        std::memcpy(q, out, 16);
    }
}

void referenceVif0(uint8_t* vu, uint32_t cycle, uint32_t tops, uint32_t cmd, const uint8_t* payload,
                   const uint8_t* bufferEnd)
{
    const Format f(cmd);
    // Only formats with 32-bit components write on VIF0; with the others the payload is skipped by
    // the caller.
    if (f.vl != 0)
        return;
    const Cycle cy(cycle);
    const uint32_t a = cy.elements(f.num);
    const uint32_t start = f.addr + (f.flg ? tops : 0);
    uint32_t taken = 0;
    for (uint32_t i = 0; i < f.num; ++i) {
        const uint32_t k = i % cy.wl, c = i / cy.wl;
        // Unlike on VIF1, a filled quadword without data is left as it was. Mask and mode play no
        // part here either.
        if (!((k < cy.cl || !cy.filling) && taken < a))
            continue;
        // The element is used up even if the address check below then drops the quadword, so the
        // following quadwords still get their own data.
        const uint8_t* e = payload + f.elementBytes() * taken++;
        // The address wraps at 16 KiB while the memory ends at 4 KiB. Quadword 0x100 is byte
        // 0x1000, above 4,080, and is dropped; quadword 0x400 wraps to 0 and is written.
        const uint32_t byte = ((cy.filling ? start + i : start + k + c * cy.cl) * 16) & 0x3FF0;
        if (byte > 4080)
            continue;
        uint32_t out[4];
        std::memcpy(out, vu + byte, 16);
        for (uint32_t j = 0; j < 4; ++j) {
            // The fourth field of a V3 element comes from the next word if the buffer still holds
            // it, as on VIF1.
            if (f.vn == 3 || (f.vn == 2 && (j < 3 || e + 16 <= bufferEnd)))
                out[j] = load32(e + 4 * j);
            else if (f.vn < 2)
                out[j] = load32(e + 4 * (f.vn == 1 ? j % 2 : 0));
        }
        std::memcpy(vu + byte, out, 16);
    }
}

// Random state biased to the interesting places: small cycles, both modes of
// writing, addresses near the wrap.
Vif1Registers randomState()
{
    Vif1Registers s;
    // Seven times in eight the values are 0 to 5, which often gives the zero case and both CL < WL
    // and CL >= WL. The rest cover the full byte.
    const uint32_t cl = below(8) ? below(6) : below(256), wl = below(8) ? below(6) : below(256);
    s.cycle = cl | wl << 8;
    s.mode = below(4);
    s.mask = below(4) ? rng() : 0;
    s.tops = below(0x400);
    for (uint32_t j = 0; j < 4; ++j) {
        // Half of the ROW values are small, the others use all 32 bits.
        s.row[j] = below(2) ? rng() : below(16);
        s.col[j] = rng();
    }
    return s;
}

uint32_t randomUnpack()
{
    // Covers each size and component count, including the undefined ones, with and without the
    // mask bit.
    const uint32_t vl = below(4), vn = below(4), m = below(2);
    // Mostly short commands; one in six takes any NUM, including 0, which stands for 256.
    const uint32_t num = below(6) ? 1 + below(12) : below(256);
    // A third of the addresses lie in the last 16 quadwords, so that even a short command crosses
    // the wrap.
    const uint32_t addr = below(3) ? below(0x400) : 0x3F0 + below(16);
    // The two bits drawn at bit 14 are the unsigned flag and the flag that adds TOPS.
    return (0x60u | m << 4 | vn << 2 | vl) << 24 | num << 16 | below(4) << 14 | addr;
}

Bytes randomBytes(size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

void printState(const char* what, const Vif1Registers& s)
{
    std::printf("  %s cycle %04x mode %u mask %08x tops %03x row %08x %08x %08x %08x col %08x %08x %08x %08x\n", what,
                s.cycle, s.mode, s.mask, s.tops, s.row[0], s.row[1], s.row[2], s.row[3], s.col[0], s.col[1], s.col[2],
                s.col[3]);
}

// Index of the first quadword that differs, or -1 if there is none. b must be at least as long as
// a, since only the end of a is checked.
int firstDifference(const Bytes& a, const Bytes& b)
{
    const auto at = std::mismatch(a.begin(), a.end(), b.begin());
    return at.first == a.end() ? -1 : int((at.first - a.begin()) / 16);
}

// Compares field by field. The two fields for an unfinished DIRECT are not among them; the direct
// family compares those itself.
bool sameRegisters(const Vif1Registers& a, const Vif1Registers& b)
{
    return a.stat == b.stat && a.mark == b.mark && a.cycle == b.cycle && a.mode == b.mode && a.num == b.num &&
           a.mask == b.mask && a.code == b.code && a.itops == b.itops && a.base == b.base && a.ofst == b.ofst &&
           a.tops == b.tops && a.itop == b.itop && a.top == b.top && !std::memcmp(a.row, b.row, 16) &&
           !std::memcmp(a.col, b.col, 16);
}

// One command against the reference: the payload size, both VIF1 entries
// (VU memory and registers) and VIF0.
int single(int count)
{
    int failed = 0;
    for (int n = 0; n < count; ++n) {
        const Vif1Registers s = randomState();
        const uint32_t cmd = randomUnpack();
        const uint32_t bytes = referencePayloadBytes(cmd, s.cycle);
        // Up to four extra words behind the payload, so that a V3 element at the end sometimes
        // finds a fourth component and sometimes does not.
        const Bytes buffer = randomBytes(bytes + 4 * below(5));
        const Bytes vu = randomBytes(kVu1MemorySize);
        const uint8_t* end = buffer.data() + buffer.size();

        Bytes want = vu;
        // Mode 2 changes ROW, so the reference works on its own copy of the registers and the copy
        // is compared too.
        Vif1Registers wantState = s;
        referenceVif1(want.data(), wantState, cmd, buffer.data(), end);
        Bytes want0(vu.begin(), vu.begin() + kVu0MemorySize);
        referenceVif0(want0.data(), s.cycle, s.tops, cmd, buffer.data(), end);

        const char* what = nullptr;
        int at = -1;
        // A wrong size is reported on its own, and the comparisons after it are skipped.
        if (vifUnpackPayloadBytes(cmd, s.cycle) != bytes)
            what = "payload bytes";
        // Runs the entry with the shortcuts first, then the general one, each on fresh copies, and
        // stops at the first that differs.
        for (int general = 0; general < 2 && !what; ++general) {
            Bytes got = vu;
            Vif1Registers r = s;
            (general ? vif1UnpackGeneral : vif1Unpack)(got.data(), r, cmd, buffer.data(), end);
            at = firstDifference(got, want);
            if (at >= 0 || !sameRegisters(r, wantState))
                what = general ? "vif1 general" : "vif1";
        }
        if (!what) {
            Bytes got0(vu.begin(), vu.begin() + kVu0MemorySize);
            Vif0Registers r0;
            r0.cycle = s.cycle, r0.tops = s.tops;
            vif0Unpack(got0.data(), r0, cmd, buffer.data(), end);
            at = firstDifference(got0, want0);
            if (at >= 0)
                what = "vif0";
        }
        if (!what)
            continue;
        // Counts each failure but prints only the first few. The quadword is -1 when memory agreed
        // and only the registers differ.
        if (failed++ < kDescribed) {
            std::printf("single %d: %s differs (first qword %d): cmd %08x payload %u buffer %zu\n", n, what, at, cmd,
                        bytes, buffer.size());
            printState("before", s);
        }
    }
    return failed;
}

void putWord(Bytes& out, uint32_t v)
{
    const size_t o = out.size();
    out.resize(o + 4);
    std::memcpy(out.data() + o, &v, 4);
}

// A random stream of VIF1 commands (register commands, marks, flushes, VU1
// starts, microprogram uploads, codes no processor knows, unpacks), some with
// the interrupt bit; payload sizes follow the cycle that each STCYCL sets.
Bytes randomStream()
{
    // Sixteen entries, matching the below(16) that picks one; the last four are codes without a
    // command.
    static const uint8_t kRegisterCodes[] = {0x00, 0x02, 0x03, 0x04, 0x06, 0x07, 0x10, 0x11,
                                             0x13, 0x14, 0x15, 0x17, 0x08, 0x12, 0x40, 0x5F};
    Bytes out;
    auto put = [&](uint32_t v) { putWord(out, v); };
    // Follows the cycle register that the processor will have at this point, starting from the
    // same zero. If the two went apart, the unpack payloads would have the wrong length and be
    // read as commands.
    uint32_t cycle = 0;
    for (uint32_t c = 1 + below(10); c > 0; --c) {
        const uint32_t irq = below(8) == 0 ? 0x80000000u : 0;
        switch (below(10)) {
        case 0:
            // Takes only the cycle from a whole random state, so it has the same bias towards
            // small values.
            cycle = randomState().cycle;
            put(irq | 0x01u << 24 | cycle);
            break;
        case 1: put(irq | 0x05u << 24 | below(4)); break;
        case 2:
            put(irq | 0x20u << 24);
            put(rng());
            break;
        case 3:
            put(irq | (below(2) ? 0x30u : 0x31u) << 24);
            for (int j = 0; j < 4; ++j)
                put(below(2) ? rng() : below(16));
            break;
        case 4:
        case 5: put(irq | uint32_t(kRegisterCodes[below(16)]) << 24 | (rng() & 0xFFFFFF)); break;
        case 6: {
            const uint32_t num = 1 + below(4);
            // The address counts 8-byte instructions. 0x7FE and 0x7FF are the last two, so an
            // upload of up to four instructions from there can run past the end of micro memory.
            put(irq | 0x4Au << 24 | num << 16 | (below(8) ? below(0x800) : 0x7FF - below(2)));
            for (uint32_t j = 0; j < 2 * num; ++j)
                put(rng());
            break;
        }
        default: {
            // Replaces NUM with 1 to 8, which keeps a stream of up to ten commands short.
            const uint32_t cmd = (randomUnpack() & ~(0xFFu << 16)) | (1 + below(8)) << 16;
            put(irq | cmd);
            const Bytes payload = randomBytes(referencePayloadBytes(cmd, cycle));
            out.insert(out.end(), payload.begin(), payload.end());
            break;
        }
        }
    }
    return out;
}

// What the processor leaves behind: its registers, the PATH3 mask, VU1
// micro memory and data memory, and the VU1 starts it asked for.
struct ProcessorResult {
    Vif1Registers regs;
    bool path3Masked = false;
    Bytes code, data;
    std::vector<std::array<uint32_t, 4>> starts;  // code, pc, TOP, ITOP
    // Number of MPG uploads. The processor side takes it from the growth of the code generation
    // counter.
    uint64_t uploads = 0;
};


// The stream by the rules: `ends` are the offsets where the pieces end; an
// unpack sees the buffer up to the end of the piece that completes it.
void referenceStream(ProcessorResult& out, const Bytes& stream, const std::vector<size_t>& ends)
{
    // Reads payloads without checking that they are present, so the stream must consist of whole
    // commands, as randomStream makes them.
    Vif1Registers& r = out.regs;
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        const uint32_t word = load32(stream.data() + at);
        const uint32_t code = (word >> 24) & 0x7F, imm = word & 0xFFFF, num = (word >> 16) & 0xFF;
        const uint8_t* payload = stream.data() + at + 4;
        // Recorded before the command is looked at, so unknown codes show up in these registers
        // too.
        r.code = word, r.num = num;
        if (word >> 31)
            r.stat |= 1u << 11;
        size_t size = 0;
        switch (code) {
        case 0x01: r.cycle = imm; break;
        // OFFSET also restarts the double buffer: TOPS goes back to BASE and the buffer bit is
        // cleared.
        case 0x02: r.ofst = imm & 0x3FF, r.tops = r.base, r.stat &= ~(1u << 7); break;
        case 0x03: r.base = imm & 0x3FF; break;
        case 0x04: r.itops = imm & 0x3FF; break;
        case 0x05: r.mode = imm & 3; break;
        case 0x06: out.path3Masked = (imm >> 15) & 1; break;
        case 0x07: r.mark = imm, r.stat |= 1u << 6; break;
        case 0x14:
        case 0x15:
        case 0x17:
            // The order matters: the program gets the old TOPS as TOP, the next TOPS follows from
            // the buffer bit as it still is, and only then does the bit flip. With BASE 0x100 and
            // OFFSET 0x80, two starts see 0x100 and then 0x180.
            r.top = r.tops, r.itop = r.itops;
            r.tops = (r.base + ((r.stat >> 7) & 1 ? 0 : r.ofst)) & 0x3FF;
            r.stat ^= 1u << 7;
            if (code != 0x17)
                out.starts.push_back({code, imm * 8, r.top, r.itop});
            else
                out.starts.push_back({code, 0, r.top, r.itop});
            break;
        case 0x20: r.mask = load32(payload), size = 4; break;
        case 0x30: std::memcpy(r.row, payload, 16), size = 16; break;
        case 0x31: std::memcpy(r.col, payload, 16), size = 16; break;
        case 0x4A:
            size = (num ? num : 256) * 8;
            // An upload that starts behind micro memory is skipped whole and not counted. One that
            // starts inside is cut at the end of memory.
            if (imm * 8 < kVu1MemorySize) {
                std::memcpy(out.code.data() + imm * 8, payload, std::min<size_t>(size, kVu1MemorySize - imm * 8));
                ++out.uploads;
            }
            break;
        default:
            if (code < 0x60)
                break;
            size = referencePayloadBytes(word, r.cycle);
            const size_t done = at + 4 + size;
            // The first piece end at or after the end of this command. The last entry is the size
            // of the stream, so one is found for any whole command.
            const size_t end = *std::lower_bound(ends.begin(), ends.end(), done);
            referenceVif1(out.data.data(), r, word, payload, stream.data() + end);
        }
        at += 4 + size;
    }
}

int stream(int count)
{
    PS2Memory memory;
    if (!memory.initialize()) {
        std::printf("stream: guest memory did not initialise\n");
        // Reports each case as failed, so that a run that could test nothing does not end with
        // success.
        return count;
    }
    ProcessorResult got;
    memory.vu1StartHook = [&](uint32_t pc, uint32_t top, uint32_t itop) {
        // The hook is not told which command started the program, so the code comes from the
        // register, which the processor must have set before the call.
        got.starts.push_back({memory.vif1Regs.code >> 24 & 0x7F, pc, top, itop});
        return 0u;
    };
    memory.vu1ContinueHook = [&](uint32_t top, uint32_t itop) { got.starts.push_back({0x17, 0, top, itop}); };
    int failed = 0;
    for (int n = 0; n < count; ++n) {
        const Bytes words = randomStream();
        std::vector<size_t> ends;
        for (size_t at = 0; at < words.size();) {
            // Pieces are whole words, mostly one to eight and sometimes up to 64, so a command may
            // be spread over several calls.
            at = std::min(words.size(), at + 4 * (1 + (below(3) ? below(8) : below(64))));
            ends.push_back(at);
        }
        ProcessorResult want;
        want.code = randomBytes(kVu1MemorySize);
        want.data = randomBytes(kVu1MemorySize);
        std::memcpy(memory.vu1Code, want.code.data(), kVu1MemorySize);
        std::memcpy(memory.vu1Data, want.data.data(), kVu1MemorySize);
        // The reference sees the stream in one go and uses the cuts only to find where each
        // unpack's buffer ends. The processor below gets the same bytes piece by piece.
        referenceStream(want, words, ends);

        // A failed case may leave registers, a carry or a mask behind, which would spoil the next
        // one.
        memory.vif1Regs = Vif1Registers{};
        memory.vif1Carry.clear();
        memory.path3Masked = false;
        got.starts.clear();
        const uint64_t uploadsBefore = memory.vu1CodeGeneration.load();
        // p is the end of the previous piece; the step expression moves both p and i.
        for (size_t p = 0, i = 0; i < ends.size(); p = ends[i++])
            memory.processVif1Data(words.data() + p, uint32_t(ends[i] - p));
        got.regs = memory.vif1Regs;
        got.path3Masked = memory.path3Masked;
        got.uploads = memory.vu1CodeGeneration.load() - uploadsBefore;
        got.code.assign(memory.vu1Code, memory.vu1Code + kVu1MemorySize);
        got.data.assign(memory.vu1Data, memory.vu1Data + kVu1MemorySize);
        const int at = firstDifference(got.data, want.data);
        // The carry must be empty, since a stream ends with a whole command.
        if (at < 0 && sameRegisters(got.regs, want.regs) && got.path3Masked == want.path3Masked &&
            got.code == want.code && got.starts == want.starts && got.uploads == want.uploads &&
            memory.vif1Carry.empty())
            continue;
        if (failed++ < kDescribed) {
            std::printf("stream %d: differs (first data qword %d, code %s, starts %zu/%zu, uploads %llu/%llu, "
                        "registers %s), %zu pieces, carry %zu:",
                        n, at, got.code == want.code ? "same" : "differs", got.starts.size(), want.starts.size(),
                        (unsigned long long)got.uploads, (unsigned long long)want.uploads,
                        sameRegisters(got.regs, want.regs) ? "same" : "differ", ends.size(), memory.vif1Carry.size());
            // A bar marks each word at which a new piece begins.
            for (size_t i = 0; i < words.size(); i += 4)
                std::printf("%s%08x", std::binary_search(ends.begin(), ends.end(), i) ? " | " : " ",
                            load32(words.data() + i));
            std::printf("\n");
            printState("want", want.regs);
            printState("got", got.regs);
        }
    }
    return failed;
}

// DIRECT and DIRECTHL against a reference of the GIF path rules: random
// streams of DIRECT/DIRECTHL (payloads of random GIF tags and data, so that
// IMAGE data runs past the payload and opens a continuation), MSKPATH3, MARK,
// no-op words, cut into random pieces with PATH3 packets submitted between
// them (all IMAGE or all not, per case), through the batch or the plain
// consumer. The packets the consumer and the GIF packet hook see, the VIF1
// registers and the continuation must match; a VIF1 reset ends each case.
struct GifEvent {
    uint32_t path;
    Bytes data;
    bool operator==(const GifEvent&) const = default;
};

// A model of the GIF path rules for DIRECT and PATH3. The same type also serves as a plain record
// for the tested side, where only the two packet lists are filled.
struct PathReference {
    bool batched = false, masked = false, hookSuppressed = false;
    Vif1Registers regs;
    Bytes carry;
    // PATH3 packets that arrived while the path was masked, oldest first.
    std::vector<Bytes> held;
    struct Pending {
        uint32_t path;
        bool hl, image;
        Bytes data;
    };
    // Packets waiting in the batch, which reach the consumer only on a flush.
    std::vector<Pending> pending;
    std::vector<GifEvent> hooked;
    std::vector<Bytes> consumed;

    void flush()
    {
        // PATH2 goes ahead of waiting PATH3 packets, except that a DIRECTHL packet lets PATH3
        // images go first. The sort is stable, so packets of equal rank keep the order in which
        // they came.
        std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
            if (a.hl == b.hl && a.image == b.image)
                return a.path < b.path;
            if (a.image && b.hl)
                return true;
            if (a.hl && b.image)
                return false;
            return a.path < b.path;
        });
        for (Pending& p : pending)
            consumed.push_back(std::move(p.data));
        pending.clear();
    }

    void pass(uint32_t path, const uint8_t* data, size_t size, bool hl)
    {
        // The hook is called at once, even if the batch holds the packet back, so the hook order
        // can differ from the consumer order. It gets whole quadwords only.
        if (!hookSuppressed)
            hooked.push_back({path, Bytes(data, data + size / 16 * 16)});
        if (batched)
            pending.push_back(
                {path, path == 2 && hl, path == 3 && ((load32(data + 4) >> 26) & 3) == 2, Bytes(data, data + size)});
        else
            consumed.emplace_back(data, data + size);
    }

    void release(bool flushing)
    {
        // Does nothing while the path is masked, so the caller must lower the mask first.
        if (masked || held.empty())
            return;
        for (const Bytes& b : held)
            pass(3, b.data(), b.size(), false);
        held.clear();
        // Flushes once after the last held packet, so that they are sorted together with what was
        // already waiting.
        if (flushing && batched)
            flush();
    }

    void submit(uint32_t path, const uint8_t* data, size_t size, bool flushing, bool hl)
    {
        // Shorter than a GIF tag, so there is no packet to pass on.
        if (size < 16)
            return;
        if (path == 3) {
            // The mask concerns PATH3 alone; PATH2 packets go on to pass() below.
            if (masked) {
                held.emplace_back(data, data + size);
                return;
            }
            // Packets held earlier leave before the new one, which keeps PATH3 in order.
            release(false);
        }
        pass(path, data, size, hl);
        if (batched && flushing)
            flush();
    }

    // The GIF tags of a DIRECT payload: an IMAGE whose data runs past it
    // leaves the missing qwords owed.
    void walkTags(const uint8_t* p, uint32_t size, bool hl)
    {
        for (uint32_t at = 0; at + 16 <= size;) {
            const uint64_t tag = load64(p + at);
            // NREG 0 stands for 16 registers.
            const uint32_t nloop = tag & 0x7FFF, flg = (tag >> 58) & 3, nreg = (tag >> 60) ? uint32_t(tag >> 60) : 16;
            if (flg == 3)
                return;
            // PACKED uses 16 bytes for each register, REGLIST 8 with the total rounded up to a
            // quadword (3 registers take 32 bytes, not 24), and IMAGE 16 for each loop.
            const uint32_t bytes = flg == 0   ? nloop * nreg * 16
                                   : flg == 1 ? (nloop * nreg * 8 + 15) / 16 * 16
                                              : nloop * 16;
            if (at + 16 + bytes > size) {
                if (flg == 2) {
                    // For a payload of two quadwords with an IMAGE tag of NLOOP 5 this is (16 + 80
                    // - 32) / 16 = 4. Data missing from the other formats is not owed.
                    regs.directRemaining = (at + 16 + bytes - size) / 16;
                    regs.directHl = hl;
                }
                return;
            }
            at += 16 + bytes;
        }
    }

    void piece(const uint8_t* data, size_t size)
    {
        if (!size)
            return;
        // The kept bytes go in front of the new ones, so a command that was cut starts again from
        // its first word.
        Bytes buffer = std::move(carry);
        carry.clear();
        buffer.insert(buffer.end(), data, data + size);
        for (size_t p = 0; p + 4 <= buffer.size();) {
            const size_t left = buffer.size() - p;
            // Owed image data comes before any command: as long as some is missing, the stream is
            // not read as command words.
            if (uint32_t& c = regs.directRemaining) {
                if (left < 16)
                    return;
                // Takes the whole quadwords at hand but no more than are owed; the rest waits for
                // the next piece.
                const uint32_t n = std::min<uint32_t>(c, uint32_t(left / 16));
                hooked.push_back({2, Bytes(&buffer[p], &buffer[p] + n * 16)});
                Bytes packet(16);
                // Each part gets a new IMAGE tag with its own length, and EOP is set only on the
                // part that completes the image.
                const uint64_t tag = n | uint64_t(n == c) << 15 | uint64_t(2) << 58;
                std::memcpy(packet.data(), &tag, 8);
                packet.insert(packet.end(), &buffer[p], &buffer[p] + n * 16);
                // The raw data has already been given to the hook, so the packet with the added
                // tag must not be reported a second time.
                hookSuppressed = true;
                submit(2, packet.data(), packet.size(), true, regs.directHl);
                hookSuppressed = false;
                c -= n;
                if (!c)
                    regs.directHl = false;
                p += n * 16;
                continue;
            }
            const uint32_t word = load32(&buffer[p]), code = (word >> 24) & 0x7F, imm = word & 0xFFFF;
            const uint32_t num = (word >> 16) & 0xFF;
            // Owed image data can swallow a DIRECT code, after which its random payload is read as
            // commands. Sizes are therefore needed for commands that the generator never writes on
            // purpose.
            uint32_t payload = 0;
            // IMM 0 stands for 0x10000 quadwords, which is 1 MiB.
            if (code == 0x50 || code == 0x51)
                payload = (imm ? imm : 0x10000) * 16;
            else if (code == 0x20)
                payload = 4;
            else if (code == 0x30 || code == 0x31)
                payload = 16;
            else if (code == 0x4A)
                payload = (num ? num : 256) * 8;
            else if (code >= 0x60)
                payload = referencePayloadBytes(word, regs.cycle);
            // Decided before any register changes: an incomplete command leaves no trace except in
            // the carry.
            if (4 + payload > left) {
                carry.assign(buffer.begin() + p, buffer.end());
                return;
            }
            regs.code = word, regs.num = num;
            if (word >> 31)
                regs.stat |= 1u << 11;
            if (code == 0x06) {
                const bool was = masked;
                masked = (imm >> 15) & 1;
                // Only lowering the mask releases packets; writing 0 to an open path does nothing.
                if (was && !masked)
                    release(true);
            } else if (code == 0x07) {
                regs.mark = imm, regs.stat |= 1u << 6;
            } else if (code == 0x01) {
                regs.cycle = imm;
            } else if (code == 0x02) {
                // BASE, OFFSET and TOPS are not followed here, only the buffer bit, because the
                // status register is compared and they are not.
                regs.stat &= ~(1u << 7);
            } else if (code == 0x14 || code == 0x15 || code == 0x17) {
                regs.stat ^= 1u << 7;
            } else if (code == 0x50 || code == 0x51) {
                // The payload is sent as it stands, even if an image in it is incomplete. The tags
                // are walked afterwards to find out what is still owed.
                submit(2, &buffer[p + 4], payload, true, code == 0x51);
                walkTags(&buffer[p + 4], payload, code == 0x51);
            }
            p += 4 + payload;
        }
    }
};

// Words the processor may read as commands or as image data: no-ops and
// flushes with random fields.
void putFiller(Bytes& out, uint32_t qwords)
{
    static const uint32_t kCodes[] = {0x00, 0x10, 0x11, 0x13};
    for (uint32_t i = 0; i < 4 * qwords; ++i) {
        // Keeps the random interrupt bit, NUM and IMM and replaces only the code. None of the four
        // codes has a payload, so the words cannot swallow what follows when they are read as
        // commands.
        putWord(out, (rng() & 0x80FFFFFFu) | kCodes[below(4)] << 24);
    }
}

Bytes randomGifQwords(uint32_t qwords)
{
    Bytes out = randomBytes(16 * qwords);
    for (uint32_t q = 0; q < qwords; ++q) {
        // About a third of the quadwords become tags. The others stay random, and so does the
        // upper half of a tag.
        if (below(3))
            continue;
        // Loop counts are mostly 0 to 4 but sometimes up to 39, far more than a payload of a few
        // quadwords holds, which makes images run past its end.
        const uint64_t tag = uint64_t(below(4) ? below(5) : below(40)) | uint64_t(below(2)) << 15 |
                             uint64_t(below(4)) << 58 | uint64_t(below(4) ? below(4) : 0) << 60;
        std::memcpy(out.data() + 16 * q, &tag, 8);
    }
    return out;
}

Bytes randomDirectStream()
{
    Bytes out;
    auto put = [&](uint32_t v) { putWord(out, v); };
    for (uint32_t c = 1 + below(8); c > 0; --c) {
        const uint32_t irq = below(8) == 0 ? 0x80000000u : 0;
        switch (below(6)) {
        // Bit 15 alone is the mask; the random bits below it must have no effect.
        case 0: put(irq | 0x06u << 24 | (below(2) ? 0x8000u : 0) | below(0x8000)); break;
        case 1: put(irq | 0x07u << 24 | (rng() & 0xFFFF)); break;
        case 2: putFiller(out, 1); break;
        default: {
            const uint32_t qwords = 1 + below(6);
            put(irq | (below(2) ? 0x51u : 0x50u) << 24 | qwords);
            const Bytes payload = randomGifQwords(qwords);
            out.insert(out.end(), payload.begin(), payload.end());
            // Words behind the payload for an owed image to take. If nothing is owed, they run as
            // commands.
            putFiller(out, below(3) ? below(4) : below(12));
        }
        }
    }
    return out;
}

int direct(int count)
{
    PS2Memory memory;
    if (!memory.initialize()) {
        std::printf("direct: guest memory did not initialise\n");
        return count;
    }
    // Declared outside the loop because the hooks write to it through a reference; each case
    // clears its lists.
    PathReference got;
    GifPacketBatch batch;
    batch.setConsumer([&](const uint8_t* d, uint32_t n) { got.consumed.emplace_back(d, d + n); });
    setGifPacketHook([&](uint32_t path, const uint8_t* d, uint32_t n) {
        got.hooked.push_back({path, Bytes(d, d + n)});
    });
    int failed = 0;
    for (int n = 0; n < count; ++n) {
        PathReference want;
        want.batched = below(2);
        const bool images = below(2);
        const Bytes words = randomDirectStream();
        // Without a batch the processor hands its packets straight to the consumer set in the next
        // line.
        memory.gifPacketBatch = want.batched ? &batch : nullptr;
        memory.gifPacketConsumer = [&](const uint8_t* d, uint32_t k) { got.consumed.emplace_back(d, d + k); };
        // Resets VIF1 through its control register. The lists are cleared only afterwards, because
        // a reset can itself release packets of the previous case.
        memory.writeIORegister(vif_window::kVif1Base + vif_window::kFbrst, 1);
        memory.vif1Regs = Vif1Registers{};
        got.hooked.clear(), got.consumed.clear();
        std::vector<size_t> ends;
        for (size_t p = 0; p < words.size();) {
            const size_t end = std::min(words.size(), p + 4 * (1 + (below(3) ? below(8) : below(40))));
            ends.push_back(end);
            // Both sides advance piece by piece, since the PATH3 packets below must meet the same
            // mask and the same owed data on each.
            want.piece(words.data() + p, end - p);
            memory.processVif1Data(words.data() + p, uint32_t(end - p));
            p = end;
            // One or two PATH3 packets after about a third of the pieces.
            for (uint32_t k = below(3) ? 0 : 1 + below(2); k > 0; --k) {
                Bytes packet = randomGifQwords(1 + below(3));
                uint64_t tag = load64(packet.data());
                // Sets the format of the first tag to IMAGE for an image case and otherwise to 0
                // or 3, since the sort order depends on it.
                tag = (tag & ~(3ull << 58)) | uint64_t(images ? 2 : below(2) * 3) << 58;
                std::memcpy(packet.data(), &tag, 8);
                // Sent without a flush, so in a batch the packet waits until a PATH2 packet or the
                // release of held packets flushes it.
                want.submit(3, packet.data(), packet.size(), false, false);
                memory.submitGifPacket(GifPathId::PATH3, packet.data(), uint32_t(packet.size()), false, false);
            }
        }
        // Copied now because the reset below clears the registers. The packet lists are compared
        // after the reset, when the held and waiting packets have come out.
        const Vif1Registers regs = memory.vif1Regs;
        const bool sameRegs = regs.code == want.regs.code && regs.num == want.regs.num && regs.stat == want.regs.stat &&
                              regs.mark == want.regs.mark && regs.directRemaining == want.regs.directRemaining &&
                              regs.directHl == want.regs.directHl && memory.path3Masked == want.masked &&
                              memory.vif1Carry == want.carry;
        const bool gotMasked = memory.path3Masked;
        const size_t gotCarry = memory.vif1Carry.size();
        // A reset lowers the mask, releasing what it held; the batch is flushed.
        const bool wasMasked = want.masked;
        // The mask is lowered before the release, which would otherwise do nothing.
        want.masked = false;
        if (wasMasked)
            want.release(true);
        memory.writeIORegister(vif_window::kVif1Base + vif_window::kFbrst, 1);
        // Both flushes belong to the if: the comma joins them into one statement.
        if (want.batched)
            want.flush(), batch.flush();
        if (sameRegs && got.hooked == want.hooked && got.consumed == want.consumed)
            continue;
        if (failed++ < kDescribed) {
            std::printf(
                "direct %d: differs (registers %s, %s), hook %zu/%zu, consumer %zu/%zu packets, remaining %u/%u:", n,
                sameRegs ? "same" : "differ", want.batched ? "batch" : "plain", got.hooked.size(), want.hooked.size(),
                got.consumed.size(), want.consumed.size(), regs.directRemaining, want.regs.directRemaining);
            for (size_t i = 0; i < words.size(); i += 4)
                std::printf("%s%08x", std::binary_search(ends.begin(), ends.end(), i) ? " | " : " ",
                            load32(words.data() + i));
            std::printf("\n  want code %08x num %u stat %08x mark %04x mask %d carry %zu\n", want.regs.code,
                        want.regs.num, want.regs.stat, want.regs.mark, int(wasMasked), want.carry.size());
            std::printf("  got code %08x num %u stat %08x mark %04x mask %d carry %zu\n", regs.code, regs.num,
                        regs.stat, regs.mark, int(gotMasked), gotCarry);
            for (const GifEvent& e : want.hooked)
                std::printf("  want hook path %u %zu bytes %08x\n", e.path, e.data.size(), load32(e.data.data()));
            for (const GifEvent& e : got.hooked)
                std::printf("  got hook path %u %zu bytes\n", e.path, e.data.size());
        }
    }
    // The hook refers to a local of this function and must not outlive it.
    setGifPacketHook(nullptr);
    return failed;
}

// The VIF0 processor against a reference of its command table: the random
// VIF1 streams (which hold codes VIF0 stops at) cut into pieces, each piece
// a buffer of its own since VIF0 keeps no carry. The registers, VU0 micro and
// data memory and the upload count must match.
struct Vif0Result {
    Vif0Registers regs;
    Bytes code, data;
    uint64_t uploads = 0;
};

// Runs one buffer. A return drops the rest of it, and the next piece starts with its first word
// read as a command, even if it was cut from the middle of a payload.
void referenceVif0Buffer(Vif0Result& out, const uint8_t* buffer, size_t size)
{
    Vif0Registers& r = out.regs;
    for (size_t at = 0; at + 4 <= size;) {
        const uint32_t word = load32(buffer + at);
        const uint32_t code = (word >> 24) & 0x7F, imm = word & 0xFFFF, num = (word >> 16) & 0xFF;
        const uint8_t* payload = buffer + at + 4;
        const size_t present = size - at - 4;
        // Recorded before the payload is checked. A command that is cut short therefore still
        // shows in the code, NUM and interrupt bits, unlike on VIF1, where it is carried without a
        // trace.
        r.code = word, r.num = num;
        if (word >> 31)
            r.stat |= 1u << 11;
        size_t need = 0;
        switch (code) {
        case 0x00:
        case 0x10:
        case 0x11:
        case 0x13: break;
        case 0x01: r.cycle = imm; break;
        case 0x04: r.itops = imm & 0x3FF; break;
        case 0x05: r.mode = imm & 3; break;
        case 0x07: r.mark = imm, r.stat |= 1u << 6; break;
        case 0x20: need = 4; break;
        case 0x30:
        case 0x31: need = 16; break;
        case 0x4A: need = (num ? num : 256) * 8; break;
        // Any other code below the unpacks ends the buffer, among them the VIF1 commands for
        // double buffering, program starts and DIRECT.
        default:
            if (code < 0x60)
                return;
            need = referencePayloadBytes(word, r.cycle);
        }
        if (present < need)
            return;
        if (code == 0x20)
            r.mask = load32(payload);
        else if (code == 0x30 || code == 0x31)
            std::memcpy(code == 0x30 ? r.row : r.col, payload, 16);
        else if (code == 0x4A) {
            // The address wraps at 4 KiB, so IMM 0x200 uploads to 0, where VIF1 would skip an
            // address past its memory. The copy itself does not wrap: from 0xFF8 only 8 bytes are
            // stored.
            const uint32_t address = (imm * 8) & 0xFF8;
            std::memcpy(out.code.data() + address, payload, std::min<size_t>(need, kVu0MemorySize - address));
            ++out.uploads;
        } else if (code >= 0x60)
            referenceVif0(out.data.data(), r.cycle, r.tops, word, payload, buffer + size);
        at += 4 + need;
    }
}

int vif0(int count)
{
    PS2Memory memory;
    if (!memory.initialize()) {
        std::printf("vif0: guest memory did not initialise\n");
        return count;
    }
    int failed = 0;
    for (int n = 0; n < count; ++n) {
        const Bytes words = randomStream();
        Vif0Result want;
        want.code = randomBytes(kVu0MemorySize);
        want.data = randomBytes(kVu0MemorySize);
        std::memcpy(memory.vu0Code, want.code.data(), kVu0MemorySize);
        std::memcpy(memory.vu0Data, want.data.data(), kVu0MemorySize);
        memory.vif0Regs = Vif0Registers{};
        const uint64_t uploadsBefore = memory.vu0CodeGeneration.load();
        std::vector<size_t> ends;
        for (size_t p = 0; p < words.size();) {
            // Whole words again, mostly up to 16 in a piece. A cut often falls inside a payload,
            // which exercises the stop at missing data.
            const size_t end = std::min(words.size(), p + 4 * (1 + (below(3) ? below(16) : below(64))));
            ends.push_back(end);
            // The reference gets the same single piece as the processor, and its registers and
            // memory carry over to the next one.
            referenceVif0Buffer(want, words.data() + p, end - p);
            memory.processVif0Data(words.data() + p, uint32_t(end - p));
            p = end;
        }
        const Vif0Registers& r = memory.vif0Regs;
        const Vif0Registers& w = want.regs;
        const bool sameRegs = r.stat == w.stat && r.mark == w.mark && r.cycle == w.cycle && r.mode == w.mode &&
                              r.num == w.num && r.mask == w.mask && r.code == w.code && r.itops == w.itops &&
                              r.tops == w.tops && !std::memcmp(r.row, w.row, 16) && !std::memcmp(r.col, w.col, 16);
        const bool sameCode = !std::memcmp(memory.vu0Code, want.code.data(), kVu0MemorySize);
        const bool sameData = !std::memcmp(memory.vu0Data, want.data.data(), kVu0MemorySize);
        // The counter runs on across cases, so only its growth is compared.
        const uint64_t uploads = memory.vu0CodeGeneration.load() - uploadsBefore;
        if (sameRegs && sameCode && sameData && uploads == want.uploads)
            continue;
        if (failed++ < kDescribed) {
            std::printf("vif0 %d: differs (registers %s, code %s, data %s, uploads %llu/%llu):", n,
                        sameRegs ? "same" : "differ", sameCode ? "same" : "differs", sameData ? "same" : "differs",
                        (unsigned long long)uploads, (unsigned long long)want.uploads);
            for (size_t i = 0; i < words.size(); i += 4)
                std::printf("%s%08x", std::binary_search(ends.begin(), ends.end(), i) ? " | " : " ",
                            load32(words.data() + i));
            std::printf("\n  want code %08x num %u stat %08x cycle %04x mask %08x\n  got code %08x num %u stat %08x "
                        "cycle %04x mask %08x\n",
                        w.code, w.num, w.stat, w.cycle, w.mask, r.code, r.num, r.stat, r.cycle, r.mask);
        }
    }
    return failed;
}

}  // namespace

// Runs the chosen families in a fixed order, each with the full count. Exit code 0 means that no
// case differed, 1 that some did, and 2 that the arguments were wrong.
int main(int argc, char** argv)
{
    const std::string family = argc > 1 ? argv[1] : "all";
    const uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1;
    // Text that is not a number gives 0 and so ends in the usage message below. For the seed, 0 is
    // accepted.
    const int count = argc > 3 ? std::atoi(argv[3]) : 2000;
    if ((family != "all" && family != "single" && family != "stream" && family != "direct" && family != "vif0") ||
        count <= 0) {
        std::fprintf(stderr, "usage: vif_unpack_campaign [single|stream|direct|vif0|all] [SEED] [COUNT]\n");
        return 2;
    }
    // Seeded once and not for each family, so a failure seen under "all" comes back only if "all"
    // is run again with the same seed and count.
    rng.seed(seed);
    int failed = 0, cases = 0;
    if (family == "all" || family == "single") {
        const int f = single(count);
        std::printf("single seed %u: %d/%d unlike the reference\n", seed, f, count);
        failed += f, cases += count;
    }
    if (family == "all" || family == "stream") {
        const int f = stream(count);
        std::printf("stream seed %u: %d/%d unlike the reference\n", seed, f, count);
        failed += f, cases += count;
    }
    if (family == "all" || family == "direct") {
        const int f = direct(count);
        std::printf("direct seed %u: %d/%d unlike the reference\n", seed, f, count);
        failed += f, cases += count;
    }
    if (family == "all" || family == "vif0") {
        const int f = vif0(count);
        std::printf("vif0 seed %u: %d/%d unlike the reference\n", seed, f, count);
        failed += f, cases += count;
    }
    std::printf("campaign: %d passed, %d failed\n", cases - failed, failed);
    return failed ? 1 : 0;
}
