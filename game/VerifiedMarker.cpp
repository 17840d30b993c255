#include "VerifiedMarker.h"

#include <fstream>

namespace lyr {

std::string verifiedMarkerKey(std::uint64_t size, std::int64_t lastWriteTime, std::string_view imageDigest)
{
    std::string key = std::to_string(size);
    key += ' ';
    key += std::to_string(lastWriteTime);
    key += ' ';
    key += imageDigest;
    return key;
}

namespace {

// Opening a FIFO for reading or appending waits for the other end for ever;
// anything but a regular file (or, for appending, a missing one) is left alone.
bool isRegularOrMissing(const std::filesystem::path& marker, bool& exists)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(marker, ec);
    exists = std::filesystem::exists(status);
    return !exists || std::filesystem::is_regular_file(status);
}

}  // namespace

bool verifiedMarkerHolds(const std::filesystem::path& marker, std::string_view key)
{
    bool exists = false;
    if (!isRegularOrMissing(marker, exists) || !exists)
        return false;
    std::ifstream in(marker);
    std::string line;
    while (std::getline(in, line)) {
        if (line == key)
            return true;
    }
    return false;
}

void appendToVerifiedMarker(const std::filesystem::path& marker, std::string_view key)
{
    bool exists = false;
    if (!isRegularOrMissing(marker, exists))
        return;
    std::ofstream out(marker, std::ios::app);
    out << key << '\n';
}

}  // namespace lyr
