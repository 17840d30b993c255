/*
 * Opens guest paths as one of three kinds of file and keeps them in a table under small
 * descriptors. An open translates the path, picks ROM, disc image or host file by device, and only
 * then takes a number; reads, writes and seeks find the descriptor and pass the call to the file
 * object, which keeps its own position. The table's lock guards the map and the transfers, while
 * opening and closing files runs outside it. Each table also enters itself in a process-wide list,
 * through which saves still being written can be dropped when the process ends without
 * destructors.
 */
#include "FioFileTable.h"

#include "RomFileSet.h"
#include "disc/CdFiles.h"
#include "disc/MemoryCardState.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The access, create and truncate bits. A ROM open must have exactly kFioRead among them, so 0x001
// passes and 0x201 is refused; append and exclusive are not looked at.
constexpr uint32_t kRomOpenCheckMask = 0x603;
// The same bits plus append. Flags 0x203 on a missing file match the retry; 0x303 and 0x603 do
// not, because their modes "a+b" and "w+b" already create the file.
constexpr uint32_t kRetryCheckMask = 0x703;
constexpr uint32_t kRetryCreateReadWrite = kFioCreate | kFioRead | kFioWrite;

// Memory and disc files: the new position, or -1 leaving it as it was.
int64_t seekWithin(uint64_t& position, uint64_t size, int64_t offset, int32_t whence)
{
    int64_t base = 0;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = int64_t(position); break;
    case 2: base = int64_t(size); break;
    default: return -1;
    }
    // The end itself is a valid position: in a file of 100 bytes, offset -10 from the end gives 90
    // and offset 0 gives 100, while offset 1 is refused.
    const int64_t target = base + offset;
    if (target < 0 || uint64_t(target) > size)
        return -1;
    position = uint64_t(target);
    return target;
}

// Every table there is, for the ends of the process that skip destructors.
struct LiveTables {
    std::mutex mutex;
    std::vector<FioFileTable*> tables;
};

LiveTables& liveTables()
{
    // Allocated once and never freed, so a table destroyed late in the process can still take
    // itself off the list.
    static LiveTables* live = new LiveTables;
    return *live;
}

// Files below a memory-card folder are saves: written crash-safe.
bool liesInCardFolder(const fs::path& path)
{
    for (int port = 0; port < kMcPortCount; ++port) {
        // A comparison of path text that does not touch the disk, so it also works for files that
        // do not exist yet. A path outside the folder comes back empty or starting with "..".
        const fs::path relative = path.lexically_relative(mcHostPath(port));
        if (!relative.empty() && *relative.begin() != "..")
            return true;
    }
    return false;
}

// A disc path without an image: the file below the disc folder, else the one
// the CD search finds ignoring case.
bool discFolderPath(std::string_view path, const HostPathRecord& folders, fs::path& host)
{
    if (!resolveHostFilePath(path, folders, host))
        return false;
    std::error_code ec;
    // The search that ignores case has its own root, so it is tried only when the configured disc
    // folder is that same root. If it finds nothing, host keeps the first path and the caller
    // meets an ordinary missing file.
    if (fs::exists(host, ec) || folders.discFolder != looseCdRoot())
        return true;
    fs::path found;
    if (findLooseCdFile(path, found))
        host = found;
    return true;
}

CardFileStream openHostStream(const fs::path& root, const fs::path& path, const char* mode)
{
    if (liesInCardFolder(path))
        return openCardFile(root, path, mode);
    return openPlainFile(root, path, mode);
}

// The folder a host-backed guest path must stay below.
const fs::path& deviceFolder(GuestDeviceKind kind, const HostPathRecord& folders)
{
    // ROM and invalid paths are dealt with before any caller gets here, so the default stands for
    // the disc.
    switch (kind) {
    case GuestDeviceKind::Host: return folders.hostFolder;
    case GuestDeviceKind::MemoryCard: return folders.cardFolder;
    default: return folders.discFolder;
    }
}

// The host file of a host-backed guest path and the folder it lies below.
bool resolveDevicePath(std::string_view path, const TranslatedGuestPath& translated, const HostPathRecord& folders,
                       fs::path& host)
{
    return translated.kind == GuestDeviceKind::Disc ? discFolderPath(path, folders, host)
                                                    : resolveHostFilePath(path, folders, host);
}

}  // namespace

