// The IOP servers answered on the host (the memory-card server and the
// controller manager) over RPC requests from the input through the runtime's
// IOP host: each request's words pick the server, its function and where its
// send and receive blocks lie; the input's head is also the guest memory they
// lie in. The cards live in a scratch folder: whatever the requests, nothing
// is made beside the cards.
#include "FuzzGuestCalls.h"
#include "FuzzLogHistory.h"
#include "FuzzSupport.h"
#include "HostPaths.h"
#include "disc/MemoryCardState.h"
#include "disc/MemoryCards.h"
#include "iop/DbcmanService.h"
#include "iop/McservService.h"
#include "iop/PS2IopHostAdapter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// One request: a byte picking the server and its id, then the function, the
// send address and size and the receive address and size.
constexpr size_t kRequestBytes = 21;
constexpr size_t kMaxRequests = 32;
constexpr uint32_t kBlockSizeMask = 0x7FF;

struct Harness {
    fuzz_support::FuzzRuntime guest;
    vaxo::iop::PS2IopHostAdapter host{*guest.runtime};
    vaxo::iop::McservService cards{host};
    vaxo::iop::DbcmanService controllers{host};
    std::array<vaxo::iop::IopService*, 2> services{&cards, &controllers};
    fs::path root = fuzz_support::scratchFolder("iop_services");
    // One folder a port: the second is the first's sibling.
    std::array<fs::path, kMcPortCount> cardFolders;

    Harness()
    {
        HostPaths paths = getHostPaths();
        paths.memcardRoot = root / "memcards";
        setHostPaths(paths);
        for (int port = 0; port < kMcPortCount; ++port)
            cardFolders[port] = mcHostPath(port);
    }
};

uint32_t word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Every file the last input left open is closed before its cards go.
void closeCards(uint8_t* rdram)
{
    R5900Context ctx;
    resetR5900Context(ctx);
    memoryCardRequestTable()[0](rdram, &ctx, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    static Harness* const h = new Harness();
    uint8_t* rdram = h->guest.runtime->memory.rdram;
    closeCards(rdram);
    h->guest.resetMemory();
    for (const fs::path& folder : h->cardFolders) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
    }
    for (vaxo::iop::IopService* service : h->services)
        service->reset();

    std::memcpy(rdram + fuzz_support::kCallData, data, std::min<size_t>(size, fuzz_support::kCallDataBytes));
    for (size_t n = 0; n < kMaxRequests && (n + 1) * kRequestBytes <= size; ++n) {
        const uint8_t* record = data + n * kRequestBytes;
        vaxo::iop::IopService& service = *h->services[record[0] % h->services.size()];
        const std::span<const uint32_t> ids = service.rpcServerIds();
        IopRpcRequest request;
        // A server id of the service, or any other.
        request.sid = record[0] & 0x80 ? word(record + 5) : ids[(record[0] >> 1) % ids.size()];
        // Small function numbers, or a whole word (the controller manager's).
        request.functionNumber = record[0] & 0x40 ? word(record + 1) : word(record + 1) & 0xFF;
        request.sendAddress = fuzz_support::callArgument(word(record + 5), 0xFFFF);
        request.sendSize = word(record + 9) & kBlockSizeMask;
        request.receiveAddress = fuzz_support::callArgument(word(record + 13), 0xFFFF);
        request.receiveSize = word(record + 17) & kBlockSizeMask;
        service.handleRpc(request);
    }
    closeCards(rdram);
    for (const fs::directory_entry& entry : fs::directory_iterator(h->root))
        if (std::find(h->cardFolders.begin(), h->cardFolders.end(), entry.path()) == h->cardFolders.end()) {
            std::fprintf(stderr, "iop_host_services: %s made beside the cards\n", entry.path().c_str());
            std::abort();
        }
    return 0;
}
