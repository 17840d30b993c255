/*
 * Gives each draw its set-up, span and edge routines and keeps the timing figures of the span
 * routines. LookupDrawFunctions takes the routines from two maps keyed by parts of the draw key,
 * and the generators below fill those maps with machine code or with the C++ reference routines.
 * BeginDraw then readies the per-draw local data that the routines read. Generated code lives in
 * one process-wide area with a single write position, so the constructor and ResetCodeCache both
 * rewind it, and pointers handed out before a rewind must not be called after it. CountDraw adds
 * to the map entries that PrintScanlineStats later prints.
 */
#include "GSDrawScanline.h"

#include "GSDrawScanlineCodeGenerator.h"
#include "GSSetupPrimCodeGenerator.h"

#include "Assertions.h"
#include "CodeRegion.h"
#include "GSLog.h"
#include "HiResTimer.h"
#include "TraceWords.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

// Moves the write position back to the beginning without freeing or clearing anything, so later
// routines overwrite earlier ones. Without a code region all three pointers become null, which
// leaves an empty range.
void SwJitCodeArea::Reset()
{
    start = CodeRegion::address(CodeRegion::kSoftwareCodeOffset);
    end = start ? CodeRegion::address(CodeRegion::kEndOffset) : nullptr;
    current = start;
}

namespace {

void WriteToStandardOutput(const char* text)
{
    // fputs adds no newline, so the format strings carry their own.
    std::fputs(text, stdout);
}

// Not null at any time: SetScanlineStatsOutput swaps null for the default, which lets StatsPrintf
// call it untested.
GSStatsOutput g_statsOutput = WriteToStandardOutput;

void StatsPrintf(const char* format, ...) GS_PRINTF_FORMAT(1, 2);
void StatsPrintf(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut, and the result is still terminated.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    g_statsOutput(line);
}

// Construction rewinds the shared code area, which would pull the code from
// under an older drawer's routines; the front end destroys the old renderer first.
std::atomic<int> g_liveDrawers{0};

} // namespace

void ReportGenerationFailure(uint64_t key, const char* what)
{
    GSWarningPrintf("GS scanline code generation failed (%s) for %s", what,
                    SelectorToString(GSScanlineKey::FromValue(key)).c_str());
}

void SetScanlineStatsOutput(GSStatsOutput output)
{
    g_statsOutput = output ? output : WriteToStandardOutput;
}

bool ScanlineStatsRequested()
{
    return TraceRequested("gsstats");
}

