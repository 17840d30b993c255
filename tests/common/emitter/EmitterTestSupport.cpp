#include "EmitterTestSupport.h"

#include <sys/mman.h>

namespace emitter_test {

uint8_t* FarCodePage()
{
    static uint8_t* const page = [] {
        // Two TiB above the image is far from anything the loader placed.
        const uintptr_t hint = (reinterpret_cast<uintptr_t>(&g_emitBuffer) + (uintptr_t{1} << 41)) & ~uintptr_t{0xFFFF};
        void* p = ::mmap(reinterpret_cast<void*>(hint), 1 << 16, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }();
    return page;
}

} // namespace emitter_test
