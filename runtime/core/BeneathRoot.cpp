/*
 * Opens, lists, creates and removes entries below a root folder, working from open descriptors
 * instead of resolving the full path again. relativeBelow first reduces the path by text alone,
 * openFolderBelow then opens the folders under the root, and the last name is handled by itself in
 * the folder openParent returns. HostFd owns the descriptors in between, and errors travel in
 * errno beside an empty HostFd or false. Two process-wide flags choose between openat2 and the
 * walk. openRegularFile and openRegularStream take a path without any root.
 */
#include "BeneathRoot.h"

#include "common/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace fs = std::filesystem;

HostFd& HostFd::operator=(HostFd&& other) noexcept
{
    // Without this test a self-move would close the descriptor and be left with -1.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// Hands the descriptor to the caller, who must close it; this object is left empty, so its
// destructor closes nothing.
int HostFd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void HostFd::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

namespace beneath {

namespace {

std::atomic<bool> walkOnly{false};
// Set once the kernel answers ENOSYS and never cleared, so later calls go straight to the walk.
// EPERM is not remembered, and openat2 is tried again next time.
std::atomic<bool> openat2Missing{false};

HostFd failWith(int error)
{
    errno = error;
    return HostFd();
}

// An empty root means the current folder. A folder that may be searched but not read refuses
// O_RDONLY with EACCES; O_PATH still gives a descriptor to resolve names against.
HostFd openRoot(const fs::path& root)
{
    HostFd fd(::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd && errno == EACCES)
        fd = HostFd(::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd;
}

// Examines the entry itself, not a link's target. False also covers an entry that cannot be
// examined, so callers still have to handle a missing one.
bool refusedLink(int folder, const std::string& name)
{
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
        errno = ELOOP;
        return true;
    }
    return false;
}

// A folder below an open root by a relative path without "..".
HostFd openFolderBelow(int rootFd, const fs::path& relative)
{
    // The duplicate can be owned and closed apart from rootFd.
    if (relative.empty())
        return HostFd(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (!walkOnly.load() && !openat2Missing.load()) {
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
        if (fd >= 0)
            return HostFd(int(fd));
        // Older kernels, and sandboxes that filter the call, take the walk.
        if (errno != ENOSYS && errno != EPERM)
            return HostFd();
        if (errno == ENOSYS)
            openat2Missing.store(true);
    }
    HostFd current(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    for (const fs::path& part : relative) {
        if (!current)
            return current;
        if (part.empty() || part == ".")
            continue;
        // relativeBelow already refuses such paths; the walk checks again because openat would
        // step up to the parent.
        if (part == "..")
            return failWith(EXDEV);
        // O_PATH needs only search permission; the status says what it is.
        HostFd next(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // A link answers ENOTDIR here; openat2 calls it ELOOP.
            if (errno == ENOTDIR)
                refusedLink(current.get(), part.string());
            return HostFd();
        }
        current = std::move(next);
    }
    // The last folder opened for reading, for listings and syncs.
    HostFd readable(::openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that allows search but not reading comes back as the O_PATH descriptor, which still
    // serves as a base for openat and fstatat.
    return readable ? std::move(readable) : std::move(current);
}

// A FIFO opened without O_NONBLOCK waits for its other end, and the game
// thread with it.
// The guest probes names freely: a refusal is told by errno, never a line.
HostFd openRegularAt(int folder, const char* name, int flags, mode_t mode)
{
    std::string quiet;
    return HostFd(HostFile::openRegularAt(folder, name, flags, 0, nullptr, &quiet, nullptr, mode));
}

std::FILE* streamOn(HostFd fd, const char* mode)
{
    if (!fd)
        return nullptr;
    // fdopen takes the descriptor over only when it succeeds, so the release waits for the test;
    // on failure fd still closes it.
    std::FILE* stream = ::fdopen(fd.get(), mode);
    if (stream)
        fd.release();
    return stream;
}

}  // namespace

// Works on text and touches no file. With root "/a/b", "/a/b/c/../d" gives "d", "/a/b" gives an
// empty path, and "/a/x" becomes "../x" and is refused. A relative path against an absolute root
// has no relation to it and is refused too.
bool relativeBelow(const fs::path& root, const fs::path& path, fs::path& relative)
{
    relative.clear();
    const fs::path normalRoot = root.lexically_normal(), normalPath = path.lexically_normal();
    fs::path below = normalPath.lexically_relative(normalRoot);
    if (below.empty())
        return false;
    for (const fs::path& part : below)
        if (part == "..")
            return false;
    if (below != ".")
        relative = std::move(below);
    return true;
}

HostFd openFolder(const fs::path& root, const fs::path& path)
{
    fs::path relative;
    if (!relativeBelow(root, path, relative))
        return failWith(EXDEV);
    const HostFd rootFd = openRoot(root);
    if (!rootFd)
        return HostFd();
    return openFolderBelow(rootFd.get(), relative);
}

HostFd openParent(const fs::path& root, const fs::path& path, std::string& name)
{
    name.clear();
    fs::path relative;
    if (!relativeBelow(root, path, relative))
        return failWith(EXDEV);
    if (relative.empty())
        return failWith(EISDIR);
    // "A/B/" names B: a trailing separator leaves an empty last part.
    fs::path last = relative.filename();
    fs::path parent = relative.parent_path();
    // For "A/B/" the parent path is "A/B", so one more step up gives "B" in "A".
    if (last.empty()) {
        last = parent.filename();
        parent = parent.parent_path();
    }
    const HostFd rootFd = openRoot(root);
    if (!rootFd)
        return HostFd();
    HostFd folder = openFolderBelow(rootFd.get(), parent);
    // Filled only on success; after a failure name is empty.
    if (folder)
        name = last.string();
    return folder;
}

HostFd openFileAt(int folder, const std::string& name, int flags, mode_t mode)
{
    return openRegularAt(folder, name.c_str(), flags | O_NOFOLLOW, mode);
}

HostFd openRegularFile(const fs::path& path, int flags, mode_t mode)
{
    return openRegularAt(AT_FDCWD, path.c_str(), flags, mode);
}

std::FILE* openRegularStream(const fs::path& path, const char* mode)
{
    return streamOn(openRegularFile(path, openFlagsForMode(mode)), mode);
}

HostFd openFile(const fs::path& root, const fs::path& path, int flags, mode_t mode)
{
    std::string name;
    const HostFd folder = openParent(root, path, name);
    if (!folder)
        return HostFd();
    return openFileAt(folder.get(), name, flags, mode);
}

// "r+b" gives O_RDWR, "wb" gives O_WRONLY with O_CREAT and O_TRUNC, and "a+b" gives O_RDWR with
// O_CREAT and O_APPEND. A first letter other than r or w is taken as append.
int openFlagsForMode(std::string_view mode)
{
    const bool plus = mode.find('+') != std::string_view::npos;
    const int access = plus ? O_RDWR : (!mode.empty() && mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    if (mode.empty() || mode[0] == 'r')
        return access;
    if (mode[0] == 'w')
        return access | O_CREAT | O_TRUNC;
    return access | O_CREAT | O_APPEND;
}

bool statEntry(const fs::path& root, const fs::path& path, struct stat& out)
{
    fs::path relative;
    if (!relativeBelow(root, path, relative)) {
        errno = EXDEV;
        return false;
    }
    // openParent refuses the root itself with EISDIR, so its status is read from its own
    // descriptor.
    if (relative.empty()) {
        const HostFd folder = openRoot(root);
        return folder && ::fstat(folder.get(), &out) == 0;
    }
    std::string name;
    const HostFd folder = openParent(root, path, name);
    if (!folder || ::fstatat(folder.get(), name.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(out.st_mode)) {
        errno = ELOOP;
        return false;
    }
    return true;
}

bool makeFolder(const fs::path& root, const fs::path& path)
{
    std::string name;
    const HostFd folder = openParent(root, path, name);
    // Missing parents are not created, and the umask applies to the 0777.
    return folder && ::mkdirat(folder.get(), name.c_str(), 0777) == 0;
}

bool removeEntry(const fs::path& root, const fs::path& path)
{
    std::string name;
    const HostFd folder = openParent(root, path, name);
    if (!folder || refusedLink(folder.get(), name))
        return false;
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // unlinkat needs AT_REMOVEDIR for a folder and fails with it on a file, hence the status read
    // above. The kernel refuses a folder that still has entries.
    return ::unlinkat(folder.get(), name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

bool listFolder(const fs::path& root, const fs::path& path, std::vector<FolderEntry>& out)
{
    out.clear();
    HostFd folder = openFolder(root, path);
    if (!folder)
        return false;
    DIR* listing = ::fdopendir(folder.get());
    if (!listing)
        return false;
    // The listing owns the descriptor now and closedir closes it. Releasing before the test would
    // leak it when fdopendir fails.
    folder.release();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry found{name, {}};
        // An entry that vanished since readdir is skipped and does not fail the listing.
        if (::fstatat(::dirfd(listing), name.c_str(), &found.status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(found.status.st_mode) || S_ISDIR(found.status.st_mode))
            out.push_back(std::move(found));
    }
    ::closedir(listing);
    return true;
}

// Applies to the whole process. Switching it off does not clear openat2Missing, so the walk stays
// in use where the kernel lacks the call.
void useComponentWalkOnly(bool only)
{
    walkOnly.store(only);
}

}  // namespace beneath
