// The "disc.verified" marker: the input is the marker's text, then after a
// NUL byte a key, then after another NUL byte a repeat count for the text, so
// that markers longer than the reader's 64 KiB block come from short inputs.
// The key holds when one of the marker's lines is the key; once appended it
// holds, and so does the line that was last before.
#include "VerifiedMarker.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz_support::require;

// The marker's lines as a reader of its format sees them: a line ends in LF
// or CR LF, a last line without its line break counts, an empty text has
// none.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

bool holdsIn(const std::vector<std::string_view>& lines, std::string_view key)
{
    for (std::string_view line : lines)
        if (line == key)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    std::string_view key = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const size_t countAt = key.find('\0');
    const unsigned repeats = countAt + 1 < key.size() ? 1u + uint8_t(key[countAt + 1]) % 16u : 1u;
    // A key is one line, and a CR at its end would be read as part of the
    // line break.
    key = key.substr(0, std::min(key.find('\n'), countAt));
    while (!key.empty() && key.back() == '\r')
        key.remove_suffix(1);
    std::string text;
    for (unsigned i = 0; i < repeats; ++i)
        text += input.substr(0, split);

    const std::string path = fuzz_support::writeScratchFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const std::vector<std::string_view> lines = linesOf(text);
    require(lyr::verifiedMarkerHolds(path, key) == holdsIn(lines, key), "a key read wrongly");

    lyr::appendToVerifiedMarker(path, key);
    require(lyr::verifiedMarkerHolds(path, key), "an appended key does not hold");
    // An append can only reach the last line: a last line cut after its CR
    // gets the LF that makes that CR its line break.
    if (!lines.empty()) {
        std::string_view last = lines.back();
        if (text.back() == '\r')
            last.remove_suffix(1);
        require(lyr::verifiedMarkerHolds(path, last), "an append lost a line");
    }
    return 0;
}
