/*
 * Holds the shared GSLocalMemory, built on the first call to Memory.
 */
#include "GSTestSupport.h"

namespace gstest {

GSLocalMemory& Memory()
{
    static GSLocalMemory memory;
    return memory;
}

}  // namespace gstest
