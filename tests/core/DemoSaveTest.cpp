// The bundled demo keeps its best score on memory card 0: a second run finds
// the save the first one made.
#include "BundledGuestModule.h"
#include "ProgramEntry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

TEST(DemoSave, TheBestScoreSurvivesBetweenRuns)
{
    // SDL reads these variables when it starts its subsystems, so they are set before the first
    // run; the demo then needs no display or sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string pattern = (fs::temp_directory_path() / "lyr-demo-XXXXXX").string();
    const fs::path scratch = mkdtemp(pattern.data());
    const fs::path cards = scratch / "memcards";
    // Runs the program inside the test process and returns its stdout. Both captures are ended on
    // each run, because GoogleTest allows one active capture per stream. stderr is fetched first
    // so that a bad exit code can be reported with it.
    auto run = [&] {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = runProgram({"lyrport", bundled_guest::defaultBootElf(), "--mc", cards.string(), "--hidden",
                                     "--mute"},
                                    bundled_guest::module());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, kExitSuccess) << err;
        return testing::internal::GetCapturedStdout();
    };
    const std::string first = run();
    EXPECT_THAT(first, HasSubstr("Lyrport demo: no best score on memory card 0 yet\n"));
    EXPECT_THAT(first, testing::ContainsRegex("Lyrport demo: best score [0-9]+ saved on memory card 0\n"));
    // The test never creates the memcards folder, so this also shows that the run did.
    EXPECT_EQ(fs::file_size(cards / "LYRDEMO" / "BEST.DAT"), 4u);

    const std::string second = run();
    EXPECT_THAT(second, testing::ContainsRegex("Lyrport demo: previous best score [0-9]+ \\(memory card 0\\)\n"));
    // "Stays" holds only while the second run scores no higher than the first.
    EXPECT_THAT(second, testing::ContainsRegex("Lyrport demo: best score stays [0-9]+\n"));
    EXPECT_THAT(second, HasSubstr("Lyrport demo: score "));
    fs::remove_all(scratch);
}

}  // namespace
