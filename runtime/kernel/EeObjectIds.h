// The kernel's object maps: id allocation shared by the semaphores, event
// flags, alarms and interrupt handlers (the first free id from the counter
// upwards, wrapping from the largest id back to 1), lookup and removal, and
// the kernel's making, deleting and waiting on the objects threads wait on.
#pragma once

#include "EeKernel.h"
#include "core/KernelObjectTable.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

template <class Map>
int32_t allocateKernelObjectId(int32_t& counter, const Map& inUse)
{
    constexpr int32_t kLast = std::numeric_limits<int32_t>::max();
    const auto next = [](int32_t id) { return id == kLast ? 1 : id + 1; };
    const int32_t start = std::max(counter, 1);
    int32_t id = start;
    do {
        if (!inUse.contains(id)) {
            counter = next(id);
            return id;
        }
        id = next(id);
    } while (id != start);
    return -1;
}

// Takes a semaphore or event flag out of its map and hands back the threads
// that waited on it; false when there is no such object.
template <class Map>
bool eraseKernelObject(Map& objects, int32_t id, std::deque<int32_t>& waiters)
{
    const auto it = objects.find(id);
    if (it == objects.end())
        return false;
    waiters = std::move(it->second.waiters);
    objects.erase(it);
    return true;
}

template <class Map, class Make>
int32_t EeKernel::addWaitableObject(int32_t& counter, Map& objects, Make make)
{
    const int32_t id = allocateKernelObjectId(counter, objects);
    if (id < 0)
        return -1;
    objects[id] = make(id);
    publishSnapshot();
    return id;
}

template <class Map>
bool EeKernel::deleteWaitableObject(Map& objects, int32_t id, bool flag)
{
    std::deque<int32_t> waiters;
    if (!eraseKernelObject(objects, id, waiters))
        return false;
    wakeDeletedObjectWaiters(waiters, flag);
    return true;
}

template <class Object, class Take>
void EeKernel::waitOnObject(Object* object, int32_t unknownError, EeWaitRequest request, Take take)
{
    EeThread* thread = currentThread();
    // Answers a call that does not block; host code calling without a thread gets none.
    auto answer = [&](int32_t result) {
        if (thread)
            setWholeRegister(thread->liveContext(), guest_reg::v0, result);
    };
    if (!object) {
        answer(unknownError);
        return;
    }
    if (const std::optional<int32_t> result = take(*object)) {
        answer(*result);
        publishSnapshot();
        return;
    }
    if (!thread)
        return;
    object->waiters.push_back(thread->id);
    blockCurrentThread(std::move(request));
}
