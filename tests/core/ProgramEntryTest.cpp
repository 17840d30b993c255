// The program entry after the disc check: the command-line table with its
// exit codes, the boot executable's title, and whole runs of the bundled
// demo through runProgram.
#include "BundledGuestModule.h"
#include "ElfLoader.h"
#include "PS2Runtime.h"
#include "ProgramEntry.h"
#include "StopSignals.h"
#include "AsUnprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

struct OptionCase {
    std::vector<std::string> args;  // after the program and the boot ELF
    bool accepted;
    std::string error;
    uint32_t interval;
};

TEST(CommandLine, OptionsAreTakenByTheirWholeNamesAndValuesAreChecked)
{
    const std::string badCount = "--shot-every takes a positive whole number of frames (at most 4294967295): ";
    const OptionCase cases[] = {
        {{"--shots", "out"}, true, "", 60},
        {{"--shot-every", "5"}, true, "", 5},
        {{"--shot-every", "4294967295"}, true, "", 4294967295u},
        // Leading zeros do not count towards the ten digits.
        {{"--shot-every", "00000000001"}, true, "", 1},
        {{"--shot-every", "0000004294967295"}, true, "", 4294967295u},
        {{"--shot-every", "00000000000"}, false, badCount + "00000000000", 0},
        {{"--shot-every", "0000004294967296"}, false, badCount + "0000004294967296", 0},
        {{"--shot-every", "7", "--shots", "out"}, true, "", 7},
        {{"--mute", "--hidden", "disc.iso", "--mc", "cards"}, true, "", 0},
        {{"--shot-every", "0"}, false, badCount + "0", 0},
        {{"--shot-every", "many"}, false, badCount + "many", 0},
        {{"--shot-every", "-1"}, false, badCount + "-1", 0},
        {{"--shot-every", "+5"}, false, badCount + "+5", 0},
        {{"--shot-every", "4294967296"}, false, badCount + "4294967296", 0},
        {{"--shot-every", "99999999999999999999"}, false, badCount + "99999999999999999999", 0},
        {{"--mc"}, false, "unknown argument: --mc", 0},
        {{"--mute", "--shots"}, false, "unknown argument: --shots", 0},
        {{"--shot-every"}, false, "unknown argument: --shot-every", 0},
        {{"--mc", ""}, false, "option --mc needs a value, not an empty one", 0},
        {{"--shots", ""}, false, "option --shots needs a value, not an empty one", 0},
        {{""}, false, "unknown argument: ", 0},
        {{"disc.iso", "other.iso"}, false, "unknown argument: other.iso", 0},
        {{"--MUTE"}, false, "unknown argument: --MUTE", 0},
        {{"--mc=cards"}, false, "unknown argument: --mc=cards", 0},
        {{"-x"}, false, "unknown argument: -x", 0},
    };
    for (const OptionCase& c : cases) {
        std::vector<std::string> args{"lyrport", "boot.elf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CommandLineOptions options;
        std::string error = "untouched";
        EXPECT_EQ(parseCommandLineOptions(args, options, error), c.accepted) << args.back();
        if (c.accepted)
            EXPECT_EQ(options.screenshotEvery, c.interval) << args.back();
        else
            EXPECT_EQ(error, c.error);
    }

    CommandLineOptions options;
    std::string error;
    ASSERT_TRUE(parseCommandLineOptions({"lyrport", "boot.elf", "--mute", "--hidden", "disc.iso", "--mc", "cards"},
                                        options, error));
    EXPECT_TRUE(options.mute);
    EXPECT_TRUE(options.hidden);
    EXPECT_EQ(options.discImage, "disc.iso");
    EXPECT_EQ(options.memcardFolder, "cards");

    EXPECT_TRUE(wantsUsage({"lyrport", "--help"}));
    EXPECT_TRUE(wantsUsage({"lyrport", "-h"}));
    EXPECT_FALSE(wantsUsage({"lyrport", "--mc", "-h"}));
    EXPECT_TRUE(wantsUsage({"lyrport", "boot.elf", "--mute", "--help"}));
    EXPECT_FALSE(wantsUsage({"lyrport", "boot.elf", "--helpful"}));
}

TEST(CommandLine, OptionsBeforeThePathsAreMovedBehindTheBootExecutable)
{
    using Args = std::vector<std::string>;
    const struct {
        Args given;
        Args arranged;
    } cases[] = {
        {{"lyrport"}, {"lyrport", ""}},
        {{"lyrport", "boot.elf", "--mute"}, {"lyrport", "boot.elf", "--mute"}},
        {{"lyrport", "--mute"}, {"lyrport", "", "--mute"}},
        {{"lyrport", "--mute", "boot.elf", "disc.iso"}, {"lyrport", "boot.elf", "--mute", "disc.iso"}},
        {{"lyrport", "--mc", "cards", "--hidden"}, {"lyrport", "", "--mc", "cards", "--hidden"}},
        {{"lyrport", "--shots", "d", "boot.elf"}, {"lyrport", "boot.elf", "--shots", "d"}},
    };
    for (const auto& c : cases) {
        Args args = c.given;
        std::string error;
        EXPECT_TRUE(arrangeCommandLine(args, error)) << error;
        EXPECT_EQ(args, c.arranged);
    }
    const struct {
        Args given;
        std::string error;
    } refused[] = {
        {{"lyrport", "--bogus"}, "unknown argument: --bogus"},
        {{"lyrport", "--mute", "a.elf", "b.iso", "c"}, "unknown argument: c"},
        {{"lyrport", "--mc", ""}, "option --mc needs a value, not an empty one"},
        {{"lyrport", "boot.elf", "--shot-every"}, "unknown argument: --shot-every"},
    };
    for (const auto& c : refused) {
        Args args = c.given;
        std::string error;
        EXPECT_FALSE(arrangeCommandLine(args, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLine, TheTitleKeyAndWindowTitleComeFromTheBootFile)
{
    EXPECT_EQ(titleKeyForBootFile("SLUS_298.71"), "SLUS-29871");
    EXPECT_EQ(titleKeyForBootFile("slus_298.71"), "SLUS-29871");
    EXPECT_EQ(titleKeyForBootFile("demo"), "DEMO");
    EXPECT_EQ(titleKeyForBootFile("a.b.c"), "AB.C");
    EXPECT_EQ(windowTitleForBootFile("SLUS_298.71"), "Vaxo | SLUS_298.71");
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("VAXO_DEFAULT_BOOT_ELF");
        std::filesystem::create_directories(cards);
    }
    void TearDown() override { std::filesystem::remove_all(cards); }

    int run(const std::vector<std::string>& args, const ProgramSteps& steps = {})
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = runProgram(args, bundled_guest::module(), steps);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return code;
    }

    std::string demo = bundled_guest::defaultBootElf();
    // The demo saves its best score: to a card folder of the test's own, not beside the build's demo.
    const std::string cards =
        (std::filesystem::temp_directory_path() / ("lyr_program_run_cards_" + std::to_string(::getpid()))).string();
    std::string out;
    std::string err;
};

TEST_F(ProgramRun, TheDemoRunsToItsEndWithExitCodeZero)
{
    ASSERT_EQ(run({"lyrport", demo, "--hidden", "--mute", "--mc", cards}), kExitSuccess) << err;
    EXPECT_THAT(out, HasSubstr("Using argv boot path\n"));
    EXPECT_THAT(out, HasSubstr("Starting execution at address 0x100000"));
    EXPECT_THAT(out, HasSubstr("Lyrport demo: 48 notes over "));
    EXPECT_THAT(out, HasSubstr("Lyrport demo: score "));
    // The chart came through the CD functions from the file beside the demo.
    EXPECT_THAT(out, HasSubstr("[sceCdSearchFile:ok] path=\"cdrom0:\\CHART.BIN;1\" lsn=0x100000 size=0x240"));
    // Both guest threads print, and the demo counts the V-blanks it paced on.
    EXPECT_THAT(out, HasSubstr("Lyrport demo: [player] beat 16"));
    EXPECT_THAT(out, testing::ContainsRegex("Lyrport demo: [1-9][0-9]* frames, paced on the V-blank"));
    EXPECT_THAT(out, HasSubstr("Game thread returned. PC=0x"));
    EXPECT_THAT(out, HasSubstr("[run] exiting loop"));
}

TEST_F(ProgramRun, ExitCodesForTheWaysAStartFails)
{
    EXPECT_EQ(run({"lyrport", demo, "--bogus"}), kExitUsage);
    EXPECT_EQ(err, "unknown argument: --bogus\n");
    EXPECT_EQ(run({"lyrport", demo, "--shots"}), kExitUsage);
    EXPECT_EQ(err, "unknown argument: --shots\n");

    EXPECT_EQ(run({"lyrport"}), kExitFailure);
    EXPECT_EQ(err,
              "[main] fatal exception: Unable to determine executable path. Pass the guest ELF as argv[1] or define "
              "VAXO_DEFAULT_BOOT_ELF.\n");

    EXPECT_EQ(run({"lyrport", "/nonexistent/boot.elf", "--hidden", "--mute"}), kExitFailure);
    EXPECT_THAT(err, HasSubstr("Failed to load ELF file: /nonexistent/boot.elf\n"));

    // A disc image that cannot be read ends the start before the runtime is
    // set up, so before any window opens.
    bool setUp = false;
    ProgramSteps steps;
    steps.setUpRuntime = [&](PS2Runtime&) { setUp = true; };
    EXPECT_EQ(run({"lyrport", demo, "/nonexistent/disc.iso", "--hidden", "--mute"}, steps), kExitFailure);
    EXPECT_THAT(err, HasSubstr("disc image \"/nonexistent/disc.iso\": file not found\n"));
    EXPECT_FALSE(setUp);
    EXPECT_THAT(out, testing::Not(HasSubstr("Starting execution")));

    // A card folder not even root may write to: no run whose saves are lost.
    EXPECT_EQ(run({"lyrport", demo, "--hidden", "--mute", "--mc", "/proc/self"}), kExitFailure);
    EXPECT_THAT(err, HasSubstr("memory card folder /proc/self cannot be used: it cannot be written to ("));
    EXPECT_THAT(out, testing::Not(HasSubstr("Starting execution")));
}

TEST_F(ProgramRun, TheDefaultBootExecutableStandsInForAMissingFirstArgument)
{
    setenv("VAXO_DEFAULT_BOOT_ELF", demo.c_str(), 1);
    EXPECT_EQ(run({"lyrport", "", "--hidden", "--mute", "--mc", cards}), kExitSuccess) << err;
    EXPECT_THAT(out, testing::Not(HasSubstr("Using argv boot path")));
    EXPECT_THAT(out, HasSubstr("Lyrport demo: score "));
    unsetenv("VAXO_DEFAULT_BOOT_ELF");
}

TEST_F(ProgramRun, ABootElfThatIsNoRegularFileEndsTheStartAtOnce)
{
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("lyr_boot_fifo_" + std::to_string(::getpid()) + ".elf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // By argument and by VAXO_DEFAULT_BOOT_ELF alike; neither blocks, and no
    // run starts.
    EXPECT_EQ(run({"lyrport", fifo.string(), "--hidden", "--mute"}), kExitFailure);
    EXPECT_EQ(err, "ELF file is not a regular file: " + fifo.string() + "\nFailed to load ELF file: " + fifo.string() +
                       "\n");
    setenv("VAXO_DEFAULT_BOOT_ELF", fifo.c_str(), 1);
    EXPECT_EQ(run({"lyrport", "", "--hidden", "--mute"}), kExitFailure);
    EXPECT_THAT(err, HasSubstr("ELF file is not a regular file: "));
    EXPECT_THAT(out, testing::Not(HasSubstr("Starting execution")));
    unsetenv("VAXO_DEFAULT_BOOT_ELF");
    std::filesystem::remove(fifo);
}

TEST_F(ProgramRun, TheLayersStepsRunAroundTheGuest)
{
    // Before initialising, from the loader once the executable is in guest
    // memory (before it reports the entry point), once it is loaded (its
    // entry set, no guest code run yet), and when the run has ended.
    std::vector<std::string> seen;
    ProgramSteps steps;
    steps.setUpRuntime = [&](PS2Runtime&) { seen.push_back("set up"); };
    steps.bootElfLoaded = [&](PS2Runtime&, const BootElfInfo& elf) {
        const FileCrc32 crc = computeFileCrc32(demo);
        seen.push_back("elf " + std::to_string(elf.entryPoint) + (elf.path == demo ? " path" : " other path") +
                       (elf.crcComputed && crc.ok && elf.crc32 == crc.crc ? " crc" : " no crc"));
        std::fputs("[elf step]\n", stdout);
    };
    steps.afterLoad = [&](PS2Runtime& r) { seen.push_back("loaded at " + std::to_string(r.context.pc)); };
    steps.afterRun = [&](PS2Runtime& r) { seen.push_back(r.memory.rdram ? "ended" : "ended without memory"); };
    EXPECT_EQ(run({"lyrport", demo, "--hidden", "--mute", "--mc", cards}, steps), kExitSuccess);
    EXPECT_EQ(seen, (std::vector<std::string>{"set up", "elf " + std::to_string(0x100000) + " path crc",
                                              "loaded at " + std::to_string(0x100000), "ended"}));
    EXPECT_LT(out.find("[elf step]\n"), out.find("ELF file loaded successfully. Entry point: 0x100000\n")) << out;
}

TEST_F(ProgramRun, AStopSignalDuringTheStartEndsItBeforeTheGuestRuns)
{
    installStopSignalHandlers();
    for (const int signal : {SIGTERM, SIGHUP}) {
        clearReceivedStopSignal();
        ProgramSteps steps;
        steps.afterLoad = [signal](PS2Runtime&) { std::raise(signal); };
        EXPECT_EQ(run({"lyrport", demo, "--hidden", "--mute", "--mc", cards}, steps), kExitSignalBase + signal);
        EXPECT_THAT(out, testing::Not(HasSubstr("Starting execution"))) << out;
    }
    clearReceivedStopSignal();
}

TEST_F(ProgramRun, ScreenshotFoldersAreNativeNamesAndMadeWhenMissing)
{
    // A folder name that is not UTF-8, two levels below a folder that does
    // not exist yet: made, and the demo's frames land in it.
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("lyr_shots_" + std::to_string(::getpid()));
    const std::filesystem::path shots = base / std::string("frames-\xff\xfe");
    ASSERT_EQ(run({"lyrport", demo, "--hidden", "--mute", "--mc", cards, "--shots", shots.string(), "--shot-every",
                   "5"}),
              kExitSuccess)
        << err;
    EXPECT_TRUE(std::filesystem::exists(shots / "frame_000005.png")) << err;

    // A folder that cannot be made is said once, and the run goes on.
    const std::filesystem::path blocked = base / "file";
    { std::ofstream(blocked) << "x"; }
    ASSERT_EQ(run({"lyrport", demo, "--hidden", "--mute", "--mc", cards, "--shots", (blocked / "shots").string()}),
              kExitSuccess);
    EXPECT_THAT(err, HasSubstr("screenshots cannot be saved in " + (blocked / "shots").string()));
    const std::string said = "screenshots cannot be saved";
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
    std::filesystem::remove_all(base);
}

// A screenshot folder that cannot be one is refused with its reason: a
// file, a folder below a file, one not even root may write to, a link to
// nothing or a folder below one.
TEST(ScreenshotFolder, OneThatCannotBeUsedIsRefusedWithItsReason)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("lyr_shot_folder_" + std::to_string(::getpid()));
    fs::create_directories(base);
    { std::ofstream(base / "file") << "x"; }
    fs::create_symlink(base / "nowhere", base / "dangling");
    ::access("/proc/self", W_OK);
    const std::string unwritable = std::strerror(errno);
    const struct {
        fs::path folder;
        std::string why;  // "" when taken
    } cases[] = {
        {base / "new" / "shots", ""},
        {base / "file", "it is not a folder"},
        {base / "file" / "shots", "it cannot be made (Not a directory)"},
        {"/proc/self", "it cannot be written to (" + unwritable + ")"},
        // Nothing could make the folder through a link to nothing.
        {base / "dangling", (base / "dangling").string() + " is a link to something that is not there"},
        {base / "dangling" / "shots", (base / "dangling").string() + " is a link to something that is not there"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(prepareScreenshotFolder(c.folder, error), c.why.empty()) << c.folder;
        EXPECT_EQ(error, c.why.empty() ? std::string()
                                       : "screenshots cannot be saved in " + c.folder.string() + ": " + c.why +
                                             "; the run goes on without them");
    }
    EXPECT_TRUE(fs::is_directory(base / "new" / "shots"));
    EXPECT_TRUE(fs::is_regular_file(base / "file"));
    EXPECT_FALSE(fs::exists(base / "nowhere"));
    fs::remove_all(base);
}

// Card folders as someone other than root sees them (root passes every
// access check, so a root run drops to nobody in a child): one that is there
// must let its files be listed, reached and written, or the saves of the run
// would be lost; a new one needs a parent it can be made in.
TEST(MemoryCardFolder, ItsModesDecideWhetherItCanBeUsed)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("lyr_mc_modes_" + std::to_string(::getpid()));
    const fs::path folder = base / "folder";
    // Removed however the test ends. A folder of mode 0000 or 0300 cannot be
    // listed, so not removed, by its owner unless root: its mode comes back
    // first.
    struct Scratch {
        fs::path base, folder;
        void removeFolder() const
        {
            std::error_code ignored;
            fs::permissions(folder, fs::perms::owner_all, ignored);
            fs::remove_all(folder, ignored);
        }
        ~Scratch()
        {
            removeFolder();
            std::error_code ignored;
            fs::remove_all(base, ignored);
        }
    } const scratch{base, folder};
    fs::create_directories(base);
    fs::permissions(base, fs::perms::all);
    const struct {
        const char* what;
        mode_t mode;
        const char* card;  // below the folder of that mode; "" the folder itself
        std::string said;  // "" when taken
    } cases[] = {
        {"a read-only card folder", 0500, "", " cannot be used: it cannot be written to (Permission denied)"},
        {"a card folder that cannot be listed", 0300, "", " cannot be used: its files cannot be reached ("},
        {"a card folder that cannot be entered", 0600, "", " cannot be used: its files cannot be reached ("},
        {"a card folder nothing may be done in", 0000, "", " cannot be used: its files cannot be reached ("},
        {"a new one below a writable folder", 0300, "cards", ""},
        {"a new one below a read-only folder", 0500, "cards",
         " cannot be made: " + folder.string() + " cannot be written to (Permission denied)"},
        {"a new one below a folder that cannot be entered", 0600, "cards", " cannot be used: "},
    };
    for (const auto& c : cases) {
        scratch.removeFolder();
        const UnprivilegedAnswer answer = answerAsUnprivileged([&]() -> std::optional<std::string> {
            // Nobody may not work in the temporary folder: nothing to show.
            if (::mkdir(folder.c_str(), c.mode) != 0)
                return std::nullopt;
            std::string error;
            const bool taken = checkMemoryCardFolder(*c.card ? folder / c.card : folder, 0, error);
            return taken ? std::string() : "refused:" + error;
        });
        if (!answer.shown)
            GTEST_SKIP() << "cannot work in " << base << " as an unprivileged user";
        if (c.said.empty())
            EXPECT_EQ(answer.text, "") << c.what;
        else
            EXPECT_THAT(answer.text, testing::StartsWith("refused:memory card folder")) << c.what;
        EXPECT_THAT(answer.text, HasSubstr(c.said)) << c.what;
    }
}

}  // namespace
