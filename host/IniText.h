// The line syntax of "Lyrport.ini", shared by the settings and the key
// bindings: '#' starts a comment anywhere, "[name]" opens a section, other
// lines are key = value with the key lower-cased.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvanegs {

// A copy without leading and trailing spaces, tabs, line feeds and carriage
// returns.
std::string trimSpaces(std::string_view text);

std::string toLowerAscii(std::string_view text);

// Calls `visit` with each line of the text, without its line feed, in order
// until it answers false.
void forEachTextLine(std::string_view text, const std::function<bool(std::string_view)>& visit);

// The lower-cased key of a key = value line content.
std::string iniKey(std::string_view content, std::size_t equals);

// One meaningful line of the text: a section header (isHeader, with `section`
// the new section's name) or a key = value line inside `section`. Lines before
// the first header are top-level (a header "[]" also ends the top level).
struct IniLine {
    bool isHeader = false;
    bool topLevel = false;
    const std::string& section;
    std::string key;
    std::string value;
};

// Calls `visit` for every header and key = value line, in order; blank lines,
// comments and lines without '=' are skipped.
void forEachIniLine(std::string_view text, const std::function<void(const IniLine&)>& visit);

// The text up to its first '#', trimmed: how a line is recognised.
std::string iniLineContent(std::string_view line);

// The lower-cased name of a section header line content, or false when the
// content is no header.
bool iniSectionHeader(const std::string& content, std::string& name);

} // namespace kelvanegs
