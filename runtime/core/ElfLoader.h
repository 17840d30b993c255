// The boot ELF loader's helpers: PS2Runtime::loadELF puts the boot
// executable's PT_LOAD segments into guest memory (RAM or the scratchpad),
// marks its code and sets the entry pc.
#pragma once

#include "R5900Context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The guest stacks stay clear of the IOP host adapter's scratch blocks at
// [0x3F00000, 0x3F20000) once an executable is loaded.
inline constexpr uint32_t kIopScratchBlocksEnd = 0x3F20000;

// The boot executable as the loader read it, for the steps that follow it.
struct BootElfInfo {
    std::string path;
    uint32_t entryPoint = 0;
    uint32_t crc32 = 0;
    bool crcComputed = false;
};

struct FileCrc32 {
    bool ok = false;
    uint32_t crc = 0;
};

// The standard CRC-32 (IEEE 802.3) of a whole host file; an empty file gives 0.
// Only regular files are read (a FIFO or device is not ok).
FileCrc32 computeFileCrc32(const std::string& path);

// Reads a whole regular file. The open never blocks, so a FIFO or a device
// named as a file is refused rather than waited on. False with the message.
bool readRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// The ExecutableIdentityBuilder value of an ELF image's executable PT_LOAD
// segments of non-zero memory size; nullopt when its headers do not describe
// segments inside the file.
std::optional<uint32_t> elfCodeIdentity(const std::vector<uint8_t>& file);

// The header checks the loader makes before anything else (an ELF at all,
// 32-bit little-endian MIPS executable, program-header table in the file).
// False with the message saying which fails.
bool elfHeaderAccepted(const std::vector<uint8_t>& file, const std::string& path, std::string& error);

// Whether a module may run over an ELF image elfHeaderAccepted took: a module
// without identity takes any; one with identity only the executable it was
// recompiled from. False with the message naming the executable the build
// was made for, or, for a file with no PT_LOAD segment the loader puts into
// RAM, the loader's own message for that.
bool moduleMatchesElf(const GuestModuleDescriptor& module, const std::vector<uint8_t>& file, const std::string& path,
                      std::string& error);

class BootElfFile;

// Reads the boot executable once and makes the loader's checks of it that
// need no guest memory: a readable regular file, a header the loader takes
// and code that is the module's (moduleMatchesElf). The segments themselves
// are the loader's to check, in its order. The program makes the checks
// before any window opens and loads the same bytes.
// nullopt after one line on standard error.
std::optional<BootElfFile> readBootElf(const std::string& path, const GuestModuleDescriptor& module);

// The boot executable as readBootElf read and checked it, and only that: the
// loader takes its header without a second look, so nothing else makes one.
// It keeps the identity of the module it was checked for, so a runtime built
// for other code refuses to place it.
class BootElfFile {
public:
    const std::string& path() const { return path_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // The builtFromIdentity of the module it was checked for; nullopt for a
    // module without identity, which took it unchecked.
    const std::optional<uint32_t>& checkedIdentity() const { return checkedIdentity_; }

private:
    friend std::optional<BootElfFile> readBootElf(const std::string& path, const GuestModuleDescriptor& module);
    BootElfFile(std::string path, std::vector<uint8_t> bytes, std::optional<uint32_t> checkedIdentity)
        : path_(std::move(path)), bytes_(std::move(bytes)), checkedIdentity_(checkedIdentity)
    {
    }
    std::string path_;
    std::vector<uint8_t> bytes_;
    std::optional<uint32_t> checkedIdentity_;
};

// The file-name part of a host path: the text after the last '/' or '\'.
std::string bootFileName(const std::string& path);
