// The records of a streamed song: up to 15 channels, each playing from a ring
// of 2048-byte blocks in sample memory refilled from a queue of stream data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lyr {

constexpr std::uint32_t kStreamAreaStart = 0x5010;
constexpr std::uint32_t kStreamBlockBytes = 2048;
constexpr std::uint32_t kUnitsPerStreamBlock = kStreamBlockBytes / 16;
constexpr std::uint32_t kMaxStreamChannels = 15;
constexpr std::size_t kStreamQueueBytes = 16384;

enum class ChannelState : std::uint32_t { Filling = 0, Ready = 1, Playing = 2, Paused = 3, Starved = 4, Ended = 5 };
enum class StreamState : std::uint32_t { Created = 0, Ready = 1, Playing = 2, Paused = 3, Finished = 4 };

// First-in first-out bytes with a fixed capacity of kStreamQueueBytes.
class StreamQueue {
public:
    StreamQueue() : bytes_(kStreamQueueBytes) {}
    std::size_t size() const { return size_; }
    void push(std::uint8_t byte)
    {
        bytes_[(head_ + size_) % kStreamQueueBytes] = byte;
        ++size_;
    }
    // Moves up to `count` bytes from the front to `out`; returns how many.
    std::size_t take(std::uint8_t* out, std::size_t count)
    {
        std::size_t taken = 0;
        for (; taken < count && size_ > 0; ++taken, --size_) {
            out[taken] = bytes_[head_];
            head_ = (head_ + 1) % kStreamQueueBytes;
        }
        return taken;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

struct SynthChannel {
    std::uint32_t index = 0;
    std::uint32_t sampleRate = 0;
    bool timed = false;
    ChannelState state = ChannelState::Filling;
    std::int16_t volume = 0x7FFF;
    std::int16_t pan = 0;
    bool effectSend = false;
    std::int32_t corePreference = -1;
    std::int32_t pitchFactor = 1000;
    std::int32_t speedFactor = 1000; // the audible voice only
    std::uint16_t adsr1 = 0x8F1F;
    std::uint16_t adsr2 = 0x03C7;
    StreamQueue queue;
    bool ended = false;
    std::uint32_t paddedBlocks = 0;
    std::uint32_t delayUnits = 0;
    std::uint32_t skipBytes = 0;
    std::uint32_t ringAddress = 0; // 0: no ring
    std::uint32_t ringBlocks = 0;
    std::uint32_t writeBlock = 0;
    std::uint32_t wraps = 0;
    std::uint32_t lastPlayAddress = 0;
    std::int32_t audibleVoice = -1;
    std::int32_t timingVoice = -1; // the audible voice too when untimed
    std::int32_t link = -1;
    std::uint32_t resyncOffset = 0;
    std::int32_t drift = 0;
};

struct StreamBlockRun {
    std::uint32_t first;
    std::uint32_t count;
};

struct SynthStream {
    std::uint32_t id = 0;
    StreamState state = StreamState::Created;
    bool requestsSent = false;
    std::vector<SynthChannel> channels;
    std::vector<StreamBlockRun> blockRuns;
};

}  // namespace lyr
