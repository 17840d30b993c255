/*
 * Answers the block-transfer part of the game's sound-remote call and plays the PCM itself. The
 * hook turns the call's registers into a record per core; mixing then reads samples from IOP
 * memory, adds them to the output and moves the record's position on. Status queries derive their
 * address from that position, so the game sees its buffer advance at the pace of the mixing. One
 * mutex guards the records and volumes between the two sides. Calls not answered here go on to the
 * function the table held before.
 */
#include "MovieAudio.h"

#include "HostFile.h"
#include "PS2Runtime.h"
#include "stubs/SoundRemote.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lyr {
namespace {

constexpr std::uint32_t kParamVolumeLeft = 0x0F80;
constexpr std::uint32_t kParamVolumeRight = 0x1080;
// A unit holds 256 left samples in its first 512 bytes and 256 right samples in the next 512.
constexpr std::uint32_t kUnitBytes = 1024;
constexpr std::uint32_t kUnitFrames = 256;
constexpr std::uint32_t kRightOffset = 512;
constexpr std::uint32_t kSecondHalfBit = 0x1000000;
constexpr float kSampleScale = 1.0f / 32768.0f;

struct MovieState {
    std::mutex lock;
    PS2Runtime* runtime = nullptr;
    GuestFunction savedRemote = nullptr;
    MovieAudioChannel channels[2];
    float volume[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
    int off = -1;  // LY1_MOVIE_AUDIO=off; -1 until read
    bool dumpChecked = false;
    OwnedHostFile dump;
};

MovieState& movie()
{
    static MovieState s;
    return s;
}

std::uint32_t reg(const R5900Context& ctx, int r) { return ctx.gpr[r].u32[0]; }

// A frame takes 4 bytes over both sides, so position times 4, rounded down, is the start of its
// unit: frame 300 gives 1,200, then 1,024.
std::uint64_t unitOffset(std::uint64_t position) { return (position * 4) & ~std::uint64_t(kUnitBytes - 1); }

// The address of the unit being played, cut to 24 bits, plus a flag in the second half of a
// looping buffer. With size 4,096 and position 600 the offset is 2,048, so a looping channel
// reports address + 0x800 + 0x1000000.
std::uint32_t status(const MovieAudioChannel& c)
{
    if (c.size == 0)
        return 0;
    const std::uint64_t off = unitOffset(c.position) % c.size;
    std::uint32_t value = (c.address + std::uint32_t(off)) & 0xFFFFFF;
    if (c.looping && off >= c.size / 2)
        value += kSecondHalfBit;
    return value;
}

// Low mode bits of 2 stop the channel and return the status it had; other values start it. A zero
// address or a size under 1,024 bytes returns -1 and leaves the record unchanged.
std::int32_t blockTransfer(MovieAudioChannel& c, const R5900Context& ctx)
{
    const std::uint32_t mode = reg(ctx, 7);
    if ((mode & 3) == 2) {
        const std::uint32_t was = status(c);
        c = MovieAudioChannel{};
        return std::int32_t(was);
    }
    const std::uint32_t address = reg(ctx, 8);
    const std::uint32_t size = reg(ctx, 9) & ~(kUnitBytes - 1);
    const std::uint32_t start = reg(ctx, 10);
    if (address == 0 || size == 0)
        return -1;
    c.active = 1;
    c.looping = (mode >> 4) & 1;
    c.address = address;
    c.size = size;
    // Mode 3 starts at register 10's address when that lies inside the buffer, rounded down to a
    // unit: 5,000 bytes in is frame 1,250, then 1,024. Testing address <= start first keeps the
    // subtraction from wrapping.
    c.position = ((mode & 3) == 3 && address <= start && start - address < size) ? (((start - address) >> 2) & 0x3FFFFF00)
                                                                                 : 0;
    return 0;
}

void answer(R5900Context& ctx, std::int32_t value)
{
    ctx.gpr[2].u64[0] = std::uint64_t(std::int64_t(value));
    ctx.gpr[2].u64[1] = 0;
    ctx.pc = reg(ctx, 31);
}

// Runs with the state's lock held by mixMovieAudio. Samples are added to `frames`, not stored, so
// the two cores can sound together.
void mixChannel(MovieState& s, MovieAudioChannel& c, const float volume[2], float* frames, std::size_t n)
{
    std::int16_t left[kUnitFrames];
    std::int16_t right[kUnitFrames];
    std::size_t done = 0;
    while (done < n && c.active) {
        const std::uint64_t unit = unitOffset(c.position);
        // The position itself does not wrap: a one-shot buffer ends here, while a looping one
        // wraps through the modulo below.
        if (!c.looping && unit >= c.size) {
            c.active = 0;
            return;
        }
        const std::uint32_t base = c.address + std::uint32_t(unit % c.size);
        const std::uint32_t k = std::uint32_t(c.position % kUnitFrames);
        // Stops at the unit's end, because this unit's right half lies before the next left
        // samples. At position 300, k is 44 and at most 212 frames are taken.
        const std::uint32_t m = std::uint32_t(std::min<std::size_t>(n - done, kUnitFrames - k));
        if (!s.runtime->readIopMemory(base + 2 * k, left, 2 * m) ||
            !s.runtime->readIopMemory(base + 2 * k + kRightOffset, right, 2 * m)) {
            c.active = 0;
            return;
        }
        if (!s.dumpChecked) {
            s.dumpChecked = true;
            s.dump = HostFile::openDumpNamedBy("LY1_MOVIE_DUMP");
        }
        if (s.dump) {
            for (std::uint32_t j = 0; j < m; ++j) {
                std::fwrite(&left[j], 2, 1, s.dump.get());
                std::fwrite(&right[j], 2, 1, s.dump.get());
            }
        }
        for (std::uint32_t j = 0; j < m; ++j) {
            frames[2 * (done + j)] += float(left[j]) * volume[0] * kSampleScale;
            frames[2 * (done + j) + 1] += float(right[j]) * volume[1] * kSampleScale;
        }
        c.position += m;
        done += m;
    }
}

}  // namespace

void installMovieAudio(PS2Runtime& runtime)
{
    MovieState& s = movie();
    {
        std::lock_guard guard(s.lock);
        s.runtime = &runtime;
    }
    // Looked up before the replacement: afterwards the table would hand back the hook, which would
    // then call itself.
    s.savedRemote = runtime.lookupFunction(kSoundRemoteEntry);
    runtime.replaceFunction(kSoundRemoteEntry, &movieAudioRemoteHook);
}

bool movieAudioRemote(R5900Context& ctx)
{
    MovieState& s = movie();
    const std::uint32_t command = reg(ctx, 5);
    const std::uint32_t param = reg(ctx, 6);
    std::lock_guard guard(s.lock);
    MovieAudioChannel& channel = s.channels[param & 1];
    switch (command) {
    case kSdRemoteSetParameter: {
        // The low 15 bits are the volume: 0x7FFF gives 1.0 and 0x3FFF about 0.5.
        const float value = float(reg(ctx, 7) & 0x7FFF) / 32767.0f;
        if ((param & ~1u) == kParamVolumeLeft)
            s.volume[param & 1][0] = value;
        else if ((param & ~1u) == kParamVolumeRight)
            s.volume[param & 1][1] = value;
        return false;  // the runtime's own handler sees it too
    }
    case kSdRemoteStreamStatus:
        answer(ctx, std::int32_t(status(channel)));
        return true;
    case kSdRemoteStream:
        answer(ctx, blockTransfer(channel, ctx));
        return true;
    default:
        return false;
    }
}

void movieAudioRemoteHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    if (movieAudioRemote(*ctx))
        return;
    if (GuestFunction saved = movie().savedRemote)
        saved(rdram, ctx, runtime);
}