// Turns the console's open flags into an fopen mode. Exclusive has no counterpart here and is
// checked by openFile; a missing file under "r+b" is also left to openFile, which may retry.
const char* hostOpenModeString(uint32_t flags)
{
    switch (flags & kFioAccessMask) {
    case kFioRead | kFioWrite:
        // Truncate wins over append when both are set, for read-write access.
        if (flags & kFioTruncate)
            return "w+b";
        return (flags & kFioAppend) ? "a+b" : "r+b";
    case kFioWrite:
        // Append is tested first; "ab" creates a missing file by itself, so the create flag adds
        // nothing there.
        if (flags & kFioAppend)
            return "ab";
        return (flags & (kFioCreate | kFioTruncate)) ? "wb" : "r+b";
    default: return "rb";
    }
}

int64_t MemoryOpenFile::read(void* destination, uint64_t count)
{
    if (!destination && count != 0)
        return -1;
    // The test keeps the unsigned subtraction from wrapping if position lies past the end. With 10
    // bytes, position 8 and count 5, two bytes are left and two are read.
    const uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
    const uint64_t n = std::min(count, left);
    // A null destination is allowed for a count of 0, and memcpy must not be given one.
    if (n != 0)
        std::memcpy(destination, bytes.data() + position, n);
    position += n;
    return int64_t(n);
}

int64_t MemoryOpenFile::write(const void*, uint64_t)
{
    return -1;
}

int64_t MemoryOpenFile::seek(int64_t offset, int32_t whence)
{
    return seekWithin(position, bytes.size(), offset, whence);
}

int64_t DiscOpenFile::read(void* destination, uint64_t count)
{
    if (!destination && count != 0)
        return -1;
    // The position moves by what the image delivered, not by what was asked for, so a short read
    // leaves it in step.
    const uint64_t n = image->readFileBytes(extent, position, static_cast<uint8_t*>(destination), count);
    position += n;
    return int64_t(n);
}

int64_t DiscOpenFile::write(const void*, uint64_t)
{
    return -1;
}

int64_t DiscOpenFile::seek(int64_t offset, int32_t whence)
{
    return seekWithin(position, extent.sizeBytes, offset, whence);
}

// Runs for files dropped from the table as well as for files closed by the guest. There is no
// caller to take an error here, so a lost card save is reported instead.
HostOpenFile::~HostOpenFile()
{
    // Card saves write through a temporary; other host files straight.
    const bool save = stream.writesSave();
    if (!close() && save)
        reportUnwrittenSave(stream, hostPath);
}

bool HostOpenFile::close()
{
    // A stream without a file has nothing left to write and counts as closed well.
    return !stream.file || closeCardFile(stream);
}

int64_t HostOpenFile::read(void* destination, uint64_t count)
{
    if (!stream.file || (!destination && count != 0))
        return -1;
    const size_t n = std::fread(destination, 1, count, stream.file);
    // A short count can mean the end of the file or an error, and ferror tells them apart. The
    // error mark stays set until cleared, so it is removed here lest the next short read be taken
    // for a failure too.
    if (n < count && std::ferror(stream.file)) {
        std::clearerr(stream.file);
        return -1;
    }
    return int64_t(n);
}

int64_t HostOpenFile::write(const void* source, uint64_t count)
{
    if (!stream.file || (!source && count != 0))
        return -1;
    return writeCardFile(stream, source, count);
}

int64_t HostOpenFile::seek(int64_t offset, int32_t whence)
{
    // Holding the offset to 32 bits means the cast to long loses nothing, even where long is 32
    // bits wide. Unlike seekWithin, fseek may set a position past the end of the file.
    if (!stream.file || offset < INT32_MIN || offset > INT32_MAX)
        return -1;
    if (std::fseek(stream.file, long(offset), whence) != 0)
        return -1;
    const long position = std::ftell(stream.file);
    return position < 0 ? -1 : int64_t(position);
}

