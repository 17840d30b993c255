/*
 * Keeps a map from normalised names to file bytes, guarded by a per-object mutex, and fills it
 * from a process-wide list of profiles that has a mutex of its own. Choosing a profile empties the
 * map, enters the ROMVER text again, scores a copy of the list against the query and merges the
 * single best match. Reads and writes share one name normalisation, so differently spelled paths
 * reach the same entry. The two mutexes are taken one after the other and not nested, so they need
 * no lock order.
 */
#include "RomFileSet.h"

#include "GuestPaths.h"

#include <algorithm>

namespace {

constexpr std::string_view kRomPrefix = "rom0:";
constexpr std::string_view kRomverName = "ROMVER";
constexpr std::string_view kRomverText = "0200AC20040614";

std::mutex& profileListMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<RomProfile>& profileList()
{
    static std::vector<RomProfile> profiles;
    return profiles;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && toLowerCopy(a) == toLowerCopy(b);
}

// The number of criteria the profile meets, or -1 when one it names differs.
int scoreProfile(const RomProfile& profile, const RomProfileQuery& query)
{
    // A criterion the profile leaves empty or zero is skipped and adds nothing. A profile naming a
    // matching ELF name and CRC scores 2 and beats one naming the ELF name alone with 1; a profile
    // without criteria scores 0 and serves as the fallback.
    int score = 0;
    if (!profile.elfName.empty()) {
        if (!equalIgnoringCase(profile.elfName, query.elfName))
            return -1;
        ++score;
    }
    if (profile.entryPoint != 0) {
        if (profile.entryPoint != query.entryPoint)
            return -1;
        ++score;
    }
    // A query whose CRC is 0 fails any profile that names one.
    if (profile.elfCrc32 != 0) {
        if (profile.elfCrc32 != query.elfCrc32)
            return -1;
        ++score;
    }
    return score;
}

}  // namespace

void registerRomProfile(RomProfile profile)
{
    std::lock_guard lock(profileListMutex());
    profileList().push_back(std::move(profile));
}

void clearRomProfiles()
{
    std::lock_guard lock(profileListMutex());
    profileList().clear();
}

std::string RomFileSet::normalizeName(std::string_view path)
{
    std::string name = toLowerCopy(path);
    // The prefix is tested after lower-casing and before slashes are stripped, so it counts only
    // at the very start: "ROM0:\ROMVER" becomes "romver", while "/rom0:x" becomes "rom0:x".
    if (name.size() > 4 && name.starts_with(kRomPrefix))
        name.erase(0, kRomPrefix.size());
    std::replace(name.begin(), name.end(), '\\', '/');
    // An empty or all-slash name makes the search return npos; the min turns that into the full
    // length, so the erase leaves an empty string.
    name.erase(0, std::min(name.find_first_not_of('/'), name.size()));
    return name;
}

void RomFileSet::createRomver()
{
    // Takes the mutex itself, which is not recursive: a caller that already holds it would
    // deadlock.
    std::lock_guard lock(mutex_);
    files_[normalizeName(kRomverName)] = std::vector<uint8_t>(kRomverText.begin(), kRomverText.end());
}

bool RomFileSet::selectProfile(const RomProfileQuery& query, std::string* errorText)
{
    {
        // This scope closes before createRomver locks again. Whatever follows, an ambiguous choice
        // included, the previous ELF's files and profile names are gone.
        std::lock_guard lock(mutex_);
        files_.clear();
        profileId_.clear();
        profileGroup_.clear();
    }
    createRomver();

    std::vector<RomProfile> profiles;
    {
        std::lock_guard lock(profileListMutex());
        // The copy lets best and rival point into a list that other threads cannot change.
        profiles = profileList();
    }
    const RomProfile* best = nullptr;
    const RomProfile* rival = nullptr;
    int bestScore = -1;
    for (const RomProfile& profile : profiles) {
        const int score = scoreProfile(profile, query);
        if (score < 0)
            continue;
        // A higher score also drops the rival, since a tie lower down no longer matters: scores 1,
        // 1, 2 choose the third profile, while 1, 2, 2 are ambiguous.
        if (score > bestScore) {
            best = &profile;
            bestScore = score;
            rival = nullptr;
        } else if (score == bestScore && !rival) {
            rival = &profile;
        }
    }
    // No match is a success, with ROMVER as the only file.
    if (!best)
        return true;
    if (rival) {
        if (errorText)
            *errorText = "ambiguous ROM profiles '" + best->group + ":" + best->id + "' and '" + rival->group + ":" +
                         rival->id + "'";
        return false;
    }
    std::lock_guard lock(mutex_);
    // Entered after ROMVER, so a profile that carries its own ROMVER replaces the built-in text.
    for (const auto& [name, bytes] : best->files)
        files_[normalizeName(name)] = bytes;
    profileId_ = best->id;
    profileGroup_ = best->group;
    return true;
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
    if (it == files_.end()) {
        size = 0;
        return false;
    }
    size = it->second.size();
    return true;
}

std::string RomFileSet::profileId() const
{
    std::lock_guard lock(mutex_);
    return profileId_;
}

std::string RomFileSet::profileGroup() const
{
    std::lock_guard lock(mutex_);
    return profileGroup_;
}
