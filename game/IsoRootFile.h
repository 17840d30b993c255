// Finds and reads one file in the root directory of a plain 2048-byte-sector
// ISO 9660 image. Every field comes from an untrusted image, so every offset and
// length is checked before it is used; a broken image reads as "not found".
#pragma once

#include "ImageFile.h"
#include "disc/IsoDirectoryRecord.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lyr {

inline constexpr std::uint32_t kIsoSectorSize = iso9660::kSectorBytes;
// Larger root directories are taken for a broken image rather than read.
inline constexpr std::uint32_t kMaxIsoRootDirectorySize = 1u << 20;

struct IsoExtent {
    std::uint32_t sector = 0;
    std::uint32_t size = 0;
};

// The root directory's extent from the primary volume descriptor (sector 16).
std::optional<IsoExtent> readIsoRootDirectoryExtent(const ImageFile& image);

// Walks the records of a directory's bytes for `name`, compared exactly after
// cutting the version suffix at ';'.
std::optional<IsoExtent> findIsoDirectoryRecord(std::span<const std::uint8_t> directory, std::string_view name);

// The contents of the root file `name`, when it exists and is at most `maxSize`
// bytes long.
std::optional<std::vector<std::uint8_t>> readIsoRootFile(const ImageFile& image, std::string_view name,
                                                         std::uint32_t maxSize);

}  // namespace lyr
