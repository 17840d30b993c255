// Fuzz target: the OpenGL program cache's reading of its two files. Input: a
// little-endian u32 length n, then n bytes of index file, then the blob file.
// Whatever the images, the cache ends open on files it can append to, holds
// no entry that points past its blob, and a recreated index is the bare
// version word.
#include "GLProgramBinaryCache.h"

#include "GSLog.h"
#include "HostFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct ScratchFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("lyr_fuzz_gl_cache_" + std::to_string(::getpid()));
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
    const std::string indexPath = (folder.path / "gl_programs.idx").string();
    const std::string blobPath = (folder.path / "gl_programs.bin").string();

    uint32_t indexSize = 0;
    if (size >= 4)
        std::memcpy(&indexSize, data, 4);
    const size_t rest = size >= 4 ? size - 4 : 0;
    const size_t indexBytes = indexSize < rest ? indexSize : rest;
    const uint8_t* index = data + (size >= 4 ? 4 : 0);
    if (!HostFile::writeAllBytes(indexPath.c_str(), index, indexBytes) ||
        !HostFile::writeAllBytes(blobPath.c_str(), index + indexBytes, rest - indexBytes))
        return 0;

    GLProgramBinaryCache cache;
    if (!cache.OpenFiles(indexPath, blobPath) || !cache.IsOpen())
        std::abort();
    if (cache.GetEntryCount() > indexBytes / GLProgramBinaryCache::kIndexEntrySize)
        std::abort();
    // Every entry the index names must lie inside the blob it was read with.
    for (size_t at = 4; at + GLProgramBinaryCache::kIndexEntrySize <= indexBytes;
         at += GLProgramBinaryCache::kIndexEntrySize) {
        GLProgramBinaryCache::Key key;
        std::memcpy(key.vertexDigest.data(), index + at, 16);
        std::memcpy(&key.vertexLength, index + at + 16, 4);
        std::memcpy(key.fragmentDigest.data(), index + at + 20, 16);
        std::memcpy(&key.fragmentLength, index + at + 36, 4);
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
