#include "IniFile.h"

#include "common/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelvanegs {

namespace {

constexpr mode_t kNewFileMode = 0644;

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

IniReadResult readIniFile(const std::string& path, std::string& text, std::string* unreadable)
{
    text.clear();
    if (path.empty())
        return IniReadResult::Missing;
    // Only a regular file: a folder, a pipe or a device in its place could
    // fail, block or never end; it is said once and the defaults hold.
    HostFile::ReadRefusal why;
    std::optional<std::string> read =
        HostFile::readRegularAt<std::string>(AT_FDCWD, path.c_str(), kMaxIniFileBytes, &why);
    if (!read) {
        if (unreadable && why == HostFile::ReadRefusal::Unreadable)
            *unreadable = HostFile::refusalReason(why, errno, kMaxIniFileBytes);
        return why == HostFile::ReadRefusal::Missing ? IniReadResult::Missing : IniReadResult::Unreadable;
    }
    text = std::move(*read);
    return IniReadResult::Read;
}

bool replaceFileContents(const std::string& path, const std::string& text)
{
    if (path.empty() || path.back() == '/')
        return false;
    // A file the player made read-only stays as it is.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return false;
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // The new file keeps the old one's permissions.
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : kNewFileMode;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace kelvanegs
