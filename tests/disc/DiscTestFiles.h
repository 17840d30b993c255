// A scratch folder for the disc tests, removed afterwards, and the ISO images
// they put in it.
#pragma once

#include "HostPaths.h"
#include "IsoImageBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace disc_test {

using lyr::test::Bytes;
using lyr::test::IsoFile;
using lyr::test::IsoImageBuilder;

// Fills a buffer so that misplaced sectors show. The step of 7 repeats every 256 bytes, so whole
// sectors would look alike without the i >> 11 term: with seed 11, byte 0 is 11 and byte 2048 is
// 12.
inline Bytes patterned(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7 + (i >> 11));
    return bytes;
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lyr-disc-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A copy would remove the same folder a second time, under its other owner.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }

    std::filesystem::path write(const std::filesystem::path& relative, const Bytes& bytes) const
    {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

private:
    std::filesystem::path root_;
};

// The disc image setting as the start-up code leaves it.
inline void configureDisc(const std::filesystem::path& image, const std::filesystem::path& looseRoot)
{
    // Starting from the current paths leaves settings such as the memory card root alone.
    HostPaths paths = getHostPaths();
    paths.cdImagePath = image;
    paths.cdRoot = looseRoot;
    setHostPaths(paths);
}

}  // namespace disc_test
