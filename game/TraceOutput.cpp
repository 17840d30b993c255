#include "TraceOutput.h"

#include <cstdarg>
#include <cstdio>

namespace lyr {

void appendf(std::string& out, const char* format, ...)
{
    char buffer[512];
    std::va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0)
        return;
    if (std::size_t(length) < sizeof buffer) {
        out.append(buffer, std::size_t(length));
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + std::size_t(length) + 1);
    va_start(args, format);
    std::vsnprintf(out.data() + start, std::size_t(length) + 1, format, args);
    va_end(args);
    out.resize(start + std::size_t(length));
}

void emitTraceText(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace lyr
