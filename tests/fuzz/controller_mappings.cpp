// "gamecontrollerdb.txt" beside the program through loadControllerMappings:
// whatever the text, SDL takes no more layouts than it has lines. The first
// 16 bytes also name a device GUID, whose PS2-adapter layout SDL must take.
#include "HostController.h"

#include "FuzzSupport.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using fuzz_support::require;

std::string guidFrom(const uint8_t* data, size_t size)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string guid;
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t b = i < size ? data[i] : 0;
        guid += kHex[b >> 4];
        guid += kHex[b & 15];
    }
    return guid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Mappings live in SDL until its controller part quits; a fresh start per
    // input keeps one input's layouts from the next.
    require(SDL_InitSubSystem(SDL_INIT_GAMEPAD), "SDL controller start");
    const std::string& folder = fuzz_support::scratchFolder("pads");
    if (std::FILE* file = std::fopen((folder + "gamecontrollerdb.txt").c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const int count = kelvanegs::loadControllerMappings(folder);
    const size_t lines = size_t(std::count(data, data + size, uint8_t('\n'))) + 1;
    require(count >= 0 && size_t(count) <= lines, "more layouts than lines");
    const std::string adapter = kelvanegs::ps2AdapterMapping(guidFrom(data, size).c_str());
    require(SDL_AddGamepadMapping(adapter.c_str()) >= 0, "adapter layout refused");
    SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    return 0;
}
