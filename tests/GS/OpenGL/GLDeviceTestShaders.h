// The shader texts the OpenGL device tests open with: the embedded files as
// they are, any of which can be marked missing.
#pragma once

#include "Renderers/Common/GSDevice.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

// File names GetShaderSource answers with no text while the set lives.
inline std::set<std::string, std::less<>>& MissingTestShaderFiles()
{
    static std::set<std::string, std::less<>> missing;
    return missing;
}

inline std::optional<std::string> TestShaderSource(std::string_view name)
{
    if (MissingTestShaderFiles().count(name))
        return std::nullopt;
    const auto& files = EmbeddedShaderSources();
    const auto it = files.find(name);
    if (it == files.end())
        return std::nullopt;
    return it->second;
}
