// How the CD library's functions find files and read sectors: from the disc
// image when one is open, otherwise from loose host files below the disc folder,
// which get made-up sector numbers. Everything here runs on the game thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

// The drive's current sector, and the error word that the library's error
// query answers (0 after success, -1 after a failure).
inline uint32_t cdPosition = 0;
inline int32_t cdDriveError = 0;

// One file found by searchCdFile.
struct CdFileMapping {
    std::filesystem::path hostPath;  // empty for a file of the disc image
    std::filesystem::path root;      // the folder hostPath is read below
    uint32_t sizeBytes = 0;
    uint32_t firstSector = 0;
    uint32_t sectors = 0;
};

inline constexpr uint32_t kFirstLooseSector = 0x100000;

// Every file found so far, by search key (the normalised path, lower case).
std::unordered_map<std::string, CdFileMapping>& cdFileMappings();
// Forgets every file found, the loose-file index and the sector numbers given
// out: the state of a new process (tests that run several programs).
void resetCdFileSearch();
// The first mapping whose sectors hold the sector, or null.
const CdFileMapping* findCdMappingForSector(uint32_t sector);

// "cdrom0:\DATA\A.BIN;1" -> "DATA/A.BIN".
std::string normalizeCdPath(std::string_view text);
// The index key of a loose file: lower case, digit runs without leading zeros
// in the file name ("Track01.pss" -> "track1.pss"). Throws std::runtime_error
// when nothing is left of the path.
std::string cdLoosePathKeyFromRelative(const std::filesystem::path& relative);
// The folder that holds loose disc files.
std::filesystem::path looseCdRoot();

bool searchCdFile(std::string_view path, CdFileMapping& out);
// The loose file below the disc folder that a guest disc path names, found
// ignoring case as searchCdFile finds it; never above the folder, and never
// through a link.
bool findLooseCdFile(std::string_view path, std::filesystem::path& found);
// Sectors of the disc into a destination of capacity bytes.
bool resolveCdLbn(uint32_t first, uint32_t count, uint8_t* destination, uint64_t capacity);
bool cdImageSectorCount(uint64_t& sectors);
// Zero-fills length bytes, then reads what the file holds from the offset.
// With a root the file is opened below it without following links; either way
// only a regular file is read.
bool readHostFileAt(const std::filesystem::path& root, const std::filesystem::path& path, uint64_t offset,
                    uint8_t* destination, uint64_t length);

// The 8-byte clock record of a local time, in BCD.
void encodeCdClock(const std::tm& local, uint8_t record[8]);
