// The console ROM's files that guest code reads through "rom0:" paths. Until
// the IOP side builds the real set for the booted title it holds only what
// the host puts in it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class RomFileSet {
public:
    // Names are taken without "rom0:" (any case) and leading slashes, with
    // backslashes as slashes, lower-cased.
    static std::string normalizeName(std::string_view path);

    void setFile(std::string_view path, std::vector<uint8_t> bytes);
    // False (and bytes emptied) when the file is absent.
    bool readFile(std::string_view path, std::vector<uint8_t>& bytes) const;
    bool fileSize(std::string_view path, uint64_t& size) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<uint8_t>> files_;
};
