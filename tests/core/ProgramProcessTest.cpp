// The program as a user starts it: lyrport run as a subprocess, its exit code
// and what it prints, for the demo, for executables that are not the build's
// own, and for the lifecycle guest's endings (its entry returns, its entry has
// no recompiled function, it runs until a signal stops it).
#include "ElfImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

constexpr size_t kElfEntryOffset = 24;
constexpr uint32_t kBreakInstruction = 0x0000000D;

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    ASSERT_LE(offset + 4, bytes.size());
    std::memcpy(bytes.data() + offset, &value, 4);
}

uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

struct Outcome {
    int exitCode = -1;
    std::string output;  // standard output and standard error, interleaved
};

class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("lyr_process_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("VAXO_DEFAULT_BOOT_ELF");
    }
    void TearDown() override { fs::remove_all(dir); }

    // `pendingSignal`: sent to the program before it starts, while blocked.
    pid_t start(const std::vector<std::string>& args, int pendingSignal = 0)
    {
        // A log of its own for every run: a wait for a line must not see the last run's.
        log = dir / ("output" + std::to_string(++runs) + ".txt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (!smallDisk.empty())
                runOnSmallDisk();
            if (pendingSignal) {
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, pendingSignal);
                ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
                ::raise(pendingSignal);
            }
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    std::string output() const
    {
        const std::vector<uint8_t> bytes = readBytes(log);
        return std::string(bytes.begin(), bytes.end());
    }

    // Waits a bounded time for the program to end; a program still running
    // then is killed and fails the test (a hang is the fault looked for).
    Outcome finish(pid_t pid)
    {
        Outcome outcome;
        for (int i = 0; i < 6000; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                outcome.output = output();
                return outcome;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "the program did not end:\n" << output();
        return outcome;
    }

    Outcome run(const std::vector<std::string>& args) { return finish(start(args)); }

    // A copy of the lifecycle guest whose entry point is moved.
    fs::path lifecycleWithEntry(uint32_t entry)
    {
        std::vector<uint8_t> bytes = readBytes(LYR_LIFECYCLE_ELF);
        putWord(bytes, kElfEntryOffset, entry);
        const fs::path path = dir / "lifecycle.elf";
        writeBytes(path, bytes);
        return path;
    }

    uint32_t lifecycleSymbol(const std::string& name)
    {
        const recomp::ElfImage image = recomp::loadElfFile(LYR_LIFECYCLE_ELF);
        const recomp::ElfSymbol* symbol = image.findSymbol(name);
        return symbol ? symbol->value : 0;
    }

    // The program hard-linked (else copied) into a folder of the test's, so
    // that the files it reads beside itself (settings, lists, caches, the
    // controller database) are the test's.
    fs::path programFolder()
    {
        const fs::path folder = dir / "program";
        if (!fs::exists(folder / "lyrport")) {
            fs::create_directories(folder / "cache");
            std::error_code ec;
            fs::create_hard_link(LYR_PROGRAM, folder / "lyrport", ec);
            if (ec)
                fs::copy_file(LYR_PROGRAM, folder / "lyrport");
        }
        return folder;
    }

    Outcome runDemoFrom(const fs::path& folder, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args{(folder / "lyrport").string(), LYR_DEMO_ELF, "--hidden", "--mute", "--mc",
                                      (dir / "mc0").string()};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }

    fs::path dir;
    fs::path log;
    int runs = 0;
    // A folder the program sees as a 16 KiB disk of its own (a tmpfs in a
    // mount namespace of the child's), so that its writes there run out of
    // space part-way; kNoSmallDisk when the system allows no such namespace.
    fs::path smallDisk;
    fs::path smallDiskSeen;
    static constexpr int kNoSmallDisk = 77;

    static bool writeText(const char* path, const std::string& text)
    {
        const int fd = ::open(path, O_WRONLY);
        const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0)
            ::close(fd);
        return ok;
    }

    // In the child: the disk is mounted, the program runs in a child of its
    // own, and what the disk holds afterwards is copied to smallDiskSeen
    // before the namespace (and the disk) goes. Returns only in the program's
    // process, which goes on to exec.
    void runOnSmallDisk()
    {
        if (!mountSmallDisk(smallDisk))
            ::_exit(kNoSmallDisk);
        const pid_t program = ::fork();
        if (program == 0)
            return;
        int status = 0;
        ::waitpid(program, &status, 0);
        std::error_code ec;
        fs::create_directories(smallDiskSeen, ec);
        for (const auto& entry : fs::directory_iterator(smallDisk, ec))
            fs::copy(entry.path(), smallDiskSeen / entry.path().filename(), fs::copy_options::copy_symlinks, ec);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
    }

    static bool mountSmallDisk(const fs::path& folder)
    {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0)
                return false;
        } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeText("/proc/self/setgroups", "deny") ||
                   !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                   !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
        // Private first: the mount must not reach the system's namespace.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") == 0;
    }
};

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The files the program reads beside itself, with the renderer that reads each.
struct ReadFile {
    const char* name;
    const char* renderer;
};
const ReadFile kReadFiles[] = {
    {"cache/gl_programs.idx", "opengl"},
    {"cache/ly1_programs.bin", "opengl"},
    {"ly2_programs.bin", "opengl"},
    {"Lyrport.ini", "opengl"},
    {"gamecontrollerdb.txt", "opengl"},
#ifdef LYRPORT_D3D11
    {"cache/d3d_shaders_sm50.idx", "dx11"},
    {"cache/ly1_shaders_d3d11.bin", "dx11"},
#endif
};

