/*
 * Tests the layer between the emulator core and its host: measuring and handing over graphics
 * packets, pending interrupts, settings and window hooks, messages, and the ImGui context. Packet
 * tests write GIF tags into a fake VU memory and let the sink walk the chain from tag to tag. The
 * receiver, the window hook and the window size source are installed in shared state, so each test
 * that sets one clears it again before it ends.
 */
#include "EmuHost.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>

namespace {

// A VU1 data memory with GIF tags written at chosen addresses.
struct VuMemory {
    // Starts zeroed, so an address without a written tag reads as a tag with no data and no end
    // mark.
    uint8_t bytes[0x4000] = {};

    void tag(uint32_t address, uint64_t nloop, bool eop, uint64_t flg, uint64_t nreg)
    {
        // The low half of a GIF tag: NLOOP from bit 0, EOP at bit 15, FLG at bit 58 and NREG at
        // bit 60. It is stored lowest byte first, and each byte address wraps at 16 KiB as the
        // data memory does.
        const uint64_t value = nloop | (uint64_t{eop} << 15) | (flg << 58) | (nreg << 60);
        for (int i = 0; i < 8; i++)
            bytes[(address + i) & 0x3FFF] = static_cast<uint8_t>(value >> (i * 8));
    }
};

constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

TEST(XgkickSink, MeasuresPacketsByTagForm)
{
    struct Case {
        uint64_t nloop, flg, nreg;
        uint32_t size;
    };
    // Every size includes the 16-byte tag. PACKED takes 16 bytes per register and loop, REGLIST 8
    // bytes padded to a multiple of 16, and IMAGE 16 bytes per loop, so NLOOP 4 gives 64 + 16 =
    // 80.
    const Case cases[] = {
        {2, 0, 0, 2 * 16 * 16 + 16},  // PACKED, NREG 0 means 16
        {1, 1, 3, 32 + 16},           // REGLIST rounds 24 up to 32
        {1, 1, 2, 16 + 16},
        {4, 2, 9, 80},                // IMAGE ignores NREG
        {4, 3, 1, 80},
    };
    for (const Case& c : cases) {
        VuMemory vu;
        vu.tag(0, c.nloop, true, c.flg, c.nreg);
        EXPECT_EQ(XgkickSink::measurePacket(nullptr, false, vu.bytes, 0, kNoLimit), c.size)
            << c.nloop << " " << c.flg << " " << c.nreg;
    }
}

TEST(XgkickSink, ChainsWrapInDataMemoryAndRespectTheLimits)
{
    VuMemory vu;
    vu.tag(0x3FF0, 1, false, 2, 0);            // 32 bytes, next tag wraps to 0x0010
    vu.tag(0x0010, 2, true, 2, 0);             // 48 bytes
    EXPECT_EQ(XgkickSink::measurePacket(nullptr, false, vu.bytes, 0x3FF0, kNoLimit), 80u);
    // The limit cuts inside a packet: the first one alone has 32 bytes, yet exactly 20 are
    // reported.
    EXPECT_EQ(XgkickSink::measurePacket(nullptr, false, vu.bytes, 0x3FF0, 20), 20u);
    // Starts as true so that the false expected below must have been written by the call.
    bool endedAtEop = true;
    EXPECT_EQ(XgkickSink::measurePacket(nullptr, false, vu.bytes, 0x3FF0, 20, &endedAtEop), 20u);
    EXPECT_FALSE(endedAtEop) << "stopped at the limit";
    EXPECT_EQ(XgkickSink::measurePacket(nullptr, false, vu.bytes, 0x3FF0, kNoLimit, &endedAtEop), 80u);
    EXPECT_TRUE(endedAtEop);

    VuMemory endless;
    // Each tag covers 16 + 15 * 16 = 256 bytes and so leads to the next one, and the last wraps to
    // address 0. Unlimited measuring has to give up with 0 and a message, while a limit of 0x1000
    // is reached after sixteen tags and counts as a normal result.
    for (uint32_t address = 0; address < 0x4000; address += 0x100)
        endless.tag(address, 15, false, 2, 0);  // 256 bytes each, never EOP
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(XgkickSink::measurePacket(nullptr, false, endless.bytes, 0, kNoLimit), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[kelvane vu] GS packet size exceeded VU memory size\n");
    EXPECT_EQ(XgkickSink::measurePacket(nullptr, false, endless.bytes, 0, 0x1000), 0x1000u);
}

std::vector<uint8_t> g_flushed;
int g_flushCount = 0;

void Receive(const uint8_t* data, uint32_t size, void* user)
{
    EXPECT_EQ(user, &g_flushCount);
    // Copied during the call, so the later comparison does not depend on how long the sink's
    // buffer lives. Only the latest packet is kept; the counter tells whether there were more.
    g_flushed.assign(data, data + size);
    g_flushCount++;
}

TEST(XgkickSink, AppendAndFlushHandsOverTheWholePacketOnce)
{
    const uint8_t head[] = {1, 2, 3};
    const uint8_t tail[] = {4, 5};
    // Without a receiver the packet is dropped, not kept for the next one.
    XgkickSink::setCallback(nullptr, nullptr);
    XgkickSink::append(nullptr, head, 3, false);
    // The return value is the size of the tail passed in, not the 5 bytes of the whole packet.
    EXPECT_EQ(XgkickSink::appendAndFlush(nullptr, 1, tail, 2), 2u);

    XgkickSink::setCallback(Receive, &g_flushCount);
    XgkickSink::append(nullptr, head, 3, false);
    EXPECT_EQ(XgkickSink::appendAndFlush(nullptr, 1, tail, 2), 2u);
    EXPECT_EQ(g_flushCount, 1);
    EXPECT_EQ(g_flushed, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // Nothing stays behind a flush: an empty one hands nothing on.
    XgkickSink::appendAndFlush(nullptr, 1, tail, 0);
    EXPECT_EQ(g_flushCount, 1);
    XgkickSink::setCallback(nullptr, nullptr);
}

TEST(EmuHost, PendingIrqIsTakenOnce)
{
    // The number is taken modulo 32: 6 sets 0x40 and 39 sets bit 7, 0x80, together 0xC0. Taking
    // them also clears them, so the second call finds nothing. The exact match needs a mask that
    // was empty beforehand.
    PendingIrq::raise(6);
    PendingIrq::raise(39);  // bit 7
    EXPECT_EQ(PendingIrq::takeAll(), 0xC0u);
    EXPECT_EQ(PendingIrq::takeAll(), 0u);
}

TEST(EmuHost, SettingsTitlesAndWindowHooks)
{
    EXPECT_EQ(EmuHost::getIntSetting("Core/GS", "DisableGLDownloadPBO", 0), 0);
    EXPECT_EQ(EmuHost::getIntSetting("UI", "EnglishTitles", 7), 7);
    EXPECT_EQ(EmuHost::getStringSetting("Core/GS", "FullscreenMode", ""), "");
    // A null default gives an empty string, so callers can use the result without a check.
    EXPECT_EQ(EmuHost::getStringSetting("Core/GS", "FullscreenMode", nullptr), "");
    EXPECT_TRUE(EmuHost::getTitleName().empty());
    EXPECT_TRUE(EmuHost::getTitleCode().empty());
    EXPECT_EQ(EmuHost::getTitleNumber(), 0u);
    EXPECT_TRUE(EmuHost::getProcessorList().processors.empty());
    EXPECT_FALSE(EmuHost::beginVideoCapture({640, 480, 4.0 / 3.0, 59.94f, "capture.mp4"}));
    std::string_view translated;
    // No translation takes place: the text itself is both stored through the pointer and returned.
    EXPECT_EQ(StringViewCopy(&translated, "GS", "Upscale"), "Upscale");
    EXPECT_EQ(translated, "Upscale");

    // Without a hook there is no window to give.
    EXPECT_FALSE(EmuHost::acquireRenderWindow(false).has_value());
    WindowInfo window;
    window.type = WindowInfo::Other;
    window.surfaceWidth = 1280;
    EmuHost::state().acquireWindowHook = [window](bool) { return std::optional<WindowInfo>(window); };
    const auto acquired = EmuHost::acquireRenderWindow(true);
    ASSERT_TRUE(acquired.has_value());
    EXPECT_EQ(acquired->surfaceWidth, 1280u);
    EmuHost::releaseRenderWindow();
    // The hook stays in shared state until it is replaced, so later tests would otherwise receive
    // this window.
    EmuHost::state().acquireWindowHook = nullptr;

    int ran = 0;
    EmuHost::runNow([&] { ran++; });
    // Runs at once with the given value: 1 from the first call plus 10 makes 11. An empty function
    // is skipped here, whereas runNow lets it throw.
    EmuHost::runNowWith<int>([&](int value) { ran += value; }, 10);
    EmuHost::runNowWith<int>({}, 10);
    EXPECT_EQ(ran, 11);
    EXPECT_THROW(EmuHost::runNow({}), std::bad_function_call);
}

TEST(EmuHost, MessagesGoToStandardErrorWithTheTag)
{
    ::testing::internal::CaptureStderr();
    EmuHost::showKeyedMessage("key", "keyed", 2.0f);
    EmuHost::showMessage("key", "plain", 2.0f);
    EmuHost::showMessageText("text", 1.0f);
    EmuHost::reportError("Title", "message");
    EmuHost::reportFormattedError("GS", "code %d", 5);
    // Formatted text is cut to 1023 characters; the title and the tag do not count towards that.
    EmuHost::reportFormattedError("Long", "%s", std::string(3000, 'x').c_str());
    const std::string out = ::testing::internal::GetCapturedStderr();
    const std::string expected = "[kelvane gs] keyed\n[kelvane gs] plain\n[kelvane gs] text\n"
                                 "[kelvane gs] Title: message\n[kelvane gs] GS: code 5\n"
                                 "[kelvane gs] Long: " + std::string(1023, 'x') + "\n";
    EXPECT_EQ(out, expected);
}

TEST(EmuHost, DefaultMemoryCardNames)
{
    EXPECT_EQ(DefaultMemoryCardName(0), "Card001.mcd");
    // The number is the index plus one behind a fixed "00", not padded to three digits, hence
    // "0010" for index 9.
    EXPECT_EQ(DefaultMemoryCardName(9), "Card0010.mcd");
}

// Reports success with a height of zero, to show how each caller treats an empty window.
bool FakeWindow(uint32_t* width, uint32_t* height)
{
    *width = 640;
    *height = 0;
    return true;
}

TEST(ImGuiShim, ContextFollowsTheDeviceWindow)
{
    ImGuiShim::updateDisplaySize();  // no context: nothing happens
    ImGuiShim::setWindowSizeSource(FakeWindow);
    ASSERT_TRUE(ImGuiShim::initialize());
    ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_EQ(ImGui::GetIO().BackendFlags & 0x18, 0x18);
    EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.x, 640.0f);
    // Initialising raises the zero height to 1, while the later size update passes the zero
    // through.
    EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.y, 1.0f);
    ImGuiShim::updateDisplaySize();
    EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.y, 0.0f);
    ImGui::Render();
    ImGuiShim::newFrame();
    ImGui::Render();
    // No device renders the lists: frames that nobody ended end at the next.
    ImGuiShim::newFrame();
    ImGuiShim::newFrame();
    // Initialising has already begun the first frame; the three newFrame calls make it four.
    EXPECT_EQ(ImGui::GetFrameCount(), 4);
    ImGuiShim::destroyContext();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    // A second destroy finds no context and must do nothing.
    ImGuiShim::destroyContext();
    ImGuiShim::setWindowSizeSource(nullptr);
}

} // namespace