void mixMovieAudio(float* frames, std::size_t count)
{
    MovieState& s = movie();
    std::lock_guard guard(s.lock);
    if (s.off < 0) {
        const char* value = std::getenv("LY1_MOVIE_AUDIO");
        s.off = value != nullptr && std::strcmp(value, "off") == 0;
    }
    if (s.runtime == nullptr || s.off)
        return;
    for (int core = 0; core < 2; ++core)
        if (count > 0 && s.channels[core].active)
            mixChannel(s, s.channels[core], s.volume[core], frames, count);
}

namespace detail {
MovieAudioChannel movieAudioChannel(int core)
{
    std::lock_guard guard(movie().lock);
    return movie().channels[core & 1];
}
float movieAudioVolume(int core, int side)
{
    std::lock_guard guard(movie().lock);
    return movie().volume[core & 1][side & 1];
}
// savedRemote is kept; mixing adds nothing until installMovieAudio sets the runtime again.
void resetMovieAudio()
{
    MovieState& s = movie();
    std::lock_guard guard(s.lock);
    s.runtime = nullptr;
    s.channels[0] = s.channels[1] = MovieAudioChannel{};
    s.volume[0][0] = s.volume[0][1] = s.volume[1][0] = s.volume[1][1] = 1.0f;
    s.off = -1;
    s.dumpChecked = false;
    s.dump.reset();
}
}  // namespace detail

}  // namespace lyr
