/*
 * Checks VIF UNPACK by running a table of commands through both vif1Unpack and vif1UnpackGeneral.
 * Each case starts from memory whose words encode their own index and from fixed ROW, COL and TOPS
 * values, so an expected quadword shows whether a word came from the payload, a register or the
 * old contents. The case's check looks at the general form's result, and comparing memory and ROW
 * then extends it to the shortcut form. Separate tests cover payload sizes and the narrower set of
 * formats VIF0 writes.
 */
#include "GraphicsFixture.h"

#include "graphics/VifUnpack.h"

#include <algorithm>
#include <array>
#include <functional>

using namespace lyr_test;

namespace {

using Qword = std::array<uint32_t, 4>;

// The command byte goes to bits 24 to 31, NUM to 16 to 23, FLG to 15, USN to 14 and the address to
// the low ten. V4-32 with NUM 4 at address 8 becomes 0x6C040008. NUM 0 and 256 encode alike.
uint32_t unpackCommand(uint32_t vl, uint32_t vn, uint32_t num, uint32_t addr, bool usn = false, bool flg = false,
                       bool masked = false)
{
    return (0x60u | uint32_t(masked) << 4 | vn << 2 | vl) << 24 | (num & 0xFF) << 16 | uint32_t(flg) << 15 |
           uint32_t(usn) << 14 | (addr & 0x3FF);
}

// Addresses count 16-byte quadwords and wrap at 1024, so the buffer must hold 16 KiB for the whole
// range.
Qword qword(const Bytes& vu, uint32_t address)
{
    Qword q;
    std::memcpy(q.data(), vu.data() + 16 * (address & 0x3FF), 16);
    return q;
}

struct UnpackCase {
    const char* name;
    uint32_t command;
    // CL is the low byte and WL the high one: 0x0402 is CL 2, WL 4, which fills, and 0x0204 is CL
    // 4, WL 2, which skips.
    uint32_t cycle;
    uint32_t mode;
    // Two bits per word, x lowest, and eight bits per row of the write cycle: 0 takes data, 1 ROW,
    // 2 COL and 3 keeps the old word. Cases whose command is not masked leave it 0.
    uint32_t mask;
    // Must be exactly as long as vifUnpackPayloadBytes reports, padding to a whole word included,
    // which is why the V4-5 cases carry a second, zero halfword.
    Bytes payload;
    // Bytes of the buffer that follow the payload (a V3 element may borrow w
    // from them).
    Bytes after;
    std::function<void(const Bytes& vu, const Vif1Registers& regs)> check;
};

Bytes words(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (uint32_t v : values)
        put32(out, v);
    return out;
}

Bytes halves(std::initializer_list<uint16_t> values)
{
    Bytes out;
    for (uint16_t v : values) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

// VU1 data memory with every word set to a value that names its place, so
// kept ("old") values are visible.
Bytes filledVuMemory()
{
    Bytes vu(kVu1MemorySize);
    for (uint32_t i = 0; i < kVu1MemorySize / 4; ++i) {
        const uint32_t v = 0xD0000000u | i;
        std::memcpy(vu.data() + 4 * i, &v, 4);
    }
    return vu;
}

// Mirrors the pattern of filledVuMemory: quadword 5 holds 0xD0000014 to 0xD0000017. The address is
// not wrapped here, so pass one below 0x400.
Qword old(uint32_t address)
{
    return {0xD0000000u | address * 4, 0xD0000000u | (address * 4 + 1), 0xD0000000u | (address * 4 + 2),
            0xD0000000u | (address * 4 + 3)};
}

// Called once per form, because a MODE 2 unpack writes ROW and the second run must not start from
// the first one's result. TOPS 0x40 turns an FLG address of 2 into 0x42.
Vif1Registers registersFor(const UnpackCase& c)
{
    Vif1Registers r;
    r.cycle = c.cycle;
    r.mode = c.mode;
    r.mask = c.mask;
    r.tops = 0x40;
    for (uint32_t j = 0; j < 4; ++j) {
        r.row[j] = 10 + j;
        r.col[j] = 0xC0 + j;
    }
    return r;
}

const UnpackCase kCases[] = {
    {"V4-16 signed", unpackCommand(1, 3, 1, 0), 0x0101, 0, 0, halves({0xFFFF, 1, 0x8000, 0x7FFF}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         EXPECT_EQ(qword(vu, 0), (Qword{0xFFFFFFFFu, 1, 0xFFFF8000u, 0x7FFF}));
     }},
    {"V4-16 unsigned", unpackCommand(1, 3, 1, 0, true), 0x0101, 0, 0, halves({0xFFFF, 1, 0x8000, 0x7FFF}), {},
     [](const Bytes& vu, const Vif1Registers&) { EXPECT_EQ(qword(vu, 0), (Qword{0xFFFF, 1, 0x8000, 0x7FFF})); }},
    {"filling CL 2 WL 4", unpackCommand(0, 3, 4, 8), 0x0402, 0, 0, words({1, 2, 3, 4, 5, 6, 7, 8}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         // Four writes but only two data elements: after CL quadwords the rest of the WL cycle is
         // filled from ROW.
         EXPECT_EQ(qword(vu, 8), (Qword{1, 2, 3, 4}));
         EXPECT_EQ(qword(vu, 9), (Qword{5, 6, 7, 8}));
         EXPECT_EQ(qword(vu, 10), (Qword{10, 11, 12, 13}));
         EXPECT_EQ(qword(vu, 11), (Qword{10, 11, 12, 13}));
     }},
    {"skipping CL 4 WL 2", unpackCommand(0, 0, 4, 8), 0x0204, 0, 0, words({1, 2, 3, 4}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         EXPECT_EQ(qword(vu, 8)[0], 1u);
         EXPECT_EQ(qword(vu, 9)[0], 2u);
         EXPECT_EQ(qword(vu, 10), old(10));
         EXPECT_EQ(qword(vu, 12)[0], 3u);
         EXPECT_EQ(qword(vu, 13)[0], 4u);
     }},
    {"MODE 2 difference", unpackCommand(0, 0, 1, 0), 0x0101, 2, 0, words({5}), {},
     [](const Bytes& vu, const Vif1Registers& r) {
         // S-32 spreads 5 over four words, ROW 10 to 13 is added, and the sums go back into ROW.
         EXPECT_EQ(qword(vu, 0), (Qword{15, 16, 17, 18}));
         EXPECT_EQ(r.row[0], 15u);
         EXPECT_EQ(r.row[3], 18u);
     }},
    {"MODE 1 offset V2-16", unpackCommand(1, 1, 1, 0), 0x0101, 1, 0, halves({0xFFFF, 2}), {},
     [](const Bytes& vu, const Vif1Registers& r) {
         // V2 repeats x and y, giving -1, 2, -1, 2, and adding ROW 10 to 13 yields 9, 13, 11, 15.
         // MODE 1 leaves ROW as it was.
         EXPECT_EQ(qword(vu, 0), (Qword{9, 13, 11, 15}));
         EXPECT_EQ(r.row[0], 10u);
     }},
    {"V3-32 at the buffer's end", unpackCommand(0, 2, 2, 4), 0x0101, 0, 0, words({1, 2, 3, 4, 5, 6}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         // w comes from the word after the element, here the next element's x. The last element
         // has no word behind it, so its w keeps the old value.
         EXPECT_EQ(qword(vu, 4), (Qword{1, 2, 3, 4}));
         EXPECT_EQ(qword(vu, 5), (Qword{4, 5, 6, old(5)[3]}));
     }},
    {"V3-32 borrows w from the next command", unpackCommand(0, 2, 1, 4), 0x0101, 0, 0, words({1, 2, 3}),
     words({0x77}),
     [](const Bytes& vu, const Vif1Registers&) { EXPECT_EQ(qword(vu, 4), (Qword{1, 2, 3, 0x77})); }},
    {"V3-32 filling at the buffer's end", unpackCommand(0, 2, 3, 4), 0x0201, 0, 0, words({1, 2, 3, 4, 5, 6}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         // Quadword 5 consumes no payload, so w of quadword 4 still comes from the next element,
         // the 4 that also starts quadword 6.
         EXPECT_EQ(qword(vu, 4), (Qword{1, 2, 3, 4}));
         EXPECT_EQ(qword(vu, 5), (Qword{10, 11, 12, 13}));
         EXPECT_EQ(qword(vu, 6), (Qword{4, 5, 6, old(6)[3]}));
     }},
    {"V4-32 with CL = WL in one run", unpackCommand(0, 3, 3, 0x20), 0x0404, 0, 0,
     words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         EXPECT_EQ(qword(vu, 0x20), (Qword{1, 2, 3, 4}));
         EXPECT_EQ(qword(vu, 0x22), (Qword{9, 10, 11, 12}));
         EXPECT_EQ(qword(vu, 0x23), old(0x23));
     }},
    {"ADDR wraps", unpackCommand(0, 3, 2, 0x3FF), 0x0101, 0, 0, words({1, 2, 3, 4, 5, 6, 7, 8}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         EXPECT_EQ(qword(vu, 0x3FF), (Qword{1, 2, 3, 4}));
         EXPECT_EQ(qword(vu, 0), (Qword{5, 6, 7, 8}));
     }},
    {"FLG adds TOPS", unpackCommand(0, 1, 1, 2, false, true), 0x0101, 0, 0, words({7, 8}), {},
     [](const Bytes& vu, const Vif1Registers&) { EXPECT_EQ(qword(vu, 0x42), (Qword{7, 8, 7, 8})); }},
    {"V4-5 fields stay unscaled", unpackCommand(3, 3, 1, 0), 0x0101, 0, 0, halves({0x8421, 0}), {},
     [](const Bytes& vu, const Vif1Registers&) { EXPECT_EQ(qword(vu, 0), (Qword{1, 1, 1, 1})); }},
    {"V4-5 takes no ROW", unpackCommand(3, 3, 1, 0), 0x0101, 1, 0, halves({0x7FFF, 0}), {},
     [](const Bytes& vu, const Vif1Registers&) { EXPECT_EQ(qword(vu, 0), (Qword{0x1F, 0x1F, 0x1F, 0})); }},
    {"mask selects data, ROW, COL, old", unpackCommand(0, 3, 1, 0, false, false, true), 0x0101, 0, 0xE4,
     words({1, 2, 3, 4}), {},
     [](const Bytes& vu, const Vif1Registers&) { EXPECT_EQ(qword(vu, 0), (Qword{1, 11, 0xC0, old(0)[3]})); }},
    {"masked fill keeps a write-protected qword", unpackCommand(0, 0, 2, 0, false, false, true), 0x0201, 0,
     0xFF00, words({9}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         // The mask's second byte serves the second write of the cycle; its keep selection wins
         // even over the ROW fill.
         EXPECT_EQ(qword(vu, 0), (Qword{9, 9, 9, 9}));
         EXPECT_EQ(qword(vu, 1), old(1));  // row 1 all selection 3
     }},
    {"S-8 signed", unpackCommand(2, 0, 2, 0), 0x0101, 0, 0, Bytes{0x80, 0x7F, 0, 0}, {},
     [](const Bytes& vu, const Vif1Registers&) {
         EXPECT_EQ(qword(vu, 0)[0], 0xFFFFFF80u);
         EXPECT_EQ(qword(vu, 1)[3], 0x7Fu);
     }},
    {"V3-8 unsigned", unpackCommand(2, 2, 1, 0, true), 0x0101, 0, 0, Bytes{0x80, 0x81, 0x82, 0x83}, {},
     [](const Bytes& vu, const Vif1Registers&) { EXPECT_EQ(qword(vu, 0), (Qword{0x80, 0x81, 0x82, 0x83})); }},
    {"masked V4-8", unpackCommand(2, 3, 2, 0, false, false, true), 0x0202, 0, 0x55, Bytes{1, 2, 3, 4, 5, 6, 7, 8},
     {},
     [](const Bytes& vu, const Vif1Registers&) {
         // Row 0 selects ROW four times, yet its element is still consumed, so row 1 starts at
         // byte value 5.
         EXPECT_EQ(qword(vu, 0), (Qword{10, 11, 12, 13}));
         EXPECT_EQ(qword(vu, 1), (Qword{5, 6, 7, 8}));
     }},
    {"invalid format copies raw bytes", unpackCommand(3, 1, 1, 0), 0x0101, 0, 0, Bytes{1, 2, 3, 4}, {},
     [](const Bytes& vu, const Vif1Registers&) {
         EXPECT_EQ(qword(vu, 0)[0], 0x04030201u);
         EXPECT_EQ(qword(vu, 0)[1], old(0)[1]);
     }},
    {"V4-16 filling CL 1 WL 3", unpackCommand(1, 3, 5, 0), 0x0301, 0, 0, halves({1, 2, 3, 4, 5, 6, 7, 8}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         EXPECT_EQ(qword(vu, 0), (Qword{1, 2, 3, 4}));
         EXPECT_EQ(qword(vu, 1), (Qword{10, 11, 12, 13}));
         EXPECT_EQ(qword(vu, 3), (Qword{5, 6, 7, 8}));
         EXPECT_EQ(qword(vu, 4), (Qword{10, 11, 12, 13}));
     }},
    {"V2-32 skipping CL 3 WL 1", unpackCommand(0, 1, 3, 0), 0x0103, 3, 0, words({1, 2, 3, 4, 5, 6}), {},
     [](const Bytes& vu, const Vif1Registers&) {
         EXPECT_EQ(qword(vu, 0), (Qword{1, 2, 1, 2}));
         EXPECT_EQ(qword(vu, 3), (Qword{3, 4, 3, 4}));
         EXPECT_EQ(qword(vu, 6), (Qword{5, 6, 5, 6}));
     }},
};

}  // namespace

