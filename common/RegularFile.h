// Opening a file that the player or the system may have put there (caches,
// lists, settings, cards, discs, the controller database, the boot
// executable). Every layer opens such files through openRegularAt, so it is
// header-only: the runtime, which links no common library, includes it as
// "common/RegularFile.h".
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace HostFile {

#if defined(_WIN32)
// Windows has no FIFOs or devices among its files' names and no descriptor
// folders: the same checks on plain paths, over the C runtime's calls.
using mode_t = int;
constexpr int kCurrentFolder = -100;
namespace detail {
inline int openat(int folder, const char* path, int flags, mode_t mode)
{
    if (folder != kCurrentFolder) {
        errno = ENOSYS;
        return -1;
    }
    return ::_open(path, flags | _O_BINARY | _O_NOINHERIT, mode);
}
constexpr int kNonBlocking = 0;
inline void setBlocking(int) {}
inline int makeTemporary(std::string& name, size_t extensionBytes)
{
    // name ends in "XXXXXX" + extension: the X's become a new number until
    // a file of that name is made.
    static unsigned counter = 0;
    const size_t at = name.size() - extensionBytes - 6;
    for (int attempt = 0; attempt < 100; attempt++) {
        char digits[7];
        std::snprintf(digits, sizeof(digits), "%06u", (static_cast<unsigned>(::_getpid()) * 7919u + counter++) % 1000000u);
        name.replace(at, 6, digits);
        const int fd = ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
inline bool replaceFile(const char* from, const char* to)
{
    if (::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = EACCES;
    return false;
}
} // namespace detail
#else
constexpr int kCurrentFolder = AT_FDCWD;
namespace detail {
inline int openat(int folder, const char* path, int flags, mode_t mode)
{
    return ::openat(folder, path, flags | O_NONBLOCK | O_CLOEXEC, mode);
}
constexpr int kNonBlocking = O_NONBLOCK;
inline void setBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }
inline int makeTemporary(std::string& name, size_t extensionBytes)
{
    return ::mkstemps(name.data(), static_cast<int>(extensionBytes));
}
inline bool replaceFile(const char* from, const char* to) { return ::rename(from, to) == 0; }
} // namespace detail
#endif

// Why a file was not opened.
enum class ReadRefusal : uint8_t { None, Missing, Unreadable, NotRegular, TooLarge };

// What a refusal says after the file's name, from open's errno where the
// system has the reason: "does not exist", "is not a regular file; not read",
// "is larger than maxBytes bytes, so it is broken; not read" or "cannot be
// read (reason)"; "" for None. maxBytes is the cap the open was given (0:
// none, so no size is named).
inline std::string refusalReason(ReadRefusal why, int openError, uint64_t maxBytes)
{
    switch (why) {
    case ReadRefusal::Missing:
        return "does not exist";
    case ReadRefusal::NotRegular:
        return "is not a regular file; not read";
    case ReadRefusal::TooLarge:
        return (maxBytes == 0 ? std::string("is too large") : "is larger than " + std::to_string(maxBytes) + " bytes") +
               ", so it is broken; not read";
    case ReadRefusal::Unreadable:
        return std::string("cannot be read (") + std::strerror(openError) + ")";
    case ReadRefusal::None:
        break;
    }
    return {};
}

// Opens path (relative to folder, AT_FDCWD for a plain path) by open(2)
// flags with O_NONBLOCK, so a FIFO or a device in its place never blocks,
// then checks the opened descriptor with fstat: anything but a regular file
// (errno EISDIR for a folder, else EINVAL), and one longer than maxBytes
// (0: no cap; errno EFBIG), is refused with one line, into line when given,
// else on standard error. A missing or unopenable file only sets errno and
// why. The descriptor is close-on-exec and blocking again unless flags ask
// for O_NONBLOCK; size is its length. -1 when refused.
inline int openRegularAt(int folder, const char* path, int flags, uint64_t maxBytes = 0,
                         ReadRefusal* why = nullptr, std::string* line = nullptr, uint64_t* size = nullptr,
                         mode_t mode = 0666)
{
    const auto refuse = [&](ReadRefusal kind, int error) {
        if (why)
            *why = kind;
        if (kind == ReadRefusal::NotRegular || kind == ReadRefusal::TooLarge) {
            std::string text = std::string(path ? path : "") + " " + refusalReason(kind, error, maxBytes);
            if (line)
                *line = std::move(text);
            else
                std::fprintf(stderr, "%s\n", text.c_str());
        }
        errno = error;
        return -1;
    };
    if (why)
        *why = ReadRefusal::None;
    if (!path || !*path)
        return refuse(ReadRefusal::Missing, ENOENT);
    const int fd = detail::openat(folder, path, flags, mode);
    if (fd < 0) {
        const int error = errno;
        // A folder opened for writing, or a FIFO without a reader opened for
        // writing alone, fails here: neither is a regular file.
        const bool notRegular = error == EISDIR || error == ENXIO;
        return refuse(error == ENOENT ? ReadRefusal::Missing
                      : notRegular    ? ReadRefusal::NotRegular
                                      : ReadRefusal::Unreadable,
                      error);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return refuse(ReadRefusal::NotRegular, error);
    }
    if (maxBytes != 0 && static_cast<uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return refuse(ReadRefusal::TooLarge, EFBIG);
    }
    if (!(flags & detail::kNonBlocking))
        detail::setBlocking(fd);
    if (size)
        *size = static_cast<uint64_t>(info.st_size);
    return fd;
}

// The whole of a file opened by openRegularAt (same refusals) as bytes or
// text; empty when refused or when a read fails (why: Unreadable). A file
// that shrank while it was read is read as far as it went.
template <typename Container>
std::optional<Container> readRegularAt(int folder, const char* path, uint64_t maxBytes = 0,
                                       ReadRefusal* why = nullptr, std::string* line = nullptr)
{
    uint64_t size = 0;
    const int fd = openRegularAt(folder, path, 0, maxBytes, why, line, &size);
    if (fd < 0)
        return std::nullopt;
    Container data(static_cast<size_t>(size), 0);
    size_t done = 0;
    while (done < data.size()) {
        // In parts of at most 1 GiB: Windows reads an unsigned count.
        const size_t part = data.size() - done < (size_t{1} << 30) ? data.size() - done : size_t{1} << 30;
        const auto got = ::read(fd, data.data() + done, static_cast<unsigned>(part));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            if (why)
                *why = ReadRefusal::Unreadable;
            errno = error;
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    data.resize(done);
    return data;
}

// Writes path whole or not at all through writer(temporaryPath), which
// returns whether it wrote the file (for encoders that take a file name): the
// temporary is made beside path with the same extension, renamed over path
// when the writer succeeded and removed otherwise, so a full disk leaves the
// old file, or none, never a part. A FIFO, a device or a folder in path's
// place is left alone and never opened (errno EINVAL). The new file keeps the
// old one's permissions, else 0644.
template <typename Writer>
bool writeReplacing(const std::string& path, Writer&& writer)
{
    struct stat info {};
    const bool existed = !path.empty() && ::stat(path.c_str(), &info) == 0;
    if (path.empty() || (existed && !S_ISREG(info.st_mode))) {
        errno = path.empty() ? ENOENT : EINVAL;
        return false;
    }
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const std::string extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot) : std::string();
    std::string temporary = path + ".XXXXXX" + extension;
    const int fd = detail::makeTemporary(temporary, extension.size());
    if (fd < 0)
        return false;
#if !defined(_WIN32)
    ::fchmod(fd, existed ? (info.st_mode & 07777) : 0644);
#endif
    ::close(fd);
    if (writer(temporary.c_str()) && detail::replaceFile(temporary.c_str(), path.c_str()))
        return true;
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

} // namespace HostFile
