/*
 * Turns guest device paths into a device kind, a module name or a host file path. The public
 * functions all run split first, which matches the prefix without regard to case and hands back
 * the rest with its case kept. Results come from the text alone, so no file has to exist, and no
 * state is kept between calls.
 */
#include "IopGuestPaths.h"

#include <algorithm>
#include <cctype>

namespace vaxo::iop {

namespace {

struct DevicePrefix {
    std::string_view prefix;
    IopDeviceKind kind;
};

// Tested in this order; a shorter prefix never hides a longer one.
constexpr DevicePrefix kPrefixes[] = {
    {"host0:", IopDeviceKind::Host}, {"host:", IopDeviceKind::Host},         {"cdrom0:", IopDeviceKind::Disc},
    {"cdrom:", IopDeviceKind::Disc}, {"mc0:", IopDeviceKind::MemoryCard}, {"rom0:", IopDeviceKind::Rom},
};

std::string lower(std::string_view text)
{
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The device kind and the part of the path behind the prefix.
IopDeviceKind split(std::string_view path, std::string_view& rest)
{
    // Folding keeps the length, so a prefix size matched on the folded copy also cuts the original
    // path.
    const std::string folded = lower(path);
    for (const DevicePrefix& p : kPrefixes) {
        if (folded.compare(0, p.prefix.size(), p.prefix) == 0) {
            rest = path.substr(p.prefix.size());
            return p.kind;
        }
    }
    rest = path;
    if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        return IopDeviceKind::Native;
    // A path without a colon counts as a disc path, the empty one included; "abc:x" has an unknown
    // prefix and is Invalid.
    return path.find(':') == std::string_view::npos ? IopDeviceKind::Disc : IopDeviceKind::Invalid;
}

}  // namespace

IopDeviceKind iopDeviceKind(std::string_view guestPath)
{
    std::string_view rest;
    return split(guestPath, rest);
}

std::string iopModuleName(std::string_view guestPath)
{
    std::string_view rest;
    if (split(guestPath, rest) == IopDeviceKind::Invalid)
        return {};
    // For "cdrom0:\DIR\ABC.IRX;1" the steps below give "ABC.IRX;1", "ABC.IRX", "abc.irx" and at
    // last "abc".
    std::string name(rest);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (const size_t slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    // A disc path's version suffix (";1") is no part of the name.
    if (const size_t semicolon = name.rfind(';'); semicolon != std::string::npos && semicolon + 1 < name.size() &&
        std::all_of(name.begin() + long(semicolon) + 1, name.end(), [](unsigned char c) { return std::isdigit(c); }))
        name.erase(semicolon);
    name = lower(name);
    // Lower-casing came first so that ".IRX" matches too; a name that is nothing but ".irx" stays
    // whole.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".irx") == 0)
        name.erase(name.size() - 4);
    return name;
}

std::filesystem::path resolveIopHostPath(std::string_view guestPath, const std::filesystem::path& hostFolder)
{
    std::string_view rest;
    if (split(guestPath, rest) != IopDeviceKind::Host || hostFolder.empty())
        return {};
    std::string relative(rest);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // A leading slash would make the path absolute, and operator/ would then drop hostFolder; a
    // path of slashes alone becomes empty.
    relative.erase(0, relative.find_first_not_of('/') == std::string::npos ? relative.size()
                                                                            : relative.find_first_not_of('/'));
    // Normalising folds "a/../b" to "b", so a ".." that survives, as in "../b", climbs above the
    // folder and is refused below.
    const std::filesystem::path normal = std::filesystem::path(relative).lexically_normal();
    if (normal.is_absolute() || normal.has_root_name())
        return {};
    for (const std::filesystem::path& part : normal)
        if (part == "..")
            return {};
    return (hostFolder / normal).lexically_normal();
}

}  // namespace vaxo::iop
