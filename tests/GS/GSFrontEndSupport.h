// The GS front end's test fixture: the front-end device for codes 12 and 15,
// the recording renderer as the interim renderer, the assertion handler
// answering Ignore and counting, and a stop after each test.
#pragma once

#include "Assertions.h"
#include "GS.h"
#include "GSActiveConfig.h"
#include "GSStateTestSupport.h"
#include "RecordingDevice.h"
#include "Renderers/Common/GSRenderer.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace frontend {

// The list lives in a function so that the captureless handler below can reach it. It outlasts a
// test, which is why SetUp clears it.
inline std::vector<std::string>& Assertions()
{
    static std::vector<std::string> seen;
    return seen;
}

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before a test can change the global configuration; TearDown puts it back.
        savedConfig = ActiveGSConfig;
        Assertions().clear();
        SetAssertionPrompt([](const char* text) {
            Assertions().emplace_back(text);
            return AssertionChoice::Ignore;
        });
        // These are static and would otherwise carry over from the previous test.
        FrontEndDevice::failNextOpen = false;
        FrontEndDevice::nextMaxTextureSize = 8192;
        FrontEndDevice::made = 0;
        FrontEndDevice::endUiFrame = [] {
            // Render is called only inside an open ImGui frame, so a test that never made a
            // context or began a frame passes through harmlessly.
            if (ImGuiContext* context = ImGui::GetCurrentContext(); context && context->WithinFrameScope)
                ImGui::Render();
        };
        GSRegisterDeviceFactory(12, FrontEndDevice::Make);
        GSRegisterDeviceFactory(15, FrontEndDevice::Make);
        GSRegisterDeviceFactory(3, nullptr);
        GSRegisterInterimRenderer([] { return std::make_unique<gsstate::RecordingRenderer>(); });
        GSSetRendererDetector(nullptr);
        registers = {};
    }
    void TearDown() override
    {
        // Stopping comes first, so the count below sees a device that outlived its shutdown.
        GSstop();
        EXPECT_EQ(FrontEndDevice::alive, 0);
        GSSetRendererDetector(nullptr);
        GSSetDeviceClock(nullptr);
        SetAssertionPrompt(nullptr);
        ActiveGSConfig = savedConfig;
    }

    bool Start(uint8_t code, GSConfig config = {})
    {
        // The register block is passed by address, so it is a fixture member that lasts until
        // after TearDown has stopped the GS.
        return GSstart(config, code, &registers, VSyncMode::Disabled, false);
    }
    // The cast is unchecked: it holds only while the current device came from the factory
    // registered in SetUp.
    static FrontEndDevice* Device() { return static_cast<FrontEndDevice*>(GSGetCurrentDevice()); }
    static gsstate::RecordingRenderer* Renderer()
    {
        return static_cast<gsstate::RecordingRenderer*>(GSGetCurrentRenderer());
    }

    GSConfig savedConfig;
    GSPrivilegedRegisters registers{};
};

} // namespace frontend
