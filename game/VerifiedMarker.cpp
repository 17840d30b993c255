#include "VerifiedMarker.h"

#include "common/HostFile.h"

#include <cstdio>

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
    // A FIFO or a device in the marker's place is refused, never waited on.
    const OwnedHostFile in = HostFile::openRegularStream(marker.c_str(), "rb");
    if (!in)
        return false;
    // Lines are only ever appended, so the marker has no size it stays
    // under: it is read in blocks, each line matched against the key as it
    // passes, and none is kept. A last line without its line break counts.
    // It is a text file: a line may end in CR LF, and that CR is no part of
    // the line. A CR is held until the next byte shows which it is, across
    // blocks too.
    char block[64 * 1024];
    std::size_t matched = 0;  // bytes of the line so far that equal the key's
    bool differs = false;
    bool heldCr = false;
    auto take = [&](char c) {
        if (!differs && matched < key.size() && key[matched] == c)
            ++matched;
        else
            differs = true;
    };
    while (const std::size_t n = std::fread(block, 1, sizeof block, in.get())) {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = block[i];
            if (c == '\n') {
                if (!differs && matched == key.size())
                    return true;
                matched = 0;
                differs = false;
                heldCr = false;
                continue;
            }
            if (heldCr)
                take('\r');
            heldCr = c == '\r';
            if (!heldCr)
                take(c);
        }
    }
    if (heldCr)
        take('\r');
    // What follows the last line break is a line only when it is not empty.
    return !std::ferror(in.get()) && !key.empty() && !differs && matched == key.size();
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
