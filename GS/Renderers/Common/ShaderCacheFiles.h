// The two files every on-disk shader or program cache keeps: an index (a
// version word, then fixed-size little-endian entries) and a blob file the
// entries point into. Both are outside input: an index that does not read
// back whole and in bounds counts as failed, and the caller recreates both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace ShaderCacheFiles {

uint32_t ReadU32(const uint8_t* at);
void WriteU32(uint8_t* at, uint32_t value);
// The standard 64-bit FNV-1a, the part hash of the caches' key hashes.
uint64_t Fnv1a(const void* data, size_t size);

enum class IndexOpen { Opened, HeldElsewhere, Failed };

// Called with each entry's bytes and the blob file's length; false when the
// entry points outside the blob (the index is then corrupt).
using EntryReader = std::function<bool(const uint8_t* entry, uint64_t blobLength)>;

// Opens the index for update and the blob for appending, checks the version
// and hands every entry to the reader. Opened leaves both files open with the
// index at its end; HeldElsewhere (EACCES: another instance) and Failed leave
// both closed, after logging.
IndexOpen ReadIndex(const std::string& indexPath, const std::string& blobPath, uint32_t version, size_t entrySize,
                    size_t maxEntries, const EntryReader& reader, std::FILE** index, std::FILE** blob);
// Closes whichever of the two is open and forgets both.
void CloseBoth(std::FILE** index, std::FILE** blob);
// Deletes both files and makes them afresh, the index holding the version.
bool CreateFiles(const std::string& indexPath, const std::string& blobPath, uint32_t version, std::FILE** index,
                 std::FILE** blob);

} // namespace ShaderCacheFiles
