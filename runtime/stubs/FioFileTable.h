// The guest's open files behind the file-I/O functions: small descriptors
// (3 and up) owning a ROM file held in memory, a file of the disc image, or a
// host file; and status queries on guest paths.
#pragma once

#include "GuestPaths.h"
#include "disc/CardSaveFiles.h"
#include "disc/DiscImage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

class RomFileSet;

// The console's open flags.
inline constexpr uint32_t kFioRead = 0x0001;
inline constexpr uint32_t kFioWrite = 0x0002;
inline constexpr uint32_t kFioAccessMask = 0x0003;
inline constexpr uint32_t kFioAppend = 0x0100;
inline constexpr uint32_t kFioCreate = 0x0200;
inline constexpr uint32_t kFioTruncate = 0x0400;
inline constexpr uint32_t kFioExclusive = 0x0800;

inline constexpr int32_t kFioFirstDescriptor = 3;

class IPS2OpenFile {
public:
    virtual ~IPS2OpenFile() = default;
    virtual int64_t read(void* destination, uint64_t count) = 0;
    virtual int64_t write(const void* source, uint64_t count) = 0;
    // whence 0 from the start, 1 from the position, 2 from the end.
    virtual int64_t seek(int64_t offset, int32_t whence) = 0;
    // Ends the file's work before it goes; false when written data was lost.
    virtual bool close() { return true; }
};

class MemoryOpenFile : public IPS2OpenFile {
public:
    explicit MemoryOpenFile(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    int64_t read(void* destination, uint64_t count) override;
    int64_t write(const void* source, uint64_t count) override;
    int64_t seek(int64_t offset, int32_t whence) override;

    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

class DiscOpenFile : public IPS2OpenFile {
public:
    DiscOpenFile(DiscImage* image, DiscExtent extent) : image(image), extent(extent) {}
    int64_t read(void* destination, uint64_t count) override;
    int64_t write(const void* source, uint64_t count) override;
    int64_t seek(int64_t offset, int32_t whence) override;

    DiscImage* image;
    DiscExtent extent;
    uint64_t position = 0;
};

// A host file. Below a memory-card folder, writes go through a temporary
// file that replaces the save only when the file is closed.
class HostOpenFile : public IPS2OpenFile {
public:
    HostOpenFile(CardFileStream stream, std::filesystem::path hostPath)
        : stream(std::move(stream)), hostPath(std::move(hostPath))
    {
    }
    // Closes a file no guest close answers for: a card save it cannot put in
    // place is said on standard error, as the card functions say theirs.
    ~HostOpenFile() override;
    bool close() override;
    int64_t read(void* destination, uint64_t count) override;
    int64_t write(const void* source, uint64_t count) override;
    int64_t seek(int64_t offset, int32_t whence) override;

    CardFileStream stream;
    std::filesystem::path hostPath;
};

struct FioStatInfo {
    bool isDirectory = false;
    bool readOnly = false;
    uint64_t size = 0;
    int64_t creationTime = 0;
    int64_t accessTime = 0;
    int64_t modificationTime = 0;
};

const char* hostOpenModeString(uint32_t flags);

class FioFileTable {
public:
    FioFileTable();
    ~FioFileTable();
    FioFileTable(const FioFileTable&) = delete;
    FioFileTable& operator=(const FioFileTable&) = delete;

    int32_t open(std::string_view path, uint32_t flags, const HostPathRecord& folders, const RomFileSet& rom);
    int32_t close(int32_t descriptor);
    int64_t read(int32_t descriptor, void* destination, uint64_t count);
    int64_t write(int32_t descriptor, const void* source, uint64_t count);
    int64_t seek(int32_t descriptor, int64_t offset, int32_t whence);
    bool stat(std::string_view path, const HostPathRecord& folders, const RomFileSet& rom, FioStatInfo& info);
    // Closes and drops every open file.
    void clear();
    // After a run that failed: the saves being written are dropped unwritten
    // (abandonOpenSave), then every file.
    void abandonSaves();
    // For a process that ends without its destructors, in every table there
    // is: the saves being written are dropped unwritten (abandonOpenSave),
    // then every file. Each table stays locked after (see lockBeforeExit).
    static void abandonSavesBeforeExit() noexcept;

    // For tests of the counter's wrap.
    void setNextDescriptor(int32_t next)
    {
        std::lock_guard guard(lock);
        nextDescriptor = next;
    }

private:
    std::unique_ptr<IPS2OpenFile> openFile(std::string_view path, uint32_t flags, const HostPathRecord& folders,
                                           const RomFileSet& rom);

    // With lock held.
    void abandonEachSave() noexcept;

    std::mutex lock;
    std::unordered_map<int32_t, std::unique_ptr<IPS2OpenFile>> files;
    int32_t nextDescriptor = kFioFirstDescriptor;
};
