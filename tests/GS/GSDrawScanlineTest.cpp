// The scanline drawer: its maps generate each routine once, share set-up
// routines, fail when the code area is full and come back after a reset; the
// statistics table and the per-draw bounds of BeginDraw.
#include "Renderers/SW/GSDrawScanline.h"

#include "Assertions.h"
#include "EmuLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using isa_native::GSDrawScanline;
using isa_native::GSRasterizerData;

// Takes `size` bytes of the code area per routine without writing code there:
// none of these routines is ever called.
struct StubGenerator {
    // Reported as the length of each routine. Zero is allowed and lets a test keep set-up routines
    // out of the byte count.
    size_t size;
    int* calls;
    GSGeneratedRoutine operator()(uint64_t, uint8_t* code, size_t limit) const
    {
        ++*calls;
        (void)limit;
        // The address merely stands for a routine. A null `code` becomes address 1, so the result
        // is never a null pointer. `limit` is not checked, which lets a test report a routine
        // longer than it.
        return {code ? code : reinterpret_cast<const uint8_t*>(1), size};
    }
};

GSScanlineKey DrawKey(uint32_t atst = 1)
{
    GSScanlineKey k = GSScanlineKey::Initial(2);
    k.fpsm = 0;
    k.fwrite = 1;
    k.atst = atst;
    return k;
}

TEST(GSDrawScanlineTest, ReferenceRoutinesTakeNoCodeSpace)
{
    GSDrawScanline drawer;
    GSRasterizerData data;
    data.scanlineParams.key = DrawKey();
    ASSERT_TRUE(LookupDrawFunctions(drawer, data));
    EXPECT_EQ(data.drawScanline, &DrawScanlineReference);
    EXPECT_EQ(data.setupPrim, &SetupPrimReference);
    EXPECT_EQ(data.drawEdge, nullptr);
    EXPECT_EQ(SwJitCodeArea::UsedBytes(), 0u);
}

TEST(GSDrawScanlineTest, GeneratesOnceAndSharesSetupRoutines)
{
    int setupCalls = 0, drawCalls = 0;
    GSDrawScanline drawer(StubGenerator{64, &setupCalls}, StubGenerator{256, &drawCalls});
    GSRasterizerData first, second, third;
    first.scanlineParams.key = DrawKey();
    ASSERT_TRUE(LookupDrawFunctions(drawer, first));
    const size_t used = SwJitCodeArea::UsedBytes();
    // 64 bytes of set-up plus 256 of drawing. The code area is reached through static functions,
    // so the sum also needs earlier drawers to have given their space back.
    EXPECT_EQ(used, 320u);
    second.scanlineParams.key = DrawKey();
    ASSERT_TRUE(LookupDrawFunctions(drawer, second));
    EXPECT_EQ(second.drawScanline, first.drawScanline);
    EXPECT_EQ(SwJitCodeArea::UsedBytes(), used);

    // Another alpha test: a new draw routine, the same set-up routine.
    third.scanlineParams.key = DrawKey(5);
    ASSERT_TRUE(LookupDrawFunctions(drawer, third));
    EXPECT_NE(third.drawScanline, first.drawScanline);
    EXPECT_EQ(third.setupPrim, first.setupPrim);
    EXPECT_EQ(drawCalls, 2);
    EXPECT_EQ(setupCalls, 1);
    EXPECT_EQ(drawer.setupMap.entries.size(), 1u);
}

TEST(GSDrawScanlineTest, AntiAliasedDrawHasAnEdgeRoutine)
{
    int calls = 0;
    // The size must not be zero here: empty routines could share one address, and the test tells
    // the edge routine from the draw routine by address.
    GSDrawScanline drawer(StubGenerator{16, &calls}, StubGenerator{16, &calls});
    GSRasterizerData data;
    GSScanlineKey key = DrawKey();
    key.aa1 = key.zwrite = 1;
    data.scanlineParams.key = key;
    ASSERT_TRUE(LookupDrawFunctions(drawer, data));
    ASSERT_NE(data.drawEdge, nullptr);
    EXPECT_NE(data.drawEdge, data.drawScanline);
    // The edge routine is cached in the same map under a key of its own, so one anti-aliased draw
    // adds two entries.
    EXPECT_EQ(drawer.drawMap.entries.size(), 2u);
    EXPECT_EQ(drawer.drawMap.entries.count(key.EdgeKey().key), 1u);
}

