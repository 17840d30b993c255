// Frame pacing and the host's reports: the V-blank rate, the fps line, the
// hitch report and the pace window.
#include "kernel/EeKernel.h"
#include "SdlHost.h"

#include "HostPacing.h"
#include "HostPrintf.h"
#include "HostSystemInfo.h"
#include "KelvaneGs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kelvanegs {

namespace {

constexpr int kMaxDivisor = 6;
constexpr double kRateTolerance = 0.01;
constexpr std::int64_t kFpsIntervalNs = 5'000'000'000;
// Long intervals in the first 60 frames do not count as slow, but shader compiles are reported
// from the start.
constexpr std::uint64_t kHitchFirstFrame = 61;
constexpr std::uint32_t kMaxHitchReports = 5000, kMaxHitchAllReports = 200000;
constexpr std::uint64_t kPaceFirstFrame = 300;
constexpr std::uint32_t kPaceWindowVblanks = 600;
constexpr std::uint32_t kMaxPaceReports = 2000;
constexpr double kSlowIntervalMs = 20.0;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kMaxRunFrames = 216000;  // an hour at 60 fps

double ms(std::int64_t ns) { return double(ns) / 1e6; }
double usToMs(std::uint32_t us) { return double(us) / 1000.0; }

} // namespace

std::string runSummary(const std::vector<FrameTimes>& frames, std::int64_t firstPresentNs,
                       std::int64_t lastPresentNs)
{
    if (frames.size() < 2 || lastPresentNs <= firstPresentNs)
        return {};
    // One buffer serves all the quantiles: part refills it from frames on each call, because
    // nth_element leaves it reordered. The order in which the snprintf arguments are evaluated
    // therefore does not matter.
    std::vector<float> sorted(frames.size());
    const auto part = [&](float FrameTimes::*field, double quantile) {
        for (std::size_t i = 0; i < frames.size(); ++i)
            sorted[i] = frames[i].*field;
        // Index of the quantile in sorted order: 0.5 of 10 frames is index 5, the upper of the two
        // middle values, with no averaging. The min keeps a quantile of 1.0 inside the vector.
        const std::size_t at = std::min(frames.size() - 1, std::size_t(quantile * double(frames.size())));
        // Places at this index the value a full sort would put there, without ordering the rest.
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(at), sorted.end());
        return double(sorted[at]);
    };
    const double seconds = double(lastPresentNs - firstPresentNs) / 1e9;
    char line[320];
    std::snprintf(line, sizeof(line),
                  "[gs] run: %zu frames in %.2f s, %.2f fps; main thread per frame, median (95%%) ms: events %.2f "
                  "(%.2f), GS %.2f (%.2f), present %.2f (%.2f), waiting %.2f (%.2f)\n",
                  frames.size(), seconds, double(frames.size() - 1) / seconds, part(&FrameTimes::events, 0.5),
                  part(&FrameTimes::events, 0.95), part(&FrameTimes::gs, 0.5), part(&FrameTimes::gs, 0.95),
                  part(&FrameTimes::present, 0.5), part(&FrameTimes::present, 0.95),
                  part(&FrameTimes::waiting, 0.5), part(&FrameTimes::waiting, 0.95));
    return line;
}

// Looks for a whole divisor that brings the monitor's rate within 1% of the console's field rate,
// so that a VBlank can span a whole number of refreshes. With a field rate near 60, 120 Hz matches
// at k = 2 and gives 60, while 144 Hz passes 72 and 48 without a match and falls back to the
// console's rate.
double vblankRateForMonitor(double monitorHz)
{
    for (int k = 1; k <= kMaxDivisor; ++k) {
        if (std::fabs(monitorHz / k - kConsoleFieldRate) <= kConsoleFieldRate * kRateTolerance)
            return monitorHz / k;
    }
    return kConsoleFieldRate;
}

// Rounds to the nearest nanosecond: 60 Hz gives 16666667. The rate must be above zero.
std::int64_t vblankPeriodNs(double rateHz) { return std::int64_t(1e9 / rateHz + 0.5); }

