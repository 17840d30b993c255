/*
 * Formats printf-style text onto the end of a string, and builds each trace line whole this way
 * before one fwrite sends it to stderr.
 */
#include "TraceOutput.h"

#include <cstdarg>
#include <cstdio>

namespace lyr {

namespace {

void appendv(std::string& out, const char* format, std::va_list args)
{
    char buffer[512];
    std::va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    // 511 characters still fit beside the terminator; 512 take the second pass. A negative length,
    // a formatting error, appends nothing.
    if (length >= 0 && std::size_t(length) < sizeof buffer) {
        out.append(buffer, std::size_t(length));
    } else if (length >= 0) {
        const std::size_t start = out.size();
        // The extra byte holds vsnprintf's terminator and is cut off again below.
        out.resize(start + std::size_t(length) + 1);
        std::vsnprintf(out.data() + start, std::size_t(length) + 1, format, again);
        out.resize(start + std::size_t(length));
    }
    va_end(again);
}

}  // namespace

void appendf(std::string& out, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    appendv(out, format, args);
    va_end(args);
}

void emitTracef(const char* format, ...)
{
    std::string line;
    std::va_list args;
    va_start(args, format);
    appendv(line, format, args);
    va_end(args);
    emitTraceText(line);
}

void emitTraceText(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace lyr
