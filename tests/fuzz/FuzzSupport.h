// Helpers shared by the fuzz targets: a property that must hold, and inputs
// that a parser takes only from a file go to one scratch file, or into one
// scratch folder, per process.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzz_support {

// A property that fails stops the run, named after the target, so that the
// fuzzer keeps the input (and the corpus replay fails).
inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
        std::abort();
    }
}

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

// A folder of this process's own, "lyr_fuzz_<name>_..." in the temporary
// folder, with its separator; the first call names and makes it, and it is
// removed with what it holds when the process ends.
inline const std::string& scratchFolder(const char* name)
{
    // Never destroyed, so that the removal at exit can still read it.
    static const std::string* const folder = [name] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string("lyr_fuzz_") + name + "_XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return new std::string(pattern + "/");
    }();
    return *folder;
}

}  // namespace fuzz_support
