#include "GSDrawScanlineChoiceFile.h"

#include "GSLog.h"
#include "GSScanlineKey.h"
#include "HostFile.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

DrawScanlineChoiceFile::DrawScanlineChoiceFile(std::optional<std::string> choicePath) : path(std::move(choicePath)) {}

std::map<uint64_t, bool> DrawScanlineChoiceFile::Parse(const std::string& text)
{
    std::map<uint64_t, bool> parsed;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long key = 0;
        char choice = 0;
        if (std::sscanf(line.c_str(), "%llx %c", &key, &choice) != 2) {
            GSWarningPrintf("Failed to process line %s", line.c_str());
            continue;
        }
        const bool yes = choice == 'Y' || choice == 'y';
        if (!yes && choice != 'N' && choice != 'n')
            GSWarningPrintf("Failed to parse %s: Not y/n", line.c_str());
        parsed[key] = yes;
    }
    return parsed;
}

std::string DrawScanlineChoiceFile::Format(const std::map<uint64_t, bool>& entries)
{
    std::string text;
    for (const auto& [key, yes] : entries) {
        char head[24];
        std::snprintf(head, sizeof(head), "%016llX %c ", static_cast<unsigned long long>(key), yes ? 'Y' : 'N');
        text += head;
        text += SelectorToString(GSScanlineKey::FromValue(key));
        text += '\n';
    }
    return text;
}

void DrawScanlineChoiceFile::Read()
{
    // One short line per scanline choice the developer made.
    constexpr uint64_t kMaxChoiceFileBytes = 16u << 20;
    const std::optional<std::string> text = HostFile::readAllText(path->c_str(), kMaxChoiceFileBytes);
    if (!text)
        return;
    choices = Parse(*text);
}

// A new file beside the old one, renamed over it: a failed write keeps the
// developer's list as it was.
void DrawScanlineChoiceFile::Rewrite()
{
    const std::string temporary = *path + ".new";
    const std::string text = Format(choices);
    // Only a regular file: a FIFO there would take the list (or block the
    // draw without a reader) and then be renamed over it.
    HostFile::ReadRefusal why = HostFile::ReadRefusal::None;
    std::string refusal;
    OwnedHostFile out = HostFile::openRegularStream(temporary.c_str(), "wb", 0, &why, &refusal);
    if (!out) {
        // A FIFO without a reader fails with ENXIO, "No such device or
        // address", which names no fault of the path; a folder keeps its
        // EISDIR.
        const bool other = why == HostFile::ReadRefusal::NotRegular && errno != EISDIR;
        GSWarningPrintf("Failed to write C draw scanline usage config: %s",
                        other ? "not a regular file" : std::strerror(errno));
        return;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    // Closed here, not by the owner: a write that fails at the flush shows in fclose.
    ok = std::fclose(out.release()) == 0 && ok;
    int error = errno;
    if (ok && std::rename(temporary.c_str(), path->c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        GSWarningPrintf("Failed to write C draw scanline usage config: %s", std::strerror(error));
    }
}

bool DrawScanlineChoiceFile::UseReference(uint64_t key)
{
    if (!path)
        return false;
    std::lock_guard<std::mutex> guard(lock);
    if (choices.empty())
        Read();
    if (auto it = choices.find(key); it != choices.end())
        return it->second;
    choices.emplace(key, false);
    Rewrite();
    return false;
}

namespace {
std::atomic<bool> g_referenceForAll{false};
}

void SetReferenceDrawScanlineForAll(bool all)
{
    g_referenceForAll = all;
}

bool UseReferenceDrawScanline(uint64_t key)
{
    if (g_referenceForAll)
        return true;
    static DrawScanlineChoiceFile file = [] {
        const char* value = std::getenv("USE_C_DRAW_SCANLINE");
        return DrawScanlineChoiceFile(value ? std::optional<std::string>(value) : std::nullopt);
    }();
    return file.UseReference(key);
}
