// Host-to-local writers and the local-to-host reader: the block routes against
// the pixel route, round trips, and the documented positions.
#include "GSTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gstest;

namespace {

// The size of a pixel in the host's data, which can differ from its size in memory: the 4-bit
// formats kept in the high bits of a word still travel as 4 bits.
int TransferBits(uint32_t psm) { return GSLocalMemory::Format(psm).transferBpp; }

// Bytes of w x h pixels as the host sends them (4-bit: one nibble stream).
int TransferBytes(uint32_t psm, int w, int h) { return (w * h * TransferBits(psm) + 7) / 8; }

// The bytes come from the caller's generator, so each call moves its sequence on. Adding or
// removing a draw anywhere changes all later trials of that test.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, int n)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (uint8_t& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Cuts n bytes into runs that end on pixel boundaries (whole bytes for 4-bit).
std::vector<int> RandomPieces(std::mt19937& rng, uint32_t psm, int n, bool whole)
{
    // Four bits divided by 8 would give 0, so the unit is held at one byte, which is two 4-bit
    // pixels. For 24-bit formats it is 3 bytes.
    const int unit = std::max(1, TransferBits(psm) / 8);
    std::vector<int> pieces;
    if (whole) {
        pieces.push_back(n);
        return pieces;
    }
    int left = n;
    while (left > 0) {
        // Every piece has at least one unit and at most what is left, so the loop ends and the
        // pieces add up to exactly n.
        int piece = std::min(left, unit * (1 + static_cast<int>(rng() % 700)));
        // About one piece in four is cut to 16 units, so short runs turn up often among the long
        // ones.
        if (rng() % 4 == 0)
            piece = std::min(left, 16 * unit);
        pieces.push_back(piece);
        left -= piece;
    }
    return pieces;
}

// The three registers that describe one transfer, kept together so that both routes are given
// identical ones.
struct Transfer {
    BITBLTBUFRegister bitbltbuf;
    TRXPOSRegister trxpos;
    TRXREGRegister trxreg;
};

using Writer = void (*)(GSLocalMemory&, int&, int&, const uint8_t*, int, const BITBLTBUFRegister&,
                        const TRXPOSRegister&, const TRXREGRegister&);

void RunPieces(Writer w, const Transfer& t, const std::vector<uint8_t>& data, const std::vector<int>& pieces,
               int& tx, int& ty)
{
    // The running position starts at the destination corner and is then owned by the writer, which
    // moves it on through the references. The next piece has to continue from there, and the
    // caller gets the final position for comparison.
    tx = static_cast<int>(t.trxpos.DSAX);
    ty = static_cast<int>(t.trxpos.DSAY);
    size_t at = 0;
    for (int piece : pieces) {
        w(Memory(), tx, ty, data.data() + at, piece, t.bitbltbuf, t.trxpos, t.trxreg);
        at += static_cast<size_t>(piece);
    }
}

}  // namespace

