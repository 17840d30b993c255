#include "CardSaveFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <mutex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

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

// A new, empty temporary file beside path; empty when none can be made.
fs::path claimTemporaryFor(const fs::path& path)
{
    LiveTemporaries& live = liveTemporaries();
    std::lock_guard lock(live.mutex);
    const std::string prefix = std::string(kTemporaryMarker) + std::to_string(::getpid()) + kProcessSeparator;
    for (;;) {
        fs::path candidate = path;
        candidate += prefix + std::to_string(++live.counter);
        const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        ::close(fd);
        live.paths.insert(candidate);
        return candidate;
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

// The rename is only durable once the folder's entry is on disk too.
void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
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

CardFileStream openCardFile(const fs::path& path, const char* mode)
{
    CardFileStream stream;
    if (!modeWrites(mode)) {
        stream.file = std::fopen(path.c_str(), mode);
        return stream;
    }
    std::error_code ec;
    const fs::file_status original = fs::status(path, ec);
    const bool exists = fs::exists(original);
    // The rename would replace a file this process may not write.
    if ((exists && ::access(path.c_str(), W_OK) != 0) || (!exists && mode[0] == 'r'))
        return stream;
    const fs::path temporary = claimTemporaryFor(path);
    if (temporary.empty())
        return stream;
    auto fail = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        releaseTemporary(temporary);
        return CardFileStream{};
    };
    if (exists && mode[0] != 'w') {
        if (!fs::copy_file(path, temporary, fs::copy_options::overwrite_existing, ec) || ec)
            return fail();
    }
    stream.file = std::fopen(temporary.c_str(), mode);
    if (!stream.file)
        return fail();
    // The new save keeps the old one's permissions.
    if (exists)
        fs::permissions(temporary, original.permissions(), ec);
    stream.temporary = temporary;
    return stream;
}

bool closeCardFile(CardFileStream& stream, const fs::path& path, bool discard)
{
    if (!stream.file)
        return false;
    std::FILE* file = stream.file;
    stream.file = nullptr;
    if (stream.temporary.empty())
        return std::fclose(file) == 0;
    const fs::path temporary = std::move(stream.temporary);
    stream.temporary.clear();
    bool written = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    written = std::fclose(file) == 0 && written;
    std::error_code ec;
    if (!written || discard) {
        fs::remove(temporary, ec);
        releaseTemporary(temporary);
        return written;
    }
    // The temporary may have gone with its folder (a Delete or Format).
    if (!isLive(temporary) || ::rename(temporary.c_str(), path.c_str()) != 0) {
        fs::remove(temporary, ec);
        releaseTemporary(temporary);
        return false;
    }
    releaseTemporary(temporary);
    syncFolder(path.parent_path());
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
