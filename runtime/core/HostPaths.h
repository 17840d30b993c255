// The process-wide host folders through which guest paths reach the host file
// system. Written on the main thread before the game thread starts, then only
// read, so it has no lock.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The card root's folder name when none is given: beside the boot ELF, or in
// the current folder before one is loaded.
inline constexpr std::string_view kDefaultCardFolder = "mc0";

struct HostPaths {
    std::filesystem::path elfPath;       // the boot ELF file
    std::filesystem::path elfDirectory;  // folder of the boot ELF
    std::filesystem::path hostRoot;      // folder behind the fio "host" device
    std::filesystem::path cdRoot;        // disc files when no image resolves them
    std::filesystem::path memcardRoot;   // root of the memory-card folders
    std::filesystem::path cdImagePath;   // the disc image file
};

// The kinds by which the IOP side asks for a folder; any other selects
// elfDirectory.
enum class HostPathKind : int { ElfDirectory = 0, CdRoot = 1, CdImage = 2, HostRoot = 3, MemcardRoot = 4 };

const HostPaths& getHostPaths();
void setHostPaths(const HostPaths& paths);
void makeDefaultHostPaths();

// Absolute and lexically normal; an empty path stays empty, a path that cannot
// be made absolute is kept as given (still normalised).
std::filesystem::path normalizeHostPath(const std::filesystem::path& path);

// The boot ELF's folder becomes the host, disc and memory-card roots, whatever
// they held before; an empty path leaves the folders as they were.
void deriveHostPathsFromElfPath(const std::string& elfPath);

// The memory-card root a run of `elfPath` uses, as the load and --mc leave it:
// `given` when not empty, else the one derived from the ELF's folder (for an
// empty path, the root held now).
std::filesystem::path memcardRootOfRun(const std::string& elfPath, const std::filesystem::path& given);

const std::filesystem::path& hostPathForKind(int kind);
