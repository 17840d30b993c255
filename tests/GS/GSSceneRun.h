// Runs the recompiled gs_scene program to its end, handing every GIF packet
// it sends to a hook.
#pragma once

#include "GuestProgramRun.h"
#include "RecordingStubs.h"
#include "graphics/GraphicsHooks.h"
#include "gs_scene_module_module.h"
#include "kernel/EeKernel.h"

// False when the program did not load or ran away.
inline bool RunGsScene(GifPacketHook hook)
{
    auto runtime = guest_program::loadProgram(guest_module_gs_scene_module::moduleDescriptor, GS_SCENE_ELF);
    if (!runtime)
        return false;
    runtime->gifPacketBatch.setConsumer([](const uint8_t*, uint32_t) {});
    setGifPacketHook(std::move(hook));
    guest_program::RunawayStop runaway(*runtime);
    runtime->eeKernel().setVblankPeriod(guest_program::kShortVblankPeriodNs);
    guest_program::runScheduler(*runtime);
    setGifPacketHook(nullptr);
    return !runaway.reached();
}
