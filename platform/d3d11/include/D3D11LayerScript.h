// The test seam of our Direct3D 11 layer: results scripted for chosen calls
// and a count of calls per method. Tests fill it; the layer only reads it.
#pragma once

#include "d3dcommon.h"
#include "windows_layer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ScriptedOutput {
    std::wstring deviceName = L"\\\\.\\DISPLAY1";
    HMONITOR monitor = nullptr;
    HRESULT descResult = S_OK;
};

struct ScriptedAdapter {
    std::wstring description = L"llvmpipe (our Direct3D 11 layer over OpenGL)";
    uint32_t vendorId = 0;
    LUID luid = {1, 0};
    HRESULT descResult = S_OK;
    // EnumAdapters1 at this adapter's index answers this when it fails.
    HRESULT enumResult = S_OK;
    std::vector<ScriptedOutput> outputs = {ScriptedOutput{}};
    // llvmpipe's GL 4.5 covers what 11_0 asks.
    D3D_FEATURE_LEVEL maxLevel = D3D_FEATURE_LEVEL_11_0;
    HRESULT createDeviceResult = S_OK;
};

struct ScriptedRegistrySubkey {
    std::wstring name;
    std::optional<uint64_t> adapterLuid;
    std::optional<uint64_t> driverVersion;
};

struct D3D11LayerScript {
    // DxcCreateInstance answers a failure, as when dxcompiler is missing.
    bool dxcUnavailable = false;
    // The arguments of the last IDxcCompiler3::Compile, narrowed to UTF-8.
    std::vector<std::string> lastDxcArguments;
    std::map<std::string, int> calls;

    HRESULT factoryResult = S_OK;
    std::vector<ScriptedAdapter> adapters = {ScriptedAdapter{}};
    HRESULT findModeResult = S_OK;
    std::map<HWND, HMONITOR> windowMonitors;
    // A window of no X11 display (tests): its client size, and what its
    // swap chains present into (the rows of the last frame, top first).
    RECT headlessClientRect = {0, 0, 640, 480};
    std::vector<uint8_t> lastPresentedPixels;
    UINT lastPresentedWidth = 0, lastPresentedHeight = 0, lastSyncInterval = 0, lastPresentFlags = 0;
    // Swap chains may enter exclusive fullscreen (else NOT_CURRENTLY_AVAILABLE),
    // and report they left it (the user switched away).
    bool fullscreenCapable = false;
    bool fullscreenLeft = false;
    // TIMESTAMP_DISJOINT queries report a disjoint interval.
    bool timestampDisjoint = false;
    // The subkeys of "SOFTWARE\Microsoft\DirectX"; none: the key is missing.
    std::optional<std::vector<ScriptedRegistrySubkey>> directXKey;

    // Bumped by a test that changed GL state on the layer's context behind
    // its back: the layer's next draw sends all of its fixed-function state.
    uint64_t foreignGlStateChanges = 0;

    // Methods that answer a failure (creation, Map) while listed.
    std::vector<std::string> failing;
    bool Fails(const std::string& method) const
    {
        for (const auto& name : failing)
            if (name == method)
                return true;
        return false;
    }

    int Calls(const std::string& method) const
    {
        const auto it = calls.find(method);
        return it == calls.end() ? 0 : it->second;
    }
};

D3D11LayerScript& LayerScript();
// Back to the defaults, counts cleared.
void ResetLayerScript();
void CountLayerCall(const char* method);
