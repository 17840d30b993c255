// The two memory-card ports as host folders: the process-wide card state that
// the game's card calls and the IOP's memory-card requests share (current
// directories, formatted flags, open files, the record sceMcSync hands back),
// the folder of each port and the mapping of card paths onto host paths.
#pragma once

#include "CardSaveFiles.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr int kMcPortCount = 2;
inline constexpr size_t kMcMaxOpenFiles = 32;

// Command numbers of the record sceMcSync reports.
enum McCommand : int32_t {
    kMcCommandNone = 0,
    kMcCommandGetInfo = 1,
    kMcCommandOpen = 2,
    kMcCommandClose = 3,
    kMcCommandSeek = 4,
    kMcCommandRead = 5,
    kMcCommandWrite = 6,
    kMcCommandFlush = 10,
    kMcCommandMkdir = 11,
    kMcCommandChdir = 12,
    kMcCommandGetDir = 13,
    kMcCommandSetFileInfo = 14,
    kMcCommandDelete = 15,
    kMcCommandFormat = 16,
    kMcCommandUnformat = 17,
};

// Results other than descriptors, counts and positions.
enum McResult : int32_t {
    kMcOk = 0,
    kMcNotFormatted = -2,
    kMcNoEntry = -4,
    kMcRefused = -5,
    kMcNotEmpty = -6,
    kMcNoDescriptor = -7,
};

struct McPortState {
    std::string cwd = "/";  // always a canonical card path
    bool formatted = true;
};

struct McOpenFile {
    CardFileStream stream;
    int32_t port = 0;
    std::filesystem::path hostPath;
    bool discardAtClose = false;  // deleted while open: the save stays deleted
};

struct MemoryCardState {
    std::array<McPortState, kMcPortCount> ports{};
    int32_t nextDescriptor = 1;
    std::mutex mutex;
    std::unordered_map<int32_t, McOpenFile> openFiles;
    int32_t lastCommand = 0;
    int32_t lastResult = 0;
    bool pending = false;

    // A normal exit still replaces the saves of files left open.
    ~MemoryCardState();
};

MemoryCardState& memoryCardState();

struct McPortSnapshot {
    int32_t port = 0;
    std::string cwd;
    bool formatted = true;
    std::filesystem::path portFolder;
};

struct McOpenFileSnapshot {
    int32_t descriptor = 0;
    int32_t port = 0;
    std::filesystem::path hostPath;
};

struct MemoryCardSnapshot {
    int32_t nextDescriptor = 0;
    int32_t lastCommand = 0;
    int32_t lastResult = 0;
    std::array<McPortSnapshot, kMcPortCount> ports{};
    std::vector<McOpenFileSnapshot> openFiles;  // ascending by descriptor
};

// Port 0 is the card root itself; port 1 the folder beside it named after the
// root with "_slot1" appended, or "mc1" beside a root named mc0. Trailing
// separators do not count: "/a/cards/" is the root cards. A root with no name
// ("/") has port 1 inside it as "mc1"; the start refuses such a root.
std::filesystem::path mcHostPath(int port);
// The same for the card root `root` rather than the configured one.
std::filesystem::path mcPortFolder(std::filesystem::path root, int port);
// The canonical card path of a guest path; relative paths start from the
// port's current directory. Called with the mutex held.
std::string mcResolvePath(int port, std::string path);
// Always below the port's folder, whatever the components hold.
std::filesystem::path mcCardHostPath(int port, const std::string& cardPath);
std::vector<std::string> splitCardPath(const std::string& text);
// The port folder that a host path lies below (the folder itself included),
// or empty. Card host paths are opened below it without following links.
std::filesystem::path mcPortFolderOf(const std::filesystem::path& hostPath);
// A directory by its own status, reached below its port folder without
// following a link: a symbolic link never is one, nor leads to one.
bool isCardDirectory(const std::filesystem::path& path);
// A new descriptor (1 and up) or -7. Called with the mutex held; the stream
// moves into the table, and on -7 the caller still owns it.
int32_t registerMcOpenFile(CardFileStream& stream, int port, const std::filesystem::path& hostPath);
// Closes a file that no card call is left to answer for (a reset, the end of
// the process): a save it cannot put in place is said on standard error, for
// the player's new save is lost and nothing else would tell.
void closeUnansweredMcFile(McOpenFile& open);
// Closes a stream for a process that ends without its destructors: a save
// being written is unfinished, so its temporary goes and the card keeps what
// it had, which standard error says (unless the save was deleted already).
void abandonOpenSave(CardFileStream& stream, const std::filesystem::path& hostPath, bool discarded) noexcept;
// The same for every open card file, after a run that failed: its end would
// otherwise put what the game had written so far in place.
void abandonOpenMcSaves();
// The same for a process that ends without its destructors. Waits a moment
// for a card call another thread is in, then keeps the state locked: no card
// call runs again before the end.
void abandonOpenMcSavesBeforeExit() noexcept;
// Says on standard error that the save a stream was writing could not be put
// in place, and whether the card keeps an older file of that name.
void reportUnwrittenSave(const CardFileStream& stream, const std::filesystem::path& hostPath);
void recordMcCommand(int32_t command, int32_t result);
MemoryCardSnapshot snapshotMemoryCards();
