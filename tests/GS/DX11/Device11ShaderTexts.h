// The shader texts GSDevice11 opens with in tests and benches: the embedded
// ones, and files a test hides to see the open fail.
#pragma once

#include "Renderers/Common/GSDevice.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

inline std::set<std::string>& HiddenShaderFiles()
{
    static std::set<std::string> hidden;
    return hidden;
}

inline std::optional<std::string> Device11ShaderSource(std::string_view name)
{
    if (HiddenShaderFiles().count(std::string(name)))
        return std::nullopt;
    const auto& sources = EmbeddedShaderSources();
    if (auto it = sources.find(name); it != sources.end())
        return it->second;
    return std::nullopt;
}
