/*
 * Feeds hand-built command streams to the VIF1 and VIF0 processors and checks the registers, VU
 * memory, hooks and packets they leave behind. The two differ in how they treat a command that is
 * cut off: VIF1 keeps it in a carry and completes it with the next buffer, while VIF0 drops it.
 * Several tests therefore split a stream in the middle of a payload and look at the state between
 * the halves. A code generation counter shows whether a microprogram upload took place, and how
 * often.
 */
#include "GraphicsFixture.h"

#include "graphics/GraphicsPathStats.h"

using namespace lyr_test;

namespace {

// Hands the bytes straight to the processors, without DMA, so each call is exactly one buffer.
class VifProcessorTest : public GraphicsTest {
protected:
    void vif1(const Bytes& b) { m->processVif1Data(b.data(), uint32_t(b.size())); }
    void vif0(const Bytes& b) { m->processVif0Data(b.data(), uint32_t(b.size())); }
};

}  // namespace

TEST_F(VifProcessorTest, RegisterCommands)
{
    Bytes b;
    put32(b, vifCode(0x01, 0, 0x0402));  // STCYCL
    // One bit more than the field holds: 0x7FF must be stored as 0x3FF. The STMOD value 7 is cut
    // to 3 in the same way.
    put32(b, vifCode(0x03, 0, 0x7FF));   // BASE, 10 bits
    put32(b, vifCode(0x04, 0, 0x123));   // ITOP
    put32(b, vifCode(0x05, 0, 7));       // STMOD
    put32(b, vifCode(0x07, 0, 0xBEEF));  // MARK
    put32(b, vifCode(0x20));             // STMASK
    put32(b, 0xA5A5A5A5);
    put32(b, vifCode(0x30));  // STROW
    for (uint32_t i = 0; i < 4; ++i)
        put32(b, 100 + i);
    put32(b, vifCode(0x40, 0, 0, true));  // not a command: skipped, I bit kept
    // NUM is kept for every command, even a NOP, so this last one decides the 9 checked below.
    put32(b, vifCode(0x00, 9));
    b.push_back(0x55);  // 1 to 3 bytes left over are dropped
    vif1(b);
    const Vif1Registers& r = m->vif1Regs;
    EXPECT_EQ(r.cycle, 0x0402u);
    EXPECT_EQ(r.base, 0x3FFu);
    EXPECT_EQ(r.itops, 0x123u);
    EXPECT_EQ(r.mode, 3u);
    EXPECT_EQ(r.mark, 0xBEEFu);
    EXPECT_EQ(r.mask, 0xA5A5A5A5u);
    EXPECT_EQ(r.row[3], 103u);
    EXPECT_EQ(r.stat & (vif_stat::mrk | vif_stat::intr), vif_stat::mrk | vif_stat::intr);
    EXPECT_EQ(r.num, 9u);
    EXPECT_TRUE(m->vif1Carry.empty());
}

TEST_F(VifProcessorTest, MscalUpdatesTopAndTops)
{
    std::vector<std::array<uint32_t, 3>> starts;
    m->vu1StartHook = [&](uint32_t pc, uint32_t top, uint32_t itop) {
        starts.push_back({pc, top, itop});
        return 0u;
    };
    std::vector<std::array<uint32_t, 2>> continues;
    m->vu1ContinueHook = [&](uint32_t top, uint32_t itop) { continues.push_back({top, itop}); };
    Bytes b;
    put32(b, vifCode(0x03, 0, 0x100));  // BASE
    // The start takes the current TOPS, 0x100, as its TOP. Afterwards TOPS becomes BASE + OFFSET =
    // 0x180 and DBF turns to 1.
    put32(b, vifCode(0x02, 0, 0x80));   // OFFSET: TOPS = BASE, DBF 0
    put32(b, vifCode(0x04, 0, 0x20));   // ITOP
    put32(b, vifCode(0x14, 0, 0x10));   // MSCAL
    vif1(b);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], (std::array<uint32_t, 3>{0x80, 0x100, 0x20}));
    EXPECT_EQ(m->vif1Regs.tops, 0x180u);
    EXPECT_EQ(m->vif1Regs.stat & vif_stat::dbf, vif_stat::dbf);

    b.clear();
    // Each start flips the double buffer: MSCALF gets TOP 0x180 and leaves TOPS at 0x100, then
    // MSCNT gets 0x100 and leaves 0x180. DBF is therefore 1 again at the end.
    put32(b, vifCode(0x15, 0, 0));  // MSCALF
    put32(b, vifCode(0x17));        // MSCNT
    vif1(b);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1][1], 0x180u);
    ASSERT_EQ(continues.size(), 1u);
    EXPECT_EQ(continues[0][0], 0x100u);
    EXPECT_EQ(m->vif1Regs.tops, 0x180u);
    EXPECT_EQ(m->vif1Regs.stat & vif_stat::dbf, vif_stat::dbf);
}