// Each random transfer runs twice from the same memory contents, first through the format's own
// writer and then pixel by pixel. The whole memory is compared, so a stray write far from the
// rectangle is found too, and so are the final positions.
TEST(GSImageWriter, BlockRoutesStoreWhatThePixelRouteStores)
{
    GSLocalMemory& mem = Memory();
    std::mt19937 rng(1234);
    FillRandom(mem, 99);
    const std::vector<uint8_t> before = Snapshot(mem);
    for (uint32_t psm : kValidPsms) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        for (int trial = 0; trial < 60; trial++) {
            const int bw = d.blockSize[0], bh = d.blockSize[1];
            // The trial number picks one of five shapes in turn, so 60 trials give each shape 12
            // times per format.
            const int kind = trial % 5;
            int dsax, rrw;
            uint32_t dbw = 1 + rng() % 40;
            switch (kind) {
            case 0: dsax = bw * static_cast<int>(rng() % 8); rrw = bw * (1 + static_cast<int>(rng() % 8)); break;
            case 1: dsax = static_cast<int>(rng() % 200); rrw = 1 + static_cast<int>(rng() % 300); break;
            case 2:  // across x = 2048
                // The row starts one to four blocks before 2048 and is two to seven blocks wide.
                // With blocks 8 wide, a start of 2040 and a width of 16 run to 2056.
                dsax = 2048 - bw * static_cast<int>(1 + rng() % 4);
                rrw = bw * static_cast<int>(2 + rng() % 6);
                break;
            case 3: dsax = static_cast<int>(rng() % 2048); rrw = 1 + static_cast<int>(rng() % 4095); break;
            default:  // wider than its buffer: rows of pages overlap the next ones
                dsax = static_cast<int>(rng() % 100);
                rrw = 1 + static_cast<int>(rng() % 300);
                // Buffer widths from 0 to 3 are meant, 0 included, while the row can be up to 300
                // pixels wide. Rows can then overwrite each other, so the result depends on the
                // order in which pixels are stored.
                dbw = rng() % 4;
                break;
            }
            // In six of every eight trials the start and width are made even, so rows begin and
            // end on whole bytes. The other two keep odd values, which put pixels of two rows into
            // one byte.
            if (psm == PSM_P_4 && trial % 8 < 6) {
                dsax &= ~1;
                rrw = std::max(2, rrw & ~1);
            }
            // Kind 0 is whole block rows from a block-row boundary, the others ragged;
            // kind 4 spans several page rows.
            int rrh = kind == 0 ? bh * static_cast<int>(1 + rng() % 3)
                                : 1 + static_cast<int>(rng() % (kind == 3 ? 3 : 3 * bh));
            // This replaces the height drawn above. It is at least one block high, which the
            // rounding further down relies on.
            if (kind == 4)
                rrh = bh + static_cast<int>(rng() % (3 * d.pageSize[1]));
            int dsay = (kind == 0 || trial % 3 == 0) ? bh * static_cast<int>(rng() % 4)
                                                      : static_cast<int>(rng() % 100);
            if (kind == 4 && (trial / 10) % 2 == 0) {  // whole blocks, for the whole-block members too
                // The masks work because block sizes are powers of two. The width could be rounded
                // down to 0 and is therefore raised to one block again; the height cannot, since
                // it starts at a block height or more.
                dsax &= ~(bw - 1);
                rrw = std::max(bw, rrw & ~(bw - 1));
                dsay &= ~(bh - 1);
                rrh &= ~(bh - 1);
            }
            // Mind the argument order: Bitbltbuf takes the destination's base, width and format
            // first, while Trxpos takes the destination's x and y last.
            Transfer t{Bitbltbuf(rng() % 16384, dbw, psm, 0, 0, 0), Trxpos(0, 0, dsax, dsay), Trxreg(rrw, rrh)};
            const std::vector<uint8_t> data = RandomBytes(rng, TransferBytes(psm, rrw, rrh));
            // Every kind both in one run and in pieces.
            const std::vector<int> pieces = RandomPieces(rng, psm, static_cast<int>(data.size()), (trial / 5) % 2 == 0);

            int fx, fy, px, py;
            RunPieces(d.WriteImage, t, data, pieces, fx, fy);
            // The result of the first route is copied out before memory is put back, so that the
            // second route starts from the same bytes.
            const std::vector<uint8_t> fast = Snapshot(mem);
            Restore(mem, before);
            RunPieces(GSLocalMemory::WriteImagePixels, t, data, pieces, px, py);
            const bool same = std::memcmp(fast.data(), mem.memoryBase, kGSMemorySize) == 0;
            // Memory is restored before the check, because a failed ASSERT leaves the function at
            // once and would otherwise leave the shared memory changed.
            Restore(mem, before);
            ASSERT_TRUE(same) << GSPsmName(psm) << " trial " << trial << " dsax " << dsax << " rrw " << rrw
                              << " rrh " << rrh << " dsay " << dsay << " pieces " << pieces.size();
            ASSERT_EQ(fx, px) << GSPsmName(psm) << " trial " << trial;
            ASSERT_EQ(fy, py) << GSPsmName(psm) << " trial " << trial;
        }
    }
}

