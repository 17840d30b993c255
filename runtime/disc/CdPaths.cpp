// Guest disc paths as the CD functions see them, and the keys of loose files.
#include "CdFiles.h"

#include "HostPaths.h"
#include "stubs/GuestPaths.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

bool allDigits(std::string_view text)
{
    // Empty text is refused, so a name that ends in a bare semicolon keeps it.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Looks at the first semicolon only, and cuts there if nothing but digits follows: "A.BIN;1"
// becomes "A.BIN", while "A;B;1" stays whole.
std::string cutVersionSuffix(std::string text)
{
    if (const size_t semicolon = text.find(';'); semicolon != std::string::npos)
        if (allDigits(std::string_view(text).substr(semicolon + 1)))
            text.resize(semicolon);
    return text;
}

// "track01" -> "track1", "0100" -> "100", "0" stays.
std::string dropLeadingZerosOfNumbers(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            out += name[i++];
            continue;
        }
        size_t end = i;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
            ++end;
        size_t firstKept = i;
        // Stops one short of the end of the run, so a run of zeros keeps its last one: "000" gives
        // "0".
        while (firstKept + 1 < end && name[firstKept] == '0')
            ++firstKept;
        out.append(name, firstKept, end - firstKept);
        i = end;
    }
    return out;
}

}  // namespace

std::string normalizeCdPath(std::string_view input)
{
    std::string text(input);
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::string lower = toLowerCopy(text.substr(0, 7));
    if (lower.rfind("cdrom0:", 0) == 0)
        text.erase(0, 7);
    else if (lower.rfind("cdrom:", 0) == 0)
        text.erase(0, 6);
    const size_t firstNonSlash = text.find_first_not_of('/');
    text.erase(0, firstNonSlash == std::string::npos ? text.size() : firstNonSlash);
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto begin = std::find_if_not(text.begin(), text.end(), space);
    text.erase(text.begin(), begin);
    while (!text.empty() && space(text.back()))
        text.pop_back();
    // The suffix goes last because a trailing blank, as in "A.BIN;1 ", would fail the digit test.
    return cutVersionSuffix(std::move(text));
}

std::string cdLoosePathKeyFromRelative(const std::filesystem::path& relative)
{
    const std::string normal = normalizeCdPath(relative.generic_string());
    if (normal.empty())
        throw std::runtime_error("cdLoosePathKeyFromRelative: normalized path is empty");
    const size_t slash = normal.rfind('/');
    // Folder names are only lowered and keep their zeros: "DATA01/Track01.PSS" gives
    // "data01/track1.pss".
    const std::string parent = slash == std::string::npos ? std::string() : toLowerCopy(normal.substr(0, slash));
    std::string name = slash == std::string::npos ? normal : normal.substr(slash + 1);
    std::replace(name.begin(), name.end(), '\\', '/');
    // The suffix is cut again on the name alone. With a semicolon in a folder name, as in
    // "D;X/A.BIN;1", normalizeCdPath tests "X/A.BIN;1", finds more than digits and leaves the
    // version in place.
    name = dropLeadingZerosOfNumbers(toLowerCopy(cutVersionSuffix(name)));
    return parent.empty() ? name : parent + "/" + name;
}

// The configured disc folder comes first, then the folder of the program, then the current
// directory. The error code form keeps a failing current directory from throwing; "." stands in
// for it.
std::filesystem::path looseCdRoot()
{
    const HostPaths& paths = getHostPaths();
    if (!paths.cdRoot.empty())
        return paths.cdRoot;
    if (!paths.elfDirectory.empty())
        return paths.elfDirectory;
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : current.lexically_normal();
}
