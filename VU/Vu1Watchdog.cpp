// The watchdog's Linux stand-ins: thread ids for handles, thread times from
// /proc/self/task/<tid>/stat, page faults from getrusage, memory from sysinfo.
#include "Vu1Watchdog.h"

#include "HiResTimer.h"
#include "Threading.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace Vu1Watchdog {

namespace {

// With rounds every 25 ms, a section normally gets its first sample 100 to 125 ms after its start
// and further ones at least 50 ms apart. Shorter sections end without a sample.
constexpr int64_t kRoundNanos = 25'000'000;
constexpr int64_t kWatchAfterNanos = 100'000'000;
constexpr int64_t kSampleSpacingNanos = 50'000'000;

// Allocated once and never destroyed: the detached watchdog thread reads them
// until the process ends.
struct GlobalRecords {
    std::mutex mutex;
    std::vector<ThreadTimingRecord*> records;
    bool watchdogStarted = false;
};

GlobalRecords& globalRecords()
{
    static GlobalRecords* records = new GlobalRecords;
    return *records;
}

// The thread's own list; its storage goes at thread exit, the records stay.
thread_local std::vector<ThreadTimingRecord*> t_records;

// Minor and major faults of the whole process, not of one thread; -1 when they cannot be read.
int64_t pageFaults()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return static_cast<int64_t>(usage.ru_minflt) + usage.ru_majflt;
}

// On failure both outputs keep the caller's values, so callers set their defaults beforehand.
bool readMemory(int32_t& load, int64_t& freeMegabytes)
{
    struct sysinfo info{};
    if (sysinfo(&info) != 0 || info.totalram == 0)
        return false;
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    const uint64_t total = info.totalram * unit;
    const uint64_t available = (info.freeram + info.bufferram) * unit;
    // The share in use, in percent: 16 GB in total with 4 GB available gives 75. The min keeps the
    // unsigned subtraction from wrapping.
    load = static_cast<int32_t>((total - std::min(available, total)) * 100 / total);
    freeMegabytes = static_cast<int64_t>(available >> 20);
    return true;
}

// The caller holds record.mutex and has checked that sampleCount is below kMaxSamples, since it is
// used as the index here.
void takeSample(ThreadTimingRecord& record, int64_t now, int64_t start)
{
    ThreadLoadSample& sample = record.samples[record.sampleCount];
    sample = {};
    sample.elapsed = now - start;
    int64_t user, kernel;
    // When the times cannot be read the sample keeps its defaults, and the sample still counts.
    if (readThreadTimes(record.thread, user, kernel)) {
        sample.userNanos = user;
        sample.kernelNanos = kernel;
    }
    sample.pageFaults = pageFaults();
    readMemory(sample.memoryLoad, sample.freeMegabytes);
    record.lastSample = now;
    ++record.sampleCount;
}

void appendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormat(std::string& text, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // vsnprintf returns the full length even when it cuts the text, so the length is limited to
    // the 255 characters that are in the buffer.
    if (n > 0)
        text.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof(buffer) - 1));
}

} // namespace

int64_t monotonicNanos()
{
    return static_cast<int64_t>(HiResTimer::now());
}