TEST(VifUnpack, PayloadSizes)
{
    EXPECT_EQ(vifUnpackPayloadBytes(unpackCommand(0, 3, 4, 0), 0x0402), 32u);   // filling reads 2
    EXPECT_EQ(vifUnpackPayloadBytes(unpackCommand(0, 0, 4, 0), 0x0204), 16u);   // skipping reads 4
    EXPECT_EQ(vifUnpackPayloadBytes(unpackCommand(2, 0, 3, 0), 0x0101), 4u);    // 3 bytes rounded up
    EXPECT_EQ(vifUnpackPayloadBytes(unpackCommand(0, 3, 0, 0), 0x0101), 4096u); // NUM 0 is 256
    EXPECT_EQ(vifUnpackPayloadBytes(unpackCommand(3, 3, 3, 0), 0), 8u);         // V4-5, CL 0 and WL 0 act as 1
}

TEST(VifUnpack, CasesMatchTheRulesAndTheShortcutsMatchTheGeneralForm)
{
    for (const UnpackCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes buffer = c.payload;
        ASSERT_EQ(buffer.size(), vifUnpackPayloadBytes(c.command, c.cycle));
        append(buffer, c.after);
        // Taken after the append, which may move the buffer's storage.
        const uint8_t* end = buffer.data() + buffer.size();

        Bytes fast = filledVuMemory();
        Vif1Registers fastRegs = registersFor(c);
        vif1Unpack(fast.data(), fastRegs, c.command, buffer.data(), end);

        Bytes general = filledVuMemory();
        Vif1Registers generalRegs = registersFor(c);
        vif1UnpackGeneral(general.data(), generalRegs, c.command, buffer.data(), end);

        c.check(general, generalRegs);
        // Comparing to a bool keeps a mismatch from printing both memories in full.
        EXPECT_TRUE(fast == general) << "the shortcut form differs";
        EXPECT_EQ(std::memcmp(fastRegs.row, generalRegs.row, 16), 0);
    }
}

