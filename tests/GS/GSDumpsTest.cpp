// The debug dumps: the vsync register text, a triangle list's vertex file,
// the transfers text and images, the read-back image, the statistics files,
// the draw window, and a FIFO or folder in a dump's place.
#include "GSFrontEndSupport.h"

#include "GSRegisters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using frontend::FrontEndTest;
using namespace gsstate;

namespace {

// Runs the front end with the draw, text, transfer image and statistics dumps switched on, all
// going to one temporary folder. The tests then read the files back by the names they expect.
class DumpsTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // The process ID keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("gs_dumps_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        GSConfig config;
        config.HwDumpDirectory = folder.string();
        config.setOption(GSOptionDumpDraws, true);
        config.setOption(GSOptionDumpTexts, true);
        config.setOption(GSOptionDumpTransferImages, true);
        config.setOption(GSOptionDumpDrawStats, true);
        config.setOption(GSOptionDumpFrameStats, true);
        config.RendererCode = 12;
        ASSERT_TRUE(Start(12, config));
        // Static counters, which would carry over from the test before. Names such as
        // 00001_vertex.txt hold only when the count starts from zero.
        GSState::drawSerial = 0;
        GSDumpFrameNumber = 0;
    }
    void TearDown() override
    {
        // The base class goes first, so that a file written during shutdown still finds the folder
        // and is removed along with it.
        FrontEndTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    // A missing file reads as an empty string, so a dump that was not written shows up as a text
    // mismatch.
    std::string Read(const std::string& name)
    {
        std::ifstream in(folder / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A BMP file's width, height, bits per pixel and first pixel row's first
    // pixel (BGRA) from the bottom-up rows.
    struct Bmp {
        uint32_t width = 0, height = 0, bits = 0;
        uint8_t topLeft[4] = {};
    };
    // Accepts a 54-byte header followed by 4 bytes per pixel and nothing more; such rows need no
    // padding. `out` may be partly filled when the result is false.
    bool ReadBmp(const std::string& name, Bmp& out)
    {
        const std::string bytes = Read(name);
        if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
            return false;
        // Copied byte by byte because offsets 18 and 22 are not aligned for a 32-bit read. BMP
        // fields are little-endian, and the host is taken to be so too.
        auto u32 = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        out.width = u32(18);
        out.height = u32(22);
        out.bits = uint32_t(uint8_t(bytes[28]));
        // Rows are stored bottom-up, so the top one comes last. For a 6 by 3 image it starts at 54
        // + 2 * 6 * 4 = 102 of 126 bytes. The offset is used only after the size check below.
        const size_t topRow = 54 + size_t(out.height - 1) * out.width * 4;
        if (bytes.size() != 54 + size_t(out.width) * out.height * 4)
            return false;
        std::memcpy(out.topLeft, bytes.data() + topRow, 4);
        return true;
    }

    // Pads to at least five digits, as in the dump file names: 7 becomes 00007. Longer numbers are
    // kept whole, and 24 characters hold any 64-bit value.
    static std::string Padded(uint64_t number)
    {
        char text[24];
        std::snprintf(text, sizeof text, "%05llu", static_cast<unsigned long long>(number));
        return text;
    }

    std::filesystem::path folder;
};

TEST_F(DumpsTest, VSyncRegisterText)
{
    registers.PMODE = 1 | (0x80 << 8);
    // The base is printed multiplied by 32: 5 * 32 = 160, or 0x000a0. DISPFB1 and DISPLAY1 appear
    // in the text with index 0.
    registers.DISPFB1 = 5 | (10u << 9) | (uint64_t{3} << 32);
    registers.DISPLAY1 = 642 | (25u << 12) | (3u << 23) | (uint64_t{2559} << 32) | (uint64_t{223} << 44);
    // Red is the low byte: 0x33 is R 51, 0x22 is G 34 and 0x11 is B 17.
    registers.BGCOLOR = 0x112233;
    registers.CSR = 0x2000 | uint64_t{0x55} << 32;
    const std::string text = Renderer()->VSyncRegisterText();
    EXPECT_EQ(text.substr(0, text.find("SMODE1")),
              "DISPFB0: { BP: 0x000a0, BW: 10, PSM: 0, DBX: 3, DBY: 0 }\n"
              "DISPLAY0: { DX: 642, DY: 25, DW: 2559, DH: 223, MAGH: 3, MAGV: 0 }\n"
              "PMODE: { EN1: 1, EN2: 0, CRTMD: 0, MMOD: 0, AMOD: 0, SLBG: 0, ALP: 128 }\n");
    EXPECT_NE(text.find("CSR: { U32_0: 0x00002000, U32_1: 0x00000055 }\nBGCOLOR: { B: 17, G: 34, R: 51 }\n"),
              std::string::npos);
    EXPECT_NE(text.find("EXTWRITE: { EN: 0 }\n"), std::string::npos);

    // The file must hold the same text as the direct call above, under a name whose two numbers
    // are both still zero at this first vsync.
    GSframeUpdate(0, true);
    EXPECT_EQ(Read("00000_f00000_vsync_gs_reg.txt"), text);
    EXPECT_TRUE(std::filesystem::exists(folder / "00000_f00000_frame_stats.txt"));
}

TEST_F(DumpsTest, TriangleListVertexFileHasTwoGroups)
{
    GifStream s;
    BasicSetup(s).AD({{kTEST_1, 0x30000}});
    s.AD({{kPRIM, GS_TRIANGLELIST}});
    // Positions have four fraction bits, hence the shifts by 4. Vertex 3, the first of the second
    // triangle, is at X = 0 * 16 + 3 * 8 = 24 and Y = 0 + 3 = 3, the values looked for after the
    // blank line between the groups.
    for (uint32_t v = 0; v < 6; v++)
        s.AD({{kRGBAQ, 0x10 + v}, {kXYZ2, Xyz(((v % 3) * 16 + v * 8) << 4, ((v % 3 == 2 ? 32 : 0) + v) << 4, v)}});
    Renderer()->TransferGIFPath3(s.Data(), s.Units());
    // A vsync flush would drop a draw no circuit shows.
    Renderer()->FlushForReason(GSFlushReopen);
    const std::string text = Read("00001_vertex.txt");
    EXPECT_EQ(text.rfind("flush_reason: \"GS REOPEN\"\n\nvertex: # TRIANGLE\n", 0), 0u) << text;
    EXPECT_NE(text.find("  - {X:     0.0000, Y:     0.0000, Z:          0, R:  16, G:   0, B:   0, A:   0} # 0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("} # 2\n\n  - {X:    24.0000, Y:     3.0000"), std::string::npos) << text;
    EXPECT_NE(text.find("vertex_trace:\n  min_xyz:  {X:     0.0000"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(folder / "00001_context.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "00001_draw_stats.txt"));
}

// A draw's statistics file is written once the draw is counted: the first
// holds that draw and its primitives, the second only its own.
TEST_F(DumpsTest, DrawStatisticsCountTheirOwnDraw)
{
    for (int draw = 0; draw < 2; draw++) {
        GifStream s;
        BasicSetup(s).AD({{kTEST_1, 0x30000}});
        s.AD({{kPRIM, GS_TRIANGLELIST}});
        // 6 vertices in the first round and 9 in the second, so 2 and 3 triangles. Running totals
        // would put 5 primitives and 2 draws in the second file.
        for (uint32_t v = 0; v < 3u * (draw + 2); v++)
            s.AD({{kRGBAQ, 0x10 + v}, {kXYZ2, Xyz((v % 3) * 16 << 4, (v % 3 == 2 ? 32 : 0) << 4, v)}});
        Renderer()->TransferGIFPath3(s.Data(), s.Units());
        Renderer()->FlushForReason(GSFlushReopen);
    }
    const std::string first = Read("00001_draw_stats.txt");
    EXPECT_EQ(first.rfind("Prim: 2\nDraw: 1\n", 0), 0u) << first;
    const std::string second = Read("00002_draw_stats.txt");
    EXPECT_EQ(second.rfind("Prim: 3\nDraw: 1\n", 0), 0u) << second;
}

// Textured with S, T and Q, fogged: every section of the file.
TEST_F(DumpsTest, VertexFileGolden)
{
    GifStream s;
    // The texture size is given as powers of two: 3 and 2 make it 8 by 4. The height field crosses
    // bit 32, so the shift has to be done in 64 bits.
    BasicSetup(s).AD({{kTEST_1, 0x30000}, {kTEX0_1, uint64_t{3} << 26 | uint64_t{2} << 30}});
    // Bit 4 turns on texturing and bit 5 fog. Bit 8 stays clear, which selects S, T and Q over UV
    // coordinates.
    s.AD({{kPRIM, GS_TRIANGLELIST | 1u << 4 | 1u << 5}});
    for (uint32_t v = 0; v < 6; v++) {
        // Quarters, halves and small whole numbers are exact in binary, so no rounding of the
        // inputs can disturb the golden text.
        const float sq = 0.25f * float(v), tq = 0.5f, q = 1.0f + float(v);
        uint32_t sBits, tBits, qBits;
        std::memcpy(&sBits, &sq, 4);
        std::memcpy(&tBits, &tq, 4);
        std::memcpy(&qBits, &q, 4);
        // XYZ2 has to come last: writing it completes the vertex with the ST, colour, Q and fog
        // values set before it. Q travels in the upper half of RGBAQ.
        s.AD({{kST, sBits | uint64_t{tBits} << 32},
              {kRGBAQ, (0x10 + v) | 0x80u << 24 | uint64_t{qBits} << 32},
              {kFOG, uint64_t{0x20 + v} << 56},
              {kXYZ2, Xyz(((v % 3) * 16 + v * 8) << 4, ((v % 3 == 2 ? 32 : 0) + v) << 4, 100 * v)}});
    }
    Renderer()->TransferGIFPath3(s.Data(), s.Units());
    Renderer()->FlushForReason(GSFlushReopen);
    std::ifstream golden(std::string(LYR_TEST_DATA_DIR) + "/vertex_dump_golden.txt");
    std::stringstream want;
    want << golden.rdbuf();
    // Without this, a missing golden file and a missing dump would both read as empty and compare
    // equal.
    ASSERT_FALSE(want.str().empty());
    EXPECT_EQ(Read("00001_vertex.txt"), want.str());
}

TEST_F(DumpsTest, TransferImagesUnlessSuppressed)
{
    GifStream s;
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x100, 2, 0)}, {kTRXPOS, 0}, {kTRXREG, 4 | uint64_t{1} << 32}, {kTRXDIR, 0}});
    s.Image(std::vector<uint8_t>(16, 0xAB), true);
    Renderer()->TransferGIFPath3(s.Data(), s.Units());
    // The transfer was recorded under number 0, and the dump takes those of the number before the
    // current one. No draw follows here to raise the count, so the test does it.
    GSState::drawSerial++;
    // After the direction come the destination base 0x100, buffer width 2, the format, the
    // position 0, 0 and the size 4 by 1.
    const std::string name = "00001_transfer00_EE_to_GS_0100_2_C_32_0_0_4_1.png";
    Renderer()->DumpTransferImages();
    EXPECT_TRUE(std::filesystem::exists(folder / name));
    // Removed so that the last check cannot find the file of the first dump.
    std::filesystem::remove(folder / name);
    ASSERT_FALSE(Renderer()->recentTransfers.empty());
    Renderer()->recentTransfers.back().suppressImage = 1;
    Renderer()->DumpTransferImages();
    EXPECT_FALSE(std::filesystem::exists(folder / name));
}

TEST_F(DumpsTest, ReadBackImageIsABmpToTheRectanglesFarCorner)
{
    GSRenderer& gs = *Renderer();
    // Every word gets a different value, so a pixel taken from the wrong place does not match by
    // chance.
    for (uint32_t i = 0; i < 64 * 8; i++)
        gs.mem.Words()[i] = 0x80000000u | i;
    GifStream s;
    // The rectangle starts at 2, 1 and is 4 by 2, so its far corner is 6, 3. At 4 bytes a pixel it
    // fills the 32 bytes of `out`.
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 1, 0, 0, 0, 0)}, {kTRXPOS, Trxpos(2, 1, 0, 0)}, {kTRXREG, Trxreg(4, 2)},
          {kTRXDIR, 1}});
    gs.TransferGIFPath3(s.Data(), s.Units());
    uint8_t out[32];
    gs.BeginLocalToHostTransfer(out, 32);
    Bmp bmp;
    ASSERT_TRUE(ReadBmp("00000_read_00000_1_C_32_2_1_6_3.bmp", bmp));
    EXPECT_EQ(bmp.width, 6u);
    EXPECT_EQ(bmp.height, 3u);
    EXPECT_EQ(bmp.bits, 32u);
    // The image starts at the buffer's origin, not at the rectangle, so its top left pixel is 0,
    // 0. Red is in the low byte of the word, while the BMP stores blue first.
    const uint32_t first = GSLocalMemory::Format(0).ReadPixel(gs.mem, 0, 0, 0, 1);
    const uint8_t bgra[4] = {uint8_t(first >> 16), uint8_t(first >> 8), uint8_t(first), uint8_t(first >> 24)};
    EXPECT_EQ(std::memcmp(bmp.topLeft, bgra, 4), 0);
}

