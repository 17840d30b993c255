// Local-memory transfers through the GS state: uploads in pieces, the size
// cap, flush reasons, readback and local-to-local moves.
#include "GSPsm.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace gsstate;

namespace {

constexpr uint32_t kFormats[] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S, PSM_P_8,  PSM_P_4,  PSM_P_8H,
                                 PSM_P_4HL, PSM_P_4HH, PSM_Z_32, PSM_Z_24, PSM_Z_16, PSM_Z_16S};

// Sets up a host-to-local transfer without sending any pixels. TRXDIR is written last because that
// write starts the transfer with the other three registers as they then stand. The default
// destination (3, 5) lies off the 8-pixel block grid, so the edges of an upload cover only parts
// of blocks.
void Open(GSState& gs, uint32_t psm, uint32_t w, uint32_t h, uint32_t dx = 3, uint32_t dy = 5)
{
    GifStream s;
    // This Bitbltbuf takes the source base, width and format first and the destination's after
    // them, the reverse of gstest::Bitbltbuf.
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x800, 2, psm)}, {kTRXPOS, Trxpos(0, 0, dx, dy)},
          {kTRXREG, Trxreg(w, h)}, {kTRXDIR, 0}});
    gs.TransferGIFPath3(s.Data(), s.Units());
}

// The standard fixes the output of std::mt19937, so a seed gives the same bytes in every run.
std::vector<uint8_t> Image(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

std::vector<uint8_t> Memory(const GSState& gs)
{
    return std::vector<uint8_t>(gs.mem.memoryBase, gs.mem.memoryBase + kGSMemorySize);
}

}  // namespace

TEST(GSStateTransfer, RandomPiecesMatchOnePieceForEveryFormat)
{
    for (uint32_t psm : kFormats) {
        // In PSM_C_32 this size makes 37 * 11 * 4 = 1628 bytes, a multiple of neither 8 nor 16, so
        // the last piece comes out short.
        const uint32_t w = 37, h = 11;
        const int32_t total = GSState::TransferSize(w, h, psm);
        const std::vector<uint8_t> data = Image(static_cast<size_t>(total), psm);
        std::vector<uint8_t> reference;
        {
            RecordingRenderer gs;
            Open(gs, psm, w, h);
            gs.WriteImageData(data.data(), total);
            EXPECT_EQ(gs.transfer.bytesDone, total);
            // Direction 3 means no transfer is active; the state sets it once the last byte has
            // arrived.
            EXPECT_EQ(gs.env.TRXDIR & 3, 3u);
            reference = Memory(gs);
        }
        for (uint32_t seed = 0; seed < 3; seed++) {
            RecordingRenderer gs;
            Open(gs, psm, w, h);
            std::mt19937 rng(seed + psm * 11);
            int32_t at = 0;
            while (at < total) {
                // Pieces of 8 bytes (HWREG) and of 16-byte units, with forced flushes between.
                int32_t n = (rng() % 3 == 0) ? 8 : 16 * static_cast<int32_t>(1 + rng() % 5);
                // The test for 8 follows this cut, so a remainder of exactly 8 bytes goes through
                // HWREG, and a remainder of 4, as at the end of 1628 bytes, goes through
                // WriteImageData.
                n = std::min(n, total - at);
                if (n == 8) {
                    GifStream hw;
                    uint64_t v = 0;
                    std::memcpy(&v, data.data() + at, static_cast<size_t>(n));
                    hw.AD({{kHWREG, v}});
                    gs.TransferGIFPath3(hw.Data(), hw.Units());
                } else {
                    gs.WriteImageData(data.data() + at, n);
                }
                at += n;
                // A flush may fall inside a pixel: 16 bytes of PSM_C_24 are five pixels and one
                // byte of the sixth. That byte has to survive the flush and join the next piece,
                // or memory differs from the reference.
                if (rng() % 4 == 0)
                    gs.FlushPendingTransfer();
            }
            EXPECT_EQ(gs.transfer.bytesDone, total) << GSPsmName(psm);
            // All of local memory is compared, so a write outside the rectangle fails just as a
            // wrong pixel inside it does.
            EXPECT_TRUE(Memory(gs) == reference) << GSPsmName(psm) << " seed " << seed;
        }
    }
}

