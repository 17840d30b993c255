// The program's command line: the arguments (split at NUL bytes) arranged so
// that options may stand before the paths, then parsed. Arranging only moves
// arguments (adding an empty boot path at most), and an accepted line parses
// again to the same options.
#include "ProgramEntry.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args{"lyrport"};
    std::string current;
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    if (!current.empty())
        args.push_back(current);
    (void)wantsUsage(args);

    std::vector<std::string> arranged = args;
    std::string error;
    const bool accepted = arrangeCommandLine(arranged, error);
    std::vector<std::string> before = args, after = arranged;
    if (before.size() == 1)
        before.emplace_back();
    if (after.size() == before.size() + 1) {
        const auto added = std::find(after.begin() + 1, after.end(), "");
        if (added != after.end())
            after.erase(added);
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after)
        std::abort();
    if (!accepted) {
        if (error.empty())
            std::abort();
        return 0;
    }
    CommandLineOptions first, second;
    std::string again;
    if (!parseCommandLineOptions(arranged, first, again))
        std::abort();
    std::vector<std::string> twice = arranged;
    if (!arrangeCommandLine(twice, again) || twice != arranged || !parseCommandLineOptions(twice, second, again))
        std::abort();
    if (first.discImage != second.discImage || first.screenshotEvery != second.screenshotEvery ||
        (!first.screenshotFolder.empty() && first.screenshotEvery == 0))
        std::abort();
    return 0;
}
