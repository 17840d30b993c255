// The movie sound's remote calls as the game makes them: any command, core,
// mode, IOP address, size and start, then mixed for any number of frames.
// Whatever the words, a mix reads IOP memory only through the runtime, which
// refuses what lies outside it, and adds finite samples.
// Input: records of u16 command, u8 core, u8 frames/64 to mix after the call,
// then the u32 mode (or volume), address, size and start.
#include "MovieAudio.h"
#include "PS2Runtime.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kBase = 0x100000;
constexpr uint32_t kEntries = (lyr::kSoundRemoteEntry - kBase) / 4 + 4;
constexpr size_t kRecordBytes = 20;
constexpr size_t kMaxRecords = 32;

void runtimeRemote(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->pc = ctx->gpr[31].u32[0];
}

struct Harness {
    std::vector<GuestFunction> table = std::vector<GuestFunction>(kEntries);
    std::unique_ptr<PS2Runtime> runtime;

    Harness()
    {
        table[(lyr::kSoundRemoteEntry - kBase) / 4] = &runtimeRemote;
        runtime = std::make_unique<PS2Runtime>(
            GuestModuleDescriptor{table.data(), kBase, kBase + 4 * kEntries, kEntries, "movie"});
        if (!runtime->memory.initialize() || !runtime->syncCoreSubsystems())
            std::abort();
    }
};

// The commands the movie sound answers or watches, and one it passes on.
constexpr uint32_t kCommands[] = {0x80E0, 0x8100, 0x8010, 0x1234};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness harness;
    PS2Runtime* runtime = harness.runtime.get();
    // Each input from the start-up state, the hook over the runtime's own remote.
    lyr::detail::resetMovieAudio();
    runtime->replaceFunction(lyr::kSoundRemoteEntry, &runtimeRemote);
    lyr::installMovieAudio(*runtime);
    std::vector<float> frames;
    for (size_t n = 0; n < kMaxRecords && (n + 1) * kRecordBytes <= size; ++n) {
        const uint8_t* record = data + n * kRecordBytes;
        uint16_t command;
        uint32_t words[4];
        std::memcpy(&command, record, 2);
        std::memcpy(words, record + 4, sizeof(words));
        R5900Context& ctx = runtime->context;
        const uint32_t args[] = {0,
                                 kCommands[command % 4],
                                 uint32_t(record[2]) | (command & 0xFF00u) << 8,
                                 words[0],
                                 words[1],
                                 words[2],
                                 words[3]};
        for (int i = 0; i < 7; ++i)
            ctx.gpr[4 + i].u64[0] = args[i];
        ctx.gpr[31].u64[0] = 0x123450;
        runtime->lookupFunction(lyr::kSoundRemoteEntry)(runtime->memory.rdram, &ctx, runtime);
        if (ctx.pc != 0x123450)
            std::abort();
        frames.assign(2 * 64 * size_t(record[3]), 0.0f);
        lyr::mixMovieAudio(frames.data(), frames.size() / 2);
        for (float value : frames) {
            if (!std::isfinite(value))
                std::abort();
        }
    }
    return 0;
}
