// Helpers shared by the fuzz targets: inputs that a parser takes only from a
// file go to one scratch file per process.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzz_support {

// A 64-bit little-endian word of the input at p.
inline uint64_t read64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Writes the input to this process's scratch file and answers its path.
inline std::string writeScratchFile(const uint8_t* data, size_t size)
{
    // Removed when the process ends, so runs leave nothing behind.
    static const struct ScratchFile {
        std::string path =
            (std::filesystem::temp_directory_path() / ("lyr_fuzz_" + std::to_string(::getpid()))).string();
        ~ScratchFile() { std::remove(path.c_str()); }
    } scratch;
    const std::string& path = scratch.path;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size != 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

}  // namespace fuzz_support