// More than a report: it also sets the EE kernel's VBlank period to suit the display the window is
// on. Without vsync, a window or a runtime, the period is left alone.
void SdlHost::reportVBlankRate()
{
    if (!settings.vsync || !sdlWindow || !runtime)
        return;
    const auto* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(sdlWindow));
    if (!mode)
        return;
    // The exact fraction is preferred where the mode has one, since rates such as 60000/1001 have
    // no finite decimal form; otherwise the rounded refresh_rate is used.
    const double c = mode->refresh_rate_numerator >= 1 && mode->refresh_rate_denominator >= 1
                         ? double(mode->refresh_rate_numerator) / double(mode->refresh_rate_denominator)
                         : double(mode->refresh_rate);
    if (!(c > 0.0))
        return;  // SDL2 reports 0 for an unknown rate: nothing to match
    const double d = vblankRateForMonitor(c);
    runtime->eeKernel().setVblankPeriod(vblankPeriodNs(d));
    std::fprintf(stderr, "[host] monitor at %.3f Hz: VBlanks at %.3f Hz\n", c, d);
}

// Takes one presented frame through the reports in turn: fps line and run times, hitch line, pace
// window. The record starts with the privileged register block; the EE's counters follow it only
// when the payload is long enough.
void SdlHost::reportFrame(const std::uint8_t* record, std::uint64_t payloadSize, std::int64_t presentEnd)
{
    if (settings.stats) {
        const std::int64_t t = now();
        if (t - fpsTime >= kFpsIntervalNs) {
            hostPrintf("[gs] %.1f fps\n", double(frames - fpsFrame) / (double(t - fpsTime) / 1e9));
            std::fflush(stdout);
            fpsTime = t;
            fpsFrame = frames;
        }
        if (runFrames.empty())
            firstPresentEnd = presentEnd;
        // Past the cap new frames are dropped, which bounds the memory of a long run.
        if (runFrames.size() < kMaxRunFrames)
            runFrames.push_back({float(ms(eventsTimeNs)), float(ms(gsTimeNs)), float(ms(presentTimeNs)),
                                 float(ms(waitForGameNs))});
    }

    // Stays all zero when the record carries no counters, so the EE figures below read as 0
    // instead of stale data.
    std::uint32_t s[kEeFrameStatsCount] = {};
    if (payloadSize >= kVblankPayloadBytes)
        std::memcpy(s, record + kPrivilegedBlockBytes, sizeof(s));

    // Compares display registers, not pixels. Doubling one side keeps two equal registers from
    // cancelling to 0 and tells the pair from the same values swapped.
    const std::uint64_t signature = (load64(record + kBlockDispfb2) * 2) ^ load64(record + kBlockDispfb1);
    samePictureCount = signature == displaySignature ? samePictureCount + 1 : 0;
    displaySignature = signature;

    Statistics r;
    takeStatistics(r);

    // The first frame has no predecessor and gets 0, so it cannot count as slow.
    const double interval = lastPresentEnd ? ms(presentEnd - lastPresentEnd) : 0.0;
    lastPresentEnd = presentEnd;

    // A threshold of 0 turns off only this test; compiled shaders still bring a hitch line.
    const bool slow = hitchThresholdMs > 0 && interval > hitchThresholdMs && frames >= kHitchFirstFrame;
    const bool busy = hitchAll && (r.gpuWaits.count || r.programsFromCache.count || vramReads);
    if ((slow || r.shadersCompiled.count || busy) &&
        hitchReports < (hitchAll ? kMaxHitchAllReports : kMaxHitchReports)) {
        ++hitchReports;
        // The indices into s follow the EE's layout, not the order of the line. The values printed
        // here are microseconds, except s[3] and s[4], which are plain counts.
        std::fprintf(stderr,
                     "[hitch] frame %llu: %.1f ms since the last (GS %.1f, present %.1f; shaders %u compiled %.1f ms, "
                     "%u from the cache %.1f ms; GPU waits %u %.1f ms; VRAM reads %u %.1f ms, copies collected %.1f "
                     "ms; events %.1f ms, longest %.1f; waiting for the EE %.1f ms; EE: VBlank after %.1f ms, asleep "
                     "%.1f ms of it, waited %.1f ms, VRAM reads %u waited %.1f ms, VU1 %u programs %.1f ms, longest "
                     "%.1f, waited for the VU1 thread %.1f ms, disc reads %.1f ms; same picture for %u)\n",
                     static_cast<unsigned long long>(frames), interval, ms(gsTimeNs), ms(presentTimeNs),
                     r.shadersCompiled.count, r.shadersCompiled.ms, r.programsFromCache.count, r.programsFromCache.ms,
                     r.gpuWaits.count, r.gpuWaits.ms, vramReads, ms(vramReadNs), ms(collectTimeNs), ms(eventsTimeNs),
                     ms(eventsLongestNs), ms(waitForGameNs), usToMs(s[0]), usToMs(s[8]), usToMs(s[1]), s[3],
                     usToMs(s[2]), s[4], usToMs(s[5]), usToMs(s[6]), usToMs(s[10]), usToMs(s[7]), samePictureCount);
    }

    if (frames < kPaceFirstFrame)
        return;
    PaceWindow& p = pace;
    ++p.vblanks;
    if (samePictureCount)
        ++p.repeated;
    if (interval > kSlowIntervalMs)
        ++p.over20ms;
    p.gsSum += ms(gsTimeNs);
    p.gsMax = std::max(p.gsMax, ms(gsTimeNs));
    p.presentSum += ms(presentTimeNs);
    p.presentMax = std::max(p.presentMax, ms(presentTimeNs));
    p.intervalSum += interval;
    // The sum and the sum of squares are enough for the deviation at the window's end, without
    // storing each interval.
    p.intervalSquareSum += interval * interval;
    p.longestInterval = std::max(p.longestInterval, interval);
    p.eeIntervalSum += usToMs(s[0]);
    p.longestEeInterval = std::max(p.longestEeInterval, usToMs(s[0]));
    p.vu1Sum += usToMs(s[5]);
    p.programsSum += s[4];
    p.vif1Sum += usToMs(s[9]);
    p.vif1Max = std::max(p.vif1Max, usToMs(s[9]));
    p.waitedForWorkerSum += usToMs(s[10]);
    // The EE's interval less its sleep, its waits for VRAM reads and its waits for the VU1 thread:
    // 16700 - 5000 - 700 - 1000 us is 10.0 ms. Converting s[0] to double first keeps the unsigned
    // counters from wrapping, and the max holds the result at 0 when the parts exceed the whole.
    const double working = std::max(0.0, (double(s[0]) - s[8] - s[2] - s[10]) / 1000.0);
    p.workingSum += working;
    p.workingMax = std::max(p.workingMax, working);
    if (p.vblanks < kPaceWindowVblanks)
        return;
    if (paceReports < kMaxPaceReports) {
        ++paceReports;
        const double n = p.vblanks;
        const double mean = p.intervalSum / n;
        // Mean of the squares less the square of the mean: intervals of 16 and 18 ms give 290 -
        // 289 = 1, a deviation of 1 ms. Rounding can push a steady window slightly below zero,
        // where sqrt would return NaN, hence the max.
        const double deviation = std::sqrt(std::max(0.0, p.intervalSquareSum / n - mean * mean));
        TextureMemory t;
        textureMemoryStatistics(t);
        const std::uint64_t textureTotal = t.sources + t.targets + t.hashCache + t.pool;
        // exchange(0) reads and clears each VU1 counter in one step, so a count added meanwhile
        // goes to the next window instead of being lost.
        std::fprintf(stderr,
                     "[pace] frame %llu, last %u VBlanks: %u repeated the picture, %u shown over 20 ms (longest %.1f), "
                     "every %.2f ms +- %.2f; GS %.1f ms avg, %.1f max; present %.1f avg, %.1f max; EE %.1f avg, "
                     "longest %.1f, working %.1f avg, %.1f max; VU1 %.1f ms, %u programs a frame, %u over 1 ms, %u "
                     "microcode uploads, %llu KB compiled, %u cache resets; VU1 thread %.1f ms avg, %.1f max, EE "
                     "waited for it %.1f; memory %u MB, VRAM %u MB (textures %u, targets %u, hashed %u, pool %u)\n",
                     static_cast<unsigned long long>(frames), p.vblanks, p.repeated, p.over20ms, p.longestInterval,
                     mean, deviation, p.gsSum / n, p.gsMax, p.presentSum / n, p.presentMax, p.eeIntervalSum / n,
                     p.longestEeInterval, p.workingSum / n, p.workingMax, p.vu1Sum / n,
                     unsigned(p.programsSum / p.vblanks), vu1OverOneMs.exchange(0), vu1Uploads.exchange(0),
                     static_cast<unsigned long long>(vu1CompiledBytes.exchange(0) / 1024), vu1CacheResets.exchange(0),
                     p.vif1Sum / n, p.vif1Max, p.waitedForWorkerSum / n, unsigned(double(workingSetBytes()) / kMiB),
                     unsigned(double(textureTotal) / kMiB), unsigned(double(t.sources) / kMiB),
                     unsigned(double(t.targets) / kMiB), unsigned(double(t.hashCache) / kMiB),
                     unsigned(double(t.pool) / kMiB));
    }
    // Runs even when the report limit suppressed the line. Without it vblanks would stay at the
    // window's length or above and each later frame would end a window.
    pace = PaceWindow{};
}

} // namespace kelvanegs
