// Crash-safe writes to saved files: a file opened for writing is written as a
// temporary file beside it (a copy of the old contents unless the mode empties
// it), flushed to disk and renamed over the original when it is closed. A
// process killed at any moment leaves the old or the new file whole.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

// A file of a card folder as it is open: the stream, and the temporary file
// it writes when the mode writes (empty for read-only streams).
struct CardFileStream {
    std::FILE* file = nullptr;
    std::filesystem::path temporary;

    explicit operator bool() const { return file != nullptr; }
};

// True for a C stdio mode that can change the file.
bool modeWrites(std::string_view mode);

// Opens path with a C stdio mode. Writing modes open a fresh temporary file
// beside path; "r+" and "a" modes start it as a copy of path ("r+" fails when
// path is missing, as fopen would). The file itself is untouched until close.
CardFileStream openCardFile(const std::filesystem::path& path, const char* mode);

// Closes the stream. A written file is synced and renamed over path; with
// discard (the file was deleted, or its folder formatted) the temporary goes
// instead. False when the close or the replacement failed: path then holds
// the old contents.
bool closeCardFile(CardFileStream& stream, const std::filesystem::path& path, bool discard = false);

// Names of the temporary files, which listings and emptiness tests skip.
bool isCardTemporaryName(std::string_view name);

// Removes the temporary files a killed run left below folder, but not those
// of files open now, here or in another running process.
void removeStaleCardTemporaries(const std::filesystem::path& folder);

// Removes the temporary files directly in folder, open ones included (their
// streams then discard at close); used before the folder itself is removed.
void removeCardTemporariesIn(const std::filesystem::path& folder);