// The block test only shows that two routes agree. Here the expected pixel is put together from
// the host bytes by hand and compared with ReadPixel, so an error common to both routes is found.
TEST(GSImageWriter, PixelRouteStoresAtThePixelIndex)
{
    GSLocalMemory& mem = Memory();
    std::mt19937 rng(5);
    for (uint32_t psm : kValidPsms) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        FillRandom(mem, psm);
        // The corner (13, 9) keeps the rectangle off block boundaries. The width is even, so each
        // 4-bit row fills whole bytes.
        const int w = 24, h = 5, x0 = 13, y0 = 9;
        const std::vector<uint8_t> data = RandomBytes(rng, TransferBytes(psm, w, h));
        Transfer t{Bitbltbuf(300, 3, psm, 0, 0, 0), Trxpos(0, 0, x0, y0), Trxreg(w, h)};
        int tx = x0, ty = y0;
        d.WriteImage(mem, tx, ty, data.data(), static_cast<int>(data.size()), t.bitbltbuf, t.trxpos, t.trxreg);
        const int bits = d.transferBpp;
        for (int k = 0; k < w * h; k++) {
            uint32_t want = 0;
            // For 4-bit data the low nibble is the earlier pixel: a byte 0x21 holds 1, then 2.
            // Wider pixels have their lowest byte first, so 24-bit pixel k is made of bytes 3k to
            // 3k + 2.
            if (bits == 4)
                want = (data[k / 2] >> (4 * (k & 1))) & 0xF;
            else
                for (int b = 0; b < bits / 8; b++)
                    want |= static_cast<uint32_t>(data[static_cast<size_t>(k * bits / 8 + b)]) << (8 * b);
            ASSERT_EQ(d.ReadPixel(mem, x0 + k % w, y0 + k / w, 300, 3), want) << GSPsmName(psm) << " pixel " << k;
        }
    }
}

TEST(GSImageWriter, RoundTripsThroughTheReader)
{
    GSLocalMemory& mem = Memory();
    std::mt19937 rng(77);
    for (uint32_t psm : kValidPsms) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        for (int trial = 0; trial < 4; trial++) {
            FillRandom(mem, 1000 + psm * 4 + trial);
            // Even trials are block-column aligned, so whole column rows are read.
            const bool aligned = trial % 2 == 0;
            // Widths are even in both cases, since the reader pads odd 4-bit rows to whole bytes
            // and the streams would not match. The rectangle ends before x = 4 * 64 = 256, so no
            // row runs over into another one of the same buffer.
            const int w = aligned ? 32 * (1 + static_cast<int>(rng() % 4)) : 2 * (5 + static_cast<int>(rng() % 60));
            const int h = 1 + static_cast<int>(rng() % 40);
            const int x0 = aligned ? 32 * static_cast<int>(rng() % 4) : 2 * static_cast<int>(rng() % 50);
            const int y0 = static_cast<int>(rng() % 50);
            const uint32_t bp = rng() % 16384, bw = 4;
            const std::vector<uint8_t> image = RandomBytes(rng, TransferBytes(psm, w, h));
            // Source and destination are given the same base, width, format and corner, so one set
            // of registers serves both the write and the read back.
            const BITBLTBUFRegister b = Bitbltbuf(bp, bw, psm, bp, bw, psm);
            const TRXPOSRegister p = Trxpos(x0, y0, x0, y0);
            const TRXREGRegister r = Trxreg(w, h);
            int tx = x0, ty = y0;
            d.WriteImage(mem, tx, ty, image.data(), static_cast<int>(image.size()), b, p, r);
            // A finished image leaves x at the left edge and y one past the last row.
            EXPECT_EQ(tx, x0);
            EXPECT_EQ(ty, y0 + h);

            // The fill makes bytes that the reader skips show up in the comparison with the image.
            std::vector<uint8_t> back(image.size(), 0xEE);
            tx = x0;
            ty = y0;
            size_t at = 0;
            const int unit = std::max(1, d.transferBpp / 8);
            while (at < back.size()) {
                // Unaligned trials read at most 90 units at a time, so many reads stop and resume
                // inside a row. Aligned ones take up to 4096, enough to cover many rows in one
                // call.
                const int most = aligned ? 4096 : 90;
                const int piece =
                    std::min<int>(static_cast<int>(back.size() - at), unit * (1 + static_cast<int>(rng() % most)));
                // The reader moves tx and ty on through the references, as the writer does, so
                // each call carries on where the last one stopped.
                GSLocalMemory::ReadImageRoutine(mem, tx, ty, back.data() + at, piece, b, p, r);
                at += static_cast<size_t>(piece);
            }
            EXPECT_EQ(back, image) << GSPsmName(psm) << " trial " << trial;
            EXPECT_EQ(ty, y0 + h) << GSPsmName(psm);
        }
    }
}

