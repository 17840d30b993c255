// Writes the bundled demo's note chart, the file the demo reads from its disc
// folder: 48 notes of three little-endian 32-bit words (tick, lane, length).
// A spread above 1 spaces the same notes that many times wider, so that the
// demo runs longer (the frame-rate check wants more than the default's ~33
// frames).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kLanes = 5;
constexpr int kNotes = 48;
constexpr int kTicksPerBeat = 480;
constexpr long kMaxSpread = 100;

uint32_t nextRandom(uint32_t& state)
{
    state = state * 1103515245u + 12345u;
    return state >> 16;
}

void putWord(std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv)
{
    long spread = 1;
    if (argc == 3) {
        char* end = nullptr;
        spread = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != 0 || spread < 1 || spread > kMaxSpread)
            spread = 0;
    }
    if ((argc != 2 && argc != 3) || spread == 0) {
        std::fprintf(stderr, "usage: %s <chart file> [spread 1 to %ld]\n", argv[0], kMaxSpread);
        return 2;
    }
    std::vector<uint8_t> chart;
    uint32_t seed = 2026;
    int tick = 0;
    for (int i = 0; i < kNotes; ++i) {
        tick += int(nextRandom(seed) % 4 + 1) * (kTicksPerBeat / 2) * int(spread);
        putWord(chart, tick);
        putWord(chart, int32_t(nextRandom(seed) % kLanes));
        putWord(chart, i % 7 == 0 ? kTicksPerBeat : 0);
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(chart.data(), 1, chart.size(), file) != chart.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