namespace isa_native {

// Hands out the same C++ function for every key. The size of 0 says that nothing was written to
// the code buffer.
GSGeneratedRoutine GSDrawScanline::ReferenceSetupGenerator(uint64_t, uint8_t*, size_t)
{
    return {reinterpret_cast<const void*>(&SetupPrimReference), 0};
}

GSGeneratedRoutine GSDrawScanline::ReferenceDrawGenerator(uint64_t, uint8_t*, size_t)
{
    return {reinterpret_cast<const void*>(&DrawScanlineReference), 0};
}

GSGeneratedRoutine GSDrawScanline::GeneratedSetupGenerator(uint64_t key, uint8_t* code, size_t limit)
{
    return GenerateSetupPrimRoutine(key, code, limit);
}

// The result may be only a jump to DrawScanlineReference, when the developer's choice file or the
// bench switch asks for it. Generation can throw Xbyak::Error.
GSGeneratedRoutine GSDrawScanline::GeneratedDrawGenerator(uint64_t key, uint8_t* code, size_t limit)
{
    return GenerateDrawScanlineRoutine(key, code, limit);
}

GSDrawScanline::GSDrawScanline() : GSDrawScanline(ReferenceSetupGenerator, ReferenceDrawGenerator) {}

GSDrawScanline::GSDrawScanline(GSRoutineGenerator setupGenerator, GSRoutineGenerator drawGenerator)
    : setupMap("GSSetupPrim", std::move(setupGenerator)), drawMap("GSDrawScanline", std::move(drawGenerator))
{
    setupMap.fallback = reinterpret_cast<const void*>(&SetupPrimReference);
    drawMap.fallback = reinterpret_cast<const void*>(&DrawScanlineReference);
    // fetch_add returns the count before the addition, so the first drawer sees 0.
    if (g_liveDrawers.fetch_add(1) != 0)
        ReportAssertionFailure("GS/Renderers/SW/GSDrawScanline", __LINE__, "GSDrawScanline::GSDrawScanline",
                               "a second scanline drawer would rewind the code of the first");
    SwJitCodeArea::Reset();
}

GSDrawScanline::~GSDrawScanline()
{
    // A drawer that left the area empty logs nothing. The code itself stays in place until the
    // next rewind.
    if (const size_t used = SwJitCodeArea::UsedBytes())
        LogDebugFormat("SW JIT generated %zu bytes of code", used);
    g_liveDrawers.fetch_sub(1);
}

// Keeps a pointer to the draw's parameters, so data must outlive every use of local. The wrap
// bounds are prepared only for mipmapped draws with one fixed level; with a level per pixel the
// span routine shifts them itself.
void GSDrawScanline::BeginDraw(const GSRasterizerData& data, GSScanlineLocalData& local)
{
    const GSScanlineDrawParams& p = data.scanlineParams;
    local.params = &p;
    if (p.key.mmin == 0 || !p.key.lcm)
        return;
    // A shift of 16 or more empties a 16-bit lane, as the vector shift does.
    const uint32_t level = p.lod[0];
    // Lanes 0 to 3 hold the U bound and lanes 4 to 7 the V bound, the layout of the packed
    // coordinates. At level 2 a U maximum of 255 becomes 63.
    for (int i = 0; i < 4; i++) {
        local.work.uvMin[i] = level < 16 ? static_cast<uint16_t>(p.texMinMax[0] >> level) : 0;
        local.work.uvMin[i + 4] = level < 16 ? static_cast<uint16_t>(p.texMinMax[1] >> level) : 0;
        local.work.uvMax[i] = level < 16 ? static_cast<uint16_t>(p.texMinMax[2] >> level) : 0;
        local.work.uvMax[i + 4] = level < 16 ? static_cast<uint16_t>(p.texMinMax[3] >> level) : 0;
    }
}

void GSDrawScanline::ResetCodeCache()
{
    GSWarningPrintf("GS Software JIT cache overflow, resetting.");
    // The maps go first because they hold addresses inside the area about to be reused; a stale
    // entry would run another key's code.
    setupMap.Clear();
    drawMap.Clear();
    SwJitCodeArea::Reset();
}

void GSDrawScanline::PrintScanlineStats()
{
    using Entry = DrawMap::Entry;
    uint64_t total = 0;
    // Includes entries the table leaves out below, so the printed percentages can add up to less
    // than 100.
    for (const auto& [key, entry] : drawMap.entries)
        total += entry->ticks;
    const double freq = static_cast<double>(HiResTimer::frequency());

    StatsPrintf("GS stats\n");
    StatsPrintf("       key       | frames | prims |       runtime       |          pixels\n");
    StatsPrintf("                 |        |  #/f  |   pct   ms/f  ns/px |    #/f   #/prim overdraw\n");

    std::vector<std::pair<uint64_t, const Entry*>> sorted;
    for (const auto& [key, entry] : drawMap.entries)
        sorted.emplace_back(key, entry.get());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second->ticks > b.second->ticks; });

    for (const auto& [key, e] : sorted) {
        // Both counts are divisors in the row below.
        if (e->frames == 0 || e->pixels == 0)
            continue;
        const double ticks = static_cast<double>(e->ticks);
        // With 3,000,000 ticks at 1 GHz, 2 frames and 600,000 pixels, the row shows 1.5 ms per
        // frame and 5 ns per pixel. Divisions between two counters drop the remainder.
        StatsPrintf("%016llx | %6llu | %5llu | %5.2f%% %5.1f %6.1f | %8llu %6llu %5.2f%%\n",
                    static_cast<unsigned long long>(key), static_cast<unsigned long long>(e->frames),
                    static_cast<unsigned long long>(e->prims / e->frames), total ? ticks * 100 / total : 0.0,
                    static_cast<double>(e->ticks / e->frames) * 1000 / freq, ticks * 1000000000 / freq / e->pixels,
                    static_cast<unsigned long long>(e->pixels / e->frames),
                    static_cast<unsigned long long>(e->pixels / std::max<uint64_t>(e->prims, 1)),
                    e->pixelsTotal ? static_cast<double>(e->pixelsTotal - e->pixels) * 100 / e->pixelsTotal : 0.0);
    }
}

void GSDrawScanline::CountDraw(uint64_t key, int64_t frame, uint64_t prims, uint64_t pixels, uint64_t ticks)
{
    // Looks up without inserting: an entry made here would have no routine behind it.
    const auto it = drawMap.entries.find(key);
    if (it == drawMap.entries.end())
        return;
    DrawMap::Entry& e = *it->second;
    // A frame counts once, and only when the routine drew in it.
    if (pixels != 0 && e.frameMark != static_cast<uint64_t>(frame)) {
        // Remembers the last frame counted, so three draws in frame 7 raise frames by one. This
        // relies on the draws of a frame arriving together.
        e.frameMark = static_cast<uint64_t>(frame);
        e.frames++;
    }
    e.prims += prims;
    e.ticks += ticks;
    e.pixels += pixels;
    // What the tests reject is not reported by the routines: every pixel
    // handed to them counts as written, and the overdraw column stays 0.
    e.pixelsTotal += pixels;
}

// On false some slots may already be filled. If the caller then resets the code cache, it must
// fetch all three again, since the ones found earlier point into the rewound area.
bool LookupDrawFunctions(GSDrawScanline& drawer, GSRasterizerData& data)
{
    const GSScanlineKey key = data.scanlineParams.key;
    data.drawScanline = drawer.drawMap.GetOrGenerate(key.key);
    if (!data.drawScanline)
        return false;
    // Clears what an earlier draw may have left, as only antialiased draws get an edge routine.
    data.drawEdge = nullptr;
    if (key.aa1) {
        data.drawEdge = drawer.drawMap.GetOrGenerate(key.EdgeKey().key);
        if (!data.drawEdge)
            return false;
    }
    // The set-up key is derived from the draw key, so draws that differ only in state the set-up
    // ignores can share one routine.
    data.setupPrim = drawer.setupMap.GetOrGenerate(key.SetupKey().key);
    return data.setupPrim != nullptr;
}

} // namespace isa_native
