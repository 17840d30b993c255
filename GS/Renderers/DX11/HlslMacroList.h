// The ordered (name, value) macros of one HLSL compilation. Their order is
// part of the shader-cache key, so it is kept as added.
#pragma once

#include "d3dcommon.h"

#include <string>
#include <utility>
#include <vector>

class HlslMacroList {
public:
    void AddMacro(std::string name, std::string value) { m_macros.emplace_back(std::move(name), std::move(value)); }
    void AddMacro(std::string name, unsigned long long value) { AddMacro(std::move(name), std::to_string(value)); }
    void AddMacro(std::string name, int value) { AddMacro(std::move(name), std::to_string(value)); }

    // The compilers' form: pairs of pointers into this list, ending with two
    // nulls. Valid until the list changes.
    const D3D_SHADER_MACRO* GetMacroArray()
    {
        m_array.clear();
        for (const auto& [name, value] : m_macros)
            m_array.push_back({name.c_str(), value.c_str()});
        m_array.push_back({nullptr, nullptr});
        return m_array.data();
    }
    size_t size() const { return m_macros.size(); }

private:
    std::vector<std::pair<std::string, std::string>> m_macros;
    std::vector<D3D_SHADER_MACRO> m_array;
};
