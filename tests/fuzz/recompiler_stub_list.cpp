// The recompiler's stub lists: lines of PS2_STUB(name) among any other text.
// Every name read is a C identifier the text holds after "PS2_STUB(", one at
// most per line, and a line the list was cut at reads the same again.
// An input that starts with a zero byte is a recipe for a long text, since a
// session caps inputs at 4096 bytes and the scanner's long lines (tens of
// kilobytes, once a stack overflow) lie far beyond: bytes 1-2 a repeat count
// (little-endian), byte 3 a prefix's length, byte 4 a unit's length, then the
// prefix, the unit (written count times) and the rest as it stands.
#include "Config.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzz_support::require;

constexpr size_t kRecipeHeaderBytes = 5;
constexpr size_t kMaxRepeatedBytes = size_t{1} << 20;

std::string textOf(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    if (size < kRecipeHeaderBytes || data[0] != 0)
        return std::string(bytes, size);
    const size_t count = size_t(data[1]) | size_t(data[2]) << 8;
    size_t at = kRecipeHeaderBytes;
    const size_t prefix = std::min<size_t>(data[3], size - at);
    std::string text(bytes + at, prefix);
    at += prefix;
    const size_t unit = std::min<size_t>(data[4], size - at);
    const size_t repeats = unit == 0 ? 0 : std::min(count, kMaxRepeatedBytes / unit);
    text.reserve(text.size() + repeats * unit + (size - at - unit));
    for (size_t i = 0; i < repeats; ++i)
        text.append(bytes + at, unit);
    at += unit;
    text.append(bytes + at, size - at);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = textOf(data, size);
    const std::vector<std::string> names = recomp::parseStubList(text);
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    require(names.size() <= lines, "one name at most per line");
    size_t searchFrom = 0;
    for (const std::string& name : names) {
        require(recomp::isCIdentifier(name), "a name read is an identifier");
        const size_t at = text.find("PS2_STUB(", searchFrom);
        require(at != std::string::npos, "a name follows a PS2_STUB( of the text");
        require(text.find(name, at) != std::string::npos, "the name stands in the text after its PS2_STUB(");
        searchFrom = text.find('\n', at);
        if (searchFrom == std::string::npos)
            searchFrom = text.size();
    }
    // The names of the lines before a cut are those of the whole list's first lines.
    const size_t cut = text.rfind('\n');
    if (cut != std::string::npos) {
        const std::vector<std::string> head = recomp::parseStubList(text.substr(0, cut + 1));
        require(head.size() <= names.size() && std::equal(head.begin(), head.end(), names.begin()),
                "the list cut after a line reads as the whole list's first names");
    }
    return 0;
}
