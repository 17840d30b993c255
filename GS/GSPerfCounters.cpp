/*
 * Keeps running sums of renderer statistics, turns them into per-frame averages and writes them
 * out as text. EndFrame counts the frames that Update later divides by. Devices reach the block
 * through a registered pointer, with a static fallback.
 */
#include "GSPerfCounters.h"

#include "GSPsm.h"
#include "HostFile.h"

#include <cinttypes>
#include <cmath>

namespace {

// The value as an unsigned 64-bit integer, fraction dropped; values no
// integer holds (negative, NaN, huge) become 0 or the maximum rather than an
// undefined conversion.
uint64_t DumpValue(double v)
{
    // Written as a negated test so that NaN also gives 0.
    if (!(v > 0.0))
        return 0;
    if (v >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

} // namespace

GSPerfCounters::GSPerfCounters() : counters{}, averages{}, frame(0), periodFrames(0), spriteCopies(0) {}

void GSPerfCounters::Reset()
{
    for (int i = 0; i < kCount; i++) {
        counters[i] = 0;
        averages[i] = 0;
    }
    frame = 0;
    periodFrames = 0;
}

void GSPerfCounters::EndFrame(bool idle)
{
    frame++;
    if (!idle)
        periodFrames++;
}

void GSPerfCounters::Update()
{
    // Without a counted frame the old averages stay, but the sums are cleared either way. A sum of
    // 30 over 3 counted frames averages 10.
    if (periodFrames > 0) {
        for (int i = 0; i < kCount; i++)
            averages[i] = counters[i] / periodFrames;
        periodFrames = 0;
    }
    for (double& c : counters)
        c = 0;
}

GSPerfCounters GSPerfCounters::Difference(const GSPerfCounters& a, const GSPerfCounters& b)
{
    // The constructor zeroes the fields not set here.
    GSPerfCounters d;
    for (int i = 0; i < kCount; i++)
        d.counters[i] = a.counters[i] - b.counters[i];
    return d;
}

void GSPerfCounters::Dump(const double values[kCount], const std::string& path, bool hardware)
{
    OwnedHostFile file = HostFile::openRegularStreamQuietly(path.c_str(), "w");
    if (!file)
        return;
    const int lines = hardware ? kCount : kSoftwareCount;
    for (int i = 0; i < lines; i++)
        std::fprintf(file.get(), "%s: %" PRIu64 "\n", GSStatCounterName(i, hardware), DumpValue(values[i]));
}

namespace {

GSPerfCounters* g_devicePerfBlock = nullptr;

} // namespace

GSPerfCounters& GSDevicePerfCounters()
{
    // Counts made here are not carried over when a renderer names its block.
    static GSPerfCounters unclaimed;
    return g_devicePerfBlock ? *g_devicePerfBlock : unclaimed;
}

void GSSetDevicePerfCounters(GSPerfCounters* block) { g_devicePerfBlock = block; }
