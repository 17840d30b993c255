// The virtual disc's guest path lookup, as sceCdSearchFile reaches it from
// IOP memory, and its ISO naming of host names, over a small folder tree.
#include "../iop/FolderIopHost.h"
#include "iop/IopEmulatorImpl.h"
#include "iop/VirtualDisc.h"

#include <string_view>

namespace {

// Passes each input to the ISO naming helpers, then writes it to IOP memory as a path and runs
// cdvdman function 10 on it. The folder tree, the emulator and the two IOP heap blocks are built
// once and shared by all inputs, so the path block is cleared before each write.
struct Disc {
    iop_test::ScratchFolder folder;
    iop_test::FolderIopHost host;
    // Declared after the folder and the host, so it is destroyed before both.
    std::unique_ptr<vaxo::iop::detail::IopEmulator> emulator;
    uint32_t record = 0, name = 0;

    Disc()
    {
        folder.file("DATA/SONG.DAT", 3000);
        folder.file("DATA/x;5", 10);
        folder.file("readme.txt", 1);
        folder.folder("EMPTY/DEEPER");
        host.paths[vaxo::iop::VirtualDisc::kFolderPathKind] = folder.path();
        emulator = vaxo::iop::detail::IopEmulator::create(host);
        auto& bus = emulator->internals().bus;
        record = bus.heap().allocate(vaxo::iop::IopCdvdman::kSearchRecordSize, 16);
        name = bus.heap().allocate(vaxo::iop::IopCdvdman::kSearchPathLimit + 16, 16);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Disc disc;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vaxo::iop::VirtualDisc::isoName(text, size % 2 == 0);
    (void)vaxo::iop::VirtualDisc::normalizeComponent(text);

    auto& impl = disc.emulator->internals();
    // Up to 8 bytes over the limit, so overlong paths occur too; the block is 16 over, which
    // leaves at least 8 zero bytes after the text.
    const uint32_t length = uint32_t(std::min<size_t>(size, vaxo::iop::IopCdvdman::kSearchPathLimit + 8));
    impl.bus.clearBlock(disc.name, vaxo::iop::IopCdvdman::kSearchPathLimit + 16);
    impl.bus.writeBlock(disc.name, data, length);
    vaxo::iop::IopCpuContext context;
    context.gpr[vaxo::iop::reg::a0] = disc.record;
    context.gpr[vaxo::iop::reg::a1] = disc.name;
    impl.cdvdman.handleCdvdman(10, context);
    // On 1, the record's first word is used as the sector to read.
    if (context.gpr[vaxo::iop::reg::v0] == 1) {
        std::vector<uint8_t> sector(vaxo::iop::VirtualDisc::kSectorSize);
        (void)impl.cdvdman.virtualDisc().readSector(impl.bus.read32(disc.record), sector.data());
    }
    return 0;
}