TEST_F(ProgramProcess, TheDemoRunsToItsEndAndEveryLineEnds)
{
    const Outcome o = run({LYR_PROGRAM, LYR_DEMO_ELF, "--hidden", "--mute", "--mc", (dir / "mc0").string()});
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_THAT(o.output, HasSubstr("Lyrport demo: score "));
    EXPECT_THAT(o.output, HasSubstr("Entry point: 0x100000\nStarting execution at address 0x100000\n"));
    ASSERT_FALSE(o.output.empty());
    EXPECT_EQ(o.output.back(), '\n');
    EXPECT_THAT(o.output, HasSubstr("[run] exiting loop\n"));
}

TEST_F(ProgramProcess, TheDemosNotesSoundThroughTheSynthesizer)
{
    // Muted, the clock thread pulls the mix and LY1_AUDIO_DUMP records it.
    const fs::path dump = dir / "audio.raw";
    setenv("LY1_AUDIO_DUMP", dump.c_str(), 1);
    setenv("LY1_TRACE", "synthcmd", 1);
    const Outcome o = run({LYR_PROGRAM, LYR_DEMO_ELF, "--hidden", "--mute", "--mc", (dir / "mc0").string()});
    unsetenv("LY1_TRACE");
    unsetenv("LY1_AUDIO_DUMP");
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_THAT(o.output, testing::ContainsRegex("Lyrport demo: [1-9][0-9]* notes sounded, tone upload confirmed 1\n"));

    // Every key-on the demo counts is held until that sound's next key-on or
    // key-off at least a frame of the mix later, not a blip in the same step.
    // The demo holds four V-blanks, but a player thread that runs late on a
    // loaded machine keys on late and off on time, so a full four cannot be
    // asked of the wall clock.
    constexpr uint64_t kShortestHeardSamples = 48000 / 60;
    std::map<int, uint64_t> keyedAt;
    int keyOns = 0, blips = 0;
    std::istringstream lines(o.output);
    for (std::string line; std::getline(lines, line);) {
        unsigned long long at = 0;
        int code = 0, length = 0, id = 0;
        if (std::sscanf(line.c_str(), "[ly2 synthcmd] @%llu %d len %d %d", &at, &code, &length, &id) != 4 ||
            (code != 702 && code != 703))
            continue;
        if (const auto held = keyedAt.find(id); held != keyedAt.end()) {
            blips += at - held->second < kShortestHeardSamples;
            keyedAt.erase(held);
        }
        if (code == 702) {
            keyedAt[id] = at;
            ++keyOns;
        }
    }
    EXPECT_TRUE(keyedAt.empty()) << "every sound is keyed off by the end";
    EXPECT_EQ(blips, 0) << o.output;
    EXPECT_THAT(o.output, HasSubstr("Lyrport demo: " + std::to_string(keyOns) + " notes sounded"));
    const std::vector<uint8_t> bytes = readBytes(dump);
    ASSERT_GT(bytes.size(), 0u);
    EXPECT_EQ(bytes.size() % 1920, 0u) << "whole 5 ms steps of float stereo";
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    float loudest = 0.0f;
    for (float v : samples)
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.05f) << "the dump holds the notes, not silence";
}

TEST_F(ProgramProcess, AnExecutableThatIsNotTheBuildsOwnIsRefused)
{
    const std::string refusal = "This build runs only the executable it was recompiled from: demo.elf";
    Outcome o = run({LYR_PROGRAM, LYR_TRIVIAL_GUEST_ELF, "--hidden", "--mute"});
    EXPECT_EQ(o.exitCode, 1) << o.output;
    EXPECT_THAT(o.output, HasSubstr(refusal));
    EXPECT_THAT(o.output, testing::Not(HasSubstr("Starting execution")));

    // The demo with one code word overwritten by a break: same size, same
    // entry, other code.
    std::vector<uint8_t> demo = readBytes(LYR_DEMO_ELF);
    const uint32_t phoff = wordAt(demo, 28);
    const uint32_t textOffset = wordAt(demo, phoff + 4);
    putWord(demo, textOffset + 16, kBreakInstruction);
    writeBytes(dir / "demo.elf", demo);
    o = run({LYR_PROGRAM, (dir / "demo.elf").string(), "--hidden", "--mute"});
    EXPECT_EQ(o.exitCode, 1) << o.output;
    EXPECT_THAT(o.output, HasSubstr(refusal));
}

