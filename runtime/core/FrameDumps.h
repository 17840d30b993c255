// Diagnostic dumps kept as one file a frame, "<folder>/<stem>_<frame>.bin"
// with the frame in six digits, for the frames of a "first-last" range; and
// the decimal settings that name a frame or a count.
#pragma once

#include "BeneathRoot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// False when the variable is unset, empty or does not start with a digit.
inline bool readDecimalSetting(const char* name, uint64_t& value)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return false;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return end != text;
}

// False when text is not two decimal frame numbers joined by '-'.
inline bool parseFrameRange(const char* text, uint64_t& first, uint64_t& last)
{
    unsigned long long from = 0;
    unsigned long long to = 0;
    if (std::sscanf(text, "%llu-%llu", &from, &to) != 2)
        return false;
    first = from;
    last = to;
    return true;
}

// The frames of a "first-last" setting; absent or malformed text holds none.
struct FrameRange {
    bool set = false;
    uint64_t first = 0;
    uint64_t last = 0;

    static FrameRange parse(const char* text)
    {
        FrameRange range;
        range.set = text && parseFrameRange(text, range.first, range.last);
        return range;
    }
    bool contains(uint64_t frame) const { return set && first <= frame && frame <= last; }
};

inline FILE* openFrameDump(const std::string& folder, const char* stem, uint64_t frame, const char* mode)
{
    char path[1024];
    std::snprintf(path, sizeof(path), "%s/%s_%06llu.bin", folder.c_str(), stem, static_cast<unsigned long long>(frame));
    // Only a regular file: a FIFO would block the dumping thread in open().
    return beneath::openRegularStream(path, mode);
}
