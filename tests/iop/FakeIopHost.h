// An IOP host for the emulator's tests: files from a map, log lines kept.
#pragma once

#include "iop/IopHost.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace iop_test {

// Serves guest files from an in-memory map and keeps log lines, so code that needs a host can run
// without a disc, console memory or sound. A guest path becomes a host path with "fake/" in front,
// openHostFile strips that again and gives a handle, and the size and read calls follow the handle
// to the name and then to the bytes until it is closed. Requests for memory, sound, cards and
// commands get a failure, zero or no action.
class FakeIopHost : public vaxo::iop::IopHost {
public:
    std::map<std::string, std::vector<uint8_t>> files;  // guest path -> bytes
    std::vector<std::pair<int, std::string>> lines;

    bool logged(const std::string& text) const
    {
        // Matches any part of a line and ignores its level.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& l) { return l.second.find(text) != std::string::npos; });
    }

    bool readEeMemory(uint32_t, void*, uint64_t) override { return false; }
    bool writeEeMemory(uint32_t, const void*, uint64_t) override { return false; }
    bool clearEeMemory(uint32_t, uint64_t) override { return false; }
    bool translateEeAddress(uint32_t, uint32_t&) override { return false; }
    bool readIopMemory(uint32_t, void*, uint64_t) override { return false; }
    bool writeIopMemory(uint32_t, const void*, uint64_t) override { return false; }
    bool clearIopMemory(uint32_t, uint64_t) override { return false; }
    bool translateIopAddress(uint32_t, uint32_t&) override { return false; }
    uint32_t allocateScratchBlock(int32_t) override { return 0; }
    uint32_t allocateEeMemory(uint32_t, uint32_t) override { return 0; }
    void freeEeMemory(uint32_t) override {}
    void soundRequest(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    std::string runtimePath(uint32_t) override { return {}; }
    std::string hostPathFor(std::string_view guestPath) override
    {
        return files.count(std::string(guestPath)) ? "fake/" + std::string(guestPath) : std::string();
    }
    uint64_t openHostFile(std::string_view hostPath) override
    {
        // Drops the five characters of "fake/", so "fake/disc.iso" looks up "disc.iso"; a path
        // shorter than five characters makes substr throw.
        const std::string guest(hostPath.substr(5));
        if (!files.count(guest))
            return 0;
        // Handles count up from 1 and are not reused, which leaves 0 free to mean failure.
        open[nextHandle] = guest;
        return nextHandle++;
    }
    bool hostFileSize(uint64_t handle, uint64_t& size) override
    {
        if (!open.count(handle))
            return false;
        size = files[open[handle]].size();
        return true;
    }
    bool readHostFile(uint64_t handle, uint64_t offset, void* destination, uint64_t length, uint64_t& got) override
    {
        got = 0;
        if (!open.count(handle))
            return false;
        const std::vector<uint8_t>& bytes = files[open[handle]];
        // A read is cut at the end of the file: offset 8 and length 4 in 10 bytes give got = 2. At
        // or past the end, got stays 0 and the call still succeeds.
        if (offset < bytes.size()) {
            got = std::min<uint64_t>(length, bytes.size() - offset);
            std::memcpy(destination, bytes.data() + offset, got);
        }
        return true;
    }
    void closeHostFile(uint64_t handle) override { open.erase(handle); }
    int32_t memoryCardRequest(const vaxo::iop::IopMcRequest&) override { return -1; }
    bool isGuestFunction(uint32_t) override { return false; }
    bool unsupportedRequest(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t* result) override
    {
        // The caller may pass null when it wants no result.
        if (result)
            *result = 0;
        return false;
    }
    bool sendSifCommand(uint32_t, const void*, uint32_t) override { return false; }
    void log(int level, std::string_view text) override { lines.emplace_back(level, std::string(text)); }

    std::map<uint64_t, std::string> open;
    uint64_t nextHandle = 1;
};

}  // namespace iop_test
