// What the emulator keeps of each IRX module it loaded.
#pragma once

#include <cstdint>
#include <string>

namespace vaxo::iop {

struct IopModuleRecord {
    int32_t id = 0;
    std::string path;
    std::string name;  // the path's last component
    uint32_t base = 0;
    uint32_t size = 0;
    uint32_t entry = 0;
    uint32_t gp = 0;
    bool resident = false;  // the start routine answered 0 or 2
};

}  // namespace vaxo::iop