TEST_F(ProgramProcess, TheRunEndsWhenTheLastGuestThreadIsGone)
{
    // The guest the build carries: its entry returns at once.
    Outcome o = run({LYR_LIFECYCLE_PROGRAM, LYR_LIFECYCLE_ELF, "--hidden", "--mute"});
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_THAT(o.output, HasSubstr("[ee] no guest thread is left to run; the run ends\n"));
    EXPECT_THAT(o.output, HasSubstr("Game thread returned."));

    // An entry inside a function has no recompiled function of its own: the
    // report, then the end of the run with code 1.
    const uint32_t start = lifecycleSymbol("_start");
    ASSERT_NE(start, 0u);
    o = run({LYR_LIFECYCLE_PROGRAM, lifecycleWithEntry(start + 4).string(), "--hidden", "--mute"});
    EXPECT_EQ(o.exitCode, 1) << o.output;
    EXPECT_THAT(o.output, HasSubstr("[guest-branch:missing-target]"));
    EXPECT_THAT(o.output, HasSubstr("[ee] no guest thread is left to run"));
}

TEST_F(ProgramProcess, AStopSignalEndsTheRunWithTheShellsExitCode)
{
    const uint32_t spin = lifecycleSymbol("spin_until_stopped");
    ASSERT_NE(spin, 0u);
    const fs::path elf = lifecycleWithEntry(spin);
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        const pid_t pid = start({LYR_LIFECYCLE_PROGRAM, elf.string(), "--hidden", "--mute"});
        // The guest never ends by itself; signal it once it runs.
        for (int i = 0; i < 3000 && output().find("Starting execution") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(pid, c.signal);
        const Outcome o = finish(pid);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.output;
        EXPECT_THAT(o.output, HasSubstr("[run] stop signal " + std::to_string(c.signal) + " received"));
        EXPECT_THAT(o.output, HasSubstr("[run] exiting loop\n"));
    }
}

TEST_F(ProgramProcess, AStartThatFailsAfterTheHostIsUpEndsCleanlyWithItsThreadsJoined)
{
    // A copy of the demo whose data segment (its last) the loader refuses,
    // larger than memory, while its header and code (what the start checks
    // before any window opens) stay the build's own.
    const auto withDataSegmentSize = [&](const char* name, uint32_t memsz) {
        std::vector<uint8_t> bytes = readBytes(LYR_DEMO_ELF);
        const uint32_t entries = wordAt(bytes, 42);  // entry size, then count
        putWord(bytes, wordAt(bytes, 28) + ((entries >> 16) - 1) * (entries & 0xFFFF) + 20, memsz);
        const fs::path path = dir / name;
        writeBytes(path, bytes);
        return path.string();
    };
    const std::string elves[] = {withDataSegmentSize("large.elf", 0x7FFFFFF0),
                                 withDataSegmentSize("wrapping.elf", 0xFFFFFFFF)};
    setenv("LY1_VU1_THREAD", "1", 1);
    for (const std::string& elf : elves) {
        const Outcome o = run({LYR_PROGRAM, elf, "--hidden", "--mute", "--mc", (dir / "mc0").string()});
        EXPECT_EQ(o.exitCode, 1) << o.output;
        EXPECT_THAT(o.output, HasSubstr("[host] VU1: on its own thread"));
        EXPECT_THAT(o.output, HasSubstr("exceeds RDRAM bounds"));
        EXPECT_THAT(o.output, testing::Not(HasSubstr("[terminate]")));
    }
    unsetenv("LY1_VU1_THREAD");
}

