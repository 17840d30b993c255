/*
 * Filters log messages by level and passes them line by line to one host callback. The printf and
 * fmt formatters test the threshold first, build the text in a local buffer and hand it to
 * writeLine, which splits it and tests the threshold again before calling out. Callback and
 * threshold are process-wide atomics, so several threads may log, and the callback runs on the
 * thread that logged.
 */
#include "EmuLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Written once when the bridge opens the renderer, read by every logging
// thread; relaxed atomics keep those reads race-free at no cost. The host
// sink is the only one: nothing in this program opens a console, debugger or
// file sink.
std::atomic<int> g_hostLevel{0};
std::atomic<EmuLog::HostCallback> g_hostCallback{nullptr};

} // namespace

namespace EmuLog {

void setHostCallback(int level, HostCallback callback)
{
    g_hostCallback.store(callback, std::memory_order_relaxed);
    // A null callback forces the threshold to 0, so levels 1 and up are dropped before their text
    // is formatted.
    g_hostLevel.store(callback ? level : 0, std::memory_order_relaxed);
}

int defaultHostLevel()
{
    return std::getenv("LY1_GS_LOG") ? 3 : 2;
}

int maxLevel()
{
    return g_hostLevel.load(std::memory_order_relaxed);
}

void writeIfEnabled(int level, int colour, std::string_view text)
{
    if (maxLevel() >= level)
        writeLine(level, colour, text);
}

void writeLine(int level, int colour, std::string_view text)
{
    // Each piece goes back through writeLine without a newline, so the recursion is one deep. A
    // text that ends in a newline also sends an empty last line.
    const size_t newline = text.find('\n');
    if (newline != std::string_view::npos) {
        size_t start = 0;
        for (;;) {
            const size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                writeLine(level, colour, text.substr(start));
                break;
            }
            writeLine(level, colour, text.substr(start, end - start));
            start = end + 1;
        }
        return;
    }

    if (level <= g_hostLevel.load(std::memory_order_relaxed)) {
        if (HostCallback callback = g_hostCallback.load(std::memory_order_relaxed))
            callback(level, colour, text);
    }
}

void writeFormat(int level, int colour, const char* format, va_list args)
{
    if (maxLevel() < level)
        return;
    // vsnprintf uses up a va_list, so the sizing pass and the writing pass each need their own
    // copy.
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0)
        return;

    char stackBuffer[512];
    std::unique_ptr<char[]> heapBuffer;
    char* buffer = stackBuffer;
    // 511 characters plus the terminating zero fill the stack buffer; 600 take 601 bytes from the
    // heap, and if that allocation fails the message is dropped.
    if (length > 511) {
        heapBuffer.reset(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
        if (!heapBuffer)
            return;
        buffer = heapBuffer.get();
    }
    va_list writing;
    va_copy(writing, args);
    const int written = std::vsnprintf(buffer, static_cast<size_t>(length) + 1, format, writing);
    va_end(writing);
    if (written <= 0)
        return;
    writeLine(level, colour, std::string_view(buffer, static_cast<size_t>(std::min(written, length))));
}

void writeFmtArgs(int level, int colour, fmt::string_view format, fmt::format_args args)
{
    if (maxLevel() < level)
        return;
    fmt::basic_memory_buffer<char, 500> buffer;
    fmt::vformat_to(std::back_inserter(buffer), format, args);
    writeLine(level, colour, std::string_view(buffer.data(), buffer.size()));
}

} // namespace EmuLog
