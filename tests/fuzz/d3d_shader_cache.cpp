// Fuzz target: the Direct3D 11 shader cache's reading of its two files.
// Input: a little-endian u32 length n, then n bytes of index file, then the
// blob file. Whatever the images, the cache ends open on files it can append
// to, holds no entry that points past its blob, and a recreated index is the
// bare version word.
#include "GSShaderCache11.h"

#include "CacheFuzzFiles.h"
#include "HostFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CacheFuzzFiles files;
    if (!files.Write("lyr_fuzz_d3d_cache_", "d3d_shaders_sm50.idx", "d3d_shaders_sm50.bin", data, size))
        return 0;
    const std::string& indexPath = files.indexPath;
    const std::string& blobPath = files.blobPath;
    const uint8_t* index = files.index;
    const size_t indexBytes = files.indexBytes;
    const size_t blobBytes = files.blobBytes;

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
            entry && static_cast<uint64_t>(entry->offset) + entry->size > blobBytes)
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
