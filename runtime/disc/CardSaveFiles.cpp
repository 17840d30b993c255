#include "CardSaveFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// How long an ending process waits for a save call on another thread.
constexpr int kExitLockWaitMs = 1000;

// Appended to the saved file's name with the writing process and a count:
// "SAVE.DAT.~lyrsave4242-3". Never a name a card name ends in by chance; the
// process id keeps two runs on one card folder apart.
constexpr std::string_view kTemporaryMarker = ".~lyrsave";
constexpr char kProcessSeparator = '-';

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process that wrote a temporary name, or -1 when the name is none.
long temporaryWriter(std::string_view name)
{
    const size_t marker = name.rfind(kTemporaryMarker);
    if (marker == std::string_view::npos)
        return -1;
    const std::string_view tail = name.substr(marker + kTemporaryMarker.size());
    const size_t separator = tail.find(kProcessSeparator);
    if (separator == std::string_view::npos || !allDigits(tail.substr(0, separator)) ||
        !allDigits(tail.substr(separator + 1)) || separator > 9)
        return -1;
    return std::stol(std::string(tail.substr(0, separator)));
}

bool processGone(long pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

struct LiveTemporaries {
    std::mutex mutex;
    std::set<fs::path> paths;
    uint64_t counter = 0;
};

LiveTemporaries& liveTemporaries()
{
    static LiveTemporaries* live = new LiveTemporaries;
    return *live;
}

// A new, empty temporary file beside the stream's file, open for reading and
// writing; false when none can be made.
bool claimTemporaryFor(CardFileStream& stream, const fs::path& path, HostFd& temporary)
{
    LiveTemporaries& live = liveTemporaries();
    std::lock_guard lock(live.mutex);
    const std::string prefix = std::string(kTemporaryMarker) + std::to_string(::getpid()) + kProcessSeparator;
    for (;;) {
        const std::string name = stream.name + prefix + std::to_string(++live.counter);
        temporary = HostFd(
            ::openat(stream.folder.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!temporary) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        stream.temporaryName = name;
        stream.temporary = path.parent_path() / name;
        live.paths.insert(stream.temporary);
        return true;
    }
}

// Every byte of from into to; a short or failed write (a full disk) fails.
bool copyAll(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
    }
}

void releaseTemporary(const fs::path& temporary)
{
    LiveTemporaries& live = liveTemporaries();
    std::lock_guard lock(live.mutex);
    live.paths.erase(temporary);
}

bool isLive(const fs::path& temporary)
{
    LiveTemporaries& live = liveTemporaries();
    std::lock_guard lock(live.mutex);
    return live.paths.count(temporary) != 0;
}

void dropTemporary(CardFileStream& stream)
{
    ::unlinkat(stream.folder.get(), stream.temporaryName.c_str(), 0);
    releaseTemporary(stream.temporary);
    stream.temporaryName.clear();
    stream.temporary.clear();
}

}  // namespace

bool modeWrites(std::string_view mode)
{
    return !mode.empty() && (mode[0] != 'r' || mode.find('+') != std::string_view::npos);
}

bool isCardTemporaryName(std::string_view name)
{
    return temporaryWriter(name) >= 0;
}

CardFileStream openPlainFile(const fs::path& root, const fs::path& path, const char* mode)
{
    CardFileStream stream;
    stream.folder = beneath::openParent(root, path, stream.name);
    if (!stream.folder)
        return stream;
    HostFd fd = beneath::openFileAt(stream.folder.get(), stream.name, beneath::openFlagsForMode(mode));
    if (!fd || !(stream.file = ::fdopen(fd.get(), mode)))
        return CardFileStream{};
    fd.release();
    stream.writable = modeWrites(mode);
    return stream;
}