// Both times are -1 whenever this returns false. The id must belong to a thread of this process,
// since the path goes through /proc/self.
bool readThreadTimes(int32_t thread, int64_t& userNanos, int64_t& kernelNanos)
{
    userNanos = kernelNanos = -1;
    if (thread <= 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/stat", thread);
    FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof(line), file) != nullptr;
    std::fclose(file);
    // The name in field 2 may hold blanks and parentheses: count from the
    // last ')'.
    const char* rest = read ? std::strrchr(line, ')') : nullptr;
    unsigned long long utime = 0, stime = 0;
    // After the name come the state and ten numbers to skip, then user and kernel time, fields 14
    // and 15 of the line.
    if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return false;
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        return false;
    // The kernel counts in clock ticks: at 100 a second one tick is 10,000,000 ns, so 7 ticks give
    // 70 ms and shorter spans may not show.
    userNanos = static_cast<int64_t>(utime * (1'000'000'000ull / static_cast<unsigned long long>(ticks)));
    kernelNanos = static_cast<int64_t>(stime * (1'000'000'000ull / static_cast<unsigned long long>(ticks)));
    return true;
}

// Call it on the thread to be timed: the id is the caller's, and the same name on the same thread
// returns the same record. The name is kept as a pointer, so its text must outlive the record.
ThreadTimingRecord* beginThreadTiming(const char* name)
{
    for (ThreadTimingRecord* record : t_records) {
        if (std::strcmp(record->name, name) == 0)
            return record;
    }
    auto* record = new ThreadTimingRecord;
    record->name = name;
    record->thread = static_cast<int32_t>(syscall(SYS_gettid));
    t_records.push_back(record);
    GlobalRecords& global = globalRecords();
    std::lock_guard lock(global.mutex);
    global.records.push_back(record);
    // Started with the first record, under the lock. The new thread sleeps before its first round,
    // so it does not need this mutex at once.
    if (!global.watchdogStarted) {
        global.watchdogStarted = true;
        Threading::Thread watchdog;
        if (watchdog.start(threadMain))
            watchdog.detach();
    }
    return record;
}

void beginSection(ThreadTimingRecord* record)
{
    // The number goes up before the start is stored, so a watchdog that sees the new start also
    // sees the new number and does not add to the previous section's samples.
    record->sectionNumber.fetch_add(1);
    record->sectionStart.store(monotonicNanos());
}

// Ends the section and returns its length in ms, or 0 when none was open or it was shorter than
// the threshold; text is then left as it was.
double describeThreadLoad(ThreadTimingRecord* record, double thresholdMs, std::string& text)
{
    const int64_t start = record->sectionStart.exchange(0);
    const int64_t now = monotonicNanos();
    if (start == 0 || now - start < static_cast<int64_t>(thresholdMs * 1'000'000))
        return 0;
    const int64_t length = now - start;
    int64_t user, kernel;
    const bool timesKnown = readThreadTimes(record->thread, user, kernel);
    text.clear();
    std::lock_guard lock(record->mutex);
    // Samples count only if they belong to this section; the record may still hold those of an
    // earlier, longer one.
    if (record->sampledSection == record->sectionNumber.load() && record->sampleCount > 0) {
        const ThreadLoadSample& first = record->samples[0];
        if (timesKnown && first.userNanos >= 0) {
            // Compares the end with the first sample, not with the section's start. For a sample
            // at 110 ms and an end at 310 ms, 50 ms more of user time and none of kernel time read
            // as 50 of the last 200 ms.
            const double userMs = static_cast<double>(user - first.userNanos) / 1e6;
            const double kernelMs = static_cast<double>(kernel - first.kernelNanos) / 1e6;
            appendFormat(text, "the thread ran %.0f of the last %.0f ms (user %.0f, kernel %.0f)", userMs + kernelMs,
                         static_cast<double>(length - first.elapsed) / 1e6, userMs, kernelMs);
            const int64_t faults = pageFaults();
            if (first.pageFaults >= 0 && faults >= 0) {
                int32_t load = -1;
                int64_t freeMegabytes = -1;
                readMemory(load, freeMegabytes);
                appendFormat(text, "; %lld page faults in the process meanwhile, memory %d%% used (%lld MB free)",
                             static_cast<long long>(faults - first.pageFaults), load,
                             static_cast<long long>(freeMegabytes));
            }
        }
    } else {
        text = "no looks";
    }
    return static_cast<double>(length) / 1e6;
}

// Takes the global mutex first, then one record's. The other functions here hold only one of the
// two at a time, so keep this order if that changes.
void sampleRound(int64_t now)
{
    GlobalRecords& global = globalRecords();
    std::lock_guard globalLock(global.mutex);
    for (ThreadTimingRecord* record : global.records) {
        const int64_t start = record->sectionStart.load();
        // Skips threads between sections, whose start is 0, and sections not yet 100 ms old,
        // without touching the record's mutex.
        if (start == 0 || now - start < kWatchAfterNanos)
            continue;
        std::lock_guard lock(record->mutex);
        const uint64_t section = record->sectionNumber.load();
        // The first look at a section discards the old samples and takes a new one at once. Later
        // looks wait for the spacing and stop at kMaxSamples, so the earliest samples are the ones
        // kept.
        if (record->sampledSection != section) {
            record->sampledSection = section;
            record->sampleCount = 0;
            record->lastSample = 0;
        } else if (record->sampleCount >= kMaxSamples || now - record->lastSample < kSampleSpacingNanos) {
            continue;
        }
        takeSample(*record, now, start);
    }
}

void threadMain()
{
    for (;;) {
        const int64_t wake = monotonicNanos() + kRoundNanos;
        timespec until{static_cast<time_t>(wake / 1'000'000'000), static_cast<long>(wake % 1'000'000'000)};
        // The deadline is absolute, so a sleep broken by a signal resumes towards the same moment
        // instead of starting a new 25 ms. It is computed afresh each round, so a late round is
        // not made up for.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
        }
        sampleRound(monotonicNanos());
    }
}

} // namespace Vu1Watchdog