// Builds the file object without touching the table, so it needs no lock. Null covers each kind of
// refusal, and open turns it into -1.
std::unique_ptr<IPS2OpenFile> FioFileTable::openFile(std::string_view path, uint32_t flags,
                                                     const HostPathRecord& folders, const RomFileSet& rom)
{
    const TranslatedGuestPath translated = translateGuestPath(path);
    if (translated.kind == GuestDeviceKind::Invalid)
        return nullptr;
    if (translated.kind == GuestDeviceKind::Rom) {
        std::vector<uint8_t> bytes;
        if ((flags & kRomOpenCheckMask) != kFioRead || !rom.readFile(translated.rest, bytes))
            return nullptr;
        return std::make_unique<MemoryOpenFile>(std::move(bytes));
    }
    // Null for other devices and for a disc without an image; such disc paths go on to the disc
    // folder below.
    DiscImage* image = translated.kind == GuestDeviceKind::Disc ? openConfiguredDiscImage() : nullptr;
    if (image) {
        DiscExtent extent;
        if ((flags & kFioAccessMask) != kFioRead || !image->lookupPath(path, extent) || extent.isDirectory)
            return nullptr;
        return std::make_unique<DiscOpenFile>(image, extent);
    }

    // The disc is read-only, with or without an image.
    if (translated.kind == GuestDeviceKind::Disc && (flags & kFioWrite))
        return nullptr;
    fs::path host;
    if (!resolveDevicePath(path, translated, folders, host))
        return nullptr;
    const fs::path& root = deviceFolder(translated.kind, folders);
    // The entry is examined before it is opened, because opening a FIFO could block and a folder
    // must not get a descriptor.
    struct stat status {};
    bool existed = true;
    if (!beneath::statEntry(root, host, status)) {
        // A link on the way is refused, not taken for a missing file.
        if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG)
            return nullptr;
        // A missing file is not yet a failure, since the open mode may create it.
        existed = false;
    } else if (!S_ISREG(status.st_mode)) {
        return nullptr;  // a folder, a FIFO or a device never gets a descriptor
    }
    // Exclusive counts only together with create: 0xA02 refuses an existing file, 0x802 does not.
    if (existed && (flags & kFioCreate) && (flags & kFioExclusive))
        return nullptr;
    CardFileStream stream = openHostStream(root, host, hostOpenModeString(flags));
    // "r+b" cannot create the file that read-write with create asks for.
    if (!stream && !existed && (flags & kRetryCheckMask) == kRetryCreateReadWrite)
        stream = openHostStream(root, host, "w+b");
    if (!stream)
        return nullptr;
    return std::make_unique<HostOpenFile>(std::move(stream), host);
}

int32_t FioFileTable::open(std::string_view path, uint32_t flags, const HostPathRecord& folders, const RomFileSet& rom)
{
    // Opened before the lock is taken, so a slow open does not hold up other descriptors, and a
    // failed one uses up no number.
    std::unique_ptr<IPS2OpenFile> file = openFile(path, flags, folders, rom);
    if (!file)
        return -1;
    std::lock_guard guard(lock);
    // A counter set below 3 is lifted to the first descriptor.
    int32_t descriptor = nextDescriptor < kFioFirstDescriptor ? kFioFirstDescriptor : nextDescriptor;
    // Past the largest int32 the numbers start again at 3, around open ones.
    while (files.count(descriptor) != 0)
        descriptor = descriptor == INT32_MAX ? kFioFirstDescriptor : descriptor + 1;
    // The counter moves on past the number given out, so a closed descriptor is not reused at
    // once: open gives 3, and after closing it the next open gives 4.
    nextDescriptor = descriptor == INT32_MAX ? kFioFirstDescriptor : descriptor + 1;
    files.emplace(descriptor, std::move(file));
    return descriptor;
}

int32_t FioFileTable::close(int32_t descriptor)
{
    // The file is taken out of the map under the lock and closed after it is released. Other
    // threads then find the descriptor gone, and a long save does not stop their reads.
    std::unique_ptr<IPS2OpenFile> file;
    {
        std::lock_guard guard(lock);
        auto it = files.find(descriptor);
        if (it == files.end())
            return -1;
        file = std::move(it->second);
        files.erase(it);
    }
    // A save that could not be written whole is an error, not a success.
    return file->close() ? 0 : -1;
}

