// Shared pieces of the device tests and benches: the recording device, a
// recorder of assertion failures that answers Ignore, and the plain loop the
// colour-range scan is checked and measured against.
#pragma once

#include "Assertions.h"
#include "RecordingDevice.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

inline void ScalarAlphaRange(uint8_t out[2], const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch)
{
    uint8_t lo = 0xFF, hi = 0;
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* row = pixels + size_t{y} * pitch;
        for (uint32_t x = 0; x < width; x++) {
            lo = std::min(lo, row[x * 4 + 3]);
            hi = std::max(hi, row[x * 4 + 3]);
        }
    }
    out[0] = lo;
    out[1] = hi;
}

class AssertionRecorder {
public:
    AssertionRecorder()
    {
        Messages().clear();
        SetAssertionPrompt(Record);
    }
    ~AssertionRecorder() { SetAssertionPrompt(nullptr); }

    const std::vector<std::string>& messages = Messages();

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> list;
        return list;
    }
    static AssertionChoice Record(const char* text)
    {
        Messages().push_back(text);
        return AssertionChoice::Ignore;
    }
};