TEST(GSStateTransfer, SizeCapAndRecordMerges)
{
    // 1024 * 1024 * 4 is exactly the cap of 0x400000 bytes, so one more column changes nothing. At
    // the small end sizes round up: three 4-bit pixels are 12 bits and count as 2 bytes.
    EXPECT_EQ(GSState::TransferSize(1024, 1024, PSM_C_32), 0x400000);
    EXPECT_EQ(GSState::TransferSize(1025, 1024, PSM_C_32), 0x400000);
    EXPECT_EQ(GSState::TransferSize(640, 448, PSM_C_32), 1146880);
    EXPECT_EQ(GSState::TransferSize(2048, 2048, PSM_C_32), 0x400000);
    EXPECT_EQ(GSState::TransferSize(3, 1, PSM_P_4), 2);

    RecordingRenderer gs;
    const std::vector<uint8_t> data = Image(64 * 4, 1);
    Open(gs, PSM_C_32, 8, 8, 0, 0);
    gs.WriteImageData(data.data(), 256);
    // Same buffer and format, and the rectangle starts where the first one ends, so the two
    // records merge into one spanning x 0 to 16.
    Open(gs, PSM_C_32, 8, 8, 8, 0);
    gs.WriteImageData(data.data(), 256);
    ASSERT_EQ(gs.recentTransfers.size(), 1u);
    EXPECT_EQ(gs.recentTransfers[0].rect.x1, 16);
    // A local-to-local move to the same DBP adds its own entry, and an upload after it another.
    GifStream s;
    // Only TRXDIR is written, so the move takes its buffers, position and size from the registers
    // the second Open left behind.
    s.AD({{kTRXDIR, 2}});
    gs.TransferGIFPath3(s.Data(), s.Units());
    Open(gs, PSM_C_32, 8, 8, 0, 8);
    gs.WriteImageData(data.data(), 256);
    // The last upload goes to the same buffer as the first record but is not folded into it,
    // because the move's record lies between them and the order has to be kept.
    ASSERT_EQ(gs.recentTransfers.size(), 3u);
    EXPECT_EQ(gs.recentTransfers[1].kind, 1u);
    EXPECT_EQ(gs.recentTransfers[2].kind, 0u);
}

TEST(GSStateTransfer, FlushReasonsOfUploads)
{
    struct Case {
        const char* name;
        uint32_t dbp;
        uint64_t test;
        uint64_t zbuf;
        int32_t expect;  // 0: no flush
    };
    // Each case aims the upload at one buffer of the queued sprite. The depth buffer starts at
    // 0x100 * 32 = block 0x2000, since ZBUF counts in pages of 32 blocks. The last two cases
    // upload to that same place: with the depth test on, the draw needs the old depth and must go
    // first; with the test off and depth writes masked (bit 32), it can stay queued.
    const Case cases[] = {
        {"texture", 0x3000, 0, 0x100 | (uint64_t{1} << 32), GSFlushUploadOverTexture},
        {"frame", 0, 0, 0x100 | (uint64_t{1} << 32), GSFlushUploadOverFrame},
        {"depth read", 0x100 * 32, 0x10000 | (2 << 17), 0x100, GSFlushUploadOverDepth},
        {"depth untouched", 0x100 * 32, 0, 0x100 | (uint64_t{1} << 32), 0},
    };
    for (const Case& c : cases) {
        RecordingRenderer gs;
        GifStream s;
        BasicSetup(s);
        // Texture at block 0x3000, 64 by 64 texels (sizes are powers of two, 2^6). UV and XYZ2
        // carry four fraction bits, so 0x400 and 1024 both mean 64 and the sprite maps texels to
        // pixels one to one.
        s.AD({{kTEST_1, c.test}, {kZBUF_1, c.zbuf}, {kTEX0_1, 0x3000 | (uint64_t{1} << 14) | (uint64_t{6} << 26) | (uint64_t{6} << 30)},
              {kPRIM, GS_SPRITE | 0x10 | 0x100}, {kUV, 0}, {kXYZ2, Xyz(0, 0, 0)}, {kUV, 0x4000400}, {kXYZ2, Xyz(1024, 1024, 0)}});
        gs.TransferGIFPath3(s.Data(), s.Units());
        // The sprite's two vertices must still be queued here; with nothing pending, no upload
        // could cause a flush.
        ASSERT_EQ(gs.indexQueue->count, 2u) << c.name;
        GifStream t;
        t.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, c.dbp, 1, 0)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(8, 8)}, {kTRXDIR, 0}});
        gs.TransferGIFPath3(t.Data(), t.Units());
        const std::vector<uint8_t> data = Image(256, 3);
        gs.WriteImageData(data.data(), 256);
        if (c.expect) {
            ASSERT_EQ(gs.draws.size(), 1u) << c.name;
            EXPECT_EQ(gs.draws[0].reason, c.expect) << c.name;
        } else {
            EXPECT_TRUE(gs.draws.empty()) << c.name;
        }
    }
}