// Start-up inputs that cannot be what they name (a disc image or boot
// executable that is missing, a FIFO or a folder; a disc image that holds no
// disc; a memory card folder that is a file, a FIFO, below a file, read-only,
// to be made where nothing can be, or card 1's beside a root given with
// trailing separators): one line says what is wrong, the start ends with 1
// before the host is up, no FIFO is waited on, and what stands in the path's
// place is left as it was.
TEST_F(ProgramProcess, ABadStartInputIsSaidAndEndsTheStartWithOne)
{
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path folder = dir / "folder.iso";
    fs::create_directories(folder);
    const fs::path saved = dir / "saved.dat";
    writeBytes(saved, {1, 2, 3});
    const fs::path dangling = dir / "dangling";
    fs::create_symlink(dir / "nowhere", dangling);
    writeBytes(dir / "cards_slot1", {4});
    writeBytes(dir / "garbage.iso", std::vector<uint8_t>(64 * 1024, 0xA5));
    writeBytes(dir / "empty.iso", {});
    const std::string cards = (dir / "mc0").string();
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{(dir / "missing.iso").string()}, (dir / "missing.iso").string() + " does not exist"},
        {{fifo.string()}, fifo.string() + " is not a regular file; not read"},
        {{folder.string()}, folder.string() + " is not a regular file; not read"},
        {{(saved / "disc.iso").string()}, (saved / "disc.iso").string() + " cannot be read (Not a directory)"},
        {{LYR_DEMO_ELF, (dir / "missing.iso").string(), "--mc", cards}, "file not found"},
        {{LYR_DEMO_ELF, (dir / "garbage.iso").string(), "--mc", cards}, "disc image"},
        {{LYR_DEMO_ELF, (dir / "empty.iso").string(), "--mc", cards}, "disc image"},
        {{LYR_DEMO_ELF, folder.string(), "--mc", cards}, "disc image"},
        {{(dir / "missing.elf").string(), "--mc", cards}, "Failed to open ELF file: " + (dir / "missing.elf").string()},
        {{fifo.string() + ".elf", "--mc", cards}, "ELF file is not a regular file: " + fifo.string() + ".elf"},
        {{LYR_DEMO_ELF, "--mc", saved.string()}, "memory card folder " + saved.string() + " is not a folder"},
        {{LYR_DEMO_ELF, "--mc", fifo.string()}, "memory card folder " + fifo.string() + " is not a folder"},
        {{LYR_DEMO_ELF, "--mc", (saved / "cards").string()},
         "memory card folder " + (saved / "cards").string() + " cannot be made: " + saved.string() + " is not a folder"},
        {{LYR_DEMO_ELF, "--mc", dangling.string()},
         "memory card folder " + dangling.string() + " cannot be used: " + dangling.string() +
             " is a link to something that is not there; nothing could be saved on memory card 0"},
        {{LYR_DEMO_ELF, "--mc", (dangling / "cards").string()},
         "memory card folder " + (dangling / "cards").string() + " cannot be used: " + dangling.string() +
             " is a link to something that is not there"},
        {{LYR_DEMO_ELF, "--mc", (dir / "cards").string()},
         "memory card folder " + (dir / "cards_slot1").string() + " is not a folder; nothing could be saved on memory card 1"},
        // Trailing separators name the same folder; card 1's lies beside it.
        {{LYR_DEMO_ELF, "--mc", (dir / "cards").string() + "//"},
         "memory card folder " + (dir / "cards_slot1").string() + " is not a folder; nothing could be saved on memory card 1"},
        // A folder no one may make anything in, root included (the reason
        // the system gives differs).
        {{LYR_DEMO_ELF, "--mc", "/proc/self/cards"},
         "memory card folder /proc/self/cards cannot be made: /proc/self cannot be written to ("},
        // A folder that is there but read-only, to root too: its saves would be lost.
        {{LYR_DEMO_ELF, "--mc", "/proc/self"}, "memory card folder /proc/self cannot be used: it cannot be written to ("},
    };
    ASSERT_EQ(::mkfifo((fifo.string() + ".elf").c_str(), 0644), 0);
    // The host says so when it is up with VU1 on its own thread.
    setenv("LY1_VU1_THREAD", "1", 1);
    for (const auto& c : cases) {
        std::vector<std::string> args{LYR_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--hidden", "--mute"});
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, 1) << c.args[0] << "\n" << o.output;
        EXPECT_THAT(o.output, HasSubstr(c.message));
        EXPECT_THAT(o.output, testing::Not(HasSubstr("[host] VU1: on its own thread")));
        EXPECT_THAT(o.output, testing::Not(HasSubstr("not Lyrant II")));
        EXPECT_THAT(o.output, testing::Not(HasSubstr("Lyrport demo: score")));
    }
    unsetenv("LY1_VU1_THREAD");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(readBytes(saved), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(readBytes(dir / "cards_slot1"), (std::vector<uint8_t>{4}));
}

TEST_F(ProgramProcess, OptionsNeedNoBootExecutableBeforeThem)
{
    const std::string cards = (dir / "mc0").string();
    // Options alone boot the demo the build carries, wherever they stand.
    const std::vector<std::string> runs[] = {
        {"--hidden", "--mute", "--mc", cards},
        {"--mute", "--hidden", LYR_DEMO_ELF, "--mc", cards},
    };
    for (const auto& options : runs) {
        std::vector<std::string> args{LYR_PROGRAM};
        args.insert(args.end(), options.begin(), options.end());
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, 0) << o.output;
        EXPECT_THAT(o.output, HasSubstr("Lyrport demo: score "));
    }
}

