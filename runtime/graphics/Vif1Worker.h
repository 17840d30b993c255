// The optional host thread that runs VIF1 processing (and with it VU1 runs and
// GIF packets) off the GameThread. Process-wide: one FIFO of jobs, one thread;
// jobs run one at a time in submission order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class PS2Memory;

// VIF1 command bytes to run through PS2Memory::processVif1Data, then a call;
// either may be empty.
struct Vif1Job {
    std::vector<uint8_t> data;
    std::function<void()> call;
};

namespace Vif1Worker {

// Binds the memory and creates the thread (std::system_error on failure);
// nothing when already running.
void start(PS2Memory* memory);
// Finishes every queued job, then joins the thread. Nothing when not running
// or when called on the worker itself.
void stop();

bool isRunning();
bool isWorkerThread();

// Queues VIF1 bytes for the worker. Callers check isRunning first: without a
// worker they process the data in place.
void submitData(std::vector<uint8_t> data);
void enqueueJob(Vif1Job job);
// Queues the call while the worker runs and the caller is another thread,
// else runs it at once.
void submitCall(std::function<void()> call);
// Blocks until every job submitted before the call has completed; returns at
// once without a worker, on the worker, or once a stop has been requested.
void waitIdle();

// Job time and the time callers spent in waitIdle since the last call.
uint64_t takeBusyNanoseconds();
uint64_t takeWaitNanoseconds();

}  // namespace Vif1Worker
