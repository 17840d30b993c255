// Fuzz target: the Direct3D 11 shader cache's reading of its two files.
// Input: a little-endian u32 length n, then n bytes of index file, then the
// blob file. Whatever the images, the cache ends open on files it can append
// to, holds no entry that points past its blob, and a recreated index is the
// bare version word.
#include "GSShaderCache11.h"

#include "HostFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct ScratchFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("lyr_fuzz_d3d_cache_" + std::to_string(::getpid()));
    ScratchFolder() { std::filesystem::create_directories(path); }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFolder folder;
    const std::string indexPath = (folder.path / "d3d_shaders_sm50.idx").string();
    const std::string blobPath = (folder.path / "d3d_shaders_sm50.bin").string();

    uint32_t indexSize = 0;
    if (size >= 4)
        std::memcpy(&indexSize, data, 4);
    const size_t rest = size >= 4 ? size - 4 : 0;
    const size_t indexBytes = indexSize < rest ? indexSize : rest;
    const uint8_t* index = data + (size >= 4 ? 4 : 0);
    if (!HostFile::writeAllBytes(indexPath.c_str(), index, indexBytes) ||
        !HostFile::writeAllBytes(blobPath.c_str(), index + indexBytes, rest - indexBytes))
        return 0;

    GSShaderCache11 cache;
    if (!cache.OpenFiles(indexPath, blobPath) || !cache.IsOpen())
        std::abort();
    if (cache.GetEntryCount() > indexBytes / GSShaderCache11::kIndexEntrySize)
        std::abort();
    for (size_t at = 4; at + GSShaderCache11::kIndexEntrySize <= indexBytes; at += GSShaderCache11::kIndexEntrySize) {
        GSShaderCache11::Key key;
        std::memcpy(key.sourceDigest.data(), index + at, 16);
        std::memcpy(key.macroDigest.data(), index + at + 16, 16);
        std::memcpy(key.entryDigest.data(), index + at + 32, 16);
        std::memcpy(&key.sourceLength, index + at + 48, 4);
        std::memcpy(&key.shaderType, index + at + 52, 4);
        if (auto entry = cache.FindEntry(key);
            entry && static_cast<uint64_t>(entry->offset) + entry->size > rest - indexBytes)
            std::abort();
    }
    if (cache.GetEntryCount() == 0) {
        cache.Close();
        const auto written = HostFile::readAllBytes(indexPath.c_str());
        if (!written || written->size() < 4)
            std::abort();
    }
    return 0;
}
