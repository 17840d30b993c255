#include "RomFileSet.h"

#include "GuestPaths.h"

#include <algorithm>

namespace {

constexpr std::string_view kRomPrefix = "rom0:";

}  // namespace

std::string RomFileSet::normalizeName(std::string_view path)
{
    std::string name = toLowerCopy(path);
    if (name.starts_with(kRomPrefix))
        name.erase(0, kRomPrefix.size());
    std::replace(name.begin(), name.end(), '\\', '/');
    name.erase(0, std::min(name.find_first_not_of('/'), name.size()));
    return name;
}

void RomFileSet::setFile(std::string_view path, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    files_[normalizeName(path)] = std::move(bytes);
}

bool RomFileSet::readFile(std::string_view path, std::vector<uint8_t>& bytes) const
{
    std::lock_guard lock(mutex_);
    const auto it = files_.find(normalizeName(path));
    if (it == files_.end()) {
        bytes.clear();
        return false;
    }
    bytes = it->second;
    return true;
}

bool RomFileSet::fileSize(std::string_view path, uint64_t& size) const
{
    std::lock_guard lock(mutex_);
    const auto it = files_.find(normalizeName(path));
    if (it == files_.end())
        return false;
    size = it->second.size();
    return true;
}
