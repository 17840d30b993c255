// Guest file names as the console's file functions take them ("host0:",
// "cdrom0:", "mc0:", "rom0:" and prefix-less disc paths): their device kind, the
// device-relative path, the module name the IOP side keys modules by, and the
// host path a host-backed name reaches. Nothing here opens a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

enum class GuestDeviceKind : int {
    Invalid = 0,
    Host = 1,
    Disc = 2,
    MemoryCard = 3,
    Rom = 4,
    Native = 5,  // a drive-letter path; answered, but never resolved to a host file
};

struct TranslatedGuestPath {
    GuestDeviceKind kind = GuestDeviceKind::Invalid;
    std::string device;
    std::string rest;
};

// The folders behind the host-backed devices, copied from HostPaths per call;
// an empty folder disables its device.
struct HostPathRecord {
    std::filesystem::path hostFolder;
    std::filesystem::path discFolder;
    std::filesystem::path cardFolder;
};

HostPathRecord currentHostPathRecord();

TranslatedGuestPath translateGuestPath(std::string_view path);
std::string toLowerCopy(std::string_view text);
std::string moduleNameFromPath(const TranslatedGuestPath& path);
std::string guestModuleName(std::string_view path);

// The host file a guest path names below its device's folder. False (and out
// empty) for ROM and invalid paths, a path that climbs out of its folder, a
// disabled folder, and drive-letter paths, which would otherwise reach any
// host file with any mode the guest asks.
bool resolveHostFilePath(std::string_view path, const HostPathRecord& folders, std::filesystem::path& out);
