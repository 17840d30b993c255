// Crash-safe writes to saved files: a file opened for writing is written as a
// temporary file beside it (a copy of the old contents unless the mode empties
// it), flushed to disk and renamed over the original when it is closed. A
// process killed at any moment, or a disk that fills up, leaves the old or the
// new file whole.
#pragma once

#include "BeneathRoot.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

// A file of a card folder as it is open: the stream, the folder that holds
// the file (opened below the card folder without following links), and the
// temporary file it writes when the mode writes (empty for read-only streams).
// Host files outside card folders use it without a temporary.
struct CardFileStream {
    std::FILE* file = nullptr;
    HostFd folder;
    std::string name;
    bool writable = false;
    std::string temporaryName;
    std::filesystem::path temporary;
    // A write or flush failed: the file may be cut short, so it must not
    // replace the saved one.
    bool failed = false;

    explicit operator bool() const { return file != nullptr; }
    // Open on a save: its writes wait in the temporary for the close.
    bool writesSave() const { return file && writable && !temporaryName.empty(); }
};

// True for a C stdio mode that can change the file.
bool modeWrites(std::string_view mode);

// Opens path, which lies below root, with a C stdio mode; only a regular file
// opens. Writing modes open a fresh temporary file beside path; "r+" and "a"
// modes start it as a copy of path ("r+" fails when path is missing, as fopen
// would). The file itself is untouched until close.
CardFileStream openCardFile(const std::filesystem::path& root, const std::filesystem::path& path, const char* mode);

// The same without a temporary: writes go straight to the file.
CardFileStream openPlainFile(const std::filesystem::path& root, const std::filesystem::path& path, const char* mode);

// Writes and flushes. A failure on a stream that writes marks it failed, as
// does an error indicator a flush of every stream left;
// a read-only stream refuses the write and stays as it was. The count
// written, or -1 (the stream's error indicator cleared); a flush of a failed
// stream fails, since what it holds cannot be saved.
int64_t writeCardFile(CardFileStream& stream, const void* bytes, size_t count);
bool flushCardFile(CardFileStream& stream);

// Closes the stream. A written file is synced and renamed over the file it
// replaces; with discard (the file was deleted, or its folder formatted), or
// after any failed write, flush, sync or close, the temporary goes instead.
// False when anything failed: the saved file then holds the old contents.
bool closeCardFile(CardFileStream& stream, bool discard = false);

// Names of the temporary files, which listings and emptiness tests skip.
bool isCardTemporaryName(std::string_view name);

// Removes the temporary files a killed run left below folder, but not those
// of files open now, here or in another running process.
void removeStaleCardTemporaries(const std::filesystem::path& folder);

// Removes the temporary files directly in folder, open ones included (their
// streams then discard at close); used before the folder itself is removed.
void removeCardTemporariesIn(const std::filesystem::path& folder);

// Locks the mutex of open saves for a process that ends without its
// destructors: waits a moment for a call another thread is in, and false
// when it does not end. Locked, it stays locked: nothing uses those saves
// again before the end.
bool lockBeforeExit(std::mutex& mutex) noexcept;
