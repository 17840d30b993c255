// The test seam of our Direct3D 11 layer: results scripted for chosen calls
// and a count of calls per method. Tests fill it; the layer only reads it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct D3D11LayerScript {
    // DxcCreateInstance answers a failure, as when dxcompiler is missing.
    bool dxcUnavailable = false;
    // The arguments of the last IDxcCompiler3::Compile, narrowed to UTF-8.
    std::vector<std::string> lastDxcArguments;
    std::map<std::string, int> calls;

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
