// Timed sections per thread and the watchdog thread that samples a thread's
// CPU times, the process's page faults and the machine's memory while one of
// its sections runs long.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace Vu1Watchdog {

// -1 where the value could not be read.
struct ThreadLoadSample {
    int64_t elapsed = -1;
    int64_t userNanos = -1;
    int64_t kernelNanos = -1;
    int64_t pageFaults = -1;
    int32_t memoryLoad = -1;
    int64_t freeMegabytes = -1;
};

inline constexpr int32_t kMaxSamples = 16;

// One per thread and name; never freed, since the watchdog keeps reading it.
struct ThreadTimingRecord {
    const char* name = nullptr;
    int32_t thread = 0;  // the thread's id; 0 when unknown
    std::atomic<int64_t> sectionStart{0};
    std::atomic<uint64_t> sectionNumber{0};
    std::mutex mutex;
    uint64_t sampledSection = 0;
    int32_t sampleCount = 0;
    int64_t lastSample = 0;
    ThreadLoadSample samples[kMaxSamples];
};

ThreadTimingRecord* beginThreadTiming(const char* name);
void beginSection(ThreadTimingRecord* record);
// Ends the section: its length in ms when at least thresholdMs (text then
// describes what the watchdog saw), else 0 with text untouched.
double describeThreadLoad(ThreadTimingRecord* record, double thresholdMs, std::string& text);
[[noreturn]] void threadMain();

// One watchdog round at `now` (monotonic ns); the thread runs it every 25 ms.
void sampleRound(int64_t now);

// Monotonic nanoseconds.
int64_t monotonicNanos();
// The thread's user and kernel times in ns; false when unreadable.
bool readThreadTimes(int32_t thread, int64_t& userNanos, int64_t& kernelNanos);

} // namespace Vu1Watchdog
