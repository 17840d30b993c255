/*
 * Reads a disc image through one descriptor that the object opens in its constructor and closes in
 * its destructor. Reads pass their own offset to pread, so readAt and the hashing loop share no
 * file position. After a failed open the queries answer false or nothing without using the
 * descriptor.
 */
#include "ImageFile.h"

#include "Sha1.h"

#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace lyr {

namespace {

constexpr std::int64_t kFileTimeUnitsPerSecond = 10'000'000;
constexpr std::int64_t kNanosecondsPerFileTimeUnit = 100;
// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr std::int64_t kFileTimeUnixEpoch = 116'444'736'000'000'000;

// pread that retries interrupted calls; -1 only on a real error.
ssize_t readSome(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

}  // namespace

// Fractions below 100 ns are cut: 1 s and 250 ns become 10,000,000 + 2 units, and
// 116,444,736,010,000,002 with the epoch added. An overflow at any step gives kUnknownFileTime
// rather than a wrapped time.
std::int64_t windowsFileTime(std::int64_t unixSeconds, std::int64_t nanoseconds)
{
    std::int64_t units;
    std::int64_t time;
    if (__builtin_mul_overflow(unixSeconds, kFileTimeUnitsPerSecond, &units) ||
        __builtin_add_overflow(units, nanoseconds / kNanosecondsPerFileTimeUnit, &time) ||
        __builtin_add_overflow(time, kFileTimeUnixEpoch, &time))
        return kUnknownFileTime;
    return time;
}

ImageFile::ImageFile(const std::filesystem::path& path)
{
    // A FIFO or a device named on the command line is refused, never waited on.
    HostFile::ReadRefusal why = HostFile::ReadRefusal::None;
    std::string quiet;  // said by the check, with the other candidates
    fd_ = HostFile::openRegularAt(AT_FDCWD, path.c_str(), O_RDONLY, 0, &why, &quiet);
    if (fd_ >= 0)
        return;
    // The path is put before it by the check.
    openFailure_ = " " + HostFile::refusalReason(why, errno, 0);
}

ImageFile::~ImageFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// pread may return fewer bytes than asked, so the loop goes on from where it stopped. On an open
// file an empty span succeeds at any offset.
bool ImageFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    if (fd_ < 0)
        return false;
    std::size_t done = 0;
    while (done < out.size()) {
        // pread's offset is signed: past INT64_MAX the cast would turn negative.
        if (offset + done > static_cast<std::uint64_t>(INT64_MAX))
            return false;
        const ssize_t got = readSome(fd_, out.data() + done, out.size() - done, offset + done);
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<ImageFile::Status> ImageFile::status() const
{
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size < 0)
        return std::nullopt;
    Status status;
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.lastWriteTime = windowsFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    return status;
}

std::optional<std::string> ImageFile::sha1OfContent(std::size_t blockSize, bool (*stopped)()) const
{
    // A zero-byte read looks like the end of the file, so a block size of 0 would yield the hash
    // of empty content.
    if (fd_ < 0 || blockSize == 0)
        return std::nullopt;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<std::uint8_t> block(blockSize);
    Sha1 sha;
    std::uint64_t offset = 0;
    for (;;) {
        if (stopped && stopped())
            return std::nullopt;
        const ssize_t got = readSome(fd_, block.data(), block.size(), offset);
        if (got < 0)
            return std::nullopt;
        // Only a read of 0 bytes counts as the end; a short block is hashed as it is and the next
        // read starts right after it.
        if (got == 0)
            return sha.finishHex();
        sha.update(std::span(block.data(), static_cast<std::size_t>(got)));
        offset += static_cast<std::uint64_t>(got);
    }
}

}  // namespace lyr
