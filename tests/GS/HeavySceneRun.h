// Runs the recompiled heavy scene program for its first frames and keeps the
// GIF packets it sends (XGKICK's on PATH1, the DMA chain's on PATH3), frame
// by frame; frame 0 also uploads the textures and the VU1 program.
#pragma once

#include "GuestProgramRun.h"
#include "RecordingStubs.h"
#include "graphics/GraphicsHooks.h"
#include "heavy_scene_module_module.h"
#include "kernel/EeKernel.h"

#include <cstdint>
#include <vector>

struct HeavyScenePacket {
    uint32_t path;
    std::vector<uint8_t> data;
};
using HeavySceneFrame = std::vector<HeavyScenePacket>;

// Empty when the program did not load or stopped before `frames` frames.
inline std::vector<HeavySceneFrame> RunHeavyScene(uint32_t frames)
{
    auto runtime = guest_program::loadProgram(guest_module_heavy_scene_module::moduleDescriptor, HEAVY_SCENE_ELF);
    if (!runtime)
        return {};
    recording_stubs::events.clear();
    std::vector<HeavySceneFrame> recorded(frames);
    PS2Runtime* running = runtime.get();
    runtime->gifPacketBatch.setConsumer([](const uint8_t*, uint32_t) {});
    // The program records each frame's number once the frame is sent.
    setGifPacketHook([&](uint32_t path, const uint8_t* d, uint32_t n) {
        const size_t frame = recording_stubs::events.size();
        if (frame < frames)
            recorded[frame].push_back({path, std::vector<uint8_t>(d, d + n)});
        else
            running->requestStop();
    });
    guest_program::RunawayStop runaway(*runtime, frames + 16);
    runtime->eeKernel().setVblankPeriod(guest_program::kShortVblankPeriodNs);
    guest_program::runScheduler(*runtime);
    setGifPacketHook(nullptr);
    if (recording_stubs::events.size() < frames)
        return {};
    return recorded;
}

// Hands a recorded frame's packets to a GS state (a renderer) by their paths.
template <class State>
void TransferHeavySceneFrame(State& state, const HeavySceneFrame& frame)
{
    for (const HeavyScenePacket& p : frame) {
        const uint32_t qwords = static_cast<uint32_t>(p.data.size() / 16);
        if (p.path == 1)
            state.TransferGIFPath1(p.data.data(), qwords);
        else
            state.TransferGIFPath3(p.data.data(), qwords);
    }
}
