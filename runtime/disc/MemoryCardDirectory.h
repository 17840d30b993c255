// Listing a card directory into the guest's table of 64-byte entries: the
// folder and pattern a name stands for, the "." and ".." pseudo-entries, the
// order, the wildcards and the entry format.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr size_t kMcDirEntryBytes = 64;
inline constexpr size_t kMcDirNameBytes = 31;
inline constexpr uint16_t kMcFileAttributes = 0x8093;
inline constexpr uint16_t kMcDirectoryAttributes = 0x80A3;

// The guest's entry, little-endian: creation and modification times, size,
// attributes, zeros, the name from byte 32 (byte 63 always 0).
struct McDirEntry {
    std::array<uint8_t, kMcDirEntryBytes> bytes{};
};

bool matchMcPattern(const std::string& pattern, const std::string& name);
McDirEntry buildMcDirEntry(const std::string& name, bool isDirectory, int32_t size, int64_t seconds);

// The entry count, or -4 / -5; copies the entries to the table at address
// table (0: none). Called with the card mutex held, port and slot checked.
int32_t listCardDirectory(int port, std::string name, int32_t maxEntries, uint8_t* rdram, uint32_t table);
