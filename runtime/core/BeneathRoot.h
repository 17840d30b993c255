// Host files and folders below a folder that guest text names. Every component
// below the folder is taken without following a symbolic link (openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS where the kernel has it, else openat
// with O_NOFOLLOW one component at a time), so a link planted in a save or
// disc folder never leads outside it; the folder itself is taken as configured.
// Files open with O_NONBLOCK and must be regular, so a FIFO or a device in
// their place never blocks the game thread.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// An owned file descriptor.
class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    ~HostFd() { reset(); }
    HostFd(HostFd&& other) noexcept : fd_(other.release()) {}
    HostFd& operator=(HostFd&& other) noexcept;
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;

    int get() const { return fd_; }
    int release();
    void reset();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

namespace beneath {

// path below root as a relative path ("" for root itself); false when path
// does not lie lexically below root.
bool relativeBelow(const std::filesystem::path& root, const std::filesystem::path& path,
                   std::filesystem::path& relative);

// Every function below takes the full host path and the folder it must lie
// below, and fails with errno set: ELOOP for a link on the way, ENOENT and
// ENOTDIR as open(2) gives them, EXDEV for a path outside root, EINVAL for a
// file that is not a regular one.

// A folder (root itself for path == root), opened for reading.
HostFd openFolder(const std::filesystem::path& root, const std::filesystem::path& path);
// The folder that holds path (not root itself), and path's last name.
HostFd openParent(const std::filesystem::path& root, const std::filesystem::path& path, std::string& name);
// A regular file by open(2) flags; O_NOFOLLOW and O_CLOEXEC are added.
HostFd openFile(const std::filesystem::path& root, const std::filesystem::path& path, int flags, mode_t mode = 0666);
// The same for one name of an open folder.
HostFd openFileAt(int folder, const std::string& name, int flags, mode_t mode = 0666);
// The entry's own status; a link is refused (ELOOP), not reported.
bool statEntry(const std::filesystem::path& root, const std::filesystem::path& path, struct stat& out);
// One folder level.
bool makeFolder(const std::filesystem::path& root, const std::filesystem::path& path);
// A file, or an empty folder; never a link's target.
bool removeEntry(const std::filesystem::path& root, const std::filesystem::path& path);

struct FolderEntry {
    std::string name;
    struct stat status;
};
// The files and folders of a folder by their own status; links and every
// other kind of entry are left out, as are "." and "..".
bool listFolder(const std::filesystem::path& root, const std::filesystem::path& path, std::vector<FolderEntry>& out);

// A regular file by a path the user gave (a setting or a command-line
// argument, not guest text), links followed; O_NONBLOCK while it opens.
HostFd openRegularFile(const std::filesystem::path& path, int flags = 0, mode_t mode = 0666);
std::FILE* openRegularStream(const std::filesystem::path& path, const char* mode);

// open(2) flags of a C stdio mode ("rb", "r+b", "wb", "w+b", "ab", "a+b").
int openFlagsForMode(std::string_view mode);

// Tests: resolve one component at a time even where openat2 exists.
void useComponentWalkOnly(bool walkOnly);

}  // namespace beneath
