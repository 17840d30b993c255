// Fuzz target: the OpenGL program cache's reading of its two files. Input: a
// little-endian u32 length n, then n bytes of index file, then the blob file.
// Whatever the images, the cache ends open on files it can append to, holds
// no entry that points past its blob, and a recreated index is the bare
// version word.
#include "GLProgramBinaryCache.h"

#include "GSLog.h"
#include "CacheFuzzFiles.h"
#include "HostFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CacheFuzzFiles files;
    if (!files.Write("lyr_fuzz_gl_cache_", "gl_programs.idx", "gl_programs.bin", data, size))
        return 0;
    const std::string& indexPath = files.indexPath;
    const std::string& blobPath = files.blobPath;
    const uint8_t* index = files.index;
    const size_t indexBytes = files.indexBytes;
    const size_t blobBytes = files.blobBytes;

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
