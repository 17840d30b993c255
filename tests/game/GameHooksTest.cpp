// The game hooks in a function table over the game's addresses: the screen
// kind told to the host, the pad answers by the host's flags and the port,
// the venue switch and its trace, the flares hook's choice, and the late
// depth reads answered at once or handed to the game's function.
#include "GameHooks.h"
#include "GameTableFixture.h"
#include "HostPadState.h"
#include "SdlHost.h"
#include "graphics/GifPacketRecorder.h"
#include "host/RecordingGsBridge.h"
#include "stubs/GuestMemory.h"
#include "stubs/PadLibrary.h"
#include "stubs/Stubs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using game_test::gameCalls;
using game_test::kCaller;
using game_test::ScopedEnv;
using ::testing::HasSubstr;

constexpr std::uint32_t kScreen = 0x200000, kName = 0x201000;

// Fixture for the hook tests. Several of them call SetUp again inside a loop, so that each case
// starts from a table without the hooks the case before it installed.
class GameHooks : public game_test::GameTable {
protected:
    void SetUp() override
    {
        GameTable::SetUp();
        // The venue trace remembers which panels it has listed beyond the life of one runtime.
        // Without this reset, a panel printed by an earlier test would stay silent in the next.
        lyr::detail::resetVenueTrace();
        kelvanegs::hostPadState.store(0);
    }
    void TearDown() override
    {
        // The global host pointer is cleared here, before the fixture's members are destroyed;
        // otherwise it would go on pointing at a host that is gone.
        showHost(false);
        kelvanegs::installGsBridge(nullptr);
        kelvanegs::setScreenKind(kelvanegs::kScreenOther);
        kelvanegs::hostPadState.store(0);
    }
    // An SDL host that is live for the game layer, as one that has been
    // initialised is; its late reads come from a recording renderer.
    void showHost(bool live)
    {
        // The host is built on the first live call and reused after that. Its bridge is installed
        // before createSdlHost runs. Passing false hides the host from the game layer but does not
        // destroy it.
        if (live && !host) {
            kelvanegs::installGsBridge(std::make_unique<host_test::RecordingGsBridge>());
            kelvanegs::HostSettings settings;
            host = kelvanegs::createSdlHost(settings);
        }
        kelvanegs::currentSdlHost.store(live ? host.get() : nullptr);
    }
    // Calls a library stub directly, not through the function table, so hooks do not run.
    // Arguments fill the registers from 4 upward, as a guest call would pass them, and the answer
    // is then read with v0().
    void stub(void (*fn)(std::uint8_t*, R5900Context*, PS2Runtime*), std::initializer_list<std::uint32_t> args)
    {
        int reg = 4;
        for (std::uint32_t value : args)
            runtime->context.gpr[reg++].u64[0] = value;
        fn(rdram, &runtime->context, runtime.get());
    }
    void openPorts()
    {
        stub(&ps2_stubs::scePadPortOpen, {0, 0, 0x300000});
        stub(&ps2_stubs::scePadPortOpen, {1, 0, 0x300100});
    }

    // A screen whose panel list holds `panels` nodes, each with its own
    // panel and one shared vtable whose draw method is at 0x26F6B8.
    void buildPanelList(std::uint32_t panels)
    {
        // Nodes are 16 bytes apart and panels 64, so even the 70-panel list ends its panels near
        // 0x221140, well below the shared vtable at 0x230000.
        const std::uint32_t head = kScreen + 44, nodes = 0x210000, panelBase = 0x220000, vtable = 0x230000;
        putWord(head, panels ? nodes : 0);
        for (std::uint32_t i = 0; i < panels; ++i) {
            const std::uint32_t node = nodes + 16 * i, panel = panelBase + 64 * i;
            // The list is circular: the last node links back to the head inside the screen object,
            // and that is what ends the walk. With two panels, node 0x210000 links to 0x210010,
            // which links to 0x20002C.
            putWord(node, i + 1 < panels ? node + 16 : head);
            putWord(node + 8, panel);
            putWord(panel + 56, vtable);
        }
        putWord(vtable + 12, lyr::kVenueDrawEntry);
    }