// The three unpacks share one memory filled with 0xEE, so the final count sums up the test: just
// the 12 bytes of the V3-32 payload changed, none of them being 0xEE itself. Address 0x100 is byte
// 4096, the first one beyond VU0 data memory.
TEST(VifUnpack, Vif0WritesOnlyThe32BitFormats)
{
    Bytes vu0(kVu0MemorySize, 0xEE);
    Vif0Registers r;
    r.cycle = 0x0101;
    const Bytes v3 = words({1, 2, 3});
    vif0Unpack(vu0.data(), r, unpackCommand(0, 2, 1, 2), v3.data(), v3.data() + v3.size());
    uint32_t q[4];
    std::memcpy(q, vu0.data() + 32, 16);
    EXPECT_EQ(q[2], 3u);
    EXPECT_EQ(q[3], 0xEEEEEEEEu);  // no 16 bytes left for w
    const Bytes v16 = halves({1, 2, 3, 4});
    vif0Unpack(vu0.data(), r, unpackCommand(1, 3, 1, 0), v16.data(), v16.data() + v16.size());
    EXPECT_EQ(vu0[0], 0xEE);
    // Past 4 KiB the qword is skipped.
    const Bytes v4 = words({1, 2, 3, 4});
    vif0Unpack(vu0.data(), r, unpackCommand(0, 3, 1, 0x100), v4.data(), v4.data() + v4.size());
    EXPECT_EQ(std::count(vu0.begin(), vu0.end(), 0xEE), ptrdiff_t(kVu0MemorySize - 12));
}
