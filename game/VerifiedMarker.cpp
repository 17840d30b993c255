#include "VerifiedMarker.h"

#include "common/HostFile.h"

#include <sstream>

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

// One line per image ever verified; a longer marker is no marker of ours.
constexpr std::uint64_t kMaxMarkerBytes = 1u << 20;

}  // namespace

bool verifiedMarkerHolds(const std::filesystem::path& marker, std::string_view key)
{
    // A FIFO or a device in the marker's place is refused, never waited on.
    const std::optional<std::string> text = HostFile::readAllText(marker.c_str(), kMaxMarkerBytes);
    if (!text)
        return false;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == key)
            return true;
    }
    return false;
}

void appendToVerifiedMarker(const std::filesystem::path& marker, std::string_view key)
{
    // Read as well: a last line cut short (a full disk, a killed process) is
    // ended first, or the key would join it and never match.
    const OwnedHostFile out = HostFile::openRegularStream(marker.c_str(), "a+b");
    if (!out)
        return;
    std::string line;
    if (std::fseek(out.get(), -1, SEEK_END) == 0 && std::fgetc(out.get()) != '\n')
        line = '\n';
    line += key;
    line += '\n';
    // A stream turns from reading to writing only through a seek.
    std::fseek(out.get(), 0, SEEK_END);
    std::fwrite(line.data(), 1, line.size(), out.get());
}

}  // namespace lyr