TEST(GSImageWriter, DocumentedPositions)
{
    GSLocalMemory& mem = Memory();
    std::mt19937 rng(3);
    const std::vector<uint8_t> data = RandomBytes(rng, 40 * 8 * 4);
    const BITBLTBUFRegister b = Bitbltbuf(0, 1, PSM_C_32, 0, 0, 0);
    const TRXPOSRegister p = Trxpos(0, 0, 3, 0);
    const TRXREGRegister r = Trxreg(40, 8);
    const GSPixelFormatDesc& c32 = GSLocalMemory::Format(PSM_C_32);
    int tx = 3, ty = 0;
    // All 40 x 8 pixels arrive in one call, so the position returns to column 3 and ends on row 8.
    c32.WriteImage(mem, tx, ty, data.data(), static_cast<int>(data.size()), b, p, r);
    EXPECT_EQ(tx, 3);
    EXPECT_EQ(ty, 8);
    tx = 3;
    ty = 0;
    // 16 bytes are four 32-bit pixels, so x goes from 3 to 7 and the row is not finished.
    c32.WriteImage(mem, tx, ty, data.data(), 16, b, p, r);
    EXPECT_EQ(tx, 7);
    EXPECT_EQ(ty, 0);

    // Incomplete pixels are dropped: 16 bytes of C_24 are 5 pixels, 1 byte of C_16 none.
    tx = 8;
    ty = 0;
    GSLocalMemory::Format(PSM_C_24).WriteImage(mem, tx, ty, data.data(), 16, Bitbltbuf(0, 1, PSM_C_24, 0, 0, 0),
                                               Trxpos(0, 0, 8, 0), Trxreg(16, 8));
    // The five whole pixels move x from 8 to 13; the sixteenth byte belongs to no complete pixel.
    EXPECT_EQ(tx, 13);
    tx = 0;
    ty = 0;
    GSLocalMemory::Format(PSM_C_16).WriteImage(mem, tx, ty, data.data(), 1, Bitbltbuf(0, 1, PSM_C_16, 0, 0, 0),
                                               Trxpos(0, 0, 0, 0), Trxreg(16, 8));
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(ty, 0);

    // RRW 0 writes nothing and keeps the position, whatever the length.
    const std::vector<uint8_t> before = Snapshot(mem);
    // Memory is not restored between the formats, so the single comparison after the loop covers
    // all of them.
    for (uint32_t psm : kValidPsms) {
        tx = 5;
        ty = 6;
        GSLocalMemory::Format(psm).WriteImage(mem, tx, ty, data.data(), 256, Bitbltbuf(0, 1, psm, 0, 0, 0),
                                              Trxpos(0, 0, 5, 6), Trxreg(0, 8));
        EXPECT_EQ(tx, 5);
        EXPECT_EQ(ty, 6);
    }
    EXPECT_EQ(std::memcmp(before.data(), mem.memoryBase, kGSMemorySize), 0);
}

