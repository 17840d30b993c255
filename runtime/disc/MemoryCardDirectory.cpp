/*
 * Turns a card name into a host folder and a pattern, and writes the matching entries to guest
 * memory as fixed 64-byte records. listCardDirectory takes the sorted entries of readHostFolder,
 * filters them with matchMcPattern and encodes them with buildMcDirEntry. The whole list is built
 * on the host before the guest table is resolved, so a refused table address leaves guest memory
 * unwritten.
 */
#include "MemoryCardDirectory.h"

#include "CardSaveFiles.h"
#include "MemoryCardState.h"
#include "common/LittleEndian.h"
#include "stubs/FioFunctions.h"
#include "stubs/GuestMemory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kSizeOffset = 16;
constexpr size_t kAttributesOffset = 20;
constexpr size_t kNameOffset = 32;

// Lower-cased bytes (ASCII letters only), compared unsigned; a prefix first.
bool cardNameLess(const std::string& a, const std::string& b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int x = lower(static_cast<unsigned char>(a[i])), y = lower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

struct HostEntry {
    std::string name;
    bool isDirectory = false;
    uint32_t size = 0;
    int64_t seconds = 0;
};

// Links are left out, as the virtual disc leaves them out: a card holds files
// and folders only.
std::vector<HostEntry> readHostFolder(const fs::path& folder)
{
    std::vector<HostEntry> entries;
    std::vector<beneath::FolderEntry> found;
    beneath::listFolder(mcPortFolderOf(folder), folder, found);
    for (const beneath::FolderEntry& item : found) {
        // Half-written saves are not the game's files.
        if (isCardTemporaryName(item.name))
            continue;
        HostEntry entry;
        entry.name = item.name;
        entry.isDirectory = S_ISDIR(item.status.st_mode);
        if (!entry.isDirectory)
            entry.size = uint32_t(item.status.st_size);
        entry.seconds = int64_t(item.status.st_mtime);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const HostEntry& a, const HostEntry& b) { return cardNameLess(a.name, b.name); });
    return entries;
}

}  // namespace

// Matches without recursion by remembering only the last star and how much of the name it has
// taken. For "A*C" on "ABCC" the star first takes "B"; the pattern then runs out with one letter
// left, so the match goes back and the star takes "BC". Letters are compared case-sensitively,
// unlike in the sort.
bool matchMcPattern(const std::string& pattern, const std::string& name)
{
    size_t p = 0, n = 0;
    size_t starPattern = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::string::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

McDirEntry buildMcDirEntry(const std::string& name, bool isDirectory, int32_t size, int64_t seconds)
{
    McDirEntry entry;
    uint8_t* out = entry.bytes.data();
    encodeGuestDateTime(out, seconds);
    // Both times of the entry carry the one time given.
    std::memcpy(out + 8, out, 8);
    writeLeBytes(out + kSizeOffset, isDirectory ? 0u : uint32_t(size), 4);
    writeLeBytes(out + kAttributesOffset, isDirectory ? kMcDirectoryAttributes : kMcFileAttributes, 2);
    // A longer name is cut to bytes 32 to 62; a shorter one is ended by the zeros the entry starts
    // with.
    std::memcpy(out + kNameOffset, name.data(), std::min(name.size(), kMcDirNameBytes));
    out[kMcDirEntryBytes - 1] = 0;
    return entry;
}

int32_t listCardDirectory(int port, std::string name, int32_t maxEntries, uint8_t* rdram, uint32_t table)
{
    if (name.empty())
        name = ".";
    const std::string resolved = mcResolvePath(port, name);
    const bool wildcard = resolved.find_first_of("*?") != std::string::npos;
    // Drops the leading slash, which the resolved path must have. "/DATA/A*" gives folder "DATA"
    // and pattern "A*"; "/DATA" gives "DATA" and "*" when it is a folder, and otherwise the card's
    // root with the pattern "DATA", which matches that one name.
    const std::string relative = resolved.substr(1);
    const size_t slash = relative.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    std::string folderPart = parent, pattern = last;
    if (!wildcard && isCardDirectory(mcCardHostPath(port, resolved))) {
        folderPart = relative;
        pattern = "*";
    }
    if (pattern.empty())
        pattern = "*";
    const fs::path folder = mcCardHostPath(port, "/" + folderPart);
    if (!isCardDirectory(folder))
        return kMcNoEntry;

    const int64_t now = int64_t(std::time(nullptr));
    std::vector<McDirEntry> list;
    // These two stay ahead of the sorted entries and must match as well: "*" lists them, "A*" does
    // not.
    for (const char* pseudo : {".", ".."})
        if (matchMcPattern(pattern, pseudo))
            list.push_back(buildMcDirEntry(pseudo, true, 0, now));
    for (const HostEntry& entry : readHostFolder(folder))
        if (matchMcPattern(pattern, entry.name))
            list.push_back(buildMcDirEntry(entry.name, entry.isDirectory, int32_t(entry.size), entry.seconds));

    // The answer is the number of entries that fit, not of those found: 10 matches with room for 4
    // answer 4. A limit below 1 answers 0, and a zero table address still gets the count.
    const int32_t count = maxEntries < 1 ? 0 : int32_t(std::min<size_t>(list.size(), size_t(maxEntries)));
    if (table != 0 && count > 0) {
        uint8_t* out = resolveGuestBytes(rdram, table, uint64_t(count) * kMcDirEntryBytes);
        if (!out)
            return kMcRefused;
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(out + size_t(i) * kMcDirEntryBytes, list[size_t(i)].bytes.data(), kMcDirEntryBytes);
    }
    return count;
}
