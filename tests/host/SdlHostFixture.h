// An SDL host on the offscreen driver over a recording renderer, with the
// clock, the keyboard and the environment under the test's control.
#pragma once

#include "RecordingGsBridge.h"
#include "SdlHost.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>

namespace host_test {

class SdlHostFixture : public testing::Test {
protected:
    // Makes the host; initialize only when asked.
    void makeHost()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto owned = std::make_unique<RecordingGsBridge>();
        bridge = owned.get();
        kelvanegs::installGsBridge(std::move(owned));
        host = kelvanegs::createSdlHost(settings);
        host->sources.nowNs = [this] { return clockNs; };
        host->sources.keyboardState = [this] { return keys.data(); };
        host->sources.modState = [this] { return mods; };
        host->sources.getEnv = [this](const char* name) -> const char* {
            auto it = environment.find(name);
            return it == environment.end() ? nullptr : it->second.c_str();
        };
    }

    bool initializeHost()
    {
        makeHost();
        runtime.hiddenWindow = true;
        initialized = host->initialize(runtime, "test");
        return initialized;
    }

    void TearDown() override
    {
        if (host && initialized)
            host->shutdown();
        host.reset();
        kelvanegs::installGsBridge(nullptr);
        kelvanegs::setScreenKind(kelvanegs::kScreenOther);
    }

    // One V-blank from the game side, then one host call that drains it.
    bool frame()
    {
        host->queueFrame(0);
        clockNs += 3'000'000;
        return host->runFrame();
    }

    kelvanegs::HostSettings settings;
    PS2Runtime runtime;
    RecordingGsBridge* bridge = nullptr;
    std::unique_ptr<kelvanegs::SdlHost> host;
    bool initialized = false;
    std::int64_t clockNs = 1'000'000'000;
    std::array<std::uint8_t, 512> keys{};
    std::uint16_t mods = 0;
    std::map<std::string, std::string> environment;
};

} // namespace host_test
