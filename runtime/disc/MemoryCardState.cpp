/*
 * Maps the two memory-card ports onto host folders and keeps the table of open card files. Guest
 * paths go through mcResolvePath, which yields a canonical card path, and then mcCardHostPath,
 * which places it below the port's folder. A stream enters the table through registerMcOpenFile
 * and leaves it either by a normal close, which keeps the save, or by an abandoning one, which
 * discards it. The state is one process-wide object; functions that touch it either take its mutex
 * or rely on the caller holding it, so the two kinds must not be mixed up.
 */
#include "MemoryCardState.h"

#include "HostPaths.h"
#include "stubs/GuestPaths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPortOneOfDefault = "mc1";
constexpr std::string_view kPortSuffix = "_slot";
constexpr int32_t kDescriptorSearchLimit = 65536;

// Steps to the next descriptor and wraps to 1. INT32_MAX is tested before the addition, which
// would otherwise overflow a signed integer; the second test sends zero and negative values to 1.
// So 7 gives 8, while INT32_MAX, 0 and -5 give 1.
int32_t nextCandidate(int32_t candidate)
{
    return candidate >= INT32_MAX || candidate + 1 < 2 ? 1 : candidate + 1;
}

// Card paths become relative names below a folder: a leading "/" and any
// root part of a component never reach above it.
fs::path relativeCardPath(const std::string& cardPath)
{
    fs::path relative;
    // Dots are dropped here, not resolved: "/a/../b" becomes a/b. Folding ".." is the work of
    // mcResolvePath.
    for (const std::string& part : splitCardPath(cardPath))
        if (part != "." && part != "..")
            relative /= fs::path(part);
    return relative;
}

// What the card holds now: a new save that failed leaves no file, and a file
// changed under the game may be something else than the old save.
void reportSaveNotWritten(const CardFileStream& stream, const fs::path& hostPath, const char* before,
                          const char* after)
{
    struct stat status {};
    // Without a folder handle there is nothing to look in, so the answer is no. A symbolic link of
    // that name does not count as an old save either.
    const bool kept = stream.folder &&
                      ::fstatat(stream.folder.get(), stream.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(status.st_mode);
    std::fprintf(stderr, "[MC] the save %s%s %s; %s\n", before, hostPath.string().c_str(), after,
                 kept ? "the card keeps its old contents" : "the card has no file of that name");
}

}  // namespace

MemoryCardState::~MemoryCardState()
{
    for (auto& [descriptor, open] : openFiles)
        closeUnansweredMcFile(open);
    openFiles.clear();
}

void closeUnansweredMcFile(McOpenFile& open)
{
    // Only a save that was to be kept can be lost; a file read stays as it was.
    const bool save = open.stream.writable && !open.discardAtClose;
    // The close stands first in the condition so that it runs for files that were only read too;
    // the save test merely decides whether a failure is reported.
    if (!closeCardFile(open.stream, open.discardAtClose) && save)
        reportUnwrittenSave(open.stream, open.hostPath);
}

void reportUnwrittenSave(const CardFileStream& stream, const fs::path& hostPath)
{
    reportSaveNotWritten(stream, hostPath, "", "could not be written");
}

void abandonOpenSave(CardFileStream& stream, const fs::path& hostPath, bool discarded) noexcept
{
    const bool save = stream.writesSave() && !discarded;
    closeCardFile(stream, true);
    if (save)
        reportSaveNotWritten(stream, hostPath, "in progress ", "was not written");
}

namespace {

// With the state's mutex held.
void abandonEachOpenMcSave(MemoryCardState& state) noexcept
{
    for (auto& [descriptor, open] : state.openFiles)
        abandonOpenSave(open.stream, open.hostPath, open.discardAtClose);
    // Emptying the table leaves the state's destructor nothing to close again.
    state.openFiles.clear();
}

}  // namespace

void abandonOpenMcSaves()
{
    MemoryCardState& state = memoryCardState();
    std::lock_guard guard(state.mutex);
    abandonEachOpenMcSave(state);
}

void abandonOpenMcSavesBeforeExit() noexcept
{
    MemoryCardState& state = memoryCardState();
    // If the lock is not obtained the table stays untouched, since another thread may be changing
    // it.
    if (lockBeforeExit(state.mutex))
        abandonEachOpenMcSave(state);
}

MemoryCardState& memoryCardState()
{
    // Built at the first call and destroyed at a normal exit, which is when the destructor closes
    // the files still open.
    static MemoryCardState state;
    return state;
}

// The configured card root wins, then the default folder below the host root, then the one below
// the current directory. If even that directory cannot be read, the bare relative name is used
// instead of throwing.
fs::path mcHostPath(int port)
{
    fs::path root = getHostPaths().memcardRoot;
    if (root.empty()) {
        const fs::path& host = getHostPaths().hostRoot;
        if (!host.empty()) {
            root = host / kDefaultCardFolder;
        } else {
            std::error_code ec;
            const fs::path current = fs::current_path(ec);
            root = ec ? fs::path(kDefaultCardFolder) : current / kDefaultCardFolder;
        }
    }
    return mcPortFolder(root, port);
}