TEST(GSImageWriter, OddWidthFourBitRowsAreOneNibbleStream)
{
    GSLocalMemory& mem = Memory();
    // Read low nibble first, the bytes give 1, 2, 3 and so on up to 9, then 0xA. Pixel k must
    // therefore hold k + 1, and 0xA is the padding after the ninth pixel.
    const uint8_t data[] = {0x21, 0x43, 0x65, 0x87, 0xA9};
    for (uint32_t psm : {PSM_P_4, PSM_P_4HL, PSM_P_4HH}) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        const BITBLTBUFRegister b = Bitbltbuf(0, 2, psm, 0, 0, 0);
        const TRXPOSRegister p = Trxpos(0, 0, 0, 0);
        // 3 x 2 pixels in 3 bytes, whole and in two runs; 3 x 3 pixels in 5 bytes,
        // whose last high nibble is padding that stays off the row below.
        struct Case {
            int rrh;
            std::vector<int> pieces;
        };
        // With rows of three pixels, the second byte, 0x43, ends the first row with 3 and begins
        // the second with 4. The cut after one byte leaves x at 2, so the next call has to pick up
        // inside a row.
        const Case cases[] = {{2, {3}}, {2, {1, 2}}, {3, {5}}, {3, {2, 3}}};
        for (const Case& c : cases) {
            // Clearing makes an untouched pixel read as 0, which the check on the row below the
            // rectangle needs.
            std::memset(mem.memoryBase, 0, 64 * 1024);
            int tx = 0, ty = 0, at = 0;
            for (int piece : c.pieces) {
                d.WriteImage(mem, tx, ty, data + at, piece, b, p, Trxreg(3, c.rrh));
                at += piece;
            }
            for (int k = 0; k < 3 * c.rrh; k++)
                EXPECT_EQ(d.ReadPixel(mem, k % 3, k / 3, 0, 2), static_cast<uint32_t>(k + 1)) << GSPsmName(psm);
            // With three rows, a writer that stored the padding nibble would leave 0xA here.
            EXPECT_EQ(d.ReadPixel(mem, 0, c.rrh, 0, 2), 0u) << GSPsmName(psm) << " rows " << c.rrh;
            EXPECT_EQ(tx, 0) << GSPsmName(psm);
            EXPECT_EQ(ty, c.rrh) << GSPsmName(psm);
        }
    }
}

TEST(GSImageWriter, FormatsWithoutPackingWriteOnlyWholeRowsAsC32)
{
    GSLocalMemory& mem = Memory();
    std::mt19937 rng(11);
    // Three full rows of 16 pixels at 4 bytes each, and 8 bytes more, which are two pixels of a
    // fourth row.
    const std::vector<uint8_t> data = RandomBytes(rng, 16 * 3 * 4 + 8);
    // The cast gives both values the same type, which a braced list in a range loop needs.
    for (uint32_t psm : {static_cast<uint32_t>(PSM_PS24), 0x03u}) {
        std::memset(mem.memoryBase, 0, 64 * 1024);
        int tx = 4, ty = 0;
        GSLocalMemory::Format(psm).WriteImage(mem, tx, ty, data.data(), static_cast<int>(data.size()),
                                              Bitbltbuf(0, 1, psm, 0, 0, 0), Trxpos(0, 0, 4, 0), Trxreg(16, 8));
        // The registers ask for eight rows but the data hold three whole ones. The position moves
        // past those three and x stays at the left edge.
        EXPECT_EQ(ty, 3) << GSPsmName(psm);
        EXPECT_EQ(tx, 4) << GSPsmName(psm);
        const GSPixelFormatDesc& c32 = GSLocalMemory::Format(PSM_C_32);
        uint32_t first;
        std::memcpy(&first, data.data(), 4);
        EXPECT_EQ(c32.ReadPixel(mem, 4, 0, 0, 1), first);
        EXPECT_EQ(c32.ReadPixel(mem, 4, 3, 0, 1), 0u);  // the bytes after the last whole row are skipped

        // Narrower than one whole block column: nothing.
        std::memset(mem.memoryBase, 0, 64 * 1024);
        // Seven pixels starting at x = 1 cannot cover a block column of 8, so the row has no part
        // that this route would store.
        tx = 1;
        ty = 0;
        GSLocalMemory::Format(psm).WriteImage(mem, tx, ty, data.data(), 7 * 4 * 2, Bitbltbuf(0, 1, psm, 0, 0, 0),
                                              Trxpos(0, 0, 1, 0), Trxreg(7, 2));
        EXPECT_EQ(c32.ReadPixel(mem, 1, 0, 0, 1), 0u);
    }
}