TEST_F(ProgramProcess, ScreenshotsGoToTheirDefaultFolderAndTheStartSaysWhere)
{
    // A demo of its own, so that its folder is the test's.
    fs::copy_file(LYR_DEMO_ELF, dir / "demo.elf");
    fs::copy_file(fs::path(LYR_DEMO_ELF).parent_path() / "CHART.BIN", dir / "CHART.BIN");
    const std::string cards = (dir / "mc0").string();
    Outcome o = run({LYR_PROGRAM, (dir / "demo.elf").string(), "--hidden", "--mute", "--mc", cards, "--shot-every",
                     "10"});
    EXPECT_EQ(o.exitCode, 0) << o.output;
    const fs::path shots = dir / "screenshots";
    EXPECT_THAT(o.output, HasSubstr("[run] a screenshot every 10 frames into " + shots.string() + "\n"));
    ASSERT_TRUE(fs::is_directory(shots)) << o.output;
    EXPECT_FALSE(fs::is_empty(shots)) << o.output;

    o = run({LYR_PROGRAM, (dir / "demo.elf").string(), "--hidden", "--mute", "--mc", cards, "--shots",
             (dir / "mine").string()});
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_THAT(o.output, HasSubstr("[run] a screenshot every 60 frames into " + (dir / "mine").string() + "\n"));
}

TEST_F(ProgramProcess, AWindowLargerThanTheDisplayStillOpens)
{
    for (const char* size : {"65536x65536", "100000x100000"}) {
        setenv("LY1_WINDOW", size, 1);
        const Outcome o = run({LYR_PROGRAM, LYR_DEMO_ELF, "--hidden", "--mute", "--mc", (dir / "mc0").string()});
        unsetenv("LY1_WINDOW");
        EXPECT_EQ(o.exitCode, 0) << o.output;
        EXPECT_THAT(o.output, HasSubstr(std::string("[host] window ") + size + " does not fit the display's "));
        EXPECT_THAT(o.output, HasSubstr("Lyrport demo: score "));
    }
}

TEST_F(ProgramProcess, AStopSignalSentBeforeTheHandlersEndsTheStart)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        const Outcome o =
            finish(start({LYR_PROGRAM, LYR_DEMO_ELF, "--hidden", "--mute", "--mc", (dir / "mc0").string()}, signal));
        EXPECT_EQ(o.exitCode, 128 + signal) << o.output;
        EXPECT_THAT(o.output, testing::Not(HasSubstr("Starting execution")));
    }
}