TEST_F(DumpsTest, TransfersText)
{
    GifStream s;
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x100, 2, 0)}, {kTRXPOS, 0}, {kTRXREG, 4 | uint64_t{1} << 32}, {kTRXDIR, 0}});
    s.Image(std::vector<uint8_t>(16, 0xAB), true);
    Renderer()->TransferGIFPath3(s.Data(), s.Units());
    GSState::drawSerial++;
    EXPECT_EQ(Renderer()->DumpTransfersText(),
              "- type: EE_to_GS\n  BITBLTBUF: {DBP: 0x100, DBW: 2, DPSM: 0} # C_32\n  rect: [0, 0, 4, 1]\n");
    // Nothing recorded for the previous number: no file.
    GSState::drawSerial++;
    EXPECT_TRUE(Renderer()->DumpTransfersText().empty());
}

// A FIFO (with a reader) or a folder where a dump would go is left as it is,
// and nothing is said about it: a dump that cannot be written is skipped.
// With nothing there, the same dump writes its file.
TEST_F(DumpsTest, AFifoOrAFolderInADumpsPlaceIsLeftAlone)
{
    struct Case {
        // A function, not a string, because the vsync file's name holds the renderer's frame
        // number, which has to be read just before the dump.
        std::function<std::string()> file;
        std::function<void()> dump;
    };
    const auto transfer = [&] {
        GifStream s;
        s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x100, 2, 0)}, {kTRXPOS, 0}, {kTRXREG, 4 | uint64_t{1} << 32},
              {kTRXDIR, 0}});
        s.Image(std::vector<uint8_t>(16, 0xAB), true);
        Renderer()->TransferGIFPath3(s.Data(), s.Units());
        GSState::drawSerial++;
    };
    const Case cases[] = {
        {[&] { return "00000_f" + Padded(Renderer()->perf.frame) + "_vsync_gs_reg.txt"; },
         [] { GSframeUpdate(0, true); }},
        {[] { return std::string("00001_vertex.txt"); },
         [&] {
             GifStream s;
             BasicSetup(s).AD({{kTEST_1, 0x30000}});
             s.AD({{kPRIM, GS_TRIANGLELIST}});
             for (uint32_t v = 0; v < 3; v++)
                 s.AD({{kRGBAQ, 0x10 + v}, {kXYZ2, Xyz((v * 16) << 4, (v == 2 ? 32 : 0) << 4, v)}});
             Renderer()->TransferGIFPath3(s.Data(), s.Units());
             Renderer()->FlushForReason(GSFlushReopen);
         }},
        {[] { return std::string("00001_transfers.txt"); },
         [&] {
             transfer();
             Renderer()->WriteDrawTextDumps(false, false, true);
         }},
    };
    enum class InPlace { Fifo, Folder, Nothing };
    // The last round, with nothing in the way, proves that each dump does write its file and that
    // the first two rounds tested the right path.
    for (const InPlace kind : {InPlace::Fifo, InPlace::Folder, InPlace::Nothing}) {
        for (const Case& c : cases) {
            // Other cases' dumps (the vsync also writes the transfers text) go.
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                std::filesystem::remove_all(entry.path());
            GSState::drawSerial = 0;
            GSDumpFrameNumber = 0;
            const std::filesystem::path path = folder / c.file();
            SCOPED_TRACE(path.filename().string() + " with " + std::to_string(int(kind)));
            int reader = -1;
            if (kind == InPlace::Fifo) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
            } else if (kind == InPlace::Folder) {
                std::filesystem::create_directory(path);
            }
            ::testing::internal::CaptureStderr();
            c.dump();
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            if (kind == InPlace::Fifo) {
                char byte = 0;
                EXPECT_LE(::read(reader, &byte, 1), 0);
                ::close(reader);
                // symlink_status looks at the entry itself, so a link put in the FIFO's place
                // would not pass.
                EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(path)));
            } else if (kind == InPlace::Folder) {
                EXPECT_TRUE(std::filesystem::is_directory(path));
                EXPECT_TRUE(std::filesystem::is_empty(path));
            } else {
                EXPECT_TRUE(std::filesystem::is_regular_file(path));
                EXPECT_GT(std::filesystem::file_size(path), 0u);
            }
            std::filesystem::remove(path);
        }
    }
}

TEST_F(DumpsTest, DrawWindowEndsAt5000)
{
    // The text option is on in this fixture, so the draw number alone decides. The end is
    // exclusive: 4999 is the last number dumped.
    const std::pair<int64_t, bool> cases[] = {{0, true}, {4999, true}, {5000, false}};
    for (auto [serial, wanted] : cases) {
        GSState::drawSerial = serial;
        EXPECT_EQ(Renderer()->DumpsWanted(GSOptionDumpTexts), wanted) << serial;
    }
    GSState::drawSerial = 0;
}

} // namespace
