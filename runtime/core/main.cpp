// lyrport: the program entry. For now it sets up guest memory and reports what
// it holds; running a guest executable comes with the run loop.
#include "PS2Memory.h"

#include <cstdio>

int main()
{
    PS2Memory memory;
    if (!memory.initialize()) {
        std::fprintf(stderr, "Failed to initialize PS2 memory\n");
        return 1;
    }
    std::printf("lyrport: guest memory ready (%llu MiB RAM window, %u KiB scratchpad)\n",
                static_cast<unsigned long long>(memory.ramSize() >> 20), kScratchpadSize >> 10);
    return 0;
}
