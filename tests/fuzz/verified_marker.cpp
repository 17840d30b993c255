// The "disc.verified" marker: the input is the marker's text, then after a
// NUL byte a key. The key holds when one of the marker's lines is the key;
// once appended it holds, and so does the line that was last before.
#include "VerifiedMarker.h"

#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz_support::require;

// The marker's lines as a reader of its format sees them: a last line
// without its line break counts, an empty text has none.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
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
    const std::string_view text = input.substr(0, split);
    std::string_view key = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    // A key is one line.
    key = key.substr(0, key.find('\n'));

    const std::string path = fuzz_support::writeScratchFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const std::vector<std::string_view> lines = linesOf(text);
    require(lyr::verifiedMarkerHolds(path, key) == holdsIn(lines, key), "a key read wrongly");

    lyr::appendToVerifiedMarker(path, key);
    require(lyr::verifiedMarkerHolds(path, key), "an appended key does not hold");
    // An append can only reach the last line.
    require(lines.empty() || lyr::verifiedMarkerHolds(path, lines.back()), "an append lost a line");
    return 0;
}