TEST(GSImageReader, DocumentedStreams)
{
    GSLocalMemory& mem = Memory();
    FillRandom(mem, 8);
    uint8_t out[64];
    const GSPixelFormatDesc& c32 = GSLocalMemory::Format(PSM_C_32);

    int tx = 0, ty = 0;
    // Here the last three arguments of Bitbltbuf matter, as the reader uses the source side. 40
    // bytes are ten pixels: eight fill row 0 and two go to row 1, which gives the position (2, 1).
    GSLocalMemory::ReadImageRoutine(mem, tx, ty, out, 40, Bitbltbuf(0, 0, 0, 0, 1, PSM_C_32), Trxpos(0, 0, 0, 0),
                                    Trxreg(8, 4));
    EXPECT_EQ(tx, 2);
    EXPECT_EQ(ty, 1);
    for (int k = 0; k < 10; k++) {
        uint32_t v;
        std::memcpy(&v, out + 4 * k, 4);
        EXPECT_EQ(v, c32.ReadPixel(mem, k % 8, k / 8, 0, 1));
    }

    std::memset(out, 0xEE, sizeof out);
    tx = ty = 0;
    // Seven bytes hold two 24-bit pixels. The seventh byte must keep its fill, as the reader does
    // not hand out part of a pixel.
    GSLocalMemory::ReadImageRoutine(mem, tx, ty, out, 7, Bitbltbuf(0, 0, 0, 0, 1, PSM_C_24), Trxpos(0, 0, 0, 0),
                                    Trxreg(8, 4));
    EXPECT_EQ(tx, 2);
    EXPECT_EQ(out[6], 0xEE);

    std::memset(out, 0xEE, sizeof out);
    tx = ty = 0;
    // One byte is less than a 16-bit pixel, so neither the position nor the output may change.
    GSLocalMemory::ReadImageRoutine(mem, tx, ty, out, 1, Bitbltbuf(0, 0, 0, 0, 1, PSM_C_16), Trxpos(0, 0, 0, 0),
                                    Trxreg(8, 4));
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(out[0], 0xEE);

    tx = ty = 0;
    // Four bytes are eight nibbles, two full rows of four pixels, so y ends at 2.
    GSLocalMemory::ReadImageRoutine(mem, tx, ty, out, 4, Bitbltbuf(0, 0, 0, 0, 2, PSM_P_4), Trxpos(0, 0, 0, 0),
                                    Trxreg(4, 4));
    EXPECT_EQ(ty, 2);
    const GSPixelFormatDesc& p4 = GSLocalMemory::Format(PSM_P_4);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ((out[k / 2] >> (4 * (k & 1))) & 0xF, p4.ReadPixel(mem, k % 4, k / 4, 0, 2));

    // Z_32 reads through the XOR; PS24 reads nothing.
    tx = ty = 0;
    GSLocalMemory::ReadImageRoutine(mem, tx, ty, out, 4, Bitbltbuf(0, 0, 0, 0, 1, PSM_Z_32), Trxpos(0, 0, 0, 0),
                                    Trxreg(8, 4));
    uint32_t z;
    std::memcpy(&z, out, 4);
    // The first pixel is not at word 0: 0x600 is 0x18 blocks of 64 words further on. Reading the
    // word directly checks the address without using ReadPixel.
    EXPECT_EQ(z, mem.Words()[0x600]);
    std::memset(out, 0xEE, sizeof out);
    tx = ty = 0;
    GSLocalMemory::ReadImageRoutine(mem, tx, ty, out, 16, Bitbltbuf(0, 0, 0, 0, 1, PSM_PS24), Trxpos(0, 0, 0, 0),
                                    Trxreg(8, 4));
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(out[0], 0xEE);

    // An odd 4-bit segment never writes past the length given.
    std::memset(out, 0xEE, sizeof out);
    tx = ty = 0;
    // Rows of three nibbles take two bytes each when padded. Row 0 fills bytes 0 and 1, and row 1
    // would need bytes 2 and 3, but the length ends after byte 2, so byte 3 must keep its fill.
    GSLocalMemory::ReadImageRoutine(mem, tx, ty, out, 3, Bitbltbuf(0, 0, 0, 0, 2, PSM_P_4), Trxpos(0, 0, 0, 0),
                                    Trxreg(3, 4));
    EXPECT_EQ(out[3], 0xEE);
}