TEST_F(VifProcessorTest, MpgSplitAcrossTransfersRunsOnce)
{
    const uint64_t generation = m->vu1CodeGeneration.load();
    Bytes b;
    put32(b, vifCode(0x4A, 4, 0x10));  // MPG of 32 bytes at 0x80
    for (uint32_t i = 0; i < 8; ++i)
        put32(b, 0x1000 + i);
    put32(b, vifCode(0x07, 0, 5));
    // The first 20 bytes are the command word and four of the eight payload words. The carry must
    // keep all 20, the command word included, and nothing may be uploaded yet.
    const Bytes first(b.begin(), b.begin() + 20), second(b.begin() + 20, b.end());
    vif1(first);
    EXPECT_EQ(m->vu1CodeGeneration.load(), generation);
    EXPECT_EQ(m->vif1Carry.size(), 20u);
    vif1(second);
    EXPECT_EQ(m->vu1CodeGeneration.load(), generation + 1);
    uint32_t last;
    // The last word of the upload, at 0x80 + 28, comes from the second half and shows that both
    // halves were joined.
    std::memcpy(&last, m->vu1Code + 0x80 + 28, 4);
    EXPECT_EQ(last, 0x1007u);
    EXPECT_EQ(m->vif1Regs.mark, 5u);
    EXPECT_TRUE(m->vif1Carry.empty());

    // An MPG past micro memory only skips its payload.
    b.clear();
    // 0x800 * 8 = 0x4000 is the first byte behind the 16 KiB of micro memory.
    put32(b, vifCode(0x4A, 1, 0x800));
    put64(b, 0);
    vif1(b);
    EXPECT_EQ(m->vu1CodeGeneration.load(), generation + 1);
}

TEST_F(VifProcessorTest, DirectContinuationTakesTheRestOfAnImage)
{
    // DIRECT of 2 qwords: an IMAGE tag of NLOOP 5 and one data qword.
    Bytes b;
    // Three NOPs put the DIRECT code in the last word of its quadword, so the payload starts on a
    // quadword boundary.
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, vifCode(0x51, 0, 2));  // DIRECTHL
    // The tag promises five quadwords and only one follows in this payload, so four stay owed.
    put64(b, gifTag(5, true, 2, 0));
    put64(b, 0);
    append(b, Bytes(16, 0xA1));
    vif1(b);
    EXPECT_EQ(m->vif1Regs.directRemaining, 4u);
    ASSERT_EQ(hooked.size(), 1u);

    // The next 64 bytes are image data, not commands (0x60.. would unpack).
    Bytes image(64);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(0x60 + i);
    Bytes more = image;
    put32(more, vifCode(0x07, 0, 0x99));
    vif1(more);
    EXPECT_EQ(m->vif1Regs.directRemaining, 0u);
    EXPECT_FALSE(m->vif1Regs.directHl);
    EXPECT_EQ(m->vif1Regs.mark, 0x99u);
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[1], (RecordedPacket{2, image}));  // the raw data, once
    ASSERT_EQ(device.size(), 2u);
    Bytes expected;
    // The device needs a complete packet, so the continuation gets a tag of its own with NLOOP 4
    // and EOP. The hook sees only the raw 64 bytes.
    put64(expected, gifTag(4, true, 2, 0));
    put64(expected, 0);
    append(expected, image);
    EXPECT_EQ(device[1].data, expected);
}

