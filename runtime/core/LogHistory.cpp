/*
 * Writes runtime text to stdout and keeps the newest entries, up to a fixed capacity, in a
 * mutex-guarded queue that a snapshot copies out.
 */
#include "LogHistory.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {

struct LogHistory {
    std::mutex mutex;
    std::deque<LogHistoryEntry> entries;
    uint64_t nextSequence = 1;
};

LogHistory& history()
{
    static LogHistory instance;
    return instance;
}

}  // namespace

void recordLogLine(std::string_view text)
{
    if (text.empty())
        return;
    LogHistory& h = history();
    std::lock_guard lock(h.mutex);
    // Numbering under the lock keeps sequence order equal to queue order. If the oldest entry kept
    // has number 11, ten were dropped.
    h.entries.push_back({h.nextSequence++, std::string(text)});
    while (h.entries.size() > kLogHistoryCapacity)
        h.entries.pop_front();
}

void logRuntimeLine(std::string_view text)
{
    // Empty text asks for a flush and leaves no entry.
    if (text.empty()) {
        std::fflush(stdout);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    recordLogLine(text);
}

void logRuntimeLine(const std::ostringstream& text)
{
    logRuntimeLine(std::string_view(text.view()));
}

std::vector<LogHistoryEntry> logHistorySnapshot()
{
    LogHistory& h = history();
    std::lock_guard lock(h.mutex);
    return {h.entries.begin(), h.entries.end()};
}