    // Owned here, while currentSdlHost holds a plain pointer to it.
    std::unique_ptr<kelvanegs::SdlHost> host;
};

TEST_F(GameHooks, TheScreenKindFollowsTheScreenObjectsName)
{
    lyr::installPadHooks(*runtime, lyr::kGameAddresses);
    struct Case {
        std::uint32_t screen;
        std::uint32_t namePointer;
        const char* name;
        int kind;
    };
    // A name has to match whole and in case, so one letter more or less gives kind 0. The name
    // pointer has to lie above 0x100000 and below 0x2000000: 0x100001 is read, 0x100000 is not. A
    // null screen also gives 0.
    for (const Case c : {Case{kScreen, kName, "main_screen", 1}, Case{kScreen, kName, "game_screen", 2},
                         Case{kScreen, kName, "Main_screen", 0}, Case{kScreen, kName, "game_screen2", 0},
                         Case{kScreen, kName, "game_scree", 0}, Case{0, kName, "main_screen", 0},
                         Case{kScreen, 0x100000, "main_screen", 0}, Case{kScreen, 0x100001, "main_screen", 1},
                         Case{kScreen, 0x1FFFFF0, "game_screen", 2}, Case{kScreen, 0x2000000, "main_screen", 0}}) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.namePointer));
        putWord(kScreen + lyr::kGameAddresses.screenNameOffset, c.namePointer);
        putText(c.namePointer, c.name);
        // No known kind is -1, so a hook that failed to set the kind would show, even in the cases
        // that expect 0.
        kelvanegs::setScreenKind(-1);
        gameCalls.clear();
        EXPECT_EQ(call(lyr::kGameAddresses.screenChange, {c.screen, 0}), kCaller);
        EXPECT_EQ(kelvanegs::screenKind(), c.kind);
        // The hook adds to the game's screen change and does not replace it: the game's function
        // still runs, exactly once.
        EXPECT_EQ(gameCalls, std::vector<std::uint32_t>{lyr::kGameAddresses.screenChange});
        putText(c.namePointer, "");
    }
}

TEST_F(GameHooks, PadAnswersFollowTheHostFlagsAndThePort)
{
    lyr::installPadHooks(*runtime, lyr::kGameAddresses);
    openPorts();
    const std::uint32_t ready = kelvanegs::kPadStateReady, guitar = kelvanegs::kPadStateGuitar;
    struct Case {
        const char* host;
        bool live;
        std::uint32_t flags;
        std::int64_t state0;
        bool actuators0;
    };
    // The pad library's actuator answers for numbers -1, 0, 1 and 2.
    const std::vector<std::int64_t> library{2, 1, 1, 0}, none{0, 0, 0, 0};
    // A missing ready flag counts only while a host is live: with flags 0 the state is 0 with a
    // host, but the library's 6 without one. The guitar flag takes the actuators away whether or
    // not the pad is ready.
    for (const Case c : {Case{"no SDL host", false, 0, 6, true}, Case{"changing kind", true, 0, 0, true},
                         Case{"ready pad", true, ready, 6, true}, Case{"ready guitar", true, ready | guitar, 6, false},
                         Case{"guitar changing", true, guitar, 0, false}}) {
        SCOPED_TRACE(c.host);
        showHost(c.live);
        kelvanegs::hostPadState.store(c.flags);
        runtime->context.gpr[2].u64[1] = 0xFFFF;
        EXPECT_EQ(call(lyr::kGameAddresses.padState, {0, 0}), kCaller);
        EXPECT_EQ(v0(), c.state0);
        // Port 1 was opened in the library just like port 0, so the 0 comes from the hook and not
        // from a closed port.
        EXPECT_EQ(call(lyr::kGameAddresses.padState, {1, 0}), kCaller);
        EXPECT_EQ(v0(), 0) << "the second port reads as disconnected";
        for (std::uint32_t port : {0u, 1u}) {
            std::vector<std::int64_t> answers;
            // Actuator -1 asks for the number of actuators, and the library answers 2. Numbers 0
            // and 1 exist and answer 1; number 2 is past the end and answers 0.
            for (std::int32_t actuator : {-1, 0, 1, 2}) {
                EXPECT_EQ(call(lyr::kGameAddresses.padInfo, {port, 0, std::uint32_t(actuator)}), kCaller);
                answers.push_back(v0());
            }
            EXPECT_EQ(answers, port == 0 && !c.actuators0 ? none : library) << "port " << port;
        }
    }
    // Unlike the screen change, the two pad queries are answered entirely by the hooks, and the
    // game's own functions do not run.
    EXPECT_TRUE(gameCalls.empty());
}

