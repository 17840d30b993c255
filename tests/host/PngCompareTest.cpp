// lyr_png_compare run on small pictures: exact by default, and within a
// per-channel tolerance on at most a share of the pixels when asked.
#include "PngPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A 10 x 10 grey picture with `changed` pixels raised by `delta` in green.
PngPicture picture(unsigned changed, int delta)
{
    PngPicture p;
    p.width = p.height = 10;
    p.rgba.assign(10 * 10 * 4, 100);
    for (unsigned i = 0; i < changed; ++i)
        p.rgba[i * 4 + 1] = uint8_t(100 + delta);
    return p;
}

int compare(const std::string& options, const PngPicture& shot)
{
    const auto folder = std::filesystem::temp_directory_path() / ("lyr_png_compare_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto a = folder / "a.png", b = folder / "b.png";
    EXPECT_TRUE(writePngPicture(a.c_str(), shot));
    EXPECT_TRUE(writePngPicture(b.c_str(), picture(0, 0)));
    const std::string command = std::string(LYR_PNG_COMPARE) + " " + options + " " + a.string() + " " +
                                b.string() + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::filesystem::remove_all(folder);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(PngCompare, ToleranceAndShareOfDifferingPixels)
{
    struct Case {
        const char* options;
        unsigned changed;
        int delta;
        int exitCode;
    } cases[] = {
        {"", 0, 0, 0},
        {"", 1, 1, 1},                                   // exact by default
        {"--tolerance 1", 100, 1, 0},                    // every pixel 1 LSB off
        {"--tolerance 1", 1, -2, 1},                     // 2 LSB is beyond it
        {"--tolerance 1", 1, 2, 1},
        {"--tolerance 1 --max-share 0.01", 1, 40, 0},    // 1 of 100 allowed
        {"--max-share 0.01 --tolerance 1", 2, 40, 1},    // 2 of 100 are not
        {"--max-share 0.02", 2, 1, 0},                   // the share alone, exact otherwise
        {"--tolerance", 0, 0, 2},
        {"--tolerance 256", 0, 0, 2},
        {"--tolerance -1", 0, 0, 2},
        {"--tolerance 1x", 0, 0, 2},
        {"--max-share 1.5", 0, 0, 2},
        {"--max-share nan", 0, 0, 2},
        {"--bogus", 0, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare(c.options, picture(c.changed, c.delta)), c.exitCode)
            << c.options << " changed " << c.changed << " by " << c.delta;
}

TEST(PngCompare, SizesThatDifferAndUnreadableFilesFail)
{
    PngPicture wide = picture(0, 0);
    wide.width = 20;
    wide.rgba.resize(20 * 10 * 4, 100);
    EXPECT_EQ(compare("--tolerance 255 --max-share 1", wide), 1);
    const std::string command = std::string(LYR_PNG_COMPARE) + " /nonexistent.png /nonexistent.png 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
