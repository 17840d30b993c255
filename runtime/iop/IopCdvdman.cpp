// cdvdman on the IOP side. Reads finish before the call returns; the drive
// always reports itself ready and idle.
#include "IopCdvdman.h"

#include "IopBus.h"
#include "IopHost.h"
#include "IopKernelManagers.h"
#include "disc/CdDriveAnswers.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace vaxo::iop {

namespace {

constexpr uint32_t kDiscImagePathKind = 2;
// The same bits serve twice: the event flag is created with them and every completion sets them
// again.
constexpr uint32_t kCompletionBits = 0x29;
constexpr uint32_t kCompletionFlagAttribute = 2;
constexpr uint32_t kReadReason = 1;
constexpr uint32_t kSeekReason = 4;
constexpr uint32_t kExitMode = 5;
constexpr uint32_t kStatusPaused = 10;
constexpr uint8_t kSearchDirectoryDate = 2;

}  // namespace

// Runs from both reset and the destructor. Zeroing the handle makes a repeated call harmless and
// lets the next image read open the file afresh.
void IopCdvdman::closeAll()
{
    if (imageHandle != 0)
        host.closeHostFile(imageHandle);
    imageHandle = 0;
    disc.reset();
}

// The event flag's id is only forgotten here, not deleted. The emulator's reset has already reset
// the thread manager by then, and code -11 of function 50 creates a new flag when asked.
void IopCdvdman::reset()
{
    closeAll();
    callbackFunction = callbackGp = 0;
    pendingCallback = {};
    initialised = false;
    mediaMode = position = error = keptStatusValue = keptCode18Value = 0;
    completionFlag = 0;
}

// Only the pending mark is cleared, so a second take returns the same function and reason with
// pending false. Callers must test pending, not the function.
IopPendingCdCallback IopCdvdman::takePendingCallback()
{
    const IopPendingCdCallback taken = pendingCallback;
    pendingCallback.pending = false;
    return taken;
}

// Signals a finished operation without running guest code. There is one callback slot: a read
// followed by a seek before the slot is taken leaves only the seek's reason, 4.
void IopCdvdman::complete(uint32_t reason)
{
    if (completionFlag != 0)
        threads.setEventFlagBits(completionFlag, kCompletionBits);
    if (callbackFunction != 0)
        pendingCallback = {callbackFunction, callbackGp, reason, true};
}

bool IopCdvdman::readImage(uint64_t sector, uint32_t count, uint8_t* destination)
{
    const std::string path = host.runtimePath(kDiscImagePathKind);
    if (path.empty())
        return false;
    // The handle stays open across reads; zero means none is open, so a failed open is tried again
    // on the next read.
    if (imageHandle == 0)
        imageHandle = host.openHostFile(path);
    if (imageHandle == 0)
        return false;
    // Byte counts and offsets are 64-bit, so a high sector number cannot wrap. A short read counts
    // as failure.
    const uint64_t length = uint64_t(count) * kSectorSize;
    uint64_t got = 0;
    return host.readHostFile(imageHandle, sector * kSectorSize, destination, length, got) && got == length;
}

bool IopCdvdman::readSectors(uint32_t sector, uint32_t count, uint32_t address)
{
    // An empty read succeeds before the address is looked at, and clears the last error.
    if (count == 0) {
        error = 0;
        return true;
    }
    const uint64_t length = uint64_t(count) * kSectorSize;
    // The count is tested first, which keeps the length small enough to narrow to 32 bits: 1024
    // sectors go on to the written map check, 1025 fail with error 48.
    if (count > kMaximumSectors || !bus.isWritten(address, uint32_t(length))) {
        error = kReadError;
        return false;
    }
    std::vector<uint8_t> buffer(length);
    // What the image cannot serve (none, unopenable, or a read past its end)
    // comes from the host folder's disc, when there is one.
    if (!readImage(sector, count, buffer.data())) {
        // A failed image read may have filled part of the buffer, so the fallback starts from
        // zeros.
        std::fill(buffer.begin(), buffer.end(), uint8_t(0));
        bool read = disc.build();
        // The last sector number must not wrap back to the start of the disc.
        read = read && uint64_t(sector) + count - 1 <= UINT32_MAX;
        for (uint32_t i = 0; read && i < count; ++i)
            read = disc.readSector(sector + i, buffer.data() + uint64_t(i) * kSectorSize);
        if (!read) {
            error = kReadError;
            return false;
        }
    }
    // Guest memory is touched only once all sectors are in the buffer, so a failed read leaves it
    // as it was.
    const bool written = bus.writeBlock(address, buffer.data(), uint32_t(length));
    error = written ? 0 : kReadError;
    return written;
}

