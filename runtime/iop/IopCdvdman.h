// cdvdman for IRX modules: synchronous sector reads from the disc image or,
// without one, from the host folder served as a disc; the file search on that
// folder; the completion event flag and the user callback the emulator
// delivers later.
#pragma once

#include "IopCpuContext.h"
#include "VirtualDisc.h"
#include "disc/CdFileRecord.h"

#include <cstdint>

namespace vaxo::iop {

class IopBus;
class IopHost;
class IopThreadManager;

struct IopPendingCdCallback {
    uint32_t function = 0;
    uint32_t gp = 0;
    uint32_t reason = 0;
    bool pending = false;
};

class IopCdvdman {
public:
    static constexpr uint32_t kSectorSize = VirtualDisc::kSectorSize;
    static constexpr uint32_t kMaximumSectors = 1024;
    static constexpr uint32_t kReadError = 48;

    static constexpr uint32_t kSearchRecordSize = kCdFileRecordBytes;
    static constexpr uint32_t kSearchPathLimit = 1024;

    IopCdvdman(IopHost& host, IopBus& bus, IopThreadManager& threads)
        : host(host), bus(bus), threads(threads), disc(host) {}
    ~IopCdvdman() { closeAll(); }
    IopCdvdman(const IopCdvdman&) = delete;
    IopCdvdman& operator=(const IopCdvdman&) = delete;

    bool handleCdvdman(uint32_t index, IopCpuContext& context);
    IopPendingCdCallback takePendingCallback();
    bool readSectors(uint32_t sector, uint32_t count, uint32_t address);
    bool searchFile(uint32_t record, uint32_t name);
    void reset();
    void closeAll();

    VirtualDisc& virtualDisc() { return disc; }

private:
    void complete(uint32_t reason);
    bool readImage(uint64_t sector, uint32_t count, uint8_t* destination);

    IopHost& host;
    IopBus& bus;
    IopThreadManager& threads;
    uint32_t callbackFunction = 0;
    uint32_t callbackGp = 0;
    IopPendingCdCallback pendingCallback;
    bool initialised = false;
    uint32_t mediaMode = 0;
    uint32_t position = 0;
    uint32_t error = 0;
    uint32_t keptStatusValue = 0;
    uint32_t keptCode18Value = 0;
    int32_t completionFlag = 0;
    uint64_t imageHandle = 0;
    VirtualDisc disc;
};

}  // namespace vaxo::iop
