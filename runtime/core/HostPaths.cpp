/*
 * Holds one process-wide set of host folders, built from the current folder on first use and
 * replaced as a whole by the setter. Given paths are made absolute and normal first, then empty
 * folders are filled in from the ELF's folder. Loading an ELF goes through the same setter. The
 * getters return references into the shared set, so a later change shows through them.
 */
#include "HostPaths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path currentFolder()
{
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    // The error-code overload does not throw; without a usable current folder, "." stands in.
    if (ec || cwd.empty())
        return fs::path(".");
    return cwd.lexically_normal();
}

HostPaths defaultHostPaths()
{
    HostPaths paths;
    const fs::path cwd = currentFolder();
    paths.elfDirectory = cwd;
    paths.hostRoot = cwd;
    paths.cdRoot = cwd;
    paths.memcardRoot = cwd / kDefaultCardFolder;
    return paths;
}

HostPaths& processHostPaths()
{
    static HostPaths paths = defaultHostPaths();
    return paths;
}

}  // namespace

const HostPaths& getHostPaths()
{
    return processHostPaths();
}

void makeDefaultHostPaths()
{
    processHostPaths() = defaultHostPaths();
}

fs::path normalizeHostPath(const fs::path& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return path.lexically_normal();
    return absolute.lexically_normal();
}

void setHostPaths(const HostPaths& given)
{
    // Works on a copy, so the argument may itself be the held set.
    HostPaths paths = given;
    for (fs::path* field : {&paths.elfPath, &paths.elfDirectory, &paths.hostRoot, &paths.cdRoot,
                            &paths.memcardRoot, &paths.cdImagePath})
        *field = normalizeHostPath(*field);
    // The ELF folder must be settled first, because the three roots fall back to it. With just
    // /games/a.elf given, the host and disc roots become /games and the card root /games/mc0.
    if (paths.elfDirectory.empty() && !paths.elfPath.empty())
        paths.elfDirectory = paths.elfPath.parent_path();
    if (paths.hostRoot.empty())
        paths.hostRoot = paths.elfDirectory;
    if (paths.cdRoot.empty())
        paths.cdRoot = paths.elfDirectory;
    if (paths.memcardRoot.empty())
        paths.memcardRoot = paths.elfDirectory / kDefaultCardFolder;
    processHostPaths() = paths;
}

namespace {

// The one rule by which a load and the start's check find the card root: in
// the ELF's own folder, or the root held now for an empty path (or one
// without a folder).
fs::path memcardRootOfElf(const std::string& elfPath)
{
    // A bare file name is made absolute before its folder is taken, so it normally yields the
    // current folder.
    const fs::path folder = normalizeHostPath(fs::path(elfPath)).parent_path();
    return folder.empty() ? getHostPaths().memcardRoot : folder / kDefaultCardFolder;
}

}  // namespace

void deriveHostPathsFromElfPath(const std::string& elfPath)
{
    // Starting from the held set keeps the disc image path through a load.
    HostPaths paths = getHostPaths();
    paths.elfPath = normalizeHostPath(fs::path(elfPath));
    paths.memcardRoot = memcardRootOfElf(elfPath);
    // An empty path (or one without a folder) leaves the roots as they are.
    if (const fs::path folder = paths.elfPath.parent_path(); !folder.empty()) {
        paths.elfDirectory = folder;
        paths.hostRoot = folder;
        paths.cdRoot = folder;
    }
    setHostPaths(paths);
}

fs::path memcardRootOfRun(const std::string& elfPath, const fs::path& given)
{
    return given.empty() ? memcardRootOfElf(elfPath) : normalizeHostPath(given);
}

const fs::path& hostPathForKind(int kind)
{
    const HostPaths& paths = getHostPaths();
    // The enum has a fixed underlying type, so casting an unlisted number is well defined and
    // reaches the default.
    switch (static_cast<HostPathKind>(kind)) {
    case HostPathKind::CdRoot: return paths.cdRoot;
    case HostPathKind::CdImage: return paths.cdImagePath;
    case HostPathKind::HostRoot: return paths.hostRoot;
    case HostPathKind::MemcardRoot: return paths.memcardRoot;
    default: return paths.elfDirectory;
    }
}
