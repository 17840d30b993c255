// "Lyrport.ini" on disk: read whole and bounded, and replaced only by a fully
// written copy.
#pragma once

#include <cstddef>
#include <string>

namespace kelvanegs {

// More than this is no settings file; it is read as if it were unreadable.
inline constexpr std::size_t kMaxIniFileBytes = 4u << 20;

enum class IniReadResult {
    Read,        // `text` holds the whole file
    Missing,     // no file at that path
    Unreadable,  // a folder, not readable, too large, or a read error
};

// `unreadable`, when given, gets "cannot be read (reason)" for a file that is
// there and regular but could not be opened or read (what no other line says).
IniReadResult readIniFile(const std::string& path, std::string& text, std::string* unreadable = nullptr);

// Writes `text` to a new file beside `path`, flushes it to disk and renames it
// over `path`. On any failure the file at `path` is untouched and the
// temporary file is removed.
bool replaceFileContents(const std::string& path, const std::string& text);

} // namespace kelvanegs
