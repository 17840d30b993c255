// The recompiler's stub lists: lines of PS2_STUB(name) among any other text.
// Every name read is a C identifier the text holds after "PS2_STUB(", one at
// most per line, and a line the list was cut at reads the same again.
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

bool isIdentifier(const std::string& name)
{
    return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = recomp::parseStubList(text);
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    require(names.size() <= lines, "one name at most per line");
    size_t searchFrom = 0;
    for (const std::string& name : names) {
        require(isIdentifier(name), "a name read is an identifier");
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
