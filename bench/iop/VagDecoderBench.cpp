// VAG decoding of a 1 MiB image in samples per second, beside a plain loop
// that only widens the nibbles (the floor any decoder pays).
#include "iop/VagDecoder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Both benchmarks work on the same pseudo-random image, which image() rebuilds identically from a
// fixed seed. One runs the full decoder, the other only splits and sign-extends nibbles, and each
// derives its rate from the samples its last pass left in pcm.
constexpr size_t kImageBytes = 1 << 20;

std::vector<uint8_t> image()
{
    std::vector<uint8_t> bytes(kImageBytes);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    bytes[0] = 'V', bytes[1] = 'A', bytes[2] = 'G', bytes[3] = 'p';
    // Stored big-endian without the 48-byte header: 1,048,528 is 0x000FFFD0, written as 00 0F FF
    // D0.
    const uint32_t dataSize = uint32_t(kImageBytes - 48);
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = uint8_t(dataSize >> (24 - 8 * i));
    // The mask leaves 0 or 4 in the high nibble and keeps the low one: 0xE3 becomes 0x43, 0xB7
    // becomes 0x07.
    for (size_t frame = 48; frame < kImageBytes; frame += 16)
        bytes[frame] &= 0x4F;  // filters 0 to 4
    return bytes;
}

void VagDecode(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = image();
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    for (auto _ : state) {
        VagDecoder::decode(bytes.data(), bytes.size(), pcm, rate);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["samples/s"] =
        benchmark::Counter(double(pcm.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(VagDecode);

void WidenNibblesOnly(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = image();
    std::vector<int16_t> pcm;
    for (auto _ : state) {
        // clear keeps the capacity, so later passes do not reallocate.
        pcm.clear();
        for (size_t frame = 48; frame + 16 <= bytes.size(); frame += 16)
            for (size_t n = 0; n < 28; ++n) {
                // Bytes 2 to 15 hold 28 samples, low nibble first.
                const uint8_t byte = bytes[frame + 2 + n / 2];
                const int raw = (n & 1) ? (byte >> 4) : (byte & 0x0F);
                // Sign-extends four bits: 7 stays 7, 8 becomes -8 and 15 becomes -1.
                pcm.push_back(int16_t(raw >= 8 ? raw - 16 : raw));
            }
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["samples/s"] =
        benchmark::Counter(double(pcm.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(WidenNibblesOnly);

}  // namespace