TEST(GSStateTransfer, Readback)
{
    RecordingRenderer gs;
    // The factor is odd, so the products stay distinct modulo 2^32 and a pixel read from the wrong
    // word shows up.
    for (uint32_t i = 0; i < 64 * 8; i++)
        gs.mem.Words()[i] = i * 2654435761u;
    GifStream s;
    BasicSetup(s);
    s.AD({{kPRIM, GS_SPRITE}, {kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(256, 256, 0)}});
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 10, 0, 0, 0, 0)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(8, 2)}, {kTRXDIR, 1}});
    gs.TransferGIFPath3(s.Data(), s.Units());
    uint8_t out[64];
    // The queued sprite has to be drawn before memory is read, hence the one draw with the
    // download reason. The 8 by 2 rectangle of 32-bit pixels makes 64 bytes, the 4 quadwords
    // fetched below.
    gs.BeginLocalToHostTransfer(out, 64);
    ASSERT_EQ(gs.draws.size(), 1u);
    EXPECT_EQ(gs.draws[0].reason, GSFlushDownloadFifo);
    EXPECT_EQ(gs.transfer.bytesTotal, 64);
    ASSERT_EQ(gs.reads.size(), 1u);
    gs.ReadbackQuadwords(out, 4);
    for (int x = 0; x < 8; x++) {
        uint32_t v;
        std::memcpy(&v, out + 4 * x, 4);
        EXPECT_EQ(v, GSLocalMemory::Format(PSM_C_32).ReadPixel(gs.mem, x, 0, 0, 10));
    }
    EXPECT_EQ(gs.env.TRXDIR & 3, 3u);
    // XDIR 3: nothing is read and the renderer is not asked.
    gs.transfer.bytesTotal = 0;
    // bytesTotal was 64 after the first read; clearing it beforehand shows whether this call sets
    // up a transfer again.
    gs.BeginLocalToHostTransfer(out, 64);
    EXPECT_EQ(gs.reads.size(), 1u);
    EXPECT_EQ(gs.transfer.bytesTotal, 0);
}

TEST(GSStateTransfer, LocalToLocalAgainstPerPixelReference)
{
    const std::pair<uint32_t, uint32_t> pairs[] = {{PSM_C_32, PSM_C_32}, {PSM_C_24, PSM_C_32}, {PSM_C_16, PSM_Z_16},
                                                   {PSM_P_8, PSM_P_8},   {PSM_P_4, PSM_P_4},   {PSM_C_32, PSM_C_16},
                                                   {PSM_P_8H, PSM_C_24}, {PSM_P_4HH, PSM_P_4}};
    for (auto [spsm, dpsm] : pairs) {
        RecordingRenderer gs;
        std::mt19937 rng(spsm * 64 + dpsm);
        for (uint32_t i = 0; i < kGSMemorySize / 4; i += 1)
            gs.mem.Words()[i] = rng();
        const std::vector<uint8_t> before = Memory(gs);
        GifStream s;
        // The destination starts at x = 2045 and is 21 wide, so it wraps at 2048: columns 2045 to
        // 2047, then 0 to 17. Source and destination lie far apart, so the copying order cannot
        // affect the result.
        s.AD({{kBITBLTBUF, Bitbltbuf(0x100, 2, spsm, 0x2000, 2, dpsm)}, {kTRXPOS, Trxpos(3, 7, 2045, 1)},
              {kTRXREG, Trxreg(21, 9)}, {kTRXDIR, 2}});
        gs.TransferGIFPath3(s.Data(), s.Units());
        // The reference: per pixel, on a copy of the memory before.
        RecordingRenderer* dummy = nullptr;
        (void)dummy;
        // The result has to be saved before memory is put back, because the reference loop then
        // runs in the same memory from the same starting contents.
        std::vector<uint8_t> after = Memory(gs);
        std::memcpy(gs.mem.memoryBase, before.data(), kGSMemorySize);
        const GSPixelFormatDesc& sf = GSLocalMemory::Format(spsm);
        const GSPixelFormatDesc& df = GSLocalMemory::Format(dpsm);
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 21; x++)
                df.WritePixel(gs.mem, (2045 + x) & 0x7FF, 1 + y, sf.ReadPixel(gs.mem, 3 + x, 7 + y, 0x100, 2), 0x2000, 2);
        EXPECT_TRUE(Memory(gs) == after) << GSPsmName(spsm) << " to " << GSPsmName(dpsm);
        EXPECT_EQ(gs.env.TRXDIR & 3, 3u);
    }
}

