// The input of the cache fuzz targets as the two files of a cache: a
// little-endian u32 length n, then n bytes of index file, then the blob file,
// written into a scratch folder of the process.
#pragma once

#include "HostFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

struct CacheFuzzFiles {
    std::string indexPath;
    std::string blobPath;
    const uint8_t* index = nullptr;
    size_t indexBytes = 0;
    size_t blobBytes = 0;

    // False when the files could not be written (the input is then skipped).
    bool Write(const char* folderName, const char* indexName, const char* blobName, const uint8_t* data, size_t size)
    {
        static const Scratch scratch(folderName);
        indexPath = (scratch.path / indexName).string();
        blobPath = (scratch.path / blobName).string();
        uint32_t indexSize = 0;
        if (size >= 4)
            std::memcpy(&indexSize, data, 4);
        const size_t rest = size >= 4 ? size - 4 : 0;
        indexBytes = indexSize < rest ? indexSize : rest;
        blobBytes = rest - indexBytes;
        index = data + (size >= 4 ? 4 : 0);
        return HostFile::writeAllBytes(indexPath.c_str(), index, indexBytes) &&
               HostFile::writeAllBytes(blobPath.c_str(), index + indexBytes, blobBytes);
    }

private:
    struct Scratch {
        std::filesystem::path path;
        explicit Scratch(const char* name)
            : path(std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid())))
        {
            std::filesystem::create_directories(path);
        }
        ~Scratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
};
