// The console ROM's files that guest code reads through "rom0:" paths. No
// ROM image is carried: the set always holds the ROMVER text, and a ROM
// profile chosen by the boot ELF may add files to it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A ROM profile of the process-wide list. An empty name or a zero entry point
// or CRC matches any ELF.
struct RomProfile {
    std::string id;
    std::string group;
    std::string elfName;
    uint32_t entryPoint = 0;
    uint32_t elfCrc32 = 0;
    std::unordered_map<std::string, std::vector<uint8_t>> files;
};

// What the boot ELF's load asks the profile choice with.
struct RomProfileQuery {
    std::string elfName;  // the text after the last slash or backslash
    uint32_t entryPoint = 0;
    uint32_t elfCrc32 = 0;  // 0 when it could not be computed
};

// The process-wide profile list; no profile is built in.
void registerRomProfile(RomProfile profile);
void clearRomProfiles();

class RomFileSet {
public:
    RomFileSet() { createRomver(); }

    // Names are taken without "rom0:" (any case) and leading slashes, with
    // backslashes as slashes, lower-cased.
    static std::string normalizeName(std::string_view path);

    // Enters the ROMVER file, replacing what the key held.
    void createRomver();
    // Rebuilds the set for the ELF being loaded; false with errorText set
    // (when given) when two profiles match it equally well.
    bool selectProfile(const RomProfileQuery& query, std::string* errorText);

    void setFile(std::string_view path, std::vector<uint8_t> bytes);
    // False (and bytes emptied) when the file is absent.
    bool readFile(std::string_view path, std::vector<uint8_t>& bytes) const;
    // False and 0 when the file is absent.
    bool fileSize(std::string_view path, uint64_t& size) const;

    std::string profileId() const;
    std::string profileGroup() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<uint8_t>> files_;
    std::string profileId_;
    std::string profileGroup_;
};