CardFileStream openCardFile(const fs::path& root, const fs::path& path, const char* mode)
{
    if (!modeWrites(mode))
        return openPlainFile(root, path, mode);
    CardFileStream stream;
    stream.folder = beneath::openParent(root, path, stream.name);
    if (!stream.folder)
        return stream;
    const int folder = stream.folder.get();
    struct stat original {};
    const bool exists = ::fstatat(folder, stream.name.c_str(), &original, AT_SYMLINK_NOFOLLOW) == 0;
    // A link, a FIFO or a folder is never replaced by a save.
    if (exists && !S_ISREG(original.st_mode))
        return CardFileStream{};
    // The rename would replace a file this process may not write.
    if ((exists && ::faccessat(folder, stream.name.c_str(), W_OK, 0) != 0) || (!exists && mode[0] == 'r'))
        return CardFileStream{};
    HostFd temporary;
    if (!claimTemporaryFor(stream, path, temporary))
        return CardFileStream{};
    if (exists && mode[0] != 'w') {
        const HostFd old = beneath::openFileAt(folder, stream.name, O_RDONLY);
        if (!old || !copyAll(old.get(), temporary.get()) || ::lseek(temporary.get(), 0, SEEK_SET) != 0) {
            dropTemporary(stream);
            return CardFileStream{};
        }
    }
    // The new save keeps the old one's permissions.
    if (exists)
        ::fchmod(temporary.get(), original.st_mode & 07777);
    stream.file = ::fdopen(temporary.get(), mode);
    if (!stream.file) {
        dropTemporary(stream);
        return CardFileStream{};
    }
    temporary.release();
    stream.writable = true;
    return stream;
}

int64_t writeCardFile(CardFileStream& stream, const void* bytes, size_t count)
{
    if (!stream.writable)
        return -1;
    const size_t written = std::fwrite(bytes, 1, count, stream.file);
    if (written < count || std::ferror(stream.file)) {
        std::clearerr(stream.file);
        stream.failed = true;
        return -1;
    }
    return int64_t(written);
}

bool flushCardFile(CardFileStream& stream)
{
    // A flush of every stream (the guest's fflush(0)) that failed has
    // dropped what this one held: only its error indicator tells.
    if (std::fflush(stream.file) != 0 || std::ferror(stream.file))
        stream.failed = true;
    return !stream.failed;
}

bool closeCardFile(CardFileStream& stream, bool discard)
{
    if (!stream.file)
        return false;
    std::FILE* file = stream.file;
    stream.file = nullptr;
    bool written = !stream.failed && std::fflush(file) == 0 && !std::ferror(file);
    // A save only replaces the old file once its bytes are on disk.
    if (!stream.temporaryName.empty())
        written = written && ::fsync(::fileno(file)) == 0;
    // By hand, not by an owning handle: fclose reports the last write's error.
    written = std::fclose(file) == 0 && written;
    if (stream.temporaryName.empty())
        return written;
    if (!written || discard) {
        dropTemporary(stream);
        return written;
    }
    // The temporary may have gone with its folder (a Delete or Format).
    const int folder = stream.folder.get();
    if (!isLive(stream.temporary) ||
        ::renameat(folder, stream.temporaryName.c_str(), folder, stream.name.c_str()) != 0) {
        dropTemporary(stream);
        return false;
    }
    releaseTemporary(stream.temporary);
    stream.temporaryName.clear();
    // The rename is only durable once the folder's entry is on disk too.
    ::fsync(folder);
    return true;
}

void removeStaleCardTemporaries(const fs::path& folder)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        const long writer = temporaryWriter(entry.filename().string());
        if (writer < 0)
            continue;
        // Another run that is still saving keeps its file.
        const bool stale = writer == long(::getpid()) ? !isLive(entry) : processGone(writer);
        std::error_code typeError;
        if (stale && it->is_regular_file(typeError))
            fs::remove(entry, typeError);
    }
}

void removeCardTemporariesIn(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        if (!isCardTemporaryName(entry.filename().string()))
            continue;
        std::error_code removeError;
        fs::remove(entry, removeError);
        releaseTemporary(entry);
    }
}

bool lockBeforeExit(std::mutex& mutex) noexcept
{
    for (int waited = 0;; ++waited) {
        if (mutex.try_lock())
            return true;
        if (waited == kExitLockWaitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