int64_t FioFileTable::read(int32_t descriptor, void* destination, uint64_t count)
{
    // Held through the whole read: it keeps close from destroying the file midway and two reads
    // from moving one position at once.
    std::lock_guard guard(lock);
    auto it = files.find(descriptor);
    return it == files.end() ? -1 : it->second->read(destination, count);
}

int64_t FioFileTable::write(int32_t descriptor, const void* source, uint64_t count)
{
    std::lock_guard guard(lock);
    auto it = files.find(descriptor);
    return it == files.end() ? -1 : it->second->write(source, count);
}

int64_t FioFileTable::seek(int32_t descriptor, int64_t offset, int32_t whence)
{
    std::lock_guard guard(lock);
    auto it = files.find(descriptor);
    return it == files.end() ? -1 : it->second->seek(offset, whence);
}

// Follows the same choice of device as openFile, but accepts folders. ROM and image entries are
// marked read-only and keep times of 0.
bool FioFileTable::stat(std::string_view path, const HostPathRecord& folders, const RomFileSet& rom, FioStatInfo& info)
{
    // Reset first, so a reused record carries nothing over from an earlier query.
    info = FioStatInfo{};
    const TranslatedGuestPath translated = translateGuestPath(path);
    if (translated.kind == GuestDeviceKind::Invalid)
        return false;
    DiscImage* image = translated.kind == GuestDeviceKind::Disc ? openConfiguredDiscImage() : nullptr;
    if (image) {
        DiscExtent extent;
        if (!image->lookupPath(path, extent))
            return false;
        info.isDirectory = extent.isDirectory;
        info.size = extent.isDirectory ? 0 : extent.sizeBytes;
        info.readOnly = true;
        return true;
    }
    if (translated.kind == GuestDeviceKind::Rom) {
        if (!rom.fileSize(translated.rest, info.size))
            return false;
        info.readOnly = true;
        return true;
    }
    fs::path host;
    struct stat status {};
    if (!resolveDevicePath(path, translated, folders, host) ||
        !beneath::statEntry(deviceFolder(translated.kind, folders), host, status))
        return false;
    if (S_ISDIR(status.st_mode))
        info.isDirectory = true;
    else if (S_ISREG(status.st_mode))
        info.size = uint64_t(status.st_size);
    else
        return false;
    // The host's modification time stands in for all three times.
    info.creationTime = info.accessTime = info.modificationTime = int64_t(status.st_mtime);
    info.readOnly = ::access(host.c_str(), W_OK) != 0;
    return true;
}

FioFileTable::FioFileTable()
{
    LiveTables& live = liveTables();
    std::lock_guard guard(live.mutex);
    live.tables.push_back(this);
}

FioFileTable::~FioFileTable()
{
    // The files go first, and clear has released the table's lock before the list's is taken.
    // abandonSavesBeforeExit nests the two the other way, list then table, so holding both here
    // could deadlock.
    clear();
    LiveTables& live = liveTables();
    std::lock_guard guard(live.mutex);
    live.tables.erase(std::find(live.tables.begin(), live.tables.end(), this));
}

// Each save must be abandoned before the map is cleared, because the destructor of HostOpenFile
// closes its stream and would put the half-written save in place. Memory and disc files have
// nothing to abandon.
void FioFileTable::abandonEachSave() noexcept
{
    for (auto& [descriptor, file] : files)
        if (auto* host = dynamic_cast<HostOpenFile*>(file.get()))
            abandonOpenSave(host->stream, host->hostPath, false);
    files.clear();
}

void FioFileTable::abandonSaves()
{
    std::lock_guard guard(lock);
    abandonEachSave();
}

void FioFileTable::abandonSavesBeforeExit() noexcept
{
    LiveTables& live = liveTables();
    if (!lockBeforeExit(live.mutex))
        return;
    // A table whose lock cannot be had is skipped, and the others are still handled.
    for (FioFileTable* table : live.tables)
        if (lockBeforeExit(table->lock))
            table->abandonEachSave();
}

void FioFileTable::clear()
{
    // Declared outside the locked block, so the files are destroyed, and their saves written,
    // after the lock is released. The descriptor counter keeps its value.
    std::unordered_map<int32_t, std::unique_ptr<IPS2OpenFile>> dropped;
    {
        std::lock_guard guard(lock);
        dropped.swap(files);
    }
}