TEST_F(VifProcessorTest, LargeDirectFedQwordByQwordThroughTheFifo)
{
    // A DIRECT of 65,536 qwords (IMM 0) through the FIFO window, 16 bytes per
    // store: the carry grows until the command is whole.
    const uint32_t qwords = 65536;
    // Twelve zero bytes are three NOPs, and the DIRECT code fills the fourth word.
    Bytes stream(16, 0);
    const uint32_t cmd = vifCode(0x50, 0, 0);
    std::memcpy(stream.data() + 12, &cmd, 4);
    Bytes payload(size_t(qwords) * 16, 0);
    uint64_t tag = gifTag(qwords - 1, true, 2, 0);
    std::memcpy(payload.data(), &tag, 8);
    // Numbers the quadwords modulo 256, so a lost or swapped quadword changes the comparison.
    for (size_t i = 16; i < payload.size(); i += 16)
        payload[i] = uint8_t(i >> 4);
    append(stream, payload);
    for (size_t at = 0; at < stream.size(); at += 16) {
        __m128i q;
        std::memcpy(&q, stream.data() + at, 16);
        m->write128(kVif1Fifo, q);
    }
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].data, payload);
    EXPECT_TRUE(m->vif1Carry.empty());
}

TEST_F(VifProcessorTest, UnpackIntoVu1DataAndItsCarry)
{
    Bytes b;
    put32(b, vifCode(0x01, 0, 0x0101));
    put32(b, vifCode(0x6C, 2, 0x3FF));  // V4-32, two qwords from 0x3FF
    for (uint32_t i = 0; i < 8; ++i)
        put32(b, i + 1);
    // Cuts after 12 bytes: STCYCL, the UNPACK code and the first data word. The unpack has to wait
    // for the other seven words.
    const Bytes first(b.begin(), b.begin() + 12), second(b.begin() + 12, b.end());
    vif1(first);
    vif1(second);
    uint32_t q[4];
    std::memcpy(q, m->vu1Data + 0x3FF0, 16);
    EXPECT_EQ(q[0], 1u);
    // The address wraps after 0x3FF, so the second quadword, holding 5 to 8, lands at the start of
    // memory.
    std::memcpy(q, m->vu1Data, 16);
    EXPECT_EQ(q[3], 8u);
}

TEST_F(VifProcessorTest, Vif0RunsTheRegisterCommandsAndStopsAtAShortPayload)
{
    Bytes b;
    put32(b, vifCode(0x01, 0, 0x0402));  // STCYCL
    put32(b, vifCode(0x04, 0, 0x7FF));   // ITOP, 10 bits
    put32(b, vifCode(0x05, 0, 7));       // STMOD
    put32(b, vifCode(0x07, 0, 0xBEEF));  // MARK
    put32(b, vifCode(0x20));             // STMASK
    put32(b, 0xA5A5A5A5);
    put32(b, vifCode(0x31));  // STCOL
    for (uint32_t i = 0; i < 4; ++i)
        put32(b, 200 + i);
    vif0(b);
    const Vif0Registers& r = m->vif0Regs;
    EXPECT_EQ(r.cycle, 0x0402u);
    EXPECT_EQ(r.itops, 0x3FFu);
    EXPECT_EQ(r.mode, 3u);
    EXPECT_EQ(r.mark, 0xBEEFu);
    EXPECT_NE(r.stat & vif_stat::mrk, 0u);
    EXPECT_EQ(r.mask, 0xA5A5A5A5u);
    EXPECT_EQ(r.col[0], 200u);
    EXPECT_EQ(r.col[3], 203u);

    // A payload cut short ends the buffer without running its command.
    const struct {
        uint32_t code;
        size_t payloadWords;
    } cuts[] = {{0x20, 0}, {0x30, 3}, {0x31, 1}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.code);
        m->vif0Regs = {};
        Bytes c;
        put32(c, vifCode(cut.code));
        for (size_t i = 0; i < cut.payloadWords; ++i)
            put32(c, 7);
        vif0(c);
        EXPECT_EQ(m->vif0Regs.mask, 0u);
        EXPECT_EQ(m->vif0Regs.row[0], 0u);
        EXPECT_EQ(m->vif0Regs.col[0], 0u);
    }
}

