/*
 * Wraps the C library's file and folder calls behind path cleaning and error reporting. Functions
 * that take a path turn it into a canonical string first, directly or through one another, and an
 * empty string there stands for a path that cannot be used. Whole-file reads and the
 * regular-stream functions go through readRegularAt and openRegularAt with a size limit and a
 * refusal reason, while open calls fopen directly. Whole-file writes go through writeReplacing,
 * and failures there and in the folder and delete calls are reported in an optional Error record.
 */
#include "HostFile.h"

#include "EmuLog.h"
#include "Error.h"
#include "GSLog.h"
#include "StringUtil.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/file.h>
#endif

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <windows.h>
// The Windows C library's mkdir takes no mode.
static int mkdir(const char* path, int) { return ::_mkdir(path); }
#endif

namespace HostPath {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Appends with every separator written as one '/', never two in a row (also
// across the seam between the parts).
void AppendNormalised(std::string& out, std::string_view part)
{
    for (char c : part) {
        if (IsSeparator(c)) {
            if (!out.empty() && out.back() == '/')
                continue;
            out.push_back('/');
        } else {
            out.push_back(c);
        }
    }
}

void TrimTrailingSeparators(std::string& path)
{
    // Stops at one character so that the root "/" survives.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

} // namespace

bool isAbsolute(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

bool canonicalize(std::string& out, std::string_view path)
{
    out.clear();
    // C calls stop at the first zero byte and would act on a shorter name than the one given, so
    // such a path is refused with out left empty.
    if (path.find('\0') != std::string_view::npos) {
        if (EmuLog::maxLevel() > 2)
            EmuLog::writeFmt(3, kLogColourError, "Path contains a zero byte: {}", fmt::string_view(path.data(), path.find('\0')));
        return false;
    }
    // A relative path is passed on as it is: "a/../b" stays, while "/a/../b" becomes "/b". The
    // normalising works on the text alone and does not look up symbolic links.
    if (!isAbsolute(path)) {
        out.assign(path);
        return true;
    }
    out = std::filesystem::path(path).lexically_normal().string();
    return true;
}

std::string join(std::string_view folder, std::string_view name)
{
    std::string result;
    // An empty folder gives an empty result, whatever the name. Past this point result has at
    // least one character, which back() needs.
    if (folder.empty())
        return result;
    AppendNormalised(result, folder);
    TrimTrailingSeparators(result);
    if (result.back() != '/')
        result.push_back('/');
    // The slash is already in place, so one at the start of name is dropped: "a//b/" and "/c/"
    // give "a/b/c".
    AppendNormalised(result, name);
    TrimTrailingSeparators(result);
    return result;
}

std::string_view fileNamePart(std::string_view path)
{
    const size_t last = path.find_last_of("/\\");
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

void sanitizeFileName(std::string& name, bool stripSlashes)
{
    std::string clean;
    clean.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        uint32_t c;
        i += DecodeUtf8(name.data() + i, name.size() - i, &c);
        // Control codes and reserved characters each become one underscore, slashes only on
        // request: "a:b?" gives "a_b_".
        if (c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|' ||
            (stripSlashes && (c == '/' || c == '\\')))
            c = '_';
        StringAppendUtf8(clean, c);
    }
    // Only the last dot is replaced: "a.." becomes "a._".
    if (!clean.empty() && clean.back() == '.')
        clean.back() = '_';
    name = std::move(clean);
}

} // namespace HostPath

namespace HostFile {

namespace {

std::string Canonical(const char* path)
{
    std::string out;
    // canonicalize clears out before it can fail, so its result need not be tested: null and
    // refused paths both come back empty.
    if (path)
        HostPath::canonicalize(out, path);
    return out;
}

struct stat* StatOf(const std::string& path, struct stat* info)
{
    if (path.empty() || ::stat(path.c_str(), info) != 0)
        return nullptr;
    return info;
}

template <typename Container>
std::optional<Container> ReadAll(const char* path, uint64_t maxBytes, ReadRefusal* why, std::string* line)
{
    return readRegularAt<Container>(kCurrentFolder, Canonical(path).c_str(), maxBytes, why, line);
}

int StreamOpenFlags(const char* mode)
{
    // A null or empty mode counts as reading. "w+b" gives O_RDWR, O_CREAT and O_TRUNC; the b has
    // no effect here.
    const std::string_view m = mode ? mode : "";
    const char kind = m.empty() ? 'r' : m.front();
    if (m.find('+') != std::string_view::npos)
        return O_RDWR | (kind == 'w' ? O_CREAT | O_TRUNC : kind == 'a' ? O_CREAT | O_APPEND : 0);
    return kind == 'w' ? O_WRONLY | O_CREAT | O_TRUNC : kind == 'a' ? O_WRONLY | O_CREAT | O_APPEND : O_RDONLY;
}

} // namespace

// An unusable path is reported as ENOENT without calling fopen. The caller must close the stream;
// openOwned puts the same result in an owner.
std::FILE* open(const char* path, const char* mode, Error* err)
{
    const std::string canonical = Canonical(path);
    if (canonical.empty()) {
        Error::assignErrno(err, ENOENT);
        return nullptr;
    }
    std::FILE* file = std::fopen(canonical.c_str(), mode);
    if (!file)
        Error::assignErrno(err, errno);
    return file;
}

OwnedHostFile openOwned(const char* path, const char* mode, Error* err)
{
    return OwnedHostFile(open(path, mode, err));
}

int openForReading(const char* path, uint64_t maxBytes, ReadRefusal* why, std::string* line, uint64_t* size,
                   int extraFlags)
{
    // Bits outside this mask are dropped. The access mode is let through, so openRegularStream can
    // also get a descriptor for writing from here.
    const int flags = extraFlags & (O_ACCMODE | O_APPEND | O_CREAT | O_TRUNC);
    return openRegularAt(kCurrentFolder, Canonical(path).c_str(), flags, maxBytes, why, line, size);
}

OwnedHostFile openRegularStream(const char* path, const char* mode, uint64_t maxBytes, ReadRefusal* why,
                                std::string* line)
{
    const int fd = openForReading(path, maxBytes, why, line, nullptr, StreamOpenFlags(mode));
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        // fdopen takes over the descriptor only when it succeeds, so a failure must close it here.
        // errno is saved because close may change it.
        const int error = errno;
        ::close(fd);
        if (why)
            *why = ReadRefusal::Unreadable;
        errno = error;
    }
    return OwnedHostFile(file);
}

OwnedHostFile openRegularStreamQuietly(const char* path, const char* mode)
{
    // The line that would explain a refusal lands in this local string and is dropped; a null
    // stream is the only sign of failure.
    std::string dropped;
    return openRegularStream(path, mode, 0, nullptr, &dropped);
}

void writeTextQuietly(const char* path, std::string_view text)
{
    if (OwnedHostFile file = openRegularStreamQuietly(path, "w"))
        std::fwrite(text.data(), 1, text.size(), file.get());
}

OwnedHostFile openDumpNamedBy(const char* variable)
{
    const char* path = std::getenv(variable);
    return path ? openRegularStreamQuietly(path, "wb") : nullptr;
}

std::optional<std::vector<uint8_t>> readAllBytes(const char* path, uint64_t maxBytes, ReadRefusal* why,
                                                 std::string* line)
{
    return ReadAll<std::vector<uint8_t>>(path, maxBytes, why, line);
}

std::optional<std::string> readAllText(const char* path, uint64_t maxBytes, ReadRefusal* why, std::string* line)
{
    return ReadAll<std::string>(path, maxBytes, why, line);
}

bool writeAllBytes(const char* path, const void* data, size_t size, Error* err)
{
    const std::string canonical = Canonical(path);
    // A trailing slash names a folder, so there is no file to write.
    if (canonical.empty() || canonical.back() == '/') {
        Error::assignErrno(err, ENOENT);
        return false;
    }
    const bool written = writeReplacing(canonical, [&](const char* temporary) {
        std::FILE* file = std::fopen(temporary, "wb");
        if (!file)
            return false;
        // Size 0 skips fwrite, so data may then be null and the file is written empty.
        const bool whole = size == 0 || std::fwrite(data, 1, size, file) == size;
        // Buffered bytes reach the disk only at close, so its failure counts too.
        const int error = errno;
        const bool closed = std::fclose(file) == 0;
        // fclose may have changed errno; the failed write came first and is the one to report.
        if (!whole)
            errno = error;
        return whole && closed;
    });
    if (!written) {
        // EINVAL from writeReplacing is taken to mean that the target is not a regular file, and
        // gets its own wording.
        if (errno == EINVAL)
            Error::assignText(err, canonical + " is not a regular file; not written");
        else
            Error::assignErrno(err, errno);
    }
    return written;
}

EntryKind entryKind(const char* path)
{
    struct stat info;
    // Whatever makes stat fail counts as Missing, also a parent folder without search permission.
    // stat follows symbolic links, so a link to a folder is a Directory.
    if (!StatOf(Canonical(path), &info))
        return EntryKind::Missing;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Directory;
    return S_ISREG(info.st_mode) ? EntryKind::RegularFile : EntryKind::OtherFile;
}

bool isDirectory(const char* path)
{
    return entryKind(path) == EntryKind::Directory;
}

bool exists(const char* path)
{
    return isFile(entryKind(path));
}

namespace {

// mkdir that accepts an existing directory.
// mkdir, where a folder already there counts as made: 0, or why it failed.
int MakeFolderErrno(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return 0;
    // Saved before StatOf can change errno. If a plain file has this name, the answer stays
    // EEXIST.
    const int error = errno;
    struct stat info;
    return error == EEXIST && StatOf(path, &info) && S_ISDIR(info.st_mode) ? 0 : error;
}

bool MakeOneDirectory(const std::string& path, Error* err)
{
    const int error = MakeFolderErrno(path);
    if (error != 0 && err)
        Error::assignErrnoPrefixed(err, "mkdir() failed: ", error);
    return error == 0;
}

} // namespace

bool createDirectories(const char* path, bool recursive, Error* err)
{
    const std::string canonical = Canonical(path);
    if (canonical.empty()) {
        Error::assignText(err, "Path is empty.");
        return false;
    }
    // The whole path is tried first. ENOENT then points to a missing parent, the one failure that
    // making the parents can cure.
    const int error = MakeFolderErrno(canonical);
    if (error == 0)
        return true;
    if (error != ENOENT || !recursive) {
        if (err)
            Error::assignErrnoPrefixed(err, "mkdir() failed: ", error);
        return false;
    }

    std::string partial;
    size_t i = 0;
    if (canonical.front() == '/') {
        partial.push_back('/');
        i = 1;
    }
    // At each slash the part before it is made: "/a/b/c" makes "/a", then "/a/b", and the full
    // path after the loop. Folders already there count as made, so the walk can start at the top.
    for (; i < canonical.size(); i++) {
        const char c = canonical[i];
        if (c == '/') {
            if (!MakeOneDirectory(partial, err))
                return false;
        }
        partial.push_back(c);
    }
    // After a trailing slash the last folder was already made inside the loop.
    if (partial.back() != '/')
        return MakeOneDirectory(partial, err);
    return true;
}

bool ensureDirectory(const char* path, bool recursive, Error* err)
{
    return isDirectory(path) || createDirectories(path, recursive, err);
}

bool deleteFile(const char* path, Error* err)
{
    if (!path || !*path) {
        Error::assignText(err, "Path is empty.");
        return false;
    }
    const std::string canonical = Canonical(path);
    struct stat info;
    // A folder gets the same answer as a missing file, and unlink is not tried on it.
    if (!StatOf(canonical, &info) || S_ISDIR(info.st_mode)) {
        Error::assignText(err, "File does not exist.");
        return false;
    }
    if (::unlink(canonical.c_str()) != 0) {
        if (err)
            Error::assignErrnoPrefixed(err, "unlink() failed: ", errno);
        return false;
    }
    return true;
}

// Does not wait. False means that another holder has the lock; other failures, such as a file
// system without lock support, give true, so true does not prove that a lock is held.
bool tryLockExclusive(std::FILE* file)
{
#if defined(_WIN32)
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    OVERLAPPED whole{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return true;
    return ::GetLastError() != ERROR_LOCK_VIOLATION;
#else
    return ::flock(::fileno(file), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
#endif
}

bool truncateToEmpty(std::FILE* file)
{
    // Flushed first, or text still in the buffer would reach the file after the cut. The seek at
    // the end matters too: a write at the old offset could leave a gap before the new data.
    if (std::fflush(file) != 0)
        return false;
#if defined(_WIN32)
    const bool cut = ::_chsize_s(::_fileno(file), 0) == 0;
#else
    const bool cut = ::ftruncate(::fileno(file), 0) == 0;
#endif
    return cut && std::fseek(file, 0, SEEK_SET) == 0;
}

void writeAllToDescriptor(int fd, const char* text, size_t length)
{
    while (length > 0) {
        // write may take less than asked: if 4 of 10 bytes go out, the loop sends the other 6. A
        // call interrupted by a signal is repeated; another error ends the function without a
        // report.
        const ssize_t written = ::write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

} // namespace HostFile
