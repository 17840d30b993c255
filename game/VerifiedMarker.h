// The marker file "disc.verified": one key line per image state whose whole
// content has been hashed and matched, so that the same state is not hashed
// again. Lines are only ever appended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lyr {

// "<size> <last-write time> <expected image digest>"
std::string verifiedMarkerKey(std::uint64_t size, std::int64_t lastWriteTime, std::string_view imageDigest);

// False as well when the marker is missing or unreadable.
bool verifiedMarkerHolds(const std::filesystem::path& marker, std::string_view key);

// A failed append is not reported: it only means hashing again next time.
void appendToVerifiedMarker(const std::filesystem::path& marker, std::string_view key);

}  // namespace lyr