TEST_F(ProgramProcess, UsageAndCommandLineErrors)
{
    Outcome o = run({LYR_PROGRAM, "--help"});
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_THAT(o.output, HasSubstr("usage: lyrport"));
    EXPECT_THAT(o.output, HasSubstr("129 for SIGHUP"));
    EXPECT_THAT(o.output, HasSubstr("143 for SIGTERM"));
    EXPECT_THAT(o.output, HasSubstr("\"screenshots\" beside the guest"));

    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{LYR_DEMO_ELF, "--shot-every", "abc"}, 2, "--shot-every takes a positive whole number of frames"},
        {{LYR_DEMO_ELF, "--shot-every", "-1"}, 2, "--shot-every takes a positive whole number of frames"},
        {{LYR_DEMO_ELF, "--shot-every", "4294967296"}, 2, "--shot-every takes a positive whole number of frames"},
        {{LYR_DEMO_ELF, "--mc"}, 2, "unknown argument: --mc"},
        {{LYR_DEMO_ELF, "--bogus"}, 2, "unknown argument: --bogus"},
        // Without the boot executable first, the same: no disc is looked for.
        {{"-h"}, 0, "usage: lyrport"},
        {{"--mute", "-h"}, 0, "usage: lyrport"},
        {{"--bogus"}, 2, "unknown argument: --bogus"},
        {{"--mute", "--bogus"}, 2, "unknown argument: --bogus"},
        {{"--mute", LYR_DEMO_ELF, "--bogus"}, 2, "unknown argument: --bogus"},
        {{"--mc", ""}, 2, "option --mc needs a value, not an empty one"},
        {{LYR_DEMO_ELF, "--shots", ""}, 2, "option --shots needs a value, not an empty one"},
        {{"--hidden", "--mc"}, 2, "unknown argument: --mc"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{LYR_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        o = run(args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.output;
        EXPECT_THAT(o.output, HasSubstr(c.message));
        EXPECT_THAT(o.output, testing::Not(HasSubstr("needs your")));
    }
}

// A FIFO (which an ordinary open waits on for ever) or a folder where the
// program expects a file: one line names it, the run goes on without it, and
// the thing the player put there stays.
TEST_F(ProgramProcess, AFileThatIsNoRegularFileIsRefusedWithOneLineAndTheRunGoesOn)
{
    const fs::path folder = programFolder();
    for (const ReadFile& file : kReadFiles) {
        for (const bool fifo : {true, false}) {
            const fs::path path = folder / file.name;
            fs::remove_all(path);
            if (fifo)
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            else
                fs::create_directory(path);
            setenv("LY1_RENDERER", file.renderer, 1);
            const Outcome o = runDemoFrom(folder);
            const std::string what = std::string(file.name) + (fifo ? " as a FIFO" : " as a folder");
            EXPECT_EQ(o.exitCode, 0) << what << "\n" << o.output;
            EXPECT_THAT(o.output, HasSubstr(path.string() + " is not a regular file; not read")) << what;
            EXPECT_THAT(o.output, HasSubstr("Lyrport demo: score ")) << what;
            // The cache's own files are remade; the player's are left alone.
            if (fs::path(file.name).parent_path() != "cache") {
                EXPECT_EQ(fifo ? fs::is_fifo(path) : fs::is_directory(path), true) << what;
            }
            fs::remove_all(path);
        }
    }
    unsetenv("LY1_RENDERER");
}

// A settings file with a misspelt key, a window size that is none, NUL bytes
// and a line of megabytes: what is left out is said, the rest applies, and
// the demo runs to its end.
TEST_F(ProgramProcess, ABrokenSettingsFileIsSaidAndTheRunGoesOn)
{
    const fs::path folder = programFolder();
    static const char head[] = "upscal = 4\nwindow = 0x0\nrenderer = null\0\0junk\nvenue = ";
    const std::string ini = std::string(head, sizeof head - 1) + std::string(3u << 20, 'x') + "\n";
    ASSERT_EQ(std::count(ini.begin(), ini.end(), '\0'), 2);
    writeBytes(folder / "Lyrport.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    const Outcome o = runDemoFrom(folder);
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_THAT(o.output, HasSubstr("[host] Lyrport.ini: no setting is named \"upscal\"; left out"));
    EXPECT_THAT(o.output, HasSubstr("[host] Lyrport.ini: window \"0x0\" is no window size"));
    EXPECT_THAT(o.output, HasSubstr("[gs] renderer: null\n")) << "the line after the NUL bytes applies";
    EXPECT_THAT(o.output, testing::Not(HasSubstr("unknown renderer")));
    EXPECT_THAT(o.output, HasSubstr("Lyrport demo: score "));
    EXPECT_EQ(fs::file_size(folder / "Lyrport.ini"), ini.size()) << "the player's file is left as it was";
}

// A list or a settings file far beyond what its format can hold (64 GiB,
// sparse) is broken: one line, and the start goes on without it, never an
// allocation failure.
TEST_F(ProgramProcess, AnOversizedFileIsSkippedAsBrokenWithOneLine)
{
    const fs::path folder = programFolder();
    for (const ReadFile& file : kReadFiles) {
        const fs::path path = folder / file.name;
        fs::remove_all(path);
        { std::ofstream(path.string()); }
        fs::resize_file(path, uint64_t(64) << 30);
        setenv("LY1_RENDERER", file.renderer, 1);
        const Outcome o = runDemoFrom(folder);
        EXPECT_EQ(o.exitCode, 0) << file.name << "\n" << o.output;
        EXPECT_EQ(countOf(o.output, path.string() + " is larger than "), 1u) << file.name << "\n" << o.output;
        EXPECT_THAT(o.output, testing::Not(HasSubstr("bad_alloc"))) << file.name;
        EXPECT_THAT(o.output, HasSubstr("Lyrport demo: score ")) << file.name;
        fs::remove_all(path);
    }
    unsetenv("LY1_RENDERER");
}

// A program or shader list that is there but does not parse, on either
// renderer, is passed over without a word, as a first run (no lists) is:
// nothing is preloaded, the run goes on, the list beside the program is left
// as it was and a cache is only written over with what the run compiled.
TEST_F(ProgramProcess, AListThatDoesNotParseIsIgnoredSilentlyAndTheRunGoesOn)
{
    const fs::path folder = programFolder();
    const ReadFile lists[] = {
        {"cache/ly1_programs.bin", "opengl"},
        {"ly2_programs.bin", "opengl"},
        {nullptr, "opengl"},
#ifdef LYRPORT_D3D11
        {"cache/ly1_shaders_d3d11.bin", "dx11"},
        {"ly2_programs.bin", "dx11"},
        {nullptr, "dx11"},
#endif
    };
    const std::string text = "this is no list of programs, only text of a player's";
    const std::vector<uint8_t> garbage(text.begin(), text.end());
    for (const ReadFile& list : lists) {
        for (const char* name : {"cache/ly1_programs.bin", "ly2_programs.bin", "cache/ly1_shaders_d3d11.bin"})
            fs::remove(folder / name);
        const fs::path path = list.name ? folder / list.name : fs::path();
        if (list.name)
            writeBytes(path, garbage);
        setenv("LY1_RENDERER", list.renderer, 1);
        const Outcome o = runDemoFrom(folder);
        const std::string what = std::string(list.name ? list.name : "no list") + " on " + list.renderer;
        EXPECT_EQ(o.exitCode, 0) << what << "\n" << o.output;
        EXPECT_THAT(o.output, testing::Not(HasSubstr("programs.bin"))) << what;
        EXPECT_THAT(o.output, testing::Not(HasSubstr("shaders_d3d11.bin"))) << what;
        EXPECT_THAT(o.output, testing::Not(HasSubstr("shaders ready"))) << what;
        EXPECT_THAT(o.output, testing::Not(HasSubstr("shader programs ready"))) << what;
        EXPECT_THAT(o.output, HasSubstr("Lyrport demo: score ")) << what;
        if (!list.name)
            continue;
        const std::vector<uint8_t> after = readBytes(path);
        if (fs::path(list.name).parent_path() == "cache") {
            EXPECT_TRUE(after == garbage || (after.size() >= 8 && std::memcmp(after.data(), "LY1", 3) == 0)) << what;
        } else {
            EXPECT_EQ(after, garbage) << what;
        }
        fs::remove_all(path);
    }
    unsetenv("LY1_RENDERER");
}

// Whether a file is a whole PNG: its signature, and its IEND chunk last.
bool isWholePng(const fs::path& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 20 && std::memcmp(bytes.data(), signature, 8) == 0 &&
           std::memcmp(bytes.data() + bytes.size() - 8, "IEND", 4) == 0;
}

// Writes that cannot finish: a screenshot folder on a disk that fills, and a
// FIFO named like the next screenshot. The failure is said once, the run ends
// by itself, and every file left in the folder is a whole picture.
TEST_F(ProgramProcess, AFailedScreenshotLeavesNoPartOfAFileAndIsSaidOnce)
{
    const fs::path shots = dir / "shots";
    const struct {
        const char* what;
        bool full;
        const char* fifoShot;
    } cases[] = {
        {"a full disk", true, nullptr},
        {"a FIFO named like a screenshot", false, "frame_000010.png"},
    };
    for (const auto& c : cases) {
        fs::remove_all(shots);
        fs::create_directories(shots);
        if (c.fifoShot) {
            ASSERT_EQ(::mkfifo((shots / c.fifoShot).c_str(), 0644), 0);
        }
        smallDisk = c.full ? shots : fs::path();
        smallDiskSeen = dir / "seen";
        fs::remove_all(smallDiskSeen);
        const Outcome o = run({LYR_PROGRAM, LYR_DEMO_ELF, "--hidden", "--mute", "--mc", (dir / "mc0").string(),
                               "--shots", shots.string(), "--shot-every", "5"});
        smallDisk.clear();
        if (o.exitCode == kNoSmallDisk) {
            std::cout << "[ skipped  ] " << c.what << ": no mount namespace here\n";
            continue;
        }
        EXPECT_EQ(o.exitCode, 0) << c.what << "\n" << o.output;
        EXPECT_EQ(countOf(o.output, "cannot write screenshot"), 1u) << c.what << "\n" << o.output;
        EXPECT_THAT(o.output, testing::Not(HasSubstr("libpng error"))) << c.what;
        EXPECT_THAT(o.output, HasSubstr("Lyrport demo: score ")) << c.what;
        // The small disk went with the child's namespace; what it held is the
        // copy taken before.
        const fs::path held = c.full ? smallDiskSeen : shots;
        if (c.full) {
            EXPECT_FALSE(fs::is_empty(held)) << "the first pictures fit";
        }
        for (const auto& entry : fs::directory_iterator(held)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".png."), std::string::npos) << c.what << ": " << name << " is left over";
            if (c.fifoShot && name == c.fifoShot)
                EXPECT_TRUE(fs::is_fifo(entry.path())) << c.what;
            else
                EXPECT_TRUE(isWholePng(entry.path())) << c.what << ": " << name;
        }
        if (c.fifoShot) {
            EXPECT_TRUE(isWholePng(shots / "frame_000015.png")) << "the run went on writing";
        }
    }
}