// Files are found only on the host folder's disc, even while sectors come
// from an image.
bool IopCdvdman::searchFile(uint32_t record, uint32_t name)
{
    if (record == 0 || name == 0)
        return false;
    const std::optional<uint64_t> found = disc.resolvePath(bus.readString(name, kSearchPathLimit));
    if (!found)
        return false;
    const IsoDirectoryEntry& entry = disc.entryList()[*found];
    const std::string shown = VirtualDisc::normalizeComponent(entry.isoName);
    // Starting from zeros leaves the unused name bytes zero; a name longer than its field is cut
    // to fit.
    uint8_t bytes[kSearchRecordSize] = {};
    std::memcpy(bytes + kCdFileRecordSectorOffset, &entry.extent, 4);
    std::memcpy(bytes + kCdFileRecordSizeOffset, &entry.size, 4);
    std::memcpy(bytes + kCdFileRecordNameOffset, shown.data(), std::min<size_t>(shown.size(), kCdFileRecordNameBytes));
    bytes[kCdFileRecordDateOffset] = entry.directory ? kSearchDirectoryDate : 0;
    return bus.writeBlock(record, bytes, kSearchRecordSize);
}

// Returns false for an unknown index and leaves v0 alone. Known ones answer 1 unless their case
// sets something else.
bool IopCdvdman::handleCdvdman(uint32_t index, IopCpuContext& context)
{
    uint32_t* r = context.gpr;
    uint32_t v0 = 1;
    switch (index) {
    case 4:
        // Mode 5 keeps the registered callback; any other mode drops it along with one still
        // waiting.
        if (r[reg::a0] == kExitMode) {
            initialised = false;
        } else {
            initialised = true;
            callbackFunction = callbackGp = 0;
            pendingCallback.pending = false;
        }
        error = 0;
        break;
    case 5: break;
    case 6:
        // A failed read raises no completion: the caller learns of it from v0 being 0 and from
        // function 8, which returns the error.
        v0 = readSectors(r[reg::a0], r[reg::a1], r[reg::a2]) ? 1 : 0;
        if (v0)
            complete(kReadReason);
        break;
    case 7:
        position = r[reg::a0];
        error = 0;
        complete(kSeekReason);
        break;
    case 8: v0 = error; break;
    case 10: v0 = searchFile(r[reg::a0], r[reg::a1]) ? 1 : 0; break;
    case 11: v0 = 0; break;
    case 12: v0 = kCdDiscTypePs2Dvd; break;
    case 13: v0 = kCdDriveReady; break;
    case 28: v0 = kStatusPaused; break;
    case 37:
        // Hands back the previous function so the caller can restore it. The caller's gp is kept
        // with the new one because the callback runs later, outside this call.
        v0 = callbackFunction;
        callbackFunction = r[reg::a0];
        callbackGp = r[reg::gp];
        break;
    case 50: {
        const int32_t code = int32_t(r[reg::a0]);
        const uint32_t parameter = r[reg::a1];
        switch (code) {
        case 0:
        case 1:
        case 2:
            if (parameter != 0)
                bus.write32(parameter, error & 0xFF);
            // Kept for code -1: after a call with code 2, code -1 answers 2.
            keptStatusValue = r[reg::a0];
            v0 = r[reg::a0];
            break;
        case -1:
            if (parameter != 0)
                bus.write32(parameter, error & 0xFF);
            v0 = keptStatusValue;
            break;
        case -2:
            // Replaces the stored error with the guest's byte, so function 8 reports that value
            // afterwards.
            error = parameter != 0 ? bus.read8(parameter) : 0;
            v0 = error;
            break;
        case -9: v0 = 550; break;
        case -11:
            // Created on first request and reused after that. Until then, completions set no flag.
            if (completionFlag == 0)
                completionFlag = threads.createEventFlag(kCompletionFlagAttribute, 0, kCompletionBits);
            v0 = uint32_t(completionFlag);
            break;
        case -15: v0 = 15000; break;
        case -17: v0 = 5000; break;
        case -18:
            keptCode18Value = parameter != 0 ? bus.read32(parameter) : 0;
            v0 = 0;
            break;
        case -23: v0 = parameter != 0 ? bus.read32(parameter) : 0; break;
        default: v0 = 0; break;
        }
        break;
    }
    case 75:
        mediaMode = r[reg::a0];
        break;
    default: return false;
    }
    r[reg::v0] = v0;
    return true;
}

}  // namespace vaxo::iop
