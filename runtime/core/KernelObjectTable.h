// The lookup both kernels, the EE's and the IOP's, make in their object
// tables (threads, semaphores, event flags and interrupt handlers by id).
#pragma once

#include <cstdint>

// The object with the id, or null; const for a const table.
template <class Map>
auto* findKernelObject(Map& objects, int32_t id)
{
    const auto it = objects.find(id);
    return it == objects.end() ? nullptr : &it->second;
}