TEST_F(GameHooks, WhileThePortIsNotReadyItsModeIsResetOnEveryQuery)
{
    lyr::installPadHooks(*runtime, lyr::kGameAddresses);
    openPorts();
    showHost(true);
    auto analog = [this] {
        stub(&ps2_stubs::scePadInfoMode, {0, 0, 1, 0});
        return v0() == 7;
    };
    // The flags are still 0 from SetUp, so the live host is not ready. The second round sets the
    // mode again and expects it to be lost again, which a reset done on the first query alone
    // would fail.
    for (int round = 0; round < 2; ++round) {
        stub(&ps2_stubs::scePadSetMainMode, {0, 0, 1});
        ASSERT_TRUE(analog());
        call(lyr::kGameAddresses.padState, {0, 0});
        EXPECT_EQ(v0(), 0);
        EXPECT_FALSE(analog()) << round;
    }
    // Once ready, the library answers: the mode change is still pending.
    kelvanegs::hostPadState.store(kelvanegs::kPadStateReady);
    // The same steps as in the loop, but with the ready flag set: the mode now survives the query,
    // and the state is 5 instead of the 6 a settled pad gives.
    stub(&ps2_stubs::scePadSetMainMode, {0, 0, 1});
    call(lyr::kGameAddresses.padState, {0, 0});
    EXPECT_EQ(v0(), 5);
    EXPECT_TRUE(analog());
}

TEST_F(GameHooks, TheVenueSwitchAndItsTraceHookTheirOwnAddresses)
{
    struct Case {
        bool venue;
        const char* trace;
        bool traced;
    };
    // The trace switch is looked for as a substring, so "xvenuex" turns it on while "ui" does not.
    // The venue switch and the trace are independent, and each hooks its own entry.
    for (const Case c : {Case{false, nullptr, false}, Case{false, "ui,venue", true}, Case{true, "xvenuex", true},
                         Case{true, "ui", false}, Case{true, nullptr, false}}) {
        SCOPED_TRACE(std::string(c.venue ? "on " : "off ") + (c.trace ? c.trace : "(unset)"));
        SetUp();
        ScopedEnv trace("LY1_TRACE", c.trace);
        testing::internal::CaptureStderr();
        lyr::installVenueSwitch(*runtime, c.venue);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.venue ? "" : "[ly2] venue = off: the stage, band and crowd are not drawn\n");
        EXPECT_EQ(call(lyr::kVenueDrawEntry, {kScreen}), kCaller);
        EXPECT_EQ(call(lyr::kScreenDrawEntry, {kScreen}), kCaller);
        EXPECT_EQ(runtime->lookupFunction(lyr::kVenueDrawEntry) == &lyr::skipVenueDraw, !c.venue);
        EXPECT_EQ(runtime->lookupFunction(lyr::kScreenDrawEntry) == &lyr::venueTraceHook, c.traced);
        // The calls above run the venue draw first, so its entry goes in front. With the venue off
        // it is missing, though the call still returns to its caller; the screen draw reaches the
        // game in every case, traced or not.
        std::vector<std::uint32_t> ran{lyr::kScreenDrawEntry};
        if (c.venue)
            ran.insert(ran.begin(), lyr::kVenueDrawEntry);
        EXPECT_EQ(gameCalls, ran);
    }
}

