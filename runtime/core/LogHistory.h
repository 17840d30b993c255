// The runtime's informational log: lines go to standard output and the last
// 4,096 of them are kept in memory with sequence numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

struct LogHistoryEntry {
    uint64_t sequence;
    std::string text;
};

inline constexpr size_t kLogHistoryCapacity = 4096;

// Appends one line to the history; an empty text is ignored.
void recordLogLine(std::string_view text);

// Writes the text unchanged to standard output (a line end only where the
// caller put one) and records it; an empty text flushes standard output.
void logRuntimeLine(std::string_view text);
void logRuntimeLine(const std::ostringstream& text);

// A copy of the history, oldest first (diagnostics and tests).
std::vector<LogHistoryEntry> logHistorySnapshot();
