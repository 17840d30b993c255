// How the trace layer writes: lines formatted into a string, each written to
// the standard error stream in one piece, so lines of the game thread and of
// the threads dump interleave only whole.
#pragma once

#include <cstdint>
#include <string>

namespace lyr {

[[gnu::format(printf, 2, 3)]] void appendf(std::string& out, const char* format, ...);
void emitTraceText(const std::string& text);
// One formatted line, written in one piece.
[[gnu::format(printf, 1, 2)]] void emitTracef(const char* format, ...);

inline unsigned long long ull(std::uint64_t value)
{
    return static_cast<unsigned long long>(value);
}

}  // namespace lyr
