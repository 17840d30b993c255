#include "HostFile.h"

#include "EmuLog.h"
#include "Error.h"
#include "GSLog.h"
#include "StringUtil.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#if defined(_WIN32)
#include <direct.h>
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
    if (path.find('\0') != std::string_view::npos) {
        if (EmuLog::maxLevel() > 2)
            EmuLog::writeFmt(3, kLogColourError, "Path contains a zero byte: {}", fmt::string_view(path.data(), path.find('\0')));
        return false;
    }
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
    if (folder.empty())
        return result;
    AppendNormalised(result, folder);
    TrimTrailingSeparators(result);
    if (result.back() != '/')
        result.push_back('/');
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
        if (c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|' ||
            (stripSlashes && (c == '/' || c == '\\')))
            c = '_';
        StringAppendUtf8(clean, c);
    }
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
std::optional<Container> ReadAll(const char* path)
{
    OwnedHostFile file = openOwned(path, "rb");
    if (!file)
        return std::nullopt;
    std::FILE* fp = file.get();
    // A directory opens fine but reports nonsense sizes.
    struct stat info;
    if (::fstat(::fileno(fp), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const long start = std::ftell(fp);
    if (start < 0 || std::fseek(fp, 0, SEEK_END) != 0)
        return std::nullopt;
    const long size = std::ftell(fp);
    if (size < 0 || std::fseek(fp, 0, SEEK_SET) != 0)
        return std::nullopt;
    Container data(static_cast<size_t>(size), 0);
    if (size > 0 && std::fread(data.data(), 1, data.size(), fp) != data.size())
        return std::nullopt;
    return data;
}

} // namespace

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

std::optional<std::vector<uint8_t>> readAllBytes(const char* path)
{
    return ReadAll<std::vector<uint8_t>>(path);
}

std::optional<std::string> readAllText(const char* path)
{
    return ReadAll<std::string>(path);
}

bool writeAllBytes(const char* path, const void* data, size_t size)
{
    std::FILE* file = open(path, "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Buffered bytes reach the disk only at close, so its failure counts too.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

bool isDirectory(const char* path)
{
    struct stat info;
    return StatOf(Canonical(path), &info) && S_ISDIR(info.st_mode);
}

bool exists(const char* path)
{
    struct stat info;
    return StatOf(Canonical(path), &info) && !S_ISDIR(info.st_mode);
}

namespace {

// mkdir that accepts an existing directory.
bool MakeOneDirectory(const std::string& path, Error* err)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    const int error = errno;
    struct stat info;
    if (error == EEXIST && StatOf(path, &info) && S_ISDIR(info.st_mode))
        return true;
    if (err)
        Error::assignErrnoPrefixed(err, "mkdir() failed: ", error);
    return false;
}

} // namespace

bool createDirectories(const char* path, bool recursive, Error* err)
{
    const std::string canonical = Canonical(path);
    if (canonical.empty()) {
        Error::assignText(err, "Path is empty.");
        return false;
    }
    if (::mkdir(canonical.c_str(), 0777) == 0)
        return true;
    const int error = errno;
    if (error != ENOENT || !recursive) {
        struct stat info;
        if (error == EEXIST && StatOf(canonical, &info) && S_ISDIR(info.st_mode))
            return true;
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
    for (; i < canonical.size(); i++) {
        const char c = canonical[i];
        if (c == '/') {
            if (!MakeOneDirectory(partial, err))
                return false;
        }
        partial.push_back(c);
    }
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

void writeAllToDescriptor(int fd, const char* text, size_t length)
{
    while (length > 0) {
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