fs::path mcPortFolder(fs::path root, int port)
{
    // A trailing separator leaves an empty filename, so the loop below steps up until a name
    // appears. Its second test ends it at "/", which is its own parent.
    root = root.lexically_normal();
    // "/a/cards/" names the folder cards, whose sibling is cards_slot1, not a
    // folder inside it.
    while (root.filename().empty() && root.has_relative_path())
        root = root.parent_path();
    if (port < 1)
        return root;
    const std::string name = root.filename().string();
    // The comparison ignores case, but the sibling's name is fixed in lower case. Any other name
    // keeps its spelling: "/a/Cards" has port 1 at "/a/Cards_slot1".
    if (toLowerCopy(name) == kDefaultCardFolder)
        return (root.parent_path() / kPortOneOfDefault).lexically_normal();
    if (!name.empty())
        return (root.parent_path() / (name + std::string(kPortSuffix) + std::to_string(port))).lexically_normal();
    return (root / kPortOneOfDefault).lexically_normal();
}

// Splits at both kinds of slash and drops empty parts, so "/a//b\c/" gives a, b and c.
std::vector<std::string> splitCardPath(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char c : text) {
        if (c == '/' || c == '\\') {
            if (!current.empty())
                parts.push_back(std::move(current));
            // A moved-from string has unspecified contents, so it is cleared before the next part
            // is gathered.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

std::string mcResolvePath(int port, std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 4) {
        const std::string prefix = toLowerCopy(path.substr(0, 4));
        // The digit does not choose the port: the port argument alone does.
        if (prefix == "mc0:" || prefix == "mc1:")
            path.erase(0, 4);
    }
    std::vector<std::string> parts;
    // Judged after the prefix is gone: "mc0:/A" is absolute, "mc0:A" relative. With the current
    // directory "/SAVE", "mc0:../B/./x" starts from SAVE, drops it at ".." and ends as "/B/x".
    const bool absolute = !path.empty() && path[0] == '/';
    if (!absolute && port >= 0 && port < kMcPortCount)
        parts = splitCardPath(memoryCardState().ports[size_t(port)].cwd);
    for (std::string& part : splitCardPath(path)) {
        if (part == ".")
            continue;
        // At the top of the card ".." has nothing to remove and is ignored.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string canonical;
    for (const std::string& part : parts)
        canonical += "/" + part;
    return canonical.empty() ? "/" : canonical;
}

fs::path mcCardHostPath(int port, const std::string& cardPath)
{
    fs::path host = mcHostPath(port);
    // "/" means the port folder itself. Appending an empty relative path would add a trailing
    // separator to it.
    if (cardPath.size() > 1)
        host /= relativeCardPath(cardPath);
    return host.lexically_normal();
}

fs::path mcPortFolderOf(const fs::path& hostPath)
{
    for (int port = 0; port < kMcPortCount; ++port) {
        fs::path folder = mcHostPath(port), relative;
        if (beneath::relativeBelow(folder, hostPath, relative))
            return folder;
    }
    return {};
}

bool isCardDirectory(const fs::path& path)
{
    const fs::path folder = mcPortFolderOf(path);
    struct stat status {};
    return !folder.empty() && beneath::statEntry(folder, path, status) && S_ISDIR(status.st_mode);
}

int32_t registerMcOpenFile(CardFileStream& stream, int port, const fs::path& hostPath)
{
    MemoryCardState& state = memoryCardState();
    // Refused before anything moves, so the caller's stream is still intact.
    if (state.openFiles.size() >= kMcMaxOpenFiles)
        return kMcNoDescriptor;
    int32_t candidate = state.nextDescriptor < 2 ? 1 : state.nextDescriptor;
    for (int32_t tried = 0; state.openFiles.count(candidate) != 0; ++tried) {
        if (tried >= kDescriptorSearchLimit) {
            state.nextDescriptor = candidate;
            return kMcNoDescriptor;
        }
        candidate = nextCandidate(candidate);
    }
    // Moving past the number just given keeps a closed descriptor from being reused at once: after
    // 1 is opened and closed, the next open gets 2.
    state.nextDescriptor = nextCandidate(candidate);
    state.openFiles.emplace(candidate, McOpenFile{std::move(stream), int32_t(port), hostPath, false});
    return candidate;
}

void recordMcCommand(int32_t command, int32_t result)
{
    // Takes no lock, though snapshotMemoryCards reads these fields under the mutex, so the caller
    // should hold it. A newer command overwrites a record still pending.
    MemoryCardState& state = memoryCardState();
    state.lastCommand = command;
    state.lastResult = result;
    state.pending = true;
}

MemoryCardSnapshot snapshotMemoryCards()
{
    MemoryCardState& state = memoryCardState();
    // The mutex is not recursive: a caller already holding it must not come here. The result is
    // made of copies, usable after the lock is released.
    std::lock_guard lock(state.mutex);
    MemoryCardSnapshot snapshot;
    snapshot.nextDescriptor = state.nextDescriptor;
    snapshot.lastCommand = state.lastCommand;
    snapshot.lastResult = state.lastResult;
    for (int port = 0; port < kMcPortCount; ++port)
        snapshot.ports[size_t(port)] = {port, state.ports[size_t(port)].cwd, state.ports[size_t(port)].formatted,
                                        mcHostPath(port)};
    for (const auto& [descriptor, open] : state.openFiles)
        snapshot.openFiles.push_back({descriptor, open.port, open.hostPath});
    // The table is an unordered map, so the ascending order has to be made here.
    std::sort(snapshot.openFiles.begin(), snapshot.openFiles.end(),
              [](const McOpenFileSnapshot& a, const McOpenFileSnapshot& b) { return a.descriptor < b.descriptor; });
    return snapshot;
}
