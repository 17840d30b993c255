/*
 * Splits a guest file name into a device and a relative path, then derives either a module name or
 * a host path from the result. translateGuestPath does the splitting for both uses.
 * resolveHostFilePath picks the device's folder, normalizes the relative part, refuses it if it
 * would leave that folder, and only then joins the two. The work is on text alone, and no state is
 * kept between calls.
 */
#include "GuestPaths.h"

#include "HostPaths.h"
#include "GuestMemory.h"
#include "StubAbi.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace {

// The prefix must be lower case and include its colon, since it is compared with a lower-cased
// path; device is the name reported to callers.
struct DevicePrefix {
    std::string_view prefix;
    GuestDeviceKind kind;
    std::string_view device;
};

// Tried in this order: "host0:" before "host:", "cdrom0:" before "cdrom:".
constexpr DevicePrefix kDevicePrefixes[] = {
    {"host0:", GuestDeviceKind::Host, "host0"},     {"host:", GuestDeviceKind::Host, "host"},
    {"cdrom0:", GuestDeviceKind::Disc, "cdrom0"},   {"cdrom:", GuestDeviceKind::Disc, "cdrom"},
    {"mc0:", GuestDeviceKind::MemoryCard, "mc0"}, {"rom0:", GuestDeviceKind::Rom, "rom0"},
};

constexpr std::string_view kDefaultDiscDevice = "cdrom0";
constexpr std::string_view kModuleSuffix = ".irx";

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Backslashes become slashes, leading slashes go, and an ISO 9660 version
// (";" and digits only, after the last semicolon) is cut.
std::string normalizeRest(std::string rest)
{
    // Backslashes are converted first so that leading ones are stripped too: "\MODULES\PAD.IRX;1"
    // ends as "MODULES/PAD.IRX".
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // For an empty or all-slash text the search returns npos, which min turns into the full
    // length, leaving an empty string.
    rest.erase(0, std::min(rest.find_first_not_of('/'), rest.size()));
    // A bare trailing semicolon is no version, so "A.BIN;" stays as it is, and so does "A.BIN;1a".
    if (const size_t semicolon = rest.rfind(';'); semicolon != std::string::npos && semicolon + 1 < rest.size()) {
        const bool digits = std::all_of(rest.begin() + long(semicolon) + 1, rest.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        if (digits)
            rest.resize(semicolon);
    }
    return rest;
}

// A leading drive ("C:x", "C:/x") is a root name where such paths mean
// something; it is refused here too, so a name behaves alike on every host.
bool startsWithDrive(std::string_view text)
{
    return text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':';
}

bool isRefusedRelative(const fs::path& relative)
{
    if (startsWithDrive(relative.generic_string()))
        return true;
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        return true;
    // Expects a normalized path: "a/../b" has already become "b" and passes, while "../x" still
    // holds its ".." and is refused.
    return std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; });
}

}  // namespace

HostPathRecord currentHostPathRecord()
{
    const HostPaths& paths = getHostPaths();
    return {paths.hostRoot, paths.cdRoot, paths.memcardRoot};
}

std::string toLowerCopy(std::string_view text)
{
    std::string out(text);
    // tolower is undefined for negative values, hence the cast of bytes above 0x7F.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

TranslatedGuestPath translateGuestPath(std::string_view path)
{
    if (path.empty())
        return {GuestDeviceKind::Disc, std::string(kDefaultDiscDevice), {}};
    // Eight characters cover the longest prefix, "cdrom0:", which has seven; a prefix longer than
    // eight would never match without raising this.
    const std::string lower = toLowerCopy(path.substr(0, 8));
    for (const DevicePrefix& prefix : kDevicePrefixes) {
        if (path.size() >= prefix.prefix.size() && lower.starts_with(prefix.prefix))
            return {prefix.kind, std::string(prefix.device),
                    normalizeRest(std::string(path.substr(prefix.prefix.size())))};
    }
    // The separator is required: "C:/x" is kept whole as a native path, but "C:x" falls through to
    // the colon test below and comes back invalid.
    if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        return {GuestDeviceKind::Native, "native", std::string(path)};
    if (path.find(':') != std::string_view::npos)
        return {};
    return {GuestDeviceKind::Disc, std::string(kDefaultDiscDevice), normalizeRest(std::string(path))};
}

std::string moduleNameFromPath(const TranslatedGuestPath& path)
{
    if (path.kind == GuestDeviceKind::Invalid)
        return {};
    std::string rest = path.rest;
    // Native paths arrive with their backslashes intact, so they are converted here before the
    // last slash is sought. "cdrom0:\MODULES\SIO2MAN.IRX;1" yields "sio2man".
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (const size_t slash = rest.rfind('/'); slash != std::string::npos)
        rest.erase(0, slash + 1);
    std::string name = toLowerCopy(rest);
    // A name that is nothing but the suffix is kept, so stripping never produces an empty name.
    if (name.size() > kModuleSuffix.size() && name.ends_with(kModuleSuffix))
        name.resize(name.size() - kModuleSuffix.size());
    return name;
}

std::string guestModuleName(std::string_view path)
{
    return moduleNameFromPath(translateGuestPath(path));
}

bool resolveHostFilePath(std::string_view path, const HostPathRecord& folders, fs::path& out)
{
    // Cleared before anything can fail, so every false return leaves out empty.
    out.clear();
    const TranslatedGuestPath translated = translateGuestPath(path);
    const fs::path* folder = nullptr;
    switch (translated.kind) {
    case GuestDeviceKind::Host: folder = &folders.hostFolder; break;
    case GuestDeviceKind::Disc: folder = &folders.discFolder; break;
    case GuestDeviceKind::MemoryCard: folder = &folders.cardFolder; break;
    case GuestDeviceKind::Native:
        stub_abi::writeErrorLine("guest path refused: drive path '" + sanitizeForLog(std::string(path)) +
                                 "' names no guest device");
        return false;
    default: return false;
    }
    // Joining onto an empty folder would give a path relative to the process's working directory.
    if (folder->empty())
        return false;
    // Normalizing comes before the refusal test, which relies on harmless ".." parts being folded
    // away. An empty rest passes and names the device folder itself.
    const fs::path relative = fs::path(translated.rest).lexically_normal();
    if (isRefusedRelative(relative))
        return false;
    out = (*folder / relative).lexically_normal();
    return true;
}
