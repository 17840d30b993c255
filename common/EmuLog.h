// The single leveled log of the emulator code (GS renderer, VU recompiler,
// common code). Each message has a level (1 error, 2 warning, 3 info,
// 4 developer) and a colour code 0-20, and goes to the host sink, the only
// one, when its threshold admits it; the bridge installs it.
#pragma once

#include <fmt/format.h>

#include <cstdarg>
#include <string_view>

namespace EmuLog {

using HostCallback = void (*)(int level, int colour, std::string_view text);

// A threshold of 0 or less accepts nothing; a null callback disables the sink.
void setHostCallback(int level, HostCallback callback);

// The host threshold the bridge installs: 2, or 3 when LY1_GS_LOG is set.
int defaultHostLevel();

// The most verbose level the sink accepts; test it before formatting.
int maxLevel();

void writeIfEnabled(int level, int colour, std::string_view text);
// Multi-line texts reach the sink one line at a time. Does not test maxLevel.
void writeLine(int level, int colour, std::string_view text);
void writeFormat(int level, int colour, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
void writeFmtArgs(int level, int colour, fmt::string_view format, fmt::format_args args);

template <typename... Args>
void writeFmt(int level, int colour, fmt::format_string<Args...> format, Args&&... args)
{
    if (maxLevel() < level)
        return;
    writeFmtArgs(level, colour, format, fmt::make_format_args(args...));
}

} // namespace EmuLog
