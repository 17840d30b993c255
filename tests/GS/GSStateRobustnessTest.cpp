// Random GIF streams on all three paths, with flushes, readbacks and a save
// and load between them. Built with the address and undefined-behaviour
// sanitizers: no stream may read past its data or write outside the state's
// buffers.
#include "GSActiveConfig.h"
#include "GSRandomGif.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace gsstate;

namespace {

void RandomStreams()
{
    RecordingRenderer gs;
    std::vector<uint8_t> record(GSState::kStateSize);
    for (uint32_t seed = 0; seed < 1500; seed++) {
        const std::vector<uint8_t> s = gsrandom::Stream(seed, 24);
        std::mt19937 rng(seed);
        const uint32_t units = static_cast<uint32_t>(s.size() / 16);
        // Each piece in its own allocation of exactly its size, so that a
        // read past the data given is caught.
        uint32_t at = 0;
        while (at < units) {
            const uint32_t n = std::min<uint32_t>(1 + rng() % 20, units - at);
            std::vector<uint8_t> piece(s.begin() + 16 * at, s.begin() + 16 * (at + n));
            switch (seed % 3) {
            case 0: gs.TransferGIFPath1(piece.data(), n); break;
            case 1: gs.TransferGIFPath2(piece.data(), n); break;
            default: gs.TransferGIFPath3(piece.data(), n); break;
            }
            at += n;
            if (rng() % 5 == 0) {
                std::vector<uint8_t> out(64);
                gs.BeginLocalToHostTransfer(out.data(), 64);
                gs.ReadbackQuadwords(out.data(), 4);
            }
            if (rng() % 7 == 0)
                gs.FlushForReason(GSFlushVSync);
        }
        if (seed % 40 == 0) {
            GSState::FreezeRecord r{static_cast<int32_t>(record.size()), record.data()};
            ASSERT_EQ(gs.SaveState(r, false), 0);
            ASSERT_EQ(gs.LoadState(r), 0);
        }
        gs.FlushForReason(GSFlushReopen);
        gs.draws.clear();
    }
}

}  // namespace

TEST(GSStateRobustness, RandomStreamsOnEveryPath) { RandomStreams(); }

TEST(GSStateRobustness, RandomStreamsWithTheMultiDrawQueue)
{
    const GSConfig saved = ActiveGSConfig;
    ActiveGSConfig.setOption(GSOptionMultiDraw, true);
    RandomStreams();
    ActiveGSConfig = saved;
}