TEST(GSStateTransfer, OverlappingMovesRunInTheSafeDirection)
{
    struct Case {
        uint32_t sx, sy, dx, dy, dir;
    };
    // Bit 1 of dir asks for right-to-left order, bit 0 for bottom-to-top. Moving right by 3 from
    // left to right would overwrite pixel 3 with pixel 0 before pixel 3 is read, so pixel 6 would
    // receive pixel 0 as well.
    const Case cases[] = {{0, 0, 3, 0, 2}, {3, 0, 0, 0, 2}, {0, 0, 3, 0, 0}, {0, 0, 0, 2, 1}, {0, 2, 0, 0, 0},
                          {5, 5, 2, 3, 3}};
    for (const Case& c : cases) {
        RecordingRenderer gs;
        for (uint32_t i = 0; i < 64 * 64; i++)
            gs.mem.Words()[i] = i;
        // A move within one buffer copies what was there, as from a copy of the source.
        std::vector<uint32_t> src;
        const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
        // The source is read before the move, row by row, so pixel (x, y) sits at y * 10 + x, as
        // the check below expects.
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 10; x++)
                src.push_back(f.ReadPixel(gs.mem, static_cast<int>(c.sx) + x, static_cast<int>(c.sy) + y, 0, 1));
        GifStream s;
        s.AD({{kBITBLTBUF, Bitbltbuf(0, 1, 0, 0, 1, 0)}, {kTRXPOS, Trxpos(c.sx, c.sy, c.dx, c.dy, c.dir)},
              {kTRXREG, Trxreg(10, 6)}, {kTRXDIR, 2}});
        gs.TransferGIFPath3(s.Data(), s.Units());
        // Directions the move may choose for itself copy as if from a snapshot
        // when DIR asks for the safe one.
        if ((c.dx > c.sx && (c.dir & 2)) || (c.dx < c.sx) || (c.dy > c.sy && (c.dir & 1)) || c.dy < c.sy) {
            // The case {0, 0, 3, 0, 0} meets none of these conditions: it overlaps to the right
            // without asking for the reverse order, so it is run but its pixels are not compared.
            for (int y = 0; y < 6; y++)
                for (int x = 0; x < 10; x++)
                    EXPECT_EQ(f.ReadPixel(gs.mem, static_cast<int>(c.dx) + x, static_cast<int>(c.dy) + y, 0, 1),
                              src[static_cast<size_t>(y * 10 + x)])
                        << c.sx << "," << c.sy << " -> " << c.dx << "," << c.dy;
        }
    }
}

TEST(GSStateTransfer, LocalToLocalOverTheFrameFlushesWith256)
{
    RecordingRenderer gs;
    GifStream s;
    BasicSetup(s);
    // Draw and move travel in one packet. The sprite is still queued when TRXDIR is written, and
    // the move writes into the frame it covers, so the flush must come before the copy.
    s.AD({{kPRIM, GS_SPRITE}, {kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(256, 256, 0)},
          {kBITBLTBUF, Bitbltbuf(0x3000, 1, 0, 0, 10, 0)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(8, 8)}, {kTRXDIR, 2}});
    gs.TransferGIFPath3(s.Data(), s.Units());
    ASSERT_EQ(gs.draws.size(), 1u);
    EXPECT_EQ(gs.draws[0].reason, GSFlushLocalToLocal);
}
