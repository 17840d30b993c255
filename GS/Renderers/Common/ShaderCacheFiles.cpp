#include "ShaderCacheFiles.h"

#include "GSLog.h"
#include "HostFile.h"
#include "LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

namespace ShaderCacheFiles {

namespace {

void SayHeldElsewhere(const std::string& indexPath)
{
    GSInfoPrintf("Shader cache index '%s' is in use by another instance; running without it", indexPath.c_str());
}

// Every blob is appended whole at the blob file's end, so the blobs of a sound
// index lie inside the file and apart. Two writers appending at once (before
// the index was locked) left entries pointing at each other's blobs: one of
// them would hand a wrong binary to the driver.
bool BlobsInBoundsAndApart(std::vector<BlobRange> ranges, uint64_t blobLength)
{
    std::sort(ranges.begin(), ranges.end(),
              [](const BlobRange& a, const BlobRange& b) { return a.offset < b.offset; });
    uint64_t end = 0;
    for (const BlobRange& range : ranges) {
        // In 64 bits: a 32-bit sum would wrap past the end back into bounds.
        const uint64_t rangeEnd = static_cast<uint64_t>(range.offset) + range.size;
        if (rangeEnd > blobLength)
            return false;
        // An empty blob holds no bytes and so overlaps nothing.
        if (range.size == 0)
            continue;
        if (range.offset < end)
            return false;
        end = rangeEnd;
    }
    return true;
}

// Opened for update without truncating, made where missing. Only a regular
// file can be another instance's (none opens anything else), so anything
// else in its place is removed first. The refusal is said only when that
// fails: reading the files said it already, and a file replaced is no fault.
std::FILE* OpenInPlace(const std::string& path)
{
    HostFile::ReadRefusal why = HostFile::ReadRefusal::None;
    std::string quiet;  // said below only when the removal fails
    OwnedHostFile file = HostFile::openRegularStream(path.c_str(), "a+b", 0, &why, &quiet);
    if (!file && why == HostFile::ReadRefusal::NotRegular) {
        if (HostFile::deleteFile(path.c_str()))
            file = HostFile::openRegularStream(path.c_str(), "a+b");
        else
            std::fprintf(stderr, "%s is not a regular file and cannot be removed\n", path.c_str());
    }
    return file.release();
}

// A regular file is emptied in place; anything else there was replaced.
void SayExisting(const char* kind, const std::string& path, bool regular)
{
    if (regular)
        GSWarningPrintf("Emptying existing %s file '%s'", kind, path.c_str());
    else
        GSWarningPrintf("Replacing existing %s file '%s': it is not a regular file", kind, path.c_str());
}

} // namespace

void CloseBoth(std::FILE** index, std::FILE** blob)
{
    if (*index)
        std::fclose(*index);
    if (*blob)
        std::fclose(*blob);
    *index = nullptr;
    *blob = nullptr;
}

uint64_t Fnv1a(const void* data, size_t size)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; i++) {
        hash ^= static_cast<const uint8_t*>(data)[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t CombineHashes(const uint64_t* parts, size_t count)
{
    uint64_t seed = 0;
    for (size_t i = 0; i < count; i++)
        seed ^= parts[i] + 0x9e3779b9ull + (seed << 6) + (seed >> 2);
    return seed;
}

IndexOpen ReadIndex(const std::string& indexPath, const std::string& blobPath, uint32_t version, size_t entrySize,
                    size_t maxEntries, const EntryReader& reader, std::FILE** index, std::FILE** blob)
{
    // A FIFO or a device in either's place is refused without blocking, and an
    // index longer than its most entries is broken.
    const uint64_t maxIndexBytes = 4 + static_cast<uint64_t>(maxEntries) * entrySize;
    *index = HostFile::openRegularStream(indexPath.c_str(), "r+b", maxIndexBytes).release();
    *blob = nullptr;
    if (!*index) {
        if (errno == EACCES) {
            // Another instance holds the files and keeps them.
            GSInfoPrintf("Failed to open shader cache index with EACCES, are you running two instances?");
            return IndexOpen::HeldElsewhere;
        }
        return IndexOpen::Failed;
    }
    // Both files are appended to with offsets read at their end: two
    // instances writing at once would point entries at each other's blobs.
    if (!HostFile::tryLockExclusive(*index)) {
        SayHeldElsewhere(indexPath);
        CloseBoth(index, blob);
        return IndexOpen::HeldElsewhere;
    }

    uint8_t versionBytes[4];
    if (std::fread(versionBytes, 1, 4, *index) != 4 || readLe32(versionBytes) != version) {
        GSErrorPrintf("Bad file/data version in '%s'", indexPath.c_str());
        CloseBoth(index, blob);
        return IndexOpen::Failed;
    }

    *blob = HostFile::openRegularStream(blobPath.c_str(), "a+b").release();
    if (!*blob) {
        GSErrorPrintf("Blob file '%s' is missing", blobPath.c_str());
        CloseBoth(index, blob);
        return IndexOpen::Failed;
    }
    // Entries hold 32-bit offsets: a longer blob cannot have been written here.
    const long blobLength = std::fseek(*blob, 0, SEEK_END) == 0 ? std::ftell(*blob) : -1;
    bool whole = blobLength >= 0 && static_cast<uint64_t>(blobLength) <= std::numeric_limits<uint32_t>::max();

    std::vector<uint8_t> entry(entrySize);
    std::vector<BlobRange> ranges;
    for (size_t count = 0; whole; count++) {
        const size_t got = std::fread(entry.data(), 1, entrySize, *index);
        if (got == 0 && std::feof(*index))
            break;
        if (got != entrySize || count >= maxEntries)
            whole = false;
        else
            ranges.push_back(reader(entry.data()));
    }
    if (!whole || !BlobsInBoundsAndApart(std::move(ranges), static_cast<uint64_t>(blobLength)) ||
        std::fseek(*index, 0, SEEK_END) != 0) {
        GSErrorPrintf("Failed to read entry from '%s', corrupt file?", indexPath.c_str());
        CloseBoth(index, blob);
        return IndexOpen::Failed;
    }
    return IndexOpen::Opened;
}

IndexOpen CreateFiles(const std::string& indexPath, const std::string& blobPath, uint32_t version, std::FILE** index,
                      std::FILE** blob)
{
    *index = nullptr;
    *blob = nullptr;
    // Known before the opens, which replace anything but a regular file.
    const HostFile::EntryKind hadIndex = HostFile::entryKind(indexPath.c_str());
    const HostFile::EntryKind hadBlob = HostFile::entryKind(blobPath.c_str());
    // The files are emptied in place under the index's lock, a regular file
    // never removed: another instance that opened the old index would
    // otherwise lock and fill a file no longer on disk, or find the lock free
    // between our unlock and the removal and have its files deleted from
    // under it.
    *index = OpenInPlace(indexPath);
    if (!*index) {
        GSErrorPrintf("Failed to open index file '%s' for writing", indexPath.c_str());
        return IndexOpen::Failed;
    }
    // Files another instance holds are its, whatever state they are in.
    if (!HostFile::tryLockExclusive(*index)) {
        SayHeldElsewhere(indexPath);
        CloseBoth(index, blob);
        return IndexOpen::HeldElsewhere;
    }
    if (HostFile::isFile(hadIndex))
        SayExisting("index", indexPath, hadIndex == HostFile::EntryKind::RegularFile);
    // The version goes in last: an index holding it beside a blob not yet
    // emptied would read back as a sound cache over stale bytes, should the
    // run stop or fail between the two. Without it the next open makes both
    // afresh.
    if (!HostFile::truncateToEmpty(*index)) {
        GSErrorPrintf("Failed to empty index file '%s'", indexPath.c_str());
        CloseBoth(index, blob);
        return IndexOpen::Failed;
    }
    *blob = OpenInPlace(blobPath);
    if (!*blob || !HostFile::truncateToEmpty(*blob)) {
        GSErrorPrintf("Failed to open blob file '%s' for writing", blobPath.c_str());
        CloseBoth(index, blob);
        return IndexOpen::Failed;
    }
    // Said once it is so: a FIFO that cannot be removed is not replaced.
    if (HostFile::isFile(hadBlob))
        SayExisting("blob", blobPath, hadBlob == HostFile::EntryKind::RegularFile);
    uint8_t versionBytes[4];
    writeLe32(versionBytes, version);
    if (std::fwrite(versionBytes, 1, 4, *index) != 4 || std::fflush(*index) != 0) {
        GSErrorPrintf("Failed to write version to index file '%s'", indexPath.c_str());
        // Still locked: an index left without its whole version is made
        // afresh by whoever opens it next.
        HostFile::truncateToEmpty(*index);
        CloseBoth(index, blob);
        return IndexOpen::Failed;
    }
    return IndexOpen::Opened;
}

IndexOpen FilePair::Read(const std::string& indexPath, const std::string& blobPath, uint32_t version,
                         size_t entrySize, size_t maxEntries, const EntryReader& reader)
{
    Close();
    return ReadIndex(indexPath, blobPath, version, entrySize, maxEntries, reader, &m_index, &m_blob);
}

IndexOpen FilePair::Create(const std::string& indexPath, const std::string& blobPath, uint32_t version)
{
    Close();
    return CreateFiles(indexPath, blobPath, version, &m_index, &m_blob);
}

bool FilePair::ReadAt(uint32_t offset, size_t size, void* out)
{
    return m_blob && std::fseek(m_blob, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, size, m_blob) == size;
}

std::optional<uint32_t> FilePair::AppendOffset(size_t size)
{
    if (!m_blob || !m_index || m_writesStopped || std::fseek(m_blob, 0, SEEK_END) != 0)
        return std::nullopt;
    const long end = std::ftell(m_blob);
    if (end < 0 || static_cast<uint64_t>(end) + size > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(end);
}

bool FilePair::Append(const void* blob, size_t size, const uint8_t* entry, size_t entrySize)
{
    const bool written = std::fwrite(blob, 1, size, m_blob) == size && std::fflush(m_blob) == 0 &&
                         std::fseek(m_index, 0, SEEK_END) == 0 &&
                         std::fwrite(entry, 1, entrySize, m_index) == entrySize && std::fflush(m_index) == 0;
    if (!written)
        m_writesStopped = true;
    return written;
}

} // namespace ShaderCacheFiles
