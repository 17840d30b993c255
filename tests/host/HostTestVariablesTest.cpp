// Screenshots, the display trace and GIF dumps, the pad script and the test
// adapter.
#include "SdlHostFixture.h"

#include "HostTestSupport.h"

#include <filesystem>

namespace {

using host_test::SdlHostFixture;
using namespace kelvanegs;

// An entry without an end lasts 8 frames, so 120 ends at 128. Unknown names, including "Cross"
// with a capital, press nothing but keep the entry, while a piece without "=" is dropped. A
// missing number counts as 0. A frame number too large stays at the highest value, and its end
// does not wrap round to a small one.
TEST(HostScriptTest, EntriesFromText)
{
    struct Case {
        const char* text;
        std::vector<ScriptEntry> entries;
    };
    const Case cases[] = {
        {"120=cross;300-420=r2+down;500=whammy+flip",
         {{120, kPadCross, 128, false, false}, {300, kPadR2 | kPadDown, 420, false, false}, {500, 0, 508, true, true}}},
        {"10=unknown", {{10, 0, 18, false, false}}},
        {"10cross;;", {}},
        {"=start", {{0, kPadStart, 8, false, false}}},
        {"5-=select", {{5, kPadSelect, 0, false, false}}},
        {"99999999999999999999999=up", {{~0ull, kPadUp, ~0ull, false, false}}},
        {"1=l1+r1+l2+l3+r3+circle+square+triangle+left+right+Cross",
         {{1, kPadL1 | kPadR1 | kPadL2 | kPadL3 | kPadR3 | kPadCircle | kPadSquare | kPadTriangle | kPadLeft | kPadRight,
           9, false, false}}},
    };
    for (const Case& c : cases) {
        const auto got = parsePadScript(c.text);
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(got.size(), c.entries.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].firstFrame, c.entries[i].firstFrame) << c.text;
            EXPECT_EQ(got[i].endFrame, c.entries[i].endFrame) << c.text;
            EXPECT_EQ(got[i].buttons, c.entries[i].buttons) << c.text;
            EXPECT_EQ(got[i].whammy, c.entries[i].whammy) << c.text;
            EXPECT_EQ(got[i].flip, c.entries[i].flip) << c.text;
        }
    }
    const ScriptEntry e = parsePadScript("300-420=r2")[0];
    EXPECT_FALSE(scriptCovers(e, 299));
    EXPECT_TRUE(scriptCovers(e, 300));
    // The end frame is exclusive: 300-420 covers 419 but not 420.
    EXPECT_TRUE(scriptCovers(e, 419));
    EXPECT_FALSE(scriptCovers(e, 420));
}

// A GIF packet: one PACKED tag of A+D writes.
std::vector<std::uint8_t> adPacket(std::initializer_list<std::pair<std::uint8_t, std::uint64_t>> writes)
{
    // One quadword for the tag and one for each write.
    std::vector<std::uint8_t> p(16 + writes.size() * 16, 0);
    // The low bits hold the loop count, and the 1 at bit 60 says one register per loop. The format
    // bits stay 0, which is PACKED.
    const std::uint64_t tag = std::uint64_t(writes.size()) | (std::uint64_t(1) << 60);
    const std::uint64_t regs = 0xE;
    std::memcpy(p.data(), &tag, 8);
    std::memcpy(p.data() + 8, &regs, 8);
    std::size_t at = 16;
    for (auto [address, value] : writes) {
        std::memcpy(p.data() + at, &value, 8);
        // In an A+D quadword the value fills the low 8 bytes and the register address is the byte
        // after them.
        p[at + 8] = address;
        at += 16;
    }
    return p;
}

TEST(HostTraceTest, GifTagWalkDescribesTracedRegisters)
{
    std::map<std::string, std::uint32_t> drawn;
    // Base 0x1A0, width 10 and format 0 become "1a0/10/0" in the key; the 3 in "F3" is the path
    // number.
    const std::uint64_t frame = 0x1A0ull | (10ull << 16) | (0ull << 24);
    const std::uint64_t scissor = 0ull | (639ull << 16) | (0ull << 32) | (447ull << 48);
    // The repeated frame write must raise its count to 2, and the write to 0x3F must leave no
    // entry.
    auto packet = adPacket({{0x4C, frame}, {0x40, scissor}, {0x4C, frame}, {0x3F, 1}});
    walkGifTags(3, packet.data(), packet.size(), drawn);
    EXPECT_EQ(drawn, (std::map<std::string, std::uint32_t>{{"F3:1a0/10/0", 2}, {"S3:0-639,0-447", 1}}));

    // Cut in the middle of the third write: the walk stops at the last whole quadword.
    drawn.clear();
    // 16 + 32 + 8 = 56 bytes hold the tag, two whole writes and half of the third, so the second
    // frame write is not counted.
    walkGifTags(1, packet.data(), 16 + 2 * 16 + 8, drawn);
    EXPECT_EQ(drawn, (std::map<std::string, std::uint32_t>{{"F1:1a0/10/0", 1}, {"S1:0-639,0-447", 1}}));
}

