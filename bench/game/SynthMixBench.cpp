// The synthesizer's render cost: 48 sounding voices, both cores' reverb on,
// rendered in 256-frame device blocks. Real time is 48,000 frames a second;
// the mix should take at most a tenth of one core (480,000 frames a second).
#include "SynthEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kDeviceFrames = 256;
constexpr double kRealTimeFrames = 48000.0;

void send(lyr::SynthEngine& engine, std::uint32_t code, std::vector<std::uint32_t> words)
{
    std::vector<std::uint8_t> bytes(4 * words.size());
    std::memcpy(bytes.data(), words.data(), bytes.size());
    engine.runCommands(code, bytes.data(), bytes.size());
}

// A looping sample of 64 units of busy ADPCM (every filter and shift in turn).
std::vector<std::uint8_t> loopingSample()
{
    std::vector<std::uint8_t> bytes(64 * 16);
    for (std::size_t u = 0; u < 64; ++u) {
        bytes[16 * u] = static_cast<std::uint8_t>((u % 5) << 4 | (4 + u % 8));
        bytes[16 * u + 1] = u == 0 ? 0x04 : (u == 63 ? 0x03 : 0x00);
        for (std::size_t b = 2; b < 16; ++b)
            bytes[16 * u + b] = static_cast<std::uint8_t>(u * 31 + b * 17);
    }
    return bytes;
}

void BM_SynthMix48VoicesWithReverb(benchmark::State& state)
{
    lyr::SynthEngine engine;
    send(engine, 0, {});
    for (std::uint32_t core = 0; core < 2; ++core) {
        send(engine, 3, {core, 5, 0x30003000, 0, 0});
    }
    send(engine, 200, {0x1000});
    const auto sample = loopingSample();
    engine.runCommands(201, sample.data(), sample.size());
    for (std::uint32_t id = 0; id < 48; ++id) {
        send(engine, 700, {id, 0x1000, 32000 + 400 * id});
        send(engine, 708, {id, id / 24});
        send(engine, 705, {id, static_cast<std::uint32_t>(0x1000 | (static_cast<std::uint16_t>(id * 5 - 120) << 16))});
        send(engine, 702, {id});
    }
    std::vector<float> out(2 * kDeviceFrames);
    for (int i = 0; i < 20; ++i)
        engine.tick(out.data(), kDeviceFrames);
    if (engine.mixer().voice(47).envelopePhase == lyr::EnvelopePhase::Off || !engine.mixer().voice(0).effectSend)
        state.SkipWithError("the voices are not sounding");

    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        engine.tick(out.data(), kDeviceFrames);
        benchmark::DoNotOptimize(out.data());
    }
    const double frames = static_cast<double>(state.iterations()) * kDeviceFrames;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["cpu_seconds_per_audio_second"] =
        benchmark::Counter(frames / kRealTimeFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SynthMix48VoicesWithReverb);

// The natural baseline: the same blocks with every voice silent and no reverb.
void BM_SynthMixSilent(benchmark::State& state)
{
    lyr::SynthEngine engine;
    send(engine, 0, {});
    std::vector<float> out(2 * kDeviceFrames);
    for (auto _ : state) {
        engine.tick(out.data(), kDeviceFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kDeviceFrames);
}
BENCHMARK(BM_SynthMixSilent);

}  // namespace