TEST_F(VifProcessorTest, Vif0StopsAtCommandsItDoesNotRun)
{
    const uint32_t stops[] = {0x02, 0x03, 0x06, 0x14, 0x15, 0x17, 0x50, 0x51, 0x7Fu & 0x40};
    for (uint32_t code : stops) {
        SCOPED_TRACE(code);
        m->vif0Regs = {};
        Bytes b;
        put32(b, vifCode(0x07, 0, 1));
        put32(b, vifCode(code));
        put32(b, vifCode(0x07, 0, 2));
        vif0(b);
        // The mark before the stop was set and the one after it was not. The stopping command is
        // still recorded in the code register.
        EXPECT_EQ(m->vif0Regs.mark, 1u);
        EXPECT_EQ(m->vif0Regs.code, vifCode(code));
    }

    // MPG into VU0 micro memory, only when the whole payload is there.
    const uint64_t generation = m->vu0CodeGeneration.load();
    Bytes b;
    // The payload is 16 bytes but only 8 fit behind 0xFF8. The rest is dropped and does not wrap
    // to address 0, which must stay zero.
    put32(b, vifCode(0x4A, 2, 0x1FF));  // address 0xFF8: the copy ends at 4 KiB
    for (uint32_t i = 0; i < 4; ++i)
        put32(b, 0x70 + i);
    // One word short: the upload must not happen even in part.
    vif0(Bytes(b.begin(), b.end() - 4));
    EXPECT_EQ(m->vu0CodeGeneration.load(), generation);
    vif0(b);
    EXPECT_EQ(m->vu0CodeGeneration.load(), generation + 1);
    EXPECT_EQ(m->vu0Code[0xFF8], 0x70);
    EXPECT_EQ(m->vu0Code[0], 0);
}

TEST_F(VifProcessorTest, Vif0FromRdramStaysInsideRam)
{
    // Two MARKs in the last eight bytes of RAM.
    const uint32_t end = uint32_t(m->ramSize());
    const uint32_t marks[] = {vifCode(0x07, 0, 1), vifCode(0x07, 0, 2)};
    std::memcpy(m->rdram + end - 8, marks, sizeof(marks));
    const struct {
        uint32_t offset, size, mark;
    } cases[] = {
        {end - 8, 8, 2},
        {end - 8, 4, 1},
        {end - 8, 0xFFFFFFFFu, 2},  // clamped to the end of RAM
        {end - 4, 0x1000, 2},
        {end, 0x1000, 0xAA},        // at the end: nothing runs
        {end + 4, 4, 0xAA},
        {0xFFFFFFFCu, 8, 0xAA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        SCOPED_TRACE(c.size);
        m->vif0Regs = {};
        // A value that neither MARK writes, so finding it afterwards means that nothing ran.
        m->vif0Regs.mark = 0xAA;
        m->processVif0FromRdram(c.offset, c.size);
        EXPECT_EQ(m->vif0Regs.mark, c.mark);
    }

    // Memory that was never set up has no RAM to read.
    const auto bare = std::make_unique<PS2Memory>();
    bare->vif0Regs.mark = 0xAA;
    bare->processVif0FromRdram(0, 0x1000);
    EXPECT_EQ(bare->vif0Regs.mark, 0xAAu);
}
