// The USE_C_DRAW_SCANLINE file: any text gives choices, and the file the
// drawer rewrites after a new key reads back to the same choices plus that key.
#include "Renderers/SW/GSDrawScanlineChoiceFile.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Never destroyed: the exit handler that removes the folder runs after the
// statics' destructors and still reads it.
const std::string& scratchPath()
{
    static const std::string* const path = new std::string([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lyr_fuzz_choices_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(scratchPath()).parent_path(), ignored);
        });
        return pattern + "/choices.txt";
    }());
    return *path;
}

using fuzz_support::require;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto choices = DrawScanlineChoiceFile::Parse(text);
    require(DrawScanlineChoiceFile::Parse(DrawScanlineChoiceFile::Format(choices)) == choices,
            "the written form reads back to other choices");

    const std::string& path = scratchPath();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // A key no input line can name twice: the one after the largest.
    const uint64_t fresh = choices.empty() ? 0 : choices.rbegin()->first + 1;
    DrawScanlineChoiceFile file(path);
    const bool chosen = file.UseReference(fresh);
    auto expected = choices;
    if (!expected.count(fresh))
        expected[fresh] = false;
    require(chosen == expected.at(fresh), "the answer differs from the file");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream written;
    written << in.rdbuf();
    if (!choices.count(fresh))
        require(DrawScanlineChoiceFile::Parse(written.str()) == expected, "the rewritten file lost a choice");
    return 0;
}
