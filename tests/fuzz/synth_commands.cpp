// Driver command buffers come from the game: any code, length and bytes must
// leave the synthesizer engine consistent. The input is a script of commands
// and renders; after every render the voice bookkeeping is checked.
//
// Script: an op byte below 0x1F renders 1 + (next byte % 240) frames (at most
// one control step), 0x1F polls the replies, any other op runs command
// kCodes[op % count] with a length byte (two bytes for 201 and 409) and that
// many payload bytes, cut to what the input still holds.
#include "SynthEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

constexpr std::uint32_t kCodes[] = {0,   1,   2,   3,   4,   5,   200, 201, 400, 401, 402, 403, 404, 405,
                                    406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 700, 701, 702, 703,
                                    704, 705, 706, 707, 708, 709, 6,   999};
constexpr std::uint8_t kPollOp = 0x1F;

class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    const std::uint8_t* take(std::size_t& count)
    {
        count = std::min(count, size_ - at_);
        const std::uint8_t* p = data_ + at_;
        at_ += count;
        return p;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void fail(const char* what)
{
    std::fprintf(stderr, "synth_commands: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lyr::SynthEngine engine;
    engine.reset();
    Script script(data, size);
    std::vector<float> out;
    std::vector<lyr::SynthReply> replies;
    while (!script.done()) {
        const std::uint8_t op = script.byte();
        if (op < kPollOp) {
            const std::size_t frames = 1 + script.byte() % lyr::SynthEngine::kFramesPerControlStep;
            out.assign(2 * frames, 0.0f);
            engine.tick(out.data(), frames);
            for (float v : out) {
                if (!std::isfinite(v) || std::fabs(v) > 1.0f)
                    fail("output out of range");
            }
            if (!engine.bookkeepingFault().empty())
                fail(engine.bookkeepingFault().c_str());
        } else if (op == kPollOp) {
            replies.clear();
            engine.poll(replies);
        } else {
            const std::uint32_t code = kCodes[op % std::size(kCodes)];
            std::size_t length = script.byte();
            if (code == 201 || code == 409)
                length |= static_cast<std::size_t>(script.byte()) << 8;
            const std::uint8_t* payload = script.take(length);
            engine.runCommands(code, payload, length);
        }
    }
    return 0;
}
