/*
 * Runs the disc check against small images built on the spot and compares the exact outcome. The
 * fixture gives each test its own folder tree and a release whose digests and size match the
 * standard image, and a test then breaks one thing. A run changes the argument list in place: a
 * pass rewrites it for the game, and a refusal empties it. Failure messages are collected through
 * a callback and the standard error text is captured. Files left in the data folder carry over
 * between runs within a test, which is how the tests of the marker work.
 */
#include "DiscCheck.h"
#include "StopSignals.h"

#include "IsoImageBuilder.h"
#include "Sha1.h"

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using lyr::test::Bytes;
using lyr::test::IsoImageBuilder;

namespace {

// The text shown when no image passes, compared byte for byte. The helper that extracts the detail
// lines skips exactly this many bytes, so it must match the program's text.
const std::string kNeedImage =
    "Lyrport needs your Lyrant II (USA) disc image (SLUS-29871, v1.00).\n"
    "Put the .iso in the \"iso\" folder next to lyrport, or give its path: lyrport <image.iso>\n"
    "\n"
    "O Lyrport precisa da imagem do seu disco do Lyrant II (USA) (SLUS-29871, v1.00).\n"
    "Coloque o .iso na pasta \"iso\" ao lado do lyrport, ou passe o caminho: lyrport <imagem.iso>";
// Logged when the whole image is about to be hashed. The tests look for it to tell a real hash
// from one spared by the marker.
const std::string kHashingLine = "[ly2] checking the whole disc image against Redump (once)...";

// Gives a repeatable byte pattern that wraps at 256. The seed shifts each byte, so another seed
// gives the same size with another digest.
Bytes bootExecutable(std::uint8_t seed)
{
    Bytes bytes(5000);  // not a whole number of sectors
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

// A complete image with the boot file in its root, next to another file and a folder. With the
// defaults it is the release that the fixture expects; the name and the seed let a test spoil just
// one of the two.
Bytes releaseImage(const std::string& bootRecordName = "SLUS_298.71;1", std::uint8_t seed = 0)
{
    return IsoImageBuilder()
        .addRootFile({"SYSTEM.CNF;1", {'B', 'O', 'O', 'T'}, {}})
        .addFolder("DATA", {{"SONGS.BIN;1", Bytes(3000, 7), {}}})
        .addRootFile({bootRecordName, bootExecutable(seed), {}})
        .build();
}

// Makes missing parent folders and replaces an existing file. The assertion ends only this helper,
// so the calling test goes on after a failed write.
void writeFile(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

// A file that is missing or cannot be opened reads as empty.
Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing file gives no lines, so an empty result covers both no marker and an empty one. A last
// line without a line break still counts, and a carriage return stays in its line.
std::vector<std::string> readLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Sets the access and the write time together. The seconds may be negative for times before 1970.
void setWriteTime(const fs::path& path, std::int64_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Returns what follows the fixed text, without the blank line that separates them. The message
// must be at least as long as that text, or substr throws.
std::vector<std::string> detailLines(const std::string& message)
{
    std::vector<std::string> lines;
    std::istringstream in(message.substr(kNeedImage.size()));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

class DiscCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name keep tests that run side by side apart. Leftovers under
        // the same name are removed first, since an old marker would change the result.
        root_ = fs::temp_directory_path() /
                ("lyr_disc_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(root_);
        program_ = root_ / "bin";
        fs::create_directories(program_);
        setup_.programFolder = program_;
        // Takes the place of the player's message box or console, so a test can count the messages
        // and compare them.
        setup_.showFailure = [this](const std::string& message) { shown_.push_back(message); };
        useRelease(releaseImage());
    }
    void TearDown() override { fs::remove_all(root_); }

    // The release whose image is `image`.
    void useRelease(const Bytes& image)
    {
        // The boot digest is that of seed 0 whatever the image holds. An image with another seed
        // therefore fails on its boot file, even if the image digest was set from it.
        setup_.release.bootDigest = lyr::sha1Hex(bootExecutable(0));
        setup_.release.imageDigest = lyr::sha1Hex(image);
        setup_.release.imageSize = image.size();
    }

    // Runs the check and returns what it wrote to the standard error stream.
    std::string run(std::vector<std::string>& args)
    {
        ::testing::internal::CaptureStderr();
        // Changes the list given by the caller, so a test that runs twice has to set its arguments
        // again in between.
        lyr::verifyDiscImage(args, setup_);
        return ::testing::internal::GetCapturedStderr();
    }

    // The argument list after a pass: program name, extracted boot file, image, card folder, then
    // the player's own arguments. Tests compare the whole list, so the order counts as well.
    std::vector<std::string> passedArgs(const fs::path& image, std::vector<std::string> kept = {}) const
    {
        std::vector<std::string> args{"lyrport", (program_ / "data" / "SLUS_298.71").string(), image.string(), "--mc",
                                      (program_ / "memcards").string()};
        args.insert(args.end(), kept.begin(), kept.end());
        return args;
    }

    // Holds one line for each image state that was verified: size, write time and digest, parted
    // by spaces.
    fs::path marker() const { return program_ / "data" / "disc.verified"; }

    // The release image at iso/game.iso, written at 2020-01-01T00:00:00Z;
    // gives the marker key of that state.
    std::string placeReleaseImage(const fs::path& path)
    {
        const Bytes image = releaseImage();
        writeFile(path, image);
        setWriteTime(path, 1577836800, 0);
        // The time is in units of 100 ns since 1601: (1577836800 + 11644473600) * 10000000 =
        // 132223104000000000.
        return std::to_string(image.size()) + " 132223104000000000 " + setup_.release.imageDigest;
    }

    fs::path root_;
    fs::path program_;
    lyr::DiscCheckSetup setup_;
    std::vector<std::string> shown_;
};

TEST_F(DiscCheckTest, DirectBootLeavesTheArgumentsAlone)
{
    // The .elf ending counts in either case, but the boot file's own name must match exactly and
    // must be the whole file name. None of these files exists, so the name alone decides.
    const struct {
        const char* first;
        bool skips;
    } cases[] = {
        {"demo.elf", true},       {"/games/BOOT.ELF", true}, {"x/SLUS_298.71", true},
        {"SLUS_298.71.bak", false}, {"slus_298.71", false},  {"demo.elf.iso", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        shown_.clear();
        std::vector<std::string> args{"lyrport", c.first, "--mute"};
        run(args);
        if (c.skips) {
            EXPECT_EQ(args, (std::vector<std::string>{"lyrport", c.first, "--mute"}));
            EXPECT_TRUE(shown_.empty());
        } else {
            // Not a direct boot, so the name was taken for an image, and the missing file makes
            // the start fail.
            EXPECT_TRUE(args.empty());
            ASSERT_EQ(shown_.size(), 1u);
        }
    }
    EXPECT_FALSE(fs::exists(program_ / "data"));
    EXPECT_FALSE(fs::exists(program_ / "Lyrport.log")) << "a console start makes no log file";
}

TEST_F(DiscCheckTest, ImageInIsoFolderPassesAndKeepsPlayerArguments)
{
    // The capital ending checks that .iso is matched without regard to case, and the space that
    // the path stays one argument.
    const fs::path image = program_ / "iso" / "Lyrant II.ISO";
    writeFile(image, releaseImage());
    std::vector<std::string> args{"lyrport", "--mute", "--hidden"};
    const std::string log = run(args);

    EXPECT_EQ(args, passedArgs(image, {"--mute", "--hidden"}));
    EXPECT_TRUE(shown_.empty());
    // The boot file is copied out of the image at its true length of 5000 bytes, without the
    // padding of its last sector.
    EXPECT_EQ(readFile(program_ / "data" / "SLUS_298.71"), bootExecutable(0));
    EXPECT_TRUE(fs::is_directory(program_ / "memcards"));
    EXPECT_NE(log.find(kHashingLine), std::string::npos);
    EXPECT_NE(log.find("[ly2] disc: " + image.string() + "\n"), std::string::npos);
}

TEST_F(DiscCheckTest, DroppedImageIsTriedFirstAndOnlyLaterArgumentsAreKept)
{
    // A failing image in the folder must not be reported: the dropped one wins.
    writeFile(program_ / "iso" / "other.iso", Bytes(40000, 1));
    // Lies outside the searched folders and has no .iso ending: an image that the player names is
    // tried whatever it is called.
    const fs::path dropped = root_ / "elsewhere" / "mine.img";
    writeFile(dropped, releaseImage());
    std::vector<std::string> args{"lyrport", dropped.string(), "--mute"};
    run(args);
    EXPECT_EQ(args, passedArgs(dropped, {"--mute"}));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(DiscCheckTest, EmptyArgumentListNamesTheProgramLyrport)
{
    // Directly in the program folder, which is searched as well as the iso folder.
    const fs::path image = program_ / "game.iso";
    writeFile(image, releaseImage());
    std::vector<std::string> args;
    run(args);
    std::vector<std::string> expected = passedArgs(image);
    // There is no first argument to keep, so the built-in name is used, with its capital letter.
    expected[0] = "Lyrport";
    EXPECT_EQ(args, expected);
}

TEST_F(DiscCheckTest, VersionSuffixIsIgnoredButCaseIsNot)
{
    const struct {
        const char* recordName;
        bool passes;
    } cases[] = {{"SLUS_298.71;1", true}, {"SLUS_298.71", true}, {"slus_298.71;1", false}, {"SLUS_298.7;1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordName);
        shown_.clear();
        const Bytes image = releaseImage(c.recordName);
        // The record name is part of the image, so the digests are set anew for each case.
        // Otherwise the image digest would refuse the cases that should pass.
        useRelease(image);
        const fs::path path = root_ / "case.iso";
        writeFile(path, image);
        std::vector<std::string> args{"lyrport", path.string()};
        run(args);
        if (c.passes) {
            EXPECT_EQ(args, passedArgs(path));
        } else {
            ASSERT_EQ(shown_.size(), 1u);
            // A name that does not match means another game, not a damaged copy of this one.
            EXPECT_EQ(detailLines(shown_[0]), std::vector<std::string>{"  " + path.string() + ": not Lyrant II (USA), SLUS-29871"});
        }
    }
}

TEST_F(DiscCheckTest, DefaultBuildSettingsAcceptNoImage)
{
    const lyr::DiscRelease& builtIn = lyr::builtInDiscRelease();
    // A build that carries real values would refuse the image for other reasons, so the test only
    // makes sense with all three unset.
    if (!builtIn.bootDigest.empty() || !builtIn.imageDigest.empty() || builtIn.imageSize != 0)
        GTEST_SKIP() << "built with a release's settings";
    setup_.release = builtIn;
    const fs::path path = program_ / "iso" / "game.iso";
    writeFile(path, releaseImage());
    std::vector<std::string> args{"lyrport"};
    run(args);
    EXPECT_TRUE(args.empty());
    ASSERT_EQ(shown_.size(), 1u);
    // The boot record is found, so the image counts as the right game. It is then refused because
    // no file can match an empty digest.
    EXPECT_EQ(shown_[0], kNeedImage + "\n\n  " + path.string() + ": not a clean Lyrant II (USA) v1.00 image");
}

TEST_F(DiscCheckTest, NoImageShowsTheFixedTextAlone)
{
    // Scan folders that cannot be listed add nothing, not even a detail line.
    writeFile(program_ / "iso", Bytes(10, 'f'));
    // A link to itself cannot be resolved, so listing it fails with an error rather than finding
    // nothing. The file named iso in the program folder fails in another way.
    fs::create_symlink(root_ / "iso", root_ / "iso");
    std::vector<std::string> args{"lyrport", "--mute"};
    const std::string log = run(args);
    EXPECT_TRUE(args.empty());
    EXPECT_EQ(shown_, std::vector<std::string>{kNeedImage});
    // The log holds the message and nothing more, so the folders that could not be listed left no
    // line there either.
    EXPECT_EQ(log, "[ly2] " + kNeedImage + "\n");
}

TEST_F(DiscCheckTest, EveryFailedCandidateGetsOneDetailLine)
{
    const fs::path isoFolder = program_ / "iso";
    const Bytes good = releaseImage();
    // Name and content are right, but the size given here is 64 MiB and one byte, and the image
    // must be refused as if the boot file were not there.
    Bytes hugeBoot = IsoImageBuilder().addRootFile({"SLUS_298.71;1", bootExecutable(0), (64u << 20) + 1}).build();
    // The boot file is in the image, but with a root folder of size 0 no record in it can be
    // found.
    Bytes brokenRoot = IsoImageBuilder().addRootFile({"SLUS_298.71;1", bootExecutable(0), {}}).declareRootSize(0).build();
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"raw.iso", lyr::test::toRawFrames(good), ": not Lyrant II (USA), SLUS-29871"},
        {"text.iso", Bytes(100, 'x'), ": not Lyrant II (USA), SLUS-29871"},
        {"other-game.iso", IsoImageBuilder().addRootFile({"SLUS_200.01;1", bootExecutable(0), {}}).build(),
         ": not Lyrant II (USA), SLUS-29871"},
        {"in-folder.iso", IsoImageBuilder().addFolder("SUB", {{"SLUS_298.71;1", bootExecutable(0), {}}}).build(),
         ": not Lyrant II (USA), SLUS-29871"},
        {"huge-boot.iso", hugeBoot, ": not Lyrant II (USA), SLUS-29871"},
        {"broken-root.iso", brokenRoot, ": not Lyrant II (USA), SLUS-29871"},
        {"patched.iso", releaseImage("SLUS_298.71;1", 9), ": not a clean Lyrant II (USA) v1.00 image"},
    };
    // A set, because the order in which a folder lists its files is not fixed.
    std::set<std::string> expected;
    for (const auto& c : cases) {
        writeFile(isoFolder / c.name, c.bytes);
        expected.insert("  " + (isoFolder / c.name).string() + c.reason);
    }
    writeFile(isoFolder / "notes.txt", Bytes(10, 'n'));              // not an .iso
    fs::create_directories(isoFolder / "folder.iso");                // not a regular file
    // The link has the right ending but leads nowhere. Like the text file and the folder above, it
    // must not get a detail line.
    fs::create_symlink(isoFolder / "missing", isoFolder / "dangling.iso");

    std::vector<std::string> args{"lyrport"};
    const std::string log = run(args);
    EXPECT_TRUE(args.empty());
    ASSERT_EQ(shown_.size(), 1u);
    const std::string& message = shown_[0];
    // Checks that one blank line parts the fixed text from the details, which the helper below
    // would hide by skipping blank lines.
    ASSERT_EQ(message.compare(0, kNeedImage.size() + 2, kNeedImage + "\n\n"), 0) << message;
    const std::vector<std::string> lines = detailLines(message);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
    // The set would swallow a line given twice, so the number of lines is checked too.
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_EQ(log, "[ly2] " + message + "\n");
    EXPECT_FALSE(fs::exists(program_ / "data")) << "folders are made only for the right boot file";
}

// An image named on the command line that cannot be opened is said as what it
// is (missing, a FIFO, a folder, below a file), never as another game, and
// a FIFO is not waited on; the image of another game keeps its line.
TEST_F(DiscCheckTest, AnImageThatCannotBeOpenedSaysWhy)
{
    const fs::path text = root_ / "notes.txt";
    writeFile(text, Bytes(10, 'n'));
    const fs::path fifo = root_ / "fifo.iso";
    // Opening a FIFO for reading normally blocks until a writer appears, so a check that opened it
    // that way would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path folder = root_ / "folder.iso";
    fs::create_directories(folder);
    const fs::path other = root_ / "other.iso";
    writeFile(other, IsoImageBuilder().addRootFile({"SLUS_200.01;1", bootExecutable(0), {}}).build());
    const struct {
        fs::path image;
        std::string reason;
    } cases[] = {
        {root_ / "missing.iso", " does not exist"},
        {fifo, " is not a regular file; not read"},
        {folder, " is not a regular file; not read"},
        {text / "disc.iso", " cannot be read (Not a directory)"},
        {other, ": not Lyrant II (USA), SLUS-29871"},
    };
    for (const auto& c : cases) {
        shown_.clear();
        std::vector<std::string> args{"lyrport", c.image.string(), "--mute"};
        const std::string log = run(args);
        EXPECT_TRUE(args.empty()) << c.image;
        ASSERT_EQ(shown_.size(), 1u) << c.image;
        // The reasons for files that cannot be opened follow the path directly, while the verdict
        // on another game follows a colon.
        EXPECT_EQ(detailLines(shown_[0]), std::vector<std::string>{"  " + c.image.string() + c.reason});
        EXPECT_EQ(log, "[ly2] " + shown_[0] + "\n") << "one line for the player, nothing else";
    }
    // The refused targets must still be what they were, neither replaced nor removed.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(DiscCheckTest, WrongSizeIsRejectedWithoutHashing)
{
    const Bytes image = releaseImage();
    const fs::path path = root_ / "trimmed.iso";
    writeFile(path, image);
    // One sector more than the file has, so the size alone settles it. The digests still match,
    // which shows that the size is compared first.
    setup_.release.imageSize = image.size() + 2048;
    std::vector<std::string> args{"lyrport", path.string()};
    const std::string log = run(args);

    EXPECT_TRUE(args.empty());
    EXPECT_EQ(log.find(kHashingLine), std::string::npos);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(detailLines(shown_[0]),
              std::vector<std::string>{"  " + path.string() + ": not the original Lyrant II (USA) v1.00 disc (its size is " +
                                       std::to_string(image.size()) + " bytes, the original's " +
                                       std::to_string(image.size() + 2048) + "); Lyrport runs the unmodified disc only"});
    // The card folder exists because the boot file was the right one. The boot file itself is not
    // written, since that waits for the whole image to pass.
    EXPECT_TRUE(fs::is_directory(program_ / "memcards"));
    EXPECT_TRUE(readLines(marker()).empty());
    EXPECT_FALSE(fs::exists(program_ / "data" / "SLUS_298.71"));
}

// A stop signal while the image is read (a whole disc at the first start)
// ends the check between blocks: no failure shown, nothing written.
TEST_F(DiscCheckTest, AStopSignalWhileTheImageIsReadEndsTheCheckQuietly)
{
    const fs::path image = program_ / "iso" / "Lyrant II.ISO";
    writeFile(image, releaseImage());
    installStopSignalHandlers();
    // raise returns only after the handler has run, so the signal is already noted when the check
    // starts. That makes the moment of the stop repeatable.
    std::raise(SIGTERM);
    std::vector<std::string> args{"lyrport"};
    run(args);
    // Read before it is cleared. Both the note and the handlers last as long as the process, so
    // leaving them would stop the checks of later tests or keep Ctrl-C from ending the run.
    const int received = receivedStopSignal();
    clearReceivedStopSignal();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, SIG_DFL);
    EXPECT_EQ(received, SIGTERM);
    EXPECT_TRUE(args.empty());
    // An empty argument list without a message tells a stop by the player from a refusal.
    EXPECT_TRUE(shown_.empty());
    EXPECT_FALSE(fs::exists(program_ / "data" / "SLUS_298.71"));
    EXPECT_TRUE(readLines(marker()).empty());
}

TEST_F(DiscCheckTest, WrongImageDigestNamesBothDigests)
{
    const Bytes image = releaseImage();
    const fs::path path = root_ / "modded.iso";
    writeFile(path, image);
    // Well formed but wrong. Size and boot file still match, so the check gets as far as hashing
    // the whole image.
    setup_.release.imageDigest = std::string(40, 'a');
    std::vector<std::string> args{"lyrport", path.string()};
    const std::string log = run(args);

    EXPECT_TRUE(args.empty());
    EXPECT_NE(log.find(kHashingLine), std::string::npos);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(detailLines(shown_[0]),
              std::vector<std::string>{"  " + path.string() + ": not the original Lyrant II (USA) v1.00 disc (its SHA-1 is " +
                                       lyr::sha1Hex(image) + ", the original's " + std::string(40, 'a') +
                                       "); Lyrport runs the unmodified disc only"});
    EXPECT_TRUE(readLines(marker()).empty());
}

TEST_F(DiscCheckTest, MarkerSparesTheHashUntilTheImageIsTouched)
{
    const Bytes image = releaseImage();
    const fs::path path = program_ / "iso" / "game.iso";
    writeFile(path, image);
    // The nanoseconds are a multiple of 100, the unit of the marker's time: 123456700 ns are the
    // last seven digits, 1234567, of the key below.
    setWriteTime(path, 1577836800, 123456700);  // 2020-01-01T00:00:00.1234567Z
    const std::string firstKey =
        std::to_string(image.size()) + " 132223104001234567 " + setup_.release.imageDigest;

    std::vector<std::string> args{"lyrport"};
    EXPECT_NE(run(args).find(kHashingLine), std::string::npos);
    EXPECT_EQ(args, passedArgs(path));
    EXPECT_EQ(readLines(marker()), std::vector<std::string>{firstKey});

    // Same size and time but other content: the marker is trusted, no hash.
    Bytes altered = image;
    // The last byte changes the image digest but leaves the size and the boot file alone. Only a
    // hash could notice it, so a pass without the hashing line proves that the marker was used.
    altered.back() ^= 0xFF;
    writeFile(path, altered);
    setWriteTime(path, 1577836800, 123456700);
    args = {"lyrport"};
    EXPECT_EQ(run(args).find(kHashingLine), std::string::npos);
    EXPECT_EQ(args, passedArgs(path));
    EXPECT_EQ(readLines(marker()), std::vector<std::string>{firstKey});

    // A new write time is a new image state: hashed again, a second line.
    writeFile(path, image);
    // One second before 1970 checks a negative time: (11644473600 - 1) * 10000000 =
    // 116444735990000000.
    setWriteTime(path, -1, 0);
    args = {"lyrport"};
    EXPECT_NE(run(args).find(kHashingLine), std::string::npos);
    EXPECT_EQ(args, passedArgs(path));
    // The new state is added below the old one, which is kept.
    EXPECT_EQ(readLines(marker()),
              (std::vector<std::string>{firstKey, std::to_string(image.size()) + " 116444735990000000 " +
                                                      setup_.release.imageDigest}));
}

TEST_F(DiscCheckTest, AMarkerWhoseLastLineWasCutStillTakesTheNewKeyOnItsOwnLine)
{
    const Bytes image = releaseImage();
    const fs::path path = program_ / "iso" / "game.iso";
    writeFile(path, image);
    // A write cut short (a full disk, a killed process) leaves no line break.
    const std::string cut = "1 2 da39";
    writeFile(marker(), Bytes(cut.begin(), cut.end()));

    std::vector<std::string> args{"lyrport"};
    EXPECT_NE(run(args).find(kHashingLine), std::string::npos);
    const std::vector<std::string> lines = readLines(marker());
    // Added straight after the cut text, the key would form one line with it that matches no
    // image, and each start would hash again.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], cut);
    args = {"lyrport"};
    EXPECT_EQ(run(args).find(kHashingLine), std::string::npos) << "verified once, not at every start";
    EXPECT_EQ(args, passedArgs(path));
}

TEST_F(DiscCheckTest, AMarkerPastAMebibyteStillSparesTheHash)
{
    // Lines are only ever appended, so a marker may grow past any size: a
    // key in it holds wherever it lies, after short lines or one long one.
    const fs::path path = program_ / "iso" / "game.iso";
    // The key comes from the helper rather than from the marker, so the test also checks what the
    // program writes.
    const std::string key = placeReleaseImage(path);
    const std::string otherKey = "1 2 " + std::string(40, 'a');
    std::string manyLines;
    // A line is 45 bytes with its line break, so the loop stops with the text just past 1 MiB.
    while (manyLines.size() <= (1u << 20))
        manyLines += otherKey + '\n';
    // A single line of 3 MiB, so that a reader working in blocks must carry one line across many
    // of them.
    const std::string oneLongLine = std::string(3u << 20, 'x') + '\n';
    for (const std::string& before : {manyLines, oneLongLine}) {
        SCOPED_TRACE(before.size());
        writeFile(marker(), Bytes(before.begin(), before.end()));
        std::vector<std::string> args{"lyrport"};
        // The key is not in the text yet. This run hashes the image and adds the key at the very
        // end, behind all of the filler.
        EXPECT_NE(run(args).find(kHashingLine), std::string::npos);
        EXPECT_EQ(readLines(marker()).back(), key);
        // Two starts, since the first could spoil the marker for the second.
        for (int start = 0; start < 2; ++start) {
            args = {"lyrport"};
            EXPECT_EQ(run(args).find(kHashingLine), std::string::npos) << "verified once, not at every start";
            EXPECT_EQ(args, passedArgs(path));
        }
        // A line that only begins with the key, or a key cut short, is not it.
        for (const std::string& near : {key + " ", key.substr(0, key.size() - 1)}) {
            // Written anew, because the runs before have added the true key, which would spare the
            // hash and hide a false match.
            writeFile(marker(), Bytes(before.begin(), before.end()));
            // The stream is a temporary that closes at the end of this statement, so the line is
            // in the file before the check reads it.
            std::ofstream(marker(), std::ios::app) << near << '\n';
            args = {"lyrport"};
            EXPECT_NE(run(args).find(kHashingLine), std::string::npos) << near;
        }
    }
}

TEST_F(DiscCheckTest, MarkerLinesEndInLineFeedOrCarriageReturnLineFeed)
{
    // A marker written in text mode on Windows ends its lines in CR LF. The
    // marker is read in 64 KiB blocks, so a key may also straddle one, its CR
    // the block's last byte. A CR anywhere else belongs to the line.
    const fs::path path = program_ / "iso" / "game.iso";
    const std::string key = placeReleaseImage(path);
    const std::string other = "1 2 " + std::string(40, 'a');
    constexpr size_t kBlock = 64 * 1024;
    // Gives exactly upTo bytes with the line break as the last, so what follows starts at offset
    // upTo.
    auto filler = [](size_t upTo) { return std::string(upTo - 1, 'x') + '\n'; };
    struct Case {
        const char* name;
        std::string text;
        bool spared;
    };
    // Offsets decide the block cases. A filler of kBlock - 10 puts the first 10 bytes of the key
    // in one block and the rest in the next. A filler of kBlock - 1 - key.size() puts the carriage
    // return at kBlock - 1, the last byte of the block, and the line feed first in the next.
    const Case cases[] = {
        {"CR LF lines", other + "\r\n" + key + "\r\n" + other + "\r\n", true},
        {"CR LF last line", other + "\r\n" + key + "\r\n", true},
        {"across a block, LF", filler(kBlock - 10) + key + '\n', true},
        {"across a block, CR LF", filler(kBlock - 10) + key + "\r\n", true},
        {"CR ends the block", filler(kBlock - 1 - key.size()) + key + "\r\n", true},
        {"LF ends the block", filler(kBlock - key.size()) + key + "\n", true},
        {"two CRs", key + "\r\r\n", false},
        {"CR inside the line", key + "\rx\n", false},
        {"CR with no LF after", other + '\n' + key + '\r', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced for each case, since a run that hashes adds the key and would spare the next
        // one.
        writeFile(marker(), Bytes(c.text.begin(), c.text.end()));
        std::vector<std::string> args{"lyrport"};
        EXPECT_EQ(run(args).find(kHashingLine) == std::string::npos, c.spared);
        // The image is right in each case, so it passes either way. Only the hashing differs.
        EXPECT_EQ(args, passedArgs(path));
    }
}

TEST_F(DiscCheckTest, AMarkerThatIsNoRegularFileIsLeftAloneWithoutBlocking)
{
    const Bytes image = releaseImage();
    const fs::path path = program_ / "iso" / "game.iso";
    writeFile(path, image);
    // The data folder has to exist already, because the FIFO is put in place before the first run
    // would make it.
    fs::create_directories(marker().parent_path());
    ASSERT_EQ(::mkfifo(marker().c_str(), 0600), 0);
    // Reading or appending to a FIFO would wait for a writer for ever: the
    // image is hashed instead, and the FIFO stays as it was.
    std::vector<std::string> args{"lyrport"};
    EXPECT_NE(run(args).find(kHashingLine), std::string::npos);
    EXPECT_EQ(args, passedArgs(path));
    EXPECT_TRUE(fs::is_fifo(marker()));
}

TEST_F(DiscCheckTest, FirstPassingCandidateWinsAndEarlierFailuresStayQuiet)
{
    // Named on the command line, so it is tried before the folders. The zeros hold no file system,
    // so it fails at once.
    const fs::path bad = root_ / "bad.iso";
    writeFile(bad, Bytes(4096, 0));
    const fs::path good = program_ / "iso" / "good.iso";
    writeFile(good, releaseImage());
    writeFile(program_ / "second.iso", releaseImage());
    std::vector<std::string> args{"lyrport", bad.string()};
    run(args);
    // A second good image lies in the program folder, so this also shows that the iso folder comes
    // before it.
    EXPECT_EQ(args, passedArgs(good));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(DiscCheckTest, IsoFolderAboveTheProgramIsSearchedOnce)
{
    // The program is in the folder bin under the root, so this iso folder lies beside bin, not
    // inside it.
    const fs::path above = root_ / "iso" / "game.iso";
    writeFile(above, releaseImage());
    std::vector<std::string> args{"lyrport"};
    run(args);
    EXPECT_EQ(args, passedArgs(above));

    // With the base path's trailing separator the folder above is still the
    // parent, so the program's own "iso" folder is not listed twice.
    fs::remove(above);
    const fs::path failing = program_ / "iso" / "bad.iso";
    writeFile(failing, Bytes(4096, 0));
    // For a path ending in a separator, parent_path gives the same folder without it. Taken as the
    // folder above, that would lead back to the program's own iso folder.
    setup_.programFolder = program_.string() + "/";
    args = {"lyrport"};
    run(args);
    ASSERT_EQ(shown_.size(), 1u);
    // A folder listed twice would report its failing image twice.
    EXPECT_EQ(detailLines(shown_[0]).size(), 1u) << shown_[0];
}

TEST_F(DiscCheckTest, UnwritableBootFileStopsTheSearch)
{
    const fs::path image = program_ / "iso" / "game.iso";
    writeFile(image, releaseImage());
    // A second good image in the other searched folder. Going on to it would give a second message
    // or a second marker line.
    writeFile(program_ / "game.iso", releaseImage());
    const fs::path target = program_ / "data" / "SLUS_298.71";
    // The same target is named in both languages, and the whole text is compared.
    const std::string message = "Could not write " + target.string() + ".\nNão foi possível gravar " + target.string() + ".";
    const struct {
        const char* what;
        void (*block)(const fs::path& target);
    } cases[] = {
        {"a folder where the file goes", [](const fs::path& at) { fs::create_directories(at); }},
        // Every write to /dev/full fails as on a full disk.
        {"a full disk", [](const fs::path& at) { fs::create_symlink("/dev/full", at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown_.clear();
        // Clears what the case before left behind, its marker included, so the image is hashed
        // again and the count of marker lines below starts from none.
        fs::remove_all(program_ / "data");
        fs::create_directories(program_ / "data");
        c.block(target);
        std::vector<std::string> args{"lyrport"};
        const std::string log = run(args);

        EXPECT_TRUE(args.empty());
        // Only the message about the file is shown. The text that asks for an image would mislead,
        // as the image itself was fine.
        EXPECT_EQ(shown_, std::vector<std::string>{message});
        EXPECT_NE(log.find("[ly2] " + message + "\n"), std::string::npos);
        // The line that names the disc appears only once the boot file is written.
        EXPECT_EQ(log.find("[ly2] disc: "), std::string::npos);
        EXPECT_EQ(readLines(marker()).size(), 1u) << "the first image was verified, the second never tried";
    }
}

// A card folder of the disc start that cannot be one (port 0's or port 1's,
// or the player's --mc: a file, below a file, a link to nothing, to be made
// where nothing can be, read-only; a root with no name) is refused
// as the other failures are: shown and logged in both languages, and the
// start ends before the image is read.
TEST_F(DiscCheckTest, ACardFolderThatCannotBeOneIsShownBeforeTheImageIsRead)
{
    const fs::path image = program_ / "iso" / "game.iso";
    writeFile(image, releaseImage());
    const fs::path given = root_ / "given";
    const std::string card0 = (program_ / "memcards").string();
    const std::string card1 = (program_ / "memcards_slot1").string();
    const std::string below = (given / "cards").string();
    ::access("/proc/self", W_OK);
    // The reason depends on the system and the user, so the test asks the system for it instead of
    // fixing a text. errno must be read straight after the call, before anything else can change
    // it.
    const std::string unwritable = std::strerror(errno);
    // What is put in the way before the run: a one-byte file, a link to a path that does not
    // exist, or nothing, where the path itself is already unfit.
    enum class Blocker { File, DanglingLink, None };
    const struct {
        const char* what;
        // Where the blocker goes. This may differ from the folder in the message, as when the card
        // folder lies below the blocking file.
        fs::path blocked;
        Blocker blocker;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"a file as card 0", program_ / "memcards", Blocker::File, {"lyrport"},
         "Memory card folder " + card0 + " is not a folder; nothing could be saved on memory card 0.\n"
         "A pasta do cartão de memória " + card0 + " não é uma pasta; nada poderia ser gravado no cartão de memória 0."},
        {"a file as card 1", program_ / "memcards_slot1", Blocker::File, {"lyrport"},
         "Memory card folder " + card1 + " is not a folder; nothing could be saved on memory card 1.\n"
         "A pasta do cartão de memória " + card1 + " não é uma pasta; nada poderia ser gravado no cartão de memória 1."},
        {"the player's folder", given, Blocker::File, {"lyrport", "--mc", given.string()},
         "Memory card folder " + given.string() + " is not a folder; nothing could be saved on memory card 0.\n"
         "A pasta do cartão de memória " + given.string() +
             " não é uma pasta; nada poderia ser gravado no cartão de memória 0."},
        {"below a file", given, Blocker::File, {"lyrport", "--mc", below},
         "Memory card folder " + below + " cannot be made: " + given.string() +
             " is not a folder; nothing could be saved on memory card 0.\n"
             "A pasta do cartão de memória " + below + " não pode ser criada: " + given.string() +
             " não é uma pasta; nada poderia ser gravado no cartão de memória 0."},
        {"a link to nothing", given, Blocker::DanglingLink, {"lyrport", "--mc", given.string()},
         "Memory card folder " + given.string() + " cannot be used: " + given.string() +
             " is a link to something that is not there; nothing could be saved on memory card 0.\n"
             "A pasta do cartão de memória " + given.string() + " não pode ser usada: " + given.string() +
             " é um link para algo que não existe; nada poderia ser gravado no cartão de memória 0."},
        {"nothing can be made there", {}, Blocker::None, {"lyrport", "--mc", "/proc/self/cards"},
         "Memory card folder /proc/self/cards cannot be made: /proc/self cannot be written to (" + unwritable +
             "); nothing could be saved on memory card 0.\n"
             "A pasta do cartão de memória /proc/self/cards não pode ser criada: não é possível gravar em /proc/self (" +
             unwritable + "); nada poderia ser gravado no cartão de memória 0."},
        // A trailing separator names the same folder: card 1's lies beside it.
        {"the player's folder with a trailing separator", root_ / "given_slot1", Blocker::File,
         {"lyrport", "--mc", given.string() + "/"},
         "Memory card folder " + (root_ / "given_slot1").string() +
             " is not a folder; nothing could be saved on memory card 1.\n"
             "A pasta do cartão de memória " + (root_ / "given_slot1").string() +
             " não é uma pasta; nada poderia ser gravado no cartão de memória 1."},
        // Card 1's folder is named after the root: "/" has no name.
        {"a root with no name", {}, Blocker::None, {"lyrport", "--mc", "/"},
         "Memory card folder / cannot be used: memory card 1's folder is named after it, and it has no name; "
         "nothing could be saved on memory card 1.\n"
         "A pasta do cartão de memória / não pode ser usada: a pasta do cartão de memória 1 leva o nome dela, e ela "
         "não tem nome; nada poderia ser gravado no cartão de memória 1."},
        // Not writable even for root: a save there would be lost.
        {"a read-only folder", {}, Blocker::None, {"lyrport", "--mc", "/proc/self"},
         "Memory card folder /proc/self cannot be used: it cannot be written to (" + unwritable +
             "); nothing could be saved on memory card 0.\n"
             "A pasta do cartão de memória /proc/self não pode ser usada: não é possível gravar nela (" + unwritable +
             "); nada poderia ser gravado no cartão de memória 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown_.clear();
        // The four places where a case may put its blocker or a run may make a folder, cleared so
        // that no case meets the remains of another.
        fs::remove_all(program_ / "memcards");
        fs::remove_all(program_ / "memcards_slot1");
        fs::remove_all(given);
        fs::remove_all(root_ / "given_slot1");
        if (c.blocker == Blocker::DanglingLink)
            fs::create_symlink(root_ / "nowhere", c.blocked);
        else if (c.blocker == Blocker::File)
            writeFile(c.blocked, Bytes{1});
        // A copy, because the run empties the list and the cases are constant.
        std::vector<std::string> args = c.args;
        const std::string log = run(args);

        EXPECT_TRUE(args.empty());
        // One message only, although the image is good: the search for an image must not start or
        // add its own text.
        EXPECT_EQ(shown_, std::vector<std::string>{c.message});
        EXPECT_NE(log.find("[ly2] " + c.message + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(kHashingLine), std::string::npos) << "refused before the image is read";
        EXPECT_FALSE(fs::exists(marker()));
        if (c.blocker == Blocker::DanglingLink) {
            // Making the folder through the link would create the target, so the target must still
            // be missing.
            EXPECT_FALSE(fs::exists(root_ / "nowhere"));
        } else if (c.blocker == Blocker::File) {
            // The file in the way keeps its one byte: it may be the player's and must not be
            // replaced by a folder.
            EXPECT_EQ(readFile(c.blocked), Bytes{1});
        }
    }
}

TEST_F(DiscCheckTest, DetachedStartLogsToLyrportLog)
{
    const fs::path log = program_ / "Lyrport.log";
    // A direct boot skips the check but still gets the log and unbuffered streams.
    const struct {
        const char* first;
        // Whether the arguments come back unchanged: true for a direct boot, false where the
        // missing image empties the list.
        bool listKept;
        std::string logged;
    } cases[] = {
        {"--mute", false, "[ly2] " + kNeedImage + "\nafter\n"},
        {"demo.ELF", true, "after\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Old text that must be gone afterwards, since a start replaces the log instead of adding
        // to it.
        writeFile(log, {'o', 'l', 'd', '\n'});
        // In a child: closing standard output makes the start look windowed;
        // leaving without a flush shows the stream is unbuffered.
        auto detachedStart = [&] {
            ::close(STDOUT_FILENO);
            std::vector<std::string> args{"lyrport", c.first};
            lyr::verifyDiscImage(args, setup_);
            // Standard output was closed above, so this text reaches the log only if the check has
            // pointed the stream there.
            std::fputs("after\n", stdout);
            const bool kept = args == std::vector<std::string>{"lyrport", c.first};
            // _Exit flushes no streams and runs no destructors. The child can report only a
            // number, so the comparison of the arguments becomes its exit code.
            std::_Exit(kept == c.listKept ? 0 : 1);
        };
        // The child works on its own copy of the process, so the parent keeps its standard output.
        // What the child recorded is lost with it, apart from the exit code and the log file,
        // which the parent reads next.
        EXPECT_EXIT(detachedStart(), ::testing::ExitedWithCode(0), "");
        const Bytes text = readFile(log);
        // An exact match also proves the order: the message from the error stream comes before the
        // text written to standard output after the check.
        EXPECT_EQ(std::string(text.begin(), text.end()), c.logged);
    }
}

}  // namespace
