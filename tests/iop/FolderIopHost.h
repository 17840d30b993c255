// An IOP host over real host files: the runtime paths by kind, and a scratch
// folder made for one test and removed after it.
#pragma once

#include "FakeIopHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace iop_test {

// Replaces the in-memory file calls of its base with stdio streams, so a handle here is a key of
// streams and not of the base's open map. Runtime paths come from paths, which a test fills by
// kind, while guest path lookup stays with the base and its files map. A stream lives from
// openHostFile to closeHostFile, or to the destructor if it was left open.
class FolderIopHost : public FakeIopHost {
public:
    std::map<uint32_t, std::string> paths;  // runtime path kind -> host path

    std::string runtimePath(uint32_t kind) override { return paths.count(kind) ? paths[kind] : std::string(); }
    uint64_t openHostFile(std::string_view hostPath) override
    {
        std::error_code error;
        // Folders are refused here because fopen can succeed on one in read mode; the error
        // argument keeps a missing path from throwing.
        if (!std::filesystem::is_regular_file(std::filesystem::path(hostPath), error))
            return 0;
        std::FILE* file = std::fopen(std::string(hostPath).c_str(), "rb");
        if (!file)
            return 0;
        streams[nextStream] = file;
        // Counts successful opens and is not lowered by a close, so a test can tell whether a file
        // was opened again.
        ++opened;
        return nextStream++;
    }
    bool hostFileSize(uint64_t handle, uint64_t& size) override
    {
        // This moves the stream to its end, which does no harm because each read seeks to its own
        // offset first.
        if (!streams.count(handle) || fseeko(streams[handle], 0, SEEK_END) != 0)
            return false;
        size = uint64_t(ftello(streams[handle]));
        return true;
    }
    bool readHostFile(uint64_t handle, uint64_t offset, void* destination, uint64_t length, uint64_t& got) override
    {
        got = 0;
        if (!streams.count(handle) || fseeko(streams[handle], off_t(offset), SEEK_SET) != 0)
            return false;
        got = std::fread(destination, 1, length, streams[handle]);
        // A short count at the end of the file is a success; a stream error is what fails the
        // call.
        return !std::ferror(streams[handle]);
    }
    void closeHostFile(uint64_t handle) override
    {
        if (streams.count(handle))
            std::fclose(streams[handle]);
        streams.erase(handle);
    }
    ~FolderIopHost() override
    {
        for (auto& [handle, file] : streams)
            std::fclose(file);
    }

    std::map<uint64_t, std::FILE*> streams;
    uint64_t nextStream = 1;
    int opened = 0;
};

// A fresh folder below the temporary directory, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp writes the final name over the X's, so it needs a writable string; if it fails,
        // root stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "lyr_disc_XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            root = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        if (!root.empty())
            std::filesystem::remove_all(root, error);
    }
    // A copy would remove the folder while the other object still used it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path() const { return root.string(); }
    std::filesystem::path operator/(const std::string& relative) const { return root / relative; }

    // Writes a file (parents made as needed) of `size` bytes, byte i = i * 7 + seed.
    void file(const std::string& relative, size_t size, uint8_t seed = 1) const
    {
        const std::filesystem::path at = root / relative;
        std::filesystem::create_directories(at.parent_path());
        std::string bytes(size, '\0');
        // Values wrap at 256: with seed 1, byte 36 is 253 and byte 37 is 260 - 256 = 4.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(uint8_t(i * 7 + seed));
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before a test opens the file.
        std::ofstream(at, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    void folder(const std::string& relative) const { std::filesystem::create_directories(root / relative); }

private:
    std::filesystem::path root;
};

}  // namespace iop_test