TEST(GSDrawScanlineTest, FullCodeAreaFailsUntilReset)
{
    int setupCalls = 0, drawCalls = 0;
    // Set-up takes no bytes and each draw routine a whole limit, so the area is full after exactly
    // `capacity` draw routines.
    GSDrawScanline drawer(StubGenerator{0, &setupCalls},
                          StubGenerator{GSDrawScanline::DrawMap::kRoutineLimit, &drawCalls});
    GSRasterizerData data;
    const size_t capacity = SwJitCodeArea::FreeBytes() / GSDrawScanline::DrawMap::kRoutineLimit;
    ASSERT_EQ(capacity, 8192u);  // 64 MiB
    // Keys that differ outside the set-up mask, so only the draw map grows.
    for (uint64_t i = 0; i < capacity; i++) {
        // Shifts bind tighter than `^`: the low 11 bits of `i` land in bits 20 to 30 and the rest
        // in bits 0 and 1. The two fields do not overlap, so each `i` gives its own key; 2049
        // flips bit 20 and bit 0.
        data.scanlineParams.key.key = DrawKey().key ^ (i & 0x7FF) << 20 ^ i >> 11;
        ASSERT_TRUE(LookupDrawFunctions(drawer, data)) << i;
    }
    // A cached key would be found without needing space, so the failing lookup has to use one the
    // loop did not make.
    data.scanlineParams.key.key = DrawKey(7).key;
    EXPECT_FALSE(LookupDrawFunctions(drawer, data));
    // `data` still held the routine of the last good lookup, so a failed one has to clear the
    // pointer.
    EXPECT_EQ(data.drawScanline, nullptr);

    // Entries and code have to go together: an entry left behind would point into space that is
    // about to be handed out again.
    drawer.ResetCodeCache();
    EXPECT_TRUE(drawer.drawMap.entries.empty());
    EXPECT_TRUE(drawer.drawMap.code.empty());
    EXPECT_EQ(drawer.drawMap.active, nullptr);
    EXPECT_TRUE(LookupDrawFunctions(drawer, data));
    EXPECT_EQ(SwJitCodeArea::UsedBytes(), GSDrawScanline::DrawMap::kRoutineLimit);
}

// At namespace scope, so that a lambda without captures can reach it. The callback appends, hence
// the clearing before each print.
std::string g_statsText;

TEST(GSDrawScanlineTest, StatisticsTable)
{
    SetScanlineStatsOutput([](const char* text) { g_statsText += text; });
    const std::string header = "GS stats\n"
                               "       key       | frames | prims |       runtime       |          pixels\n"
                               "                 |        |  #/f  |   pct   ms/f  ns/px |    #/f   #/prim overdraw\n";
    {
        GSDrawScanline drawer;
        GSRasterizerData data;
        data.scanlineParams.key = DrawKey();
        ASSERT_TRUE(LookupDrawFunctions(drawer, data));
        g_statsText.clear();
        drawer.PrintScanlineStats();
        EXPECT_EQ(g_statsText, header);

        // A counted entry gets its row; nothing in this path counts yet.
        auto& entry = *drawer.drawMap.entries.begin()->second;
        // 10 primitives over 2 frames give 5 per frame; 1000 pixels give 500 per frame and 100 per
        // primitive; overdraw is (1250 - 1000) / 1250 = 20%. As the one entry in the table it
        // takes 100% of the runtime.
        entry.frames = 2;
        entry.prims = 10;
        entry.pixels = 1000;
        entry.pixelsTotal = 1250;
        entry.ticks = 1000000;
        g_statsText.clear();
        drawer.PrintScanlineStats();
        char row[128];
        std::snprintf(row, sizeof(row), "%016llx |      2 |     5 | 100.00%%", static_cast<unsigned long long>(DrawKey().key));
        EXPECT_EQ(g_statsText.substr(0, header.size()), header);
        EXPECT_EQ(g_statsText.substr(header.size(), std::strlen(row)), row);
        EXPECT_NE(g_statsText.find("|      500    100 20.00%\n"), std::string::npos) << g_statsText;
    }
    SetScanlineStatsOutput(nullptr);
}

TEST(GSDrawScanlineTest, BeginDrawFixedLevelBounds)
{
    GSRasterizerData data;
    GSScanlineLocalData local{};
    GSScanlineDrawParams& p = data.scanlineParams;
    p.key = DrawKey();
    const uint16_t minMax[4] = {8, 12, 63, 31};
    std::memcpy(p.texMinMax, minMax, sizeof(minMax));
    p.lod[0] = 2;

    std::fill(std::begin(local.work.uvMin), std::end(local.work.uvMin), 0xAAAA);
    GSDrawScanline::BeginDraw(data, local);
    // A pointer into `data`, not a copy, so `data` must outlive the use of `local`.
    EXPECT_EQ(local.params, &p);
    EXPECT_EQ(local.work.uvMin[0], 0xAAAA);  // not mip-mapped: untouched

    p.key.mmin = 1;
    p.key.lcm = 1;
    GSDrawScanline::BeginDraw(data, local);
    // The bounds are shifted right by the fixed level, 2: 8 gives 2, 12 gives 3, 63 gives 15 and
    // 31 gives 7. The first four lanes hold one coordinate's bound and the last four the other's.
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(local.work.uvMin[k], 2);
        EXPECT_EQ(local.work.uvMin[4 + k], 3);
        EXPECT_EQ(local.work.uvMax[k], 15);
        EXPECT_EQ(local.work.uvMax[4 + k], 7);
    }
}