TEST(GSImageTransfer, ExtremeRegistersStayInsideTheirBuffers)
{
    // The largest guest values: the rows run past the column tables and the
    // end of memory; source and destination are exactly sized heap buffers.
    GSLocalMemory& mem = Memory();
    std::mt19937 rng(404);
    for (uint32_t psm : kValidPsms) {
        const int w = 4095, h = 3;
        const std::vector<uint8_t> data = RandomBytes(rng, TransferBytes(psm, w, h));
        // Base 16383 is the last block, so almost everything addressed here lies beyond the end of
        // memory and has to wrap.
        const BITBLTBUFRegister b = Bitbltbuf(16383, 63, psm, 16383, 63, psm);
        const TRXPOSRegister p = Trxpos(2047, 2047, 2047, 2047);
        const TRXREGRegister r = Trxreg(w, h);
        int tx = 2047, ty = 2047;
        GSLocalMemory::Format(psm).WriteImage(mem, tx, ty, data.data(), static_cast<int>(data.size()), b, p, r);
        std::vector<uint8_t> back(data.size());
        tx = ty = 2047;
        GSLocalMemory::ReadImageRoutine(mem, tx, ty, back.data(), static_cast<int>(back.size()), b, p, r);
        // Odd-width 4-bit rows read back byte-padded, so only whole-byte formats end on
        // the last row. (The rows wrap at x = 2048 onto themselves: no round trip here.)
        if (GSLocalMemory::Format(psm).transferBpp != 4) {
            EXPECT_EQ(ty, 2047 + h) << GSPsmName(psm);
        }
    }
    // A running position outside its row restarts the row instead of running backwards.
    const uint8_t pixels[64] = {};
    // The row runs from x = 8 to 24, so 9000 lies far outside it. The write starts again at 8, and
    // 64 bytes are 16 pixels, one full row, which leaves (8, 1).
    int tx = 9000, ty = 0;
    GSLocalMemory::Format(PSM_C_32).WriteImage(mem, tx, ty, pixels, 64, Bitbltbuf(0, 1, PSM_C_32, 0, 0, 0),
                                               Trxpos(0, 0, 8, 0), Trxreg(16, 4));
    EXPECT_EQ(tx, 8);
    EXPECT_EQ(ty, 1);

    // A 4-bit position between bytes finishes its row through the pixel route
    // before any whole row goes by blocks.
    std::vector<uint8_t> nibbles = RandomBytes(rng, 32 * 20);
    const BITBLTBUFRegister b4 = Bitbltbuf(0, 2, PSM_P_4, 0, 0, 0);
    const TRXPOSRegister p4 = Trxpos(0, 0, 0, 0);
    const TRXREGRegister r4 = Trxreg(64, 20);
    FillRandom(mem, 17);
    const std::vector<uint8_t> start = Snapshot(mem);
    // Both routes start at the second pixel of row 0. The 32 * 18 bytes are 1152 nibbles, 18 rows
    // of 64, so the write ends well inside the 20 rows of the rectangle.
    int fx = 1, fy = 0, px = 1, py = 0;
    GSLocalMemory::Format(PSM_P_4).WriteImage(mem, fx, fy, nibbles.data(), 32 * 18, b4, p4, r4);
    const std::vector<uint8_t> fast = Snapshot(mem);
    // The pixel route must begin with the same random contents; otherwise the comparison would
    // only find its own stores on top of the first ones.
    Restore(mem, start);
    GSLocalMemory::WriteImagePixels(mem, px, py, nibbles.data(), 32 * 18, b4, p4, r4);
    EXPECT_EQ(std::memcmp(fast.data(), mem.memoryBase, kGSMemorySize), 0);
    EXPECT_EQ(fx, px);
    EXPECT_EQ(fy, py);
}
