#include "Vif1Worker.h"

#include <atomic>

namespace {

// The worker thread itself arrives with the VIF1 path; until then it never
// runs and nothing is queued.
std::atomic<bool> workerRunning{false};
thread_local bool onWorkerThread = false;

}  // namespace

namespace Vif1Worker {

bool isRunning()
{
    return workerRunning.load(std::memory_order_acquire);
}

bool isWorkerThread()
{
    return onWorkerThread;
}

void submitData(std::vector<uint8_t> data)
{
    (void)data;
}

}  // namespace Vif1Worker
