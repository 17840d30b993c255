#include "EmuLog.h"

#include "HiResTimer.h"
#include "HostFile.h"
#include "SmallString.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// Written once when the bridge opens the renderer, read by every logging
// thread; relaxed atomics keep those reads race-free at no cost.
std::atomic<int> g_consoleLevel{0};
std::atomic<int> g_hostLevel{0};
std::atomic<int> g_maxLevel{0};
std::atomic<EmuLog::HostCallback> g_hostCallback{nullptr};

const uint64_t g_startTime = HiResTimer::now();
constexpr bool kTimestamps = true;

#define SGR(n) "\x1b[" #n "m"
constexpr std::string_view kColourEscapes[] = {
    SGR(0),         SGR(30) SGR(1), SGR(32),        SGR(31),        SGR(34),        SGR(35),
    SGR(35),        SGR(37),        SGR(36),        SGR(33),        SGR(37),        SGR(30) SGR(1),
    SGR(31) SGR(1), SGR(32) SGR(1), SGR(34) SGR(1), SGR(35) SGR(1), SGR(35) SGR(1), SGR(37) SGR(1),
    SGR(36) SGR(1), SGR(33) SGR(1), SGR(37) SGR(1),
};
#undef SGR

void RecomputeMaxLevel()
{
    g_maxLevel.store(std::max(g_hostLevel.load(std::memory_order_relaxed), g_consoleLevel.load(std::memory_order_relaxed)),
                     std::memory_order_relaxed);
}

void WriteConsole(int level, int colour, std::string_view text)
{
    const int fd = level < 3 ? STDERR_FILENO : STDOUT_FILENO;
    const bool coloured = ::isatty(fd) == 1;

    SmallStackString<512> line;
    line.reserve(static_cast<uint32_t>(text.size()) + 32);
    if (coloured)
        line.append(EmuLog::colourEscape(colour));
    if (kTimestamps)
        line.appendFormat("[{:10.4f}] ", EmuLog::secondsSinceStart());
    line.append(text);
    if (coloured)
        line.append(EmuLog::colourEscape(0));
    line.appendChar('\n');
    HostFile::writeAllToDescriptor(fd, line.data(), line.length());
}

} // namespace

namespace EmuLog {

void setHostCallback(int level, HostCallback callback)
{
    g_hostCallback.store(callback, std::memory_order_relaxed);
    g_hostLevel.store(callback ? level : 0, std::memory_order_relaxed);
    RecomputeMaxLevel();
}

void setConsoleLevel(int level)
{
    g_consoleLevel.store(level, std::memory_order_relaxed);
    RecomputeMaxLevel();
}

int defaultHostLevel()
{
    return std::getenv("LY1_GS_LOG") ? 3 : 2;
}

int maxLevel()
{
    return g_maxLevel.load(std::memory_order_relaxed);
}

std::string_view colourEscape(int colour)
{
    if (colour < 0 || colour >= static_cast<int>(std::size(kColourEscapes)))
        return {};
    return kColourEscapes[colour];
}

void writeIfEnabled(int level, int colour, std::string_view text)
{
    if (maxLevel() >= level)
        writeLine(level, colour, text);
}

void writeLine(int level, int colour, std::string_view text)
{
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

    if (level <= g_consoleLevel.load(std::memory_order_relaxed))
        WriteConsole(level, colour, text);
    // The debugger sink has no target on Linux, and no log file is ever opened.
    if (level <= g_hostLevel.load(std::memory_order_relaxed)) {
        if (HostCallback callback = g_hostCallback.load(std::memory_order_relaxed))
            callback(level, colour, text);
    }
}

void writeFormat(int level, int colour, const char* format, va_list args)
{
    if (maxLevel() < level)
        return;
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0)
        return;

    char stackBuffer[512];
    std::unique_ptr<char[]> heapBuffer;
    char* buffer = stackBuffer;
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

float secondsSinceStart()
{
    return static_cast<float>(HiResTimer::ticksToSeconds(HiResTimer::now() - g_startTime));
}

} // namespace EmuLog
