// sceCdRead of 1024 sectors from an image file, beside a plain read of the
// same bytes: what the IOP path adds over the host read.
#include "FakeIopHost.h"
#include "iop/IopEmulatorImpl.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times the emulated CD read and a bare pread on identical temporary images, so the gap between
// the two rates is the emulator's share. ImageFile creates the image and removes it again, while
// FileHost answers the emulator's file requests from it. In the emulated case the declaration
// order matters: the emulator goes first, then the host that it was created with, which closes the
// descriptor, and last the image.
constexpr uint32_t kSectors = 1024;
constexpr uint32_t kBytes = kSectors * vaxo::iop::IopCdvdman::kSectorSize;

struct ImageFile {
    std::string path = "/tmp/lyr_cdread_bench_" + std::to_string(getpid()) + ".iso";
    ImageFile()
    {
        std::vector<uint8_t> bytes(kBytes, 0x5A);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~ImageFile() { std::remove(path.c_str()); }
};

// Serves a single file: a successful open returns handle 1 and a failed one 0, and reads ignore
// the handle. closeHostFile leaves the descriptor open; the destructor closes it.
struct FileHost : iop_test::FakeIopHost {
    std::string image;
    int fd = -1;
    ~FileHost()
    {
        if (fd >= 0)
            ::close(fd);
    }
    std::string runtimePath(uint32_t kind) override { return kind == 2 ? image : std::string(); }
    uint64_t openHostFile(std::string_view path) override
    {
        fd = ::open(std::string(path).c_str(), O_RDONLY);
        return fd < 0 ? 0 : 1;
    }
    bool readHostFile(uint64_t, uint64_t offset, void* destination, uint64_t length, uint64_t& got) override
    {
        // pread takes its own offset, so no file position carries over between reads. A short read
        // or end of file still returns true with the smaller count in got; only an error returns
        // false.
        const ssize_t n = pread(fd, destination, length, off_t(offset));
        got = n < 0 ? 0 : uint64_t(n);
        return n >= 0;
    }
    void closeHostFile(uint64_t) override {}
};

void CdRead1024Sectors(benchmark::State& state)
{
    ImageFile file;
    FileHost host;
    host.image = file.path;
    std::unique_ptr<vaxo::iop::detail::IopEmulator> front = vaxo::iop::detail::IopEmulator::create(host);
    auto& impl = front->internals();
    // 1024 sectors fill the whole of IOP RAM; writing it first makes it a valid target.
    const uint32_t target = 0;
    std::vector<uint8_t> zeros(kBytes);
    impl.bus.writeBlock(target, zeros.data(), kBytes);
    vaxo::iop::IopCpuContext context;
    for (auto _ : state) {
        // The arguments are start sector, sector count and destination; they are reloaded so that
        // no call relies on registers surviving the previous one.
        context.gpr[vaxo::iop::reg::a0] = 0;
        context.gpr[vaxo::iop::reg::a1] = kSectors;
        context.gpr[vaxo::iop::reg::a2] = target;
        impl.cdvdman.handleCdvdman(6, context);
        if (context.gpr[vaxo::iop::reg::v0] != 1) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("sceCdRead failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(CdRead1024Sectors);

void PlainRead1024Sectors(benchmark::State& state)
{
    ImageFile file;
    const int fd = open(file.path.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(kBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pread(fd, buffer.data(), kBytes, 0));
        benchmark::ClobberMemory();
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(PlainRead1024Sectors);

}  // namespace