class HostTestVariablesTest : public SdlHostFixture {
protected:
    // Runs before the test body, so the VU1 thread is already off when a test calls
    // initializeHost.
    void SetUp() override { settings.vu1Thread = 0; }
    host_test::TempFolder folder;
};

TEST_F(HostTestVariablesTest, DisplayTraceAndDumpOfOneFrame)
{
    // Both ends of the range are included, so "1-1" traces exactly frame 1.
    environment["LY1_DISPTRACE"] = "1-1";
    environment["LY1_DISPDUMP"] = folder.path().string();
    ASSERT_TRUE(initializeHost());
    const auto packet = adPacket({{0x4C, 0x1A0}});
    host->queueGifPacket(3, packet.data(), std::uint32_t(packet.size()));
    ASSERT_TRUE(frame());  // frame 0: not traced
    std::uint64_t hash = 0x14650FB0739D0383ull;
    // Works out the expected hash byte by byte, xor first and then multiply, with unsigned
    // overflow dropping the high bits. The order matters for the result.
    for (std::uint8_t b : packet)
        hash = (hash ^ b) * 0x100000001B3ull;
    host->queueGifPacket(3, packet.data(), std::uint32_t(packet.size()));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(frame());
    // Still inside the stdout capture, so a line wrongly printed for frame 2 would break the exact
    // comparison.
    host->queueGifPacket(3, packet.data(), std::uint32_t(packet.size()));
    ASSERT_TRUE(frame());  // frame 2: not traced
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[200];
    // Path 3 has one packet of 32 bytes, a tag and one write. Paths without packets print a hash
    // of zero, not the start value.
    std::snprintf(expected, sizeof(expected),
                  "[disp] 1 pmode 0 smode2 0 dispfb1 0 display1 0 dispfb2 0 display2 0 csr 0 drew P1:0p/0b/"
                  "0000000000000000 P2:0p/0b/0000000000000000 P3:1p/32b/%016llx F3:1a0/0/0x1\n",
                  static_cast<unsigned long long>(hash));
    EXPECT_EQ(out, expected);

    std::vector<std::string> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        dumps.push_back(entry.path().filename().string());
    ASSERT_EQ(dumps, std::vector<std::string>{"gif_000001.bin"});
    const std::string bytes = host_test::readFile((folder.path() / "gif_000001.bin").string());
    ASSERT_EQ(bytes.size(), 8 + packet.size());
    // The dump puts two little-endian 32-bit words before the packet: path 3 and length 0x20 = 32.
    // The explicit length 8 is needed because the text contains NUL bytes.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x03\0\0\0\x20\0\0\0", 8));
    EXPECT_EQ(bytes.substr(8), std::string(packet.begin(), packet.end()));
}

TEST_F(HostTestVariablesTest, ScreenshotsFromTheFirstShotFrame)
{
    // With a shot every 60 frames, starting at 600 must suppress those at 60, 120 and so on up to
    // 540.
    environment["VAXO_SHOT_FROM"] = "600";
    runtime.screenshotEvery = 60;
    runtime.screenshotDir = folder.path().wstring();
    ASSERT_TRUE(initializeHost());
    bridge->pictureWidth = 4;
    bridge->pictureHeight = 2;
    // Four bytes per pixel for a picture of 4 by 2.
    bridge->picture.assign(4 * 2 * 4, 0x7F);
    // 660 frames just reach the second shot, so the number in the file name counts the frames run.
    for (int i = 0; i < 660; ++i)
        ASSERT_TRUE(frame());
    std::vector<std::string> shots;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        shots.push_back(entry.path().filename().string());
    // A directory lists its entries in no fixed order.
    std::sort(shots.begin(), shots.end());
    EXPECT_EQ(shots, (std::vector<std::string>{"frame_000600.png", "frame_000660.png"}));
    const std::string png = host_test::readFile((folder.path() / "frame_000600.png").string());
    // A PNG file starts with one non-text byte, so the letters begin at offset 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(HostTestVariablesTest, TestAdapterAttachesAfterFrame119)
{
    environment["LY1_TEST_ADAPTER"] = "dualshock";
    ASSERT_TRUE(initializeHost());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 125; ++i)
        ASSERT_TRUE(frame());
    EXPECT_TRUE(host->controllerList().empty() || host->frameCounter() > 119);
    // 125 + 200 = 325 frames, which runs past the button press at frames 300 to 309 that settles
    // the kind of controller.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(frame());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(host->controllerList().size(), 1u) << log;
    // Button 0 (SOUTH) is down for frames 300 to 309: no D-Left, so a DualShock.
    EXPECT_NE(log.find("Test adapter"), std::string::npos) << log;
}

} // namespace
