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

bool verifiedMarkerHolds(const std::filesystem::path& marker, std::string_view key)
{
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
    std::ofstream out(marker, std::ios::app);
    out << key << '\n';
}

}  // namespace lyr
