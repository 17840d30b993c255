/*
 * Splits settings text into lines and hands each section header and each key with its value to a
 * visitor. A line first loses its comment and outer blanks, then is tried as a header, then as a
 * key and value. The only state carried from line to line is the current section, held for one
 * pass.
 */
#include "IniText.h"

namespace kelvanegs {

namespace {

// Counting '\r' as a blank lets files with CRLF line ends read the same as others.
bool isIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

std::string trimSpaces(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isIniSpace(text[begin]))
        ++begin;
    while (end > begin && isIniSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string toLowerAscii(std::string_view text)
{
    std::string lower(text);
    // Only A to Z change, so the result does not depend on the locale and UTF-8 bytes stay intact.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string iniLineContent(std::string_view line)
{
    const std::size_t comment = line.find('#');
    // A '#' cuts the line wherever it stands, even inside a value: "a = b#c" gives "b".
    if (comment != std::string_view::npos)
        line = line.substr(0, comment);
    return trimSpaces(line);
}

bool iniSectionHeader(const std::string& content, std::string& name)
{
    // The size test also keeps front() and back() off an empty string. "[]" passes and has an
    // empty name.
    if (content.size() < 2 || content.front() != '[' || content.back() != ']')
        return false;
    name = toLowerAscii(trimSpaces(std::string_view(content).substr(1, content.size() - 2)));
    return true;
}

void forEachTextLine(std::string_view text, const std::function<bool(std::string_view)>& visit)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (!visit(text.substr(start, end - start)))
            return;
        // After a last line without a newline this lands past the end and stops the loop; a final
        // newline adds no empty line.
        start = end + 1;
    }
}

std::string iniKey(std::string_view content, std::size_t equals)
{
    return toLowerAscii(trimSpaces(content.substr(0, equals)));
}

void forEachIniLine(std::string_view text, const std::function<void(const IniLine&)>& visit)
{
    std::string section;
    bool topLevel = true;
    forEachTextLine(text, [&](std::string_view line) {
        const std::string content = iniLineContent(line);
        if (content.empty())
            return true;
        std::string name;
        if (iniSectionHeader(content, name)) {
            section = std::move(name);
            // Never set back, so keys under "[]" still differ from those before any header.
            topLevel = false;
            visit(IniLine{true, false, section, {}, {}});
            return true;
        }
        // The first '=' splits the line, so a value may contain more of them. Lines without one
        // are skipped silently.
        const std::size_t equals = content.find('=');
        if (equals != std::string::npos)
            visit(IniLine{false, topLevel, section, iniKey(content, equals),
                          trimSpaces(std::string_view(content).substr(equals + 1))});
        return true;
    });
}

} // namespace kelvanegs