TEST_F(GameHooks, TheVenueTraceListsEachPanelOnceAndStopsAfter64Nodes)
{
    ScopedEnv trace("LY1_TRACE", "venue");
    lyr::installVenueSwitch(*runtime, true);
    buildPanelList(2);
    testing::internal::CaptureStderr();
    call(lyr::kScreenDrawEntry, {kScreen});
    call(lyr::kScreenDrawEntry, {kScreen});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ly2 venue] screen 200000 panel 220000 vtable 230000 draw 26f6b8\n"
              "[ly2 venue] screen 200000 panel 220040 vtable 230000 draw 26f6b8\n");

    // Panels 220000 and 220040 have already been listed. Without the reset they would be skipped,
    // and a walk of 64 nodes would print 62 lines.
    lyr::detail::resetVenueTrace();
    buildPanelList(70);
    testing::internal::CaptureStderr();
    call(lyr::kScreenDrawEntry, {kScreen});
    const std::string err = testing::internal::GetCapturedStderr();
    // The list has 70 nodes and the walk stops at 64. The last one visited has index 63, so its
    // panel is 0x220000 + 64 * 63 = 0x220FC0; index 64 would be 0x221000.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 64);
    EXPECT_THAT(err, HasSubstr("panel 220fc0 "));  // the 64th
    EXPECT_THAT(err, ::testing::Not(HasSubstr("panel 221000 ")));

    // An empty list, and one whose first node is the head, print nothing.
    lyr::detail::resetVenueTrace();
    // A screen's list can be empty in two ways: a zero first link, or a first link pointing at the
    // head itself, 0x20002C.
    for (std::uint32_t first : {0u, kScreen + 44}) {
        putWord(kScreen + 44, first);
        testing::internal::CaptureStderr();
        call(lyr::kScreenDrawEntry, {kScreen});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// RAM word 0 names a main screen and leads back into the panel list: a
// screen or a node at an unmapped address must read 0, not that word, so the
// screen is no known one and the walk ends at the node.
TEST_F(GameHooks, UnmappedScreensAndNodesReadAsZero)
{
    constexpr std::uint32_t kUnmapped = 0x40000000;
    putWord(0, kName);
    putText(kName, "main_screen");
    lyr::installPadHooks(*runtime, lyr::kGameAddresses);
    kelvanegs::setScreenKind(-1);
    call(lyr::kGameAddresses.screenChange, {kUnmapped, 0});
    EXPECT_EQ(kelvanegs::screenKind(), kelvanegs::kScreenOther);

    ScopedEnv trace("LY1_TRACE", "venue");
    lyr::installVenueSwitch(*runtime, true);
    buildPanelList(2);
    // From here word 0 stands for a link and no longer for a name: a node wrongly read from
    // address 0 would send the walk back to the start of the list.
    putWord(0, 0x210000);          // the first node
    putWord(0x210010, kUnmapped);  // the second node's link
    testing::internal::CaptureStderr();
    call(lyr::kScreenDrawEntry, {kScreen});
    // The unmapped node is still visited and gives the third line, all zeros; its link also reads
    // 0, and that ends the walk.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ly2 venue] screen 200000 panel 220000 vtable 230000 draw 26f6b8\n"
              "[ly2 venue] screen 200000 panel 220040 vtable 230000 draw 26f6b8\n"
              "[ly2 venue] screen 200000 panel 0 vtable 0 draw 0\n");
}

