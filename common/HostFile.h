// Host files and paths by UTF-8 name: joining and normalising paths, file-name
// clean-up, whole-file reads and writes, and directory creation and deletion.
// Paths use '/'; absolute paths are normalised lexically.
#pragma once

#include "RegularFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Error;

namespace HostPath {

bool isAbsolute(std::string_view path);
// False for a path the host cannot name (an embedded zero byte); out is then
// empty.
bool canonicalize(std::string& out, std::string_view path);
// An empty folder is no folder: the result is empty, never a path at the
// file-system root, and every function below refuses an empty path.
std::string join(std::string_view folder, std::string_view name);
std::string_view fileNamePart(std::string_view path);
void sanitizeFileName(std::string& name, bool stripSlashes);

} // namespace HostPath

struct HostFileCloser {
    void operator()(std::FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using OwnedHostFile = std::unique_ptr<std::FILE, HostFileCloser>;

namespace HostFile {

std::FILE* open(const char* path, const char* mode, Error* err = nullptr);
OwnedHostFile openOwned(const char* path, const char* mode, Error* err = nullptr);

// openRegularAt for reading (see RegularFile.h), by a UTF-8 name; extraFlags
// may add O_RDWR or O_WRONLY, O_APPEND, O_CREAT and O_TRUNC.
int openForReading(const char* path, uint64_t maxBytes = 0, ReadRefusal* why = nullptr, std::string* line = nullptr,
                   uint64_t* size = nullptr, int extraFlags = 0);
// The same as a stdio stream of any fopen mode ("rb", "r+b", "wb", "a+b"...).
OwnedHostFile openRegularStream(const char* path, const char* mode, uint64_t maxBytes = 0,
                                ReadRefusal* why = nullptr, std::string* line = nullptr);
// The same with no line anywhere: for the writers (the debug dumps) that do
// nothing when their file cannot be opened.
OwnedHostFile openRegularStreamQuietly(const char* path, const char* mode);
// A dump's whole text into a regular file, or nowhere and without a word.
void writeTextQuietly(const char* path, std::string_view text);
// The dump file an environment variable names, written from the start; none,
// and without a word, when the variable is unset or names no regular file.
OwnedHostFile openDumpNamedBy(const char* variable);

// Whole files through openForReading; empty when refused.
std::optional<std::vector<uint8_t>> readAllBytes(const char* path, uint64_t maxBytes = 0,
                                                 ReadRefusal* why = nullptr, std::string* line = nullptr);
std::optional<std::string> readAllText(const char* path, uint64_t maxBytes = 0, ReadRefusal* why = nullptr,
                                       std::string* line = nullptr);
// Written to a temporary beside path and renamed over it, so a failed write
// (a full disk, a FIFO or a folder in its place) leaves the old file, or
// none, never a part; the temporary is removed on failure.
bool writeAllBytes(const char* path, const void* data, size_t size, Error* err = nullptr);
// What a path names (links followed), from one look at it.
enum class EntryKind { Missing, Directory, RegularFile, OtherFile };
EntryKind entryKind(const char* path);
// Anything but a folder: what exists() answers.
inline bool isFile(EntryKind kind)
{
    return kind == EntryKind::RegularFile || kind == EntryKind::OtherFile;
}
bool isDirectory(const char* path);
bool exists(const char* path);
bool createDirectories(const char* path, bool recursive, Error* err = nullptr);
bool ensureDirectory(const char* path, bool recursive, Error* err = nullptr);
bool deleteFile(const char* path, Error* err = nullptr);
// An exclusive lock on an open file, taken without waiting and held until the
// file is closed: false only when another open of the file (in this process
// or another) holds it. Where the file system has no locks it counts as taken.
bool tryLockExclusive(std::FILE* file);
// Cuts an open stream to no bytes in place and puts it back at the start, so
// whoever holds or waits for the same file keeps it (unlike removing it).
bool truncateToEmpty(std::FILE* file);
// Writes all of text to an open descriptor, retrying interrupted and short
// writes; gives up quietly on any other error (used by the console sinks).
void writeAllToDescriptor(int fd, const char* text, size_t length);

} // namespace HostFile