std::string g_logText;

TEST(GSDrawScanlineTest, LogLines)
{
    EmuLog::setHostCallback(4, [](int level, int, std::string_view text) {
        g_logText += std::to_string(level) + " " + std::string(text) + "\n";
    });
    {
        GSDrawScanline drawer;  // C++ routines only: no code, no line
        GSRasterizerData data;
        data.scanlineParams.key = DrawKey();
        ASSERT_TRUE(LookupDrawFunctions(drawer, data));
    }
    EXPECT_EQ(g_logText, "");
    {
        int calls = 0;
        // Each lookup generates 16 + 48 = 64 bytes. The log names 64 once, after the reset line,
        // so the two rounds are not added up to 128.
        GSDrawScanline drawer(StubGenerator{16, &calls}, StubGenerator{48, &calls});
        GSRasterizerData data;
        data.scanlineParams.key = DrawKey();
        ASSERT_TRUE(LookupDrawFunctions(drawer, data));
        drawer.ResetCodeCache();
        ASSERT_TRUE(LookupDrawFunctions(drawer, data));
    }
    // Taken off after both drawers are gone, so that a line logged by a destructor is caught as
    // well.
    EmuLog::setHostCallback(0, nullptr);
    EXPECT_EQ(g_logText, "3 GS Software JIT cache overflow, resetting.\n4 SW JIT generated 64 bytes of code\n");
}

int g_assertions = 0;

TEST(GSDrawScanlineTest, RoutinePastItsLimitIsRefused)
{
    // Ignoring the assertion lets the lookup run on, so that its return value and the byte count
    // can be checked too.
    SetAssertionPrompt([](const char*) {
        g_assertions++;
        return AssertionChoice::Ignore;
    });
    int calls = 0;
    GSDrawScanline drawer(StubGenerator{0, &calls},
                          StubGenerator{GSDrawScanline::DrawMap::kRoutineLimit + 1, &calls});
    GSRasterizerData data;
    data.scanlineParams.key = DrawKey();
    EXPECT_FALSE(LookupDrawFunctions(drawer, data));
    EXPECT_EQ(g_assertions, 1);
    EXPECT_EQ(SwJitCodeArea::UsedBytes(), 0u);
    SetAssertionPrompt(nullptr);
    g_assertions = 0;
}

TEST(GSDrawScanlineTest, OnlyOneDrawerAtATime)
{
    SetAssertionPrompt([](const char*) {
        g_assertions++;
        return AssertionChoice::Ignore;
    });
    {
        GSDrawScanline first;
        EXPECT_EQ(g_assertions, 0);
        GSDrawScanline second;
        EXPECT_EQ(g_assertions, 1);
    }
    GSDrawScanline third;
    // The count is still 1: with the first two drawers destroyed, a new one may be built without
    // an assertion.
    EXPECT_EQ(g_assertions, 1);
    SetAssertionPrompt(nullptr);
}

} // namespace

namespace {

// An assembler error (a routine over its limit) from the drawer's generator.
GSGeneratedRoutine OversizedGenerator(uint64_t, uint8_t*, size_t)
{
    // Unlike a stub that returns too large a size, which makes the lookup fail, a throwing
    // generator leaves the lookup successful with the C++ routines. The exception's text ends up
    // in the warning.
    throw std::length_error("code is too big");
}

std::string g_failureText;

} // namespace

TEST(GSDrawScanlineTest, AFailedGenerationKeepsTheCxxRoutineAndWarnsOnce)
{
    g_failureText.clear();
    EmuLog::setHostCallback(3, [](int, int, std::string_view text) { g_failureText += std::string(text) + "\n"; });
    {
        GSDrawScanline drawer(OversizedGenerator, OversizedGenerator);
        GSRasterizerData data;
        data.scanlineParams.key = DrawKey();
        ASSERT_TRUE(LookupDrawFunctions(drawer, data));
        EXPECT_EQ(data.drawScanline, &DrawScanlineReference);
        EXPECT_EQ(data.setupPrim, &SetupPrimReference);
        EXPECT_EQ(SwJitCodeArea::UsedBytes(), 0u);
        GSRasterizerData again;
        again.scanlineParams.key = DrawKey();
        ASSERT_TRUE(LookupDrawFunctions(drawer, again));
    }
    EmuLog::setHostCallback(0, nullptr);
    const std::string drawText = SelectorToString(DrawKey());
    // Equal first and last positions mean the key's text occurs at most once. They would also be
    // equal if it were absent, which the next check rules out.
    EXPECT_EQ(g_failureText.find(drawText), g_failureText.rfind(drawText)) << g_failureText;
    EXPECT_NE(g_failureText.find("GS scanline code generation failed (code is too big) for " + drawText),
              std::string::npos)
        << g_failureText;
}