// SIGINT, SIGTERM and SIGHUP at any point of the start (before the handlers
// are installed, then as the start reaches its settings, its renderer and
// its executable) end it through the usual shutdown with 128 + n.
TEST_F(ProgramProcess, AStopSignalAtAnyPointOfTheStartEndsItWithTheShellsCode)
{
    const fs::path folder = programFolder();
    const char* const marks[] = {"", "Using argv boot path", "[host] priority", "[gs] renderer"};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* mark : marks) {
            const std::vector<std::string> args{(folder / "lyrport").string(), LYR_DEMO_ELF, "--hidden", "--mute",
                                                "--mc", (dir / "mc0").string()};
            const bool pending = *mark == 0;
            const pid_t pid = start(args, pending ? signal : 0);
            if (!pending) {
                for (int i = 0; i < 3000 && output().find(mark) == std::string::npos; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ::kill(pid, signal);
            }
            const Outcome o = finish(pid);
            const std::string what = std::to_string(signal) + " at \"" + mark + "\"";
            EXPECT_EQ(o.exitCode, 128 + signal) << what << "\n" << o.output;
            EXPECT_THAT(o.output, testing::Not(HasSubstr("[terminate]"))) << what;
            EXPECT_THAT(o.output, testing::Not(HasSubstr("Lyrport demo: score "))) << what;
        }
    }
}