TEST_F(GameHooks, OnlyFlaresSyncExactlyKeepsTheGamesOwnFunction)
{
    // The comparison is exact: other case, a trailing space or an unset variable all leave the
    // flares hook installed.
    for (const char* value : {"sync", "SYNC", "sync ", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(value ? value : "(unset)");
        SetUp();
        ScopedEnv flares("LY1_FLARES", value);
        lyr::installFlares(*runtime);
        const bool kept = value && std::string(value) == "sync";
        EXPECT_EQ(runtime->lookupFunction(lyr::kLateReadEntry) == &lyr::flaresHook, !kept);
    }
}

TEST_F(GameHooks, InstallingTwiceStillEndsInTheGamesFunctionOnce)
{
    ScopedEnv trace("LY1_TRACE", "venue");
    ScopedEnv flares("LY1_FLARES", nullptr);
    // The second round finds the hooks already in the table. If it saved a hook as the game's
    // function, that hook would call itself without end.
    for (int i = 0; i < 2; ++i) {
        lyr::installPadHooks(*runtime, lyr::kGameAddresses);
        testing::internal::CaptureStderr();
        lyr::installVenueSwitch(*runtime, true);
        testing::internal::GetCapturedStderr();
        lyr::installFlares(*runtime);
    }
    for (const std::uint32_t entry : {lyr::kGameAddresses.screenChange, lyr::kScreenDrawEntry, lyr::kLateReadEntry}) {
        gameCalls.clear();
        EXPECT_EQ(call(entry, {0, 0}), kCaller);
        EXPECT_EQ(gameCalls, std::vector<std::uint32_t>{entry}) << std::hex << entry;
    }
}

constexpr std::uint32_t kRequest = 0x240000, kDestination = 0x241000;

// Fixture for the flares hook: request() lays out a transfer in guest memory, read() calls the
// hook on it, and packetWords() gives the packet expected for the latest request.
class LateReads : public GameHooks {
protected:
    void SetUp() override
    {
        GameHooks::SetUp();
        // The variable is needed just until installFlares returns, because the choice is made at
        // installation and not on each read.
        ScopedEnv flares("LY1_FLARES", nullptr);
        lyr::installFlares(*runtime);
        // The recording renderer hands back zeros, so 0xAA marks each byte that nothing has
        // written.
        std::memset(rdram + kDestination, 0xAA, 32);
    }
    void request(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t at = kRequest)
    {
        // The pixel format sits from bit 24 up: format 0x31 gives 0x31012345. The size word holds
        // the width in its low half and the height in its high half, so 5x1 is 0x0000000100000005.
        bitbltbuf = std::uint64_t(format) << 24 | 0x12345;
        trxpos = 0x0000000A00000004ull;
        trxreg = std::uint64_t(height) << 32 | width;
        // The three words lie 16 bytes apart at +0x20, +0x30 and +0x40, so 0x28 bytes reach from
        // the first to the end of the last.
        std::uint8_t* bytes = resolveGuestBytes(rdram, at + 0x20, 0x28);
        ASSERT_NE(bytes, nullptr);
        std::memcpy(bytes, &bitbltbuf, 8);
        std::memcpy(bytes + 0x10, &trxpos, 8);
        std::memcpy(bytes + 0x20, &trxreg, 8);
    }
    // The flares hook called from a site; true when the game's function ran.
    bool read(std::uint32_t ra = lyr::kFlaresCallSite, std::uint32_t at = kRequest, std::uint32_t to = kDestination)
    {
        gameCalls.clear();
        // A marker in the result register: a served read replaces it with 0, while a read the hook
        // passes on leaves it at 0x77.
        runtime->context.gpr[2].u64[0] = 0x77;
        EXPECT_EQ(call(lyr::kLateReadEntry, {at, to}, ra), ra);
        return !gameCalls.empty();
    }
    std::vector<std::uint64_t> packetWords() const
    {
        // A GIF tag for four register writes with the end-of-packet bit set, then pairs of value
        // and register address: the three request words to 0x50, 0x51 and 0x52, and last the
        // transfer direction to 0x53, which starts the copy out of GS memory.
        return {0x1000000000008004ull, 0xE, bitbltbuf, 0x50, trxpos, 0x51, trxreg, 0x52, 1, 0x53};
    }
    static std::vector<std::uint64_t> words(const gif_record::Bytes& bytes)
    {
        std::vector<std::uint64_t> out(bytes.size() / 8);
        std::memcpy(out.data(), bytes.data(), out.size() * 8);
        return out;
    }
    // Filled by request() and read back by packetWords(), so a request has to be made before
    // packets are compared.
    std::uint64_t bitbltbuf = 0, trxpos = 0, trxreg = 0;
};

TEST_F(LateReads, SmallReadsFromTheFlaresAreServedAndOthersGoToTheGame)
{
    showHost(true);
    struct Case {
        const char* what;
        std::uint32_t format, width, height, ra;
        std::uint32_t bytes;  // 0: declined
    };
    // Size is counted in bytes and 16 is the limit: 4x2 at 2 bytes is 16 and is served, 2x3 at 3
    // bytes is 18 and is declined. An empty size is declined too, and so is a small read whose
    // return address is not the flares call site.
    for (const Case c : {Case{"2x2 32-bit", 0x00, 2, 2, lyr::kFlaresCallSite, 16},
                         Case{"4x2 16-bit", 0x02, 4, 2, lyr::kFlaresCallSite, 16},
                         Case{"5x1 24-bit", 0x31, 5, 1, lyr::kFlaresCallSite, 15},
                         Case{"3x2 32-bit", 0x00, 3, 2, lyr::kFlaresCallSite, 0},
                         Case{"2x3 24-bit", 0x01, 2, 3, lyr::kFlaresCallSite, 0},
                         Case{"0x2 32-bit", 0x00, 0, 2, lyr::kFlaresCallSite, 0},
                         Case{"1x1 elsewhere", 0x00, 1, 1, lyr::kFlaresCallSite + 8, 0}}) {
        SCOPED_TRACE(c.what);
        std::memset(rdram + kDestination, 0xAA, 32);
        request(c.format, c.width, c.height);
        gif_record::GifPacketRecorder recorder(*runtime);
        const bool gameRan = read(c.ra);
        EXPECT_EQ(gameRan, c.bytes == 0);
        // A declined read leaves no trace of the hook: no packet is sent and the destination keeps
        // its filler, so the game's function starts from an untouched state.
        if (c.bytes == 0) {
            EXPECT_TRUE(recorder.hooked.empty());
            EXPECT_EQ(rdram[kDestination], 0xAA);
            continue;
        }
        EXPECT_EQ(runtime->context.gpr[2].u64[0], 0u);
        // The recording renderer's depth copy is zero: exactly the bytes asked for came back.
        EXPECT_EQ(std::count(rdram + kDestination, rdram + kDestination + 32, 0), c.bytes);
        // Together with the count this places the zeros: for the 5x1 case there are 15 of them,
        // and byte 15 still holds the filler.
        EXPECT_EQ(rdram[kDestination + c.bytes], 0xAA);
        ASSERT_EQ(recorder.hooked.size(), 1u);
        EXPECT_EQ(recorder.hooked[0].path, 3u);
        EXPECT_EQ(words(recorder.hooked[0].data), packetWords());
    }
}

TEST_F(LateReads, WithoutAHostThePacketGoesOutBeforeTheGamesFunctionRuns)
{
    // No host is shown in this test. The request itself is acceptable, so its packet is sent, but
    // there is no renderer to read from; the destination and the result register are left for the
    // game's function.
    request(0x00, 2, 2);
    gif_record::GifPacketRecorder recorder(*runtime);
    EXPECT_TRUE(read());
    ASSERT_EQ(recorder.hooked.size(), 1u);
    EXPECT_EQ(words(recorder.hooked[0].data), packetWords());
    EXPECT_EQ(rdram[kDestination], 0xAA);
    EXPECT_EQ(runtime->context.gpr[2].u64[0], 0x77u);
}

TEST_F(LateReads, ARequestOrDestinationPastItsRegionSendsNothing)
{
    showHost(true);
    constexpr std::uint32_t kScratchpadEnd = 0x70004000;
    struct Case {
        const char* what;
        std::uint32_t at, to;
    };
    // The first request's words start 0x10 before the end but need 0x28 bytes; the 16-byte result
    // has just 8 bytes of room in the second case.
    for (const Case c : {Case{"request words cut by the scratchpad's end", kScratchpadEnd - 0x30, kDestination},
                         Case{"destination cut by the scratchpad's end", kRequest, kScratchpadEnd - 8},
                         Case{"destination unmapped", kRequest, 0x50000000}}) {
        SCOPED_TRACE(c.what);
        // Written at the usual address even when the hook is given another, since a request cut by
        // the region's end could not be laid out there.
        request(0x00, 2, 2);
        gif_record::GifPacketRecorder recorder(*runtime);
        EXPECT_TRUE(read(lyr::kFlaresCallSite, c.at, c.to));
        // Both ranges are checked before anything is sent, so the game's function runs without a
        // packet ahead of it, unlike the case with no host.
        EXPECT_TRUE(recorder.hooked.empty());
    }
}

}  // namespace
