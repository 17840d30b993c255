/*
 * Looks up host streams by guest value in one shared table, created on first use; its mutex covers
 * the lookup, not later use of the returned stream.
 */
#include "GuestStreams.h"

#include <mutex>
#include <unordered_map>

namespace {

struct GuestFileTable {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::FILE*> streams;
};

GuestFileTable& guestFiles()
{
    static GuestFileTable table;
    return table;
}

}  // namespace

std::FILE* guestFileHandle(uint32_t guestFile)
{
    if (guestFile == 0)
        return nullptr;
    GuestFileTable& table = guestFiles();
    std::lock_guard lock(table.mutex);
    const auto found = table.streams.find(guestFile);
    return found == table.streams.end() ? nullptr : found->second;
}