// Chart notes on lanes the demo does not have are left out and counted; the
// run ends by itself.
TEST_F(ProgramProcess, TheDemoLeavesOutChartNotesOnLanesItLacks)
{
    fs::copy_file(LYR_DEMO_ELF, dir / "demo.elf");
    std::vector<uint8_t> chart = readBytes(fs::path(LYR_DEMO_ELF).parent_path() / "CHART.BIN");
    ASSERT_EQ(chart.size(), 48u * 12);
    const struct {
        const char* what;
        std::vector<std::pair<size_t, int32_t>> lanes;  // note, lane
        const char* line;
    } cases[] = {
        {"negative lanes", {{0, -1}, {5, -7}, {47, INT32_MIN}}, "Lyrport demo: 3 chart notes ignored"},
        {"lanes past the last", {{1, 5}, {2, 1000}}, "Lyrport demo: 2 chart notes ignored"},
        {"every note", {}, "Lyrport demo: 48 chart notes ignored"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> broken = chart;
        if (c.lanes.empty())
            for (size_t note = 0; note < 48; ++note)
                putWord(broken, note * 12 + 4, uint32_t(-1));
        for (const auto& [note, lane] : c.lanes)
            putWord(broken, note * 12 + 4, uint32_t(lane));
        writeBytes(dir / "CHART.BIN", broken);
        const Outcome o = run({LYR_PROGRAM, (dir / "demo.elf").string(), "--hidden", "--mute", "--mc",
                               (dir / "mc0").string()});
        EXPECT_EQ(o.exitCode, 0) << c.what << "\n" << o.output;
        EXPECT_THAT(o.output, HasSubstr(c.line)) << c.what;
        EXPECT_THAT(o.output, HasSubstr("Lyrport demo: score ")) << c.what;
    }
}

// An entry point outside the loaded code (0, or in the data) is refused
// before the guest runs, with exit code 1.
TEST_F(ProgramProcess, AnEntryPointOutsideTheLoadedCodeIsRefused)
{
    for (const uint32_t entry : {0u, 0x4u, 0xFFFFFFFCu}) {
        const Outcome o = run({LYR_LIFECYCLE_PROGRAM, lifecycleWithEntry(entry).string(), "--hidden", "--mute"});
        EXPECT_EQ(o.exitCode, 1) << entry << "\n" << o.output;
        EXPECT_THAT(o.output, HasSubstr("is not in a loaded executable segment")) << entry;
        EXPECT_THAT(o.output, testing::Not(HasSubstr("Starting execution"))) << entry;
    }
}

// What the OpenGL device checks is what its failure says (GL 3.3 with
// GL_ARB_shading_language_420pack, which plays), and an unknown renderer name
// is named with the accepted ones before OpenGL opens. The GL cases need
// Mesa, whose overrides make the driver older.
TEST_F(ProgramProcess, TheRendererMessagesSayWhatIsNeeded)
{
    const std::vector<std::string> demo{LYR_PROGRAM, LYR_DEMO_ELF, "--hidden", "--mute", "--mc",
                                        (dir / "mc0").string()};
    setenv("LY1_RENDERER", "vulkan", 1);
    Outcome o = run(demo);
    unsetenv("LY1_RENDERER");
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_THAT(o.output, HasSubstr("[host] unknown renderer \"vulkan\" (accepted: opengl, gl, hw, dx11, d3d11, "
                                    "dx12, d3d12, auto, sw, null); OpenGL is used\n"));
    if (o.output.find("[gs] renderer: OpenGL on llvmpipe") == std::string::npos) {
        std::cout << "[ skipped  ] the GL cases: no Mesa llvmpipe here\n";
        return;
    }
    const struct {
        const char* variable;
        const char* value;
        int exitCode;
    } cases[] = {
        {"MESA_GL_VERSION_OVERRIDE", "3.2", 1},
        {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_shading_language_420pack", 1},
        {"MESA_GL_VERSION_OVERRIDE", "3.3", 0},
    };
    for (const auto& c : cases) {
        setenv(c.variable, c.value, 1);
        o = run(demo);
        unsetenv(c.variable);
        const std::string what = std::string(c.variable) + "=" + c.value;
        EXPECT_EQ(o.exitCode, c.exitCode) << what << "\n" << o.output;
        EXPECT_EQ(o.output.find("the GS could not open its renderer (OpenGL 3.3 with "
                                "GL_ARB_shading_language_420pack is needed)") != std::string::npos,
                  c.exitCode != 0)
            << what << "\n" << o.output;
        EXPECT_EQ(o.output.find("Lyrport demo: score ") != std::string::npos, c.exitCode == 0) << what;
    }
}

}  // namespace
